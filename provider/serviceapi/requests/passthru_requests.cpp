/*
 * Answers pass-through requests for NIC statistics, extended VPD, device enable, NIC parameters,
 * DCBX and SR-IOV. Each request object works in three steps that share its members: ParseInputXML
 * takes the PnP id and any arguments from the document, ExecuteMethod calls the adapter library
 * with the handle that belongs to that id, and ConstructOutputXML writes what was kept as the
 * response. The steps depend on that order, since each reads what the one before it stored.
 * Library records get their version word before the call that fills them, and a nonzero library
 * code is handed back as the result. Device enable and the NIC parameter setter run inside
 * RunLockedSetter, while the readers call the library directly.
 */
#include "provider/serviceapi/requests/passthru_requests.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>

#include "provider/model/adapter/AdvancedParams.h"
#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/framework/pnp_handle_map.h"
#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/structs/text_number.h"

namespace {

// Stands in the answer for a counter the library's record does not supply, so that it can be told
// from a counter that is really 0.
constexpr std::uint64_t kNotAvailable = ~0ull;
// Marks a run without a source. It is the largest 32-bit value, far beyond any byte offset used in
// the table.
constexpr std::uint32_t kNoSource = ~0u;

// Request 15's record from the library's extended counters: runs of counters in the request
// record's order, each taken from consecutive 64-bit counters at a byte offset, or all ones.
struct CounterRun {
    unsigned count;
    std::uint32_t offset;  // kNoSource: not available
};
// The order of the runs decides where each value lands, because the target position is the sum of
// the counts before it. The first run fills target bytes 0 to 7 from source offset 24; the second,
// {4, 136}, fills bytes 8 to 39 from source offsets 136, 144, 152 and 160. Moving a run or
// changing its count therefore shifts every counter after it.
constexpr CounterRun kQarnCounterRuns[] = {
    {1, 24},  {4, 136}, {1, 56},  {1, 48},         {2, 168},        {1, kNoSource}, {1, 192},
    {1, 128}, {14, 200}, {1, 16}, {4, 312},        {1, 104},        {3, 64},        {1, 96},
    {1, 88},  {17, 344}, {1, 120}, {2, 480},       {16, kNoSource}, {1, kNoSource}, {2, 632},
    {1, kNoSource}, {3, 656}, {16, kNoSource}, {8, 808}, {1, kNoSource}, {1, kNoSource},
};
// Adds up the counts at compile time, runs without a source included, since they take up room in
// the target too. The table comes to 106 counters, or 848 bytes.
constexpr unsigned CountersOf(const CounterRun* runs, std::size_t n) {
    unsigned total = 0;
    for (std::size_t i = 0; i < n; ++i) total += runs[i].count;
    return total;
}
// Ties the table to the request record's size: a run too many or too few would make the conversion
// write past the record or leave its end unfilled. Only the total is checked, so a wrong offset or
// two swapped runs still compile.
static_assert(CountersOf(kQarnCounterRuns, std::size(kQarnCounterRuns)) * 8 == sizeof(XML_HX_QARN_STATISTICS_EX),
              "every counter of the request record has a source");

// Walks the table once and fills the target from its first byte to its last. Both records are
// handled as plain bytes and copied with memcpy, so neither alignment nor the field types of the
// two structures matter.
void ConvertQarnCounters(const HX_QARN_STATISTICS_EX& from, XML_HX_QARN_STATISTICS_EX& to) {
    const auto* source = reinterpret_cast<const unsigned char*>(&from);
    auto* target = reinterpret_cast<unsigned char*>(&to);
    for (const CounterRun& run : kQarnCounterRuns) {
        // The target pointer moves on by one counter in each pass and is not reset between runs,
        // whereas the source position is worked out afresh from the run's offset.
        for (unsigned i = 0; i < run.count; ++i, target += 8) {
            // Starting from all ones lets a run without a source skip the copy and still write its
            // eight bytes, which keeps the later counters in place.
            std::uint64_t value = kNotAvailable;
            if (run.offset != kNoSource) std::memcpy(&value, source + run.offset + 8 * i, 8);
            std::memcpy(target, &value, 8);
        }
    }
}

// For requests whose only input is the PnP id. The parsed document is dropped on return, so a
// request that needs more fields must keep its own RequestDocument.
int ParseTree(const char* document, const char* name, QarnStringT<char>& pnp) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, name, pnp);
}

// Takes the PnP id through the base class's lookup by root and element name instead of a
// RequestDocument. The root is the request name with "_INPUT" added, for example
// "HxapiGetDcbxParams_INPUT".
int ParseText(XMLHxapiBaseClassImp& imp, const char* document, const char* name, QarnStringT<char>& pnp) {
    return imp.ParseInputXML(document, DocumentRoot(name, "_INPUT").c_str(), "PhyPnpId", pnp, true);
}

// Writes start tag, record and end tag, and stops at the first nonzero code, which it returns
// unchanged. After a failed record the element stays open, so the caller must give up the
// document.
int WrappedRecord(xmlTextWriter* w, const char* wrapper, const std::function<int()>& record) {
    int rc = StartElement(w, wrapper);
    if (rc == 0) rc = record();
    if (rc == 0) rc = EndElement(w);
    return rc;
}

}  // namespace

// Looks the id up in the shared map at each call, so it gives a useful handle only after
// ParseInputXML has set mPhyPnpId. Methods that make several library calls take the handle once
// and reuse it.
std::uint32_t PnpRequestImp::Handle() const { return gPnpHandleMap.GetHandleFromPnpId(mPhyPnpId); }

// ---- 13, 15: NIC statistics ---------------------------------------------------------------

int XMLHxapiGetNicStatisticsV3Imp::ParseInputXML(const char* document) {
    return ParseText(*this, document, "HxapiGetNicStatisticsV3", mPhyPnpId);
}

// One library call fills both records. The versions are set after the clearing, which would
// otherwise wipe them.
int XMLHxapiGetNicStatisticsV3Imp::ExecuteMethod() {
    std::memset(&mEthernet, 0, sizeof mEthernet);
    std::memset(&mGeneral, 0, sizeof mGeneral);
    mEthernet.version = HX_STATISTICS_EX_VERSION;
    mGeneral.version = HX_STATISTICS_EX_VERSION;
    return static_cast<int>(HxapiGetNicStatisticsV3(Handle(), &mGeneral, &mEthernet));
}

int XMLHxapiGetNicStatisticsV3Imp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetNicStatisticsV3", response, [&](xmlTextWriter* w) {
        int rc = WrappedRecord(w, "EthernetStatistics", [&] { return AddHxEthernetStatisticsExNode(w, &mEthernet); });
        if (rc == 0) rc = WrappedRecord(w, "GeneralStatistics", [&] { return AddHxGeneralStatisticsExNode(w, &mGeneral); });
        return rc;
    });
}

int XMLHxapiGetQarnNicStatisticsExImp::ParseInputXML(const char* document) {
    return ParseText(*this, document, "HxapiGetQarnNicStatisticsEx", mPhyPnpId);
}

// The library fills a local record, and the conversion runs only on success, so a failed read
// leaves mCounters as it was.
int XMLHxapiGetQarnNicStatisticsExImp::ExecuteMethod() {
    HX_QARN_STATISTICS_EX counters{};
    counters.version = HX_QARN_STATISTICS_EX_VERSION;
    const int rc = static_cast<int>(HxapiGetQARNNicStatisticsEx(Handle(), &counters));
    if (rc == 0) ConvertQarnCounters(counters, mCounters);
    return rc;
}

int XMLHxapiGetQarnNicStatisticsExImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetQarnNicStatisticsEx", response,
                         [&](xmlTextWriter* w) { return AddHxQarnStatisticsExNode(w, &mCounters); });
}

// ---- 19: extended VPD -----------------------------------------------------------------------

int XMLHxapiGetExtVPDImp::ParseInputXML(const char* document) {
    return ParseTree(document, "HxapiGetExtVPD", mPhyPnpId);
}

// The read's buffer belongs to a local object, so its bytes are copied into mBytes before
// returning. On failure mRead is not set here.
int XMLHxapiGetExtVPDImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    SizeFirstRead read;
    const int rc = ReadSizeFirst(
        [&](void* buffer, std::uint32_t* size) {
            return static_cast<int>(HxapiGetExtVPD(handle, static_cast<std::uint8_t*>(buffer), size));
        },
        0, read);
    if (rc != 0) return rc;
    // Only what the buffer holds is shown, whatever size the filling call reported.
    mBytes.assign(read.buffer.get(), read.buffer.get() + read.filled);
    // Set even when no bytes came back, which separates an empty VPD, answered with a BufferLength
    // of 0, from one that was not read.
    mRead = true;
    return RR_Success;
}

// Writes the length and then one numbered element per byte: three bytes give BufferLength 3 and
// Buffer_0 to Buffer_2. The bytes are released while writing, so a second call without a new
// ExecuteMethod writes none of these elements.
int XMLHxapiGetExtVPDImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetExtVPD", response, [&](xmlTextWriter* w) {
        if (!mRead) return 0;
        int rc = WriteUnsignedElement(w, "BufferLength", static_cast<std::uint32_t>(mBytes.size()));
        // The prefix takes 7 characters and a 64-bit index at most 20 digits, so with the
        // terminator 28 of the 32 bytes are the most a name can need.
        char name[32];
        for (std::size_t i = 0; rc == 0 && i < mBytes.size(); ++i) {
            std::snprintf(name, sizeof name, "Buffer_%zu", i);
            rc = WriteUnsignedElement(w, name, mBytes[i]);
        }
        mBytes.clear();
        mRead = false;
        return rc;
    });
}

// ---- 21, 41, 43: device enable and NIC parameters -------------------------------------------

int XMLHxapiEnableDeviceImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "HxapiEnableDevice", mPhyPnpId)) return rc;
    return doc.ReadUnsigned("EnableDevice", mEnable);
}

int XMLHxapiEnableDeviceImp::ExecuteMethod() {
    return RunLockedSetter(mPhyPnpId,
                           [&](std::uint32_t handle) { return static_cast<int>(HxapiEnableDevice(handle, mEnable)); });
}

int XMLHxapiEnableDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiEnableDevice", response, nullptr);
}

int XMLHxapiGetQarnNicParamListImp::ParseInputXML(const char* document) {
    return ParseTree(document, "HxapiGetQarnNicParamList", mPhyPnpId);
}

int XMLHxapiGetQarnNicParamListImp::ExecuteMethod() {
    // Names from an earlier run are dropped first, so that a failed read cannot leave them to be
    // answered as the device's current list.
    mNames.clear();
    const std::uint32_t handle = Handle();
    return ReadTextList(
        [&](void* buffer, std::uint32_t* size) {
            return static_cast<int>(HxapiGetQarnNicParamList(handle, static_cast<char*>(buffer), size));
        },
        mNames);
}

int XMLHxapiGetQarnNicParamListImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetQarnNicParamList", response,
                         [&](xmlTextWriter* w) { return WriteTextElements(w, "ParamName", mNames); });
}

int XMLHxapiSetQarnNicParam2Imp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "HxapiSetQarnNicParam2", mPhyPnpId)) return rc;
    // The check looks up its field list by request number, so 43 must stay the number under which
    // this request's fields are declared.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(43))) return rc;
    // Both texts are copied into members because doc ends with this method, while ExecuteMethod
    // needs them later.
    if (const char* name = doc.Text("ParamName")) mName = name;
    if (const char* value = doc.Text("ParamValue")) mValue = value;
    return RR_Success;
}

// The device's parameter descriptions are read under the same port lock as the write, so the value
// is judged against what the device offers at that moment.
int XMLHxapiSetQarnNicParam2Imp::ExecuteMethod() {
    return RunLockedSetter(mPhyPnpId, [&](std::uint32_t handle) {
        // The setting's domain is the device's own description of it, as CIM's driver settings
        // keep it: a value that is none of its kind, or beyond its range, step, values or length,
        // is refused (2042) with nothing written; what is written is the value as they write it.
        std::vector<ADVANCED_PARAM_INFO> own;
        if (const unsigned rc = GetAdvancedParams(handle, own)) return static_cast<int>(rc);
        // Parameter names are compared exactly as the document gave them.
        const auto ref = std::find_if(own.begin(), own.end(), [&](const ADVANCED_PARAM_INFO& p) { return p.Name == mName; });
        std::vector<ADVANCED_PARAM_INFO> request(1);
        // The order of these tests matters: ref may be dereferenced only once it is known not to
        // be the end, and CheckParams needs the request entry that ParamFromText has just filled.
        if (ref == own.end() || !ParamFromText(*ref, mValue.c_str(), request[0]) || !CheckParams(own, request, false))
            return static_cast<int>(RR_InvalidDocument);
        const QarnStringT<char> value = FormatParamValue(request[0]);
        return static_cast<int>(HxapiSetQarnNicParam2(handle, mName.c_str(), value.c_str()));
    });
}

int XMLHxapiSetQarnNicParam2Imp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiSetQarnNicParam2", response, nullptr);
}

// ---- 144: DCBX parameters, or the DCB setting kept in NVRAM ---------------------------------

int XMLHxapiGetDcbxParamsImp::ParseInputXML(const char* document) {
    // The document is searched twice, first for the PnP id and then for the flag that selects the
    // source. A failure of either lookup ends the request before the library is called.
    if (int rc = ParseText(*this, document, "HxapiGetDcbxParams", mPhyPnpId)) return rc;
    return ParseInputXML(document, "HxapiGetDcbxParams_INPUT", "GetNVM105", mNvram);
}

// Both sources answer through the same record, so ConstructOutputXML need not know which was used.
// From NVRAM only dcb_enable is filled; the other fields, apart from the version, stay 0 from the
// clearing.
int XMLHxapiGetDcbxParamsImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    std::memset(&mParams, 0, sizeof mParams);
    mParams.version = HX_DCBX_PARAMS_VERSION;
    if (!mNvram) return static_cast<int>(HxapiGetDcbxParams(handle, &mParams));
    HX_DCB_NVRAM_CFG nvram{HX_DCB_NVRAM_CFG_VERSION, 0};
    const int rc = static_cast<int>(HxapiGetDcbNvramCfg(handle, &nvram));
    if (rc == 0) mParams.config.dcb_enable = nvram.dcb_enable;
    return rc;
}

int XMLHxapiGetDcbxParamsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetDcbxParams", response,
                         [&](xmlTextWriter* w) { return AddHxDcbxParamsNode(w, &mParams); });
}

// ---- 190, 191, 194, 196: SR-IOV settings and the embedded switch ----------------------------

int XMLHxapiGetSriovForSFImp::ParseInputXML(const char* document) {
    return ParseTree(document, "HxapiGetSriovForSF", mPhyPnpId);
}

// The library reports the switch as a 32-bit word, so it goes through a local and any nonzero
// value counts as on. If the call leaves that word alone, mEnable becomes false.
int XMLHxapiGetSriovForSFImp::ExecuteMethod() {
    std::uint32_t enable = 0;
    const int rc = static_cast<int>(HxapiGetSRIOVforSF(Handle(), &enable, &mVfCount));
    mEnable = enable != 0;
    return rc;
}

int XMLHxapiGetSriovForSFImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetSriovForSF", response, [&](xmlTextWriter* w) {
        int rc = WriteUnsignedElement(w, "Enable", mEnable ? 1 : 0);
        if (rc == 0) rc = WriteUnsignedElement(w, "NumOfVF", mVfCount);
        return rc;
    });
}

// SR-IOV is on (1) or off (0), and the count of virtual functions a whole number: any other text
// would switch it or set a count nobody gave.
int XMLHxapiSetSriovForSFImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "HxapiSetSriovForSF", mPhyPnpId)) return rc;
    // The check comes before the fields are read, so a document it refuses leaves mEnable and
    // mVfCount untouched.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(191))) return rc;
    if (const char* enable = doc.Text("Enable")) mEnable = enable[0] == '1';
    if (const char* count = doc.Text("NumOfVF")) mVfCount = static_cast<std::uint32_t>(qvu::structs::WholeNumber(count, 32).value_or(0));
    return RR_Success;
}

// The count is bounded by the virtual functions the device's switch has (what every reader of
// the switch shows); a count beyond them is refused before anything is written.
int XMLHxapiSetSriovForSFImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    HX_SRIOV_SWITCH_INFO info{};
    info.version = HX_SRIOV_VERSION;
    // The available count is looked at only after the library answered 0, because until then info
    // holds no real number. The limit itself is allowed: with 8 available functions a count of 8
    // goes through and 9 answers 2042.
    if (HxapiGetSRIOVSwitchInfo(handle, &info) == 0 && mVfCount > info.num_of_hw_available_vfs)
        return RR_InvalidDocument;
    return static_cast<int>(HxapiSetSRIOVforSF(handle, mEnable ? 1 : 0, mVfCount));
}

int XMLHxapiSetSriovForSFImp::ConstructOutputXML(QarnStringT<char>& response) {
    // This answer's root keeps the facade's full class name.
    return WriteResponse("XMLHxapiSetSriovForSF", response, nullptr);
}

int XMLHxapiGetSriovSwitchInfoImp::ParseInputXML(const char* document) {
    return ParseTree(document, "HxapiGetSriovSwitchInfo", mPhyPnpId);
}

int XMLHxapiGetSriovSwitchInfoImp::ExecuteMethod() {
    std::memset(&mInfo, 0, sizeof mInfo);
    mInfo.version = HX_SRIOV_VERSION;
    return static_cast<int>(HxapiGetSRIOVSwitchInfo(Handle(), &mInfo));
}

int XMLHxapiGetSriovSwitchInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetSriovSwitchInfo", response, [&](xmlTextWriter* w) {
        // The field table alone decides which fields are written and from where in the record, so
        // the table and the structure must be changed together.
        return qvu::structs::WriteRecordFields(w, qvu::structs::kSriovSwitchInfo, &mInfo);
    });
}

int XMLHxapiGetSriovSwitchStatsImp::ParseInputXML(const char* document) {
    return ParseTree(document, "HxapiGetSriovSwitchStats", mPhyPnpId);
}

int XMLHxapiGetSriovSwitchStatsImp::ExecuteMethod() {
    std::memset(&mStats, 0, sizeof mStats);
    mStats.version = HX_SRIOV_VERSION;
    return static_cast<int>(HxapiGetSRIOVSwitchStats(Handle(), &mStats));
}

int XMLHxapiGetSriovSwitchStatsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetSriovSwitchStats", response, [&](xmlTextWriter* w) {
        return qvu::structs::WriteRecordFields(w, qvu::structs::kSriovSwitchStats, &mStats);
    });
}

// ---- 195, 197: per-VF records ----------------------------------------------------------------
// A library that reports more VFs than records were offered never makes these read past the
// array: they keep min(reported, offered).

namespace {

// Offers as many zeroed records as the switch has VFs and keeps those the library reports;
// `fill(offered, records, reported)` is the VF call.
template <class Record, class Fill>
int ReadVfRecords(std::uint32_t handle, std::vector<Record>& out, Fill fill) {
    // Emptied before anything can fail, so that records of an earlier run are not answered after
    // an error.
    out.clear();
    HX_SRIOV_SWITCH_INFO info{};
    info.version = HX_SRIOV_VERSION;
    if (int rc = static_cast<int>(HxapiGetSRIOVSwitchInfo(handle, &info))) return rc;
    // The switch's hardware count sizes the array, and the same number is passed to the fill call
    // as its capacity; the two must not drift apart.
    const std::uint32_t offered = info.num_of_hw_available_vfs;
    // Without virtual functions the request succeeds with an empty list, and the VF call is not
    // made.
    if (offered == 0) return RR_Success;
    std::vector<Record> records;
    // The size comes from the device, so a failed allocation is turned into a result code instead
    // of leaving the request as an exception.
    try {
        records.resize(offered);
    } catch (const std::bad_alloc&) {
        return RR_OutOfMemory;
    }
    // Each record carries its own version word, so all of them are stamped, not just the first.
    for (Record& r : records) {
        std::memset(&r, 0, sizeof r);
        r.version = HX_SRIOV_VERSION;
    }
    std::uint32_t reported = 0;
    const int rc = fill(offered, records.data(), reported);
    // The records kept are the first ones in the array. With 8 offered, a report of 3 keeps
    // records 0 to 2, and a report of 12 keeps all 8.
    if (rc == 0) out.assign(records.begin(), records.begin() + std::min(reported, offered));
    return rc;
}

// Writes one wrapper element per record in array order and stops at the first failure. An empty
// list writes nothing and succeeds.
template <class Record>
int WriteVfRecords(xmlTextWriter* w, const char* wrapper, const std::vector<Record>& records,
                   int (*writer)(xmlTextWriter*, const Record*)) {
    for (const Record& r : records) {
        if (int rc = WrappedRecord(w, wrapper, [&] { return writer(w, &r); })) return rc;
    }
    return RR_Success;
}

}  // namespace

int XMLHxapiGetSriovVFInfoImp::ParseInputXML(const char* document) {
    return ParseTree(document, "HxapiGetSriovVFInfo", mPhyPnpId);
}

int XMLHxapiGetSriovVFInfoImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    return ReadVfRecords(handle, mVfs, [&](std::uint32_t offered, HX_SRIOV_VF_INFO* records, std::uint32_t& reported) {
        // The count goes both ways in this call: it enters as the room in the array and returns as
        // the number the library reports, so it must be set beforehand.
        reported = offered;
        return static_cast<int>(HxapiGetSRIOVVFInfo(handle, &reported, records));
    });
}

int XMLHxapiGetSriovVFInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetSriovVFInfo", response,
                         [&](xmlTextWriter* w) { return WriteVfRecords(w, "VFInfo", mVfs, AddHxSriovVFInfoNode); });
}

int XMLHxapiGetSriovVFStatsImp::ParseInputXML(const char* document) {
    return ParseTree(document, "HxapiGetSriovVFStats", mPhyPnpId);
}

int XMLHxapiGetSriovVFStatsImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    // Unlike the VF information call, this one takes the capacity by value, and the number of
    // records comes from the active count in the switch statistics filled alongside. Those
    // statistics serve only for that count and are not answered here.
    return ReadVfRecords(handle, mVfs, [&](std::uint32_t offered, HX_SRIOV_VF_STATS* records, std::uint32_t& reported) {
        HX_SRIOV_SWITCH_STATS sw{};
        sw.version = HX_SRIOV_VERSION;
        const int rc = static_cast<int>(HxapiGetSRIOVVFStats(handle, &sw, offered, records));
        // Copied whatever the result, which does no harm: ReadVfRecords uses the count only when
        // the returned code is 0.
        reported = sw.num_of_active_vfs;
        return rc;
    });
}

int XMLHxapiGetSriovVFStatsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetSriovVFStats", response,
                         [&](xmlTextWriter* w) { return WriteVfRecords(w, "VFStats", mVfs, AddHxSriovVFStatsNode); });
}
