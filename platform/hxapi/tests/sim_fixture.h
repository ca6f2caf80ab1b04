#pragma once
// A fresh simulated library per test: its own state directory and a chosen host.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hxapi.h"
#include "hxapi_sim.h"

namespace hxtest {

inline std::string HostPath(const std::string& name) {
  return std::string(HX_HOSTS_DIR) + "/" + name + "/host.xml";
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/hxapi-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    hxsim_set_state_dir((dir_ + "/state").c_str());
  }
  void TearDown() override {
    hxsim_load_host(nullptr);
    hxsim_reset();
    hxsim_set_state_dir(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // Loads a host of sim/hosts and initializes the library.
  void Use(const std::string& name) { UsePath(HostPath(name)); }
  void UsePath(const std::string& path) {
    hxsim_reset();
    ASSERT_EQ(hxsim_load_host(path.c_str()), 0) << hxsim_last_error();
    ASSERT_EQ(HxapiInitializeEx(0), HXAPI_SUCCESS);
    hxsim_log_clear();
  }
  // Writes a host.xml of the test's own into its directory and loads it.
  void UseXml(const std::string& xml) {
    const std::string path = dir_ + "/host.xml";
    std::ofstream(path) << xml;
    UsePath(path);
  }
  std::string dir_;
};

// Handles of the default host (see sim/hosts/default/host.xml): physical functions in file order.
constexpr uint32_t kKv1Port1 = 0x1010, kKv1Port2 = 0x1020;
constexpr uint32_t kKv2Port1 = 0x1030, kKv2Iscsi1 = 0x1031;
constexpr uint32_t kCnaPort1 = 0x1050, kCnaIscsi1 = 0x1051, kCnaFcoe1 = 0x1052;
constexpr uint32_t kCnaPort2 = 0x1060;

}  // namespace hxtest
