// CMPI helpers: typed reads with their type rules, date-time writes, octet strings, ids, error
// texts and the administrator check (group database under the test's system root).
#include "provider/core/tests/cmpi_helpers.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/tests/test_env.h"

namespace {

using namespace cmpitest;
using U = VyxCmpiProviderUtil;

class CmpiUtilTest : public testenv::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The property setters write nothing without a pushed broker, so each test runs with one
        // in place.
        U::PushBroker(B());
    }
    void TearDown() override {
        U::PopBroker();
        CoreTest::TearDown();
    }
    CMPIArgs* Args() { return B()->eft->newArgs(B(), nullptr); }
    // As a member it outlives both SetUp and TearDown, so whatever a test makes on the broker is
    // made within this scope.
    cmpibroker::CallScope scope_;
};

TEST_F(CmpiUtilTest, ReadersAcceptOnlyTheirTypes) {
    CMPIArgs* args = Args();
    // One byte short, exact and one byte long: a binary read succeeds only when the stored length
    // equals the buffer's, so nothing is cut off or left partly filled.
    for (unsigned n : {5u, 6u, 7u}) {
        std::vector<std::uint8_t> bytes(n, 0xAB);
        U::SetMethodParam(args, ("B" + std::to_string(n)).c_str(), bytes.data(), n);
    }
    unsigned char buf[6];
    EXPECT_FALSE(U::GetMethodParam(args, "B5", buf, 6));
    EXPECT_TRUE(U::GetMethodParam(args, "B6", buf, 6));
    EXPECT_FALSE(U::GetMethodParam(args, "B7", buf, 6));
    EXPECT_EQ(buf[5], 0xAB);

    U::SetMethodParam(args, "Chars", QarnString("text"));  // an argument written as chars
    QarnString s;
    EXPECT_FALSE(U::GetMethodParam(args, "Chars", s));  // arguments take string only
    std::uint16_t u16;
    EXPECT_FALSE(U::GetMethodParam(args, "Missing", u16));
    // The value 7 would fit into 16 bits; the read is refused because the stored type differs, not
    // because of the range.
    U::SetMethodParam(args, "U32", std::uint32_t{7});
    EXPECT_FALSE(U::GetMethodParam(args, "U32", u16));

    CMPIInstance* inst = B()->eft->newInstance(B(), Path("CIM_X"), nullptr);
    U::SetInstanceProperty(inst, "Chars", "text");
    EXPECT_TRUE(U::GetInstanceProperty(inst, "Chars", s));  // properties also take chars
    EXPECT_EQ(s, "text");
    // The last argument asks for a date-time: 5 * 60 * 1000000 = 300000000 microseconds, which a
    // 64-bit read gives back as the same number.
    U::SetInstanceProperty(inst, "FiveMinutes", std::uint64_t{300000000}, true);
    std::uint64_t micros = 0;
    EXPECT_TRUE(U::GetInstanceProperty(inst, "FiveMinutes", micros));
    EXPECT_EQ(micros, 300000000u);
    U::SetInstanceProperty(inst, "List", std::vector<QarnString>{QarnString("a"), QarnString("b")});
    // Starts with an entry so that the comparison shows a read replaces the list instead of
    // appending to it.
    std::vector<QarnString> list{QarnString("old")};
    EXPECT_TRUE(U::GetInstanceProperty(inst, "List", list));
    EXPECT_EQ(list, (std::vector<QarnString>{QarnString("a"), QarnString("b")}));
}

TEST_F(CmpiUtilTest, DateTimesBelowAYearAreIntervals) {
    CMPIInstance* inst = B()->eft->newInstance(B(), Path("CIM_X"), nullptr);
    // The limit is 365 days: 365 * 86400 * 1000000 = 31536000000000 microseconds. One microsecond
    // less is still an interval; the limit itself is a point in time.
    U::SetInstanceProperty(inst, "Below", std::uint64_t{31535999999999}, true);
    U::SetInstanceProperty(inst, "AtYear", std::uint64_t{31536000000000}, true);
    EXPECT_TRUE(Time(Get(inst, "Below")).second);
    EXPECT_FALSE(Time(Get(inst, "AtYear")).second);
    U::PopBroker();  // without a broker nothing is written
    U::SetInstanceProperty(inst, "None", std::uint64_t{1}, true);
    EXPECT_EQ(Get(inst, "None").type, CMPI_null);
    // TearDown pops once more, so the broker taken away above has to be back by then.
    U::PushBroker(B());
}

TEST_F(CmpiUtilTest, OctetStrings) {
    // In the first row the eight digits after 0x do not reach the output; 41 42 43 44 after them
    // become "ABCD".
    const std::tuple<const char*, bool, std::string> cases[] = {
        {"0x0000000A41424344", true, "ABCD"},
        {"0x0000000A4142434", false, ""},  // odd digit count
        {"0x12", true, ""},
        {"0xAB", false, ""},
    };
    for (auto& [text, ok, bytes] : cases) {
        QarnString out;
        EXPECT_EQ(U::DecodeOctetString(text, out), ok) << text;
        // The output is compared only on success; the empty text in the refused rows is filler.
        if (ok) {
            EXPECT_EQ(out.str(), bytes) << text;
        }
    }
    unsigned char key[20];
    // A leading '!' is dropped and the rest copied as it stands, six characters here. Without it
    // the text is read as hex digits of either case, so "0a0B" gives the two bytes 0A and 0B.
    EXPECT_EQ(U::copy_key(key, "!secret"), 6u);
    EXPECT_EQ(key[0], 's');
    EXPECT_EQ(U::copy_key(key, "0a0B"), 2u);
    EXPECT_EQ(key[1], 0x0B);
}

TEST_F(CmpiUtilTest, IdsAndErrorTexts) {
    // The test clock counts microseconds: 1000000 whole seconds are F4240 in hex, and the
    // remaining 5 microseconds form the second half. With the clock standing still, both calls
    // give the same id.
    testenv::gNow = 1000000000005ull;
    QarnString a, b;
    U::GenerateID(a);
    U::GenerateID(b);
    EXPECT_EQ(a, "000F4240-00000005");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(U::GetErrorDescription(0), "No error.");
    EXPECT_STREQ(U::GetErrorDescription(16), "Reboot Required.");
    // A code without a text gives an empty string, not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(U::GetErrorDescription(2), "");
    EXPECT_STREQ(U::GetErrorDescription(57), "");
}

TEST_F(CmpiUtilTest, AdministratorsAreRootAndMembersOfGroupRoot) {
    // The member list of group root does not name root, so root must pass by its own name; bob
    // shows that membership in another group does not count.
    testenv::WriteFile(root_ / "etc/group", "wheel:x:10:bob\nroot:x:0:alice,carol\n");
    for (auto [user, admin] : {std::pair{"root", true}, {"alice", true}, {"carol", true}, {"bob", false}, {"", false}})
        EXPECT_EQ(IsAdmin(Ctx(user)), admin) << user;
    // The group file above makes alice an administrator, so the refusal comes from the type of the
    // principal entry, not from the user.
    CMPIContext* ctx = cmpibroker::NewCallContext("alice", "root/zezudevar");
    CMPIValue v{};
    v.uint32 = 0;
    ctx->ft->addEntry(ctx, CMPIPrincipal, &v, CMPI_uint32);  // a principal that is not a string
    EXPECT_FALSE(IsAdmin(ctx));
}

}  // namespace
