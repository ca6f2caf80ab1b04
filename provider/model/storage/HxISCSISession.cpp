// iSCSI sessions and their connection: negotiated values, CHAP presence and digests from the
// kernel's iSCSI transport class in sysfs, counters from "iscsiadm -m session -r N -s" (within a
// reading call, from one "iscsiadm -m session -s" of every session).
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnCallReading.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/model/storage/storage_tool.h"

namespace {

// State behind HxISCSIConnection. The id is known at construction; the authentication method and
// digests arrive later through SetData, when the owning session has read sysfs.
class HxISCSIConnectionImp : public HxQarnObjImp {
public:
    HxISCSIConnectionImp(HxQarnObj* api, uint64_t id) : HxQarnObjImp(api) { mInfo.ConnectionId = id; }
    ISCSI_CONNECTION_R_INFO mInfo;
};


// State behind HxISCSISession. The constructor copies the arguments and reads sysfs once, so the
// negotiated values are a snapshot, while GetStats asks for fresh counters when called.
class HxISCSISessionImp : public HxQarnObjImp {
public:
    HxISCSISessionImp(HxQarnObj* api, const ISCSI_SESSION_ARGS& a) : HxQarnObjImp(api), mArgs(a) {
        mInfo.SessionId = a.SessionId;
        mInfo.SessionId2 = a.SessionId2;
        mInfo.CurrentConnections = a.HasConnection ? 1 : 0;
        mInfo.ScsiBus = a.ScsiBus;
        mInfo.ScsiTarget = a.ScsiTarget;
        mInfo.TargetName = a.TargetName;
        // Neither time is read from sysfs below, so both keep all ones instead of a value that
        // looks negotiated.
        mInfo.DefaultTimeToWait = 0xFFFFFFFF;
        mInfo.DefaultTimeToRetain = 0xFFFFFFFF;
        if (a.IsIPv4) {
            mInfo.InitiatorPortal.IPv4Address = a.InitiatorIPv4;
            mInfo.TargetPortal.IPv4Address = a.TargetIPv4;
        } else {
            std::memcpy(mInfo.InitiatorPortal.IPv6Address, a.InitiatorIPv6, 16);
            std::memcpy(mInfo.TargetPortal.IPv6Address, a.TargetIPv6, 16);
        }
        mInfo.InitiatorPortal.Port = a.InitiatorPort;
        mInfo.TargetPortal.Port = a.TargetPort;
        // Created before ReadSysfs runs, since that passes the digests on to it. With no
        // connection the pointer stays null, and GetConnectionCount then gives 0.
        if (a.HasConnection) mpConnection = new HxISCSIConnection(a.ConnectionId);
        // With a second id both parts are in hex, without it the id is plain decimal: SessionId 10
        // with SessionId2 31 gives "1f-a", and SessionId 10 alone gives "10".
        if (a.SessionId2 != 0)
            mId.Format("%llx-%llx", static_cast<unsigned long long>(a.SessionId2),
                       static_cast<unsigned long long>(a.SessionId));
        else
            mId.Format("%llu", static_cast<unsigned long long>(a.SessionId));
        // Fills the sysfs directories that ReadSysfs builds its paths from, so it has to come
        // first.
        HxUtility::getISCIDistroProperties(HxUtility::getDistroType(), mPlatform);
        ReadSysfs();
    }
    ~HxISCSISessionImp() override { delete mpConnection; }

    // Reads stop at the first attribute that cannot be read. Values stored before it remain, later
    // ones keep what they had, and the connection gets no data at all, because SetData is the last
    // step. The order of the reads therefore decides what survives a partial failure.
    void ReadSysfs() {
        QarnStringT<char> dir;
        dir.Format("%s/session%llu", mPlatform.SessionClassDir.c_str(), static_cast<unsigned long long>(mArgs.SessionId));
        char line[512];
        // On a failed read the value is left alone and false is returned; text that is not a
        // number parses as 0.
        auto number = [&](const char* name, int64_t& value) {
            if (!HxUtility::readLine(dir, name, line, sizeof line)) return false;
            value = std::strtoll(line, nullptr, 10);
            return true;
        };
        int64_t v = 0;
        if (!number("initial_r2t", v)) return;
        mInfo.InitialR2T = v != 0;
        if (!number("immediate_data", v)) return;
        mInfo.ImmediateData = v != 0;
        if (!number("max_outstanding_r2t", v)) return;
        mInfo.MaxOutstandingR2T = static_cast<uint32_t>(v);
        if (!number("first_burst_len", v)) return;
        mInfo.FirstBurstLength = static_cast<uint32_t>(v);
        if (!number("max_burst_len", v)) return;
        mInfo.MaxBurstLength = static_cast<uint32_t>(v);
        if (!number("data_seq_in_order", v)) return;
        mInfo.DataSequenceInOrder = v != 0;
        if (!number("data_pdu_in_order", v)) return;
        mInfo.DataPDUInOrder = v != 0;
        // The error recovery level the session negotiated ("erl"); recovery_tmo is a time-out.
        if (!number("erl", v)) return;
        mInfo.ErrorRecoveryLevel = static_cast<uint8_t>(v);
        bool present[4] = {};
        const char* const chap[] = {"username", "password", "username_in", "password_in"};
        // Presence is judged from the text of the attribute, not from the file being there; a file
        // that cannot be read ends the whole read.
        for (int i = 0; i < 4; ++i) {
            if (!HxUtility::readLine(dir, chap[i], line, sizeof line)) return;
            present[i] = hxmodel::IsChapValuePresent(line);
        }
        const uint32_t method = hxmodel::ChapMethod(present[0], present[1], present[2], present[3]);
        QarnStringT<char> conn;
        // Connection 0 of the session is the one looked at: session 3 gives "connection3:0".
        conn.Format("%s/connection%llu:0", mPlatform.ConnectionClassDir.c_str(),
                    static_cast<unsigned long long>(mArgs.SessionId));
        if (!HxUtility::readLine(conn, "data_digest", line, sizeof line)) return;
        const uint8_t data = hxmodel::DigestFlag(line);
        if (!HxUtility::readLine(conn, "header_digest", line, sizeof line)) return;
        const uint8_t header = hxmodel::DigestFlag(line);
        // The data digest is read first, but SetData takes the header digest before it. Both are
        // uint8_t, so the compiler would not catch a swap.
        if (mpConnection) mpConnection->SetData(method, header, data);
    }

    // Returns 1 only when there is no host. A target that is no longer held has nothing to remove
    // the session from, and that counts as success.
    int DetachFromTarget() {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host) return 1;
        // The object the session was told to, as held: a model refresh drops the devices (and so
        // their sessions) after it marked the records stale, and reading every target's records
        // again for each session it drops cost the refresh the whole database.
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        if (host->GetHeldISCSITarget(mArgs.TargetName, target) == 0)
            target->RemoveSession(mArgs.SessionId, mArgs.SessionId2);
        return 0;
    }

    // This session's part of the statistics of every session, as one reading call lists them
    // once for all its sessions (one program per session made a walk of the statistics view
    // cost a program start per session); false outside such a call, or when the listing does not
    // name the session.
    bool StatsOfAll(std::string& part) const {
        // Current() is 0 outside a reading call, where no shared listing is used and GetStats runs
        // the tool for this session alone.
        if (qarn_call_reading::Current() == 0) return false;
        const auto run = hxmodel::RunToolOncePerReading({"iscsiadm", "-m", "session", "-s"});
        if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output)) return false;
        static const std::string kHead = "Stats for session [sid: ";
        // The trailing comma ends the number, so session 1 does not match the heading of session
        // 12.
        const std::string head = kHead + std::to_string(mArgs.SessionId) + ",";
        // The newline ties the match to the start of a line, and the increment then steps over it.
        // A heading at the very start of the output has no newline before it and is checked
        // separately.
        size_t at = run.output.rfind('\n' + head);
        if (at != std::string::npos) ++at;
        else if (run.output.compare(0, head.size(), head) == 0) at = 0;
        else return false;
        // The search needs a newline before the heading, so it cannot match this session's own
        // heading at the start position. The part keeps that newline: from 100 with the next
        // heading's newline at 400, the length is 301. The last session runs to the end of the
        // output.
        const size_t end = run.output.find('\n' + kHead, at);
        part = run.output.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        return true;
    }

    // The six counters come from one statistics listing, read once.
    int GetStats(ISCSI_SESSION_STATS_INFO& info) {
        info.SessionId = info.BytesSent = info.BytesReceived = info.PDUCommandsSent = info.PDUResponsesReceived = 0;
        info.DigestErrors = info.ConnectionTimeoutErrors = info.FormatErrors = 0;
        info.Valid = 0;
        if (!dynamic_cast<HxISCSIDevice*>(GetParent())) return 1;
        hxmodel::ToolRun run;
        // StatsOfAll writes to the output only when it succeeds, and it has already checked the
        // run, so started and status are set to match a good run. Otherwise the tool is run for
        // this session.
        if (StatsOfAll(run.output)) {
            run.started = true;
            run.status = 0;
        } else {
            run = hxmodel::RunTool({"iscsiadm", "-m", "session", "-r", std::to_string(mArgs.SessionId), "-s"});
        }
        const bool ok = run.started && !hxmodel::IsIscsiadmFailure(run.status, run.output);
        // Paired by index with the names below; both arrays and the loop bound of 6 must change
        // together.
        uint64_t* const fields[] = {&info.BytesSent,           &info.BytesReceived, &info.PDUCommandsSent,
                                    &info.PDUResponsesReceived, &info.DigestErrors, &info.ConnectionTimeoutErrors};
        const char* const names[] = {"txdata_octets:", "rxdata_octets:", "scsicmd_pdus:",
                                     "scsirsp_pdus:",  "digest_err:",    "timeout_err:"};
        bool all = ok;
        for (int i = 0; i < 6 && all; ++i) {
            std::string value;
            // The first missing name stops the loop: without "scsicmd_pdus:" the two octet
            // counters are kept, and the other four stay 0.
            const std::string line = hxmodel::FilterLines(run.output, names[i]);
            if (line.empty() || !hxmodel::ValueAfterLast(line, ':', value)) {
                all = false;
                break;
            }
            *fields[i] = std::strtoull(value.c_str(), nullptr, 10);
        }
        // The listing is not searched for this counter. It gets all ones once the six others were
        // read, and stays 0 if one of them was not.
        if (all) info.FormatErrors = ~0ull;
        QarnStringT<char> address;
        if (mArgs.IsIPv4)
            IPv4NumToStr(mInfo.TargetPortal.IPv4Address, address);
        else
            IPv6NumToStr(mInfo.TargetPortal.IPv6Address, address);
        // Uses the portal address of the family the constructor filled in, giving "address,target
        // name".
        info.Session.Format("%s,%s", address.c_str(), mArgs.TargetName.c_str());
        info.SessionId = mArgs.SessionId;
        info.Valid = 1;
        return 0;
    }

    ISCSI_SESSION_ARGS mArgs;
    ISCSI_SESSION_R_INFO mInfo;
    QarnStringT<char> mId;
    // Owned by this object and deleted in its destructor; null when the session was created
    // without a connection.
    HxISCSIConnection* mpConnection = nullptr;
    ISCSI_PLATFORM_INFO mPlatform;
};

}  // namespace

HxISCSIConnection::HxISCSIConnection(uint64_t id) : HxQarnObj(new HxISCSIConnectionImp(this, id)) {}
// Called from the session's ReadSysfs once all attributes were read; until then the record holds
// just the connection id.
void HxISCSIConnection::SetData(uint32_t authMethod, uint8_t headerDigest, uint8_t dataDigest) {
    auto* imp = static_cast<HxISCSIConnectionImp*>(mpObjImp);
    if (!imp) return;
    imp->mInfo.AuthMethod = authMethod;
    imp->mInfo.HeaderDigest = headerDigest;
    imp->mInfo.DataDigest = dataDigest;
}
int HxISCSIConnection::GetISCSIConnectionInfo(ISCSI_CONNECTION_R_INFO& info) {
    return Forward<HxISCSIConnectionImp>("HxISCSIConnectionImp", "HxISCSIConnection", __func__, 6,
                                         [&](HxISCSIConnectionImp& imp) {
                                             info = imp.mInfo;
                                             return 0;
                                         });
}

HxISCSISession::HxISCSISession(const ISCSI_SESSION_ARGS& args) : HxQarnObj(new HxISCSISessionImp(this, args)) {}
// The pointer refers to mId, which is set once in the constructor, so it must not be used after
// the session object is gone.
const char* HxISCSISession::GetId() { HX_FORWARD(HxISCSISessionImp, HxISCSISession, "", mId.c_str()); }
const char* HxISCSISession::GetIface() { HX_FORWARD(HxISCSISessionImp, HxISCSISession, "", mArgs.Iface.c_str()); }
unsigned HxISCSISession::GetConnectionCount() {
    HX_FORWARD(HxISCSISessionImp, HxISCSISession, 0u, mpConnection ? 1u : 0u);
}
// The index is ignored because a session holds at most one connection. With none, the result is 1
// and the holder is left as it was.
int HxISCSISession::GetConnection(unsigned short, VyxAutoRefCountObjPtr<HxISCSIConnection>& holder) {
    return Forward<HxISCSISessionImp>("HxISCSISessionImp", "HxISCSISession", __func__, 6, [&](HxISCSISessionImp& imp) {
        if (!imp.mpConnection) return 1;
        holder = imp.mpConnection;
        return 0;
    });
}
int HxISCSISession::DetachFromTarget() { HX_FORWARD(HxISCSISessionImp, HxISCSISession, 6, DetachFromTarget()); }
// Copies the values read at construction; a later change in sysfs shows up only in a newly created
// session object.
int HxISCSISession::GetISCSISessionInfo(ISCSI_SESSION_R_INFO& info) {
    return Forward<HxISCSISessionImp>("HxISCSISessionImp", "HxISCSISession", __func__, 6, [&](HxISCSISessionImp& imp) {
        info = imp.mInfo;
        return 0;
    });
}
int HxISCSISession::GetISCSISessionStats(ISCSI_SESSION_STATS_INFO& info) {
    HX_FORWARD(HxISCSISessionImp, HxISCSISession, 6, GetStats(info));
}
