// QARN_iSCSIConfigurationService: the one place through which a CIM client changes the host's
// iSCSI initiator side. Administrators only, one call at a time; every text that reaches
// iscsiadm is checked first, and secrets never leave the call.
#include <strings.h>

#include <cstring>
#include <memory>

#include "provider/core/embedded_argument.h"
#include "provider/core/support/QarnCounter.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/model/system/HxUtility.h"
#include "provider/cim/storage/iSCSIDiscoveryPortalGroup.h"
#include "provider/cim/storage/iSCSITargetProtocolEndpoint.h"
#include "provider/cim/storage/iSCSISession.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/core/concrete_job.h"
#include "provider/cim/storage/general_configuration.h"
#include "provider/cim/host_reboot.h"
#include "provider/cim/host_source_stamp.h"
#include "provider/cim/job_model_hold.h"
#include "provider/cim/storage/service_admission.h"
#include "provider/cim/storage/service_calls.h"
#include "provider/cim/storage/storage_view.h"
#include "src/common/iscsiadm/login_chap.h"
#include "src/common/tcpip/iface_results.h"
#include "src/common/tcpip/tcpip_limits.h"

namespace storage {

namespace iscsi_configuration_service {
namespace {

using hxmodel::IsSingleLineValue;
using hxmodel::IsValidIfaceName;
using hxmodel::IsValidTargetName;

enum Result : std::uint32_t { DONE = 0, DEVICE_GONE = 2, FAILED = 3, BAD_PARAMETER = 4, BUSY = 5, JOB_STARTED = 4096 };
constexpr int kRestartNeeded = 23;  // the model applied the configuration; the host must restart
constexpr unsigned kMaxAddress = 127;   // the model takes the address in a 128-byte buffer
constexpr unsigned kMaxChapSecret = 256;

QarnCounter& InProgress() {
    static QarnCounter counter(0);
    return counter;
}

// Names, aliases and user names go to iscsiadm as single arguments: none may look like an option
// or break a record line.
bool IsPlainText(const QarnString& text) { return text.c_str()[0] != '-' && IsSingleLineValue(text.c_str()); }
bool IsTargetName(const QarnString& name) { return IsValidTargetName(name.c_str()) && IsPlainText(name); }

void MarkPending() {
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->setRefreshPending();
}

// A static target's add or removal changed the host's target list in the model itself: once its
// writes have ended, that one target is read again from its records, its endpoint is brought into
// or out of the endpoint view, and the other views are built again from the model at their next
// use, so the read after the write costs no rebuild of the model (which would wait for every
// running self test's work on it), nor a new instance of every other target's endpoint. The model
// is read again whole when anything besides this target's records changed meanwhile, or the
// target cannot be read.
void ShowTargetChange(HxHost& host, host_source_stamp::OwnTargetChange& change, const QarnString& name, bool done) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    if (!c) return;
    if (change.End() && done && host.ReadISCSITargetAgain(name.c_str()) == 0)
        c->RefreshViews([&](const char* cls, VyxCIMClassInstances& view) {
            namespace endpoint = storage::iscsi_target_protocol_endpoint;
            return std::strcmp(cls, endpoint::kClass) == 0 && endpoint::ShowTarget(view, host, name.c_str());
        });
    else
        c->setRefreshPending();
}

// The instance of that class filed under that key exists (its collection enumerated when due).
bool InstanceExists(const char* cls, const char* key) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* collection = c ? c->GetInstanceProvider(cls) : nullptr;
    InstanceRef inst(collection ? collection->GetInstance(key) : nullptr);
    return static_cast<bool>(inst);
}

// A reference argument to an instance of `cls` and the value of its key `keyName`.
bool ReadReference(const CMPIArgs* in, const char* name, const char* cls, const char* keyName, QarnString& key) {
    CMPIObjectPath* path = nullptr;
    QarnString pathClass;
    return VyxCmpiProviderUtil::GetMethodParam(in, name, path) && path &&
           VyxCmpiProviderUtil::GetRefClassName(path, pathClass) && strcasecmp(pathClass.c_str(), cls) == 0 &&
           VyxCmpiProviderUtil::GetRefKey(path, keyName, key);
}

// Initiator: a QARN_SCSIProtocolController whose device resolves and whose instance exists.
bool ReadInitiator(const CMPIArgs* in, DeviceOwners& o, QarnString& deviceId) {
    return ReadReference(in, "Initiator", "QARN_SCSIProtocolController", "DeviceID", deviceId) &&
           FindISCSIDevice(deviceId.c_str(), o) && InstanceExists("QARN_SCSIProtocolController", deviceId.c_str());
}

// An iface file name must be one of the device's iface files.
bool IsIfaceOf(HxISCSIDevice& device, const QarnString& iface) {
    if (!IsValidIfaceName(iface.c_str())) return false;
    std::map<QarnString, QarnString> ifaces;
    return device.GetIfaceAddresses(ifaces) == 0 && ifaces.count(iface) != 0;
}

template <class T>
bool Read(const CMPIArgs* in, const char* name, T& out) {
    return VyxCmpiProviderUtil::GetMethodParam(in, name, out);
}

// defersRebuild false for a job that keeps its own build of the model (JobModelHold).
VyxAutoDataObjLock PortLock(DeviceOwners& o, bool defersRebuild = true) {
    return VyxAutoDataObjLock(o.port->GetId(), 0, nullptr, defersRebuild);
}

std::uint32_t AddDiscoveryPortalGroup(const CMPIArgs* in) {
    QarnString address, iface, deviceId;
    std::uint16_t port = 0;
    if (!Read(in, "TargetAddress", address) || !Read(in, "PortNumber", port) || !Read(in, "IfaceFileName", iface))
        return BAD_PARAMETER;
    DeviceOwners o;
    if (!ReadInitiator(in, o, deviceId)) return BAD_PARAMETER;
    // An empty iface file name leaves the choice to the device (its address-from-DHCP iface).
    // The portal's domain, as every road that adds a target portal keeps it.
    if (static_cast<unsigned>(address.GetLength()) > kMaxAddress || !IsPlainText(address) ||
        !tcpiplimits::NumberFault(tcpiplimits::kPortalPort, port).empty() ||
        !tcpiplimits::PortalAddressFault(address.c_str()).empty() ||
        (!iface.IsEmpty() && !IsIfaceOf(*o.iscsi, iface)))
        return BAD_PARAMETER;
    VyxAutoDataObjLock lock = PortLock(o);
    if (!lock.IsSuccessful()) return BUSY;
    // No CHAP for discovery portals added here: authentication type 0 and no credentials.
    const QarnString none;
    if (o.iscsi->AddDiscoveryPortal(address, port, 0, none, none, none, none, iface) != 0) return FAILED;
    MarkPending();
    return DONE;
}

std::uint32_t RemoveDiscoveryPortalGroup(const CMPIArgs* in) {
    QarnString key;
    if (!ReadReference(in, "DiscoveryPortal", "QARN_iSCSIDiscoveryPortalGroup", "InstanceID", key) ||
        !InstanceExists("QARN_iSCSIDiscoveryPortalGroup", key.c_str()))
        return BAD_PARAMETER;
    // "<device>_<address>_<port>": device ids may hold "_", addresses never do, so split from the right.
    const std::string text = key.c_str();
    const size_t portAt = text.rfind('_');
    const size_t addressAt = portAt == std::string::npos || portAt == 0 ? std::string::npos : text.rfind('_', portAt - 1);
    if (addressAt == std::string::npos) return BAD_PARAMETER;
    const QarnString deviceId(text.substr(0, addressAt).c_str()), portal(text.substr(addressAt + 1).c_str());
    DeviceOwners o;
    if (!FindISCSIDevice(deviceId.c_str(), o)) return DEVICE_GONE;
    VyxAutoDataObjLock lock = PortLock(o);
    if (!lock.IsSuccessful()) return BUSY;
    QarnString portalId;
    ForEachDiscoveryPortal(*o.iscsi, [&](HxPortal& p, const QarnString& t) {
        if (portalId.IsEmpty() && t == portal.c_str()) portalId = p.GetId();
    });
    if (portalId.IsEmpty() || o.iscsi->RemoveDiscoveryPortal(portalId.c_str()) != 0) return FAILED;
    MarkPending();
    return DONE;
}

std::uint32_t RefreshDiscoveryPortalGroup(const CMPIArgs*) {
    MarkPending();
    return DONE;
}

// The host's target with that name or a LUN of that id; false when unknown.
bool TargetExists(const QarnString& name) {
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (!host) return false;
    if (host.get()->GetISCSITarget(name.c_str(), target, true) == 0 && !target.IsNull()) return true;
    // A LUN id is its target's name, "_" and the LUN number. A target read again since the
    // devices last listed their sessions knows no LUN yet: they tell it of its sessions first.
    const std::string text = name.c_str();
    const size_t at = text.rfind('_');
    if (at == std::string::npos || at == 0 || at + 1 == text.size() ||
        text.find_first_not_of("0123456789", at + 1) != std::string::npos ||
        host.get()->GetISCSITarget(text.substr(0, at).c_str(), target, true) != 0)
        return false;
    BuildDeviceSessions();
    return host.get()->GetISCSITarget(name.c_str(), target, true) == 0 && !target.IsNull();
}

std::uint32_t AddStaticTarget(const CMPIArgs* in) {
    QarnString name, alias, address;
    std::uint32_t socket = 0;
    if (!Read(in, "TargetName", name) || !Read(in, "TargetAlias", alias) || !Read(in, "Address", address) ||
        !Read(in, "Socket", socket))
        return BAD_PARAMETER;
    if (!IsTargetName(name) || !IsPlainText(alias)) return BAD_PARAMETER;
    // The portal's domain: a TCP port, and an address a target can listen at.
    if (!tcpiplimits::NumberFault(tcpiplimits::kPortalPort, socket).empty() ||
        !tcpiplimits::PortalAddressFault(address.c_str()).empty())
        return BAD_PARAMETER;
    if (TargetExists(name)) return FAILED;
    PORTAL_R_INFO portal;
    unsigned ipv4 = 0;
    if (!IsIPv4Addr(address.c_str()) || !IPv4StrToNum(address.c_str(), ipv4)) return BAD_PARAMETER;
    portal.IPv4Address = ipv4;
    portal.Port = socket;
    VyxHostRef host = inventory::Host();
    if (!host) return FAILED;
    HxISCSITarget* added = nullptr;
    host_source_stamp::OwnTargetChange change(name.c_str());
    // A failed add may have left some of its records: the model is read again then.
    const bool done = host.get()->AddISCSIStaticTarget(name.c_str(), alias.c_str(), &portal, 1, added, nullptr) == 0;
    ShowTargetChange(*host.get(), change, name, done);
    return done ? DONE : FAILED;
}

std::uint32_t RemoveStaticTarget(const CMPIArgs* in) {
    QarnString name;
    if (!Read(in, "TargetName", name) || !IsTargetName(name)) return BAD_PARAMETER;
    VyxHostRef host = inventory::Host();
    if (!TargetExists(name)) return FAILED;
    if (!host) return FAILED;
    host_source_stamp::OwnTargetChange change(name.c_str());
    const bool done = host.get()->RemoveISCSIStaticTarget(name) == 0;
    // A removal refused before iscsiadm ran changed nothing; one it refused may have left part.
    ShowTargetChange(*host.get(), change, name, done);
    return done ? DONE : FAILED;
}

std::uint32_t LoginTarget(const CMPIArgs* in) {
    std::uint8_t auth = 0;
    bool headerDigest = false, dataDigest = false, multipath = false, persist = false;
    if (!Read(in, "AuthType", auth) || !Read(in, "UseHeaderDigest", headerDigest) ||
        !Read(in, "UseDataDigest", dataDigest) || !Read(in, "EnableMPIO", multipath) || !Read(in, "Persist", persist))
        return BAD_PARAMETER;
    if (auth > ISCSI_AUTH_MUTUAL_CHAP) return BAD_PARAMETER;
    // A data digest this host's logins go without: the parameter this host cannot take.
    if (dataDigest && !HxUtility::TakesDataDigest()) return BAD_PARAMETER;
    QarnString user, secret, userIn, secretIn, iface;
    if (auth != ISCSI_AUTH_NONE && (!Read(in, "Username", user) || !Read(in, "Password", secret))) return BAD_PARAMETER;
    if (auth == ISCSI_AUTH_MUTUAL_CHAP &&
        (!Read(in, "InitiatorUsername", userIn) || !Read(in, "InitiatorSecret", secretIn) ||
         !Read(in, "ifaceFileName", iface)))
        return BAD_PARAMETER;
    if (auth != ISCSI_AUTH_MUTUAL_CHAP) Read(in, "ifaceFileName", iface);  // taken whenever given
    if (!IsPlainText(user) || !IsPlainText(userIn) || !IsSingleLineValue(secret.c_str()) ||
        !IsSingleLineValue(secretIn.c_str()))
        return BAD_PARAMETER;
    // The login's CHAP domain, as the core's login and the ServiceAPI login keep it.
    if (!qvu::loginchap::ChapFault(auth, user.c_str(), secret.c_str(), userIn.c_str(), secretIn.c_str()).empty())
        return BAD_PARAMETER;
    DeviceOwners o;
    QarnString deviceId, portalId;
    if (!ReadInitiator(in, o, deviceId)) return BAD_PARAMETER;
    if (!iface.IsEmpty() && !IsIfaceOf(*o.iscsi, iface)) return BAD_PARAMETER;
    if (!ReadReference(in, "TargetPortal", "CIM_TCPProtocolEndpoint", "Name", portalId)) return BAD_PARAMETER;
    VyxAutoRefCountObjPtr<HxPortal> portal;
    ForEachTarget(*o.host.get(), [&](HxISCSITarget& target) {
        if (portal.IsNull()) target.GetPortal(portalId.c_str(), portal);
    });
    if (portal.IsNull() || !InstanceExists("CIM_TCPProtocolEndpoint", portalId.c_str())) return BAD_PARAMETER;
    VyxAutoDataObjLock lock = PortLock(o);
    if (!lock.IsSuccessful()) return BUSY;
    if (o.iscsi->LoginToISCSITarget(portal.get(), static_cast<IscsiAuthTypes>(auth), user, secret, userIn, secretIn,
                                    iface, headerDigest, dataDigest, persist, multipath) != 0)
        return FAILED;
    MarkPending();  // the new session's views
    return DONE;
}

std::uint32_t LogoutTarget(const CMPIArgs* in) {
    QarnString sessionId;
    if (!ReadReference(in, "Session", "QARN_iSCSISession", "InstanceID", sessionId)) return BAD_PARAMETER;
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* sessions = c ? c->GetInstanceProvider("QARN_iSCSISession") : nullptr;
    InstanceRef inst(sessions ? sessions->GetInstance(sessionId.c_str()) : nullptr);
    auto* session = dynamic_cast<VyxCIMiSCSISession*>(inst.get());
    DeviceOwners o;
    if (!session || !FindISCSIDevice(session->GetInitiatorID().c_str(), o)) return BAD_PARAMETER;
    VyxAutoDataObjLock lock = PortLock(o);
    if (!lock.IsSuccessful()) return BUSY;
    if (o.iscsi->Logout(sessionId.c_str()) != 0) return FAILED;
    MarkPending();
    return DONE;
}

std::uint32_t SetCHAPSharedSecret(const CMPIArgs* in) {
    std::uint32_t length = 0;
    if (!Read(in, "Length", length)) return BAD_PARAMETER;
    // The data is read and measured before anything is allocated for it.
    std::vector<std::uint8_t> data;
    const bool hasData = Read(in, "Data", data);
    if (length > kMaxChapSecret || (length != 0 && (!hasData || data.size() != length))) return BAD_PARAMETER;
    VyxHostRef host = inventory::Host();
    if (!host) return FAILED;
    const char* buffer = length ? reinterpret_cast<const char*>(data.data()) : nullptr;
    const int rc = host.get()->SetISCSICHAPSharedSecret(buffer, length);
    std::fill(data.begin(), data.end(), 0);
    return rc == 0 ? DONE : FAILED;
}

std::uint32_t RemovePersistentTarget(const CMPIArgs* in) {
    QarnString name;
    if (!Read(in, "TargetName", name) || !IsTargetName(name)) return BAD_PARAMETER;
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (!host || host.get()->GetISCSITarget(name.c_str(), target, true) != 0 || target.IsNull()) return BAD_PARAMETER;
    VyxAutoDataObjLock lock("", 0);
    if (!lock.IsSuccessful()) return BUSY;
    if (target->RemovePersistentLogins() != 0) return FAILED;
    MarkPending();
    return DONE;
}

std::uint32_t PingIPAddress(const CMPIArgs* in, CMPIArgs* out) {
    QarnString address, deviceId;
    std::uint32_t count = 0, size = 0, timeout = 0, received = 0;
    if (!Read(in, "RequestCount", count) || !Read(in, "RequestSize", size) || !Read(in, "Timeout", timeout) ||
        !Read(in, "IpAddress", address))
        return BAD_PARAMETER;
    DeviceOwners o;
    if (!ReadInitiator(in, o, deviceId) || !IsPlainText(address)) return BAD_PARAMETER;
    VyxAutoDataObjLock lock = PortLock(o);
    if (!lock.IsSuccessful()) return BUSY;
    if (o.iscsi->ISCSIPing(address, count, size, timeout, received) != 0) return FAILED;
    VyxCmpiProviderUtil::SetMethodParam(out, "ResponsesReceived", received);
    return DONE;
}

// The device named by a QARN_PortController reference and its current general configuration.
bool ReadPortControllerDevice(const CMPIArgs* in, DeviceOwners& o, QarnString& deviceId,
                              ISCSI_GENERAL_CFG_EX_INFO& current) {
    return ReadReference(in, "iSCSIDevice", "QARN_PortController", "DeviceID", deviceId) &&
           FindISCSIDevice(deviceId.c_str(), o) && o.iscsi->GetGeneralCfgInfo(current) == 0;
}

std::uint32_t GetGeneralConfiguration(const CMPIArgs* in, CMPIArgs* out) {
    DeviceOwners o;
    QarnString deviceId;
    ISCSI_GENERAL_CFG_EX_INFO current;
    if (!ReadPortControllerDevice(in, o, deviceId, current)) return BAD_PARAMETER;
    VyxCmpiProviderUtil::SetMethodParam(out, "CurrentConfiguration", WriteGeneralConfig(current));
    return DONE;
}

// What SetGeneralConfiguration hands its worker; the worker owns it once started.
struct ConfigJobRequest {
    bool noReboot = false;
    QarnString deviceId, jobId;
    ISCSI_GENERAL_CFG_EX_INFO config;
};

// What the worker's turn on the model came to: the state the job ends in, its error and text.
struct ConfigOutcome {
    JobState state = JS_Exception;
    unsigned error = 0;
    QarnString text;
    bool textDescribesError = false;  // the text is also the job's error description
    bool restartNeeded = false;
};

// Why the model did not apply one iface entry: its per-iface result code in the job's words.
QarnString IfaceRefusal(const QarnString& iface, unsigned change, unsigned code) {
    const char* verb = change == 3 ? "deleted" : change == 2 ? "created" : "updated";
    QarnString text;
    if (code == ifaceresult::kInUse || code == ifaceresult::kSessionsMustLogOut)
        text.Format("The iface %s was not %s: a session is using it; log the session out first.", iface.c_str(), verb);
    else if (code == ifaceresult::kMtuRefused)
        text.Format("The iface %s was not %s: the network interface refused the MTU.", iface.c_str(), verb);
    else if (code == ifaceresult::kMtuProgramMissing)
        text.Format("The iface %s was not %s: %s, the program that sets the network interface's MTU, is missing on "
                    "this host; the interface was not asked.",
                    iface.c_str(), verb, ifaceresult::kMtuProgram);
    else if (code == ifaceresult::kIfaceProgramMissing)
        text.Format("The iface %s was not %s: %s, the program that writes open-iscsi's ifaces, is missing on this host.",
                    iface.c_str(), verb, ifaceresult::kIfaceProgram);
    else
        text.Format("The iface %s was not %s: iscsiadm refused the change (code %u).", iface.c_str(), verb, code);
    return text;
}

// Applies the configuration under the port lock. Every reference into the model and the lock
// are given back on return, before the job is ended: a caller that sees the job completed finds
// the model free to refresh and the new setting in the views at once.
ConfigOutcome ApplyConfig(const ConfigJobRequest& request, VyxCIMConcreteJob& job, JobModelHold& model) {
    ConfigOutcome outcome;
    DeviceOwners o;
    ISCSI_GENERAL_CFG_EX_INFO scratch;
    if (!FindISCSIDevice(request.deviceId.c_str(), o) || o.iscsi->GetGeneralCfgInfo(scratch) != 0) {
        outcome.error = ES_AccessDenied;
        outcome.text.Format("device %s cannot be accessed.", request.deviceId.c_str());
        return outcome;
    }
    model.Keep(o.host);
    // The port's lock keeps its writers off, in every build of the model; it puts no rebuild off.
    VyxAutoDataObjLock lock = PortLock(o, false);
    if (!lock.IsSuccessful() || o.function->IsInDiag()) {
        outcome.error = ES_DeviceBusy;
        outcome.text.Format("device %s is busy.", request.deviceId.c_str());
        return outcome;
    }
    OffModel([&] { ShowJobState(job, JS_Running); });
    IFACE_RESULT_MAP results;
    const int rc = OnHardware([&] { return o.iscsi->SetGeneralCfgInfo(request.config, results); });
    // A rebuild beside the change may have read the ifaces half written: the views are read again
    // before the job shows its end.
    MarkPending();
    job.SetJobProgress(100);
    const bool done = rc == 0 || rc == kRestartNeeded;
    outcome.state = done ? JS_Completed : JS_Exception;
    outcome.error = done ? 0u : static_cast<unsigned>(rc);
    outcome.restartNeeded = rc == kRestartNeeded;
    // The model applies every iface it can and answers per iface: one it refused fails the job,
    // naming that iface, while the changes it made to the others stay.
    if (done) {
        for (const auto& [name, code] : results) {
            if (code == 0) continue;
            const auto entry = request.config.IFACES.find(name);
            const unsigned change = entry == request.config.IFACES.end() ? 0u : entry->second.ModifiedState;
            if (outcome.error == 0) outcome.error = code;
            if (!outcome.text.IsEmpty()) outcome.text += " ";
            outcome.text += IfaceRefusal(name, change, code);
        }
        if (outcome.error != 0) outcome.state = JS_Exception, outcome.textDescribesError = true;
    }
    return outcome;
}

// The worker: applies the configuration, records the outcome in the job and restarts the host
// when the model asks for it, unless the caller said not to.
void* ConfigWorker(void* argument) {
    WorkerAdmission admission(InProgress());
    std::unique_ptr<ConfigJobRequest> request(static_cast<ConfigJobRequest*>(argument));
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    // The job works on the model under its hold, but for its calls on iscsiadm and the host
    // (OnHardware) and its job's file writes (OffModel: they touch only the job, which it holds):
    // no rebuild waits for it or is put off.
    auto model = std::make_unique<JobModelHold>();
    VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider("CIM_ConcreteJob") : nullptr;
    InstanceRef held(jobs ? jobs->GetInstance(request->jobId.c_str()) : nullptr);
    if (auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get())) {  // a vanished job: the model stays untouched
        OffModel([&] { ShowJobState(*job, JS_Starting); });
        const ConfigOutcome outcome = ApplyConfig(*request, *job, *model);
        admission.Release();
        OffModel([&] {
            if (outcome.textDescribesError) EndJobSaying(*job, outcome.state, outcome.error, outcome.text.c_str());
            else EndJob(*job, outcome.state, outcome.error, outcome.text.IsEmpty() ? nullptr : outcome.text.c_str());
        });
        // Only once the completed job is on disk.
        if (outcome.restartNeeded && !request->noReboot) OnHardware([] { return host_reboot::RebootSystem(); });
    }
    model.reset();
    if (container) container->DeleteJobThread(request->jobId.c_str(), true);
    return nullptr;
}

// General MTU, VLAN id and router advertisements travel with the record but the model cannot
// apply them: a change to them is refused rather than reported as done, naming the setting and the
// value it keeps (empty when none changes).
std::string DeviceWideChange(const ISCSI_GENERAL_CFG_EX_INFO& wanted, const ISCSI_GENERAL_CFG_EX_INFO& current) {
    const auto kept = [](const char* field, const std::string& value) {
        return "the property " + std::string(field) + " of the embedded QARN_ISCSIGeneralConfig: this method writes the ifaces only, "
               "not the device-wide " + field + "; give the device's own, " + value;
    };
    if (wanted.MTU != current.MTU) return kept("MTU", std::to_string(current.MTU));
    if (wanted.VLANID != current.VLANID) return kept("VlanID", std::to_string(static_cast<std::uint32_t>(current.VLANID)));
    if (wanted.ProcessRouterAdvertisements != current.ProcessRouterAdvertisements)
        return kept("ProcessRouterAdvertisements", current.ProcessRouterAdvertisements ? "true" : "false");
    return {};
}

// Every iface to update or delete is one of the device's existing iface files; the refusal names
// the first that is not (empty when all are).
std::string UnknownIface(const ISCSI_GENERAL_CFG_EX_INFO& wanted, const ISCSI_GENERAL_CFG_EX_INFO& current) {
    for (const auto& [name, iface] : wanted.IFACES)
        if ((iface.ModifiedState == 1 || iface.ModifiedState == 3) && !current.IFACES.count(name))
            return "the property ModifiedState of the embedded QARN_iSCSIFaceInfo: the device has no iface " + std::string(name.c_str()) +
                   " to " + (iface.ModifiedState == 1 ? "update" : "delete") + "; give 2 to create it";
    return {};
}

std::uint32_t SetGeneralConfiguration(const char* nameSpace, const CMPIArgs* in, CMPIArgs* out) {
    auto request = std::make_unique<ConfigJobRequest>();
    QarnString text;
    std::vector<std::uint16_t> options;
    CMPIObjectPath* ref = nullptr;
    if (!VyxCmpiProviderUtil::GetMethodParam(in, "iSCSIDevice", ref) ||
        ReadEmbeddedArgument(in, "ConfigToBeApplied", "QARN_ISCSIGeneralConfig", text) != EmbeddedArgument::Read)
        return BAD_PARAMETER;
    if (Read(in, "Options", options))
        for (std::uint16_t option : options) {
            if (option != 1 && option != 2) return BAD_PARAMETER;
            if (option == 1) request->noReboot = true;
        }
    if (text.IsEmpty()) return BAD_PARAMETER;
    DeviceOwners o;
    ISCSI_GENERAL_CFG_EX_INFO current;
    if (!ReadPortControllerDevice(in, o, request->deviceId, current)) return BAD_PARAMETER;
    std::string why;
    if (!ReadGeneralConfig(text, request->config, why) || !(why = DeviceWideChange(request->config, current)).empty() ||
        !(why = UnknownIface(request->config, current)).empty()) {
        // Refused before any job: the client is told which setting and what it may hold.
        RefuseArgument(("ConfigToBeApplied: " + why).c_str());
        return BAD_PARAMETER;
    }
    const JobStart start{"iSCSIConfigurationService", "QARN_iSCSIConfigurationService", "QARN_PortController",
                        request->deviceId.c_str(), JT_iSCSIConfig, "Failed to create thread for iSCSI config."};
    if (!StartConfigJob(nameSpace, start, request->jobId, InProgress(), ConfigWorker, request.get(), out)) return FAILED;
    request.release();  // the worker owns it now
    return JOB_STARTED;
}

using Method = std::uint32_t (*)(const char* nameSpace, const CMPIArgs* in, CMPIArgs* out);
struct MethodRow {
    const char* name;
    Method run;
};
template <std::uint32_t (*F)(const CMPIArgs*)>
std::uint32_t InOnly(const char*, const CMPIArgs* in, CMPIArgs*) {
    return F(in);
}
template <std::uint32_t (*F)(const CMPIArgs*, CMPIArgs*)>
std::uint32_t InOut(const char*, const CMPIArgs* in, CMPIArgs* out) {
    return F(in, out);
}
const MethodRow kMethods[] = {
    {"AddDiscoveryPortalGroup", InOnly<AddDiscoveryPortalGroup>},
    {"RemoveDiscoveryPortalGroup", InOnly<RemoveDiscoveryPortalGroup>},
    {"RefreshDiscoveryPortalGroup", InOnly<RefreshDiscoveryPortalGroup>},
    {"AddStaticTarget", InOnly<AddStaticTarget>},
    {"RemoveStaticTarget", InOnly<RemoveStaticTarget>},
    {"LoginTarget", InOnly<LoginTarget>},
    {"LogoutTarget", InOnly<LogoutTarget>},
    {"SetCHAPSharedSecret", InOnly<SetCHAPSharedSecret>},
    {"RemovePersistentTarget", InOnly<RemovePersistentTarget>},
    {"GetGeneralConfiguration", InOut<GetGeneralConfiguration>},
    {"SetGeneralConfiguration", SetGeneralConfiguration},
    {"PingIPAddress", InOut<PingIPAddress>},
};

class VyxCIMiSCSIConfigurationService : public ViewInstance {
public:
    VyxCIMiSCSIConfigurationService() : ViewInstance("QARN_iSCSIConfigurationService", "iSCSIConfigurationService") {
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        SetTexts(inst, props, {"Caption", "Description", "ElementName"}, QarnString("iSCSI Configuration Service"));
        Set(inst, props, "OperationalStatus", std::vector<std::uint16_t>{2});
        bool offload = false;
        ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice&) { offload = true; });
        const std::uint16_t operating = !offload ? 1 : InProgress().GetCount() != 0 ? 2 : 16;
        Set(inst, props, "OperatingStatus", operating);
        Set(inst, props, "HealthState", std::uint16_t{5});
        Set(inst, props, "CommunicationStatus", std::uint16_t{1});
        Set(inst, props, "PrimaryStatus", std::uint16_t{1});
        Set(inst, props, "EnabledState", std::uint16_t{2});
        Set(inst, props, "Started", true);
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs* out) override {
        return AnswerServiceCall(ctx, InProgress(), result, [&]() -> std::optional<std::uint32_t> {
            const MethodRow* row = FindMethod(kMethods, method);
            if (!row) return std::nullopt;
            return row->run(nameSpace, in, out);
        });
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    out.push_back(new VyxCIMiSCSIConfigurationService);
    return true;
}

}  // namespace
}  // namespace iscsi_configuration_service

QarnCounter& ISCSIServiceCounter() { return iscsi_configuration_service::InProgress(); }

}  // namespace storage

INVENTORY_COLLECTION(QARN_iSCSIConfigurationService, storage::iscsi_configuration_service::Enumerate);
