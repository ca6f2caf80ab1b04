#pragma once
// The simulated host as host.xml describes it: what the management library and the generated
// file-system view answer from.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hxsim {

// host.xml could not be read or does not describe a host.
struct HostXmlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One value for a record field: `<set field=".." value=".."/>`, or an attribute of a value bag
// such as <stats> or <firmware>. An empty record applies to every record with that field.
struct RecordField;
struct FieldSet {
  std::string record;
  std::string field;
  std::string value;
  // Every record's field of this name (FieldsNamed), found when host.xml was read: record calls
  // apply the sets at every call.
  const RecordField* named = nullptr;
  size_t namedCount = 0;
};

// A driver parameter served by the parameter calls, described as the driver describes it.
struct DriverParam {
  std::string name;
  std::string value;  // current value text; empty: the driver applies the default
  // Description keys in the driver's order ("ParamDesc", "Type", "Default", ...) and their texts.
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<std::pair<uint32_t, std::string>> entries;  // enumeration: value and entry name
};

enum class FunctionKind { L2, Iscsi, Fcoe };

// What a 10 Gbit/s NIC's driver takes when the host file does not say (its jumbo frame limit).
inline constexpr uint32_t kDefaultMaxMtu = 9600;
inline constexpr uint32_t kSmallestMtu = 68;

// One management-library handle: a PCI function seen through one driver.
struct Function {
  FunctionKind kind = FunctionKind::L2;
  uint32_t handle = 0;
  uint32_t pciFunction = 0;
  std::string service;        // service name, the last part of the PnP id
  std::string driver;         // kernel driver
  std::string driverVersion;  // "7.10.3"
  std::string mac;            // 12 upper-case hex digits
  std::string permanentMac;   // 12 upper-case hex digits
  // Ethernet side.
  std::string interface;  // eth2
  uint32_t mtu = 1500;
  // The largest MTU the interface's driver takes (jumbo frames up to it); ifconfig refuses more,
  // and less than the IPv4 minimum of 68.
  uint32_t maxMtu = kDefaultMaxMtu;
  std::string ip, netmask, gateway;
  std::string ipv6;  // an offload function's IPv6 address, where it has one
  std::vector<std::string> gateways;
  // Offload hosts.
  std::string scsiHost;  // host5
  std::string wwpn, wwnn;  // 16 hex digits
  std::string symbolicName;
  // FCoE only: the fabric's FCF (a remote port at the directory address 0xfffffc) and the NPIV
  // ports made on the FC host, each with the SCSI host the kernel gives it.
  std::string fcfWwpn, fcfWwnn;
  struct Npiv {
    std::string wwpn, wwnn, scsiHost;
  };
  std::vector<Npiv> npiv;
  bool enabled = true;
  uint32_t sriovVfs = 0;  // SR-IOV enabled with this many VFs at start (0: disabled)
  uint32_t fastboot = 0;  // the fast-boot register at start
  // The physical function's own iSCSI boot block image (absolute after parsing); empty: the
  // adapter's image.
  std::string iscsiBootImage;
  std::vector<DriverParam> params;
  std::vector<FieldSet> sets;
};

struct Port {
  uint32_t number = 1;
  bool linkUp = false;
  uint32_t speedMbps = 0;
  bool fullDuplex = true;
  std::vector<Function> functions;  // L2 first, then its offload functions
  std::vector<FieldSet> sets;
};

// The management processor of an adapter (<mgmt>, or the adapter's mgmt attribute).
struct Management {
  uint32_t processors = 0;   // bit 0 ASF, bit 2 DASH
  bool enabled = true;
  std::string configImage;   // configuration area image, absolute after parsing
  uint32_t configSize = 0;   // bytes; the image's size when an image is named
  uint32_t key1 = 0, key2 = 0;  // record-encryption key words
  uint32_t dataSize = 0, webDataSize = 0;
  std::vector<std::pair<uint32_t, uint32_t>> sharedWords;  // offset -> word
};

struct Adapter {
  std::string id;  // name used for the adapter's images in the state directory
  uint32_t nicType = 0;
  uint32_t slot = 0;  // 0: in no slot
  uint32_t domain = 0, bus = 0, device = 0;
  std::string bridge;  // PCI bridge path component, "0000:00:03.0"; empty: directly on the root
  uint32_t vendorId = 0, deviceId = 0, subsystemVendorId = 0, subsystemId = 0, revision = 0;
  std::string title, product, description, manufacturer;
  std::string serial, model, partNumber, mfgDate;
  Management mgmt;
  std::vector<uint8_t> vpd;     // PCI VPD image (read-only part first)
  std::vector<uint8_t> extVpd;  // extended VPD
  std::string nvramImage;       // path of the NVRAM image, absolute after parsing
  uint32_t nvramSize = 0;       // bytes; the image's size when an image is named
  std::string otpImage;         // path of the OTP image (zeros past its end); empty: blank OTP
  // OTP words (byte addresses) whose programming or read fails; a block touching one fails whole.
  std::set<uint32_t> otpWriteFails, otpReadFails;
  // OTP words whose programming succeeds but leaves these bits unset (weak cells), by byte address.
  std::map<uint32_t, uint32_t> otpWeakBits;
  std::string iscsiBootImage, fcoeBootImage;  // boot configuration blocks (optional files)
  uint32_t nicMemSize = 0x10000;
  // A first-generation chip row (`chip="Q268"`): its IDs and registers, and an NVRAM part that
  // wraps addresses at its size like a real flash part (nvram_part.cpp).
  std::string chip;
  std::vector<std::pair<uint64_t, uint32_t>> nicMem;  // (space << 32 | offset) -> word
  std::vector<Port> ports;
  std::vector<FieldSet> sets;
};

struct Lun {
  uint32_t number = 0;
  std::string vendor, product, revision;
  uint64_t blocks = 0;
  uint32_t blockSize = 512;
  uint32_t type = 0;  // SCSI peripheral device type: 0 disk, 1 tape
  uint32_t qualifier = 0;  // SCSI peripheral qualifier (0-7), the top three bits of byte 0
  std::string serial;      // unit serial number (page 0x80); empty: one made from the LUN
};

// A storage target the host can see through an FCoE port or an iSCSI function.
struct Target {
  std::string kind;      // "fc" or "iscsi"
  std::string via;       // WWPN (fc) or MAC (iscsi) of the initiator function
  std::string name;      // iSCSI name, or the target's WWPN for FC
  std::string nodeName;  // FC node WWN
  uint32_t fcId = 0;     // FC only: the port's FC address; 0: one given by its position
  bool scsi = true;      // FC only: false for a port that is no SCSI target (a switch's)
  std::string portal;    // iSCSI "ip:port" ("[ip6]:port")
  // iSCSI only: one-way CHAP the target demands, the iSNS server that announces it, the node
  // record present at start ("automatic" or "manual" start mode, empty: none), the iface of that
  // record, and whether a session runs at start (logged in by the iscsiadm stand-in's own code).
  std::string chapUser, chapSecret;
  std::string isnsServer;
  std::string startup;
  std::string iface;
  bool sessionAtStart = false;
  std::vector<Lun> luns;
};

// A scripted answer of the simulated library (tests): `times` answers of `code`, then normal.
struct ScriptAnswer {
  std::string call;
  uint32_t handle = 0;  // 0: any handle
  uint32_t times = 1;
  uint32_t code = 0;
  uint32_t after = 0;  // matching calls that answer normally first
};

// A scripted delay (tests): after `after` matching calls that act at once, the next `times`
// calls wait `ms` milliseconds before they act, or, with kHoldCall, until the test releases them;
// other calls go on meanwhile. Each call that begins to wait adds a line "CALL HANDLE" to
// `delayed.calls` in the state directory, so a test in another process sees where it waits.
struct ScriptDelay {
  static constexpr uint32_t kHoldCall = 0xFFFFFFFFu;
  std::string call;
  uint32_t handle = 0;
  uint32_t times = 1;
  uint32_t ms = 0;
  uint32_t after = 0;
  bool atWrite = false;  // holds the call's file write after its flush, before its rename
};

// A scripted fault of the HBA vendor library: the next `times` commands `call` ("inquiry",
// "reportluns", "readcapacity", "mapping", "discovered") to `target` (empty: any) and `lun`
// (-1: any) wait `ms`, then answer `status` with `senseKey` in the sense data; `missing` leaves
// the handler out of the library altogether.
struct ScriptHbaFault {
  std::string call;
  std::string target;
  int64_t lun = -1;
  uint32_t times = 1;
  uint32_t status = 0;
  uint32_t senseKey = 0;
  uint32_t ms = 0;
  bool missing = false;
};

// A scripted size of a size-first call.
struct ScriptSize {
  std::string call;
  uint32_t handle = 0;
  uint32_t size = 0;
};

struct Host {
  std::string path;     // host.xml
  std::string baseDir;  // directory of host.xml
  uint32_t versionMajor = 6, versionMinor = 23, versionBuild = 6;
  std::optional<std::string> accessKey;  // firmware / NIC memory key the library accepts
  std::string hostname = "localhost";
  std::string distro, release;
  std::string sysManufacturer, sysProduct, sysVersion, sysSerial;
  std::vector<uint8_t> sysUuid;  // 16 bytes as SMBIOS stores them
  std::string biosVendor, biosVersion;
  uint32_t smbiosEntry = 0xF0000;  // physical address of the SMBIOS entry point in BIOS memory
  std::string initiatorName;
  std::vector<Adapter> adapters;
  std::vector<Target> targets;
  std::vector<ScriptAnswer> scriptAnswers;
  std::vector<ScriptSize> scriptSizes;
  std::vector<ScriptDelay> scriptDelays;
  std::vector<ScriptHbaFault> scriptHbaFaults;
};

// Parses a host description; throws HostXmlError naming the fault. Images and other files named
// in host.xml are resolved against the file's directory but not read.
Host ParseHostXml(const std::string& path);
Host ParseHostXmlText(const std::string& text, const std::string& baseDir);

// Handle numbering: the k-th physical function (from 1) of the file gets 0x1000 + 0x10 * k, its
// iSCSI function that + 1 and its FCoE function that + 2.
constexpr uint32_t kHandleBase = 0x1000;
constexpr uint32_t kHandleStep = 0x10;

// Lookups over the parsed host.
struct FunctionRef {
  const Adapter* adapter = nullptr;
  const Port* port = nullptr;
  const Function* function = nullptr;
  const Function* l2 = nullptr;  // the physical function of the same PCI function
};
std::optional<FunctionRef> FindHandle(const Host& host, uint32_t handle);
// The physical (L2) handles in enumeration order.
std::vector<uint32_t> PhysicalHandles(const Host& host);
// "bus:device:function:service" as the product forms PnP ids.
std::string PnpId(const FunctionRef& ref);

// FC port ids of the simulated fabric, the same in the file-system view and the HBA library: an
// initiator's from its SCSI host number, a target's from its index among the targets behind one
// initiator; the FCF answers at the fabric's directory address.
constexpr uint32_t FcInitiatorPortId(uint32_t hostNumber) { return 0x010a00 + hostNumber; }
constexpr uint32_t FcTargetPortId(uint32_t index) { return 0x010b00 + index; }
constexpr uint32_t kFcfPortId = 0xfffffc;

}  // namespace hxsim
