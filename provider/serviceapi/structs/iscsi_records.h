// The request layer's iSCSI records that the object-model requests exchange with the client
// (sessions, portals, logins, targets, LUNs, negotiation settings, iface files). Plain values:
// only their element forms are fixed, not a byte layout. Records the model answers as they are
// travel as the model's own records (HxStorageRecords.h).
#pragma once

#include <cstdint>
#include <vector>

#include "provider/model/storage/HxStorageRecords.h"
#include "provider/core/support/QarnStringT.h"

// A session or a connection: "IScsiSessionId" or "IScsiConnectionId".
typedef struct XML_ISCSI_UNIQUE_SESSION_ID {
    uint64_t AdapterUnique = 0;
    uint64_t AdapterSpecific = 0;
} XML_ISCSI_UNIQUE_SESSION_ID;

typedef struct _XML_ISCSI_PORTAL {
    uint32_t Version = 0;
    bool IsIpV4 = false;  // the IPv4 address is the valid one
    uint32_t IpV4Address = 0;
    uint8_t IpV6Address[16] = {};
    uint16_t PortNumber = 0;
} XML_ISCSI_PORTAL;

typedef struct _XML_ISCSI_TARGET_PORTAL {
    uint32_t Version = 0;
    QarnStringT<char> Initiator;
    uint32_t InitiatorPortNumber = 0;
    XML_ISCSI_PORTAL Portal;
} XML_ISCSI_TARGET_PORTAL;

typedef struct _XML_PERSISTENT_ISCSI_LOGIN_INFO {
    uint32_t Version = 0;
    QarnStringT<char> Initiator;
    XML_ISCSI_PORTAL Portal;
} XML_PERSISTENT_ISCSI_LOGIN_INFO;

typedef struct _XML_ISCSI_LOGIN_OPTIONS {
    bool MPIO = false;
    int32_t AuthType = 0;
    int32_t HeaderDigest = 0;
    int32_t DataDigest = 0;
    QarnStringT<char> Username;
    QarnStringT<char> Password;  // CHAP secret
    QarnStringT<char> Username_in;
    QarnStringT<char> Password_in;  // reverse CHAP secret
    QarnStringT<char> IfaceFileName;
} XML_ISCSI_LOGIN_OPTIONS;

typedef struct _XML_ISCSI_TARGET_INFO {
    uint32_t version = 0;
    QarnStringT<char> TargetId;
    int32_t TargetType = 0;
    QarnStringT<char> TargetIQNName;
    QarnStringT<char> TargetAlias;
    bool PersistencyFlag = false;
} XML_ISCSI_TARGET_INFO;

typedef struct _XML_ISCSI_CONNECTION_INFO {
    XML_ISCSI_UNIQUE_SESSION_ID ConnectionId;
    QarnStringT<char> InitiatorAddress;
    QarnStringT<char> TargetAddress;
    uint16_t InitiatorSocket = 0;
    uint16_t TargetSocket = 0;
    uint32_t AuthType = 0;
    uint8_t HeaderDigest = 0;
    uint8_t DataDigest = 0;
} XML_ISCSI_CONNECTION_INFO;

typedef struct _XML_ISCSI_SESSION_INFO {
    uint32_t Version = 0;
    XML_ISCSI_UNIQUE_SESSION_ID SessionId;
    QarnStringT<char> TargetName;
    bool SessionConnected = false;
    XML_ISCSI_PORTAL InitiatorPortal;
    XML_ISCSI_PORTAL TargetPortal;
    bool InitialR2T = false;
    bool ImmediateData = false;
    bool DataSequenceInOrder = false;
    bool DataPDUInOrder = false;
    uint32_t MaxOutstandingR2T = 0;
    uint32_t MaxUnsolicitedFirstDataBurstLength = 0;
    uint8_t ErrorRecoveryLevel = 0;
    XML_ISCSI_CONNECTION_INFO Connection;
} XML_ISCSI_SESSION_INFO;

// The negotiated login keys of one session, as the model reads them.
using XML_ISCSI_NEGOTIATION_INFO = ISCSI_NEGOTIATION_R_INFO;

// An entry of the device's iface-file list, as the model lists it.
using XML_ISCSI_IFACE_INFO = HX_ISCSI_IFACE_INFO_R;

using XML_VOLUME_R_INFO = VOLUME_R_INFO;

// The model's LUN record with the version word that the iSCSI form writes first; the model's
// session list stays out of both forms.
struct XML_LUN_R_INFO : LUN_R_INFO {
    uint32_t version = 0;
};
