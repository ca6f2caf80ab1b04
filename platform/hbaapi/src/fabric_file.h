#pragma once
// The simulated fabric as one small file that `hxsim gen-root` writes into the simulated root, so
// that the vendor library, loaded into every command that looks at FC ports, reads a few lines
// instead of parsing host.xml.
//
// Text, one record a line, fields separated by one space: a header line, then
//   hba =NAME =MANUFACTURER =SERIAL =MODEL =DESCRIPTION =HARDWARE =DRIVER =DRIVERVERSION =FIRMWARE =OPTIONROM
//   port WWPN WWNN FCID ONLINE SPEED =SCSIHOST =SYMBOLICNAME        (belongs to the last hba)
//   target WWPN WWNN FCID SCSITARGET SCSI                           (to the last port)
//   lun NUMBER BLOCKS BLOCKSIZE QUALIFIER TYPE =VENDOR =PRODUCT =REVISION =OSDEVICE =SERIAL
//   fault =CALL ANYTARGET TARGET LUN TIMES STATUS SENSEKEY MS MISSING
//   end
// WWNs are 16 hex digits, numbers decimal, flags 0 or 1; a text is '=' and its bytes, where a
// space, a control byte, DEL and '%' are written as %XX. A file without its end line was not
// written whole and is refused.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hbaapi/src/sim_fabric.h"

namespace hbasim {

struct Fabric {
  std::vector<SimHba> hbas;
  std::vector<SimFault> faults;
  bool operator==(const Fabric&) const = default;
};

// Where the file lies below the simulated root: in a folder, as everything gen-root writes
// besides its marker, so that whatever copies a root by walking it meets a folder first.
inline constexpr const char* kFabricFile = "lib/hxsim/hba-fabric";

std::string FabricFileText(const Fabric& fabric);
// nullopt: not such a file (malformed, cut short, or of another version).
std::optional<Fabric> ParseFabricFile(std::string_view text);

}  // namespace hbasim
