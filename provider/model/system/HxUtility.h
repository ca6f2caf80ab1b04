#pragma once
// Static Linux routines of the provider: distribution and OS facts, one-line and key/value
// configuration files, program output capture, text extractors, identity texts of the management
// library's devices, and SCSI / Fibre Channel discovery. Every system path goes through
// qvu::SysPath; outside programs run without a shell.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "provider/model/system/HxUtilityTypes.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnStringT.h"
#include "hxapi.h"

class HxUtility {
public:
    // Distribution and system.
    static DistroType getDistroType();
    static void getOSInfo(OS_INFO& info);
    // Whether an iSCSI login on the distribution `distro` (getOSInfo's name) may ask for a data
    // digest (CRC32C in the node record): not where the name holds "RED HAT" in any case. A login
    // without one writes it off ("None") there as anywhere.
    static bool DistroTakesDataDigest(const char* distro);
    // The same for this host.
    static bool TakesDataDigest();
    static void getISCIDistroProperties(DistroType type, ISCSI_PLATFORM_INFO& info);
    static bool IsUserInRootGroup(const char* user);

    // One-line files ("%s/%s" of directory and name).
    static bool IsPathFileExists(const char* dir, const char* name);
    static bool readLine(const char* dir, const char* name, char* buffer, unsigned size);
    static bool read_u32(const char* dir, const char* name, unsigned& value);
    static bool read_u32(const char* dir, const char* name, char* buffer, unsigned size, unsigned& value);
    static bool read_u64(const char* dir, const char* name, uint64_t& value);
    static bool readWWN(const char* dir, const char* name, HBA_wwn& wwn);
    static bool getMacAddress(const char* text, unsigned char* out6);
    static bool getHexToInt(const char* text, unsigned& value);

    // Key/value files.
    static int read_key_value(const char* path, const char* key, char* out, unsigned size,
                              const char* separator);
    static unsigned write_key_value(const char* path, KEY_PAIR_INFO& pair, const char* separator,
                                    bool spaced, bool appendIfMissing);
    static bool insert_key_value(const char* path, const char* section, KEY_PAIR_INFO& pair);
    // The next line into `out` of `size` bytes: cut to size - 1 bytes, the cursor still moving
    // past the whole line. Null at the end of the text or when `size` is 0.
    static char* GetOneLine(char*& cursor, char* out, unsigned size);
    // As GetOneLine, but the copied line keeps the line breaks that followed it.
    static char* GetLine(char*& cursor, char* out, unsigned size);

    // Program capture: program name and arguments as separate texts, never a shell.
    static bool ExecShellCmd(const std::vector<std::string>& command, char* buffer, unsigned size,
                             bool readOutput);

    // Text extractors.
    static bool ReverseFindStr(QarnStringT<char>& text, const char* marker);
    static bool ReverseFindStr(QarnStringT<char>& text, char marker);
    static bool FindStr(QarnStringT<char>& text, char marker);
    static bool GetPortalIPAndPort(const QarnStringT<char>& text, QarnStringT<char>& address,
                                   unsigned short& port);

    // Identity texts and small conversions.
    // A device id is "bus:device:function:service": three 32-bit numbers in decimal and the
    // function's service name as read into a buffer of kServiceNameBuffer bytes (a longer one
    // fails the read), so no id the provider forms is longer than kLongestDeviceId.
    static constexpr std::size_t kServiceNameBuffer = 520;
    static constexpr std::size_t kLongestDeviceId = 3 * 10 + 3 + (kServiceNameBuffer - 1);
    static unsigned GetUniqueID(unsigned handle, QarnStringT<char>& id);
    static unsigned GetUniqueID(const _HX_ADAPTER_INFO_EX& record, QarnStringT<char>& id);
    static void GetIPv6LinkLocalAddress(const unsigned char* mac6, QarnStringT<char>& text);
    static bool GetDriverDate(const char* driver, unsigned short& year, unsigned short& month,
                              unsigned short& day);
    static bool GetDriverDate(const char* driver, QarnStringT<char>& text);
    static void copy_u64(HBA_wwn& wwn, uint64_t value);
    static void copy_6Bytes(unsigned char* out6, uint64_t value);
    static double round(double x);

    // SCSI and Fibre Channel discovery.
    static bool Find_Sysfs_RootDir(QarnStringT<char>& root);
    static int EnumerateDirectories(const char* dir, unsigned char type,
                                    std::list<QarnStringT<char>>& names);
    static int EnumerateDirectories(const char* dir, const char* prefix, unsigned char type,
                                    std::list<QarnStringT<char>>& names);
    static bool filter_name_list(const struct dirent* entry);
    static bool Get_SG_Device(const char* dir, DIR_INFO& info);
    static bool Get_Non_SG_Devices(const char* dir, DIR_INFO& info);
    static bool Get_First_Directory(const char* dir, DIR_INFO& info);
    static bool Process_hctl_Entry(const QarnStringT<char>& deviceDir, int& major, int& minor, bool sg);
    static int Enumerate_Device_Nodes(std::list<DEV_DIR_INFO>& nodes);
    // `nodes`: the device nodes listed once for many look-ups (a listing per look-up made a walk
    // over N LUNs read the whole device folder 2N times); null lists them here.
    static bool GetDeviceName(const HCTL_INFO& hctl, QarnStringT<char>& path, bool sg,
                              const std::list<DEV_DIR_INFO>* nodes = nullptr);
    static bool parseColonStr(char* text, HCTL_INFO* hctl);
    static unsigned GetHctlList(QarnStringT<char>& portDir, QarnStringT<char>& prefix,
                                std::list<HCTL_INFO>& list);
    static bool ReadPortInfo(const std::list<QarnStringT<char>>& vports, const QarnStringT<char>& host,
                             std::list<HBA_wwn>& wwns);
    static bool GetSpeed(const char* dir, const char* name, uint64_t& mbps);
    static bool is_path_dir(const QarnStringT<char>& path);
    static bool change_directory_if_dir(const char* dir, const char* name);
    static bool readSymLink(const char* path, char* buffer, unsigned size);
    static unsigned GetReadCapacity(const QarnStringT<char>& device, uint64_t& size);
    static unsigned GetDeviceType(const QarnStringT<char>& device, _SCSI_DEVICE_TYPE& type);
    static unsigned GetVendorID(const QarnStringT<char>& device, QarnStringT<char>& text);
    static unsigned GetProductID(const QarnStringT<char>& device, QarnStringT<char>& text);
    static unsigned GetProductRevision(const QarnStringT<char>& device, QarnStringT<char>& text);
};
