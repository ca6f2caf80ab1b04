#pragma once
// Builds small host.xml descriptions for the simulated management library and serves one for a
// test; the model's host is destroyed and the library reset around each use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "provider/model/adapter/HxHost.h"
#include "provider/core/support/QarnSleep.h"
#include "hxapi_sim.h"
#include "provider/model/tests/test_tree.h"

// One <function>: the PCI function number, a MAC and any <set> overrides of its records.
inline std::string Function(int pci, const std::string& sets = "", const std::string& inner = "") {
    char mac[32];
    static unsigned serial = 0;
    std::snprintf(mac, sizeof mac, "02:A7:C3:00:%02X:%02X", pci, ++serial & 0xFF);
    return "<function pci=\"" + std::to_string(pci) + "\" mac=\"" + mac + "\">" + sets + inner + "</function>";
}

inline std::string Set(const char* record, const char* field, const std::string& value) {
    return std::string("<set record=\"") + record + "\" field=\"" + field + "\" value=\"" + value + "\"/>";
}

inline std::string Port(const std::string& functions, const std::string& extra = "") {
    return "<port link=\"up\" speed=\"10000\">" + extra + functions + "</port>";
}

// Every adapter carries a VPD image (an empty identifier string and the end tag unless the test
// gives its own): the simulation copies it without checking for an empty one.
inline std::string Adapter(const std::string& attrs, const std::string& ports, const std::string& inner = "") {
    const std::string vpd = inner.find("<vpd>") == std::string::npos ? "<vpd>82000078</vpd>" : "";
    return "<adapter " + attrs + ">" + vpd + inner + ports + "</adapter>";
}

inline std::string Host(const std::string& adapters, const char* version = "6.23.6") {
    return std::string("<?xml version=\"1.0\"?><host><library version=\"") + version + "\"/>" + adapters + "</host>";
}

// Serves `xml` to the simulated library for the lifetime of the object.
class SimHost {
public:
    explicit SimHost(const std::string& xml) {
        path_ = tree_.Root() + "/host.xml";
        std::ofstream(path_) << xml;
        tree_.File("/etc/redhat-release", "Red Hat Enterprise Linux Server release 6.4 (Santiago)\n");
        hxsim_set_state_dir((tree_.Root() + "/state").c_str());
        loaded_ = hxsim_load_host(path_.c_str()) == 0;
        hxsim_log_clear();
        QarnSetSleepHook([](unsigned ms) { Slept() += ms; });
        Slept() = 0;
    }
    ~SimHost() {
        DestroyHxHost();
        QarnSetSleepHook(nullptr);
        hxsim_reset();
        hxsim_load_host(nullptr);
    }
    bool Loaded() const { return loaded_; }
    const char* Error() const { return hxsim_last_error(); }
    static unsigned& Slept() {
        static unsigned total = 0;
        return total;
    }
    // Number of logged calls of `call`.
    static unsigned Calls(const char* call) {
        unsigned n = 0;
        for (uint32_t i = 0; i < hxsim_log_count(); ++i) {
            char name[64];
            uint32_t handle = 0, result = 0;
            if (hxsim_log_entry(i, name, sizeof name, &handle, &result) == 0 && std::string(name) == call) ++n;
        }
        return n;
    }

private:
    TestTree tree_;
    std::string path_;
    bool loaded_ = false;
};
