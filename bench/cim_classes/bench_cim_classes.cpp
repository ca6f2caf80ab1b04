// Median time of one EnumerateInstances of each inventory class, and of the associators of the
// host system across every association class (as a server answers "ai" without an association
// class), through the classes' CMPI entry points, on the default host and on a generated host of
// 16 converged adapters. The reference of each is the floor of what it hands back: a copy of every
// instance it gave, with every property, made in turn with it. Last line: the slowest call
// against its own reference (the host system class, once the reference, was itself a call of the
// provider, so a slowdown of the provider's calls lowered nothing and raised nothing).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "provider/core/support/QarnSleep.h"
#include "platform/cmpi/broker/arena.h"
#include "provider/core/class_table.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "hxapi_sim.h"

extern "C" {
#define X(cimClass, collectionClass, kinds) \
    CMPIInstanceMI* cimClass##Provider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
QVU_PROVIDER_CLASSES
#undef X
#define QVU_DECLARE_ASSOC_I(c)
#define QVU_DECLARE_ASSOC_IM(c)
#define QVU_DECLARE_ASSOC_IA(c) \
    CMPIAssociationMI* c##Provider_Create_AssociationMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
#define X(cimClass, collectionClass, kinds) QVU_DECLARE_ASSOC_##kinds(cimClass)
QVU_PROVIDER_CLASSES
#undef X
}

namespace {

using Clock = std::chrono::steady_clock;
using Factory = CMPIInstanceMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
using AssocFactory = CMPIAssociationMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);

struct InstanceClass {
    const char* name;
    Factory factory;
};
const InstanceClass kClasses[] = {
    {"CIM_ComputerSystem", CIM_ComputerSystemProvider_Create_InstanceMI},
    {"QARN_PhysicalAdapter", QARN_PhysicalAdapterProvider_Create_InstanceMI},
    {"QARN_PhysicalPort", QARN_PhysicalPortProvider_Create_InstanceMI},
    {"CIM_Product", CIM_ProductProvider_Create_InstanceMI},
    {"QARN_NetworkController", QARN_NetworkControllerProvider_Create_InstanceMI},
    {"QARN_PortController", QARN_PortControllerProvider_Create_InstanceMI},
    {"CIM_SystemDevice", CIM_SystemDeviceProvider_Create_InstanceMI},
    {"CIM_Realizes", CIM_RealizesProvider_Create_InstanceMI},
    {"CIM_Container", CIM_ContainerProvider_Create_InstanceMI},
    {"CIM_DeviceIdentity", CIM_DeviceIdentityProvider_Create_InstanceMI},
    {"QARN_RegisteredProfile", QARN_RegisteredProfileProvider_Create_InstanceMI},
    {"QARN_EthernetPort", QARN_EthernetPortProvider_Create_InstanceMI},
    {"QARN_FCPort", QARN_FCPortProvider_Create_InstanceMI},
    {"QARN_EthernetPortStatistics", QARN_EthernetPortStatisticsProvider_Create_InstanceMI},
    {"QARN_PhysicalPortStatistics", QARN_PhysicalPortStatisticsProvider_Create_InstanceMI},
    {"QARN_FCPortStatistics", QARN_FCPortStatisticsProvider_Create_InstanceMI},
    {"CIM_DeviceSAPImplementation", CIM_DeviceSAPImplementationProvider_Create_InstanceMI},
};

std::vector<AssocFactory> AssociationFactories() {
    std::vector<AssocFactory> all;
#define QVU_ADD_ASSOC_I(c)
#define QVU_ADD_ASSOC_IM(c)
#define QVU_ADD_ASSOC_IA(c) all.push_back(c##Provider_Create_AssociationMI);
#define X(cimClass, collectionClass, kinds) QVU_ADD_ASSOC_##kinds(cimClass)
    QVU_PROVIDER_CLASSES
#undef X
    return all;
}

struct Timed {
    double us = 0;         // the call, median
    double copyUs = 0;     // a copy of what it gave, median
    size_t instances = 0;  // what it gave
};

double Median(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

// `call` answers into the sink it is given; after each call every instance it gave is copied,
// timed apart.
Timed MedianUs(int runs, const std::function<void(cmpibroker::ResultSink&)>& call) {
    std::vector<double> us, copies;
    Timed t;
    for (int i = 0; i < runs; ++i) {
        cmpibroker::CallScope scope;
        cmpibroker::ResultSink sink;
        auto start = Clock::now();
        call(sink);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        t.instances = 0;
        start = Clock::now();
        for (const auto& item : sink.items()) {
            const CMPIData d = item.data();
            if (d.type != CMPI_instance || !d.value.inst) continue;
            d.value.inst->ft->clone(d.value.inst, nullptr);
            ++t.instances;
        }
        copies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    t.us = Median(us);
    t.copyUs = Median(copies);
    return t;
}

// sim/hosts/default's 10 Gbit/s adapter sixteen times, on buses 0x20 to 0x2F.
std::string SixteenAdapterHost() {
    std::string xml = "<?xml version=\"1.0\"?>\n<host>\n  <system hostname=\"qvu-bench\"/>\n";
    for (int i = 0; i < 16; ++i) {
        char a[2048];
        std::snprintf(a, sizeof a,
                      "  <adapter id=\"a%d\" nicType=\"5\" slot=\"%d\" bus=\"0x%02X\" device=\"0\" deviceId=\"0x27A1\""
                      " subsystemVendorId=\"0xF1A6\" subsystemId=\"0x5A31\" title=\"Converged Adapter %d\""
                      " manufacturer=\"Kestrun Networks\">\n",
                      i, i + 1, 0x20 + i, i);
        xml += a;
        for (int p = 0; p < 2; ++p) {
            std::snprintf(a, sizeof a,
                          "    <port number=\"%d\" link=\"up\" speed=\"10000\">\n"
                          "      <function pci=\"%d\" mac=\"02:A7:C3:%02X:00:%d0\" driverVersion=\"7.10.3\">\n"
                          "        <iscsi mac=\"02:A7:C3:%02X:00:%d1\"/>\n"
                          "        <fcoe mac=\"02:A7:C3:%02X:00:%d2\" wwpn=\"20:00:02:A7:C3:%02X:00:%d2\""
                          " wwnn=\"10:00:02:A7:C3:%02X:00:%d2\"/>\n"
                          "      </function>\n    </port>\n",
                          p + 1, p, i, p, i, p, i, p, i, p, i, p);
            xml += a;
        }
        xml += "  </adapter>\n";
    }
    return xml + "</host>\n";
}

struct Result {
    std::string what;
    Timed t;
};

std::vector<Result> MeasureHost(const std::string& label, const std::string& hostXml, int runs) {
    VyxCIMDataContainer::DestroyContainer();
    setenv("QVU_SIM_HOST", hostXml.c_str(), 1);
    hxsim_reset();
    const CMPIBroker* b = cmpibroker::Broker();
    std::vector<Result> results;
    for (const InstanceClass& c : kClasses) {
        CMPIInstanceMI* mi = c.factory(b, nullptr, nullptr);
        const Timed us = MedianUs(runs, [&](cmpibroker::ResultSink& sink) {
            CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", c.name, nullptr);
            mi->ft->enumerateInstances(mi, cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op, nullptr);
        });
        results.push_back({label + " ei " + c.name, us});
    }
    const std::vector<AssocFactory> associations = AssociationFactories();
    const QarnString hostName = VyxCmpiProviderUtil::CSName();
    const Timed ai = MedianUs(runs, [&](cmpibroker::ResultSink& sink) {
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", "CIM_ComputerSystem", nullptr);
        op->ft->addKey(op, "CreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
        op->ft->addKey(op, "Name", CharsValue(hostName.c_str()), CMPI_chars);
        for (AssocFactory f : associations) {
            CMPIAssociationMI* mi = f(b, nullptr, nullptr);
            mi->ft->associators(mi, cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op, nullptr,
                                nullptr, nullptr, nullptr, nullptr);
        }
    });
    results.push_back({label + " ai CIM_ComputerSystem", ai});
    return results;
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_cim_classes [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 3 : 25;
    // The hosts' FCoE functions have no FC host, whose search pauses between tries: time the
    // classes, not the pauses.
    QarnSetSleepHook([](unsigned) {});
    char tmpl[] = "/tmp/qvu-bench-cim-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    setenv("QVU_SYSROOT", dir.c_str(), 1);
    hxsim_set_state_dir(dir.c_str());
    const std::string big = (dir / "sixteen.xml").string();
    std::ofstream(big) << SixteenAdapterHost();

    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
    std::vector<Result> all;
    for (auto& r : MeasureHost("default", std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml", runs)) all.push_back(r);
    for (auto& r : MeasureHost("16-adapter", big, runs)) all.push_back(r);
    VyxCIMDataContainer::DestroyContainer();
    VyxCmpiProviderUtil::PopBroker();
    std::filesystem::remove_all(dir);

    const Result* slowest = &all.front();
    for (const Result& r : all) {
        std::printf("%-48s median %10.1f us (%3zu instances, their copy %8.1f us)\n", r.what.c_str(), r.t.us,
                    r.t.instances, r.t.copyUs);
        if (r.t.us > slowest->t.us) slowest = &r;
    }
    std::printf("slowest: %s\n", slowest->what.c_str());
    std::printf("cim slowest class ratio vs a copy of what it gave: %.1f\n",
                slowest->t.copyUs > 0 ? slowest->t.us / slowest->t.copyUs : 0.0);
    return 0;
}
