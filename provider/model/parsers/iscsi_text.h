#pragma once
// Readers of what iscsiadm prints and checks of the names the storage model hands to it. Every
// name, address and key value is checked here before any command runs or any path is formed.
#include "src/common/text/iscsi_name.h"
#include "src/common/text/one_line_text.h"
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hxmodel {

// One line of "iscsiadm -m session": transport, [sid], portal,tpgt, target name.
struct IscsiSessionLine {
    std::string TargetName;
    std::string Address;  // as printed, without the brackets of an IPv6 portal
    uint16_t Port = 0;
    uint64_t SessionId = 0;
};

// Sessions of the offload transport ("vyx2i"); other transports are skipped. 1 at the first
// line that does not parse (entries before it stay), else 0.
int ParseSessionList(const std::string& text, std::vector<IscsiSessionLine>& sessions);

// A command of iscsiadm failed: non-zero exit status, or output beginning with "iscsiadm:".
bool IsIscsiadmFailure(int exitStatus, const std::string& output);
// Status 21 with "No records found" / "No active sessions.": nothing to list, not a failure.
bool IsIscsiadmNothingFound(int exitStatus, const std::string& output);

// Codes of the iface commands: 61 a session uses the iface (also 2.1.8's "session exists"),
// 62 an update refused while sessions run and the caller did not ask to see 61, else 1.
unsigned ClassifyIscsiAdmError(const std::string& output, bool sessionsFlag, int exitStatus = 1);

// What the storage model needs of each target in a listing of whole node records ("iscsiadm
// -m node -o show"): the "iface.transport_name" lines of its records, each with its line break,
// and the discovery type of the last of its records that names one. A record counts once it
// ends ("# END RECORD") and names its target ("node.name").
struct NodeRecordKeys {
    std::string transports, discovery;
};
std::map<std::string, NodeRecordKeys> ParseNodeRecordKeys(const std::string& listing);

// Lines that contain `key` (without regard to case), each with its line break.
std::string FilterLines(const std::string& output, const std::string& key);
// Text after the last `marker` of the first line, "#" comment and line ends cut, trimmed; false
// when the marker is missing.
bool ValueAfterLast(const std::string& text, char marker, std::string& value);
// Text after the first `marker`, comment and line ends cut, trimmed.
bool ValueAfterFirst(const std::string& text, char marker, std::string& value);

// Session attributes in sysfs: a CHAP value is present unless the kernel shows an empty form
// ("(null)", "<NULL>"); the method is 2 with all four present, 1 with any, else 0. A digest is
// on unless the attribute reads "0".
bool IsChapValuePresent(const std::string& text);
uint32_t ChapMethod(bool user, bool secret, bool userIn, bool secretIn);
uint8_t DigestFlag(const std::string& text);

// Names checked before they reach a command or a path.
bool IsValidIfaceName(const std::string& name);   // [A-Za-z0-9._:-]+, not "." or ".."
// An iSCSI name as every road takes one (src/common/text/iscsi_name.h): iqn./eui./naa. form, at
// most 223 bytes, no blank, "/" or control character.
using qvu::kLongestIscsiName;
inline bool IsValidTargetName(const std::string& name) { return qvu::IsIscsiName(name); }
bool IsValidInterfaceName(const std::string& name);  // a network interface name for ifcfg files
// One line, no control character at all (src/common/text/one_line_text.h): a value that may go
// into a record or key file.
inline bool IsSingleLineValue(const std::string& value) { return qvu::IsOneLine(value); }
// A mask text an iface record or a boot block may take: empty, an IPv6 text (checked as an
// address elsewhere), or an IPv4 mask whose one bits are contiguous from the left.
bool IsUsableSubnetMask(const std::string& text);
// "a:p" or "[a6]:p" into the address and port; the address must be IPv4 or IPv6.
bool ParsePortalText(const std::string& text, std::string& address, uint16_t& port);
// "a:p" or "[a6]:p" from an address and port.
std::string FormatPortal(const std::string& address, uint16_t port);

}  // namespace hxmodel
