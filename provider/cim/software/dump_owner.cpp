#include "provider/cim/software/dump_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "provider/cim/boot/boot_model.h"
#include "src/common/sysroot/replace_file.h"

namespace software {

namespace {

// 12 upper-case hex digits, the form the Ethernet port's PermanentAddress shows; empty when the
// text is no MAC address.
std::string MacDigits(const std::string& text) {
    std::uint8_t bytes[6];
    if (!boot::MacBytes(QarnString(text.c_str()), bytes)) return {};
    char digits[13];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return digits;
}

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
                         {"others", &DumpOwner::otherMacs}};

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
        if (name == "code") out.endCode = std::atoi(value.c_str());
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

DumpOwner OwnerOf(Chain& c, const FUNCTION_R_INFO& info, const std::string& elementId, const std::string& jobId) {
    DumpOwner owner;
    owner.elementId = elementId;
    owner.jobId = jobId;
    owner.mac = MacDigits(info.PermanentMac.c_str());
    QarnString serial;
    if (!c.adapter.IsNull() && c.adapter->GetVPDValue("SN", serial) == 0) owner.serial = serial.c_str();
    if (!c.host || c.adapter.IsNull()) return owner;
    const std::string adapterId = c.adapter->GetId();
    inventory::ForEachFunction(*c.host.get(), false, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& f) {
        FUNCTION_R_INFO other;
        if (adapterId != adapter.GetId() || elementId == f.GetId() || f.GetFunctionInfo(other) != 0) return;
        const std::string mac = MacDigits(other.PermanentMac.c_str());
        if (!mac.empty() && mac != owner.mac) owner.otherMacs += (owner.otherMacs.empty() ? "" : ",") + mac;
    });
    return owner;
}

bool FindOwnerNic(const DumpOwner& owner, Chain& c) {
    if (NamedByFunctionAlone(owner)) return FindFunction(owner.elementId.c_str(), c);
    if (!c.host) return false;
    std::string found, sibling;
    const std::string others = "," + owner.otherMacs + ",";
    inventory::ForEachFunction(*c.host.get(), true, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& f) {
        if (!found.empty()) return;
        if (!owner.mac.empty()) {
            FUNCTION_R_INFO info;
            const std::string mac = f.GetFunctionInfo(info) == 0 ? MacDigits(info.PermanentMac.c_str()) : "";
            if (!mac.empty() && mac == owner.mac) found = f.GetId();
            if (!mac.empty() && sibling.empty() && others.find("," + mac + ",") != std::string::npos) sibling = f.GetId();
            return;
        }
        QarnString serial;
        if (adapter.GetVPDValue("SN", serial) == 0 && owner.serial == serial.c_str()) found = f.GetId();
    });
    if (found.empty()) found = sibling;
    return !found.empty() && FindFunction(found.c_str(), c);
}

OwnerRoute RouteToOwnerNic(const DumpOwner& owner, Chain& c) {
    OwnerRoute route;
    if (!FindOwnerNic(owner, c) || !c.host) return route;
    route.found = true;
    // Found through another of its functions: the one the record names is not in the host.
    FUNCTION_R_INFO named;
    if (owner.mac.empty() ||
        (c.function->GetFunctionInfo(named) == 0 && MacDigits(named.PermanentMac.c_str()) == owner.mac))
        route.at = c.function->GetId();
    const std::string adapterId = c.adapter->GetId();
    // The function the record names first, then the NIC's others in the host's order.
    std::vector<std::string> functions;
    if (!route.at.empty()) functions.push_back(route.at);
    inventory::ForEachFunction(*c.host.get(), false, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& f) {
        if (adapterId == adapter.GetId() && route.at != f.GetId()) functions.push_back(f.GetId());
    });
    for (const std::string& id : functions) {
        Chain candidate;
        FUNCTION_R_INFO info;
        if (!FindFunction(id.c_str(), candidate) || candidate.function->GetFunctionInfo(info) != 0) continue;
        if (!info.DriverLoaded) {
            route.driverless.push_back(id);
        } else if (route.through.empty()) {
            route.through = id;
        }
    }
    if (!route.through.empty() && !FindFunction(route.through.c_str(), c)) route.through.clear();
    return route;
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
