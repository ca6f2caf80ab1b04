// A request written to the simulated FC class directory in any way between two calls of the
// simulated library is answered by the second call.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/hxapi/src/fc_sysfs.h"

namespace fs = std::filesystem;

namespace {

class FcSysfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/hxapi-fc-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    AddHost("host6");
    fs::create_directories(Class() / "host5");  // an FC host without NPIV: no control files
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Class() const { return root_ / "sys/class/fc_host"; }
  void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }
  void AddHost(const std::string& host) {
    fs::create_directories(Class() / host);
    Write(Class() / host / "vport_create", "");
    Write(Class() / host / "vport_delete", "");
  }
  // Dates the directories an hour back, as a tree made long before the calls would be.
  void Settle() {
    const timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const fs::path& dir : {Class(), Class() / "host5"}) {
      if (fs::exists(dir)) {
        ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
      }
    }
  }
  fs::path root_;
};

// A text the kernel refuses is still answered: the control file is emptied.
TEST_F(FcSysfsTest, RequestsWrittenBetweenCallsAreAnswered) {
  const std::string text = "not a port";
  const struct {
    const char* what;
    std::function<fs::path()> request;  // writes a request, answers its control file
  } cases[] = {
      {"written in place", [&] {
         Write(Class() / "host6/vport_create", text);
         return Class() / "host6/vport_create";
       }},
      {"delete written in place", [&] {
         Write(Class() / "host6/vport_delete", text);
         return Class() / "host6/vport_delete";
       }},
      {"control file made anew", [&] {
         Write(Class() / "host6/next", text);
         fs::rename(Class() / "host6/next", Class() / "host6/vport_create");
         return Class() / "host6/vport_create";
       }},
      {"control file made where there was none", [&] {
         Write(Class() / "host5/vport_create", text);
         return Class() / "host5/vport_create";
       }},
      {"host added", [&] {
         AddHost("host7");
         Write(Class() / "host7/vport_create", text);
         return Class() / "host7/vport_create";
       }},
      {"host reached through its class link", [&] {
         const fs::path device = root_ / "sys/devices/host8";
         fs::create_directories(device);
         Write(device / "vport_create", "");
         Write(device / "vport_delete", "");
         fs::create_symlink(device, Class() / "host8");
         hxsim::ApplyVportRequests(root_);
         Write(Class() / "host8/vport_create", text);
         return device / "vport_create";
       }},
      {"class folder made after a call without it", [&] {
         fs::remove_all(Class());
         hxsim::ApplyVportRequests(root_);
         AddHost("host6");
         Write(Class() / "host6/vport_create", text);
         return Class() / "host6/vport_create";
       }},
      {"tree replaced", [&] {
         const fs::path old = root_ / "sys/class/old";
         fs::rename(Class(), old);
         AddHost("host6");
         Write(Class() / "host6/vport_create", text);
         fs::remove_all(old);
         return Class() / "host6/vport_create";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settle();
    hxsim::ApplyVportRequests(root_);  // calls before the request: nothing to answer
    hxsim::ApplyVportRequests(root_);
    const fs::path file = c.request();
    hxsim::ApplyVportRequests(root_);
    EXPECT_EQ(fs::file_size(file), 0u);
  }
}

}  // namespace
