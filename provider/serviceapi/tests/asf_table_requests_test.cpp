// Request 45 over the management adapter's ASF table: its trap community is a text its field
// holds with the terminating zero (19 characters), as on the PET setting's other roads; a longer
// one is refused before the library is called, never cut to the field's 20 bytes. A community
// the adapter holds without its zero (another program wrote it) is sent back as it is.
#include <cstring>
#include <string>

#include "provider/serviceapi/tests/request_test_helpers.h"

namespace {

using namespace sapitest;

class AsfTableRequestsTest : public RequestsTest {
protected:
    std::string Table(const Function& f) {
        const Outcome o = Call(44, Doc("HxapiGetASFTable_INPUT", PnpElement(f.pnp)).c_str());
        EXPECT_EQ(o.retVal, 0u);
        return Whole(o.response, "HxAsfTable_OUTPUT");
    }
    // Request 45 of request 44's answer, its community replaced by `community` (kept when null).
    std::uint32_t SetCommunity(const Function& f, const char* community) {
        std::string table = Table(f);
        if (community) {
            const std::size_t at = table.find("<communityName>") + std::strlen("<communityName>");
            table.replace(at, table.find("</communityName>") - at, community);
        }
        return Call(45, Doc("HxapiSetASFTable_INPUT", PnpElement(f.pnp) + table).c_str()).retVal;
    }
    static std::string Community(const std::string& table) { return First(table, "communityName"); }
};

TEST_F(AsfTableRequestsTest, CommunityKeepsItsFieldAndAHeldOneGoesBackAsItIs) {
    const Function& kv1 = OfType(2);
    const struct {
        std::string community;
        std::uint32_t rc;
    } cases[] = {{std::string(19, 'c'), 0}, {std::string(20, 'o'), 2042}, {std::string(64, 'o'), 2042}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.community);
        const std::string before = Community(Table(kv1));
        hxsim_log_clear();
        EXPECT_EQ(SetCommunity(kv1, c.community.c_str()), c.rc);
        EXPECT_EQ(LoggedHandles("HxapiSetASFTable").empty(), c.rc != 0);
        EXPECT_EQ(Community(Table(kv1)), c.rc == 0 ? c.community : before);
    }

    // The adapter holds 20 characters without their zero: the table goes back with them, a new
    // one of 20 is refused.
    HX_ASF_TABLE table{};
    table.version = HX_ASF_TABLE_VERSION;
    ASSERT_EQ(HxapiGetASFTable(kv1.handle, &table), 0u);
    std::memset(table.misc.communityName, 'h', sizeof table.misc.communityName);
    ASSERT_EQ(HxapiSetASFTable(kv1.handle, &table), 0u);
    ASSERT_EQ(Community(Table(kv1)), std::string(20, 'h'));
    EXPECT_EQ(SetCommunity(kv1, nullptr), 0u);
    EXPECT_EQ(Community(Table(kv1)), std::string(20, 'h'));
    EXPECT_EQ(SetCommunity(kv1, std::string(20, 'n').c_str()), 2042u);
    EXPECT_EQ(Community(Table(kv1)), std::string(20, 'h'));
}

}  // namespace
