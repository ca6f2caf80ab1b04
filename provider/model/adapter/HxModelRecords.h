/*
 * Defines the plain value types that carry facts about adapters, ports, PCI functions and network
 * interfaces out of the model, with the enums for firmware kinds and self tests. The records have
 * no behaviour of their own: a getter fills one and the caller reads it. Numbers start at 0, apart
 * from the number base of a driver parameter, and texts start empty, so in the records that have
 * it the Valid member is what separates a real zero from a value that was not filled in.
 */
#pragma once
// Result records of the adapter model, filled by its getters and read by the CIM classes and the
// requests. Records that end in `Valid` carry 1 once filled.
#include <cstdint>
#include <vector>

#include "provider/core/support/QarnStringT.h"
#include "src/common/bootblock/xrb_boot_limits.h"

// Kinds of firmware image: the key of an adapter's firmware version map.
enum eFirmwareType {
    // The numbers are written out because they serve as map keys: a new kind takes an unused
    // number, and renumbering would change which entry an existing key finds.
    FW_BOOT_CODE = 0,
    FW_BOOT_CODE_2 = 1,
    FW_BOOT_AGENT = 2,
    FW_ISCSI_BOOT = 3,
    FW_RZP = 4,
    FW_IPMI = 5,
    FW_NCSI = 6,
    FW_ASF = 7,
    FW_DASH = 8,
    FW_TVANE = 9,
    FW_CVANE = 10,
    FW_XVANE = 11,
    FW_UVANE = 12,
    FW_FCOE_BOOT = 13,
    FW_FCODE = 14,
    FW_EFI_X86 = 15,
    FW_EFI_IPF = 16,
    FW_EFI_EBC = 17,
    FW_EFI_X64 = 18,
    FW_MFW = 19,
    FW_SMASH = 20,
    FW_MGMT_INACTIVE = 21,
};

// Identity and bus facts of one adapter. Test Valid before using the numbers, since an id or speed
// of 0 looks the same in a record that was not filled.
struct PHYSICAL_ADAPTER_R_INFO {
    QarnStringT<char> Description;
    QarnStringT<char> Title;
    QarnStringT<char> Manufacturer;
    uint32_t BusType = 0;
    uint32_t BusMode = 0;
    uint32_t NicType = 0;
    uint32_t SlotNumber = 0;
    QarnStringT<char> AsicVersion;
    uint32_t VendorId = 0;
    uint32_t DeviceId = 0;
    uint32_t SubsystemVendorId = 0;
    uint32_t SubsystemId = 0;
    uint32_t PCIESpeed = 0;
    uint32_t BusSpeed = 0;
    uint32_t BusWidth = 0;
    uint32_t Valid = 0;
};

struct PHYSICAL_PORT_R_INFO {
    QarnStringT<char> Description;
    QarnStringT<char> Title;
    uint32_t LinkUp = 0;
    uint32_t LinkSpeed = 0;
    uint16_t PortNumber = 0;
    uint32_t BusNumber = 0;
    uint32_t DeviceNumber = 0;
    uint32_t FunctionsPerPort = 0;
    uint32_t Duplex = 0;
    uint32_t MediaType = 0;
    uint32_t Valid = 0;
};

// There is no Valid member here, so an unfilled record cannot be told from one whose texts all
// came back empty.
struct PHYSICAL_PORT_TRANSCEIVER_INFO {
    QarnStringT<char> TransceiverVendor;
    QarnStringT<char> TransceiverModel;
    QarnStringT<char> TransceiverSerialNo;
    QarnStringT<char> TransceiverRevision;
    QarnStringT<char> TransceiverMfgDate;
    uint32_t Kind = 0;
};

// The counters are 64 bits wide, so they can go past 4,294,967,295 frames, where a 32-bit count
// would wrap to 0.
struct PHYSICAL_PORT_STATS_R_INFO {
    uint64_t DCBXFramesSent = 0;
    uint64_t DCBXFramesReceived = 0;
    uint64_t PFCFramesSent = 0;
    uint64_t PFCFramesReceived = 0;
    uint32_t Valid = 0;
};

struct PHYSICAL_PORT_LLDP_INFO {
    uint32_t admin_status = 0;
    QarnStringT<char> RemoteChassisID;
    QarnStringT<char> RemotePortID;
    uint32_t Valid = 0;
};

struct PHYSICAL_PORT_LLDP_CFG_PARAMS {
    bool OverwriteDefaultSettings = false;
    uint32_t msg_tx_interval = 0;
    uint32_t msg_tx_hold = 0;
    uint32_t msg_fast_tx = 0;
    uint32_t tx_credit_max = 0;
    uint32_t tx_fast = 0;
    uint32_t Valid = 0;
};

// One slot of a fixed-size application priority table. Its own `valid` marks a slot in use;
// without it an empty slot would read as a real entry for priority 0, since 0 is a legal priority.
struct PRIORITY_APP_ENTRY {
    uint32_t valid = 0;
    uint32_t priority = 0;
    uint32_t traffic_type = 0;
    uint32_t app_id = 0;
};

// Settings for the local side of a port, all switched off by default. ETS values come in two
// separate sets, configuration and recommendation, because DCBX exchanges them as separate items.
// The tables of eight match the eight priorities, 0 to 7, and the at most eight traffic classes of
// data center bridging.
struct PHYSICAL_PORT_DCBX_CFG_PARAMS {
    bool OverwriteDefaultSettings = false;
    bool EnableDCB = false;
    bool admin_dcbx_enable = false;
    uint32_t admin_dcbx_version = 0;
    bool admin_ets_enable = false;
    bool admin_ets_configuration_tx_enable = false;
    bool admin_ets_recommendation_tx_enable = false;
    bool admin_ets_willing = false;
    bool admin_ets_reco_valid = false;
    bool admin_pfc_enable = false;
    bool admin_pfc_tx_enable = false;
    bool admin_pfc_willing = false;
    uint32_t admin_pfc_bitmap = 0;
    bool admin_tc_supported_tx_enable = false;
    bool admin_application_priority_tx_enable = false;
    bool admin_app_priority_willing = false;
    uint8_t admin_configuration_bw_percentage[8] = {};
    uint8_t admin_configuration_ets_pg[8] = {};
    uint8_t admin_recommendation_bw_percentage[8] = {};
    uint8_t admin_recommendation_ets_pg[8] = {};
    uint32_t admin_default_priority = 0;
    // Room for four entries, while the tables in PHYSICAL_PORT_DCBX_INFO hold 16. Code that copies
    // from those into this one must stop after four.
    PRIORITY_APP_ENTRY admin_priority_app[4] = {};
    uint32_t Valid = 0;
};

// What a port reports, with the local and remote sides kept apart so they can be compared.
// Recommended ETS values exist only for the remote side.
struct PHYSICAL_PORT_DCBX_INFO {
    uint32_t local_tc_supported = 0;
    uint32_t local_pfc_caps = 0;
    uint32_t remote_tc_supported = 0;
    uint32_t remote_pfc_cap = 0;
    bool remote_ets_willing = false;
    bool remote_ets_reco_valid = false;
    bool remote_pfc_willing = false;
    bool remote_app_priority_willing = false;
    uint8_t remote_configuration_bw_percentage[8] = {};
    uint8_t remote_configuration_ets_pg[8] = {};
    uint8_t remote_recommendation_bw_percentage[8] = {};
    uint8_t remote_recommendation_ets_pg[8] = {};
    uint32_t remote_pfc_bitmap = 0;
    PRIORITY_APP_ENTRY remote_priority_app[16] = {};
    bool local_ets_enable = false;
    bool local_pfc_enable = false;
    uint8_t local_configuration_bw_percentage[8] = {};
    uint8_t local_configuration_ets_pg[8] = {};
    uint32_t local_pfc_bitmap = 0;
    PRIORITY_APP_ENTRY local_priority_app[16] = {};
    // Plain stored results: nothing in the record keeps the two mismatch flags in step if the
    // tables above are changed afterwards.
    bool pfc_mismatch = false;
    bool priority_app_mismatch = false;
    uint32_t Valid = 0;
};

// Boot-agent configuration of a port.
struct XRB_BOOT_CFG_INFO {
    // The six members with a range noted beside them are those listed in kXrbMembers. They share
    // the type uint32_t because that table holds pointers to members of a single type. A new
    // ranged member needs its place there as well, at the position the boot agent's domain gives
    // it.
    bool xrb_enable = false;
    uint32_t boot_prot = 0;       // 0-5
    uint32_t bootstrap = 0;       // 0-3
    bool banner_enable = false;
    uint32_t banner_timeout = 0;  // 0-15
    uint32_t hot_key = 0;         // 0-1
    uint32_t link_speed = 0;      // 0-6
    bool wol_enable = false;
    bool vlan_enable = false;
    uint32_t vlan_id = 0;         // 0-1023
    // Not listed in kXrbMembers, so code that walks that table does not reach it.
    uint32_t retry = 0;
    uint32_t Valid = 0;
};
// Its ranged numbers, in the order of the boot agent's domain (bootlayout::kXrbBootNumbers).
inline constexpr bootlayout::XrbMembers<XRB_BOOT_CFG_INFO, uint32_t> kXrbMembers{
    {&XRB_BOOT_CFG_INFO::boot_prot, &XRB_BOOT_CFG_INFO::bootstrap, &XRB_BOOT_CFG_INFO::banner_timeout,
     &XRB_BOOT_CFG_INFO::hot_key, &XRB_BOOT_CFG_INFO::link_speed, &XRB_BOOT_CFG_INFO::vlan_id}};

struct FUNCTION_R_INFO {
    uint32_t FunctionNumber = 0;
    QarnStringT<char> Id;
    QarnStringT<char> Description;
    QarnStringT<char> Title;
    QarnStringT<char> DriverVersion;
    QarnStringT<char> DriverDate;
    QarnStringT<char> DriverName;
    bool DriverLoaded = false;
    uint32_t LinkUp = 0;
    QarnStringT<char> PermanentMac;
    uint32_t Irq = 0;
    uint32_t MsiData = 0;
    QarnStringT<char> MemoryRange;
    // Not the last member, as it is in the other records that have it: a list of initialisers
    // given by position must put MfMode after it.
    uint32_t Valid = 0;
    uint32_t MfMode = 0;
};

// Self-test bits of a PCI function.
enum {
    // Each test has a bit of its own, so tests combine with OR and the set bits can be counted:
    // control registers, EEPROM and LEDs give 0x105, three tests. InitSupportedTests stores the
    // mask in an unsigned short, so a new bit must not go above 0x8000.
    HX_TEST_CONTROL_REGISTERS = 0x001,
    HX_TEST_MII_REGISTERS = 0x002,
    HX_TEST_EEPROM = 0x004,
    HX_TEST_INTERNAL_MEMORY = 0x008,
    HX_TEST_CPU = 0x010,
    HX_TEST_INTERRUPT = 0x020,
    HX_TEST_MAC_LOOPBACK = 0x040,
    HX_TEST_PHY_LOOPBACK = 0x080,
    HX_TEST_LEDS = 0x100,
};

struct NDIS_R_INFO {
    QarnStringT<char> Id;
    QarnStringT<char> Description;
    QarnStringT<char> Title;
    QarnStringT<char> DriverVersion;
    QarnStringT<char> DriverDate;
    QarnStringT<char> DriverName;
    bool DriverLoaded = false;
    uint32_t LinkUp = 0;
    std::vector<QarnStringT<char>> IpAddresses;
    std::vector<QarnStringT<char>> SubnetMasks;
    QarnStringT<char> DefaultGateway;
    QarnStringT<char> MacAddress;
    QarnStringT<char> InterfaceName;
    uint32_t Reserved1 = 0;
    uint32_t Reserved2 = 0;
    uint64_t MaxSpeed = 0;
    uint32_t Reserved3 = 0;
    uint32_t Mtu = 0;
    uint32_t Valid = 0;
};

// Widths differ: packet, frame and total error counts have 64 bits, the collision, deferral and
// carrier sense counts 32. A source value above 4,294,967,295 fits only the first group.
struct NDIS_STATS_INFO {
    uint32_t SingleCollisionFrames = 0;
    uint32_t MultipleCollisionFrames = 0;
    uint32_t DeferredTransmissions = 0;
    uint32_t LateCollisions = 0;
    uint32_t ExcessiveCollisions = 0;
    uint32_t CarrierSenseErrors = 0;
    uint64_t PacketsTransmitted = 0;
    uint64_t PacketsReceived = 0;
    uint64_t TotalTransmitError = 0;
    uint64_t TotalReceiveError = 0;
    uint64_t DirectedFramesTransmitted = 0;
    uint64_t MulticastFramesTransmitted = 0;
    uint64_t BroadcastFramesTransmitted = 0;
    uint64_t DirectedFramesReceived = 0;
    uint64_t MulticastFramesReceived = 0;
    uint64_t BroadcastFramesReceived = 0;
    uint32_t Valid = 0;
};

struct NDIS_QARN_STATS_INFO {
    uint32_t AlignmentErrors = 0;
    uint32_t FCSErrors = 0;
    uint32_t FrameTooLongs = 0;
    uint32_t InternalMACTransmitErrors = 0;
    uint64_t EtherStatsFragments = 0;
    uint64_t XonPauseFramesReceived = 0;
    uint64_t XoffPauseFramesReceived = 0;
    uint64_t MacControlFramesReceived = 0;
    uint64_t OutXonSent = 0;
    uint64_t OutXoffSent = 0;
    uint64_t NicNoMoreRxBDs = 0;
    uint64_t NicRecvThresholdHit = 0;
    uint64_t NicInterrupts = 0;
    uint64_t NicAvoidedInterrupts = 0;
    uint64_t NicSendThresholdHit = 0;
    uint64_t OctetsReceived = 0;
    uint64_t OctetsTransmitted = 0;
    uint32_t InternalMACReceiveErrors = 0;
    // The index follows the list of offsets, not a formula: 64 + 8 * i holds for entries 0 to 4,
    // but entry 5 comes from 120 and not from 104.
    uint32_t Counters32[6] = {};  // from offsets 64, 72, 80, 88, 96, 120
    uint64_t Counters64[2] = {};  // from offsets 32, 40
    uint32_t Valid = 0;
};

// One advanced driver parameter: Kind 0 number, 1 enumeration, 2 text.
struct ADVANCED_PARAM_INFO {
    QarnStringT<char> Name;
    QarnStringT<char> Description;
    // Tells which members apply: the range, step, base and value for a number, the Enum members
    // for an enumeration, and MaxLength with the two texts for a text.
    uint32_t Kind = 0;
    // Limits and values are stored unsigned even for signed parameters, so a minimum of -1 is held
    // as 0xFFFFFFFF. Compared as unsigned, a value of 5 would seem to lie below it, so Signed must
    // be checked before any range test.
    uint32_t Min = 0;
    uint32_t Max = 0;
    uint32_t Step = 0;
    // The one number here that does not start at 0, so a parameter that names no base is taken as
    // decimal.
    uint64_t Base = 10;
    uint32_t Value = 0;
    uint32_t Default = 0;
    std::vector<uint32_t> EnumValues;
    std::vector<QarnStringT<char>> EnumNames;
    uint32_t EnumValue = 0;
    uint32_t EnumDefault = 0;
    uint32_t MaxLength = 0;
    QarnStringT<char> Text;
    QarnStringT<char> TextDefault;
    // Numbers of the driver's signed types ("int", "long") compare as signed values.
    bool Signed = false;
};
