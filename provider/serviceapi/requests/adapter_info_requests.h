// Requests that read what the management library knows about one or several functions: adapter
// information, the maker's extended record, link status (one or many), IP addresses, the 10G
// controllers' firmware record and one NIC configuration parameter.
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
        bool busyRetry = false;  // repeat the call while the library answers busy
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

class XMLHxapiGetQ293FwInfoImp : public RecordReadImp<HX_FW_INFO_Q293> {
public:
    explicit XMLHxapiGetQ293FwInfoImp(XMLHxapiBaseClass* facade);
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
