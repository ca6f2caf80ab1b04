// CIM_SNMPTrapTarget: where the management controller (DASH or ASF) sends its platform event
// traps, the destination and community of its PET setting. The community is write-only.
#include <arpa/inet.h>

#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/accounts/pet_destination.h"

namespace snmp_trap_target {
namespace {

constexpr std::uint16_t kIPv4 = 3, kIPv6 = 4, kHostName = 2;

// Classifies by trying to parse: dotted-decimal text gives 3, IPv6 text gives 4, and whatever
// neither parser accepts, such as "traphost" or an empty text, gives 2 without any name lookup.
// The parsed bytes are discarded; 16 of them are enough for either family.
std::uint16_t InfoFormat(const char* destination) {
    unsigned char address[16];
    if (inet_pton(AF_INET, destination, address) == 1) return kIPv4;
    if (inet_pton(AF_INET6, destination, address) == 1) return kIPv6;
    return kHostName;
}

// One instance standing for the controller's PET setting. It caches nothing but its name: each
// fill reads the setting afresh, and each change reads it, replaces what was given and writes it
// back whole.
class VyxCIMSNMPTrapTarget : public VyxCIMClassInstance {
public:
    VyxCIMSNMPTrapTarget() : VyxCIMClassInstance(mstrName), mstrName("SNMP Trap Target") {
        AddKey("CreationClassName", "CIM_SNMPTrapTarget");
        AddKey("Name", mstrName);
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
        AddKey("SystemName", VyxCmpiProviderUtil::CSName());
    }
    const char* GetMofClassName() override { return "CIM_SNMPTrapTarget"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("NotificationMessage", std::uint16_t{1});
        set("PortProtocol", std::uint16_t{3});
        set("SNMPVersion", std::uint16_t{2});
        accounts::Device device;
        if (!device.Open()) return false;
        CFG_PET_INFO pet;
        // A controller that opens but does not give its PET setting still yields an instance, with
        // the keys and the three fixed values but no destination. Only a failed open fails the
        // fill.
        if (device.Api().getPETSetting(pet) != 0) return true;
        set("AccessInfo", pet.DestinationAddress);
        set("InfoFormat", InfoFormat(pet.DestinationAddress.c_str()));
        // The community arrives with the rest of the setting. It is never put into the instance,
        // and its copy is wiped once the destination has been used.
        accounts::Wipe(pet.CommunityString);
        return true;
    }

    // A destination or community the controller cannot hold answers 4 and writes nothing.
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char**) override {
        accounts::Device device;
        CFG_PET_INFO pet;
        // Wipes the stored community on every way out, early refusals included. It is declared
        // after pet, so it is destroyed first, while the text it refers to still exists.
        struct Wiper {
            QarnString& text;
            ~Wiper() { accounts::Wipe(text); }
        } wiper{pet.CommunityString};
        // device is handed over unopened, and the write at the end relies on this call having made
        // it ready. pet then holds the complete setting to be written back.
        const CMPIStatus read = accounts::ReadPetForChange(device, inst, "AccessInfo", pet);
        if (read.rc != CMPI_RC_OK) return read;
        QarnString community;
        // Without a CommunityString in the request, the stored community stays in pet and is
        // written back unchanged, so a client can move the destination without knowing it.
        if (VyxCmpiProviderUtil::GetInstanceProperty(inst, "CommunityString", community)) {
            // The result is kept rather than returned at once, so that the request's copy of the
            // community is wiped on refusal as well as on success.
            const CMPIStatus fits = accounts::RefusedText("CommunityString", mgmtlimits::kPetCommunity, community,
                                                          pet.CommunityString);
            if (fits.rc == CMPI_RC_OK) pet.CommunityString = community;
            accounts::Wipe(community);
            if (fits.rc != CMPI_RC_OK) return fits;
        }
        return device.Api().setPETSetting(pet) == 0 ? CMPIStatus{CMPI_RC_OK, nullptr}
                                                    : CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMSNMPTrapTarget", "mstrName",
                         mstrName.c_str(), static_cast<void*>(&mstrName), static_cast<unsigned>(sizeof mstrName));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrName;
};

class VyxCIMSNMPTrapTargets : public accounts::ControllerCollection {
public:
    VyxCIMSNMPTrapTargets() : ControllerCollection("CIM_SNMPTrapTarget", accounts::OneBesideController<VyxCIMSNMPTrapTarget>) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_SNMPTrapTarget, VyxCIMSNMPTrapTargets);

}  // namespace snmp_trap_target
