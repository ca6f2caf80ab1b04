#pragma once
// Debian's iscsiadm as an oracle on the records a simulated root holds: run in a private mount
// namespace with the root's var/lib/iscsi record folders bound over /etc/iscsi, so that it reads
// what the product wrote and nothing of the machine's own. Standard output and error.
#include <cstdio>
#include <string>

namespace qvue2e {

inline std::string RealIscsiadm(const std::string& root, const std::string& args) {
  const std::string script =
      "unshare -m sh -ec 'r=$1; shift; mount -t tmpfs qvu-oracle /etc/iscsi; "
      "for d in nodes ifaces send_targets; do mkdir -p /etc/iscsi/$d; "
      "[ -d \"$r/var/lib/iscsi/$d\" ] && mount --bind \"$r/var/lib/iscsi/$d\" /etc/iscsi/$d; done; "
      "mount -t tmpfs qvu-oracle-lock /run/lock; exec /usr/sbin/iscsiadm \"$@\"' sh " +
      root + " " + args + " 2>&1";
  std::string out;
  if (FILE* p = popen(script.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

}  // namespace qvue2e
