// The FCoE device of an offload function: the Linux FC host its driver made (matched by the
// interface its symbolic name ends with) and that host's NPIV hosts, the identity, counters and
// VN ports read from them, NPIV ports made and removed through the FC transport's control files,
// and the adapter's FCoE boot block.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "provider/model/storage/HxFCoE.h"
#include "provider/model/adapter/HxRecordCall.h"
#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/model/parsers/fcoe_text.h"
#include "hxapi.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "provider/model/storage/storage_children.h"

namespace {

// Keeps a cached picture of one adapter's FC host and hands out copies of it. SetIdAndHandle()
// stores the id, handle and MAC and starts refresh(), which runs in a fixed order because later
// steps read what earlier ones stored: adapter record, matched host, NPIV hosts, identity, VN
// ports, boot block. Counters, link status and ReadBootCfgInfo() go back to the system on each
// call, while the other getters serve the cached members. The public class at the end holds the
// implementation's lock around its calls, so the implementation methods take no lock themselves.
constexpr const char* kFcHostDir = "/sys/class/fc_host";
// Equals DT_LNK of dirent.h: the hosts in the class directory are symbolic links, while the vport
// and rport entries below a host are looked up as real directories with DT_DIR.
constexpr unsigned char kTypeLink = 10;
// Reported as the FCMap of each port as a constant; it is not read from the host.
constexpr uint32_t kFcMap = 0x0efc00;
// With the pause below this bounds the wait in GetFCoEInfo(): 20 failed attempts, each followed by
// 500 ms, take about 10 seconds. The device lock is held throughout, so other calls on the same
// device wait as long.
constexpr unsigned kIdentityAttempts = 20;
constexpr unsigned kIdentityPauseMs = 500;

// The counters the FC host keeps, in record order; bytes are counted in 4-byte words.
struct HostCounter {
    // A pointer to member lets one loop fill whichever field the row names.
    uint64_t _FCOE_HBA_STATISTICS::*field;
    const char* file;
    // Multiplies the value read: 1000 in rx_words becomes 4000 in RxFCoEBytes.
    uint64_t scale;
};
// Both loops of GetHBAStatistics() walk this table, so a new row is enough to report another
// counter. A field without a row is reported as all ones.
constexpr HostCounter kHostCounters[] = {
    {&_FCOE_HBA_STATISTICS::RxFCoEFrames, "rx_frames", 1},
    {&_FCOE_HBA_STATISTICS::RxFCoEBytes, "rx_words", 4},
    {&_FCOE_HBA_STATISTICS::TxFCoEFrames, "tx_frames", 1},
    {&_FCOE_HBA_STATISTICS::TxFCoEBytes, "tx_words", 4},
    {&_FCOE_HBA_STATISTICS::FCoEDropedFrames, "error_frames", 1},
    {&_FCOE_HBA_STATISTICS::FCCRCErrorFrames, "invalid_crc_count", 1},
    {&_FCOE_HBA_STATISTICS::LinkFailures, "link_failure_count", 1},
};

QarnStringT<char> HostDir(const QarnStringT<char>& host) {
    QarnStringT<char> dir;
    // For host6 this gives /sys/class/fc_host/host6.
    dir.Format("%s/%s", kFcHostDir, host.c_str());
    return dir;
}

// Writes the text into an FC transport control file as one write, never creating the file.
bool WriteControlFile(const QarnStringT<char>& host, const char* name, const std::string& text) {
    QarnStringT<char> path;
    path.Format("%s/%s/%s", kFcHostDir, host.c_str(), name);
    // Without O_CREAT a missing control file is an error. O_NOFOLLOW concerns only the last path
    // component, so the host entry on the way there may still be a link.
    const int fd = ::open(qvu::SysPath(path.c_str()).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    ssize_t written;
    // Repeats only when a signal interrupted the call before anything was written. A short write
    // is not continued, because sysfs would take the remainder as a request of its own.
    do {
        written = ::write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    // Closed before the result is judged, so the descriptor is released after a failed write too.
    const bool closed = ::close(fd) == 0;
    return written == static_cast<ssize_t>(text.size()) && closed;
}

// The port name comes first and the node name second, as vport_create and vport_delete expect.
// CreateVirtualPort() receives the two the other way round, so watch the order when calling this.
std::string VportText(const uint8_t wwpn[8], const uint8_t wwnn[8]) {
    return hxmodel::WwnText(wwpn, nullptr) + ":" + hxmodel::WwnText(wwnn, nullptr);
}

class HxFCoEDeviceImp : public HxQarnObjImp {
public:
    explicit HxFCoEDeviceImp(HxQarnObj* api) : HxQarnObjImp(api) {}

    // Ignores the mask and rebuilds everything. An early return leaves the members of the later
    // steps as the previous pass set them. Missing NPIV hosts or a missing boot block do not fail
    // the refresh, while a missing host or an unreadable identity does.
    int refresh(unsigned int) override {
        // Lets the next GetFCoEInfo() spend a whole wait on the identity again if no host is
        // matched.
        mIdentitySearchSpent = false;
        std::memset(&mAdapter, 0, sizeof mAdapter);
        // Has to follow the clearing, which would wipe it, and precede the call, which is handed
        // the record with its version filled in.
        mAdapter.version = HX_ADAPTER_INFO_EX_VERSION;
        if (const uint32_t rc = HxapiGetPhyNic(mHandle, &mAdapter); rc != 0) {
            mAdapter.version = 0;
            QarnDebug::Print(4, "HxapiGetPhyNic() call in HxFCoEDeviceImp::refresh()failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
            return 1;
        }
        mInfo.Description = RecordText(mAdapter.info.description, sizeof mAdapter.info.description);
        mInfo.Title = RecordText(mAdapter.info.title, sizeof mAdapter.info.title);
        // FindPhysicalHost() and FindNpivHosts() only append, so without this each refresh would
        // add the same hosts again and double the ports.
        mHostList.clear();
        std::list<QarnStringT<char>> hosts;
        if (HxUtility::EnumerateDirectories(kFcHostDir, "host", kTypeLink, hosts) != 0 || hosts.empty()) {
            QarnDebug::Print(4, "HxFCoEDeviceImp::refresh() finds no FC host\r\n");
            return 1;
        }
        // The name is tested as well because FindPhysicalHost() also returns true when it has
        // looked at all hosts and matched none.
        if (!FindPhysicalHost(hosts) || mHBAInstanceName.IsEmpty()) {
            QarnDebug::Print(4, "HxFCoEDeviceImp::refresh() finds no FC host for %s\r\n", mId.c_str());
            return 1;
        }
        // Only logged, since FindNpivHosts() also returns false for a host that simply has no NPIV
        // ports. The physical host is already in the list and still gets its port.
        if (!FindNpivHosts(hosts)) QarnDebug::Print(4, "FindNpivHosts() call in HxFCoEDeviceImp::refresh() failed\r\n");
        // Must come before EnumeratePorts(), which copies mInfo.Wwpn into the NPIV ports as their
        // parent's name.
        if (GetHBAInfo() != 0) return 1;
        if (EnumeratePorts() != 0) return 1;
        // The result is dropped: an adapter that gives no boot block still counts as refreshed,
        // and GetBootCfgInfo() returns 1 while no block is held.
        GetBootCfg();
        return 0;
    }

    // The host whose symbolic name ends with the interface named after the id's first '_'.
    bool FindPhysicalHost(const std::list<QarnStringT<char>>& hosts) {
        // Emptied first, so an empty name afterwards means that no host matched. False is returned
        // only for an id without '_' or for a symbolic name that cannot be read.
        mHBAInstanceName.Empty();
        const int underscore = mId.Find('_');
        if (underscore < 0) return false;
        // Everything after the first '_' counts: "fcoe_eth2" gives "eth2", and "fcoe_eth2_1" gives
        // "eth2_1".
        const std::string wanted = mId.str().substr(static_cast<size_t>(underscore) + 1);
        for (const auto& host : hosts) {
            const QarnStringT<char> dir = HostDir(host);
            // This file marks the physical host; EnumeratePorts() uses the same test to tell
            // physical from NPIV ports. Skipping the others keeps an NPIV host from being taken
            // for the adapter's own.
            if (!HxUtility::IsPathFileExists(dir, "npiv_vports_inuse")) continue;
            char symbolic[512];
            if (!HxUtility::readLine(dir, "symbolic_name", symbolic, sizeof symbolic)) return false;
            std::string name;
            // The whole reduced name is compared, so "eth1" does not match a host on "eth10".
            if (!hxmodel::ReduceSymbolicName(symbolic, name) || name != wanted) continue;
            mHBAInstanceName = host;
            // Skips the four letters of "host", which the directory search required as prefix:
            // host6 gives 6. FindNpivHosts() builds its vport prefix from this number.
            mHostNumber = static_cast<unsigned>(std::strtoul(host.c_str() + 4, nullptr, 10));
            // The physical host becomes the first entry of the list, so its port comes before the
            // NPIV ports.
            mHostList.push_back(host);
            return true;
        }
        return true;
    }

    // The hosts of the physical host's NPIV ports, in the order of its vport directories.
    bool FindNpivHosts(const std::list<QarnStringT<char>>& hosts) {
        if (mHBAInstanceName.IsEmpty()) return false;
        QarnStringT<char> deviceDir, prefix;
        deviceDir.Format("%s/%s/device", kFcHostDir, mHBAInstanceName.c_str());
        // "vport-H:C-N": the ':' keeps host 6 from claiming host 60's ports.
        prefix.Format("%s-%d:", "vport", static_cast<int>(mHostNumber));
        std::list<QarnStringT<char>> vports;
        // No vport at all ends here with false as well, which the caller treats as harmless.
        if (HxUtility::EnumerateDirectories(deviceDir, prefix, DT_DIR, vports) != 0 || vports.empty()) return false;
        std::list<HBA_wwn> wwpns;
        if (!HxUtility::ReadPortInfo(vports, mHBAInstanceName, wwpns)) return false;
        // A vport directory does not carry the number of the SCSI host made for it, so the two are
        // joined by equal port names. The outer loop runs over the vports, which gives the list
        // their order.
        for (const HBA_wwn& wwpn : wwpns) {
            for (const auto& host : hosts) {
                if (host == mHBAInstanceName) continue;
                HBA_wwn name{};
                // One unreadable host name ends the search, but hosts matched before it stay in
                // the list and still get ports.
                if (!HxUtility::readWWN(HostDir(host), "port_name", name)) return false;
                if (std::memcmp(name.wwn, wwpn.wwn, 8) == 0) {
                    mHostList.push_back(host);
                    break;
                }
            }
        }
        return true;
    }

    // Fills the cached identity for the matched host and returns 1 when there is none, which
    // ReadIdentity() relies on.
    int GetHBAInfo() {
        if (mHBAInstanceName.IsEmpty()) return 1;
        const QarnStringT<char> dir = HostDir(mHBAInstanceName);
        mInfo.Id = mId;
        mInfo.MTU = 2500;
        HBA_wwn wwpn{}, wwnn{};
        char symbolic[256];
        // All three are read into locals first, so a failed read leaves the cached names as they
        // were.
        if (!HxUtility::readWWN(dir, "port_name", wwpn) || !HxUtility::readWWN(dir, "node_name", wwnn) ||
            !HxUtility::readLine(dir, "symbolic_name", symbolic, sizeof symbolic)) {
            QarnDebug::Print(4, "HxFCoEDeviceImp::GetHBAInfo() cannot read the identity of %s\r\n", dir.c_str());
            return 1;
        }
        std::memcpy(mInfo.Wwpn, wwpn.wwn, 8);
        std::memcpy(mInfo.Wwnn, wwnn.wwn, 8);
        mInfo.MACAddress = mMac;
        mInfo.FCFSelectionMethod = 0;
        mInfo.FriendlyName = symbolic;
        // Reached only once both WWNs and the symbolic name have been read.
        mInfo.HBAInfoRead = 1;
        // Puts the general settings back to their defaults; GetGeneralCfgInfo() hands out this
        // record.
        mGeneral = FCOE_GENERAL_CFG_INFO{};
        mInfo.VLANID = 0xFFFF;
        return 0;
    }

    // The remote port at the fabric's directory address stands for the FCF; it leaves the list.
    void FindFcf(const QarnStringT<char>& hostDir, std::list<QarnStringT<char>>& remotePorts, VNPORT_R_INFO& port) {
        // Works on the caller's list so that the entry found is gone before the list is given to
        // the VN port, which would otherwise look for logical units behind it. An unreadable
        // attribute ends the search and leaves the FCF fields at their start values.
        for (auto it = remotePorts.begin(); it != remotePorts.end(); ++it) {
            QarnStringT<char> dir;
            dir.Format("%s/device/%s/fc_remote_ports/%s", hostDir.c_str(), it->c_str(), it->c_str());
            char id[512];
            if (!HxUtility::readLine(dir, "port_id", id, sizeof id)) return;
            if (!hxmodel::IsFcfPortId(id)) continue;
            HBA_wwn fcfPort{}, fcfNode{};
            if (!HxUtility::readWWN(dir, "port_name", fcfPort) || !HxUtility::readWWN(dir, "node_name", fcfNode)) return;
            std::memcpy(port.FCFPortWWN, fcfPort.wwn, 8);
            std::memcpy(port.FCFNodeWWN, fcfNode.wwn, 8);
            // The MAC address is the last six of the eight name bytes: 20:01:00:11:22:33:44:55
            // gives 00:11:22:33:44:55.
            std::memcpy(port.FCFMacAddress, fcfPort.wwn + 2, 6);
            // Erasing invalidates the iterator, so the loop has to be left at once.
            remotePorts.erase(it);
            return;
        }
    }

    // One VN port per host of the host list; unreadable attributes keep their start values.
    int EnumeratePorts() {
        // Cleared before the host list is checked, so a failure leaves no ports of an earlier pass
        // behind.
        mPorts.Clear();
        if (mHostList.empty()) return 1;
        for (const auto& host : mHostList) {
            const QarnStringT<char> dir = HostDir(host);
            // Declared inside the loop so that each port begins with default values and inherits
            // nothing from the port before it.
            VNPORT_R_INFO port;
            HBA_wwn wwn{};
            if (HxUtility::readWWN(dir, "port_name", wwn)) std::memcpy(port.Wwpn, wwn.wwn, 8);
            if (HxUtility::readWWN(dir, "node_name", wwn)) std::memcpy(port.Wwnn, wwn.wwn, 8);
            // The text form is kept beside the number because the MAC address is made from the
            // text. It starts empty so that a failed read does not pass on an uninitialised
            // buffer.
            char portId[16] = "";
            if (!HxUtility::read_u32(dir, "port_id", portId, sizeof portId, port.PortFCID)) port.PortFCID = 0;
            hxmodel::FpmaMacAddress(portId, port.FPMAMacAddress);
            if (HxUtility::readWWN(dir, "fabric_name", wwn)) std::memcpy(port.FabricName, wwn.wwn, 8);
            port.FCMap = kFcMap;
            // 0 marks the physical port and 1 an NPIV port, and only the latter gets a parent
            // name.
            if (HxUtility::IsPathFileExists(dir, "npiv_vports_inuse")) {
                port.PortType = 0;
            } else {
                port.PortType = 1;
                std::memcpy(port.ParentWwpn, mInfo.Wwpn, 8);
            }
            // All ones stands for a speed that could not be read, which keeps it apart from a real
            // value of 0.
            if (!HxUtility::GetSpeed(dir, "speed", port.Speed)) port.Speed = ~0ull;
            QarnStringT<char> deviceDir;
            deviceDir.Format("%s/device", dir.c_str());
            std::list<QarnStringT<char>> remotePorts;
            // The result is not checked: without remote ports the list stays empty and the VN port
            // is still listed.
            HxUtility::EnumerateDirectories(deviceDir, "rport-", DT_DIR, remotePorts);
            // Has to run before the port object is made, since that object keeps its own copies of
            // the record and the list.
            FindFcf(dir, remotePorts, port);
            // The name passed is the physical host's for NPIV ports too, so the ids of all targets
            // and LUNs below this device begin with it.
            auto* vnPort = new HxVNPort(mHBAInstanceName, mHostNumber, port, remotePorts);
            vnPort->SetParent(mpApiObj);
            mPorts.Add(vnPort);
        }
        return 0;
    }

    int GetFCoEInfo(FCOE_R_INFO& out) {
        out.valid = 0;
        // Taken before the link status overwrites the field; the change from 0 to 1 is how a newly
        // loaded driver is noticed.
        const uint8_t wasLoaded = mInfo.DriverLoaded;
        HX_LINK_STATUS_EX status;
        std::memset(&status, 0, sizeof status);
        status.version = HX_LINK_STATUS_EX_VERSION;
        if (const uint32_t rc = HxapiRetrieveLinkStatusEx(mHandle, &status); rc != 0) {
            // A failed status call counts as not loaded, so the next call that finds the driver
            // loaded treats it as just loaded and reads the identity again.
            mInfo.DriverLoaded = 0;
            QarnDebug::Print(4, "HxapiRetrieveLinkStatusEx() call in HxFCoEDeviceImp::GetFCoEInfo()failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
        } else {
            mInfo.DriverLoaded = status.driver_loaded != 0 ? 1 : 0;
        }
        // Must be set before the next line, which looks up the date by this name.
        mInfo.DriverName = RecordText(mAdapter.driver_name, 16);
        // Emptied on failure so that the date of an earlier driver is not reported with this one.
        if (!HxUtility::GetDriverDate(mInfo.DriverName, mInfo.DriverDate)) mInfo.DriverDate.Empty();
        mInfo.DriverVersion = RecordText(mAdapter.info.driver_version, 40);
        int rc = 0;
        const bool justLoaded = wasLoaded == 0 && mInfo.DriverLoaded == 1;
        if (mHBAInstanceName.IsEmpty() || justLoaded) {
            // A driver that has just loaded may still be making its FC host: wait for it. Once a whole
            // wait has found none, later calls look once without pausing, until the driver loads anew
            // or the device is rebuilt: every fill of every class would otherwise wait again for a host
            // this one does not have.
            const unsigned attempts = mIdentitySearchSpent && !justLoaded ? 1 : kIdentityAttempts;
            // Stops at the first success. A single attempt does not sleep, which keeps later calls
            // quick once a whole wait has failed.
            for (unsigned attempt = 0; attempt < attempts; ++attempt) {
                rc = ReadIdentity();
                if (rc == 0) break;
                if (attempts > 1) QarnSleepMillisec(kIdentityPauseMs);
            }
            // A success clears the flag again, so only a failed search makes the next one short.
            mIdentitySearchSpent = rc != 0;
        }
        // Copied even when the identity was not found, so the caller gets the driver fields along
        // with a nonzero return.
        out = mInfo;
        return rc;
    }

    // The identity of the device's FC host, looking the host up again while none is matched.
    int ReadIdentity() {
        // A name that is already matched is kept and only its attributes are read again. A host
        // found here joins mHostList, but its ports are not built until the next refresh.
        if (mHBAInstanceName.IsEmpty()) {
            std::list<QarnStringT<char>> hosts;
            if (HxUtility::EnumerateDirectories(kFcHostDir, "host", kTypeLink, hosts) != 0 || hosts.empty() ||
                !FindPhysicalHost(hosts))
                return 1;
        }
        // Also covers a search that ended without a match: the name is then still empty and this
        // returns 1.
        return GetHBAInfo();
    }

    // Reads the counters from sysfs on each call. If one cannot be read it returns 1, and the
    // fields of the rows before it have already been written to out.
    int GetHBAStatistics(_FCOE_HBA_STATISTICS& out) {
        if (mHBAInstanceName.IsEmpty()) return 1;
        QarnStringT<char> dir;
        dir.Format("%s/%s/statistics", kFcHostDir, mHBAInstanceName.c_str());
        for (const HostCounter& c : kHostCounters) {
            uint64_t value = 0;
            if (!HxUtility::read_u64(dir, c.file, value)) {
                QarnDebug::Print(4, "HxFCoEDeviceImp::GetHBAStatistics() cannot read %s/%s\r\n", dir.c_str(), c.file);
                return 1;
            }
            out.*c.field = value * c.scale;
        }
        _FCOE_HBA_STATISTICS all;  // all ones
        // Carries the values read over into a fresh record, so fields without a counter become all
        // ones whatever the caller passed in.
        for (const HostCounter& c : kHostCounters) all.*c.field = out.*c.field;
        out = all;
        return 0;
    }

    int GetGeneralCfgInfo(FCOE_GENERAL_CFG_INFO& out) {
        out = mGeneral;
        return 0;
    }

    int GetVNPort(const char* id, VyxAutoRefCountObjPtr<HxVNPort>& holder) {
        if (!id) return 1;
        for (HxVNPort* port : mPorts.Items()) {
            VyxAutoRefCountObjPtr<HxFCoETarget> target;
            // The id may name the port, one of its targets or a LUN below them. The false keeps
            // the lookup from enumerating, so only targets already listed are found.
            if (std::strcmp(port->GetId(), id) == 0 || port->GetFCoETarget(id, target, false) == 0) {
                holder = port;
                return 0;
            }
        }
        return 1;
    }

    // Searches the cached port list only; a port created since the last refresh is not found.
    int IsVirtualPortExist(const uint8_t* wwpn, bool& exists) {
        exists = false;
        if (!wwpn) return 22;
        for (HxVNPort* port : mPorts.Items()) {
            VNPORT_R_INFO info;
            if (port->GetVNPortInfo(info) == 0 && std::memcmp(info.Wwpn, wwpn, 8) == 0) exists = true;
        }
        return 0;
    }

    // The port shows up at the next refresh; the port list is left as it is.
    int CreateVirtualPort(const uint8_t wwnn[8], const uint8_t wwpn[8]) {
        bool exists = false;
        // A null wwpn is caught here too, because IsVirtualPortExist() returns nonzero for it.
        if (!wwnn || IsVirtualPortExist(wwpn, exists) != 0 || exists) return 1;
        if (mHBAInstanceName.IsEmpty()) return 1;
        if (!WriteControlFile(mHBAInstanceName, "vport_create", VportText(wwpn, wwnn))) {
            QarnDebug::Print(4, "HxFCoEDeviceImp::CreateVirtualPort() cannot write vport_create of %s\r\n",
                             mHBAInstanceName.c_str());
            return 1;
        }
        return 0;
    }

    int RemoveVirtualPort(const uint8_t wwpn[8]) {
        if (mHBAInstanceName.IsEmpty() || !wwpn) return 1;
        QarnStringT<char> id;
        // Must produce the same text as the id HxVNPortImp builds in its constructor, or Find()
        // will not match.
        id.Format("Port %s", hxmodel::WwnText(wwpn, ":").c_str());
        VyxAutoRefCountObjPtr<HxVNPort> port;
        VNPORT_R_INFO info;
        if (mPorts.Find(id, port) != 0 || port->GetVNPortInfo(info) != 0) return 1;
        // The control file needs both names, but the caller gives only the port name; the node
        // name comes from the cached port record.
        if (!WriteControlFile(mHBAInstanceName, "vport_delete", VportText(wwpn, info.Wwnn))) {
            QarnDebug::Print(4, "HxFCoEDeviceImp::RemoveVirtualPort() cannot write vport_delete of %s\r\n",
                             mHBAInstanceName.c_str());
            return 1;
        }
        // Done only after the write succeeded, so a refused delete leaves the port in the list.
        mPorts.Remove(port.get());
        return 0;
    }

    // The boot block in host order; a failed second read leaves no block, never valid zeros.
    int GetBootCfg() {
        uint32_t size = 0;
        // The first call passes no buffer and only asks for the size. If it fails, the block read
        // earlier is kept.
        if (const uint32_t rc = HxapiGetFcoeCfg(mHandle, nullptr, &size); rc != 0) {
            QarnDebug::Print(4, "HxapiGetFcoeCfg() call in HxFCoEDeviceImp::GetBootCfg()failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
            return 30;
        }
        std::vector<uint8_t> block(size);
        // The size is compared again after the read, so a block whose length differs from the one
        // announced is rejected.
        if (size == 0 || HxapiGetFcoeCfg(mHandle, block.data(), &size) != 0 || size != block.size()) {
            mBoot.clear();
            return 30;
        }
        // Swapped exactly once per read; decoding and encoding both expect mBoot in host order.
        hxmodel::SwapBootWords(block);
        mBoot = std::move(block);
        return 0;
    }
    // Decodes the cached block without touching the adapter.
    int GetBootCfgInfo(FCOE_BOOT_CFG_INFO& info) {
        info.valid = 0;
        return mBoot.empty() ? 1 : hxmodel::DecodeFcoeBootBlock(mBoot, info);
    }
    // Reads the adapter first and so also replaces the block that GetBootCfgInfo() serves. A
    // failed read returns 1 even if an older block is still held.
    int ReadBootCfgInfo(FCOE_BOOT_CFG_INFO& info) {
        info.valid = 0;
        return GetBootCfg() != 0 ? 1 : GetBootCfgInfo(info);
    }
    int SetBootCfgInfo(const FCOE_BOOT_CFG_INFO& info) {
        std::vector<uint8_t> wire;
        // The cached block is the base for the encoding, so a block must have been read before one
        // can be written.
        if (mBoot.empty() || !info.valid || hxmodel::EncodeFcoeBootBlock(info, mBoot, wire) != 0) return 1;
        if (const uint32_t rc = HxapiSetFcoeCfg(mHandle, wire.data(), static_cast<uint32_t>(wire.size())); rc != 0) {
            QarnDebug::Print(4, "HxapiSetFcoeCfg() call in HxFCoEDeviceImp::SetBootCfgInfo()failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
            return 1;
        }
        // mBoot still holds the block as last read; ReadBootCfgInfo() or a refresh brings in what
        // was written.
        return 0;
    }

    unsigned int mHandle = 0;
    QarnStringT<char> mId;
    // Empty means that no FC host is matched; most steps that need the host test this first.
    QarnStringT<char> mHBAInstanceName;
    QarnStringT<char> mMac;
    // A whole wait for the FC host's identity found none (reset by a refresh).
    std::atomic<bool> mIdentitySearchSpent{false};
    HX_ADAPTER_INFO_EX mAdapter{};
    FCOE_R_INFO mInfo;
    FCOE_GENERAL_CFG_INFO mGeneral;
    StorageChildren<HxVNPort> mPorts;
    // In host byte order; empty means that no block is held.
    std::vector<uint8_t> mBoot;
    // Meaningful only while mHBAInstanceName is not empty.
    unsigned mHostNumber = 0;
    std::list<QarnStringT<char>> mHostList;
    // Held by every facade call: a refresh rebuilds the port list and the identity that readers
    // on other threads walk and copy.
    std::recursive_mutex mLock;
};

}  // namespace

// The first argument is the result when there is no implementation object, in line with the 6 that
// SetIdAndHandle() returns in that case.
#define FCOE_FWD(missing, call) HX_FORWARD_LOCKED(HxFCoEDeviceImp, HxFCoEDevice, missing, call)

HxFCoEDevice::HxFCoEDevice() : HxQarnObj(new HxFCoEDeviceImp(this)) {}

// Has to be called before the device can report anything, since refresh() needs both id and
// handle. The result is that of the refresh.
int HxFCoEDevice::SetIdAndHandle(const char* id, unsigned int fcoeHandle, const char* mac) {
    auto* imp = static_cast<HxFCoEDeviceImp*>(mpObjImp);
    if (!imp) return 6;
    // One hold covers the three assignments and the refresh, so no other thread sees a new id with
    // the old host. The lock is taken by hand because the macro forwards only a single call.
    std::lock_guard<std::recursive_mutex> hold(imp->mLock);
    imp->mId = id;
    imp->mHandle = fcoeHandle;
    imp->mMac = mac;
    return imp->refresh(0xFFFFFFFF);
}
int HxFCoEDevice::refresh(unsigned int mask) { FCOE_FWD(6, refresh(mask)); }
// The pointer leads into mId and is used after the lock is released; it holds until
// SetIdAndHandle() stores another id or the device is destroyed.
const char* HxFCoEDevice::GetId() { FCOE_FWD("", mId.c_str()); }
const char* HxFCoEDevice::GetMac() { FCOE_FWD("", mMac.c_str()); }
int HxFCoEDevice::GetFCoEInfo(FCOE_R_INFO& info) { FCOE_FWD(6, GetFCoEInfo(info)); }
int HxFCoEDevice::GetHBAStatistics(_FCOE_HBA_STATISTICS& stats) { FCOE_FWD(6, GetHBAStatistics(stats)); }
int HxFCoEDevice::GetGeneralCfgInfo(FCOE_GENERAL_CFG_INFO& info) { FCOE_FWD(6, GetGeneralCfgInfo(info)); }
// Refuses any change with 25, without looking at its arguments or taking the lock.
int HxFCoEDevice::SetGeneralCfgInfo(const FCOE_GENERAL_CFG_INFO&, bool) { return 25; }
unsigned HxFCoEDevice::GetVNPortCount() { FCOE_FWD(0u, mPorts.Count()); }
int HxFCoEDevice::GetVNPort(unsigned short index, VyxAutoRefCountObjPtr<HxVNPort>& holder) {
    FCOE_FWD(6, mPorts.At(index, holder));
}
int HxFCoEDevice::GetVNPort(const char* id, VyxAutoRefCountObjPtr<HxVNPort>& holder) { FCOE_FWD(6, GetVNPort(id, holder)); }
int HxFCoEDevice::IsVirtualPortExist(const uint8_t* wwpn, bool& exists) { FCOE_FWD(6, IsVirtualPortExist(wwpn, exists)); }
// The last two arguments are ignored; only the two names reach the control file.
int HxFCoEDevice::CreateVirtualPort(const uint8_t wwnn[8], const uint8_t wwpn[8], const char*, const char*) {
    FCOE_FWD(6, CreateVirtualPort(wwnn, wwpn));
}
int HxFCoEDevice::RemoveVirtualPort(const uint8_t wwpn[8]) { FCOE_FWD(6, RemoveVirtualPort(wwpn)); }
int HxFCoEDevice::GetBootCfgInfo(FCOE_BOOT_CFG_INFO& info) { FCOE_FWD(6, GetBootCfgInfo(info)); }
int HxFCoEDevice::ReadBootCfgInfo(FCOE_BOOT_CFG_INFO& info) { FCOE_FWD(6, ReadBootCfgInfo(info)); }
int HxFCoEDevice::SetBootCfgInfo(const FCOE_BOOT_CFG_INFO& info) { FCOE_FWD(6, SetBootCfgInfo(info)); }
