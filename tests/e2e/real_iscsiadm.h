#pragma once
// Debian's iscsiadm as an oracle on the records a simulated root holds: run in a private mount
// namespace with the root's var/lib/iscsi record folders bound over /etc/iscsi, so that it reads
// what the product wrote and nothing of the machine's own. Standard output and error.
#include <string>
#include <vector>

#include "src/common/testing/run_checked.h"

namespace qvue2e {

// `args`: iscsiadm's words, separated by blanks. The whole run, its exit status with it.
// The script's mounts: the root's records over /etc/iscsi, and a lock folder of its own.
inline const char* const kRecordMounts =
    "r=$1; shift; mount -t tmpfs qvu-oracle /etc/iscsi; "
    "for d in nodes ifaces send_targets isns; do mkdir -p /etc/iscsi/$d; "
    "[ -d \"$r/var/lib/iscsi/$d\" ] && mount --bind \"$r/var/lib/iscsi/$d\" /etc/iscsi/$d; done; "
    "mount -t tmpfs qvu-oracle-lock /run/lock; ";

// `ownNetwork`: without a network of its own as well, so that no daemon of the machine is reached.
inline qvu::ProcessResult RunInRecordNamespace(const std::string& root, const std::string& mounts,
                                               const std::string& args, bool ownNetwork = false) {
  // The root and iscsiadm's words reach the script as its arguments, never as script text.
  const std::string script = std::string(kRecordMounts) + mounts + "exec /usr/sbin/iscsiadm \"$@\"";
  std::vector<std::string> argv{"/usr/bin/unshare", "-m"};
  if (ownNetwork) argv.push_back("-n");
  argv.insert(argv.end(), {"/bin/sh", "-ec", script, "sh", root});
  for (std::string& word : qvutest::Words(args)) argv.push_back(std::move(word));
  return qvutest::RunToEnd(argv);
}

// The records the real tool logs in with "-m node --loginall=MODE" (at the host's start the service
// runs it with "automatic"), one "target portal iface" line each. Run without a network of its own
// as well, so that no daemon of the machine is reached: every login fails after the tool named it.
inline std::string RealLoginAll(const std::string& root, const std::string& mode) {
  const std::string script = std::string(kRecordMounts) + "exec /usr/sbin/iscsiadm -m node --loginall=\"$0\"";
  const qvu::ProcessResult run =
      qvutest::RunToEnd({"/usr/bin/unshare", "-m", "-n", "/bin/sh", "-ec", script, mode, root});
  std::string logins;
  const std::string head = "Logging in to [iface: ";
  for (size_t at = run.output.find(head); at != std::string::npos; at = run.output.find(head, at + 1)) {
    const size_t end = run.output.find("]\n", at);
    if (end == std::string::npos) break;
    // "iface: I, target: T, portal: A,P"
    const std::string fields = run.output.substr(at + head.size(), end - at - head.size());
    const size_t target = fields.find(", target: "), portal = fields.find(", portal: ");
    if (target == std::string::npos || portal == std::string::npos) continue;
    logins += fields.substr(target + 10, portal - target - 10) + " " + fields.substr(portal + 10) + " " +
              fields.substr(0, target) + "\n";
  }
  return logins;
}

inline qvu::ProcessResult RealIscsiadmRun(const std::string& root, const std::string& args) {
  return RunInRecordNamespace(root, "", args);
}

// A record command that needs no daemon ("-m node" new, update, delete, show), run without a
// network of its own.
inline qvu::ProcessResult RealIscsiadmOfflineRun(const std::string& root, const std::string& args) {
  return RunInRecordNamespace(root, "", args, true);
}

// A run that discovers through a software iSCSI iface: the namespace's /sys/class shows the tcp
// transport as loaded, so that iscsiadm neither loads a module into the machine's kernel nor
// gives up for want of one. Only loopback is to be reached (a discovery's address).
inline qvu::ProcessResult RealIscsiadmDiscoveryRun(const std::string& root, const std::string& args) {
  return RunInRecordNamespace(root,
                              "mount -t tmpfs qvu-oracle-sys /sys/class; mkdir -p /sys/class/iscsi_transport/tcp; "
                              "echo 1 > /sys/class/iscsi_transport/tcp/handle; "
                              "echo 0x39 > /sys/class/iscsi_transport/tcp/caps; ",
                              args);
}

inline std::string RealIscsiadm(const std::string& root, const std::string& args) {
  return RealIscsiadmRun(root, args).output;
}

// The value of `key` in the node record of `target` through `portal` ("address:port"), as the real
// tool shows it (a CHAP secret masked unless `withSecrets`); "missing" when the record has no such key.
// `iface`: the record of that iface, where the portal holds several.
inline std::string RealRecordValue(const std::string& root, const std::string& target, const std::string& portal,
                                   const std::string& key, bool withSecrets = false, const std::string& iface = "") {
  const std::string record = RealIscsiadm(root, "-m node -T " + target + (iface.empty() ? "" : " -I " + iface) + " -p " +
                                                    portal + " -o show" + (withSecrets ? " -S" : ""));
  const size_t at = record.find("\n" + key + " = ");
  if (at == std::string::npos) return "missing";
  const size_t from = at + key.size() + 4;
  return record.substr(from, record.find('\n', from) - from);
}

}  // namespace qvue2e
