/*
 * Interprets what iscsiadm prints (node records, session lines, error messages) and checks or
 * formats the names, masks and portals that go with it. The functions share no state: each works
 * on the text it is given. The record parser takes its values through ValueAfterLast, and the
 * session and portal parsers share one bounded decimal parser.
 */
#include "provider/model/parsers/iscsi_text.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "provider/model/parsers/sg3_output.h"
#include "src/common/text/subnet_mask.h"
#include "src/common/text/text_lines.h"

namespace hxmodel {
namespace {

std::string CutLine(const std::string& text) {
    std::string s = text.substr(0, text.find_first_of("\r\n"));
    s = s.substr(0, s.find('#'));
    return TrimSpaces(s);
}

bool IsIPv4(const std::string& text) {
    unsigned char b[4];
    return inet_pton(AF_INET, text.c_str(), b) == 1;
}

bool IsIPv6(const std::string& text) {
    unsigned char b[16];
    return inet_pton(AF_INET6, text.c_str(), b) == 1;
}

// Digits only: no sign, blank or base prefix, and `value` stays untouched on failure. With a limit
// of 65535, "65536" passes as far as 6553 and is refused at its last digit.
bool ParseDecimal(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > limit) return false;
    }
    value = v;
    return true;
}

}  // namespace

// Collects a record's values until its END line and then files them under the node name, so a
// record without an END line or a name is dropped. Several records can carry one name: their
// transport lines add up, and the last discovery type given wins.
std::map<std::string, NodeRecordKeys> ParseNodeRecordKeys(const std::string& listing) {
    std::map<std::string, NodeRecordKeys> keys;
    std::string name, transports, discovery;
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(at, end - at);
        at = end + 1;
        std::string value;
        if (line.rfind("# BEGIN RECORD", 0) == 0) {
            name.clear(), transports.clear(), discovery.clear();
        } else if (line.rfind("# END RECORD", 0) == 0) {
            if (name.empty()) continue;
            NodeRecordKeys& k = keys[name];
            k.transports += transports;
            if (!discovery.empty()) k.discovery = discovery;
            name.clear(), transports.clear(), discovery.clear();
        } else if (line.rfind("node.name", 0) == 0 && ValueAfterLast(line, '=', value)) {
            name = value;
        } else if (line.find("iface.transport_name") != std::string::npos) {
            transports += line + "\n";
        } else if (line.find("node.discovery_type") != std::string::npos && ValueAfterLast(line, '=', value)) {
            discovery = value;
        }
    }
    return keys;
}

// Reads a line such as "vyx2i: [3] ADDRESS:3260,1 TARGET (note)" into session 3, port 3260 and the
// target name, dropping the number after the comma and the note. Other transports are skipped, but
// a malformed vyx2i line ends the parse with 1, and sessions found before it remain in the vector.
int ParseSessionList(const std::string& text, std::vector<IscsiSessionLine>& sessions) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || strncasecmp(line.c_str(), "vyx2i", 5) != 0) continue;
        const auto open = line.find('[');
        const auto close = open == std::string::npos ? open : line.find(']', open);
        if (close == std::string::npos) return 1;
        IscsiSessionLine s;
        if (!ParseDecimal(line.substr(open + 1, close - open - 1), UINT64_MAX / 10, s.SessionId)) return 1;
        const std::string rest = TrimSpaces(line.substr(close + 1));
        const auto blank = rest.find(' ');
        if (blank == std::string::npos) return 1;
        const std::string portal = rest.substr(0, blank);
        const auto comma = portal.find(',');
        // The last colon before the comma, since an IPv6 address has colons of its own.
        const auto colon = portal.rfind(':', comma);
        if (comma == std::string::npos || colon == std::string::npos) return 1;
        std::string address = TrimSpaces(portal.substr(0, colon));
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        uint64_t port = 0;
        if (!ParseDecimal(portal.substr(colon + 1, comma - colon - 1), 65535, port)) return 1;
        std::string target = TrimSpaces(rest.substr(blank + 1));
        target = target.substr(0, target.find(' '));
        s.TargetName = target.substr(0, 255);
        s.Address = address.substr(0, 255);
        s.Port = static_cast<uint16_t>(port);
        sessions.push_back(s);
    }
    return 0;
}

bool IsIscsiadmFailure(int exitStatus, const std::string& output) {
    return exitStatus != 0 || strncasecmp(output.c_str(), "iscsiadm:", 9) == 0;
}

// Status 21 alone is not enough; the text must agree. IsIscsiadmFailure is true here as well, so a
// caller that takes this for an empty list has to ask here first.
bool IsIscsiadmNothingFound(int exitStatus, const std::string& output) {
    return exitStatus == 21 &&
           (ContainsNoCase(output, "No records found") || ContainsNoCase(output, "No active sessions"));
}

// The specific messages come before the exit status: an iface update message with status 15
// answers 62 without sessionsFlag, where the general test would give 61. Whatever matches nothing
// is 1.
unsigned ClassifyIscsiAdmError(const std::string& output, bool sessionsFlag, int exitStatus) {
    auto has = [&](const char* t) { return output.find(t) != std::string::npos; };
    if ((has("iscsiadm: Could not update") && has("A session is using")) ||
        (has("iscsiadm: Could not delete iface") && has("but a session is using it. Logout session")))
        return 61;
    if (has("iscsiadm: Updating iface while iscsi sessions are using it.") && has("You must logout"))
        return sessionsFlag ? 61 : 62;
    if (exitStatus == 15 || ContainsNoCase(output, "session exists")) return 61;
    return 1;
}

std::string FilterLines(const std::string& output, const std::string& key) {
    return qvu::KeepLines(output, [&](const std::string& line) { return ContainsNoCase(line, key); });
}

// For "a = b = c" this gives "c", where ValueAfterFirst gives "b = c". The comment is cut off
// first, so a marker behind '#' is not found. An empty value still answers true.
bool ValueAfterLast(const std::string& text, char marker, std::string& value) {
    const std::string line = text.substr(0, text.find_first_of("\r\n"));
    const std::string noComment = line.substr(0, line.find('#'));
    const auto at = noComment.rfind(marker);
    if (at == std::string::npos) return false;
    value = TrimSpaces(noComment.substr(at + 1));
    return true;
}

bool ValueAfterFirst(const std::string& text, char marker, std::string& value) {
    const std::string line = CutLine(text);
    const auto at = line.find(marker);
    if (at == std::string::npos) return false;
    value = TrimSpaces(line.substr(at + 1));
    return true;
}

bool IsChapValuePresent(const std::string& text) {
    return text != "(NULL)" && text != "(null)" && text != "<NULL>" && text != "<null>";
}

// 2 needs all four values, 0 means none, and every mixture is 1, for instance user and secret
// without userIn and secretIn.
uint32_t ChapMethod(bool user, bool secret, bool userIn, bool secretIn) {
    if (user) return secret && userIn && secretIn ? 2 : 1;
    return secret || userIn || secretIn ? 1 : 0;
}

uint8_t DigestFlag(const std::string& text) { return text == "0" ? 0 : 1; }

bool IsValidIfaceName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("._:-", c)) return false;
    return true;
}

bool IsValidInterfaceName(const std::string& name) {
    if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("._-", c)) return false;
    return true;
}

// Refuses only an IPv4 mask with gaps; a text that is not IPv4 passes, so its form has to be
// checked separately. The mask test gets the value in host order, hence ntohl.
bool IsUsableSubnetMask(const std::string& text) {
    in_addr v4{};
    return inet_pton(AF_INET, text.c_str(), &v4) != 1 || qvu::IsContiguousMask(ntohl(v4.s_addr));
}

// An IPv6 address must stand in brackets: without them the part before the last colon is tested as
// IPv4 and fails. Port 0 is refused, and the outputs are set only on success.
bool ParsePortalText(const std::string& text, std::string& address, uint16_t& port) {
    std::string a, p;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        a = text.substr(1, close - 1);
        p = text.substr(close + 2);
        if (!IsIPv6(a)) return false;
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        a = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (!IsIPv4(a)) return false;
    }
    uint64_t v = 0;
    if (!ParseDecimal(p, 65535, v) || v == 0) return false;
    address = a;
    port = static_cast<uint16_t>(v);
    return true;
}

// A colon marks an IPv6 address, which gets the brackets ParsePortalText expects.
std::string FormatPortal(const std::string& address, uint16_t port) {
    return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace hxmodel
