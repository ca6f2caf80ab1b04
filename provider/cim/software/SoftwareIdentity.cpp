// CIM_SoftwareIdentity: the provider itself, every firmware image of the maker's adapters (per
// function on ordinary adapters, once per adapter with its VPD blocks on the OEM's adapters) and
// the driver of every L2, FCoE and iSCSI device, each with the elements it applies to.
#include "provider/model/storage/HxFCoE.h"
#include "provider/cim/software/software_model.h"

namespace software_identity {
namespace {

using namespace software;

// Builds the identity of one driver on one device. The key joins the driver name and the device
// id, so a driver serving two devices gives two identities. L2, FCoE and iSCSI callers share it,
// hence the same description suffix and element class for all three. The caller takes the returned
// object and puts it in its output list.
VyxCIMSoftwareIdentity* DriverIdentity(const QarnString& driverName, const QarnString& title,
                                       const QarnString& version, const char* deviceId, bool oem,
                                       const PHYSICAL_ADAPTER_R_INFO& adapter) {
    QarnString description;
    description.Format("%s - %s", title.c_str(), "Network Controller Driver");
    auto* identity = new VyxCIMSoftwareIdentity(DriverIdentityKey(driverName.c_str(), deviceId).c_str(),
                                                description.c_str(), {2}, version.c_str());
    identity->AddElement(deviceId, kPortControllerClass);
    if (oem) ParseChipNumber(adapter.AsicVersion, identity->mstrSoftwareID);
    return identity;
}

// The OEM adapter's serial text: its VPD serial unless absent or the placeholder, else the MAC.
QarnString OemSerial(HxPhysicalAdapter& adapter, const FUNCTION_R_INFO& function) {
    QarnString serial;
    // The serial becomes part of the identity keys, so a placeholder shared by several adapters
    // could not tell them apart; the permanent MAC, prefixed with "MAC", stands in for it.
    if (adapter.GetVPDValue("SN", serial) == 0 && serial != "0123456789") return serial;
    serial.Format("MAC%s", function.PermanentMac.c_str());
    return serial;
}

}  // namespace
}  // namespace software_identity

namespace software {

// The firmware identities of one function (all of an OEM adapter's on its first loaded function).
bool EnumFirmwareInstances(HxPhysicalAdapter& adapter, HxFunction& function, const PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                           const PHYSICAL_PORT_R_INFO& portInfo, const FUNCTION_R_INFO& functionInfo,
                           const QarnString& firstLoaded, std::vector<VyxCIMClassInstance*>& out) {
    const bool oem = adapter.IsMarovia();
    const char* id = function.GetId();
    // The images belong to the whole adapter here, so every function but the first loaded one
    // leaves without adding anything. While no loaded function has been met, firstLoaded is empty
    // and matches no id; an adapter with none loaded therefore lists no firmware.
    if (oem && firstLoaded != id) return true;
    std::map<eFirmwareType, QarnString> versions;
    // Unreadable versions add nothing, not even the VPD identities below, and still count as
    // success so that the enumeration goes on.
    if (adapter.GetFwVersion(versions) != 0) return true;
    if (!oem) {
        for (const auto& [type, version] : versions) {
            const char* name = FirmwareName(type);
            if (!name) continue;
            QarnString key, description;
            // The function id in the key keeps the same image on two functions apart.
            key.Format("%s %s", name, id);
            description.Format("%s - %s %s", functionInfo.Title.c_str(), name, version.c_str());
            auto* identity = new VyxCIMSoftwareIdentity(key.c_str(), description.c_str(), {10}, version.c_str());
            identity->AddElement(id, kNetworkControllerClass);
            out.push_back(identity);
        }
        return true;
    }
    const QarnString serial = software_identity::OemSerial(adapter, functionInfo);
    auto add = [&](const char* shortName, std::uint16_t code, const QarnString& version) {
        QarnString key;
        // With serial ABC, bus 3 and device 0 the V0 key ends in "Adapter ABC VPD-V0 Firmware
        // 3:0". SoftwareInstallationService.cpp finds the short name inside this key to choose the
        // engine option, "-vpdv0" in this case, so a changed short name must be changed there too.
        key.Format("Talvenor Corporation Ethernet Adapter %s %s %d:%d", serial.c_str(), shortName,
                   static_cast<int>(portInfo.BusNumber), static_cast<int>(portInfo.DeviceNumber));
        auto* identity = new VyxCIMSoftwareIdentity(key.c_str(), key.c_str(), {code}, version.c_str());
        identity->AddElement(id, kNetworkControllerClass);
        ParseChipNumber(adapterInfo.AsicVersion, identity->mstrSoftwareID);
        out.push_back(identity);
    };
    QarnString v0;
    // The V0 identity is listed even when its block is missing or empty, with "0.0.0a" as its
    // version; the YB one below appears only when its block can be read.
    if (adapter.GetVPDValue("V0", v0) != 0 || v0.IsEmpty()) v0 = "0.0.0a";
    add("VPD-V0 Firmware", 0x8100, v0);
    QarnString yb;
    if (adapter.GetVPDValue("YB", yb) == 0) add("VPD-YB Firmware", 0x8100, yb);
    for (const auto& [type, version] : versions) {
        const std::uint16_t code = GetMaroviaFwClassification(type, version);
        // A classification of 0 marks an image that gets no identity.
        if (code != 0) add(GetMaroviaFwName(type), code, version);
    }
    return true;
}

}  // namespace software

namespace software_identity {
namespace {

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    auto* provider = new VyxCIMSoftwareIdentity(kProviderIdentity, kProviderIdentity, {4, 7}, 2, 5, 24, 0);
    // The provider's identity goes into the list before the walk, which keeps adding elements to
    // it through the same pointer. It is therefore returned even when there is no host, then with
    // no elements.
    out.push_back(provider);
    VyxHostRef host = inventory::Host();
    if (!host) return true;
    inventory::ForEachAdapter(*host.get(), [&](HxPhysicalAdapter& adapter) {
        if (!adapter.IsTalvenor()) return;
        PHYSICAL_ADAPTER_R_INFO adapterInfo;
        adapter.GetPhyAdapterInfo(adapterInfo);
        const bool oem = adapter.IsMarovia();
        // Starts empty for each adapter and is shared by all its ports, so the first loaded
        // function is chosen per adapter, not per port.
        QarnString firstLoaded;
        for (unsigned p = 0; p < adapter.GetPhyPortsCount(); ++p) {
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            if (adapter.GetPhyPort(static_cast<unsigned short>(p), port) != 0 || port.IsNull()) continue;
            PHYSICAL_PORT_R_INFO portInfo;
            port->GetPhyPortInfo(portInfo);
            for (unsigned f = 0; f < port->GetFunctionCount(); ++f) {
                VyxAutoRefCountObjPtr<HxFunction> function;
                if (port->GetFunction(static_cast<unsigned short>(f), function) != 0 || function.IsNull()) continue;
                FUNCTION_R_INFO functionInfo;
                function->GetFunctionInfo(functionInfo);
                // Must run before EnumFirmwareInstances in the same pass: the first loaded
                // function has to see its own id here to list the adapter's images. If function 0
                // is not loaded and function 1 is, the images are listed on function 1.
                if (firstLoaded.IsEmpty() && functionInfo.DriverLoaded) firstLoaded = function->GetId();
                VyxAutoRefCountObjPtr<HxNdisDevice> l2;
                NDIS_R_INFO l2Info;
                const bool hasL2 = function->GetNdisDevice(l2) == 0 && !l2.IsNull();
                // Filled only when the function has an L2 device; each later use of l2 or l2Info
                // is behind hasL2.
                if (hasL2) l2->GetNdisInfo(l2Info);
                provider->AddElement(function->GetId(), kNetworkControllerClass);
                if (hasL2) provider->AddElement(l2->GetId(), kPortControllerClass);
                EnumFirmwareInstances(adapter, *function.get(), adapterInfo, portInfo, functionInfo, firstLoaded, out);
                // Driver identities are added for each function with the device, outside the
                // once-per-adapter rule that EnumFirmwareInstances applies to firmware.
                if (hasL2)
                    out.push_back(DriverIdentity(l2Info.DriverName, l2Info.Title, l2Info.DriverVersion, l2->GetId(),
                                                 oem, adapterInfo));
                VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
                if (function->GetFCoEDevice(fcoe) == 0 && !fcoe.IsNull()) {
                    FCOE_R_INFO info;
                    fcoe->GetFCoEInfo(info);
                    out.push_back(DriverIdentity(info.DriverName, info.Title, info.DriverVersion, fcoe->GetId(), oem,
                                                 adapterInfo));
                }
                VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
                if (function->GetISCSIDevice(iscsi) == 0 && !iscsi.IsNull()) {
                    // Its names and version alone: its addresses, read from the sessions, are
                    // no part of an identity.
                    ISCSI_R_INFO info;
                    iscsi->GetISCSIDriverInfo(info);
                    out.push_back(DriverIdentity(info.DriverName, info.Title, info.DriverVersion, iscsi->GetId(),
                                                 oem, adapterInfo));
                }
            }
        }
    });
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_SoftwareIdentity, VyxCIMSoftwareIdentities, Instances, false);

}  // namespace software_identity
