// CIM_JobSettingData: one fixed default per test and job settings that administrators create,
// change and delete. RunDiagnostic checks the reference it is given but uses nothing of it.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/diagnostics/diag_common.h"

namespace job_setting_data {
namespace {

// Default and administrator-made settings share this class, told apart by m_bIsDefault, which is
// fixed at construction. It makes ModifyInstance and DeleteInstance refuse a default; the
// properties are presented the same way for both.
class VyxCIMJobSettingData : public VyxCIMClassInstance {
public:
    VyxCIMJobSettingData(const char* instanceId, bool deleteOnCompletion, bool isDefault)
        : VyxCIMClassInstance(m_strInstanceID),
          m_strInstanceID(instanceId),
          m_bDeleteOnCompletion(deleteOnCompletion),
          m_bIsDefault(isDefault) {
        mbVolatile = !isDefault;
        // The base is constructed before m_strInstanceID, so it was handed a string whose own
        // constructor had not yet run. The key is therefore added here in the body, once the
        // string holds its value.
        AddKey("InstanceID", m_strInstanceID);
    }

    const char* GetMofClassName() override { return "CIM_JobSettingData"; }
    bool DeleteInstance() override { return !m_bIsDefault; }

    CMPIStatus ModifyInstance(const CMPIInstance* ci, const char** props) override {
        if (m_bIsDefault) return diag::DefaultSettingRefused("CIM_JobSettingData", "InstanceID", m_strInstanceID, "JobSetting");
        // A null list and an empty list both mean that every property is wanted. The order of the
        // tests matters: props[0] is read only once props is known not to be null.
        const bool wanted = !props || !props[0] || IsPropertyInFilter("DeleteOnCompletion", props);
        bool value = false;
        // The value goes through a local, so a property that is absent from the instance leaves
        // the stored flag as it was. The answer is still CMPI_RC_OK, and properties other than
        // DeleteOnCompletion are ignored.
        if (wanted && VyxCmpiProviderUtil::GetInstanceProperty(ci, "DeleteOnCompletion", value))
            m_bDeleteOnCompletion = value;
        return {CMPI_RC_OK, nullptr};
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        diag::SetIfWanted(inst, props, "Caption", "Job Setting Data");
        diag::SetIfWanted(inst, props, "Description", "Job Setting Data");
        diag::SetIfWanted(inst, props, "ElementName", m_strInstanceID);
        // SetIfWanted deduces its type from the argument, so the atomic is first read into a plain
        // bool.
        diag::SetIfWanted(inst, props, "DeleteOnCompletion", bool{m_bDeleteOnCompletion});
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%sCIM_JobSettingData[%s] deleteOnCompletion[%d] default[%d]\r\n", indent,
                         m_strInstanceID.c_str(), m_bDeleteOnCompletion ? 1 : 0, m_bIsDefault ? 1 : 0);
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString m_strInstanceID;
    // Atomic because ModifyInstance can write it while another thread presents or prints the
    // setting.
    std::atomic<bool> m_bDeleteOnCompletion;
    bool m_bIsDefault;
};

class VyxCIMJobSettingsData : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "CIM_JobSettingData"; }

    // The defaults follow the test names: "QARN:TestLEDs" gives
    // "QARN:DefaultJobSettingData_QARN:TestLEDs". Without tests no default is added, and the
    // answer is still true.
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        for (const QarnString& test : diag::TestKeys())
            out.push_back(new VyxCIMJobSettingData(diag::Prefixed("QARN:DefaultJobSettingData_", test).c_str(), false, true));
        return true;
    }

    // The base files the new instance, replacing one of the same InstanceID.
    VyxCIMClassInstance* NewInstance(const CMPIInstance* ci) override {
        QarnString id;
        if (!ci || !VyxCmpiProviderUtil::GetInstanceProperty(ci, "InstanceID", id) || id.IsEmpty()) return nullptr;
        auto* setting = new VyxCIMJobSettingData(id.c_str(), false, false);
        // The null list makes ModifyInstance look at every property it knows. Its status can be
        // dropped, since it refuses only defaults and this one is built with isDefault false; a
        // missing DeleteOnCompletion leaves the flag false.
        setting->ModifyInstance(ci, nullptr);
        return setting;
    }
};

VYX_REGISTER_COLLECTION(CIM_JobSettingData, VyxCIMJobSettingsData);

}  // namespace
}  // namespace job_setting_data
