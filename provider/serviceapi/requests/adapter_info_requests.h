// Requests that read what the management library knows about one or several functions: adapter
// information, the maker's extended record, link status (one or many) and IP addresses.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <libxml/xmlwriter.h>

#include "hxapi.h"
#include "request_base.h"

// One record of one function read with one library call and written as one structure element.
template <class Record>
class RecordReadImp : public XMLHxapiBaseClassImp {
public:
    using Call = std::uint32_t (*)(std::uint32_t, Record*);
    using Writer = int (*)(xmlTextWriter*, const Record*);
    struct Shape {
        const char* name;    // document name: roots "<name>_INPUT" and "<name>_OUTPUT"
        bool textReading;    // "PhyPnpId" read without a parser, and then required
        std::uint32_t version;
        Call call;
        Writer writer;
    };
    RecordReadImp(XMLHxapiBaseClass* facade, const Shape& shape) : XMLHxapiBaseClassImp(facade), mShape(shape) {
        std::memset(&mRecord, 0, sizeof mRecord);
    }
    using XMLHxapiBaseClassImp::ParseInputXML;
    int ParseInputXML(const char* document) override;
    int ExecuteMethod() override;
    int ConstructOutputXML(QarnStringT<char>& response) override;

private:
    const Shape& mShape;
    QarnStringT<char> mPhyPnpId;
    Record mRecord;
};

class XMLHxapiGetAdapterInfoExImp : public RecordReadImp<HX_ADAPTER_INFO_EX> {
public:
    explicit XMLHxapiGetAdapterInfoExImp(XMLHxapiBaseClass* facade);
};

class XMLHxapiRetrieveLinkStatusExImp : public RecordReadImp<HX_LINK_STATUS_EX> {
public:
    explicit XMLHxapiRetrieveLinkStatusExImp(XMLHxapiBaseClass* facade);
};

class XMLHxapiGetQarnNicInfoExImp : public RecordReadImp<HX_QARN_ADAPTER_INFO_EX> {
public:
    explicit XMLHxapiGetQarnNicInfoExImp(XMLHxapiBaseClass* facade);
};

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
    std::vector<QarnStringT<char>> mAddresses;
};
