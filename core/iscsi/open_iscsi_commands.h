#pragma once
// How the iSCSI layer drives open-iscsi and the SCSI tools: every command through the one runner
// as an argument vector (a caller's value is always one whole argument and never reaches a
// shell), output captured in memory rather than work files, and the line helpers the readers of
// that output share.
#include <string>
#include <vector>

#include "core/api/qvu_process.h"

namespace openiscsi {

inline constexpr const char* kIscsiadm = "iscsiadm";

// Runs iscsiadm with `args`; `withErrors` captures standard error with the output ("2>&1").
// CHAP secrets travel in this argument vector: open-iscsi takes -v values nowhere else, and the
// child lives only for the one update. A host without iscsiadm raises QVU_ERR_PROGRAM_MISSING
// naming it: no caller reads that as iscsiadm's answer.
qvu::ProcessResult Iscsiadm(const std::vector<std::string>& args, bool withErrors = false);
qvu::ProcessResult Run(const std::vector<std::string>& argv, bool withErrors = false);

// The port's interface record: "vyx2i." + lower-case MAC + "_0".
std::string IfaceName(const std::string& mac);
// Every interface record of the port: the IPv4 one ("_0") and the IPv6 one ("_1"). Sessions and
// node records of the port may sit under either.
std::vector<std::string> IfaceNames(const std::string& mac);
// The node records under the port's ifaces (of `target` alone when it is not empty), as one
// listing with standard error: ok when an iface has records; otherwise the first iface's answer.
// What iscsiadm said of a record it left out, under an iface with no other record, is kept too.
qvu::ProcessResult PortNodeRecords(const std::string& mac, const std::string& target);
// open-iscsi's text for a value that is not set.
bool IsUnsetValue(const std::string& value);
std::string LowerCase(std::string text);

// The text after the first `separator`, with `skip` more characters left out; empty when the
// line has no separator or is too short.
std::string After(const std::string& line, char separator, size_t skip = 0);
// The value of a "key = value" line: the text after the first "=", blanks around it removed.
std::string KeyValue(const std::string& line);
std::string Trimmed(const std::string& text);
// A "Target:" line's name, without the " (non-flash)" mark.
std::string SessionTarget(const std::string& line);
bool IsDecimal(const std::string& text);

}  // namespace openiscsi
