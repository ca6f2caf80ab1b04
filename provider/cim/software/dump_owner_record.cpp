#include "provider/cim/software/dump_owner_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "src/common/sysroot/replace_file.h"

namespace software {

namespace {

// Rows "name=value"; a value runs to the line's end.
struct Row {
    const char* name;
    std::string DumpOwner::*field;
};
constexpr Row kRows[] = {{"element", &DumpOwner::elementId},
                         {"job", &DumpOwner::jobId},
                         {"mac", &DumpOwner::mac},
                         {"serial", &DumpOwner::serial},
                         {"from", &DumpOwner::source},
                         {"copy", &DumpOwner::copy},
                         {"others", &DumpOwner::otherMacs}};

// A kept dump's code as the writer writes it: decimal digits, no sign, within an int. A row of any
// other form (damaged, or edited by hand) names no code, as -1 does: a value read with atoi would
// make "abc" the engine's code 0, and one past an int's range any code at all.
int EndCode(const std::string& value) {
    int code = -1;
    const char* const end = value.data() + value.size();
    if (value.empty() || value[0] < '0' || value[0] > '9') return -1;
    const auto [at, error] = std::from_chars(value.data(), end, code);
    return error == std::errc() && at == end ? code : -1;
}

}  // namespace

std::string OwnerPath(const std::string& dumpPath) { return dumpPath + ".owner"; }

OwnerRecord ReadOwner(const std::string& dumpPath, DumpOwner& out) {
    out = DumpOwner{};
    const std::string path = OwnerPath(dumpPath);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? OwnerRecord::None : OwnerRecord::Unreadable;
    if (!S_ISREG(st.st_mode)) return OwnerRecord::Unreadable;
    std::ifstream in(path);
    std::string line;
    while (in && std::getline(in, line)) {
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals), value = equals == std::string::npos ? "" : line.substr(equals + 1);
        for (const Row& r : kRows)
            if (name == r.name) out.*r.field = value;
        if (name == "code") out.endCode = EndCode(value);
        if (name == "told") out.toldHeld = value == "held";
    }
    // A record is written whole: one cut short or emptied names no NIC, or no job to tell.
    if (in.bad() || out.jobId.empty() || (out.elementId.empty() && out.mac.empty())) {
        out = DumpOwner{};
        return OwnerRecord::Unreadable;
    }
    return OwnerRecord::Readable;
}

int WriteOwner(const std::string& dumpPath, const DumpOwner& owner) {
    std::string record;
    for (const Row& r : kRows)
        if (!(owner.*r.field).empty()) record += std::string(r.name) + "=" + owner.*r.field + "\n";
    if (owner.endCode >= 0) record += "code=" + std::to_string(owner.endCode) + "\n";
    if (owner.toldHeld) record += "told=held\n";
    return qvu::ReplaceFile(OwnerPath(dumpPath), record, 0600);
}

bool RemoveOwner(const std::string& dumpPath) {
    const std::string path = OwnerPath(dumpPath);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    return (errno == EISDIR || errno == EPERM) && ::rmdir(path.c_str()) == 0;
}

std::string OwnerName(const DumpOwner& owner) {
    if (NamedByFunctionAlone(owner)) return "the function " + owner.elementId;
    std::ostringstream s;
    s << "the NIC with ";
    if (!owner.mac.empty()) s << "the permanent MAC address " << owner.mac;
    if (!owner.mac.empty() && !owner.serial.empty()) s << " and ";
    if (!owner.serial.empty()) s << "the serial number " << owner.serial;
    s << " (at " << owner.elementId << " when the update began)";
    return s.str();
}

}  // namespace software
