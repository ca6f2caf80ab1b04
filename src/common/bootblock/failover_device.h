#pragma once
// The domain of a boot block's failover (secondary) device, which every writer of the iSCSI and
// FCoE boot blocks keeps to (the CIM boot setting data of both kinds, the core's iSCSI setter
// behind the boot dialogue and Java, the ServiceAPI block requests): a function of the block's
// kind on another port of the host, on any adapter. The block holds it as that function's MAC
// address, and each reader shows it as the function it finds by that MAC, so a function of the
// port itself (the block's own function, or the port's NIC or other storage function), a MAC
// that no such function has, or an id of another kind would be stored and then read as nothing
// by one road and as a MAC by another: each is refused with the setting named.
//
// Each side lists the host's functions of the kind as it knows them (the provider from its
// model, the core from its discovery); the decision and its refusal are these.
#include <cctype>
#include <cstdint>
#include <string>
#include <strings.h>
#include <vector>

namespace bootlayout {

// A function of the host that could carry a port's boot: its id as the road names it (a device
// id, or the port id the core knows it by), the port that holds it (any text that names every
// function of one port alike) and its MAC address.
struct FailoverCandidate {
    std::string id;
    std::string port;
    std::uint8_t mac[6] = {};
};

enum class FailoverFit {
    kAnotherPort,  // the device: a function of the kind on another port
    kThisPort,     // a function of the kind, but of the block's own port
    kNoFunction,   // no function of the kind has that MAC or id
};

struct FailoverMatch {
    FailoverFit fit = FailoverFit::kNoFunction;
    const FailoverCandidate* device = nullptr;  // set for kAnotherPort
};

// Six bytes from a MAC text, whatever separators (":", "-", ".", " ") it uses and in either
// letter case; false for anything else.
inline bool FailoverMacBytes(const std::string& text, std::uint8_t (&out)[6]) {
    std::uint8_t bytes[6] = {};
    unsigned digits = 0;
    for (const char c : text) {
        const unsigned char ch = static_cast<unsigned char>(c);
        if (!std::isxdigit(ch)) {
            if (ch == ':' || ch == '-' || ch == '.' || ch == ' ') continue;
            return false;
        }
        if (digits == 12) return false;
        const unsigned v = std::isdigit(ch) ? ch - '0' : static_cast<unsigned>(std::toupper(ch) - 'A' + 10);
        bytes[digits / 2] = static_cast<std::uint8_t>(bytes[digits / 2] << 4 | v);
        ++digits;
    }
    if (digits != 12) return false;
    for (int i = 0; i < 6; ++i) out[i] = bytes[i];
    return true;
}

namespace failover_detail {
template <class Same>
FailoverMatch Find(const std::vector<FailoverCandidate>& host, const std::string& ownPort, Same same) {
    FailoverMatch match;
    for (const FailoverCandidate& c : host) {
        if (!same(c)) continue;
        if (c.port != ownPort) return {FailoverFit::kAnotherPort, &c};
        match.fit = FailoverFit::kThisPort;
    }
    return match;
}
}  // namespace failover_detail

// The function of `host` whose MAC is `mac`, judged for the block of the port `ownPort`.
inline FailoverMatch FindFailoverDevice(const std::vector<FailoverCandidate>& host, const std::string& ownPort,
                                        const std::uint8_t (&mac)[6]) {
    return failover_detail::Find(host, ownPort, [&](const FailoverCandidate& c) {
        for (int i = 0; i < 6; ++i)
            if (c.mac[i] != mac[i]) return false;
        return true;
    });
}

// The function of `host` whose id is `id` (in any letter case, as ids are compared on the
// roads that take them), judged likewise.
inline FailoverMatch FindFailoverDeviceById(const std::vector<FailoverCandidate>& host, const std::string& ownPort,
                                            const std::string& id) {
    return failover_detail::Find(host, ownPort,
                                 [&](const FailoverCandidate& c) { return strcasecmp(c.id.c_str(), id.c_str()) == 0; });
}

// What a refusal says after the setting's name: `kind` "iSCSI" or "FCoE", `given` how the value
// names the function ("device id" or "MAC address").
inline std::string FailoverRefusal(FailoverFit fit, const char* kind, const char* given) {
    std::string why = std::string("give the ") + given + " of an " + kind +
                      " function on another port of this host (any adapter), or none";
    if (fit == FailoverFit::kThisPort) return why + "; the one given is of this port itself";
    return why + "; no " + kind + " function of this host has the " + given + " given";
}

}  // namespace bootlayout
