#pragma once
// Storage-model operations that the iSCSI classes call and the model does not offer yet: the
// device's record, negotiation defaults and counters, send-targets portals, the general
// configuration and ping. Until the model has them each answers the model's failure (non-zero),
// except where this platform has no source at all and the answer is fixed (counters: all ones;
// ping: 25, not supported). Replacing these bodies with the model's calls changes no class.
#include <cstdint>
#include <map>

#include "HxStorage.h"
#include "QarnStringT.h"

namespace storage {

// The device record's fields the classes read.
struct ISCSIDeviceFacts {
    QarnStringT<char> caption;
    QarnStringT<char> description;
    QarnStringT<char> mac;  // six upper-case pairs separated by colons
    bool driverLoaded = false;
};
int ReadISCSIInfo(HxISCSIDevice& device, ISCSIDeviceFacts& out);

// The negotiation defaults new sessions of the device start from.
struct ISCSINegotiation {
    bool InitialR2T = false, ImmediateData = false, DataSequenceInOrder = false, DataPDUInOrder = false;
    std::uint32_t MaxOutstandingR2T = 0, FirstBurstLength = 0, MaxBurstLength = 0, ErrorRecoveryLevel = 0,
                  DefaultTimeToWait = 0, DefaultTimeToRetain = 0, MaxConnections = 0;
};
int ReadNegotiation(HxISCSIDevice& device, ISCSINegotiation& out);

// The device counters: the adapter's unique id and thirteen login and session counters.
struct ISCSIDeviceStats {
    std::uint64_t uniqueId = 0;
    enum Counter {
        AcceptedLogins, OtherLoginFailures, LoginRedirects, AuthorizationFailures, AuthenticationFailures,
        NegotiationFailures, NormalLogouts, OtherLogouts, LoginFailures, SessionDigestErrors,
        SessionTimeoutErrors, SessionFormatErrors, SessionFailures, kCount
    };
    std::uint32_t counters[kCount] = {};
};
int ReadDeviceStats(HxISCSIDevice& device, ISCSIDeviceStats& out);

int AddDiscoveryPortal(HxISCSIDevice& device, char* address, unsigned short port, const char* ifaceFile);
int RemoveDiscoveryPortal(HxISCSIDevice& device, const char* portalId);
int Ping(HxISCSIDevice& device, const char* address, std::uint32_t count, std::uint32_t size,
         std::uint32_t timeout, std::uint32_t& received);

// One iface file of a device's general configuration.
struct IfaceFileInfo {
    std::uint32_t MTU = 0xFFFFFFFF;
    std::uint32_t IPCategory = 0;
    bool IsIPv4 = false;
    std::uint32_t VlanID = 0;
    std::uint32_t IfaceNum = 0;
    QarnStringT<char> InitiatorName, IPv4Address, IPv4SubnetMask, IPv4DefaultGateway, IPv6Address;
    std::uint32_t PrefixLength = 0;
    std::uint32_t ModifiedState = 0;
};
struct GeneralConfig {
    std::uint32_t MTU = 0;
    std::uint32_t VlanID = 0;
    bool ProcessRouterAdvertisements = false;
    std::map<QarnStringT<char>, IfaceFileInfo> ifaces;  // by file name, byte order
};
int GetGeneralConfig(HxISCSIDevice& device, GeneralConfig& out);
int SetGeneralConfig(HxISCSIDevice& device, const GeneralConfig& config);

}  // namespace storage
