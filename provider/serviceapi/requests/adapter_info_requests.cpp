#include "adapter_info_requests.h"

#include <cstring>
#include <memory>
#include <new>

#include "base64.h"
#include "hx_struct_nodes.h"
#include "pnp_handle_map.h"
#include "request_document.h"

namespace {

constexpr std::uint32_t kLinkStatusVersion = 3;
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
    return static_cast<int>(mShape.call(handle, &mRecord));
}

template <class Record>
int RecordReadImp<Record>::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse(mShape.name, response, [&](xmlTextWriter* w) { return mShape.writer(w, &mRecord); });
}

template class RecordReadImp<HX_ADAPTER_INFO_EX>;
template class RecordReadImp<HX_LINK_STATUS_EX>;
template class RecordReadImp<HX_QARN_ADAPTER_INFO_EX>;

XMLHxapiGetAdapterInfoExImp::XMLHxapiGetAdapterInfoExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kAdapterInfo) {}
XMLHxapiRetrieveLinkStatusExImp::XMLHxapiRetrieveLinkStatusExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kLinkStatus) {}
XMLHxapiGetQarnNicInfoExImp::XMLHxapiGetQarnNicInfoExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kQarnInfo) {}

int XMLHxapiRetrieveMultiLinkStatusExImp::ParseInputXML(const char* document) {
    static constexpr char kOpen[] = "<PhyPnpId>";
    static constexpr char kClose[] = "</PhyPnpId>";
    if (!document || !std::strstr(document, "<HxapiRetrieveMultiLinkStatusEx_INPUT>")) return RR_InvalidDocument;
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
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[allocated + 1]());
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
