// Distribution, OS facts, administrator check and one-line file readers.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnRootGroup.h"
#include "provider/model/parsers/config_files.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

// A longer result is cut to 4095 characters, not refused. The path carries no SysPath prefix yet;
// Exists and readLine add it.
std::string JoinPath(const char* dir, const char* name) {
    std::string path = std::string(dir) + "/" + name;
    if (path.size() > 4095) path.resize(4095);
    return path;
}

// Adds the SysPath prefix itself, so callers pass the plain path. stat follows links and accepts
// every file type, directories included.
bool Exists(const std::string& systemPath) {
    struct stat st {};
    return stat(qvu::SysPath(systemPath).c_str(), &st) == 0;
}

// Name: the characters before the first digit; version: the run of digits and dots from there.
void ParseReleaseLine(const char* line, OS_INFO& info) {
    // "Red Hat Enterprise Linux Server release 7.9 (Maipo)" gives the name "Red Hat Enterprise
    // Linux Server release", version "7.9", Major 7 and Minor 9. Without a digit the whole line
    // becomes the name, the version is empty and both numbers are 0.
    const char* digit = line;
    while (*digit && !std::isdigit(static_cast<unsigned char>(*digit))) ++digit;
    info.DistroName = QarnStringT<char>(std::string(line, digit));
    info.DistroName.Trim();
    std::string version;
    for (const char* p = digit; *p && version.size() < 15 &&
                                (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.');
         ++p)
        version += *p;
    info.Version = version.c_str();
    info.Major = static_cast<uint32_t>(std::strtoul(version.c_str(), nullptr, 10));
    const size_t dot = version.find('.');
    // strtoul stops at the next dot, so "7.9.2009" has Minor 9. A version without a dot has Minor
    // 0.
    info.Minor = dot == std::string::npos
                     ? 0
                     : static_cast<uint32_t>(std::strtoul(version.c_str() + dot + 1, nullptr, 10));
}

}  // namespace

// The order decides: a system with both files counts as Red Hat.
DistroType HxUtility::getDistroType() {
    if (Exists("/etc/redhat-release")) return DISTRO_REDHAT;
    if (Exists("/etc/SuSE-release")) return DISTRO_SUSE;
    return DISTRO_OTHER;
}

// Answers false only if the name contains "RED HAT" in any case. A null or empty name therefore
// answers true.
bool HxUtility::DistroTakesDataDigest(const char* distro) {
    std::string upper = distro ? distro : "";
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find("RED HAT") == std::string::npos;
}

// Uses the name that getOSInfo reads from the release file; if that name stays empty, the answer
// is true.
bool HxUtility::TakesDataDigest() {
    OS_INFO os;
    getOSInfo(os);
    return DistroTakesDataDigest(os.DistroName.c_str());
}

void HxUtility::getOSInfo(OS_INFO& info) {
    char line[512];
    switch (getDistroType()) {
    case DISTRO_REDHAT:
        // An unreadable release file ends the whole call, so Architecture is not set either and
        // info keeps what the caller put there.
        if (!readLine("/etc", "redhat-release", line, sizeof line)) return;
        ParseReleaseLine(line, info);
        break;
    case DISTRO_SUSE: {
        if (!readLine("/etc", "SuSE-release", line, sizeof line)) return;
        ParseReleaseLine(line, info);
        char version[512] = {}, patch[16] = {};
        // These two keys replace the numbers taken from the first line, which may name only the
        // main version. With VERSION = 11 and PATCHLEVEL = 3 the result is Major 11, Minor 3 and
        // Version "11.3".
        read_key_value("/etc/SuSE-release", "VERSION", version, sizeof version, "=");
        read_key_value("/etc/SuSE-release", "PATCHLEVEL", patch, sizeof patch, "=");
        info.Major = static_cast<uint32_t>(std::strtoul(version, nullptr, 10));
        info.Minor = static_cast<uint32_t>(std::strtoul(patch, nullptr, 10));
        // An empty patch level is written as "0", so the text agrees with the Minor of 0 that
        // strtoul gives.
        info.Version.Format("%s.%s", version, patch[0] ? patch : "0");
        break;
    }
    // The name and version fields stay as they were; only the architecture is filled in below.
    case DISTRO_OTHER:
        break;
    }
    struct utsname un {};
    if (uname(&un) == 0) {
        QarnStringT<char> machine(un.machine);
        info.Architecture = machine.CompareNoCase("x86_64") == 0   ? 1
                            : machine.CompareNoCase("IA_64") == 0 ? 2
                            : machine.CompareNoCase("ppc64") == 0 ? 3
                                                                  : 0;
    }
}

// For Red Hat the records lie under /var/lib/iscsi, so NodesDir is /var/lib/iscsi/nodes; for SUSE
// they lie under /etc/iscsi. With DISTRO_OTHER only ConnectionClassDir and OsInfo are touched.
// OsInfo does not depend on type, because getOSInfo detects the distribution again.
void HxUtility::getISCIDistroProperties(DistroType type, ISCSI_PLATFORM_INFO& info) {
    if (type == DISTRO_REDHAT || type == DISTRO_SUSE) {
        const char* base = type == DISTRO_REDHAT ? "/var/lib/iscsi" : "/etc/iscsi";
        info.IfacesDir.Format("%s/ifaces", base);
        info.NodesDir.Format("%s/nodes", base);
        info.SendTargetsDir.Format("%s/send_targets", base);
        info.SessionClassDir = "/sys/class/iscsi_session";
        info.ConfigDir = "/etc/iscsi";
        info.ConfigFile = "iscsid.conf";
        info.InitiatorNameFile = "initiatorname.iscsi";
    }
    info.ConnectionClassDir = "/sys/class/iscsi_connection";
    getOSInfo(info.OsInfo);
}

bool HxUtility::IsUserInRootGroup(const char* user) { return QarnIsUserInRootGroup(user); }

// Despite the name, a directory also answers true, since Exists does not look at the file type.
bool HxUtility::IsPathFileExists(const char* dir, const char* name) {
    return dir && name && Exists(JoinPath(dir, name));
}

// The other readers of small files go through here, and the SysPath prefix is added at this point.
// Callers must pass plain paths, or the prefix would be applied twice.
bool HxUtility::readLine(const char* dir, const char* name, char* buffer, unsigned size) {
    if (!dir || !name || !buffer) return false;
    return hxmodel::ReadFirstLine(qvu::SysPath(JoinPath(dir, name)), buffer, size);
}

// The caller's buffer keeps the line that was read, which is useful when the text is no number. If
// the file cannot be read, value stays unchanged.
bool HxUtility::read_u32(const char* dir, const char* name, char* buffer, unsigned size,
                         unsigned& value) {
    if (!readLine(dir, name, buffer, size)) return false;
    unsigned long long v = 0;
    const bool whole = hxmodel::ParseUnsigned(buffer, v);
    // Assigned whatever ParseUnsigned answered, so value is to be used only after true. The cast
    // keeps the low 32 bits.
    value = static_cast<unsigned>(v);
    return whole;
}

bool HxUtility::read_u32(const char* dir, const char* name, unsigned& value) {
    char buffer[256];
    return read_u32(dir, name, buffer, sizeof buffer, value);
}

// Same contract as read_u32, with all 64 bits kept.
bool HxUtility::read_u64(const char* dir, const char* name, uint64_t& value) {
    char buffer[256];
    if (!readLine(dir, name, buffer, sizeof buffer)) return false;
    unsigned long long v = 0;
    const bool whole = hxmodel::ParseUnsigned(buffer, v);
    value = v;
    return whole;
}

// wwn is written only after the whole number was read and accepted.
bool HxUtility::readWWN(const char* dir, const char* name, HBA_wwn& wwn) {
    uint64_t value = 0;
    if (!read_u64(dir, name, value)) return false;
    copy_u64(wwn, value);
    return true;
}

// The text is handled as one number, of which the low six bytes are stored. out6 must have room
// for six bytes and is untouched on failure.
bool HxUtility::getMacAddress(const char* text, unsigned char* out6) {
    if (!text || !out6) return false;
    unsigned long long v = 0;
    if (!hxmodel::ParseUnsigned(text, v)) return false;
    copy_6Bytes(out6, v);
    return true;
}

bool HxUtility::getHexToInt(const char* text, unsigned& value) {
    if (!text || value == 0) return false;
    unsigned long long v = 0;
    const bool whole = hxmodel::ParseUnsigned(text, v);
    value = static_cast<unsigned>(v);
    return whole;
}

void HxUtility::copy_u64(HBA_wwn& wwn, uint64_t value) {
    // Fills from the last byte backwards, taking the lowest byte each time, so the result does not
    // depend on the machine's byte order. 0x10000000C9123456 becomes 10 00 00 00 C9 12 34 56.
    for (int i = 7; i >= 0; --i, value >>= 8) wwn.wwn[i] = static_cast<unsigned char>(value);
}

void HxUtility::copy_6Bytes(unsigned char* out6, uint64_t value) {
    // Works like copy_u64 but drops the top 16 bits: 0x001B21AABBCC becomes 00 1B 21 AA BB CC.
    for (int i = 5; i >= 0; --i, value >>= 8) out6[i] = static_cast<unsigned char>(value);
}
