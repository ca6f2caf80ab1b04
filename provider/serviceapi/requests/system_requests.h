// Facts of the host (name, GUID, operating system, addresses in use, the caller's rights), the
// driver date and version of one function, resetting a function or telling its driver that its
// properties changed, and result files that another party leaves in /tmp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <libxml/xmlwriter.h>

#include "provider/serviceapi/requests/passthru_requests.h"

struct SystemInfoRecord {
    std::uint16_t operatingSystem = 0;
    std::uint16_t architecture = 0;
    std::uint32_t productType = 0, majorVersion = 0, minorVersion = 0;
};

struct DriverDateRecord {
    std::uint16_t year = 0, month = 0, day = 0;
};

struct DriverVersionRecord {
    std::uint32_t major = 0, minor = 0, build = 0, revision = 0;
    char versionStr[40] = {};
};

int AddSystemInfoNode(xmlTextWriter* writer, const SystemInfoRecord& record);
int AddDateNode(xmlTextWriter* writer, const DriverDateRecord& record);
int AddDriverVersionNode(xmlTextWriter* writer, const DriverVersionRecord& record);

// The host's network interfaces with an IPv4 address: name and address as it lies in memory.
using InterfaceAddresses = std::vector<std::pair<std::string, std::uint32_t>>;
// Test seam: replaces getifaddrs (null restores it).
void SetInterfaceAddressSource(std::function<InterfaceAddresses()> source);

// A result file's name as documents give it: a plain name in /tmp whose path fits 520 bytes.
bool IsPlainToken(const std::string& token);

QVU_PASSTHRU_REQUEST(GetComputerNameEx, std::uint32_t mFullName = 0; std::uint32_t mWantGuid = 0;
                     std::string mName; std::string mGuid;)
QVU_PASSTHRU_REQUEST(GetSystemInfo, SystemInfoRecord mInfo;)
QVU_PASSTHRU_REQUEST(GetDeviceDriverDate, DriverDateRecord mDate;)
QVU_PASSTHRU_REQUEST(GetDeviceDriverVersion, DriverVersionRecord mVersion;)
QVU_PASSTHRU_REQUEST(HasDuplicateIPv6Address, unsigned char mAddress[16] = {}; bool mDuplicate = false;)
QVU_PASSTHRU_REQUEST(IsDupSysIPAddr, std::uint32_t mAddress = 0; bool mDuplicate = false;)
QVU_PASSTHRU_REQUEST(IsAdmin, bool mResult = false;)
QVU_PASSTHRU_REQUEST(ResetDevice, )
QVU_PASSTHRU_REQUEST(DevicePropChange, )
QVU_PASSTHRU_REQUEST(GetReturnCode, std::string mToken; std::uint32_t mValue = 0;)
QVU_PASSTHRU_REQUEST(RemoveSentinel, std::string mToken;)
