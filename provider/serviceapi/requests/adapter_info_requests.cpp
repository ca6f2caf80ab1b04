#include "adapter_info_requests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "QarnSleep.h"
#include "base64.h"
#include "hx_struct_nodes.h"
#include "pnp_handle_map.h"
#include "request_document.h"

namespace {

constexpr std::uint32_t kLinkStatusVersion = 3;
// The library's busy answers, and how long and how often a busy call is repeated.
constexpr std::uint32_t kBusyCodes[] = {38, 53, 63, 79};
constexpr unsigned kBusyPauseMs = 200;
constexpr int kMaxBusyCalls = 200;
// A library answer for a parameter value of size 0: there is nothing to show.
constexpr int kNoParamValue = 8;
// A text value of the scanned documents must stay below this many bytes.
constexpr std::size_t kMaxScannedValue = 1024;

QarnStringT<char> Root(const char* name, const char* suffix) {
    QarnStringT<char> root(name);
    root += suffix;
    return root;
}

const RecordReadImp<HX_ADAPTER_INFO_EX>::Shape kAdapterInfo{"HxapiGetAdapterInfoEx", false, 11, HxapiGetPhyNic,
                                                            AddHxAdapterInfoExNode};
const RecordReadImp<HX_LINK_STATUS_EX>::Shape kLinkStatus{"HxapiRetrieveLinkStatusEx", true, kLinkStatusVersion,
                                                          HxapiRetrieveLinkStatusEx, AddHxLinkStatusExNode};
const RecordReadImp<HX_QARN_ADAPTER_INFO_EX>::Shape kQarnInfo{"HxapiGetQARNNicInfoEx", false,
                                                              HX_QARN_ADAPTER_INFO_EX_VERSION, HxapiGetQARNNicInfoEx,
                                                              AddHxQarnAdapterInfoExNode};
const RecordReadImp<HX_FW_INFO_Q293>::Shape kQ293FwInfo{"HxapiGetQ293FwInfo", false, HX_FW_INFO_Q293_VERSION,
                                                        HxapiGetQ293FwInfo, AddHxFwInfoQ293Node, true};

bool IsBusy(int code) {
    for (std::uint32_t busy : kBusyCodes) {
        if (static_cast<std::uint32_t>(code) == busy) return true;
    }
    return false;
}

// NUL-terminated texts one after another, up to an empty text or the end of the reported size;
// a text cut by the end of the buffer still counts.
// Pairs of zero-terminated strings (first, second) up to an empty first string; the second of a
// pair may be empty. A first string whose second does not start within `size` ends the list.
std::vector<std::pair<QarnStringT<char>, QarnStringT<char>>> SplitPairs(const char* buffer, std::uint32_t size) {
    std::vector<std::pair<QarnStringT<char>, QarnStringT<char>>> pairs;
    std::uint32_t at = 0;
    while (at < size && buffer[at] != '\0') {
        const std::size_t first = strnlen(buffer + at, size - at);
        const std::uint32_t second = at + static_cast<std::uint32_t>(first) + 1;
        if (second >= size) break;
        const std::size_t length = strnlen(buffer + second, size - second);
        pairs.emplace_back(QarnStringT<char>(std::string(buffer + at, first).c_str()),
                           QarnStringT<char>(std::string(buffer + second, length).c_str()));
        at = second + static_cast<std::uint32_t>(length) + 1;
    }
    return pairs;
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char[], FreeDeleter>;

// A zeroed buffer one byte larger than asked for, so that its text always ends. The size is the
// library's and may be all ones: widened before the extra byte, and zeroed by calloc, which
// leaves untouched pages unmapped instead of writing gigabytes of zeros.
Buffer ZeroedBuffer(std::uint32_t size) {
    return Buffer(static_cast<char*>(std::calloc(static_cast<std::size_t>(size) + 1, 1)));
}

}  // namespace

template <class Record>
int RecordReadImp<Record>::ParseInputXML(const char* document) {
    const QarnStringT<char> root = Root(mShape.name, "_INPUT");
    if (mShape.textReading) return ParseInputXML(document, root.c_str(), "PhyPnpId", mPhyPnpId, true);
    RequestDocument doc;
    if (int rc = doc.Parse(document, root.c_str())) return rc;
    doc.ReadBase64("PhyPnpId", mPhyPnpId);
    return RR_Success;
}

template <class Record>
int RecordReadImp<Record>::ExecuteMethod() {
    const std::uint32_t handle = gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId);
    std::memset(&mRecord, 0, sizeof mRecord);
    mRecord.version = mShape.version;
    int rc = static_cast<int>(mShape.call(handle, &mRecord));
    if (!mShape.busyRetry) return rc;
    for (int calls = 1; IsBusy(rc); ++calls) {
        QarnSleepMillisec(kBusyPauseMs);
        if (calls == kMaxBusyCalls) break;
        rc = static_cast<int>(mShape.call(handle, &mRecord));
    }
    return rc;
}

template <class Record>
int RecordReadImp<Record>::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse(mShape.name, response, [&](xmlTextWriter* w) { return mShape.writer(w, &mRecord); });
}

template class RecordReadImp<HX_ADAPTER_INFO_EX>;
template class RecordReadImp<HX_LINK_STATUS_EX>;
template class RecordReadImp<HX_QARN_ADAPTER_INFO_EX>;
template class RecordReadImp<HX_FW_INFO_Q293>;

XMLHxapiGetAdapterInfoExImp::XMLHxapiGetAdapterInfoExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kAdapterInfo) {}
XMLHxapiRetrieveLinkStatusExImp::XMLHxapiRetrieveLinkStatusExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kLinkStatus) {}
XMLHxapiGetQarnNicInfoExImp::XMLHxapiGetQarnNicInfoExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kQarnInfo) {}
XMLHxapiGetQ293FwInfoImp::XMLHxapiGetQ293FwInfoImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kQ293FwInfo) {}

int XMLHxapiRetrieveMultiLinkStatusExImp::ParseInputXML(const char* document) {
    static constexpr char kOpen[] = "<PhyPnpId>";
    static constexpr char kClose[] = "</PhyPnpId>";
    // Each id of a few bytes costs two link-status records: the document bound of the tree
    // reading keeps that in proportion.
    if (!document || strnlen(document, kMaxRequestDocument + 1) > kMaxRequestDocument) return RR_InvalidDocument;
    if (!std::strstr(document, "<HxapiRetrieveMultiLinkStatusEx_INPUT>")) return RR_InvalidDocument;
    std::vector<QarnStringT<char>> ids;
    const char* open = std::strstr(document, kOpen);
    if (!open) return RR_InvalidDocument;
    while (open) {
        const char* value = open + sizeof kOpen - 1;
        const char* end = std::strstr(value, kClose);
        if (!end || end == value || static_cast<std::size_t>(end - value) >= kMaxScannedValue) {
            return RR_InvalidDocument;
        }
        std::string decoded;
        qvu::serviceapi::base64_decode(std::string(value, end), decoded);
        ids.emplace_back(decoded.c_str());
        open = std::strstr(value, kOpen);
    }
    mPnpIds = std::move(ids);
    return RR_Success;
}

int XMLHxapiRetrieveMultiLinkStatusExImp::ExecuteMethod() {
    const std::size_t n = mPnpIds.size();
    std::unique_ptr<HX_LINK_STATUS_EX[]> records(new (std::nothrow) HX_LINK_STATUS_EX[n]);
    std::unique_ptr<HX_LINK_STATUS_EX*[]> pointers(new (std::nothrow) HX_LINK_STATUS_EX*[n]);
    if (!records || !pointers) return RR_OutOfMemory;
    for (std::size_t i = 0; i < n; ++i) {
        std::memset(&records[i], 0, sizeof records[i]);
        records[i].version = kLinkStatusVersion;
        records[i].handle = gPnpHandleMap.GetHandleFromPnpId(mPnpIds[i]);
        pointers[i] = &records[i];
    }
    const int rc = static_cast<int>(HxapiRetrieveMultiLinkStatus(pointers.get(), static_cast<std::uint32_t>(n)));
    if (rc == 0) mStatus.assign(records.get(), records.get() + n);
    return rc;
}

int XMLHxapiRetrieveMultiLinkStatusExImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiRetrieveMultiLinkStatusEx", response, [&](xmlTextWriter* w) {
        for (const auto& status : mStatus) {
            int rc = StartElement(w, "LinkStatusEx");
            if (rc == 0) rc = AddHxLinkStatusExNode(w, &status);
            if (rc == 0) rc = EndElement(w);
            if (rc != 0) return rc;
        }
        return 0;
    });
}

int XMLHxapiGetIpAddrInfoImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "HxapiGetIpAddrInfo_INPUT")) return rc;
    doc.ReadBase64("PhyPnpId", mPhyPnpId);
    return doc.ReadUnsigned("Type", mKind);
}

int XMLHxapiGetIpAddrInfoImp::ExecuteMethod() {
    mAddresses.clear();
    const std::uint32_t handle = gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId);
    std::uint32_t size = 0;
    int rc = static_cast<int>(HxapiGetIpAddrInfo(handle, mKind, nullptr, &size));
    if (rc != 0) return rc;
    const std::uint32_t allocated = size;
    Buffer buffer = ZeroedBuffer(allocated);
    if (!buffer) return RR_OutOfMemory;
    rc = static_cast<int>(HxapiGetIpAddrInfo(handle, mKind, buffer.get(), &size));
    // The size of the second answer is never trusted beyond the buffer it was given.
    const std::uint32_t filled = size < allocated ? size : allocated;
    if (rc == 0) {
        std::uint32_t at = 0;
        while (at < filled && buffer[at] != '\0') {
            const char* text = buffer.get() + at;
            const std::size_t length = strnlen(text, filled - at);
            mAddresses.emplace_back(std::string(text, length));
            at += static_cast<std::uint32_t>(length) + 1;
        }
    }
    return rc;
}

int XMLHxapiGetIpAddrInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetIpAddrInfo", response, [&](xmlTextWriter* w) {
        for (const auto& address : mAddresses) {
            if (int rc = WriteTextElement(w, "IpAddress", address.c_str())) return rc;
        }
        return 0;
    });
}

int XMLHxapiGetQarnNicParamInfoImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "HxapiGetQarnNicParamInfo_INPUT")) return rc;
    doc.ReadBase64("PhyPnpId", mPhyPnpId);
    if (const char* name = doc.Text("ParamName")) mParamName = QarnStringT<char>(name);
    if (const char* type = doc.Text("OutputType")) std::sscanf(type, "%d", &mOutputType);
    return RR_Success;
}

int XMLHxapiGetQarnNicParamInfoImp::ExecuteMethod() {
    mValue = QarnStringT<char>();
    mAttributes.clear();
    mChoices.clear();
    const std::uint32_t handle = gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId);
    return mOutputType == 0 ? ReadValue(handle) : ReadDescription(handle);
}

int XMLHxapiGetQarnNicParamInfoImp::ReadValue(std::uint32_t handle) {
    const char* name = mParamName.c_str();
    std::uint32_t size = 0;
    int rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, nullptr, &size, nullptr, nullptr, nullptr, nullptr));
    if (rc != 0) return rc;
    if (size == 0) return kNoParamValue;
    const std::uint32_t allocated = size;
    Buffer value = ZeroedBuffer(allocated);
    if (!value) return RR_OutOfMemory;
    rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, value.get(), &size, nullptr, nullptr, nullptr, nullptr));
    if (rc == 0) mValue = QarnStringT<char>(value.get());
    return rc;
}

int XMLHxapiGetQarnNicParamInfoImp::ReadDescription(std::uint32_t handle) {
    const char* name = mParamName.c_str();
    std::uint32_t sizes[3] = {0, 0, 0};  // value, attributes, enumeration
    int rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, nullptr, &sizes[0], nullptr, &sizes[1],
                                                       nullptr, &sizes[2]));
    if (rc != 0) return rc;
    const std::uint32_t allocated[3] = {sizes[0], sizes[1], sizes[2]};
    Buffer buffers[3];
    for (int i = 0; i < 3; ++i) {
        buffers[i] = ZeroedBuffer(allocated[i]);
        if (!buffers[i]) return RR_OutOfMemory;
    }
    rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, buffers[0].get(), &sizes[0], buffers[1].get(),
                                                   &sizes[1], buffers[2].get(), &sizes[2]));
    if (rc != 0) return rc;
    if (sizes[0] != 0) mValue = QarnStringT<char>(buffers[0].get());
    // The library's second answer never widens a scan beyond the buffer it was given.
    bool enumerated = false, typeSeen = false;
    for (const auto& [key, value] : SplitPairs(buffers[1].get(), allocated[1])) {
        mAttributes.push_back({key, value});
        if (!typeSeen && strcasecmp(key.c_str(), "Type") == 0) {
            typeSeen = true;
            enumerated = strcasecmp(value.c_str(), "enum") == 0;
        }
    }
    if (enumerated) {
        for (const auto& [first, second] : SplitPairs(buffers[2].get(), allocated[2])) mChoices.push_back({second, first});
    }
    return RR_Success;
}

int XMLHxapiGetQarnNicParamInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    const auto writeEntries = [](xmlTextWriter* w, const char* wrapper, const std::vector<Pair>& entries) {
        for (const Pair& entry : entries) {
            int rc = StartElement(w, wrapper);
            if (rc == 0) rc = StartElement(w, "QarnNicCfgParamEnumInfo_OUTPUT");
            if (rc == 0) rc = WriteTextElement(w, "Name", entry.name.c_str());
            if (rc == 0) rc = WriteTextElement(w, "Value", entry.value.c_str());
            if (rc == 0) rc = EndElement(w);
            if (rc == 0) rc = EndElement(w);
            if (rc != 0) return rc;
        }
        return 0;
    };
    return WriteResponse("HxapiGetQarnNicParamInfo", response, [&](xmlTextWriter* w) {
        int rc = StartElement(w, "QarnNicCfgParamInfo_OUTPUT");
        if (rc == 0) rc = WriteTextElement(w, "Name", mParamName.c_str());
        if (rc == 0) rc = WriteTextElement(w, "Value", mValue.c_str());
        if (rc == 0) rc = writeEntries(w, "Param", mAttributes);
        if (rc == 0) rc = writeEntries(w, "Enum", mChoices);
        if (rc == 0) rc = EndElement(w);
        return rc;
    });
}
