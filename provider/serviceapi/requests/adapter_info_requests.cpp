/*
 * Answers read requests about adapters: a request document becomes library calls, and the records
 * or texts they give become an XML response. Four of the requests consist of a row of constants
 * handed to RecordReadImp; the other three have their own parse, execute and output methods. In
 * those, ParseInputXML fills the members ExecuteMethod works from, and ExecuteMethod fills the
 * ones ConstructOutputXML prints, so the three must run in that order. Ids are turned into library
 * handles only when the request executes. Answers of variable length are read size first, into
 * buffers with a spare zero byte at the end.
 */
#include "provider/serviceapi/requests/adapter_info_requests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

#include "provider/serviceapi/xml/base64.h"
#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/framework/pnp_handle_map.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/structs/text_number.h"

namespace {

// Shared by the single and the multiple link-status request: both fill the same record type and
// print it with AddHxLinkStatusExNode, so the version has to change for both together.
constexpr std::uint32_t kLinkStatusVersion = 3;
// A library answer for a parameter value of size 0: there is nothing to show.
constexpr int kNoParamValue = 8;
// A text value of the scanned documents must stay below this many bytes.
constexpr std::size_t kMaxScannedValue = 1024;

// Each row gives the request's name, how its PnP id is read, the record version, the library call
// that fills the record and the function that writes it as XML.
const RecordReadImp<HX_ADAPTER_INFO_EX>::Shape kAdapterInfo{"HxapiGetAdapterInfoEx", PnpInput::Tree, 11, HxapiGetPhyNic,
                                                            AddHxAdapterInfoExNode};
const RecordReadImp<HX_LINK_STATUS_EX>::Shape kLinkStatus{"HxapiRetrieveLinkStatusEx", PnpInput::Text, kLinkStatusVersion,
                                                          HxapiRetrieveLinkStatusEx, AddHxLinkStatusExNode};
const RecordReadImp<HX_QARN_ADAPTER_INFO_EX>::Shape kQarnInfo{"HxapiGetQARNNicInfoEx", PnpInput::Tree,
                                                              HX_QARN_ADAPTER_INFO_EX_VERSION, HxapiGetQARNNicInfoEx,
                                                              AddHxQarnAdapterInfoExNode};
const RecordReadImp<HX_FW_INFO_Q293>::Shape kQ293FwInfo{"HxapiGetQ293FwInfo", PnpInput::Tree, HX_FW_INFO_Q293_VERSION,
                                                        HxapiGetQ293FwInfo, AddHxFwInfoQ293Node, true};

// Pairs of zero-terminated strings (first, second) up to an empty first string; the second of a
// pair may be empty. A first string whose second does not start within `size` ends the list.
std::vector<std::pair<QarnStringT<char>, QarnStringT<char>>> SplitPairs(const char* buffer, std::uint32_t size) {
    std::vector<std::pair<QarnStringT<char>, QarnStringT<char>>> pairs;
    std::uint32_t at = 0;
    // The 16 bytes "Type\0enum\0Min\0\0\0" give (Type, enum) and (Min, ""): `at` goes 0, 10, 15,
    // and the empty first string at 15 ends the list.
    while (at < size && buffer[at] != '\0') {
        const std::size_t first = strnlen(buffer + at, size - at);
        const std::uint32_t second = at + static_cast<std::uint32_t>(first) + 1;
        if (second >= size) break;
        const std::size_t length = strnlen(buffer + second, size - second);
        // The std::string copies supply the terminator that a string cut off by `size` lacks,
        // since QarnStringT is built here from a C string.
        pairs.emplace_back(QarnStringT<char>(std::string(buffer + at, first).c_str()),
                           QarnStringT<char>(std::string(buffer + second, length).c_str()));
        at = second + static_cast<std::uint32_t>(length) + 1;
    }
    return pairs;
}

// The library's char buffers, allocated as the size-first shape does.
char* Chars(const LibraryBuffer& buffer) { return reinterpret_cast<char*>(buffer.get()); }

}  // namespace

// This constructor and the three after it differ only in the shape they pass on; the reading
// itself is RecordReadImp's.
XMLHxapiGetAdapterInfoExImp::XMLHxapiGetAdapterInfoExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kAdapterInfo) {}
XMLHxapiRetrieveLinkStatusExImp::XMLHxapiRetrieveLinkStatusExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kLinkStatus) {}
XMLHxapiGetQarnNicInfoExImp::XMLHxapiGetQarnNicInfoExImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kQarnInfo) {}
XMLHxapiGetQ293FwInfoImp::XMLHxapiGetQ293FwInfoImp(XMLHxapiBaseClass* facade)
    : RecordReadImp(facade, kQ293FwInfo) {}

// Scans the raw text instead of building a tree, so the tags must appear exactly as spelled here,
// without blanks or attributes. An accepted document has at least one id, which means
// ExecuteMethod never works with an empty list.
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
        // `sizeof` counts the terminating NUL as well: 11 - 1 skips the 10 characters of the tag.
        const char* value = open + sizeof kOpen - 1;
        const char* end = std::strstr(value, kClose);
        // One bad id refuses the whole document. The bound applies to the encoded text, before
        // decoding: 1023 bytes pass, 1024 do not.
        if (!end || end == value || static_cast<std::size_t>(end - value) >= kMaxScannedValue) {
            return RR_InvalidDocument;
        }
        std::string decoded;
        qvu::serviceapi::base64_decode(std::string(value, end), decoded);
        ids.emplace_back(decoded.c_str());
        open = std::strstr(value, kOpen);
    }
    // Stored only after every id has been accepted, so a refused document leaves the member as it
    // was.
    mPnpIds = std::move(ids);
    return RR_Success;
}

int XMLHxapiRetrieveMultiLinkStatusExImp::ExecuteMethod() {
    const std::size_t n = mPnpIds.size();
    std::unique_ptr<HX_LINK_STATUS_EX[]> records(new (std::nothrow) HX_LINK_STATUS_EX[n]);
    // The library takes an array of pointers to records, not the records themselves; both arrays
    // must outlive the call.
    std::unique_ptr<HX_LINK_STATUS_EX*[]> pointers(new (std::nothrow) HX_LINK_STATUS_EX*[n]);
    if (!records || !pointers) return RR_OutOfMemory;
    for (std::size_t i = 0; i < n; ++i) {
        // `new` leaves the records uninitialised, so each is zeroed first; version and handle must
        // be set after that or they would be wiped.
        std::memset(&records[i], 0, sizeof records[i]);
        records[i].version = kLinkStatusVersion;
        records[i].handle = gPnpHandleMap.GetHandleFromPnpId(mPnpIds[i]);
        pointers[i] = &records[i];
    }
    const int rc = static_cast<int>(HxapiRetrieveMultiLinkStatus(pointers.get(), static_cast<std::uint32_t>(n)));
    // The request succeeds or fails as a whole: a nonzero code stores no record. Record i belongs
    // to id i, so the statuses come out in the order of the document's ids.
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
    // The answer of ReadUnsigned is the method's own, so a Type it refuses ends the request at
    // parsing.
    return doc.ReadUnsigned("Type", mKind);
}

int XMLHxapiGetIpAddrInfoImp::ExecuteMethod() {
    // ReadTextList leaves its vector untouched on failure; without this, addresses of an earlier
    // run would remain.
    mAddresses.clear();
    const std::uint32_t handle = gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId);
    // The callable runs twice, first with a null buffer to learn the size and then with the real
    // one, so it must do nothing that cannot be repeated.
    return ReadTextList(
        [&](void* buffer, std::uint32_t* size) {
            return static_cast<int>(HxapiGetIpAddrInfo(handle, mKind, static_cast<char*>(buffer), size));
        },
        mAddresses);
}

int XMLHxapiGetIpAddrInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetIpAddrInfo", response,
                         [&](xmlTextWriter* w) { return WriteTextElements(w, "IpAddress", mAddresses); });
}

// ParamName and OutputType may both be missing: the name then keeps its present value, and the
// output type stays at its initial 0, which asks for the value alone.
int XMLHxapiGetQarnNicParamInfoImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "HxapiGetQarnNicParamInfo_INPUT")) return rc;
    doc.ReadBase64("PhyPnpId", mPhyPnpId);
    if (const char* name = doc.Text("ParamName")) mParamName = QarnStringT<char>(name);
    // 0 asks for the value, any other number (a negative one too) for the description; a text that
    // is no number asks for neither, and is refused.
    if (const char* type = doc.Text("OutputType")) {
        // The sign is taken off before the digits are read and put back afterwards: "-3" is read
        // as 3 and stored as -3, which asks for the description, while "-0" ends as 0 and asks for
        // the value.
        const bool negative = *type == '-';
        const std::optional<std::uint64_t> asked = qvu::structs::WholeNumber(type + (negative ? 1 : 0), 31);
        if (!asked) return RR_InvalidDocument;
        mOutputType = negative ? -static_cast<int>(*asked) : static_cast<int>(*asked);
    }
    return RR_Success;
}

int XMLHxapiGetQarnNicParamInfoImp::ExecuteMethod() {
    // ConstructOutputXML prints all three members whatever the output type, so they are emptied
    // before either read fills its share.
    mValue = QarnStringT<char>();
    mAttributes.clear();
    mChoices.clear();
    const std::uint32_t handle = gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId);
    return mOutputType == 0 ? ReadValue(handle) : ReadDescription(handle);
}

// The two library calls are written out because a size of 0 must be answered between them;
// ReadSizeFirst would go on to the second call. The null attribute and enumeration arguments limit
// the answer to the value.
int XMLHxapiGetQarnNicParamInfoImp::ReadValue(std::uint32_t handle) {
    const char* name = mParamName.c_str();
    std::uint32_t size = 0;
    int rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, nullptr, &size, nullptr, nullptr, nullptr, nullptr));
    if (rc != 0) return rc;
    if (size == 0) return kNoParamValue;
    const std::uint32_t allocated = size;
    LibraryBuffer value = AllocateZeroed(allocated);
    if (!value) return RR_OutOfMemory;
    rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, Chars(value), &size, nullptr, nullptr, nullptr, nullptr));
    // A value that fills its buffer still ends: for a reported size of 5, six bytes were allocated
    // and the sixth stays zero.
    if (rc == 0) mValue = QarnStringT<char>(Chars(value));
    return rc;
}

// Fetches value, attributes and enumeration with one pair of library calls. Unlike in ReadValue, a
// part of size 0 is no failure; it just stays empty.
int XMLHxapiGetQarnNicParamInfoImp::ReadDescription(std::uint32_t handle) {
    const char* name = mParamName.c_str();
    std::uint32_t sizes[3] = {0, 0, 0};  // value, attributes, enumeration
    int rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, nullptr, &sizes[0], nullptr, &sizes[1],
                                                       nullptr, &sizes[2]));
    if (rc != 0) return rc;
    const std::uint32_t allocated[3] = {sizes[0], sizes[1], sizes[2]};
    LibraryBuffer buffers[3];
    for (int i = 0; i < 3; ++i) {
        // A part of size 0 still gets a one-byte buffer, so the second call never passes null,
        // which is how the first call asks for sizes.
        buffers[i] = AllocateZeroed(allocated[i]);
        if (!buffers[i]) return RR_OutOfMemory;
    }
    rc = static_cast<int>(HxapiGetQarnNicParamInfo(handle, name, Chars(buffers[0]), &sizes[0], Chars(buffers[1]),
                                                   &sizes[1], Chars(buffers[2]), &sizes[2]));
    if (rc != 0) return rc;
    if (sizes[0] != 0) mValue = QarnStringT<char>(Chars(buffers[0]));
    // The library's second answer never widens a scan beyond the buffer it was given.
    bool enumerated = false, typeSeen = false;
    for (const auto& [key, value] : SplitPairs(Chars(buffers[1]), allocated[1])) {
        mAttributes.push_back({key, value});
        // Only the first Type attribute decides, whatever its letter case: "range" followed by a
        // second Type of "enum" is not enumerated. Both are still listed among the attributes.
        if (!typeSeen && strcasecmp(key.c_str(), "Type") == 0) {
            typeSeen = true;
            enumerated = strcasecmp(value.c_str(), "enum") == 0;
        }
    }
    if (enumerated) {
        // The enumeration buffer holds the value before its name, the reverse of the attributes,
        // so the two are swapped: ("1", "Auto") becomes Name Auto, Value 1.
        for (const auto& [first, second] : SplitPairs(Chars(buffers[2]), allocated[2])) mChoices.push_back({second, first});
    }
    return RR_Success;
}

int XMLHxapiGetQarnNicParamInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    // Attributes and choices share one layout: a Param or Enum element around a
    // QarnNicCfgParamEnumInfo_OUTPUT with Name and Value. The two EndElement calls close the inner
    // element, then the wrapper.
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
        // After a value-only read both lists are empty, so the answer holds just Name and Value;
        // choices appear only for an enumerated parameter.
        if (rc == 0) rc = writeEntries(w, "Param", mAttributes);
        if (rc == 0) rc = writeEntries(w, "Enum", mChoices);
        if (rc == 0) rc = EndElement(w);
        return rc;
    });
}
