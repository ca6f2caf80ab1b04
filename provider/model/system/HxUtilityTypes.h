/*
 * Holds the plain records through which the system routines hand back their results. The SCSI
 * lookup uses several in turn: an HCTL_INFO address leads to a DIR_INFO entry in sysfs, and the
 * device numbers read there select a DEV_DIR_INFO with its /dev path. Number fields start at 0,
 * apart from the raw bytes of HBA_wwn.
 */
#pragma once
// Records of the provider's Linux system routines.
#include <cstdint>

#include "provider/core/support/QarnStringT.h"

enum DistroType { DISTRO_OTHER = 0, DISTRO_REDHAT = 1, DISTRO_SUSE = 2 };

struct OS_INFO {
    QarnStringT<char> Version;
    uint32_t Major = 0;
    uint32_t Minor = 0;
    QarnStringT<char> DistroName;
    int32_t Architecture = 0;  // 1 x86_64, 2 IA_64, 3 ppc64, 0 any other
};

struct ISCSI_PLATFORM_INFO {
    OS_INFO OsInfo;
    QarnStringT<char> IfacesDir;
    QarnStringT<char> NodesDir;
    QarnStringT<char> SendTargetsDir;
    QarnStringT<char> SessionClassDir;
    QarnStringT<char> ConfigDir;
    QarnStringT<char> ConfigFile;
    QarnStringT<char> InitiatorNameFile;
    QarnStringT<char> ConnectionClassDir;
};

struct KEY_PAIR_INFO {
    QarnStringT<char> Key;
    QarnStringT<char> Value;
};

// World-wide name, most significant byte first.
struct HBA_wwn {
    // Without an initializer these bytes are undefined in a plain local variable; ReadPortInfo
    // writes "HBA_wwn wwn{}" to have them zeroed.
    unsigned char wwn[8];
};

struct HCTL_INFO {
    uint32_t host = 0;
    uint32_t channel = 0;
    uint32_t target = 0;
    // 64 bits wide, so that it takes the full number which parseColonStr reads with %llu.
    uint64_t lun = 0;
};

struct DIR_INFO {
    QarnStringT<char> name;
    uint32_t type = 0;  // 4 directory, 10 symbolic link
};

struct DEV_DIR_INFO {
    uint32_t major = 0;
    uint32_t minor = 0;
    QarnStringT<char> path;
};

// Peripheral device type codes that the provider accepts: 0-9 and 12-17.
enum _SCSI_DEVICE_TYPE : uint32_t {
    SCSI_DEVICE_DIRECT_ACCESS = 0,
    SCSI_DEVICE_SEQUENTIAL_ACCESS = 1,
    SCSI_DEVICE_PRINTER = 2,
    SCSI_DEVICE_PROCESSOR = 3,
    SCSI_DEVICE_WRITE_ONCE = 4,
    SCSI_DEVICE_CD_DVD = 5,
    SCSI_DEVICE_SCANNER = 6,
    SCSI_DEVICE_OPTICAL_MEMORY = 7,
    SCSI_DEVICE_MEDIUM_CHANGER = 8,
    SCSI_DEVICE_COMMUNICATIONS = 9,
    SCSI_DEVICE_STORAGE_ARRAY = 12,
    SCSI_DEVICE_ENCLOSURE_SERVICES = 13,
    SCSI_DEVICE_SIMPLIFIED_DIRECT_ACCESS = 14,
    SCSI_DEVICE_OPTICAL_CARD = 15,
    SCSI_DEVICE_BRIDGE = 16,
    SCSI_DEVICE_OBJECT_STORAGE = 17,
};
