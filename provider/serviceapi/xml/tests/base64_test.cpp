// base64 against coreutils base64 as the oracle, and the decoder's stopping rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "provider/serviceapi/xml/base64.h"
#include "provider/serviceapi/xml/tests/run_tool.h"
#include "src/common/testing/temp_dir.h"

namespace qvu::serviceapi {
namespace {

TEST(Base64, EncodeMatchesCoreutilsAndDecodesBack) {
    const qvutest::TempDir folder("qvu_b64");
    const std::filesystem::path dir = folder.path();
    for (unsigned length = 0; length <= 10; ++length) {
        SCOPED_TRACE(length);
        std::string bytes;
        for (unsigned i = 0; i < length; ++i) bytes += static_cast<char>((i * 97 + 200) & 0xFF);
        std::ofstream(dir / "in", std::ios::binary) << bytes;
        ASSERT_EQ(0, test::RunTool({"base64", "-w0", (dir / "in").string()}, (dir / "out").string()));
        std::stringstream oracle;
        oracle << std::ifstream(dir / "out").rdbuf();

        std::string encoded = base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), length);
        EXPECT_EQ(oracle.str(), encoded);
        std::string decoded = "prefix";
        base64_decode(encoded, decoded);
        EXPECT_EQ("prefix" + bytes, decoded);  // appended
    }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    struct Row {
        const char* text;
        std::string bytes;
    };
    const Row rows[] = {
        {"QU JD", "A"},           // a space after two characters: one byte
        {"QUJDR", "ABC"},         // a lone final character gives nothing
        {"QUJDRA", "ABCD"},       // two final characters: one byte
        {"QUJDREU", "ABCDE"},     // three final characters: two bytes
        {"QUI=QUJD", "AB"},       // "=" ends the input
        {"QU\nJD", "A"},
        {"", ""},
        {"*QUJD", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string out;
        base64_decode(r.text, out);
        EXPECT_EQ(r.bytes, out);
    }
}

TEST(Base64, ByteArrayFormAddsAZeroByteAndCountsIt) {
    unsigned char* bytes = nullptr;
    uint32_t length = 0;
    base64_decode("QUJD", bytes, length);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(4u, length);
    EXPECT_EQ(0, std::memcmp(bytes, "ABC", 4));
    delete[] bytes;
}

}  // namespace
}  // namespace qvu::serviceapi
