// CIM_DiagnosticsLog: one log per test. It holds nothing itself: its records are those that a
// CIM_LogManagesRecord link ties to it. It counts them and ClearLog deletes them.
#include <strings.h>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/diagnostics/diag_links.h"

namespace diagnostics_log {
namespace {

const char* const kLogPrefix = "QARN:DiagnosticsLog_";

class VyxCIMDiagnosticsLog : public VyxCIMClassInstance {
public:
    explicit VyxCIMDiagnosticsLog(const char* instanceId) : VyxCIMClassInstance(m_strInstanceID), m_strInstanceID(instanceId) {
        AddKey("InstanceID", m_strInstanceID);
    }

    const char* GetMofClassName() override { return "CIM_DiagnosticsLog"; }

    // Each record of the log has exactly one link naming this log at its Log end.
    std::uint64_t RecordCount() {
        std::uint64_t count = 0;
        ForEachLink([&](diag::VyxCIMRecordLink&) { ++count; });
        return count;
    }

    int ClearLog() {
        std::vector<QarnString> byKind[5];
        ForEachLink([&](diag::VyxCIMRecordLink& link) {
            const diag::RECORD_TYPE_T kind = link.GetRecordType();
            if (kind >= diag::RT_Setting && kind <= diag::RT_CableCompletion) byKind[kind].push_back(link.Field(1));
        });
        for (unsigned kind = diag::RT_Setting; kind <= diag::RT_CableCompletion; ++kind) {
            if (byKind[kind].empty()) continue;
            if (VyxCIMClassInstances* records = diag::Collection(diag::GetClassName(static_cast<diag::RECORD_TYPE_T>(kind))))
                records->DeleteInstances(byKind[kind]);  // records already gone are passed over
        }
        return 0;
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        diag::SetIfWanted(inst, props, "Caption", "Diagnostics Log");
        diag::SetIfWanted(inst, props, "Description", "Diagnostics Log");
        diag::SetIfWanted(inst, props, "ElementName", m_strInstanceID);
        diag::SetIfWanted(inst, props, "Name", m_strInstanceID);
        diag::SetIfWanted(inst, props, "MaxNumberOfRecords", std::uint64_t{0});
        if (IsPropertyInFilter("CurrentNumberOfRecords", props))
            VyxCmpiProviderUtil::SetInstanceProperty(inst, "CurrentNumberOfRecords", RecordCount());
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs*, CMPIArgs*) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        if (!method || strcasecmp(method, "ClearLog") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        return diag::ReturnUint32(result, static_cast<std::uint32_t>(ClearLog()));
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%sCIM_DiagnosticsLog[%s]\r\n", indent, m_strInstanceID.c_str());
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    // The links whose Log end is this log, over a copy of the link keys (the links collection
    // drops those of removed or expired records first).
    template <typename Visit>
    void ForEachLink(Visit visit) {
        VyxCIMClassInstances* links = diag::Collection("CIM_LogManagesRecord");
        if (!links) return;
        std::vector<QarnString> keys;
        links->GetInstanceKeys(keys);
        for (const QarnString& key : keys) {
            InstanceRef inst(links->GetInstance(key.c_str()));
            auto* link = dynamic_cast<diag::VyxCIMRecordLink*>(inst.get());
            if (link && link->Field(0) == m_strInstanceID.c_str()) visit(*link);
        }
    }

    QarnString m_strInstanceID;
};

bool EnumerateLogs(std::vector<VyxCIMClassInstance*>& out) {
    for (const QarnString& test : diag::TestKeys()) out.push_back(new VyxCIMDiagnosticsLog(diag::Prefixed(kLogPrefix, test).c_str()));
    return true;
}

class VyxCIMDiagnosticsLogs : public diag::DerivedCollection {
public:
    VyxCIMDiagnosticsLogs() : DerivedCollection("CIM_DiagnosticsLog", EnumerateLogs) {}
};
VYX_REGISTER_COLLECTION(CIM_DiagnosticsLog, VyxCIMDiagnosticsLogs);

}  // namespace
}  // namespace diagnostics_log
