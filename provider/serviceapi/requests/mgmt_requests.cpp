#include "provider/serviceapi/requests/mgmt_requests.h"

#include <string.h>

#include <cstdlib>
#include <optional>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/serviceapi/xml/base64.h"
#include "provider/core/data_obj_lock.h"
#include "provider/mgmtcfg/hxcfg_default_store.h"
#include "provider/mgmtcfg/hxctrl.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/structs/text_number.h"
#include "provider/serviceapi/xml/xml_tree.h"

namespace {

constexpr int kNoManagementFirmware = 36;
constexpr unsigned kMgmtLockRetries = 100;
constexpr uint32_t kAnyProcessorBit = 0x80000000u;
constexpr uint32_t kDashProcessor = 4;
constexpr uint32_t kManagementNicType = 2;

// The management device's lock, which the CIM classes that change the same store also take, so
// that a store read here and written back never overlaps their write-backs. Without a controller
// on the host nothing else writes the store; the function's own id keeps two requests apart.
std::unique_ptr<VyxAutoDataObjLock> LockManagementDevice(const QarnStringT<char>& pnpId) {
    QarnStringT<char> name;
    auto host = GetHxHost();
    if (!host.IsNull()) name = host->GetMgmtDevId();
    if (name.IsEmpty()) name = pnpId;
    if (name.IsEmpty()) return nullptr;
    auto lock = std::make_unique<VyxAutoDataObjLock>(name.c_str(), kMgmtLockRetries);
    return lock->IsSuccessful() ? std::move(lock) : nullptr;
}

template <class T>
void Scrub(T& secret) {
    explicit_bzero(&secret, sizeof secret);
}

// A working copy of a store: the buffer and the handle over it.
struct WorkingStore {
    std::vector<uint8_t> bytes;
    hxcfg_api_t api{};

    int Attach(uint32_t length) {
        try {
            bytes.assign(length, 0);
        } catch (const std::bad_alloc&) {
            return RR_OutOfMemory;
        }
        hxcfgInit(&api, bytes.data(), length);
        return RR_Success;
    }
    // The adapter's key words; a handle of 0 leaves the store without keys.
    int SetAdapterKeys(uint32_t handle) {
        if (handle == 0) return RR_Success;
        uint32_t key1 = 0, key2 = 0;
        if (int rc = static_cast<int>(HxapiGetMgmtOTPKeys(handle, &key1, &key2))) return rc;
        hxcfgSetCryptKeys(&api, key1, key2);
        Scrub(key1);
        Scrub(key2);
        return RR_Success;
    }
};

// The result of one record read: 0 with the document record filled, else the store's code.
template <class Record, class Get>
int ReadRecord(Record& doc, Get get) {
    Record record;
    std::memset(&record, 0, sizeof record);
    const int rc = get(record);
    if (rc >= 0) doc = record;
    Scrub(record);
    return rc < 0 ? rc : 0;
}

// Results, as signed decimals: "-" and a whole number of 31 bits. A text that is no number
// would read as 0 and mark its record for writing.
int ReadResult(const xmlNode* element, int& result) {
    const xmlNode* first = element->children;
    if (!first || !first->content) return RR_Success;
    const char* text = reinterpret_cast<const char*>(first->content);
    const bool negative = *text == '-';
    const std::optional<uint64_t> magnitude = qvu::structs::WholeNumber(text + (negative ? 1 : 0), 31);
    if (!magnitude) return RR_InvalidDocument;
    result = negative ? -static_cast<int>(*magnitude) : static_cast<int>(*magnitude);
    return RR_Success;
}

int WriteSigned(xmlTextWriter* writer, const char* name, int value) {
    return WriteTextElement(writer, name, std::to_string(value).c_str());
}

// A wrapper element around one record: start 2005, the record's own code, end 2003.
template <class Write>
int Wrapped(xmlTextWriter* writer, const char* wrapper, Write write) {
    if (StartElement(writer, wrapper)) return RR_ElementWrite;
    if (int rc = write()) return rc;
    return EndElement(writer) ? RR_DocumentStart : RR_Success;
}

}  // namespace

// ---- 167 ------------------------------------------------------------------------------------

int XMLGetMgmtApiObjImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "GetMgmtApiObj", mPhyPnpId)) return rc;
    if (int rc = doc.ReadUnsigned("ProcessorMask", mProcessorMask)) return rc;
    // On when above 0; a text that is no whole number asks for neither, and is refused.
    if (const char* text = doc.Text("MgmtEnabledOnly")) {
        const std::optional<std::uint64_t> only = qvu::structs::WholeNumber(text, 32);
        if (!only) return RR_InvalidDocument;
        mMgmtEnabledOnly = *only > 0;
    }
    return RR_Success;
}

int XMLGetMgmtApiObjImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    const auto lock = LockManagementDevice(mPhyPnpId);
    if (!lock) return RR_ObjectMissing;

    HX_ADAPTER_INFO_EX info{};
    info.version = HX_ADAPTER_INFO_EX_VERSION;
    if (int rc = static_cast<int>(HxapiGetPhyNic(handle, &info))) return rc;
    if ((info.flags & 3) != 2 || info.info.nic_type != kManagementNicType) return kNoManagementFirmware;

    uint32_t state = 0;
    if (int rc = CallWithBusyRetry([&] { return static_cast<int>(HxapiGetMgmtEnableState(handle, &state)); }))
        return rc;
    if (mMgmtEnabledOnly && state == 0) return kNoManagementFirmware;

    uint32_t processors = 0;
    if (int rc = static_cast<int>(HxapiGetMgmtProcessors(handle, &processors))) return rc;
    const uint32_t wanted = mProcessorMask;
    const bool match = (wanted & kAnyProcessorBit) ? (wanted & processors) != 0 : (wanted & processors) == wanted;
    if (!match || !(processors & kDashProcessor)) return kNoManagementFirmware;

    uint32_t length = 0;
    if (int rc = CallWithBusyRetry([&] { return static_cast<int>(HxapiGetMgmtConfigLength(handle, &length)); }))
        return rc;
    return ReadStore(handle, length);
}

// The adapter's store as request 167 reads it: 0, the store's read code (in `readRc`), or a
// code of the setup.
static int ReadHeldStore(std::uint32_t handle, std::uint32_t length, WorkingStore& work, int& readRc) {
    if (int rc = work.Attach(length)) return rc;
    hxcfgFormatBuf(&work.api);
    if (int rc = work.SetAdapterKeys(handle)) return rc;
    readRc = CallWithBusyRetry([&] { return hxcfgReadNVRAM(&work.api, handle); });
    return RR_Success;
}

int XMLGetMgmtApiObjImp::ReadStore(std::uint32_t handle, std::uint32_t length) {
    WorkingStore work;
    int readRc = 0;
    if (int rc = ReadHeldStore(handle, length, work, readRc)) return rc;
    hxcfg_api_t* api = &work.api;
    if (readRc) {
        mDoc.MgmtConfigRet = readRc;
        return RR_Success;
    }
    mDoc.MgmtConfigRet = 0;
    CopyMgmtConfig(mDoc.header, *api);

    mDoc.MgmtRecRet = ReadRecord(
        mDoc.mgmt, [&](auto& r) { return hxcfgGetMgmtRecord(api, &r, sizeof r, nullptr); });
    mDoc.RSPRecRet = ReadRecord(
        mDoc.rsp, [&](auto& r) { return hxcfgGetRSPRecord(api, &r, sizeof r, nullptr); });
    mDoc.PETRecRet = ReadRecord(
        mDoc.pet, [&](auto& r) { return hxcfgGetPETRecord(api, &r, sizeof r, nullptr); });
    for (unsigned i = 0; i < kMgmtAccountSlots; ++i) {
        mDoc.AccountRecRet[i] = ReadRecord(
            mDoc.accounts[i],
            [&](auto& r) { return hxcfgGetAccountRecord(api, &r, sizeof r, static_cast<int>(i), nullptr); });
        Scrub(mDoc.accounts[i].password);  // never answered, so never kept
    }
    mDoc.IPv4RecRet = ReadRecord(
        mDoc.ipv4, [&](auto& r) { return hxcfgGetIPv4Record(api, &r, sizeof r, nullptr); });
    mDoc.IPv6RecRet = ReadRecord(
        mDoc.ipv6, [&](auto& r) { return hxcfgGetIPv6Record(api, &r, sizeof r, nullptr); });
    Scrub(mDoc.rsp.integrity_key);
    Scrub(mDoc.rsp.op_key);
    Scrub(mDoc.rsp.admin_key);
    return RR_Success;
}

int XMLGetMgmtApiObjImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetMgmtApiObj", response, [&](xmlTextWriter* w) {
        const MgmtStoreDocument& d = mDoc;
        int rc = Wrapped(w, "MgmtConfig", [&] { return XMLMgmtConfigImp::Serialize(w, d.header); });
        if (!rc) rc = Wrapped(w, "MgmtRecord", [&] { return XMLMgmtRecordImp::Serialize(w, d.mgmt); });
        if (!rc) rc = Wrapped(w, "RSPRecord", [&] { return XMLRSPRecordImp::Serialize(w, d.rsp); });
        if (!rc) rc = Wrapped(w, "PETRecord", [&] { return XMLPETRecordImp::Serialize(w, d.pet); });
        for (unsigned i = 0; !rc && i < kMgmtAccountSlots; ++i) rc = XMLAccountRecordImp::Serialize(w, d.accounts[i]);
        if (!rc) rc = Wrapped(w, "IPv4Record", [&] { return XMLIPv4RecordImp::Serialize(w, d.ipv4); });
        if (!rc) rc = Wrapped(w, "IPv6Record", [&] { return XMLIPv6RecordImp::Serialize(w, d.ipv6); });
        if (!rc) rc = WriteSigned(w, "MgmtConfigRet", d.MgmtConfigRet);
        if (!rc) rc = WriteSigned(w, "MgmtRecRet", d.MgmtRecRet);
        if (!rc) rc = WriteSigned(w, "RSPRecRet", d.RSPRecRet);
        if (!rc) rc = WriteSigned(w, "PETRecRet", d.PETRecRet);
        for (unsigned i = 0; !rc && i < kMgmtAccountSlots; ++i) rc = WriteSigned(w, "AccountRecRet", d.AccountRecRet[i]);
        if (!rc) rc = WriteSigned(w, "IPv4RecRet", d.IPv4RecRet);
        if (!rc) rc = WriteSigned(w, "IPv6RecRet", d.IPv6RecRet);
        return rc;
    });
}

// ---- 168 ------------------------------------------------------------------------------------

// The document is taken whole or refused: any field that does not fit its record, more than 32
// accounts or account results, or an account marked for writing without an ordinal the store
// accepts makes it invalid (2042), before anything is written.
int XMLSetMgmtApiObjImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, nullptr)) return rc;
    // Another root reads nothing; the request then finds no store result and answers 2006.
    if (!qvu::serviceapi::IsElementNamed(doc.Root(), "SetMgmtApiObj_INPUT")) return RR_Success;
    // Every element one the store's documents declare, no number empty: a misspelt field would be
    // passed over, an empty one read as 0.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(168))) return rc;
    unsigned accounts = 0, accountResults = 0;
    std::set<std::string> given;  // each element but the accounts' once: a second would be passed over
    for (const xmlNode* child = doc.Root()->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        const xmlNode* first = child->children;
        int rc = RR_Success;
        if (std::strcmp(name, "AccountRecord_OUTPUT") != 0 && std::strcmp(name, "AccountRecRet") != 0 &&
            !given.insert(name).second)
            return RR_InvalidDocument;
        if (std::strcmp(name, "PhyPnpId") == 0) {
            if (first && first->content) {
                std::string decoded;
                qvu::serviceapi::base64_decode(reinterpret_cast<const char*>(first->content), decoded);
                mPhyPnpId = QarnStringT<char>(decoded.c_str());
            }
        } else if (std::strcmp(name, "MgmtConfig") == 0) {
            rc = XMLMgmtConfigImp::Deserialize(first, mDoc.header);
        } else if (std::strcmp(name, "MgmtRecord") == 0) {
            rc = XMLMgmtRecordImp::Deserialize(first, mDoc.mgmt, nullptr, &mGiven.mgmt);
        } else if (std::strcmp(name, "RSPRecord") == 0) {
            rc = XMLRSPRecordImp::Deserialize(first, mDoc.rsp, &mRspSecrets, &mGiven.rsp);
        } else if (std::strcmp(name, "PETRecord") == 0) {
            rc = XMLPETRecordImp::Deserialize(first, mDoc.pet, nullptr, &mGiven.pet);
        } else if (std::strcmp(name, "IPv4Record") == 0) {
            rc = XMLIPv4RecordImp::Deserialize(first, mDoc.ipv4, nullptr, &mGiven.ipv4);
        } else if (std::strcmp(name, "IPv6Record") == 0) {
            rc = XMLIPv6RecordImp::Deserialize(first, mDoc.ipv6, nullptr, &mGiven.ipv6);
        } else if (std::strcmp(name, "AccountRecord_OUTPUT") == 0) {
            if (accounts == kMgmtAccountSlots) return RR_InvalidDocument;
            rc = XMLAccountRecordImp::Deserialize(child, mDoc.accounts[accounts], &mAccountSecrets[accounts],
                                                  &mGiven.accounts[accounts]);
            ++accounts;
        } else if (std::strcmp(name, "AccountRecRet") == 0) {
            if (accountResults == kMgmtAccountSlots) return RR_InvalidDocument;
            rc = ReadResult(child, mDoc.AccountRecRet[accountResults++]);
        } else if (std::strcmp(name, "MgmtConfigRet") == 0) {
            rc = ReadResult(child, mDoc.MgmtConfigRet);
        } else if (std::strcmp(name, "MgmtRecRet") == 0) {
            rc = ReadResult(child, mDoc.MgmtRecRet);
        } else if (std::strcmp(name, "RSPRecRet") == 0) {
            rc = ReadResult(child, mDoc.RSPRecRet);
        } else if (std::strcmp(name, "PETRecRet") == 0) {
            rc = ReadResult(child, mDoc.PETRecRet);
        } else if (std::strcmp(name, "IPv4RecRet") == 0) {
            mGiven.ipv4Ret = true;
            rc = ReadResult(child, mDoc.IPv4RecRet);
        } else if (std::strcmp(name, "IPv6RecRet") == 0) {
            mGiven.ipv6Ret = true;
            rc = ReadResult(child, mDoc.IPv6RecRet);
        } else {
            rc = RR_InvalidDocument;  // an element of no record: nothing would take it
        }
        if (rc) return rc;
    }
    for (unsigned i = 0; i < kMgmtAccountSlots; ++i) {
        const unsigned ordinal = mDoc.accounts[i].ordinal;
        if (mDoc.AccountRecRet[i] == 0 && (ordinal < 1 || ordinal > kMgmtAccountSlots)) return RR_InvalidDocument;
    }
    return RR_Success;
}

int XMLSetMgmtApiObjImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    if (mDoc.MgmtConfigRet != 0) return RR_ObjectMissing;
    const auto lock = LockManagementDevice(mPhyPnpId);
    if (!lock) return RR_ObjectMissing;
    const int rc = WriteStore(handle);
    // The controller's cached copy predates this write: its next write-back must not undo it.
    auto host = GetHxHost();
    VyxAutoRefCountObjPtr<HxMgmtApi> controller;
    if (!host.IsNull() && host->GetMgmtApi(controller) == 0) controller->invalidate();
    if (rc) return rc;
    unsigned ready = 0;
    if (hxctrlGetEventReadyState(handle, &ready) != 0 || ready == 0) return RR_Success;
    return hxctrlAssertConfigChangeEvent(handle);
}

int XMLSetMgmtApiObjImp::WriteStore(std::uint32_t handle) {
    // The document's store must be the adapter's whole area, so a write covers exactly that area.
    uint32_t length = 0;
    if (int rc = CallWithBusyRetry([&] { return static_cast<int>(HxapiGetMgmtConfigLength(handle, &length)); }))
        return rc;
    const xml_hxcfg_api_t& header = mDoc.header;
    if (header.buflen != length || header.buf.size() != length || header.maxbuflen > length)
        return RR_InvalidDocument;
    // How much the last read took and whether the offline data has room are words of a read of the
    // adapter, which no write keeps: taken back only as request 167 answers them.
    {
        WorkingStore held;
        int readRc = 0;
        if (int rc = ReadHeldStore(handle, length, held, readRc)) return rc;
        const char* changed = readRc != 0 ? nullptr
                              : header.nvram_read_length != held.api.nvram_read_length ? "nvram_read_length"
                              : header.offline_omdata_storage != held.api.offline_omdata_storage ? "offline_omdata_storage"
                                                                                                 : nullptr;
        if (changed) {
            NoteRefusedSetting(changed, kMgmtReadWordsNotWritten);
            return RR_InvalidDocument;
        }
    }
    WorkingStore work;
    if (int rc = work.Attach(length)) return rc;
    std::memcpy(work.bytes.data(), header.buf.data(), length);
    hxcfg_api_t* api = &work.api;
    api->maxbuflen = header.maxbuflen;
    api->offline_omdata_storage = header.offline_omdata_storage;
    api->nvram_read_length = header.nvram_read_length;
    if (int rc = work.SetAdapterKeys(handle)) return rc;
    if (hxcfgVerifyBuf(api, nullptr) != 0) return RR_ObjectMissing;
    if (int rc = KeepsTheAddresses(api)) return rc;

    // Every marked record goes in, or nothing is written; a field the document leaves out keeps
    // what the store holds.
    auto put = [&](int& result, uint8_t type, int selector, auto&& write) {
        if (result != 0) return true;
        int flags = 0;
        result = HxcfgFlagsForPut(api, type, selector, &flags);
        if (result == 0) result = write(flags);
        return result == 0;
    };
    bool ok = put(mDoc.MgmtRecRet, HXCFG_TYPE_MGMT, -1, [&](int) {
        hxcfg_mgmt_rec_t r;  // the two words the document lacks keep their stored values too
        if (hxcfgGetMgmtRecord(api, &r, sizeof r, nullptr) < 0) std::memset(&r, 0, sizeof r);
        XMLMgmtRecordImp::Merge(r, mDoc.mgmt, mGiven.mgmt);
        return hxcfgPutMgmtRecord(api, &r, sizeof r, -1, 0);
    });
    // A secret the document does not carry is not among its given fields: the stored one stays.
    ok = ok && put(mDoc.RSPRecRet, HXCFG_TYPE_RSP, -1, [&](int flags) {
        hxcfg_rsp_rec_t r;
        if (hxcfgGetRSPRecord(api, &r, sizeof r, nullptr) < 0) std::memset(&r, 0, sizeof r);
        XMLRSPRecordImp::Merge(r, mDoc.rsp, mGiven.rsp);
        const int rc = hxcfgPutRSPRecord(api, &r, sizeof r, flags, 0);
        Scrub(r);
        return rc;
    });
    ok = ok && put(mDoc.PETRecRet, HXCFG_TYPE_PET, -1, [&](int) {
        hxcfg_pet_rec_t r;
        if (hxcfgGetPETRecord(api, &r, sizeof r, nullptr) < 0) std::memset(&r, 0, sizeof r);
        XMLPETRecordImp::Merge(r, mDoc.pet, mGiven.pet);
        return hxcfgPutPETRecord(api, &r, sizeof r, -1, 0);
    });
    for (unsigned i = 0; ok && i < kMgmtAccountSlots; ++i) {
        const int selector = HXCFG_SEL_ORDINAL | mDoc.accounts[i].ordinal;
        ok = put(mDoc.AccountRecRet[i], HXCFG_TYPE_ACCOUNT, selector, [&](int flags) {
            hxcfg_account_rec_t r;
            if (hxcfgGetAccountRecord(api, &r, sizeof r, selector, nullptr) < 0) std::memset(&r, 0, sizeof r);
            XMLAccountRecordImp::Merge(r, mDoc.accounts[i], mGiven.accounts[i]);
            const int rc = hxcfgPutAccountRecord(api, &r, sizeof r, selector, flags, 0);
            Scrub(r);
            return rc;
        });
    }
    if (!ok) return RR_ObjectMissing;
    if (hxcfgEnumRecords(api, HXCFG_TYPE_END, nullptr) <= 0) return RR_ObjectMissing;
    if (hxcfgVerifyBuf(api, nullptr) != 0) return RR_ObjectMissing;

    const int rc = CallWithBusyRetry([&] {
        const int answer = hxcfgWriteNVRAM(api, handle, nullptr);
        if (IsBusyAnswer(answer)) QarnDebug::Print("hxcfgWriteNVRAM() failed with error %d\n", answer);
        return answer;
    });
    if (rc) mDoc.MgmtConfigRet = rc;
    return rc;
}

// 0, or 2042 naming the field when the document changes an address record or its result: this
// request does not write them, and takes them back only as request 167 answers them.
int XMLSetMgmtApiObjImp::KeepsTheAddresses(hxcfg_api_t* api) {
    xml_hxcfg_ipv4_rec_t ipv4{};
    xml_hxcfg_ipv6_rec_t ipv6{};
    const int ipv4Ret = ReadRecord(ipv4, [&](auto& r) { return hxcfgGetIPv4Record(api, &r, sizeof r, nullptr); });
    const int ipv6Ret = ReadRecord(ipv6, [&](auto& r) { return hxcfgGetIPv6Record(api, &r, sizeof r, nullptr); });
    const char* changed = XMLIPv4RecordImp::FirstChanged(ipv4, mDoc.ipv4, mGiven.ipv4);
    if (!changed) changed = XMLIPv6RecordImp::FirstChanged(ipv6, mDoc.ipv6, mGiven.ipv6);
    if (!changed && mGiven.ipv4Ret && mDoc.IPv4RecRet != ipv4Ret) changed = "IPv4RecRet";
    if (!changed && mGiven.ipv6Ret && mDoc.IPv6RecRet != ipv6Ret) changed = "IPv6RecRet";
    if (!changed) return RR_Success;
    NoteRefusedSetting(changed, kMgmtAddressesNotWritten);
    return RR_InvalidDocument;
}

int XMLSetMgmtApiObjImp::ConstructOutputXML(QarnStringT<char>& response) {
    xmlDoc* doc = qvu::serviceapi::CreateXmlDoc("SetMgmtApiObj_OUTPUT");
    if (!doc) {
        QarnDebug::Print(4, "CreateXmlDoc() failed in XMLSetMgmtApiObjImp::ConstructOutputXML()\r\n");
        return RR_DocumentStart;
    }
    const bool written = qvu::serviceapi::SerializeXmlDoc(doc, response);
    xmlFreeDoc(doc);
    return written ? RR_Success : RR_DocumentEnd;
}

// ---- 169, 170 -------------------------------------------------------------------------------

int XMLHxctrlGetEnabledStateImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "HxctrlGetEnabledState", mPhyPnpId);
}

// The port lock is taken although the state is only read: it keeps a concurrent switch out.
int XMLHxctrlGetEnabledStateImp::ExecuteMethod() {
    return RunLockedSetter(mPhyPnpId, [&](std::uint32_t handle) {
        unsigned state = 0;
        const int rc = static_cast<int>(hxctrlGetEnableState(handle, &state));
        mEnabled = state == 1 ? 1 : 0;
        return rc;
    });
}

int XMLHxctrlGetEnabledStateImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxctrlGetEnabledState", response,
                         [&](xmlTextWriter* w) { return WriteUnsignedElement(w, "Enabled", mEnabled); });
}

int XMLHxctrlSetEnabledStateImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "HxctrlSetEnabledState", mPhyPnpId)) return rc;
    // The controller is enabled (1) or disabled (0), as "Enable" says, or "Enabled" as request 169
    // answers it (its answer sent back changes nothing); any other text would switch it as nobody
    // asked. Without either it keeps its state.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(170))) return rc;
    const char* enable = doc.Text("Enable");
    const char* enabled = doc.Text("Enabled");
    if (enable && enabled && std::strcmp(enable, enabled) != 0) {
        NoteRefusedSetting("Enable", "given twice, as Enable and as Enabled, with two values");
        return RR_InvalidDocument;
    }
    if (const char* state = enable ? enable : enabled) mEnable = state[0] == '1' ? 1 : 0;
    return RR_Success;
}

int XMLHxctrlSetEnabledStateImp::ExecuteMethod() {
    return RunLockedSetter(mPhyPnpId, [&](std::uint32_t handle) {
        if (mEnable < 0) return int(RR_Success);  // nothing asked: the port's lock still says it is free
        return static_cast<int>(mEnable ? hxctrlEnable(handle) : hxctrlDisable(handle));
    });
}

int XMLHxctrlSetEnabledStateImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxctrlSetEnabledState", response, nullptr);
}
