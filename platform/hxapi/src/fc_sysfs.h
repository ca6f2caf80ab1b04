#pragma once
// The FC transport's sysfs view of FC hosts, shared by the root generator and the simulated
// library: attributes, counters, NPIV ports, and the kernel's answer to the vport control files.
#include <cstdint>
#include <filesystem>
#include <string>

namespace hxsim {

// What an FC host shows; numbers and texts as host.xml gives them.
struct FcHostView {
  std::string wwpn, wwnn;  // 16 hex digits
  std::string symbolicName;
  bool linkUp = false;
  uint32_t speedMbps = 0;
  uint32_t number = 0;  // N of hostN
};

// Writes `text` to root/rel, making the directories above it.
void PutText(const std::filesystem::path& root, const std::string& rel, const std::string& text);
// A relative link at root/at to root/target, so that the tree stays valid wherever it is moved.
void LinkRelative(const std::filesystem::path& root, const std::string& at, const std::string& target);

// The attributes and counters of one FC host below `fh` (its fc_host class directory).
void WriteFcHostAttributes(const std::filesystem::path& root, const std::string& fh, const FcHostView& v);

// NPIV port `index` of the physical host `physical` whose device directory is `physicalDir`:
// its vport entry, the SCSI host the kernel makes for it, its FC host and the class links.
// Answers the NPIV host's device directory.
std::string WriteNpivHost(const std::filesystem::path& root, const std::string& physicalDir, uint32_t physical,
                          size_t index, const std::string& driver, const FcHostView& v);

// The kernel's reaction to "WWPN:WWNN" written into a physical FC host's vport_create (a new
// NPIV host appears) or vport_delete (that NPIV host goes). Each control file is emptied once
// answered; a text that names nothing valid is dropped, as the kernel refuses it.
void ApplyVportRequests(const std::filesystem::path& root);

}  // namespace hxsim
