// CIM_SoftwareInstallationService: installs a firmware image named by a "file://" or "tftp://"
// URI on the function of a target software identity, in a job whose worker locks the port, runs
// the engine of the adapter's generation and reports the engine's result. With the engine's restore
// word as the extra option, the file is an NVRAM dump (one released from its hold) written back.
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/host_reboot.h"
#include "provider/cim/job_model_hold.h"
#include "provider/cim/model_change.h"
#include "provider/cim/software/image_uri.h"
#include "provider/cim/software/nvram_dump_guard.h"
#include "provider/firmware/FwUpgrade.h"
#include "provider/cim/storage/service_admission.h"
#include "provider/cim/storage/service_calls.h"
#include "provider/cim/software/download_file.h"
#include "provider/cim/software/software_jobs.h"
#include "provider/cim/software/software_model.h"
#include "provider/cim/software/write_back.h"

namespace software {

QarnCounter& InstallCounter() {
    static QarnCounter counter(0);
    return counter;
}

}  // namespace software

namespace software_installation_service {
namespace {

using namespace software;

constexpr std::uint32_t kJobStarted = 4096, kFailed = 2;
constexpr const char* kServiceName = "SoftwareInstallationService";
constexpr const char* kServiceClass = "CIM_SoftwareInstallationService";
constexpr const char* kRebootRequired = "Reboot is required to complete update.";

struct UpdateParams {
    bool mbDownloaded = false;
    int mDownloadLock = -1;  // holds the downloaded image's lock until the image is removed
    bool mbNoReset = false;
    bool mbForce = false;
    bool mbReboot = false;
    bool mbRebootRequired = false;
    QarnString mstrOption;
    QarnString mstrImagePath;
    QarnString mstrSource;  // the image as the URI named it: its path, or the TFTP URI
    QarnString mstrNvramFile;
    QarnString mstrElementClass;
    QarnString mstrElementID;
    QarnString mstrJobID;

    // A downloaded image never outlives its installation, whichever way that ends.
    ~UpdateParams() { RemoveDownloaded(); }
    void RemoveDownloaded() {
        if (mbDownloaded) RemoveDownload(mstrImagePath.c_str(), mDownloadLock);
        mbDownloaded = false;
    }
};

// The option values of the call: the extra option (0x8000) and the iSCSI address family (0x8001).
struct OptionValues {
    QarnString extra;
    QarnString family;
};

bool ReadOptions(const CMPIArgs* in, UpdateParams& p, OptionValues& v) {
    std::vector<std::uint16_t> options;
    std::vector<QarnString> values;
    if (!Util::GetMethodParam(in, "InstallOptions", options)) return false;
    Util::GetMethodParam(in, "InstallOptionsValues", values);
    bool required = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        switch (options[i]) {
        case 2: break;
        case 3: p.mbForce = true; break;
        case 5: required = true; break;
        case 7: p.mbReboot = true; break;
        case 0x8000:
        case 0x8001:
            if (values.empty()) return false;
            (options[i] == 0x8000 ? v.extra : v.family) = i < values.size() ? values[i] : values[0];
            break;
        default: return false;
        }
    }
    return required;
}

bool FoundAfterStart(const QarnString& id, const char* text) { return id.Find(text, 0) > 0; }

// The engines' image option for the identity; false when the identity names no installable image.
bool DeriveImageOption(const QarnString& id, const QarnString& elementId, const OptionValues& v, QarnString& option) {
    struct Row {
        const char* text;
        const char* option;
    };
    static const Row kSimple[] = {
        {"Boot Code Firmware", "-bc"},     {"Bootcode Firmware", "-bc"},   {"MFW Firmware", "-mfw"},
        {"PXE Firmware", "-xrb"},          {"XRB Firmware", "-xrb"},       {"RZP Firmware", "-rzp"},
    };
    static const Row kAfterIscsi[] = {
        {"FCoE Firmware", "-feb"},   {"Inactive Management Firmware", "-mgmt_ia"},
        {"DASH Firmware", "-mgmt"},  {"ASF Firmware", "-mgmt"},
        {"SMASH Firmware", "-mgmt"}, {"Management Firmware", "-mgmt"},
    };
    for (const Row& r : kSimple)
        if (FoundAfterStart(id, r.text)) return option = r.option, true;
    if (FoundAfterStart(id, "ISCSI Firmware")) {
        if (!v.extra.IsEmpty() && strcasecmp(v.extra.c_str(), "-p") != 0) return false;
        static const Row kFamilies[] = {{"ipv4", "-ib"}, {"ipv6", "-ib_ipv6"}, {"ipv4n6", "-ib_ipv4n6"}};
        const Row* family = nullptr;
        for (const Row& r : kFamilies)
            if (strcasecmp(v.family.c_str(), r.text) == 0) family = &r;
        if (!family) return false;
        option = family->option;
        if (!v.extra.IsEmpty()) option += (QarnString(" ") + v.extra).c_str();
        return true;
    }
    for (const Row& r : kAfterIscsi)
        if (FoundAfterStart(id, r.text)) return option = r.option, true;
    const bool ncsi = FoundAfterStart(id, "NCSI Firmware");
    if (ncsi || FoundAfterStart(id, "IPMI Firmware")) {
        Chain c;
        const bool firstGeneration = c.host && c.host.get()->GetPhyAdapter(elementId.c_str(), c.adapter) == 0 &&
                                     !c.adapter.IsNull() && c.adapter->NicType() == HX_NIC_TYPE_KV1;
        option = firstGeneration ? "-asf" : (ncsi ? "-ncsi" : "-ipmi");
        return true;
    }
    for (const char* l2 : {"TVANE Firmware", "CVANE Firmware", "XVANE Firmware", "UVANE Firmware", "L2 Firmware"})
        if (id.Find(l2, 0) >= 0) return option = "-l2t", true;
    if (id.Find("VPD-V0 Firmware", 0) >= 0) return option = "-vpdv0", true;
    if (id.Find("VPD-YB Firmware", 0) >= 0) return option = "-vpdyb", true;
    return false;
}

// The engine's restore word as the extra option (0x8000) writes the file, an NVRAM dump (one moved
// out of the work folder to release its hold), back onto the NIC of any of its firmware identities;
// the identity's own image kind is not used.
bool IsWriteBack(const OptionValues& v) { return strcasecmp(v.extra.c_str(), kFwRestoreKind) == 0; }

bool DeriveOption(const QarnString& id, const QarnString& elementId, const OptionValues& v, QarnString& option) {
    if (!IsWriteBack(v)) return DeriveImageOption(id, elementId, v, option);
    // The identity must name a firmware image; an iSCSI one does whatever its address family.
    OptionValues image = v;
    image.extra.Empty();
    image.family = "ipv4";
    if (!DeriveImageOption(id, elementId, image, option)) return false;
    option = kFwRestoreKind;
    return true;
}

// Whether an installation with the engine's option changes nothing the model holds but the
// adapter's firmware records (versions, VPD): the NIC's boot and PXE images and VPD blocks. Not
// so: the management firmware (the model's controller, its records' flags), the L2 firmware, the
// iSCSI and FCoE boot images (whose devices keep their boot blocks) and a write-back of a whole
// NVRAM dump (addresses, board data).
bool WritesOnlyFirmwareRecords(const QarnString& option) {
    for (const char* only : {"-bc", "-xrb", "-rzp", "-vpdv0", "-vpdyb"})
        if (option == only) return true;
    return false;
}

// The engines' codes of a refusal before anything was written: the adapter could not be locked,
// the NIC is not one the engine updates, the image file is not there.
bool RefusedBeforeWriting(unsigned code) {
    constexpr unsigned kLockFailed = 8, kNotSupported = 16, kNoFile = 63;
    return code == kLockFailed || code == kNotSupported || code == kNoFile;
}

// The engine run: 0 success, 2 failure; a downloaded image is removed either way.
unsigned UpdateFW(HxFunction& function, UpdateParams& p, unsigned& code) {
    const int rc = function.FwUpg(p.mbNoReset, p.mbForce, p.mstrOption.c_str(), p.mstrImagePath.c_str(),
                                  p.mstrNvramFile.c_str(), code);
    p.RemoveDownloaded();
    if (rc == 16) p.mbRebootRequired = true;
    return rc == 0 || rc == 16 ? 0 : 2;
}

// How the engine's run ended, and what it left of the dump.
struct EngineEnd {
    unsigned rc = 0;    // 0 success, 2 failure
    unsigned code = 0;  // the engine's own code
    bool firstGeneration = false;  // the first generation's engine, whose marks tell of this run
    bool mixed = false;            // the NVRAM may be left mixed
    bool kept = false;             // the dump is kept for a restore
    std::string reason;            // the engine's error texts of its run
};

// One installation's steps, from the checks before it starts to the end its job shows. What it
// takes (the port's lock, the dump's run lock) goes at the step that lets it go, or with it, in
// the reverse order of their taking.
class Installation {
public:
    Installation(storage::WorkerAdmission& admission, UpdateParams& p, JobModelHold& model, VyxCIMConcreteJob& job)
        : admission_(admission), p_(p), model_(model), job_(job), id_(p.mstrElementID.c_str()),
          dump_(p.mstrNvramFile.c_str()), writeBack_(p.mstrOption == kFwRestoreKind) {}

    void Run() {
        CheckTheStart();
        if (!why_) ClaimTheDump();
        if (!why_ && writeBack_ && c_.function->NicType() == HX_NIC_TYPE_KV1) PlaceTheWriteBackCopy();
        if (!unplaced_.empty()) EndUnplaced();
        else if (why_) EndRefused();
        else Install();
    }

private:
    // The function, its port's lock, its driver and whether it is in a self test. The port's lock
    // keeps its writers off, in every build of the model; it puts no rebuild off (the job keeps
    // its own build).
    void CheckTheStart() {
        const bool found = FindFunction(id_, c_) && c_.function->GetFunctionInfo(info_) == 0;
        if (!found) {
            refusal_ = ES_AccessDenied, why_ = "cannot be started because device cannot be accessed.";
        } else if (lock_ = std::make_unique<VyxAutoDataObjLock>(c_.port->GetId(), 0, nullptr, false); !lock_->IsSuccessful()) {
            refusal_ = ES_DeviceBusy, why_ = "cannot be started because device is busy.";
        } else if (!info_.DriverLoaded) {
            refusal_ = ES_DriverNotLoaded, why_ = "cannot be started because driver is not loaded.";
        } else if (c_.function->IsInDiag()) {
            refusal_ = ES_DeviceBusy, why_ = "cannot be started because device is busy.";
        }
    }

    // The one dump file: an earlier installation's dump that was never restored is kept, and
    // one whose update runs in another process is that process's. The lock is held until the
    // dump's fate is settled.
    void ClaimTheDump() {
        running_ = std::make_unique<DumpRunLock>(dump_);
        owner_ = OwnerOf(c_, info_, id_, p_.mstrJobID.c_str());
        const DumpClaim claim = ClaimDump(dump_, owner_, *running_, held_);
        if (claim == DumpClaim::Held) refusal_ = ES_DeviceBusy, why_ = held_.c_str();
        if (claim == DumpClaim::Failed) refusal_ = ES_AccessDenied, why_ = held_.c_str();
        if (claim != DumpClaim::Claimed) running_.reset();
    }

    // A write-back onto a first-generation NIC writes from a copy of its own, which takes the
    // dump's place (the hold of a cut update) before anything is written; the file is read and
    // matched against the NIC first. A refusal here wrote nothing.
    void PlaceTheWriteBackCopy() {
        unplaced_ = PlaceWriteBackCopy(p_.mstrImagePath.c_str(), p_.mstrSource.c_str(), dump_, owner_);
        p_.RemoveDownloaded();
        if (unplaced_.empty()) p_.mstrImagePath = dump_.c_str();
    }

    void EndUnplaced() {
        ReleaseDump(dump_, false);
        running_.reset();
        lock_.reset();
        admission_.Release();
        const QarnString text = UnchangedText(unplaced_);
        OffModel([&] { storage::EndJob(job_, JS_Exception, ES_FwUpgradeFailed, text.c_str()); });
    }

    void EndRefused() {
        QarnString text;
        text.Format("UpgradeFW on %s [%s]", id_, why_);
        // The port and the service are let go before the job shows its end, so that a client
        // that saw the end may use them at once; the image fetched for it goes first, as after
        // an engine run, so that the client finds nothing of the installation left.
        p_.RemoveDownloaded();
        lock_.reset();
        admission_.Release();
        OffModel([&] { storage::EndJob(job_, JS_Exception, refusal_, text.c_str()); });
    }

    void Install() {
        model_.Keep(c_.host);  // the dump's owner was read through it
        OffModel([&] { storage::ShowJobState(job_, JS_Running); });
        const EngineEnd end = RunTheEngine();
        TellTheModel(end);
        // The port stays held for a restart of the host, as the other port jobs keep it.
        if (!(end.rc == 0 && p_.mbReboot)) lock_.reset();
        admission_.Release();
        // The end is written with the model let go: the texts are made first, the job alone
        // is written.
        const QarnString text = EndText(end);
        OffModel([&] {
            if (end.rc != 0) storage::EndJobSaying(job_, JS_Exception, ES_FwUpgradeFailed, text.c_str());
            else storage::EndJob(job_, JS_Completed, ES_NoError, text.IsEmpty() ? nullptr : text.c_str());
        });
        // The job is on disk before the host goes down.
        if (end.rc == 0 && p_.mbReboot && !OnHardware([] { return host_reboot::RebootSystem(); }))
            OffModel([&] { storage::EndJob(job_, JS_Completed, ES_NoError, kRebootRequired); });
    }

    // The engine's run, and the dump's fate settled after it.
    EngineEnd RunTheEngine() {
        EngineEnd end;
        end.rc = OnHardware([&] { return UpdateFW(*c_.function.get(), p_, end.code); });
        // Only the first generation's engine takes a dump; its marks tell of its last update,
        // which is not this one when the function let none in (8: another update or a self
        // test runs), so they are not read then.
        end.firstGeneration = c_.function->NicType() == HX_NIC_TYPE_KV1 && !(end.rc != 0 && end.code == 8);
        // A write-back takes no dump: its copy stays while the NVRAM may be mixed by it (the
        // file it was made from is the administrator's, and stays).
        end.mixed = end.firstGeneration && FwUpgKv1LeftMixed();
        // Read while the installation is admitted: the next one's engine run replaces it.
        end.reason = end.firstGeneration ? FwUpgKv1Reason() : std::string();
        end.kept = ReleaseDump(dump_, end.firstGeneration && (writeBack_ ? end.mixed : FwUpgKv1DumpNeeded()));
        if (end.kept) NoteKeptDump(dump_, end.code);
        running_.reset();
        job_.SetJobProgress(100);
        return end;
    }

    // The adapter's images changed (or may have, in part): the model is due for a new look
    // before the job shows its end, so a client that sees the end reads the adapter as the
    // update left it. An image of the NIC's own written in full changes only the adapter's
    // firmware records; an engine that refused before writing changed nothing; anything
    // else has the whole model read again.
    void TellTheModel(const EngineEnd& end) {
        if (end.rc == 0 && WritesOnlyFirmwareRecords(p_.mstrOption))
            model_change::FirmwareWritten(*c_.adapter.get());
        else if (end.rc == 0 || end.kept || end.mixed || !RefusedBeforeWriting(end.code))
            model_change::AnyChange();
    }

    // What the job's end says: the engine's failure and what became of the dump or the copy, a
    // restart still needed, or the write-back done.
    QarnString EndText(const EngineEnd& end) const {
        QarnString text;
        if (end.rc != 0) {
            text = p_.mstrOption == "-vpdv0" ? QarnString("Failed to write to VPD-V0") : EngineText(end.code);
            if (end.kept && writeBack_)
                text += KeptCopyText(dump_, p_.mstrSource.c_str());
            else if (end.kept)
                text += KeptDumpText(dump_);
            else if (end.mixed)
                text += writeBack_ ? LostCopyText(dump_, p_.mstrSource.c_str()) : LostDumpText(dump_);
            else if (writeBack_)
                text += UnchangedText(std::string(p_.mstrSource.c_str()) + " was refused before anything was written" +
                                      (end.reason.empty() ? std::string() : ": " + end.reason));
        } else if (p_.mbRebootRequired && !p_.mbReboot) {
            text = kRebootRequired;
        } else if (writeBack_) {
            text = WriteBackText(p_.mstrSource.c_str(), true).c_str();
        }
        return text;
    }

    storage::WorkerAdmission& admission_;
    UpdateParams& p_;
    JobModelHold& model_;
    VyxCIMConcreteJob& job_;
    Chain c_;
    FUNCTION_R_INFO info_;
    const char* id_;
    std::unique_ptr<VyxAutoDataObjLock> lock_;
    unsigned refusal_ = ES_NoError;
    const char* why_ = nullptr;  // why the installation cannot start; none when it can
    const std::string dump_;
    std::unique_ptr<DumpRunLock> running_;
    std::string held_;  // who holds the dump, when another does
    DumpOwner owner_;
    const bool writeBack_;
    std::string unplaced_;  // why a write-back's copy could not take the dump's place
};

void* UpdateThread(void* argument) {
    storage::WorkerAdmission admission(InstallCounter());
    std::unique_ptr<UpdateParams> p(static_cast<UpdateParams*>(argument));
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    // The job works on the model under its hold, but for its calls on the adapter and the host
    // (OnHardware: the engine's run, the restart) and its job's file writes (OffModel: they touch
    // only the job, which it holds): no rebuild waits for it or is put off.
    auto model = std::make_unique<JobModelHold>();
    InstanceRef held(GetJob(p->mstrJobID.c_str()));
    // A job that has vanished is not touched; the installation still ends below.
    if (auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get())) {
        OffModel([&] { storage::ShowJobState(*job, JS_Starting); });
        Installation(admission, *p, *model, *job).Run();
    }
    model.reset();
    if (container) container->DeleteJobThread(p->mstrJobID.c_str(), true);
    p.reset();
    return nullptr;
}

std::uint32_t InstallFromURI(const char* nameSpace, const CMPIArgs* in, CMPIArgs* out) {
    auto p = std::make_unique<UpdateParams>();
    CMPIObjectPath* target = nullptr;
    QarnString uri, cls, instanceId;
    if (!Util::GetMethodParam(in, "Target", target) || !target || !Util::GetMethodParam(in, "URI", uri) ||
        uri.IsEmpty())
        return kFailed;
    OptionValues values;
    if (!Util::GetRefClassName(target, cls) || cls != "CIM_SoftwareIdentity" ||
        !Util::GetRefKey(target, "InstanceID", instanceId) || !ReadOptions(in, *p, values))
        return kFailed;
    InstanceRef held(GetIdentity(instanceId.c_str()));
    auto* identity = dynamic_cast<VyxCIMSoftwareIdentity*>(held.get());
    if (!identity) return kFailed;
    std::vector<QarnString> ids, classes;
    identity->GetElements(ids, classes);
    if (ids.empty() || ids[0].IsEmpty()) return kFailed;
    p->mstrElementID = ids[0];
    p->mstrElementClass = classes[0];
    if (!DeriveOption(identity->mstrInstanceID, p->mstrElementID, values, p->mstrOption)) return kFailed;
    // Everything is checked: only now is an image fetched.
    const std::string dir = WorkDir();
    if (dir.empty()) return kFailed;
    p->mstrNvramFile = (dir + "/nvram_dump.bin").c_str();
    if (!ProcessURI(uri, p->mstrImagePath, p->mbDownloaded, p->mDownloadLock)) return kFailed;
    p->mstrSource = p->mbDownloaded ? uri : p->mstrImagePath;
    const JobStart start{kServiceName,          kServiceClass,       p->mstrElementClass.c_str(),
                         p->mstrElementID.c_str(), JT_SoftwareInstallation, "Failed to create thread for FW Upgrade."};
    if (!StartJob(nameSpace, start, p->mstrJobID, InstallCounter(), UpdateThread, p.get(), out)) return kFailed;
    p.release();  // the worker owns it now
    return kJobStarted;
}

class VyxCIMSoftwareInstallationService : public VyxCIMClassInstance {
public:
    VyxCIMSoftwareInstallationService() : VyxCIMClassInstance(msName), msName(kServiceName) {
        AddKey("SystemCreationClassName", QarnString("CIM_ComputerSystem"));
        AddKey("SystemName", Util::CSName());
        AddKey("CreationClassName", QarnString(kServiceClass));
        AddKey("Name", msName);
    }
    const char* GetMofClassName() override { return kServiceClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        set("ElementName", msName);
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                            const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        if (!method || strcasecmp(method, "InstallFromURI") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        storage::ServiceAdmission admission(InstallCounter());
        CMPIValue value;
        value.uint32 = admission.Admitted() ? InstallFromURI(nameSpace, in, out) : kFailed;
        result->ft->returnData(result, &value, CMPI_uint32);
        return {CMPI_RC_OK, nullptr};
    }

    void PrintMemory(const char* indent) override {
        VyxCIMClassInstance::PrintMemory(indent);
        QarnDebug::Print(1, "%s  msName = %s\r\n", indent, msName.c_str());
    }

private:
    QarnString msName;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    out.push_back(new VyxCIMSoftwareInstallationService());
    return true;
}

}  // namespace

namespace {

// Made with the container, at the provider's start: the start restores a dump that an
// installation cut off left.
class VyxCIMSoftwareInstallationServices : public software::SoftwareCollection {
public:
    VyxCIMSoftwareInstallationServices() : SoftwareCollection(kServiceClass, Instances, false) {
        software::RestoreLeftDumpAtStart();
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_SoftwareInstallationService, VyxCIMSoftwareInstallationServices);

}  // namespace software_installation_service
