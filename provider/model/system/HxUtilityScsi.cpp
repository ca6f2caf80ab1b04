// SCSI and Fibre Channel discovery: sysfs walkers, /dev node lookup and the sg3_utils readers.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <functional>
#include <memory>

#include "provider/model/system/HxUtility.h"
#include "src/common/sysroot/host_file.h"
#include "provider/model/parsers/config_files.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "provider/model/parsers/sg3_output.h"

namespace {

// These equal the 4 and 10 that DIR_INFO::type carries, so a listed entry's type goes into that
// field and is compared there without translation.
constexpr unsigned char kTypeDir = DT_DIR;  // 4
constexpr unsigned char kTypeLink = DT_LNK;  // 10

// unique_ptr does not run its deleter on a null pointer, so closedir is called only for a
// directory that really opened, on whichever path the function is left.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Entry type, asking the file system when the directory listing does not tell it.
unsigned char EntryType(const std::string& dirPath, const dirent* e) {
    if (e->d_type != DT_UNKNOWN) return e->d_type;
    struct stat st {};
    // lstat, unlike stat, does not follow a link, so a link to a directory is still reported as a
    // link. Process_hctl_Entry depends on that difference to tell the two sysfs layouts apart.
    if (lstat((dirPath + "/" + e->d_name).c_str(), &st) != 0) return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
}

// Calls visit(name, type) for each accepted entry in directory order until it answers true.
// -1 when the directory cannot be listed.
int Walk(const char* dir, const std::function<bool(const char*, unsigned char)>& visit) {
    if (!dir) return -1;
    const std::string path = qvu::SysPath(dir);
    DirHandle d(opendir(path.c_str()));
    // Zero means a finished walk, so a failed opendir must give something else: its errno, or -1
    // if none was set.
    if (!d) return errno ? errno : -1;
    // readdir returns null both at the end and on an error, and only errno tells the two apart. It
    // therefore has to be zero before each call.
    errno = 0;
    while (const dirent* e = readdir(d.get())) {
        if (!HxUtility::filter_name_list(e)) continue;
        if (visit(e->d_name, EntryType(path, e))) return 0;
        // The visitor and the lstat in EntryType may have left a value in errno. Without this
        // reset the end of the directory could be returned as a failure.
        errno = 0;
    }
    return errno;
}

// A name shorter than the prefix does not match, because the comparison then meets the name's
// terminator first.
bool StartsNoCase(const char* name, const char* prefix) {
    return strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

bool IsDirOrLink(unsigned char type) { return type == kTypeDir || type == kTypeLink; }

// Looks only at directories and links, fills info from the first one that accept takes, and leaves
// info alone when the search ends without one. A verdict of -1 ends the walk early as "not found".
bool FindEntry(const char* dir, DIR_INFO& info,
               const std::function<int(const char*)>& accept /* 1 take, 0 pass, -1 stop */) {
    bool found = false;
    const int rc = Walk(dir, [&](const char* name, unsigned char type) {
        if (!IsDirOrLink(type)) return false;
        const int verdict = accept(name);
        if (verdict == 0) return false;
        if (verdict > 0) {
            info.name = name;
            info.type = type;
            found = true;
        }
        return true;
    });
    // Walk also returns 0 when it reached the end without a match, so the flag is needed besides
    // the code.
    return rc == 0 && found;
}

// Runs the tool with the device path as its one argument and hands back what fits in the buffer.
// The text means something only when ok is true, so callers test that before they parse it.
std::string Capture(const char* tool, const QarnStringT<char>& device, bool& ok) {
    char buffer[512];
    ok = HxUtility::ExecShellCmd({tool, qvu::SysPath(device.c_str())}, buffer, sizeof buffer, true);
    return buffer;
}

// Answers 0 on success and 1 on failure, and writes text only on success. The label has to match
// the wording that sg_inq prints before the value.
unsigned InquiryText(const QarnStringT<char>& device, const char* label, QarnStringT<char>& text) {
    bool ok = false;
    const std::string output = Capture("sg_inq", device, ok);
    std::string value;
    if (!ok || !hxmodel::ParseInquiryField(output, label, value)) return 1;
    text = value.c_str();
    return 0;
}

}  // namespace

// Drops ".", ".." and every other name that starts with two dots; a name with a single leading
// dot, such as ".x", passes.
bool HxUtility::filter_name_list(const struct dirent* entry) {
    if (!entry) return false;
    const char* n = entry->d_name;
    return std::strcmp(n, ".") != 0 && std::strncmp(n, "..", 2) != 0;
}

// Takes the first mount whose type is sysfs. The root is stored as the mount table gives it,
// without the SysPath prefix, because is_path_dir and readLine add that prefix themselves.
bool HxUtility::Find_Sysfs_RootDir(QarnStringT<char>& root) {
    FILE* mounts = qvu::OpenHostStream(qvu::SysPath("/proc/mounts"));
    if (!mounts) {
        // Without a readable mount table the usual place is accepted, but only if its class
        // directory is there.
        if (!is_path_dir("/sys/class")) return false;
        root = "/sys";
        return true;
    }
    char line[510];
    bool found = false;
    while (std::fgets(line, sizeof line, mounts)) {
        // Each array is one longer than the width in the sscanf format, which leaves room for the
        // terminator.
        char device[33], mountPoint[257], fsType[33];
        if (std::sscanf(line, "%32s %256s %32s", device, mountPoint, fsType) != 3) break;
        if (strcasecmp(fsType, "sysfs") == 0) {
            root = mountPoint;
            found = true;
            break;
        }
    }
    std::fclose(mounts);
    return found;
}

// Collects the names whose type is exactly the one asked for, in directory order. The list is
// emptied first, so a caller never sees names from an earlier call; the visitor answers false
// throughout, so no entry ends the walk early.
int HxUtility::EnumerateDirectories(const char* dir, unsigned char type,
                                    std::list<QarnStringT<char>>& names) {
    names.clear();
    if (!dir) return -1;
    return Walk(dir, [&](const char* name, unsigned char t) {
        if (t == type) names.emplace_back(name);
        return false;
    });
}

// As above, with the name also having to start with prefix in either case. A null prefix gives -1,
// while an empty one matches every name.
int HxUtility::EnumerateDirectories(const char* dir, const char* prefix, unsigned char type,
                                    std::list<QarnStringT<char>>& names) {
    names.clear();
    if (!dir || !prefix) return -1;
    return Walk(dir, [&](const char* name, unsigned char t) {
        if (t == type && StartsNoCase(name, prefix)) names.emplace_back(name);
        return false;
    });
}

bool HxUtility::Get_SG_Device(const char* dir, DIR_INFO& info) {
    return FindEntry(dir, info, [](const char* n) { return StartsNoCase(n, "scsi_generic") ? 1 : 0; });
}

// Finds the entry that leads to the device's ordinary node: changer, block or tape. "tape" must
// match as a whole, the others by their beginning, so both "block" and "block:sda" are taken.
bool HxUtility::Get_Non_SG_Devices(const char* dir, DIR_INFO& info) {
    return FindEntry(dir, info, [](const char* n) {
        if (StartsNoCase(n, "scsi_changer") || StartsNoCase(n, "block") || strcasecmp(n, "tape") == 0)
            return 1;
        if (StartsNoCase(n, "scsi_tape:st")) {
            const size_t len = std::strlen(n);
            // "scsi_tape:st0" ends in a digit and is taken; a name such as "scsi_tape:st0m" stops
            // the search with nothing found. The index is valid because the matched prefix makes
            // the name at least 12 characters long.
            return std::isdigit(static_cast<unsigned char>(n[len - 1])) ? 1 : -1;
        }
        if (StartsNoCase(n, "onstream_tape:os")) return 1;
        return 0;
    });
}

bool HxUtility::Get_First_Directory(const char* dir, DIR_INFO& info) {
    return FindEntry(dir, info, [](const char*) { return 1; });
}

// Finds the device's entry, works out which directory holds its "dev" file and reads the numbers
// from there. sg selects the generic node instead of the block, tape or changer node. The outputs
// are written only after both numbers were parsed.
bool HxUtility::Process_hctl_Entry(const QarnStringT<char>& deviceDir, int& major, int& minor, bool sg) {
    DIR_INFO entry;
    if (!(sg ? Get_SG_Device(deviceDir, entry) : Get_Non_SG_Devices(deviceDir, entry))) return false;
    QarnStringT<char> nodeDir;
    if (entry.type == kTypeDir) {
        // Newer layout: block/sda, scsi_generic/sg0.
        QarnStringT<char> classDir;
        // For deviceDir D with a directory "block" that holds "sda", classDir becomes D/block and
        // nodeDir D/block/sda. If nothing lies below, D/block itself is tried.
        classDir.Format("%s/%s", deviceDir.c_str(), entry.name.c_str());
        DIR_INFO inner;
        if (Get_First_Directory(classDir, inner))
            nodeDir.Format("%s/%s", classDir.c_str(), inner.name.c_str());
        else
            nodeDir = classDir;
    } else {
        // Older layout: a link block:sda to the class directory.
        QarnStringT<char> linked;
        linked.Format("%s/%s", deviceDir.c_str(), entry.name.c_str());
        // is_path_dir follows the link, so a link that leads to a directory is used as the place
        // of "dev"; otherwise the device directory itself is tried.
        nodeDir = is_path_dir(linked) ? linked : deviceDir;
    }
    char line[512];
    // The file holds "major:minor", for example "8:16", which gives major 8 and minor 16.
    if (!readLine(nodeDir, "dev", line, sizeof line)) return false;
    int ma = 0, mi = 0;
    if (std::sscanf(line, "%d:%d", &ma, &mi) != 2) return false;
    major = ma;
    minor = mi;
    return true;
}

// Appends to nodes without emptying it. Only entries directly in /dev are looked at, so nodes in
// its subdirectories are not listed.
int HxUtility::Enumerate_Device_Nodes(std::list<DEV_DIR_INFO>& nodes) {
    const std::string dev = qvu::SysPath("/dev");
    DirHandle d(opendir(dev.c_str()));
    if (!d) return errno ? errno : -1;
    errno = 0;
    while (const dirent* e = readdir(d.get())) {
        struct stat st {};
        // lstat keeps links out of the list, so each path names a device node itself and not an
        // alias. An entry that cannot be examined is passed over.
        if (lstat((dev + "/" + e->d_name).c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))) {
            DEV_DIR_INFO node;
            // sys/sysmacros.h defines major and minor as function-like macros. The members of the
            // same name are left alone because no parenthesis follows them.
            node.major = ::major(st.st_rdev);
            node.minor = ::minor(st.st_rdev);
            // The path is built from "/dev" and not from the prefixed directory, since Capture
            // applies SysPath to a device path later.
            node.path.Format("/dev/%s", e->d_name);
            nodes.push_back(node);
        }
        errno = 0;
    }
    return errno;
}

// Goes from SCSI address to sysfs directory, from there to major and minor, and then to the /dev
// entry with the same pair. A caller with many addresses can pass one listing from
// Enumerate_Device_Nodes, which saves reading /dev for each call.
bool HxUtility::GetDeviceName(const HCTL_INFO& hctl, QarnStringT<char>& path, bool sg,
                              const std::list<DEV_DIR_INFO>* listed) {
    std::list<DEV_DIR_INFO> own;
    if (!listed && Enumerate_Device_Nodes(own) != 0) return false;
    const std::list<DEV_DIR_INFO>& nodes = listed ? *listed : own;
    if (nodes.empty()) return false;
    QarnStringT<char> root;
    if (!Find_Sysfs_RootDir(root)) {
        QarnDebug::Print(4, "HxUtility::GetDeviceName() no sysfs mount point\r\n");
        return false;
    }
    QarnStringT<char> deviceDir;
    // With root /sys, address 2, 0, 1 and lun 5 this gives /sys/bus/scsi/devices/2:0:1:5.
    deviceDir.Format("%s%s/%d:%d:%d:%lld", root.c_str(), "/bus/scsi/devices", hctl.host, hctl.channel,
                     hctl.target, static_cast<long long>(hctl.lun));
    int major = 0, minor = 0;
    if (!Process_hctl_Entry(deviceDir, major, minor, sg)) return false;
    for (const auto& node : nodes) {
        if (node.major == static_cast<uint32_t>(major) && node.minor == static_cast<uint32_t>(minor)) {
            path = node.path;
            return true;
        }
    }
    return false;
}

// "2:0:1:5" gives host 2, channel 0, target 1 and lun 5. With fewer than four numbers the answer
// is false and hctl keeps its old contents; text after the fourth number is ignored.
bool HxUtility::parseColonStr(char* text, HCTL_INFO* hctl) {
    if (!text || !hctl) return false;
    unsigned h = 0, c = 0, t = 0;
    unsigned long long l = 0;
    if (std::sscanf(text, "%u:%u:%u:%llu", &h, &c, &t, &l) != 4) return false;
    hctl->host = h;
    hctl->channel = c;
    hctl->target = t;
    hctl->lun = l;
    return true;
}

// Lists the running devices below the first target directory that matches prefix. It returns 0
// even if none of them is running, so callers must look at the list as well. The list is not
// emptied here, and the final sort covers entries that were already in it.
unsigned HxUtility::GetHctlList(QarnStringT<char>& portDir, QarnStringT<char>& prefix,
                                std::list<HCTL_INFO>& list) {
    std::list<QarnStringT<char>> targets;
    if (EnumerateDirectories(portDir, prefix, kTypeDir, targets) != 0 || targets.empty()) {
        QarnDebug::Print(4, "HxUtility::GetHctlList() no target under %s\r\n", portDir.c_str());
        return 1;
    }
    // portDir is the caller's string and is extended in place, so after the call it names the
    // target directory. A second call needs a fresh port path.
    portDir.AppendFormat("/%s", targets.front().c_str());
    std::list<QarnStringT<char>> devices;
    if (EnumerateDirectories(portDir, kTypeDir, devices) != 0 || devices.empty()) {
        QarnDebug::Print(4, "HxUtility::GetHctlList() no device under %s\r\n", portDir.c_str());
        return 1;
    }
    for (auto& name : devices) {
        std::string text = name.str();
        HCTL_INFO hctl;
        // Other subdirectories of the target have no four-part address as their name and are
        // skipped here.
        if (!parseColonStr(text.data(), &hctl)) continue;
        QarnStringT<char> dir;
        dir.Format("%s/%s", portDir.c_str(), name.c_str());
        char state[255];
        if (!readLine(dir, "state", state, sizeof state)) {
            QarnDebug::Print(4, "HxUtility::GetHctlList() no state in %s\r\n", dir.c_str());
            continue;
        }
        if (std::strstr(state, "running")) list.push_back(hctl);
    }
    // The folder lists its devices in the file system's order (hash order in sysfs, newest first
    // on tmpfs): answer them by address.
    list.sort([](const HCTL_INFO& a, const HCTL_INFO& b) {
        return std::tie(a.host, a.channel, a.target, a.lun) < std::tie(b.host, b.channel, b.target, b.lun);
    });
    return 0;
}

// Stops at the first port name that cannot be read. The names read before it stay in wwns, so
// after false the list may be partly filled.
bool HxUtility::ReadPortInfo(const std::list<QarnStringT<char>>& vports, const QarnStringT<char>& host,
                             std::list<HBA_wwn>& wwns) {
    for (const auto& v : vports) {
        QarnStringT<char> dir;
        dir.Format("/sys/class/fc_host/%s/device/%s/fc_vports/%s", host.c_str(), v.c_str(), v.c_str());
        HBA_wwn wwn{};
        if (!readWWN(dir, "port_name", wwn)) return false;
        wwns.push_back(wwn);
    }
    return true;
}

// "16 Gbit" gives 16000: the number comes from the start of the line and the unit from the text
// after the last space. An unknown speed counts as success with 0, while a line without a space is
// a failure that leaves mbps as it was.
bool HxUtility::GetSpeed(const char* dir, const char* name, uint64_t& mbps) {
    char line[256];
    if (!readLine(dir, name, line, sizeof line) || !line[0]) return false;
    if (strncasecmp(line, "unknown", 7) == 0) {
        mbps = 0;
        return true;
    }
    // ReverseFindStr cuts its argument down to the unit, so it works on a copy; strtoull still
    // needs the whole line.
    QarnStringT<char> unit(line);
    if (!ReverseFindStr(unit, ' ')) return false;
    const uint64_t number = std::strtoull(line, nullptr, 10);
    mbps = StartsNoCase(unit.c_str(), "Gbit") ? number * 1000 : number;
    return true;
}

// stat follows links, so a link to a directory counts as a directory, unlike in EntryType.
bool HxUtility::is_path_dir(const QarnStringT<char>& path) {
    struct stat st {};
    return stat(qvu::SysPath(path.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HxUtility::change_directory_if_dir(const char* dir, const char* name) {
    if (!dir || !name || !*dir || !*name) return false;
    QarnStringT<char> path;
    path.Format("%s/%s", dir, name);
    return is_path_dir(path);
}

bool HxUtility::readSymLink(const char* path, char* buffer, unsigned size) {
    if (!path || !buffer || size == 0) return false;
    // readlink writes no terminator, so one byte is held back for it. A longer target is cut to
    // fit and still answers true.
    const ssize_t n = readlink(qvu::SysPath(path).c_str(), buffer, size - 1);
    if (n < 0) return false;
    buffer[n] = '\0';
    return true;
}

// The size is in mebibytes and is written only on success, when 0 is returned.
unsigned HxUtility::GetReadCapacity(const QarnStringT<char>& device, uint64_t& size) {
    bool ok = false;
    const std::string output = Capture("sg_readcap", device, ok);
    uint64_t mebibytes = 0;
    if (!ok || !hxmodel::ParseReadCapacity(output, mebibytes)) return 1;
    size = mebibytes;
    QarnDebug::Print(1, "Capacity: %ld\n", static_cast<long>(size));
    return 0;
}

unsigned HxUtility::GetDeviceType(const QarnStringT<char>& device, _SCSI_DEVICE_TYPE& type) {
    bool ok = false;
    const std::string output = Capture("sg_inq", device, ok);
    unsigned code = 0;
    if (!ok || !hxmodel::ParseDeviceType(output, code)) return 1;
    // The enum has uint32_t as its underlying type, so it can hold whatever code the parser
    // delivers; the cast itself checks nothing.
    type = static_cast<_SCSI_DEVICE_TYPE>(code);
    return 0;
}

unsigned HxUtility::GetVendorID(const QarnStringT<char>& device, QarnStringT<char>& text) {
    return InquiryText(device, "Vendor identification", text);
}

unsigned HxUtility::GetProductID(const QarnStringT<char>& device, QarnStringT<char>& text) {
    return InquiryText(device, "Product identification", text);
}

unsigned HxUtility::GetProductRevision(const QarnStringT<char>& device, QarnStringT<char>& text) {
    return InquiryText(device, "Product revision level", text);
}
