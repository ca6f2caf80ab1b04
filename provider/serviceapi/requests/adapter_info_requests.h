// Requests that read what the management library knows about one or several functions: adapter
// information, the maker's extended record, link status (one or many), IP addresses, the 10G
// controllers' firmware record and one NIC configuration parameter.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <libxml/xmlwriter.h>

#include "hxapi.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_base.h"

QVU_RECORD_REQUEST(RecordReadImp, HxapiGetAdapterInfoEx, HX_ADAPTER_INFO_EX)
QVU_RECORD_REQUEST(RecordReadImp, HxapiRetrieveLinkStatusEx, HX_LINK_STATUS_EX)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetQarnNicInfoEx, HX_QARN_ADAPTER_INFO_EX)
QVU_RECORD_REQUEST(RecordReadImp, HxapiGetQ293FwInfo, HX_FW_INFO_Q293)

class XMLHxapiRetrieveMultiLinkStatusExImp : public XMLHxapiBaseClassImp {
public:
    using XMLHxapiBaseClassImp::XMLHxapiBaseClassImp;
    using XMLHxapiBaseClassImp::ParseInputXML;
    int ParseInputXML(const char* document) override;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    std::vector<QarnStringT<char>> mPnpIds;
    std::vector<HX_LINK_STATUS_EX> mStatus;
};

class XMLHxapiGetIpAddrInfoImp : public XMLHxapiBaseClassImp {
public:
    using XMLHxapiBaseClassImp::XMLHxapiBaseClassImp;
    using XMLHxapiBaseClassImp::ParseInputXML;
    int ParseInputXML(const char* document) override;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    QarnStringT<char> mPhyPnpId;
    std::uint32_t mKind = 0;
    std::vector<std::string> mAddresses;
};

// One NIC configuration parameter: its value alone (output type 0) or with its attributes and,
// for an enumerated parameter, its choices.
class XMLHxapiGetQarnNicParamInfoImp : public XMLHxapiBaseClassImp {
public:
    struct Pair {
        QarnStringT<char> name;
        QarnStringT<char> value;
    };
    using XMLHxapiBaseClassImp::XMLHxapiBaseClassImp;
    using XMLHxapiBaseClassImp::ParseInputXML;
    int ParseInputXML(const char* document) override;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    int ReadValue(std::uint32_t handle);
    int ReadDescription(std::uint32_t handle);

    QarnStringT<char> mPhyPnpId;
    QarnStringT<char> mParamName;
    std::int32_t mOutputType = 0;
    QarnStringT<char> mValue;
    std::vector<Pair> mAttributes;
    std::vector<Pair> mChoices;
};
