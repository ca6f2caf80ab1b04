#pragma once
// For tests of the product on this machine's own programs and paths (the runner, the system root,
// the default socket): the product's seams that the calling shell exported (a by-hand simulated
// run sets them, README "Seams") would make such a run a simulated one, refused without its root
// or looking for its programs among the stand-ins. A test gives the same result whatever the
// shell holds: it sets aside the seams for its scope and sets the ones it needs itself.
#include <gtest/gtest.h>

#include "src/common/testing/without_seams.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvutest {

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
