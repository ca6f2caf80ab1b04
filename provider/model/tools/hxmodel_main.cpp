// hxmodel: prints the adapter model as the provider sees it, through the model's own calls.
// Usage: hxmodel dump | storage | iscsi ...   (QVU_SIM_HOST and QVU_SYSROOT select a simulated host)
#include <cstdio>
#include <cstring>
#include <map>

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/tools/dump_controller.h"
#include "src/common/text/help_option.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxNdisDevice.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/tools/hxmodel_storage.h"

namespace {

// DumpAdapter indexes this table with the numeric firmware type, so the order must follow
// eFirmwareType: type 3 prints as iSCSI boot and type 21, the last entry, as inactive management
// firmware. A type added to the enum needs its name at the same position here.
const char* const kFirmwareNames[] = {
    "boot code", "second boot code", "boot agent", "iSCSI boot", "RZP", "IPMI", "NC-SI", "ASF",
    "DASH", "TVANE", "CVANE", "XVANE", "UVANE", "FCoE boot", "FCode", "EFI x86", "EFI IPF",
    "EFI EBC", "EFI x64", "MFW", "SMASH", "inactive management firmware",
};

// Tried in this order by DumpAdapter; a keyword for which GetVPDValue returns nonzero gets no
// line, so the printed list can be shorter than this one.
const char* const kVpdKeywords[] = {"PN", "EC", "SN", "MN", "V0", "V1", "V2", "V3", "V4",
                                    "V5", "V6", "V7", "V8", "V9", "YA", "YB"};

const char* const kParamKinds[] = {"number", "enum", "text"};

// A failed read still leaves a line with its return code, so that it differs in the output from a
// driver with zero parameters.
void DumpParameters(HxFunction& function) {
    std::vector<ADVANCED_PARAM_INFO> params;
    const unsigned rc = function.GetQarnNicParams(params);
    if (rc != 0) {
        std::printf("      driver parameters: unavailable (%u)\n", rc);
        return;
    }
    std::printf("      driver parameters: %zu\n", params.size());
    for (const auto& p : params) {
        // A Kind of 3 or more prints as other and takes the text branch below, with Text and
        // MaxLength.
        const char* kind = p.Kind < 3 ? kParamKinds[p.Kind] : "other";
        // Value, Min and Max are stored unsigned, and Signed says how to read them: a stored
        // 0xFFFFFFFF prints as -1 here and as 4294967295 in the next branch.
        if (p.Kind == 0 && p.Signed)
            std::printf("        %s (%s) = %d [%d..%d step %u base %u]\n", p.Name.c_str(), kind,
                        static_cast<int>(p.Value), static_cast<int>(p.Min), static_cast<int>(p.Max), p.Step,
                        static_cast<unsigned>(p.Base));
        else if (p.Kind == 0)
            std::printf("        %s (%s) = %u [%u..%u step %u base %u]\n", p.Name.c_str(), kind, p.Value, p.Min,
                        p.Max, p.Step, static_cast<unsigned>(p.Base));
        else if (p.Kind == 1)
            std::printf("        %s (%s) = %u of %zu entries\n", p.Name.c_str(), kind, p.EnumValue, p.EnumValues.size());
        else
            std::printf("        %s (%s) = \"%s\" [max %u]\n", p.Name.c_str(), kind, p.Text.c_str(), p.MaxLength);
    }
}

// The L2, iSCSI and FCoE devices are optional: a getter that returns nonzero leaves its line out,
// and the parameters are still printed at the end.
void DumpFunction(HxFunction& function) {
    FUNCTION_R_INFO info;
    function.GetFunctionInfo(info);
    std::printf("    function %s\n", function.GetId());
    std::printf("      number %u, driver %s %s, loaded %s, link %s, MAC %s\n", info.FunctionNumber,
                info.DriverName.c_str(), info.DriverVersion.c_str(), info.DriverLoaded ? "yes" : "no",
                info.LinkUp ? "up" : "down", info.PermanentMac.c_str());
    std::printf("      self tests 0x%03X (%u)\n", function.GetTestFlags(), function.GetTestCount());
    VyxAutoRefCountObjPtr<HxNdisDevice> l2;
    if (function.GetNdisDevice(l2) == 0) std::printf("      L2 device %s\n", l2->GetId());
    VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
    if (function.GetISCSIDevice(iscsi) == 0) std::printf("      iSCSI device %s MAC %s\n", iscsi->GetId(), iscsi->GetMac());
    VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
    if (function.GetFCoEDevice(fcoe) == 0) std::printf("      FCoE device %s MAC %s\n", fcoe->GetId(), fcoe->GetMac());
    DumpParameters(function);
}

void DumpAdapter(HxPhysicalAdapter& adapter) {
    PHYSICAL_ADAPTER_R_INFO info;
    adapter.GetPhyAdapterInfo(info);
    std::printf("adapter %s\n", adapter.GetId());
    std::printf("  %s, NIC type %u, PCI %04X:%04X subsystem %04X:%04X\n", info.Description.c_str(), info.NicType,
                info.VendorId, info.DeviceId, info.SubsystemVendorId, info.SubsystemId);
    std::printf("  ASIC %s\n", info.AsicVersion.c_str());
    // The map is ordered by firmware type, so the lines come out in ascending type number whatever
    // order GetFwVersion filled it in.
    std::map<eFirmwareType, QarnStringT<char>> versions;
    if (adapter.GetFwVersion(versions) == 0) {
        for (const auto& [type, version] : versions)
            std::printf("  firmware %d (%s): %s\n", static_cast<int>(type), kFirmwareNames[type], version.c_str());
    } else {
        std::printf("  firmware: unavailable\n");
    }
    for (const char* keyword : kVpdKeywords) {
        QarnStringT<char> value;
        if (adapter.GetVPDValue(keyword, value) == 0) std::printf("  VPD %s: %s\n", keyword, value.c_str());
    }
    std::printf("  backup MAC %s%s\n", adapter.GetBackupMACAddress(), adapter.IsMarovia() ? " (OEM adapter)" : "");
    for (unsigned short p = 0; p < adapter.GetPhyPortsCount(); ++p) {
        VyxAutoRefCountObjPtr<HxPhysicalPort> port;
        // A port that cannot be fetched is passed over without a line, and the loop goes on with
        // the next.
        if (adapter.GetPhyPort(p, port) != 0) continue;
        PHYSICAL_PORT_R_INFO portInfo;
        port->GetPhyPortInfo(portInfo);
        std::printf("  port %s (number %u, link %s, %u Mbit/s, %u function(s))\n", port->GetId(), portInfo.PortNumber,
                    portInfo.LinkUp ? "up" : "down", portInfo.LinkSpeed, port->GetFunctionCount());
        for (unsigned short f = 0; f < port->GetFunctionCount(); ++f) {
            VyxAutoRefCountObjPtr<HxFunction> function;
            if (port->GetFunction(f, function) == 0) DumpFunction(*function);
        }
    }
}

constexpr char kUsage[] = "usage: hxmodel dump | storage | iscsi ...\n";

}  // namespace

int main(int argc, char** argv) {
    // Help is answered before the other arguments are looked at and before the host is opened, and
    // exits with 0.
    if (qvu::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc == 2 && std::strcmp(argv[1], "storage") == 0) return RunStorageListing();
    // The program name and the word iscsi are cut off: for iscsi logout DEVICE SESSION argc is 5,
    // and the callee gets 3 arguments, the first being logout.
    if (argc >= 2 && std::strcmp(argv[1], "iscsi") == 0) return RunIscsiCommand(argc - 2, argv + 2);
    // Reached with no command, an unknown one, or extra words after dump or storage; these exit
    // with 2, while a missing host exits with 1.
    if (argc != 2 || std::strcmp(argv[1], "dump") != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int adapters = 0;
    {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host) {
            std::fprintf(stderr, "hxmodel: no host object\n");
            return 1;
        }
        QarnStringT<char> os;
        host->getOSVersion(os);
        std::printf("host: %u adapter(s), OS version %s\n", host->GetPhyAdaptersCount(), os.c_str());
        for (unsigned short a = 0; a < host->GetPhyAdaptersCount(); ++a) {
            VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
            if (host->GetPhyAdapter(a, adapter) == 0) {
                DumpAdapter(*adapter);
                ++adapters;
            }
        }
        DumpController(*host);
    }
    // The block above has ended, so the host pointer and the adapter pointers taken in its loop
    // are gone before the host is destroyed.
    DestroyHxHost();
    return 0;
}
