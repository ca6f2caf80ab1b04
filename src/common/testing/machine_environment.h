#pragma once
// For tests of the product on this machine's own programs and paths (the runner, the system root,
// the default socket): the product's seams that the calling shell exported (a by-hand simulated
// run sets them, README "Seams") would make such a run a simulated one, refused without its root
// or looking for its programs among the stand-ins. A test gives the same result whatever the
// shell holds: it sets aside the seams for its scope and sets the ones it needs itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvutest {

// Every variable the product reads as a seam.
inline constexpr const char* kProductSeams[] = {"QVU_SYSROOT",       "QVU_SIM_HOST",      "QVU_SIM_BIN",
                                                "QVU_HBA_VENDOR_LIB", "QVU_SIM_HOSTNAME", "QVU_CIM_SOCKET",
                                                "QVU_FWUPDATE_DIR"};

// The product's seams unset for the object's life, put back as they were at its end.
class WithoutSeams {
 public:
  WithoutSeams() {
    for (const char* name : kProductSeams) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~WithoutSeams() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  WithoutSeams(const WithoutSeams&) = delete;
  WithoutSeams& operator=(const WithoutSeams&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every test of a program starts without the seams the shell exported: for a program whose tests
// run on the machine or set each seam they need. Registered by one source of the program:
//   const bool kOnTheMachine = qvutest::TestsStartWithoutSeams();
class WithoutSeamsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { seams_.emplace(); }
  void TearDown() override { seams_.reset(); }

 private:
  std::optional<WithoutSeams> seams_;
};

inline bool TestsStartWithoutSeams() {
  ::testing::AddGlobalTestEnvironment(new WithoutSeamsEnvironment);
  return true;
}

}  // namespace qvutest
