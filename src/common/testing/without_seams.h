#pragma once
// The product's seams set aside for a scope: for a test or benchmark that runs the machine's own
// programs and paths, whatever the calling shell exported (a by-hand simulated run sets them,
// README "Seams"). Free of GoogleTest, so the benchmarks use it too.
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

}  // namespace qvutest
