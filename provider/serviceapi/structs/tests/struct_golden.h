#pragma once
// A golden comparison as an expectation of the running test (the fuzz targets share
// struct_test_support without GoogleTest).
#include <gtest/gtest.h>

#include <string>

#include "provider/serviceapi/structs/tests/struct_test_support.h"

namespace qvu::structs::test {

inline void ExpectGolden(const std::string& name, const std::string& text) {
    EXPECT_EQ(GoldenText(name, text), text) << name;
}

}  // namespace qvu::structs::test
