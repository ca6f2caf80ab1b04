/*
 * Runs real programs through the capture function and checks the success flag, the text caught and
 * the buffer's bounds. A table drives the parameterized test; a null buffer and the mode without
 * output have a test of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/model/parsers/command_capture.h"
#include "src/common/testing/machine_environment.h"

namespace {

// Its tests run on the machine, or set each seam they need (src/common/testing/machine_environment.h).
const bool kStartWithoutSeams = qvutest::TestsStartWithoutSeams();

struct Case {
    const char* name;
    std::vector<std::string> argv;
    // Bytes the function may use, terminator included: with 5, "0123456789" is cut to "0123".
    unsigned size;
    bool ok;
    std::string output;
};

class CommandCaptureTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandCaptureTest, Runs) {
    const Case& c = GetParam();
    // One byte more than the function is told about, as a guard against overruns.
    std::vector<char> buffer(c.size + 1, 'X');
    EXPECT_EQ(hxmodel::RunCapture(c.argv, buffer.data(), c.size, true), c.ok);
    if (c.size > 0) {
        // Reads up to the first NUL, so the zeros captured from /dev/zero compare as an empty
        // string.
        EXPECT_EQ(std::string(buffer.data()), c.output);
    }
    EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandCaptureTest,
    ::testing::Values(
        // Arguments reach the program as they are: nothing interprets them.
        Case{"semicolon", {"printf", "%s", "a; touch /tmp/qvu_never"}, 64, true, "a; touch /tmp/qvu_never"},
        Case{"command_substitution", {"printf", "%s", "$(id) `id` | x > y"}, 64, true, "$(id) `id` | x > y"},
        Case{"quotes", {"printf", "%s", "it's \"quoted\""}, 64, true, "it's \"quoted\""},
        Case{"cut_to_buffer", {"printf", "%s", "0123456789"}, 5, true, "0123"},
        Case{"stderr_captured", {"sh", "-c", "echo err >&2"}, 64, true, "err\n"},
        Case{"exit_status_1", {"false"}, 16, false, ""},
        Case{"long_output_drained", {"head", "-c", "200000", "/dev/zero"}, 8, true, ""},
        Case{"missing_program", {"qvu-no-such-program"}, 16, false, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CommandCapture, NullBufferAndNoOutputMode) {
    // The program itself would succeed; the null buffer makes the call fail.
    EXPECT_FALSE(hxmodel::RunCapture({"true"}, nullptr, 0, true));
    char buffer[8] = "XXXXXXX";
    // Without output the call still reports success, and the old buffer text is replaced by an
    // empty string.
    EXPECT_TRUE(hxmodel::RunCapture({"printf", "hi"}, buffer, sizeof buffer, false));
    EXPECT_EQ(std::string(buffer), "");
}

}  // namespace
