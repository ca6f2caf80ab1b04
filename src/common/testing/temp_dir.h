#pragma once
// A private folder under the temporary directory, removed with the object: at the end of a test
// also when an assertion ended it early, at the end of the program for a static one.
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qvutest {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qvu-test") : owner_(::getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + " failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // A child that left through exit() does not take its parent's folder away.
  ~TempDir() {
    std::error_code ignored;
    if (::getpid() == owner_) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  pid_t owner_;
  std::string path_;
};

}  // namespace qvutest
