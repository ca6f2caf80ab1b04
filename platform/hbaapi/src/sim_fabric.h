#pragma once
// The simulated host's FCoE side as an HBA API vendor library sees it: one HBA per FC host (each
// FCoE function of an adapter), holding that one port, and the FC targets behind it.
#include <cstdint>
#include <string>
#include <vector>

namespace hxsim {
struct Host;
}

namespace hbasim {

using Wwn = uint8_t[8];

struct SimLun {
  uint32_t number = 0;
  std::string vendor, product, revision;
  uint64_t blocks = 0;
  uint32_t blockSize = 512;
  std::string osDevice;  // "/dev/sdb", in the order the generated file-system view assigns
  uint8_t qualifier = 0, type = 0;  // INQUIRY byte 0: qualifier (3 bits), device type (5 bits)
  std::string serial;               // unit serial number, at most 255 bytes
  bool operator==(const SimLun&) const = default;
};

struct SimTarget {
  uint8_t portWwn[8] = {};
  uint8_t nodeWwn[8] = {};
  uint32_t fcId = 0;
  uint32_t scsiTarget = 0;  // index among the targets of its initiator port
  bool scsi = true;         // false: a port that answers no SCSI command (status 27)
  std::vector<SimLun> luns;
  bool operator==(const SimTarget&) const = default;
};

struct SimPort {
  uint8_t portWwn[8] = {};
  uint8_t nodeWwn[8] = {};
  uint32_t fcId = 0;
  bool online = false;
  uint32_t speedMbps = 0;
  std::string scsiHost;      // host6
  std::string symbolicName;
  std::vector<SimTarget> targets;
  bool operator==(const SimPort&) const = default;
};

struct SimHba {
  std::string name;  // adapter name the wrapper lists
  std::string manufacturer, serial, model, description, hardwareVersion;
  std::string driverName, driverVersion, firmwareVersion, optionRomVersion;
  std::vector<SimPort> ports;
  bool operator==(const SimHba&) const = default;
};

// A scripted fault of one kind of command ("inquiry", "reportluns", "readcapacity", "mapping",
// "discovered"), optionally for one target WWN and LUN.
struct SimFault {
  std::string call;
  bool anyTarget = true;
  uint8_t target[8] = {};
  int64_t lun = -1;  // -1: any
  uint32_t times = 1, status = 0, senseKey = 0, ms = 0;
  bool missing = false;  // the handler is left out of the library
  bool operator==(const SimFault&) const = default;
};

// Reads the host named by QVU_SIM_HOST: from the fabric file of the simulated root
// (QVU_SYSROOT) when gen-root made it from that host.xml after its last change, else from
// host.xml itself. An unreadable or missing host yields no HBAs.
std::vector<SimHba> LoadFabric(std::vector<SimFault>* faults = nullptr);
std::vector<SimHba> LoadFabricFrom(const std::string& hostXml, std::vector<SimFault>* faults = nullptr);
// The fabric of a parsed host, for those that have one at hand (gen-root).
std::vector<SimHba> FabricOf(const hxsim::Host& host, std::vector<SimFault>* faults = nullptr);

// "20:00:02:A7:C3:5A:31:12" or 16 hex digits -> 8 bytes; false when malformed.
bool ParseWwn(const std::string& text, uint8_t out[8]);

}  // namespace hbasim
