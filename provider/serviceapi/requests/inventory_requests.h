// Requests that tell a client what the provider knows before it addresses a function: the
// library's version, the count of physical functions, the PnP-id lists and companions, and a
// refresh of the library's data.
#pragma once

#include <cstdint>
#include <vector>

#include "provider/serviceapi/framework/pnp_handle_map.h"
#include "provider/serviceapi/framework/request_base.h"

// A request that reads no input: any document, even an empty one, is accepted.
class NoInputRequestImp : public XMLHxapiBaseClassImp {
public:
    using XMLHxapiBaseClassImp::XMLHxapiBaseClassImp;
    using XMLHxapiBaseClassImp::ParseInputXML;
    // The parameter is never read, so a null pointer is accepted too. The using declaration above
    // keeps the base's other overloads visible, which this override would otherwise hide.
    int ParseInputXML(const char*) override { return RR_Success; }
};

// ExecuteMethod has the library write into the three numbers, and ConstructOutputXML reports them.
class XMLHxapiGetVersionImp : public NoInputRequestImp {
public:
    using NoInputRequestImp::NoInputRequestImp;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    // These start at 0, so a response written without a successful call holds zeros, not stray
    // values.
    std::uint32_t mMajor = 0, mMinor = 0, mBuild = 0;
};

class XMLHxapiGetNumPhyNicImp : public NoInputRequestImp {
public:
    using NoInputRequestImp::NoInputRequestImp;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    std::uint32_t mCount = 0;
};

// Holds no state: the outcome is the code that ExecuteMethod returns, and the response has no
// fields of its own.
class XMLHxapiRefreshDataImp : public NoInputRequestImp {
public:
    using NoInputRequestImp::NoInputRequestImp;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;
};

// A PnP-id list of the map, taken when the response is written.
class PnpIdListImp : public NoInputRequestImp {
public:
    using List = std::vector<QarnStringT<char>> (PnpHandleMapClass::*)();
    // The name pointer is kept, not copied, so it must outlive the request; the macro below passes
    // a string literal.
    PnpIdListImp(XMLHxapiBaseClass* facade, const char* name, List list)
        : NoInputRequestImp(facade), mName(name), mList(list) {}
    // There is nothing to do at this step, since ConstructOutputXML calls the map itself.
    int ExecuteMethod() override { return RR_Success; }
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    const char* mName;
    List mList;
};

// Defines one class per list. The name serves twice, pasted into the class name and turned into
// the response name: HxapiGetAllISCSIPnpIds gives XMLHxapiGetAllISCSIPnpIdsImp, answering as
// HxapiGetAllISCSIPnpIds.
#define QVU_PNP_LIST_REQUEST(Name, list)                                                            \
    class XML##Name##Imp : public PnpIdListImp {                                                    \
    public:                                                                                         \
        explicit XML##Name##Imp(XMLHxapiBaseClass* facade)                                          \
            : PnpIdListImp(facade, #Name, &PnpHandleMapClass::list) {}                              \
    };
QVU_PNP_LIST_REQUEST(HxapiGetAllPnpIds, GetAllPnpIds)
QVU_PNP_LIST_REQUEST(HxapiGetAllPhyPnpIds, GetAllPhyPnpIds)
QVU_PNP_LIST_REQUEST(HxapiGetAllISCSIPnpIds, GetISCSIPnpIds)
QVU_PNP_LIST_REQUEST(HxapiGetAllFCoEPnpIds, GetFCoEPnpIds)
#undef QVU_PNP_LIST_REQUEST

// The PnP id of a physical function's companion (iSCSI, FCoE or NDIS function).
class CompanionPnpIdImp : public XMLHxapiBaseClassImp {
public:
    using Lookup = int (PnpHandleMapClass::*)(QarnStringT<char>, QarnStringT<char>&);
    // Both name and element are kept as pointers and must outlive the object. The name forms the
    // input root and the response name; the element names the one value returned.
    CompanionPnpIdImp(XMLHxapiBaseClass* facade, const char* name, Lookup lookup, const char* element)
        : XMLHxapiBaseClassImp(facade), mName(name), mLookup(lookup), mElement(element) {}
    using XMLHxapiBaseClassImp::ParseInputXML;
    int ParseInputXML(const char* document) override;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    const char* mName;
    Lookup mLookup;
    const char* mElement;
    // Set by ParseInputXML and passed by value to the lookup, which therefore cannot change it.
    QarnStringT<char> mPhyPnpId;
    // Written by the lookup in ExecuteMethod through its reference parameter, then sent as base64.
    QarnStringT<char> mCompanion;
};

// The lookup must be a PnpHandleMapClass method of the Lookup form: physical id in, companion id
// out through the reference, and an int result.
#define QVU_COMPANION_REQUEST(Name, lookup, element)                                                \
    class XML##Name##Imp : public CompanionPnpIdImp {                                               \
    public:                                                                                         \
        explicit XML##Name##Imp(XMLHxapiBaseClass* facade)                                          \
            : CompanionPnpIdImp(facade, #Name, &PnpHandleMapClass::lookup, element) {}              \
    };
// This line yields XMLHxapiGetISCSIPnpIdImp, which calls GetISCSIPnpId and returns the id in an
// ISCSIPnpId element.
QVU_COMPANION_REQUEST(HxapiGetISCSIPnpId, GetISCSIPnpId, "ISCSIPnpId")
QVU_COMPANION_REQUEST(HxapiGetFCoEPnpId, GetFCoEPnpId, "FCoEPnpId")
QVU_COMPANION_REQUEST(HxapiGetNDISPnpId, GetNDISPnpId, "NDISPnpId")
#undef QVU_COMPANION_REQUEST
