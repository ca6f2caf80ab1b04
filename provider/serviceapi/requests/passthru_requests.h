// Pass-through requests whose documents or calls do not fit one whole record: NIC statistics,
// extended VPD, device enable, NIC parameter list and setting, DCBX parameters and SR-IOV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hxapi.h"
#include "provider/serviceapi/framework/request_base.h"
#include "provider/serviceapi/structs/xml_records.h"

// Shared by every request here: the PnP id, read by the request's own ParseInputXML.
class PnpRequestImp : public XMLHxapiBaseClassImp {
public:
    using XMLHxapiBaseClassImp::XMLHxapiBaseClassImp;
    using XMLHxapiBaseClassImp::ParseInputXML;

protected:
    // Being const, it cannot fill in or change mPhyPnpId, so a request has to parse its document
    // before it asks for a handle.
    std::uint32_t Handle() const;
    // Protected rather than private, because each derived request fills it from its own
    // ParseInputXML.
    QarnStringT<char> mPhyPnpId;
};

// Declares one request class per use: HxapiEnableDevice becomes XMLHxapiEnableDeviceImp, whose
// three overrides still need their own definitions. The using line keeps the inherited
// ParseInputXML overloads visible, which the one-argument override would otherwise hide. The
// variadic part becomes the private members, so each declaration there brings its own semicolon.
#define QVU_PASSTHRU_REQUEST(Name, ...)                                 \
    class XML##Name##Imp : public PnpRequestImp {                       \
    public:                                                             \
        using PnpRequestImp::PnpRequestImp;                             \
        using PnpRequestImp::ParseInputXML;                             \
        int ParseInputXML(const char* document) override;               \
        int ExecuteMethod() override;                                   \
        int ConstructOutputXML(QarnStringT<char>& response) override;   \
                                                                        \
    private:                                                            \
        __VA_ARGS__                                                     \
    };

// The members hold a request's state between its parse, execute and output steps. The inherited
// constructors know nothing of them, so plain values and records need the initialisers given here,
// while strings and vectors start empty by themselves. An initialiser is also what stays when
// parsing stores nothing: mEnable of HxapiEnableDevice remains 1, whereas the SR-IOV mEnable
// remains false with mVfCount 0.
QVU_PASSTHRU_REQUEST(HxapiGetNicStatisticsV3, HX_ETHERNET_STATISTICS_EX mEthernet{}; HX_GENERAL_STATISTICS_EX mGeneral{};)
QVU_PASSTHRU_REQUEST(HxapiGetQarnNicStatisticsEx, XML_HX_QARN_STATISTICS_EX mCounters{};)
QVU_PASSTHRU_REQUEST(HxapiGetExtVPD, std::vector<std::uint8_t> mBytes; bool mRead = false;)
QVU_PASSTHRU_REQUEST(HxapiEnableDevice, std::uint32_t mEnable = 1;)
QVU_PASSTHRU_REQUEST(HxapiGetQarnNicParamList, std::vector<std::string> mNames;)
QVU_PASSTHRU_REQUEST(HxapiSetQarnNicParam2, QarnStringT<char> mName; QarnStringT<char> mValue;)
QVU_PASSTHRU_REQUEST(HxapiGetDcbxParams, bool mNvram = false; HX_DCBX_PARAMS mParams{};)
QVU_PASSTHRU_REQUEST(HxapiGetSriovForSF, bool mEnable = false; std::uint32_t mVfCount = 0;)
QVU_PASSTHRU_REQUEST(HxapiSetSriovForSF, bool mEnable = false; std::uint32_t mVfCount = 0;)
QVU_PASSTHRU_REQUEST(HxapiGetSriovSwitchInfo, HX_SRIOV_SWITCH_INFO mInfo{};)
QVU_PASSTHRU_REQUEST(HxapiGetSriovSwitchStats, HX_SRIOV_SWITCH_STATS mStats{};)
QVU_PASSTHRU_REQUEST(HxapiGetSriovVFInfo, std::vector<HX_SRIOV_VF_INFO> mVfs;)
QVU_PASSTHRU_REQUEST(HxapiGetSriovVFStats, std::vector<HX_SRIOV_VF_STATS> mVfs;)
