/*
 * Models one physical port: it takes the library handles and adapter records of the functions that
 * share the port, builds an HxFunction for each pair, and answers questions about link, DCBX, LLDP
 * and boot settings. The public class at the end only forwards to the implementation class, which
 * holds the data. SetIdAndHandles must come first, because it stores the lists and runs the
 * refresh that creates the functions and fills the port's fixed data. Live values are asked from
 * the library at each call. The DCBX, LLDP, statistics and boot getters clear the answer's Valid
 * before reading and set it last, so a failed read leaves the record marked invalid.
 */
#include "provider/model/adapter/HxPhysicalPort.h"

#include <cstring>

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxRecordCall.h"
#include "provider/model/system/HxUtility.h"
#include "provider/model/parsers/lldp_tlv.h"

namespace {

// Answer of the DCBX and LLDP configuration calls when the port's NIC type is anything but
// HX_NIC_TYPE_KV2_10G.
constexpr unsigned kNotSupported = 25;
// Answer of the stored-configuration calls on HX_NIC_TYPE_KV2_10G, where the NIC type fits but
// there is no stored configuration to reach.
constexpr unsigned kNoStoredConfig = 2;
// Lets a caller tell a failed library read of the boot settings from the plain 1 that a port
// without handles gives.
constexpr unsigned kBootCfgUnreadable = 32;

// Narrows the library's 32-bit table entries to the bytes of the answer records. Only the low 8
// bits survive: 100 stays 100, while 300 would become 44. Both arrays share N, so tables of
// different length do not compile.
template <size_t N>
void CutToBytes(uint8_t (&out)[N], const uint32_t (&in)[N]) {
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<uint8_t>(in[i]);
}

// Copies the application priority table entry by entry, keeping each entry at its index. The two
// lengths are separate parameters so that a mismatch stops at the static_assert with a clear
// cause.
template <size_t N, size_t M>
void CopyPriorityApps(PRIORITY_APP_ENTRY (&out)[N], const HX_DCBX_ADMIN_PRIORITY_APP_TABLE (&in)[M]) {
    static_assert(N == M);
    for (size_t i = 0; i < N; ++i) {
        // Each slot is cleared before the validity test, so an invalid source entry gives an
        // all-zero slot and nothing the caller had there remains.
        out[i] = PRIORITY_APP_ENTRY{};
        if (!in[i].valid) continue;
        out[i].valid = 1;
        out[i].priority = in[i].priority;
        out[i].traffic_type = in[i].traffic_type;
        out[i].app_id = in[i].app_id;
    }
}

// Holds the port's data and owns its HxFunction objects. The facade reaches it through the base
// class pointer and deletes it through the virtual destructor, which in turn deletes the
// functions.
class HxPhysicalPortImp : public HxQarnObjImp {
public:
    explicit HxPhysicalPortImp(HxPhysicalPort* api) : HxQarnObjImp(api) {}
    ~HxPhysicalPortImp() override { DeleteFunctions(); }

    // Deletes the functions whatever their reference count says, since counts here never control
    // lifetime. Emptying the list afterwards matters because refresh fills it again and the
    // destructor calls this once more. A function pointer or holder taken earlier must not be used
    // after this.
    void DeleteFunctions() {
        for (auto* f : mFunctions) delete f;
        mFunctions.clear();
    }

    // Keeps its own copies of the three lists, so that a later refresh can rebuild the functions
    // without the caller. The lists are matched by index: entry i of each describes the same
    // function. The port number is cut to 16 bits.
    int SetIdAndHandles(const char* id, const std::vector<unsigned int>& handles, unsigned int portNumber,
                        const std::vector<_HX_ADAPTER_INFO_EX>& records,
                        const std::vector<_HX_QARN_ADAPTER_INFO_EX>& extended) {
        mId = id;
        mHandles = handles;
        mPortNumber = static_cast<uint16_t>(portNumber);
        mRecords = records;
        mExtended = extended;
        // All members above must be set by now, because the full refresh reads them.
        return refresh(0xFFFFFFFF);
    }

    // Rebuilds the functions from the stored lists; it does not fetch new records from the
    // library. Bit 0 of the mask asks for this, so a mask of 6 changes nothing and still returns
    // 0, while 1 or 0xFFFFFFFF rebuilds everything.
    int refresh(unsigned int mask) override {
        if (mask != 0xFFFFFFFF && !(mask & 1)) return 0;
        DeleteFunctions();
        // Stops at the shorter of the two lists: three handles with two records give two
        // functions.
        for (size_t i = 0; i < mHandles.size() && i < mRecords.size(); ++i) {
            const _HX_ADAPTER_INFO_EX& record = mRecords[i];
            const unsigned type = record.info.nic_type;
            const bool maker = type == HX_NIC_TYPE_KV1 || type == HX_NIC_TYPE_KV2_1G || type == HX_NIC_TYPE_KV2_10G;
            // Extended data counts only for the three NIC types named above, and only where the
            // list reaches this index. In other cases the function and the port data get a null
            // pointer and must do without it.
            _HX_QARN_ADAPTER_INFO_EX* extended = maker && i < mExtended.size() ? &mExtended[i] : nullptr;
            // The first function speaks for the whole port, as its handle does in the library
            // calls. With no handle or no record this never runs, and mValid stays 0 on a new
            // port.
            if (i == 0) FillPortData(record, extended);
            QarnStringT<char> id;
            HxUtility::GetUniqueID(record, id);
            auto* function = new HxFunction();
            // The parent is the public port object, not this implementation, because GetParent
            // hands out facades.
            function->SetParent(mpApiObj);
            function->SetIdAndHandle(id, mHandles[i], record, extended);
            mFunctions.push_back(function);
        }
        return 0;
    }

    // Takes the port-wide values from the first function's record. Everything here is assigned
    // anew on each run, so a refresh leaves no value from the run before.
    void FillPortData(const _HX_ADAPTER_INFO_EX& first, const _HX_QARN_ADAPTER_INFO_EX* ext) {
        mNicType = first.info.nic_type;
        mDescription = RecordText(first.info.description, sizeof first.info.description);
        mTitle = RecordText(first.info.title, sizeof first.info.title);
        mBusNumber = first.bus_no;
        mDeviceNumber = first.device_no;
        // One function per port is the rule; the extended record's count replaces it only when all
        // four conditions below hold. A port with mf_mode 0 therefore reports 1 whatever
        // function_per_port says.
        mFunctionsPerPort = 1;
        if (ext && ext->mf_mode != 0 && first.info.nic_type == HX_NIC_TYPE_KV2_10G && first.arch_type == 1)
            mFunctionsPerPort = ext->function_per_port;
        mDuplex = ext ? ext->info.duplex_mode : 0;
        // Media types 0 to 8 pass through and any larger value is reported as 0, so 8 stays 8 and
        // 9 becomes 0.
        mMediaType = first.media_type <= 8 ? first.media_type : 0;
        mValid = 1;
    }

    // Finds the function by its own id or by the id of a device below it, so callers can pass
    // either. The first match wins. Assigning to the holder takes a reference; when nothing
    // matches or the id is null, the holder is left as it was.
    int GetFunction(const char* id, VyxAutoRefCountObjPtr<HxFunction>& holder) {
        if (!id) return 1;
        for (auto* f : mFunctions) {
            if (std::strcmp(f->GetId(), id) == 0 || f->IsChildDevice(id)) {
                holder = f;
                return 0;
            }
        }
        return 1;
    }

    unsigned FunctionCount() const { return static_cast<unsigned>(mFunctions.size()); }

    // Indexes run from 0 in the order of the stored handles, and an index at or past the count
    // returns 1 without touching the holder.
    int GetFunction(unsigned short index, VyxAutoRefCountObjPtr<HxFunction>& holder) {
        if (index >= mFunctions.size()) return 1;
        holder = mFunctions[index];
        return 0;
    }

    // Combines the data kept from the last refresh with a fresh link reading. Only a port without
    // handles fails; when the link call fails, the answer still returns 0 and shows link down with
    // speed 0.
    int GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info) {
        if (mHandles.empty()) return 1;
        HX_LINK_STATUS_EX status;
        std::memset(&status, 0, sizeof status);
        // The version goes in after the clearing, which would otherwise wipe it.
        status.version = HX_LINK_STATUS_EX_VERSION;
        // Read into the answer, not into the port: requests ask at once under the same hold.
        const unsigned rc = HxapiRetrieveLinkStatusEx(mHandles[0], &status);
        uint32_t linkUp = 0, linkSpeed = 0;
        if (rc == 0) {
            // Any link_status other than 1 counts as link down.
            linkUp = status.status.link_status == 1 ? 1 : 0;
            linkSpeed = status.status.link_speed;
        } else {
            QarnDebug::Print(4, "HxapiRetrieveLinkStatusEx() call in HxPhysicalPortImp::GetPhyPortInfo()failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
        }
        info.Description = mDescription;
        info.Title = mTitle;
        info.LinkUp = linkUp;
        info.LinkSpeed = linkSpeed;
        info.PortNumber = mPortNumber;
        info.BusNumber = mBusNumber;
        info.DeviceNumber = mDeviceNumber;
        info.FunctionsPerPort = mFunctionsPerPort;
        info.Duplex = mDuplex;
        info.MediaType = mMediaType;
        info.Valid = mValid;
        return 0;
    }

    int GetPhyPortTransceiverInfo(PHYSICAL_PORT_TRANSCEIVER_INFO& info) {
        if (mTransceiver.Kind == 0) return 1;
        info = mTransceiver;
        return 0;
    }

    // Common read behind the statistics, DCBX state and current DCBX configuration getters. The
    // emptiness test comes first because the call uses mHandles[0]; with no handle the record is
    // not even cleared, so callers must not read it after false.
    bool ReadDcbx(HX_DCBX_PARAMS& r) {
        return !mHandles.empty() && CallWithRecord(r, HX_DCBX_PARAMS_VERSION, "HxapiGetDcbxParams", [&](auto* p) {
                                        return HxapiGetDcbxParams(mHandles[0], p);
                                    }) == 0;
    }

    // The LLDP counterpart of ReadDcbx, with the same rule that the record counts only when this
    // returns true.
    bool ReadLldp(HX_LLDP_PARAMS& r) {
        return !mHandles.empty() && CallWithRecord(r, HX_LLDP_PARAMS_VERSION, "HxapiGetLldpParams", [&](auto* p) {
                                        return HxapiGetLldpParams(mHandles[0], p);
                                    }) == 0;
    }

    // The frame counters come out of the same library record as the DCBX state, so one failed DCBX
    // read affects both.
    int GetPhyPortStatsInfo(PHYSICAL_PORT_STATS_R_INFO& info) {
        info.Valid = 0;
        HX_DCBX_PARAMS r;
        if (!ReadDcbx(r)) return 1;
        info.DCBXFramesSent = r.dcbx_frames_sent;
        info.DCBXFramesReceived = r.dcbx_frames_received;
        info.PFCFramesSent = r.pfc_frames_sent;
        info.PFCFramesReceived = r.pfc_frames_received;
        info.Valid = 1;
        return 0;
    }

    // Flags that arrive as numbers are turned into true or false by comparing with 0, while
    // bitmaps and counts are copied as they are.
    int GetPhyPortDCBXInfo(PHYSICAL_PORT_DCBX_INFO& info) {
        info.Valid = 0;
        HX_DCBX_PARAMS r;
        if (!ReadDcbx(r)) return 1;
        info.local_tc_supported = r.local_tc_supported;
        info.local_pfc_caps = r.local_pfc_caps;
        info.remote_tc_supported = r.remote_tc_supported;
        info.remote_pfc_cap = r.remote_pfc_cap;
        info.remote_ets_willing = r.remote_ets_willing != 0;
        info.remote_ets_reco_valid = r.remote_ets_reco_valid != 0;
        info.remote_pfc_willing = r.remote_pfc_willing != 0;
        info.remote_app_priority_willing = r.remote_app_priority_willing != 0;
        CutToBytes(info.remote_configuration_bw_percentage, r.remote_configuration_bw_percentage);
        CutToBytes(info.remote_configuration_ets_pg, r.remote_configuration_ets_pg);
        CutToBytes(info.remote_recommendation_bw_percentage, r.remote_recommendation_bw_percentage);
        CutToBytes(info.remote_recommendation_ets_pg, r.remote_recommendation_ets_pg);
        CutToBytes(info.local_configuration_bw_percentage, r.local_configuration_bw_percentage);
        CutToBytes(info.local_configuration_ets_pg, r.local_configuration_ets_pg);
        info.remote_pfc_bitmap = r.remote_pfc_bitmap;
        info.local_ets_enable = r.local_ets_enable != 0;
        info.local_pfc_enable = r.local_pfc_enable != 0;
        info.local_pfc_bitmap = r.local_pfc_bitmap;
        info.pfc_mismatch = r.pfc_mismatch != 0;
        info.priority_app_mismatch = r.priority_app_mismatch != 0;
        CopyPriorityApps(info.remote_priority_app, r.remote_priority_app);
        CopyPriorityApps(info.local_priority_app, r.local_priority_app);
        info.Valid = 1;
        return 0;
    }

    int GetPhyPortCurrentDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg) {
        // This test precedes the clearing of Valid, so on other NIC types the caller's record is
        // returned untouched and only the code 25 tells the outcome.
        if (mNicType != HX_NIC_TYPE_KV2_10G) return kNotSupported;
        cfg.Valid = 0;
        HX_DCBX_PARAMS r;
        if (!ReadDcbx(r)) return 1;
        // The configuration in use is nested in the state record, so no second library call is
        // needed.
        const HX_DCBX_CFG_PARAMS& c = r.config;
        cfg.OverwriteDefaultSettings = c.overwrite_settings != 0;
        cfg.EnableDCB = c.dcb_enable != 0;
        cfg.admin_dcbx_enable = c.admin_dcbx_enable != 0;
        cfg.admin_dcbx_version = c.admin_dcbx_version;
        cfg.admin_ets_enable = c.admin_ets_enable != 0;
        cfg.admin_ets_configuration_tx_enable = c.admin_ets_configuration_tx_enable != 0;
        cfg.admin_ets_recommendation_tx_enable = c.admin_ets_recommendation_tx_enable != 0;
        cfg.admin_ets_willing = c.admin_ets_willing != 0;
        cfg.admin_ets_reco_valid = c.admin_ets_reco_valid != 0;
        cfg.admin_pfc_enable = c.admin_pfc_enable != 0;
        cfg.admin_pfc_tx_enable = c.admin_pfc_tx_enable != 0;
        cfg.admin_pfc_willing = c.admin_pfc_willing != 0;
        cfg.admin_pfc_bitmap = c.admin_pfc_bitmap;
        cfg.admin_tc_supported_tx_enable = c.admin_tc_supported_tx_enable != 0;
        cfg.admin_application_priority_tx_enable = c.admin_application_priority_tx_enable != 0;
        cfg.admin_app_priority_willing = c.admin_app_priority_willing != 0;
        CutToBytes(cfg.admin_configuration_bw_percentage, c.admin_configuration_bw_percentage);
        CutToBytes(cfg.admin_configuration_ets_pg, c.admin_configuration_ets_pg);
        CutToBytes(cfg.admin_recommendation_bw_percentage, c.admin_recommendation_bw_percentage);
        CutToBytes(cfg.admin_recommendation_ets_pg, c.admin_recommendation_ets_pg);
        cfg.admin_default_priority = c.admin_default_priority;
        CopyPriorityApps(cfg.admin_priority_app, c.admin_priority_app);
        cfg.Valid = 1;
        return 0;
    }

    // Follows the DCBX version above: first the NIC type, then the read, then Valid. The settings
    // are taken from the record's nested config, while GetPhyPortLLDPInfo uses the neighbour
    // fields of the same record.
    int GetPhyPortCurrentLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg) {
        if (mNicType != HX_NIC_TYPE_KV2_10G) return kNotSupported;
        cfg.Valid = 0;
        HX_LLDP_PARAMS r;
        if (!ReadLldp(r)) return 1;
        cfg.OverwriteDefaultSettings = r.config.overwrite_settings != 0;
        cfg.msg_tx_interval = r.config.msg_tx_interval;
        cfg.msg_tx_hold = r.config.msg_tx_hold;
        cfg.msg_fast_tx = r.config.msg_fast_tx;
        cfg.tx_credit_max = r.config.tx_credit_max;
        cfg.tx_fast = r.config.tx_fast;
        cfg.Valid = 1;
        return 0;
    }

    int GetPhyPortLLDPInfo(PHYSICAL_PORT_LLDP_INFO& info) {
        info.Valid = 0;
        HX_LLDP_PARAMS r;
        if (!ReadLldp(r)) return 1;
        info.admin_status = r.admin_status;
        info.RemoteChassisID = GetRemoteChassisID(r.remote_chassis_id);
        info.RemotePortID = GetRemotePortID(r.remote_port_id);
        info.Valid = 1;
        return 0;
    }

    // The stored (administrative) configuration cannot be read or written on this platform.
    int StoredConfig() const { return mNicType == HX_NIC_TYPE_KV2_10G ? kNoStoredConfig : kNotSupported; }

    // Returns 1 without a handle and 32 when the library call fails; in both cases only Valid has
    // been changed.
    int GetBootCfgInfo(XRB_BOOT_CFG_INFO& cfg) {
        cfg.Valid = 0;
        if (mHandles.empty()) return 1;
        HX_XRB_PARAMS r;
        if (CallWithRecord(r, HX_XRB_PARAMS_VERSION, "HxapiGetXRBParams",
                           [&](auto* p) { return HxapiGetXRBParams(mHandles[0], p); }) != 0)
            return kBootCfgUnreadable;
        cfg.xrb_enable = r.xrb_enable != 0;
        cfg.boot_prot = r.boot_prot;
        cfg.bootstrap = r.bootstrap;
        cfg.banner_enable = r.banner_enable != 0;
        cfg.banner_timeout = r.banner_timeout;
        cfg.hot_key = r.hot_key;
        cfg.link_speed = r.link_speed;
        cfg.wol_enable = r.wol_enable != 0;
        cfg.vlan_enable = r.vlan_enable != 0;
        cfg.vlan_id = r.vlan_id;
        cfg.retry = r.retry;
        cfg.Valid = 1;
        return 0;
    }

    // Needs a handle and a record whose Valid is set, so an answer from a failed GetBootCfgInfo
    // cannot be written back.
    int SetBootCfgInfo(const XRB_BOOT_CFG_INFO& cfg) {
        if (mHandles.empty() || cfg.Valid == 0) return 1;
        // The agent's ranges; what the port holds now and the record leaves alone is written back
        // as it is (a port that cannot be read has every value judged).
        XRB_BOOT_CFG_INFO held;
        if (GetBootCfgInfo(held) != 0) held = XRB_BOOT_CFG_INFO{};
        // A non-zero result means that a member was found unfit, and nothing has been sent to the
        // library at this point.
        if (bootlayout::FindXrbUnfit(cfg, held, kXrbMembers)) return 1;
        HX_XRB_PARAMS r;
        // Clears the whole record first, so any field not assigned below goes to the library as 0
        // rather than as stack contents.
        std::memset(&r, 0, sizeof r);
        r.version = HX_XRB_PARAMS_VERSION;
        r.xrb_enable = cfg.xrb_enable ? 1 : 0;
        r.boot_prot = cfg.boot_prot;
        r.bootstrap = cfg.bootstrap;
        r.banner_enable = cfg.banner_enable ? 1 : 0;
        r.banner_timeout = cfg.banner_timeout;
        r.hot_key = cfg.hot_key;
        r.link_speed = cfg.link_speed;
        r.wol_enable = cfg.wol_enable ? 1 : 0;
        r.vlan_enable = cfg.vlan_enable ? 1 : 0;
        r.vlan_id = cfg.vlan_id;
        r.retry = cfg.retry;
        // Every library error becomes 1; the library's own code is not passed on.
        return HxapiSetXRBParams(mHandles[0], &r) == 0 ? 0 : 1;
    }

    void PrintMemory(const char* prefix) override {
        HxQarnObjImp::PrintMemory(prefix);
        for (size_t i = 0; i < mFunctions.size(); ++i) {
            QarnDebug::Print("%s.%s[%d]", prefix ? prefix : "HxPhysicalPortImp", "mFunctions", static_cast<int>(i));
            mFunctions[i]->PrintMemory(prefix);
        }
    }

    // Set together with the three lists below by SetIdAndHandles; refresh only reads them.
    QarnStringT<char> mId;
    std::vector<unsigned int> mHandles;
    std::vector<_HX_ADAPTER_INFO_EX> mRecords;
    std::vector<_HX_QARN_ADAPTER_INFO_EX> mExtended;
    // Owned here as plain pointers. Only refresh adds to the list and only DeleteFunctions frees
    // its entries.
    std::vector<HxFunction*> mFunctions;
    QarnStringT<char> mDescription, mTitle;
    uint16_t mPortNumber = 0;
    uint32_t mBusNumber = 0, mDeviceNumber = 0, mFunctionsPerPort = 1, mDuplex = 0, mMediaType = 0, mValid = 0;
    PHYSICAL_PORT_TRANSCEIVER_INFO mTransceiver;
    uint32_t mNicType = 3;
};

}  // namespace

// This and GetRemotePortID use one decoder and differ only in the TLV type they ask it for.
QarnStringT<char> GetRemoteChassisID(const unsigned int* tlv) {
    return QarnStringT<char>(hxmodel::DecodeLldpIdWords(tlv, hxmodel::kLldpChassisIdType));
}

QarnStringT<char> GetRemotePortID(const unsigned int* tlv) {
    return QarnStringT<char>(hxmodel::DecodeLldpIdWords(tlv, hxmodel::kLldpPortIdType));
}

// The first argument is what the facade answers when it has no implementation. Its type becomes
// the return type of the forwarding call, hence "" for text, 0u for the count and 6 for the status
// codes.
#define PORT_FWD(missing, call) HX_FORWARD(HxPhysicalPortImp, HxPhysicalPort, missing, call)

HxPhysicalPort::HxPhysicalPort() : HxQarnObj(new HxPhysicalPortImp(this)) {}
// The pointer leads into the port's own id string, so it must not be kept beyond the port or a
// change of its id.
const char* HxPhysicalPort::GetId() { PORT_FWD("", mId.c_str()); }
int HxPhysicalPort::SetIdAndHandles(const char* id, const std::vector<unsigned int>& handles, unsigned int portNumber,
                                    const std::vector<_HX_ADAPTER_INFO_EX>& records,
                                    const std::vector<_HX_QARN_ADAPTER_INFO_EX>& extended) {
    PORT_FWD(6, SetIdAndHandles(id, handles, portNumber, records, extended));
}
int HxPhysicalPort::GetFunction(const char* id, VyxAutoRefCountObjPtr<HxFunction>& h) { PORT_FWD(6, GetFunction(id, h)); }
int HxPhysicalPort::GetFunction(unsigned short index, VyxAutoRefCountObjPtr<HxFunction>& h) {
    PORT_FWD(6, GetFunction(index, h));
}
unsigned HxPhysicalPort::GetFunctionCount() {
    PORT_FWD(0u, FunctionCount());
}
int HxPhysicalPort::GetPhyPortInfo(PHYSICAL_PORT_R_INFO& i) { PORT_FWD(6, GetPhyPortInfo(i)); }
int HxPhysicalPort::GetPhyPortTransceiverInfo(PHYSICAL_PORT_TRANSCEIVER_INFO& i) {
    PORT_FWD(6, GetPhyPortTransceiverInfo(i));
}
int HxPhysicalPort::GetPhyPortStatsInfo(PHYSICAL_PORT_STATS_R_INFO& i) { PORT_FWD(6, GetPhyPortStatsInfo(i)); }
int HxPhysicalPort::GetPhyPortDCBXInfo(PHYSICAL_PORT_DCBX_INFO& i) { PORT_FWD(6, GetPhyPortDCBXInfo(i)); }
int HxPhysicalPort::GetPhyPortLLDPInfo(PHYSICAL_PORT_LLDP_INFO& i) { PORT_FWD(6, GetPhyPortLLDPInfo(i)); }
int HxPhysicalPort::GetPhyPortCurrentDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& c) {
    PORT_FWD(6, GetPhyPortCurrentDCBXConfig(c));
}
int HxPhysicalPort::GetPhyPortCurrentLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& c) {
    PORT_FWD(6, GetPhyPortCurrentLLDPConfig(c));
}
// The four stored-configuration calls ignore their arguments and return only a code: 2 on
// HX_NIC_TYPE_KV2_10G and 25 on other types. The caller's record is not changed.
int HxPhysicalPort::GetPhyPortDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS&) { PORT_FWD(6, StoredConfig()); }
int HxPhysicalPort::SetPhyPortDCBXConfig(const PHYSICAL_PORT_DCBX_CFG_PARAMS&, bool) { PORT_FWD(6, StoredConfig()); }
int HxPhysicalPort::GetPhyPortLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS&) { PORT_FWD(6, StoredConfig()); }
int HxPhysicalPort::SetPhyPortLLDPConfig(const PHYSICAL_PORT_LLDP_CFG_PARAMS&, bool) { PORT_FWD(6, StoredConfig()); }
int HxPhysicalPort::GetBootCfgInfo(XRB_BOOT_CFG_INFO& c) { PORT_FWD(6, GetBootCfgInfo(c)); }
int HxPhysicalPort::SetBootCfgInfo(const XRB_BOOT_CFG_INFO& c) { PORT_FWD(6, SetBootCfgInfo(c)); }

#undef PORT_FWD  // the sources are compiled in batches: the next one may define its own
