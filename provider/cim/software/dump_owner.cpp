/*
 * Names the NIC an NVRAM dump comes from and later finds it again among the host's functions.
 * OwnerOf gathers the identity when the dump's record is made; FindOwnerNic searches by it, and
 * RouteToOwnerNic builds on that search to choose a function whose driver is loaded. MAC addresses
 * are brought to one text form before they are compared, so that both sides match as plain
 * strings.
 */
#include "provider/cim/software/dump_owner.h"

#include <cstdint>
#include <cstdio>

#include "provider/cim/boot/boot_model.h"

namespace software {

namespace {

// 12 upper-case hex digits, the form the Ethernet port's PermanentAddress shows; empty when the
// text is no MAC address.
std::string MacDigits(const std::string& text) {
    std::uint8_t bytes[6];
    if (!boot::MacBytes(QarnString(text.c_str()), bytes)) return {};
    // Six bytes of two digits each, and the closing zero.
    char digits[13];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return digits;
}

}  // namespace

DumpOwner OwnerOf(Chain& c, const FUNCTION_R_INFO& info, const std::string& elementId, const std::string& jobId) {
    DumpOwner owner;
    owner.elementId = elementId;
    owner.jobId = jobId;
    owner.mac = MacDigits(info.PermanentMac.c_str());
    QarnString serial;
    // The serial number stays empty when the adapter does not give one; the owner is then known by
    // its MAC address, or else by its function id alone.
    if (!c.adapter.IsNull() && c.adapter->GetVPDValue("SN", serial) == 0) owner.serial = serial.c_str();
    if (!c.host || c.adapter.IsNull()) return owner;
    const std::string adapterId = c.adapter->GetId();
    inventory::ForEachFunction(*c.host.get(), false, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& f) {
        FUNCTION_R_INFO other;
        if (adapterId != adapter.GetId() || elementId == f.GetId() || f.GetFunctionInfo(other) != 0) return;
        const std::string mac = MacDigits(other.PermanentMac.c_str());
        // Addresses that are unreadable or equal to the owner's own are left out. The comma goes
        // in front of every entry but the first, the form FindOwnerNic searches.
        if (!mac.empty() && mac != owner.mac) owner.otherMacs += (owner.otherMacs.empty() ? "" : ",") + mac;
    });
    return owner;
}

bool FindOwnerNic(const DumpOwner& owner, Chain& c) {
    if (NamedByFunctionAlone(owner)) return FindFunction(owner.elementId.c_str(), c);
    if (!c.host) return false;
    std::string found, sibling;
    // Commas at both ends let the first and last address match like those in the middle, as whole
    // entries. An empty list becomes ",,", which no address matches.
    const std::string others = "," + owner.otherMacs + ",";
    inventory::ForEachFunction(*c.host.get(), true, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& f) {
        // The walk goes on to the end, so this keeps the first match from being replaced by a
        // later one.
        if (!found.empty()) return;
        if (!owner.mac.empty()) {
            FUNCTION_R_INFO info;
            const std::string mac = f.GetFunctionInfo(info) == 0 ? MacDigits(info.PermanentMac.c_str()) : "";
            if (!mac.empty() && mac == owner.mac) found = f.GetId();
            // A sibling is only remembered: the function with the record's own address may still
            // come later in the walk, and it takes precedence.
            if (!mac.empty() && sibling.empty() && others.find("," + mac + ",") != std::string::npos) sibling = f.GetId();
            // With a MAC address in the record the serial number is never consulted, even if no
            // address matches.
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
    // Without a MAC address the function found stands for the named one. With one, a sibling's
    // address differs, and `at` stays empty.
    if (owner.mac.empty() ||
        (c.function->GetFunctionInfo(named) == 0 && MacDigits(named.PermanentMac.c_str()) == owner.mac))
        route.at = c.function->GetId();
    const std::string adapterId = c.adapter->GetId();
    // The function the record names first, then the NIC's others in the host's order.
    std::vector<std::string> functions;
    // With functions A, B, C in host order and B named by the record, the list becomes B, A, C;
    // with `at` empty it is A, B, C.
    if (!route.at.empty()) functions.push_back(route.at);
    inventory::ForEachFunction(*c.host.get(), false, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& f) {
        if (adapterId == adapter.GetId() && route.at != f.GetId()) functions.push_back(f.GetId());
    });
    for (const std::string& id : functions) {
        // A chain of its own for each try, so that `c` keeps the function found above until one is
        // chosen.
        Chain candidate;
        FUNCTION_R_INFO info;
        if (!FindFunction(id.c_str(), candidate) || candidate.function->GetFunctionInfo(info) != 0) continue;
        // The loop does not stop at the first loaded driver, as `driverless` must list the
        // remaining functions too.
        if (!info.DriverLoaded) {
            route.driverless.push_back(id);
        } else if (route.through.empty()) {
            route.through = id;
        }
    }
    // Moves `c` to the chosen function. If that lookup fails, the route has nothing to restore
    // through, though `found` stays true.
    if (!route.through.empty() && !FindFunction(route.through.c_str(), c)) route.through.clear();
    return route;
}

}  // namespace software
