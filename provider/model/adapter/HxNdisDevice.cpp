/*
 * Keeps the record of one function's interface and turns it, together with fresh library calls,
 * into the provider's own records. SetIdAndHandle has to come first: it stores the handle that
 * later calls pass on and the nic_type that decides which of them apply. Identity, MTU and MAC
 * text come from that stored record, while link state and statistics are asked for when wanted.
 * The public class at the end forwards to the implementation, and ReadGatewayAddresses stands
 * apart because it needs just a handle.
 */
#include "provider/model/adapter/HxNdisDevice.h"
#include "provider/model/adapter/HxRecordCall.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "provider/model/adapter/AdvancedParams.h"
#include "provider/model/system/HxUtility.h"

namespace {

// refresh compares nic_type with this as well as with HX_NIC_TYPE_KV1; either match makes it fetch
// the extended record.
constexpr unsigned kNicTypeWithExtendedOnly = 101;
// A mask for SupportedFlags: 8 is binary 1000, so flags of 12 pass the test and flags of 7 do not.
constexpr unsigned kSupportedRebootApplies = 8;

// Gate for the extended statistics and the advanced parameters; those methods answer 1 for other
// types.
bool IsTalvenorType(unsigned t) {
    return t == HX_NIC_TYPE_KV1 || t == HX_NIC_TYPE_KV2_1G || t == HX_NIC_TYPE_KV2_10G;
}

// Copies a value out of the record by byte offset. memcpy keeps the read valid whatever the
// alignment or declared type there; the caller must keep offset plus sizeof(T) within the record.
template <typename T>
T At(const HX_QARN_STATISTICS_EX& r, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
    return v;
}

class HxNdisDeviceImp : public HxQarnObjImp {
public:
    explicit HxNdisDeviceImp(HxNdisDevice* api) : HxQarnObjImp(api) { std::memset(&m_AdaptEx, 0, sizeof m_AdaptEx); }

    // Ignores the mask. A type without an extended record here counts as success (0); a failed
    // library call gives 1 and a failed allocation 55.
    int refresh(unsigned int) override {
        if (m_AdaptEx.info.nic_type != HX_NIC_TYPE_KV1 && m_AdaptEx.info.nic_type != kNicTypeWithExtendedOnly) return 0;
        HX_QARN_ADAPTER_INFO_EX record;
        std::memset(&record, 0, sizeof record);
        record.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
        const unsigned rc = HxapiGetQARNNicInfoEx(mHandle, &record);
        if (rc != 0) {
            QarnDebug::Print(4, "HxapiGetQARNNicInfoEx() call in HxNdisDeviceImp::refresh() failed %u\r\n", rc);
            return 1;
        }
        // The answer was collected in a local record, so a failed call above leaves the earlier
        // mpQarnAdapt in place. With nothrow new, running out of memory yields null, which the
        // next line turns into 55.
        mpQarnAdapt.reset(new (std::nothrow) HX_QARN_ADAPTER_INFO_EX(record));
        return mpQarnAdapt ? 0 : 55;
    }

    // Stores the id and handle before anything can fail, then takes the caller's record or, when
    // it is null, asks the library for one. refresh must run last because it reads both mHandle
    // and nic_type.
    unsigned SetIdAndHandle(const char* id, unsigned handle, const _HX_ADAPTER_INFO_EX* record) {
        mId = id;
        mHandle = handle;
        if (record) {
            m_AdaptEx = *record;
        } else {
            std::memset(&m_AdaptEx, 0, sizeof m_AdaptEx);
            m_AdaptEx.version = HX_ADAPTER_INFO_EX_VERSION;
            const unsigned rc = HxapiGetPhyNic(handle, &m_AdaptEx);
            if (rc != 0) {
                // Version 0 marks the record as not filled by the library.
                m_AdaptEx.version = 0;
                QarnDebug::Print(4, "HxapiGetPhyNic() call in HxNdisDeviceImp::SetIdAndHandle() failed %u\r\n", rc);
                return 1;
            }
        }
        return static_cast<unsigned>(refresh(0xFFFFFFFF));
    }

    // Returns 0 even when the link query fails: the driver and link then read as down, and the
    // rest is still filled from the stored record. That record is replaced only by SetIdAndHandle,
    // so a changed MTU or MAC address shows up after the next such call.
    unsigned GetNdisInfo(NDIS_R_INFO& info) {
        info.Valid = 0;
        HX_LINK_STATUS_EX status;
        std::memset(&status, 0, sizeof status);
        status.version = HX_LINK_STATUS_EX_VERSION;
        if (HxapiRetrieveLinkStatusEx(mHandle, &status) == 0) {
            info.DriverLoaded = status.driver_loaded != 0;
            info.LinkUp = status.status.link_status == 1 ? 1 : 0;
        } else {
            info.DriverLoaded = false;
            info.LinkUp = 0;
        }
        const HX_ADAPTER_INFO& a = m_AdaptEx.info;
        info.Id = mId;
        info.Description = RecordText(a.description, sizeof a.description);
        info.Title = RecordText(a.title, sizeof a.title);
        info.DriverVersion = RecordText(a.driver_version, sizeof a.driver_version);
        info.DriverName = RecordText(m_AdaptEx.driver_name, sizeof m_AdaptEx.driver_name);
        // Needs DriverName, so it has to follow the assignment above.
        HxUtility::GetDriverDate(info.DriverName, info.DriverDate);
        // Without an extended record MaxSpeed keeps whatever the caller had in it.
        if (mpQarnAdapt) info.MaxSpeed = mpQarnAdapt->MaxSpeed;
        const QarnStringT<char> mac = RecordText(a.current_mac_addr, sizeof a.current_mac_addr);
        QarnStringT<char> colon;
        // Joins pairs of characters with colons, at most six pairs: "0A1B2C3D4E5F" becomes
        // "0A:1B:2C:3D:4E:5F". An odd last character is dropped, and empty text gives an empty
        // address.
        for (int i = 0; i + 1 < mac.GetLength() && i < 12; i += 2) {
            if (i) colon.AppendChar(':');
            colon.AppendChar(mac.c_str()[i]);
            colon.AppendChar(mac.c_str()[i + 1]);
        }
        info.MacAddress = colon;
        info.Mtu = m_AdaptEx.mtu;
        info.Valid = 1;
        return 0;
    }

    // Valid is cleared first and set last, so after a failure the caller sees 0 there and the
    // other fields untouched.
    unsigned GetNdisStatsInfo(NDIS_STATS_INFO& s) {
        s.Valid = 0;
        HX_GENERAL_STATISTICS64 g;
        HX_ETHERNET_STATISTICS64 e;
        std::memset(&g, 0, sizeof g);
        std::memset(&e, 0, sizeof e);
        const unsigned rc = HxapiGetNicStatistics64Ex(mHandle, &g, &e);
        if (rc != 0) {
            QarnDebug::Print(4, "HxapiGetNicStatistics64Ex() call in HxNdisDeviceImp::GetNdisStatsInfo() failed %u\r\n", rc);
            return 1;
        }
        // The casts keep the low 32 bits, so a count of 4294967297 would be stored as 1.
        s.SingleCollisionFrames = static_cast<uint32_t>(e.xmit_one_collision);
        s.MultipleCollisionFrames = static_cast<uint32_t>(e.xmit_more_collisions);
        s.DeferredTransmissions = static_cast<uint32_t>(e.xmit_deferred);
        s.LateCollisions = static_cast<uint32_t>(e.xmit_late_collisions);
        s.ExcessiveCollisions = static_cast<uint32_t>(e.xmit_max_collisions);
        s.CarrierSenseErrors = static_cast<uint32_t>(e.xmit_times_crs_lost);
        s.PacketsTransmitted = g.xmit_ok;
        s.PacketsReceived = g.rcv_ok;
        s.TotalTransmitError = g.xmit_error;
        s.TotalReceiveError = g.rcv_error;
        s.DirectedFramesTransmitted = g.directed_frames_xmit;
        s.MulticastFramesTransmitted = g.multicast_frames_xmit;
        s.BroadcastFramesTransmitted = g.broadcast_frames_xmit;
        s.DirectedFramesReceived = g.directed_frames_rcv;
        s.MulticastFramesReceived = g.multicast_frames_rcv;
        s.BroadcastFramesReceived = g.broadcast_frames_rcv;
        s.Valid = 1;
        return 0;
    }

    // Works for the types IsTalvenorType accepts; a wrong type and a failed call both return 1
    // with Valid at 0.
    unsigned GetNdisQarnStatsInfo(NDIS_QARN_STATS_INFO& s) {
        s.Valid = 0;
        if (!IsTalvenorType(m_AdaptEx.info.nic_type)) return 1;
        HX_QARN_STATISTICS_EX r;
        std::memset(&r, 0, sizeof r);
        r.version = HX_QARN_STATISTICS_EX_VERSION;
        if (HxapiGetQARNNicStatisticsEx(mHandle, &r) != 0) return 1;
        // The numbers are byte offsets from the start of the whole record, version field included,
        // so they hold only for the layout that HX_QARN_STATISTICS_EX_VERSION selects.
        s.AlignmentErrors = At<uint32_t>(r, 48);
        s.FCSErrors = At<uint32_t>(r, 56);
        s.FrameTooLongs = At<uint32_t>(r, 128);
        s.InternalMACTransmitErrors = At<uint32_t>(r, 104);
        s.EtherStatsFragments = At<uint64_t>(r, 136);
        s.XonPauseFramesReceived = At<uint64_t>(r, 168);
        s.XoffPauseFramesReceived = At<uint64_t>(r, 176);
        s.MacControlFramesReceived = At<uint64_t>(r, 184);
        s.OutXonSent = At<uint64_t>(r, 320);
        s.OutXoffSent = At<uint64_t>(r, 328);
        s.NicNoMoreRxBDs = At<uint64_t>(r, 648);
        s.NicRecvThresholdHit = At<uint64_t>(r, 672);
        s.NicInterrupts = At<uint64_t>(r, 848);
        s.NicAvoidedInterrupts = At<uint64_t>(r, 856);
        s.NicSendThresholdHit = At<uint64_t>(r, 864);
        s.OctetsReceived = At<uint64_t>(r, 24);
        s.OctetsTransmitted = At<uint64_t>(r, 16);
        s.InternalMACReceiveErrors = At<uint32_t>(r, 112);
        // The position in this table is the index in Counters32: offset 64 goes to entry 0 and
        // offset 120 to entry 5. The loop bound must match the table's length.
        const size_t more32[] = {64, 72, 80, 88, 96, 120};
        for (size_t i = 0; i < 6; ++i) s.Counters32[i] = At<uint32_t>(r, more32[i]);
        s.Counters64[0] = At<uint64_t>(r, 32);
        s.Counters64[1] = At<uint64_t>(r, 40);
        s.Valid = 1;
        return 0;
    }

    unsigned GetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list) {
        if (!IsTalvenorType(m_AdaptEx.info.nic_type)) return 1;
        return GetAdvancedParams(mHandle, list);
    }

    unsigned SetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list, bool noRestart, bool onlyKnown) {
        if (!IsTalvenorType(m_AdaptEx.info.nic_type)) return 1;
        // Stays false when no extended record was loaded, so the flag is never read through a null
        // pointer.
        const bool rebootApplies = mpQarnAdapt && (mpQarnAdapt->SupportedFlags & kSupportedRebootApplies) != 0;
        return SetAdvancedParams(mHandle, list, noRestart, onlyKnown, rebootApplies);
    }

    // Nothing in the provider asks for the interface's gateways yet.
    bool GetGatewayIpAddresses(std::vector<QarnStringT<char>>& list) {
        return hxmodel::ReadGatewayAddresses(mHandle, list);
    }

    QarnStringT<char> mId;
    unsigned mHandle = 0;
    // Snapshot from SetIdAndHandle; refresh reads its nic_type but does not renew it.
    HX_ADAPTER_INFO_EX m_AdaptEx;
    // Null until refresh has fetched an extended record, so test it before use.
    std::unique_ptr<HX_QARN_ADAPTER_INFO_EX> mpQarnAdapt;
};

}  // namespace

// Reads a run of zero-terminated strings that ends at an empty string or at the reported size.
// Results are appended, so entries already in the list stay, and a failure adds nothing.
bool hxmodel::ReadGatewayAddresses(unsigned handle, std::vector<QarnStringT<char>>& list) {
    constexpr unsigned kStep = 260;
    std::vector<char> buffer(kStep);
    unsigned size = kStep;
    unsigned rc = HxapiGetIpAddrInfo(handle, HX_IP_ADDR_GATEWAY, buffer.data(), &size);
    // The library answers "buffer too small" until the list fits; a library that never stops
    // asking must not make us grow without end.
    while (rc == HXAPI_BUFFER_TOO_SMALL) {
        // The buffer grows by 260 bytes a round. The limit is 65536, so the largest one tried is
        // 252 steps, 65520 bytes; the next would be 65780 and ends the search.
        if (buffer.size() + kStep > kMaxGatewayListBytes) return false;
        buffer.assign(buffer.size() + kStep, '\0');
        // The call may have changed size, so it is set to the new capacity before each retry.
        size = static_cast<unsigned>(buffer.size());
        rc = HxapiGetIpAddrInfo(handle, HX_IP_ADDR_GATEWAY, buffer.data(), &size);
    }
    if (rc != HXAPI_SUCCESS) return false;
    // Uses the smaller of the two, so a reported size beyond the buffer cannot lead the scan past
    // its end.
    const size_t end = std::min<size_t>(size, buffer.size());
    for (size_t pos = 0; pos < end;) {
        const size_t n = strnlen(buffer.data() + pos, end - pos);
        if (n == 0) break;
        list.emplace_back(std::string(buffer.data() + pos, n));
        // Steps over the text and its terminator: a string of 8 characters at 0 puts the next one
        // at 9.
        pos += n + 1;
    }
    return true;
}

HxNdisDevice::HxNdisDevice() : HxQarnObj(new HxNdisDeviceImp(this)) {}

// The pointer leads into the implementation's mId, so copy the text if it must outlast another
// SetIdAndHandle.
const char* HxNdisDevice::GetId() { HX_FORWARD(HxNdisDeviceImp, HxNdisDevice, "", mId.c_str()); }
unsigned HxNdisDevice::SetIdAndHandle(const char* id, unsigned handle, const _HX_ADAPTER_INFO_EX* record) {
    HX_FORWARD(HxNdisDeviceImp, HxNdisDevice, 6u, SetIdAndHandle(id, handle, record));
}
unsigned HxNdisDevice::GetNdisInfo(NDIS_R_INFO& info) { HX_FORWARD(HxNdisDeviceImp, HxNdisDevice, 6u, GetNdisInfo(info)); }
unsigned HxNdisDevice::GetNdisStatsInfo(NDIS_STATS_INFO& s) {
    HX_FORWARD(HxNdisDeviceImp, HxNdisDevice, 6u, GetNdisStatsInfo(s));
}
unsigned HxNdisDevice::GetNdisQarnStatsInfo(NDIS_QARN_STATS_INFO& s) {
    HX_FORWARD(HxNdisDeviceImp, HxNdisDevice, 6u, GetNdisQarnStatsInfo(s));
}
unsigned HxNdisDevice::GetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list) {
    HX_FORWARD(HxNdisDeviceImp, HxNdisDevice, 6u, GetQarnNicParams(list));
}
unsigned HxNdisDevice::SetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list, bool noRestart, bool onlyKnown) {
    HX_FORWARD(HxNdisDeviceImp, HxNdisDevice, 6u, SetQarnNicParams(list, noRestart, onlyKnown));
}
