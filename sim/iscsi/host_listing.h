#pragma once
// "iscsiadm -m host [-P level]": the iSCSI hosts of the simulated kernel, with their sessions
// from print level 1 on. Plain system calls relative to the simulated sysfs and no host.xml, so
// the small iscsiadm program that answers this (the core asks it at every discovery) starts and
// runs like an empty program.
#include <string>

namespace simiscsi {

// Prints the listing under ROOT; `print` is the -P value as given ("" without -P). Answers
// iscsiadm's exit code.
int ListHosts(const std::string& root, const std::string& print);

}  // namespace simiscsi
