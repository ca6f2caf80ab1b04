// Requests over the iSCSI side of the storage model: send-targets portals, static targets and
// iSNS servers, logins and logouts, persistent logins, targets with their LUNs, sessions, and the
// device's negotiation defaults, iface files and ping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "provider/serviceapi/structs/iscsi_records.h"
#include "provider/serviceapi/requests/passthru_requests.h"

// Send-targets portals (send_target_requests.cpp).
QVU_PASSTHRU_REQUEST(AddIScsiSendTargetPortal, XML_ISCSI_LOGIN_OPTIONS mOptions{}; XML_ISCSI_PORTAL mPortal{};)
QVU_PASSTHRU_REQUEST(RemoveIScsiSendTargetPortal, XML_ISCSI_PORTAL mPortal{};)
QVU_PASSTHRU_REQUEST(RefreshIScsiSendTargetPortal, XML_ISCSI_PORTAL mPortal{};)
QVU_PASSTHRU_REQUEST(ReportIScsiSendTargetPortals, std::vector<XML_ISCSI_TARGET_PORTAL> mPortals;)

// Static targets and iSNS servers under the whole-store lock (static_target_requests.cpp).
QVU_PASSTHRU_REQUEST(AddIScsiStaticTarget, QarnStringT<char> mName; QarnStringT<char> mAlias; bool mPersist = false;
                     std::vector<XML_ISCSI_PORTAL> mPortals; QarnStringT<char> mIface;)
QVU_PASSTHRU_REQUEST(RemoveIScsiStaticTarget, QarnStringT<char> mName;)
QVU_PASSTHRU_REQUEST(AddISNSServer, QarnStringT<char> mAddress;)
QVU_PASSTHRU_REQUEST(RemoveISNSServer, QarnStringT<char> mAddress;)
QVU_PASSTHRU_REQUEST(RefreshISNSServer, QarnStringT<char> mAddress;)
QVU_PASSTHRU_REQUEST(ReportISNSServerList, std::vector<std::string> mServers;)

// Logins, logouts and persistent logins (login_requests.cpp).
QVU_PASSTHRU_REQUEST(LoginIScsiTarget, QarnStringT<char> mTargetId; XML_ISCSI_PORTAL mPortal{};
                     XML_ISCSI_LOGIN_OPTIONS mOptions{}; bool mPersistent = false; bool mPortalNamed = false;)
QVU_PASSTHRU_REQUEST(LogoutIScsiTarget, XML_ISCSI_UNIQUE_SESSION_ID mSession{};)
QVU_PASSTHRU_REQUEST(RemoveIScsiPersistentTarget, std::vector<XML_PERSISTENT_ISCSI_LOGIN_INFO> mLogins;
                     QarnStringT<char> mTargetId;)
QVU_PASSTHRU_REQUEST(ReportIScsiPersistentLogins, std::vector<XML_PERSISTENT_ISCSI_LOGIN_INFO> mLogins;
                     QarnStringT<char> mTargetId;)

// Targets with portals and LUNs, a device's sessions (session_requests.cpp).
QVU_PASSTHRU_REQUEST(GetiSCSITargetPortalAndLuns, QarnStringT<char> mTargetId; std::vector<XML_ISCSI_PORTAL> mPortals;
                     std::vector<XML_LUN_R_INFO> mLuns;)
QVU_PASSTHRU_REQUEST(GetSessionsOnIScsiDevice, std::vector<XML_ISCSI_SESSION_INFO> mSessions;)

// The device's negotiation defaults, iface files and ping (initiator_requests.cpp).
QVU_PASSTHRU_REQUEST(GetiSCSINegotiationSettings, QarnStringT<char> mHbaInstanceName; XML_ISCSI_NEGOTIATION_INFO mInfo{};)
QVU_PASSTHRU_REQUEST(GetIScsiHbaIfaceFiles, std::vector<XML_ISCSI_IFACE_INFO> mIfaces;)
QVU_PASSTHRU_REQUEST(ISCSIPing, std::uint32_t mCount = 0; std::uint32_t mSize = 0; std::uint32_t mTimeOut = 0;
                     QarnStringT<char> mAddress;)
