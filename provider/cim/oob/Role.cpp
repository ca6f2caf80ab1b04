// CIM_Role: the roles of a DASH controller ("Role:<n>"), named by their records; administrators
// rename them.
#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"
#include "provider/cim/oob/privileges.h"

namespace role {
namespace {

// The name a field holds: up to its terminating zero, or the whole field without one.
template <size_t N>
QarnString Held(const char (&field)[N]) {
    // strnlen stops at N, so a field filled to its last byte is still read within bounds: with N =
    // 8, eight letters and no zero give all eight, while "ops" and a zero give three.
    return QarnString(std::string(field, strnlen(field, N)).c_str());
}

// N is deduced from the array, so the capacity passed on is the field's real size. Nothing is
// reported back from here, so the caller checks the text against the limit first.
template <size_t N>
void SetName(const mgmtlimits::MgmtText& limit, char (&field)[N], const QarnString& text) {
    mgmtlimits::PutText(limit, field, N, text.c_str(), static_cast<size_t>(text.GetLength()));
}

// Keeps only the role's key and number. The names are read from the controller's record on each
// fill and each change, so a rename shows up without enumerating the roles again.
class VyxCIMRole : public VyxCIMClassInstance {
public:
    VyxCIMRole(const QarnString& name, std::uint8_t role) : VyxCIMClassInstance(mstrName), mstrName(name), muOrdinal(role) {
        AddKey("Name", mstrName);
        AddKey("CreationClassName", "CIM_Role");
    }
    const char* GetMofClassName() override { return "CIM_Role"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        accounts::Device device;
        hxcfg_role_rec_t rec;
        int index = 0;
        // A device that will not open or a role record that cannot be read fails the whole
        // instance, rather than returning it with its names missing.
        if (!device.Open() || !privileges::ReadRole(device.Api(), muOrdinal, rec, index)) return false;
        const oob::Filler set{props, inst};
        set("CommonName", QarnString(rec.common_name));
        set("ElementName", QarnString(rec.element_name));
        return true;
    }

    // Names the request carries (as text, within the property list) replace the stored ones; a
    // name its field cannot hold refuses the change (CIM error 4, naming it), nothing written.
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char** props) override {
        QarnString common, element;
        // A name counts as given only if the property list admits it and it reads as text;
        // otherwise the stored one stays.
        const bool hasCommon = IsPropertyInFilter("CommonName", props) &&
                               VyxCmpiProviderUtil::GetInstanceProperty(inst, "CommonName", common);
        const bool hasElement = IsPropertyInFilter("ElementName", props) &&
                                VyxCmpiProviderUtil::GetInstanceProperty(inst, "ElementName", element);
        accounts::Device device;
        if (!device.Open()) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        // The change starts from the complete stored record, because put_role_record takes the
        // whole of it: the role's privileges survive a rename only because they were read here.
        hxcfg_role_rec_t rec;
        int index = 0;
        if (!privileges::ReadRole(device.Api(), muOrdinal, rec, index)) return {CMPI_RC_ERR_FAILED, nullptr};
        const struct {
            bool given;
            const char* property;
            const mgmtlimits::MgmtText& limit;
            const QarnString& text;
            // A copy of the stored name, taken while rec is still unchanged, so that the check
            // sees old and new text side by side.
            QarnString held;
        } names[] = {{hasCommon, "CommonName", mgmtlimits::kRoleCommonName, common, Held(rec.common_name)},
                     {hasElement, "ElementName", mgmtlimits::kRoleElementName, element, Held(rec.element_name)}};
        // Both names are checked before either is put into rec. With a good CommonName and an
        // ElementName that does not fit, the second pass returns and the good name is not written
        // either.
        for (const auto& n : names) {
            if (!n.given) continue;
            const CMPIStatus refused = accounts::RefusedText(n.property, n.limit, n.text, n.held);
            if (refused.rc != CMPI_RC_OK) return refused;
        }
        if (hasCommon) SetName(mgmtlimits::kRoleCommonName, rec.common_name, common);
        if (hasElement) SetName(mgmtlimits::kRoleElementName, rec.element_name, element);
        // index is the one ReadRole gave for this record, so the two must stay together. With
        // neither name given, the record goes back as it was read.
        return device.Api().put_role_record(rec, index) ? CMPIStatus{CMPI_RC_OK, nullptr}
                                                        : CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") role %u at address[%p - 0x%x].", indent, "VyxCIMRole", "mstrName",
                         mstrName.c_str(), static_cast<unsigned>(muOrdinal), static_cast<void*>(this),
                         static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrName;
    std::uint8_t muOrdinal;
};

// One instance per role record with a principal number, in ascending order.
bool EnumerateRoles(std::vector<VyxCIMClassInstance*>& out) {
    accounts::Device device;
    if (!device.HasController()) return true;
    if (!device.Open() || !device.Api().isDASH()) return false;
    HxMgmtApi& api = device.Api();
    // 0 both starts and ends the walk: with roles 1 and 4 the calls give 1 for 0, 4 for 1 and 0
    // for 4. A number that is no principal number ends it too, before the casts to one byte.
    for (unsigned role = api.get_next_role(0); role != 0 && accounts::IsPrincipalNumber(role);
         role = api.get_next_role(static_cast<unsigned char>(role))) {
        QarnString name;
        name.Format("Role:%u", role);
        out.push_back(new VyxCIMRole(name, static_cast<std::uint8_t>(role)));
    }
    return true;
}

class VyxCIMRoles : public accounts::ControllerCollection {
public:
    VyxCIMRoles() : ControllerCollection("CIM_Role", EnumerateRoles) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_Role, VyxCIMRoles);

}  // namespace role
