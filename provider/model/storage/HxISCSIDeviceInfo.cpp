// What the device reports beyond its lists: negotiation defaults from iscsid.conf, the runtime
// record (driver facts, initiator name, the local addresses of its sessions) and the statistics
// record, which this platform fills with "not available".
#include "provider/model/storage/HxISCSIDeviceImp.h"

namespace {

// The length is capped at the array size, so a driver field filled to its last byte with no
// terminator is not read past its end.
std::string Bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

// Four values come from the file and the rest are fixed here. The first key not found ends the
// call with 1, so the fields assigned before it stay set and the later ones keep the zero or false
// of the reset above the reads.
int HxISCSIDeviceImp::GetDefaultNegotiationValues() {
    QarnDebug::Print(1, "Entering HxISCSIDeviceImp::GetDefaultNegotiationValues()\n");
    mNegotiation = ISCSI_NEGOTIATION_R_INFO{};
    QarnStringT<char> path;
    path.Format("%s/%s", mPlatform.ConfigDir.c_str(), mPlatform.ConfigFile.c_str());
    auto read = [&](const char* key, std::string& value) {
        bool found = false;
        value = ReadKey(path, key, found);
        if (!found)
            QarnDebug::Print(4, "read_key_value() call in HxISCSIDeviceImp::GetDefaultNegotiationValues()Failed to read %s from file %s and error: %d\n",
                             key, path.c_str(), 0);
        return found;
    };
    std::string v;
    if (!read("node.session.iscsi.FirstBurstLength", v)) return 1;
    mNegotiation.MaxOutstandingR2T = 1;
    // Decimal parsing stops at the first non-digit: "262144" gives 262144, and text with no
    // leading number gives 0 rather than an error.
    mNegotiation.FirstBurstLength = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    if (!read("node.session.iscsi.MaxBurstLength", v)) return 1;
    mNegotiation.MaxBurstLength = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    mNegotiation.ErrorRecoveryLevel = 0;
    mNegotiation.MaxConnections = 1;
    mNegotiation.DefaultTimeToWait = 2;
    mNegotiation.DefaultTimeToRetain = 20;
    mNegotiation.DataSequenceInOrder = mNegotiation.DataPDUInOrder = true;
    if (!read("node.session.iscsi.InitialR2T", v)) return 1;
    // Case does not matter, and any value other than "yes" counts as false.
    mNegotiation.InitialR2T = strcasecmp(v.c_str(), "Yes") == 0;
    if (!read("node.session.iscsi.ImmediateData", v)) return 1;
    mNegotiation.ImmediateData = strcasecmp(v.c_str(), "Yes") == 0;
    QarnDebug::Print(1, "Exting HxISCSIDeviceImp::GetDefaultNegotiationValues()\n");
    return 0;
}

// Hands out the copy last filled by GetDefaultNegotiationValues; the file is not read again here.
int HxISCSIDeviceImp::GetNegotiationInfo(ISCSI_NEGOTIATION_R_INFO& info) {
    info = mNegotiation;
    return 0;
}

int HxISCSIDeviceImp::GetISCSIStatsInfo(ISCSI_STATS_R_INFO& info) {
    // Words 0 to 14 get all ones, the "not available" mark; the last word is set apart with 1.
    for (int i = 0; i < 15; ++i) info.Words[i] = 0xFFFFFFFF;
    info.Words[15] = 1;
    return 0;
}

int HxISCSIDeviceImp::GetISCSIDriverInfo(ISCSI_R_INFO& info) {
    info.Description = Bounded(mAdapterInfo.info.description, sizeof mAdapterInfo.info.description).c_str();
    info.Title = Bounded(mAdapterInfo.info.title, sizeof mAdapterInfo.info.title).c_str();
    info.DriverVersion = Bounded(mAdapterInfo.info.driver_version, sizeof mAdapterInfo.info.driver_version).c_str();
    info.DriverName = Bounded(mAdapterInfo.driver_name, sizeof mAdapterInfo.driver_name).c_str();
    info.MacAddress = mMac;
    info.DeviceId = mId;
    return 0;
}

// Valid stays 0 until the last step, so after a return of 1 the record may be partly filled and
// must not be taken as complete. A failed link status query does not end the call; it just reports
// the driver as not loaded.
int HxISCSIDeviceImp::GetISCSIInfo(ISCSI_R_INFO& info) {
    info.Valid = 0;
    HX_LINK_STATUS_EX status;
    std::memset(&status, 0, sizeof status);
    // Set after the memset, which would otherwise wipe it.
    status.version = 3;
    if (const unsigned rc = HxapiRetrieveLinkStatusEx(mHandle, &status); rc != 0) {
        info.DriverLoaded = false;
        QarnDebug::Print(4, "HxapiRetrieveLinkStatusEx() call in HxISCSIDeviceImp::GetISCSIInfo()failed return code = %lu\r\n",
                         static_cast<unsigned long>(rc));
    } else {
        info.DriverLoaded = status.driver_loaded != 0;
    }
    // Must come before the date lookup, which needs the DriverName filled in here.
    GetISCSIDriverInfo(info);
    // The loop below only appends, so a record passed in twice would otherwise keep its old
    // entries.
    info.IPv4RuntimeList.clear();
    info.IPv6RuntimeList.clear();
    QarnStringT<char> date;
    if (HxUtility::GetDriverDate(info.DriverName.c_str(), date)) info.DriverDate = date;

    QarnStringT<char> path;
    path.Format("%s/%s", mPlatform.ConfigDir.c_str(), mPlatform.InitiatorNameFile.c_str());
    bool found = false;
    const std::string name = ReadKey(path, "InitiatorName", found);
    if (!found) {
        QarnDebug::Print(4, "read_key_value() call in HxISCSIDeviceImp::GetISCSIInfo()Failed to read %s from file %s and error: %d\n",
                         "InitiatorName", path.c_str(), 0);
        return 1;
    }
    info.InitiatorName = name.c_str();

    // One listing of the sessions: "No active sessions." is an empty list.
    std::vector<hxmodel::IscsiSessionLine> sessions;
    if (ListSessions(sessions) != 0) return 1;
    for (const auto& s : sessions) {
        std::string record, hw, address;
        // A session belongs to this device when its iface.hwaddress equals the device's MAC,
        // ignoring case. A session whose record or key cannot be read is skipped, not treated as a
        // failure.
        if (!SessionRecord(s.SessionId, record) || !SessionValue(record, "iface.hwaddress", hw) ||
            strcasecmp(hw.c_str(), mMac.c_str()) != 0)
            continue;
        if (!SessionInitiatorAddress(s.SessionId, address)) continue;
        // An address listed in mAddrIface is reported as not from DHCP (0), any other as DHCP (1).
        const uint32_t dhcp = mAddrIface.count(address.c_str()) ? 0 : 1;
        uint32_t v4 = 0;
        // A colon appears in IPv6 text but not in dotted IPv4 text, so it picks the list.
        if (address.find(':') == std::string::npos) {
            // Unlike a session with no address, one whose address does not convert ends the whole
            // call, with Valid still 0.
            if (!IPv4StrToNum(address.c_str(), v4)) return 1;
            HX_ISCSI_IPV4_RT rt;
            std::memset(&rt, 0, sizeof rt);
            rt.flags = 3;
            rt.IpV4Address = v4;
            rt.EnableDHCP = dhcp;
            rt.DefaultGateway = rt.SubnetMask = 0xFFFFFFFF;
            info.IPv4RuntimeList.push_back(rt);
        } else {
            HX_ISCSI_IPV6_RT rt;
            std::memset(&rt, 0, sizeof rt);
            if (!IPv6StrToNum(address.c_str(), rt.IpV6Address)) return 1;
            rt.flags = 3;
            rt.EnableDHCP = dhcp;
            rt.FlowInfo = rt.ScopeId = 0xFFFFFFFF;
            info.IPv6RuntimeList.push_back(rt);
        }
    }
    info.Valid = 1;
    return 0;
}
