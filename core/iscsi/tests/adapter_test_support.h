#pragma once
// Helpers of the adapter-layer tests: their common frame, a scoped environment variable and the
// code and additional message of a raised core exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "core/api/tests/core_test_support.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"

namespace adaptertest {

// English texts, a private working folder, the core log readable during the test and closed after.
class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override { Localization::Instance(L"en"); }
  void TearDown() override {
    Localization::DeleteInstance();
    CloseLog();
  }
  std::string Log() { return coretest::ReadFile("qvucore.log"); }

  coretest::TempWorkDir work_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Code 0 and no message when `call` returns normally.
template <class F>
std::pair<unsigned long, std::wstring> Raised(F&& call) {
  try {
    call();
  } catch (const QVUException& e) {
    return {e.GetErrorCode(), e.GetExceptionMessage().additional};
  }
  return {0, L""};
}

// The code of what `call` answered, returned or raised, with the detail of a raised one.
template <class F>
std::pair<unsigned long, std::wstring> Answered(F&& call) {
  try {
    return {static_cast<unsigned long>(call()), L""};
  } catch (const QVUException& e) {
    return {e.GetErrorCode(), e.GetExceptionMessage().detail};
  }
}

}  // namespace adaptertest
