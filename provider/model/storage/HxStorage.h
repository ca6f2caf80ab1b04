#pragma once
// The storage objects of the model: iSCSI devices with their initiator, discovery and session
// lists; iSCSI targets (held by the host) with portals, persistent logins and LUNs; FCoE devices.
// Each class is a facade over an implementation object (HxQarnObj); lookups fill reference
// holders, and a rebuild never frees a child that a holder still holds.
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "provider/model/adapter/HxQarnObj.h"
#include "provider/model/parsers/boot_blocks.h"
#include "provider/model/system/HxUtilityTypes.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"
#include "provider/model/storage/HxStorageRecords.h"
#include "hxapi.h"

enum eTargetType { TARGET_STATIC = 0, TARGET_SEND_TARGETS = 2, TARGET_OTHER_DISCOVERY = 4 };
enum IscsiAuthTypes { ISCSI_AUTH_NONE = 0, ISCSI_AUTH_CHAP = 1, ISCSI_AUTH_MUTUAL_CHAP = 2 };

// An iSCSI portal as the documents carry it: six 32-bit words.
struct PORTAL_R_INFO {
    uint32_t IPv4Address = 0;  // network order in memory; 0 for an IPv6 portal
    uint8_t IPv6Address[16] = {};
    uint32_t Port = 0;
};
static_assert(sizeof(PORTAL_R_INFO) == 24, "six words");
static_assert(offsetof(PORTAL_R_INFO, Port) == 20, "port last");
// The portal's address as text: dotted IPv4, or IPv6 when the IPv4 word is 0.
std::string PortalAddressText(const PORTAL_R_INFO& portal);

struct ISCSI_TARGET_R_INFO {
    uint32_t TargetType = 0;
    QarnStringT<char> Name;
    QarnStringT<char> Alias;
    bool Persistent = false;
    uint32_t AliasSet = 0;
};

struct ISCSI_PERSISTENT_LOGIN_INFO {
    uint32_t IPv4Address = 0;
    uint8_t IPv6Address[16] = {};
    uint32_t Port = 0;
    QarnStringT<char> Iface;
};

struct ISCSI_SESSION_R_INFO {
    uint64_t SessionId = 0;
    uint64_t SessionId2 = 0;
    uint8_t CurrentConnections = 0;
    PORTAL_R_INFO InitiatorPortal;
    PORTAL_R_INFO TargetPortal;
    uint32_t TSIH = 0;
    uint32_t ScsiBus = 0;
    uint32_t ScsiTarget = 0;
    QarnStringT<char> TargetName;
    bool InitialR2T = false;
    bool ImmediateData = false;
    uint32_t MaxOutstandingR2T = 0;
    uint32_t FirstBurstLength = 0;
    uint32_t MaxBurstLength = 0;
    bool DataSequenceInOrder = false;
    bool DataPDUInOrder = false;
    uint8_t ErrorRecoveryLevel = 0;
    uint32_t DefaultTimeToWait = 0;
    uint32_t DefaultTimeToRetain = 0;
};

struct ISCSI_CONNECTION_R_INFO {
    uint64_t ConnectionId = 0;
    uint32_t AuthMethod = 0;
    uint8_t HeaderDigest = 0;
    uint8_t DataDigest = 0;
    uint8_t ActiveVersion = 0;
    uint32_t MaxRecvDataSegmentLength = 0;
    uint32_t MaxXmitDataSegmentLength = 0;
};

struct ISCSI_SESSION_STATS_INFO {
    QarnStringT<char> Session;  // "target address,target name"
    uint64_t SessionId = 0;
    uint64_t BytesSent = 0;
    uint64_t BytesReceived = 0;
    uint64_t PDUCommandsSent = 0;
    uint64_t PDUResponsesReceived = 0;
    uint64_t DigestErrors = 0;
    uint64_t ConnectionTimeoutErrors = 0;
    uint64_t FormatErrors = 0;
    uint32_t Valid = 0;
};

// Outcome of SetGeneralCfgInfo per iface: 0, one of ifaceresult's codes (a session uses the
// iface; the network interface refused the MTU, or the program that sets it is missing: the iface
// was left as it was), 2006 else.
using IFACE_RESULT_MAP = std::map<QarnStringT<char>, uint32_t>;

// Sixteen words: the adapter id (two words), thirteen counters, a filled flag. All ones: unknown.
struct ISCSI_STATS_R_INFO {
    uint32_t Words[16] = {};
};
static_assert(sizeof(ISCSI_STATS_R_INFO) == 64, "sixteen words");

struct ISCSI_R_INFO {
    QarnStringT<char> DeviceId;
    QarnStringT<char> Description;
    QarnStringT<char> Title;
    QarnStringT<char> DriverVersion;
    QarnStringT<char> InitiatorName;
    QarnStringT<char> DriverDate;
    QarnStringT<char> DriverName;
    bool DriverLoaded = false;
    std::list<HX_ISCSI_IPV4_RT> IPv4RuntimeList;
    std::list<HX_ISCSI_IPV6_RT> IPv6RuntimeList;
    QarnStringT<char> MacAddress;
    int32_t Valid = 0;
};

class HxISCSILun;
class HxISCSISession;
class HxISCSIConnection;

class HxPortal : public HxQarnObj {
public:
    HxPortal(uint32_t ipv4, unsigned short port);
    HxPortal(const uint8_t ipv6[16], unsigned short port);
    HxPortal(uint32_t ipv4, unsigned short port, uint32_t initiatorPort, const char* iface);
    HxPortal(const uint8_t ipv6[16], unsigned short port, uint32_t initiatorPort, const char* iface);
    explicit HxPortal(uint32_t ipv4);
    explicit HxPortal(const uint8_t ipv6[16]);
    const char* GetId();
    uint32_t GetInitiatorPort();
    const char* GetIface();
    int RefreshSendTargets();
    int GetPortalInfo(PORTAL_R_INFO& info);
    int GetTarget(unsigned short index, QarnStringT<char>& name);
    unsigned GetTargetsCount();
    bool IsMatch(const uint8_t ipv6[16], unsigned short port);
    bool IsMatch(uint32_t ipv4, unsigned short port);
    int AddTarget(const char* name);
};

class HxISCSIConnection : public HxQarnObj {
public:
    explicit HxISCSIConnection(uint64_t id);
    void SetData(uint32_t authMethod, uint8_t headerDigest, uint8_t dataDigest);
    int GetISCSIConnectionInfo(ISCSI_CONNECTION_R_INFO& info);
};

// Values the device passes when it creates a session object.
struct ISCSI_SESSION_ARGS {
    bool HasConnection = true;
    QarnStringT<char> TargetName;
    bool IsIPv4 = true;
    uint8_t InitiatorIPv6[16] = {};
    uint32_t InitiatorIPv4 = 0;
    uint8_t TargetIPv6[16] = {};
    uint32_t TargetIPv4 = 0;
    uint64_t SessionId = 0;
    uint64_t SessionId2 = 0;
    uint32_t ScsiBus = 0;
    uint32_t ScsiTarget = 0;
    uint64_t ConnectionId = 0;
    unsigned short InitiatorPort = 0;
    unsigned short TargetPort = 0;
    QarnStringT<char> Iface;
};

class HxISCSISession : public HxQarnObj {
public:
    explicit HxISCSISession(const ISCSI_SESSION_ARGS& args);
    const char* GetId();
    const char* GetIface();
    int GetConnection(unsigned short index, VyxAutoRefCountObjPtr<HxISCSIConnection>& holder);
    unsigned GetConnectionCount();
    int DetachFromTarget();
    int GetISCSISessionInfo(ISCSI_SESSION_R_INFO& info);
    int GetISCSISessionStats(ISCSI_SESSION_STATS_INFO& info);
};

class HxISCSILun : public HxQarnObj {
public:
    // `nodes`: a device-node listing shared by the LUNs of one enumeration, for their first scan.
    HxISCSILun(const QarnStringT<char>& target, const HCTL_INFO& hctl, const std::list<LUN_SESSION>& sessions,
               std::shared_ptr<const std::list<DEV_DIR_INFO>> nodes = nullptr);
    const char* GetId();
    int refresh(unsigned int mask) override;
    int GetISCSILunInfo(LUN_R_INFO& info);
};

class HxISCSITarget : public HxQarnObj {
public:
    struct TargetSessionInfo {
        uint64_t SessionId = 0;
        uint64_t SessionId2 = 0;
        bool Connected = false;
    };

    HxISCSITarget(const char* name, eTargetType origin);
    const char* GetId();
    int refresh(unsigned int mask) override;
    int AddPortal(const char* address, unsigned short port);
    int GetPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& holder);
    int GetPortal(unsigned short index, VyxAutoRefCountObjPtr<HxPortal>& holder);
    unsigned GetPortalsCount();
    int AddDiscoveryPortal(const char* id);
    int RemoveDiscoveryPortal(const char* id, uint32_t& portalsLeft, uint32_t& sessionsLeft);
    unsigned GetDiscoveryPortalsCount();
    int AddSession(uint64_t sessionId, uint64_t sessionId2, bool connected);
    int RemoveSession(uint64_t sessionId, uint64_t sessionId2);
    unsigned GetISCSISessionsCount();
    int GetConnectedSessionID(uint64_t& sessionId, uint64_t& sessionId2);
    int AddPersistency(const char* iface, const char* address, unsigned short port);
    int GetPersistentLogin(unsigned short index, ISCSI_PERSISTENT_LOGIN_INFO& info);
    unsigned GetPersistentLoginCount();
    int RemovePersistentLogins();
    int SetTargetAlias(const char* alias);
    int EnumLuns();
    int GetLun(const char* id, VyxAutoRefCountObjPtr<HxISCSILun>& holder);
    int GetLun(unsigned short index, VyxAutoRefCountObjPtr<HxISCSILun>& holder);
    unsigned GetISCSILunCount();
    unsigned GetISCSILunCountNoRescan();
    int GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info);
};

class HxISCSIDevice : public HxQarnObj {
public:
    HxISCSIDevice();
    int SetIdAndHandle(const char* id, unsigned int iscsiHandle, unsigned int functionHandle, const char* mac);
    // Both forms hold the device's lock: a rebuild through the base pointer would otherwise empty
    // the lists under a reader or a job.
    int refresh(unsigned int mask) override;
    int refresh();
    const char* GetId();
    const char* GetMac();
    int LoginToISCSITarget(HxPortal* portal, IscsiAuthTypes auth, const QarnStringT<char>& user,
                           const QarnStringT<char>& secret, const QarnStringT<char>& userIn,
                           const QarnStringT<char>& secretIn, const QarnStringT<char>& iface, bool headerDigest,
                           bool dataDigest, bool persist, bool multipath);
    int Logout(const char* sessionId);
    int GetSession(const char* id, VyxAutoRefCountObjPtr<HxISCSISession>& holder, bool rebuild);
    int GetSession(unsigned short index, VyxAutoRefCountObjPtr<HxISCSISession>& holder, bool rebuild);
    unsigned GetSessionCount(bool rebuild);
    // Every session of one rebuild (or of the list as it stands), each held by the caller.
    int GetSessions(std::vector<VyxAutoRefCountObjPtr<HxISCSISession>>& sessions, bool rebuild);
    int GetPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& holder);
    int GetPortal(unsigned short index, VyxAutoRefCountObjPtr<HxPortal>& holder);
    unsigned GetPortalCount();
    int GetDiscoveryPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& holder, bool enumerate);
    int GetDiscoveryPortal(unsigned short index, VyxAutoRefCountObjPtr<HxPortal>& holder, bool enumerate);
    unsigned GetDiscoveryPortalCount(bool enumerate);
    int GetBootCfgInfo(ISCSI_BOOT_CFG_INFO& info);
    // The block read again from the library first: a write made since through another path is
    // the starting point, never the copy held since the last refresh.
    int ReadBootCfgInfo(ISCSI_BOOT_CFG_INFO& info);
    int SetBootCfgInfo(const ISCSI_BOOT_CFG_INFO& info);
    // The iface files of this device by name, with their configured addresses.
    int GetIfaceAddresses(std::map<QarnStringT<char>, QarnStringT<char>>& ifaceToAddress);

    int GetiFaceFileInfo(std::list<HX_ISCSI_IFACE_INFO_R>& ifaces);
    int GetGeneralCfgInfo(ISCSI_GENERAL_CFG_EX_INFO& info);
    int SetGeneralCfgInfo(const ISCSI_GENERAL_CFG_EX_INFO& info, IFACE_RESULT_MAP& results);
    int AddDiscoveryPortal(const QarnStringT<char>& address, unsigned short port, uint8_t auth,
                           const QarnStringT<char>& user, const QarnStringT<char>& secret,
                           const QarnStringT<char>& userIn, const QarnStringT<char>& secretIn,
                           const QarnStringT<char>& iface);
    int RemoveDiscoveryPortal(const char* id);
    int GetNegotiationInfo(ISCSI_NEGOTIATION_R_INFO& info);
    int GetISCSIStatsInfo(ISCSI_STATS_R_INFO& info);
    int GetISCSIInfo(ISCSI_R_INFO& info);
    // The driver's names and version, the device's id and MAC, as GetISCSIInfo fills them, from
    // the device's own record alone: no file or session is read.
    int GetISCSIDriverInfo(ISCSI_R_INFO& info);
    int ISCSIPing(const QarnStringT<char>& address, uint32_t count, uint32_t size, uint32_t timeout,
                  uint32_t& received);
};

// FCoE devices, VN ports, FC targets and their LUNs.
#include "provider/model/storage/HxFCoE.h"
