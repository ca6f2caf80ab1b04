// The inventory, PnP-id, adapter-information and link-status requests against the simulated
// management library serving the default host, with scripted failures and sizes. Expected PnP ids
// come from the library itself (its handles, records and service names).
#include <sys/resource.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "provider/serviceapi/xml/element_text.h"
#include "hxapi.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/tests/request_test_helpers.h"

namespace {

using namespace sapitest;

// Builds the expected lists from the fixture's functions, in the order those are held, then asks
// each of the four listing requests for its part. The combined list is the plain concatenation of
// the three others, so request 3 must return every physical, iSCSI and FCoE id.
TEST_F(RequestsTest, PnpIdListsFollowTheMap) {
    std::vector<std::string> physical, iscsi, fcoe;
    for (const auto& f : functions_) {
        physical.push_back(f.pnp);
        // An empty string means the function has no such companion. Adding it would put a blank
        // entry in the expected list that the request does not return.
        if (!f.iscsi.empty()) iscsi.push_back(f.iscsi);
        if (!f.fcoe.empty()) fcoe.push_back(f.fcoe);
    }
    std::vector<std::string> all = physical;
    all.insert(all.end(), iscsi.begin(), iscsi.end());
    all.insert(all.end(), fcoe.begin(), fcoe.end());
    struct Case {
        std::uint16_t number;
        const char* root;
        std::vector<std::string> expected;
    } cases[] = {
        {3, "HxapiGetAllPnpIds_OUTPUT", all},
        {4, "HxapiGetAllPhyPnpIds_OUTPUT", physical},
        {51, "HxapiGetAllISCSIPnpIds_OUTPUT", iscsi},
        {88, "HxapiGetAllFCoEPnpIds_OUTPUT", fcoe},
    };
    // With no iSCSI or FCoE id in the simulated setup, the cases for 51 and 88 would compare empty
    // lists and pass without proving anything.
    ASSERT_FALSE(iscsi.empty());
    ASSERT_FALSE(fcoe.empty());
    for (auto& c : cases) {
        SCOPED_TRACE(c.number);
        std::sort(c.expected.begin(), c.expected.end());  // byte-wise, as the map keeps them
        // The text is deliberately not XML: a return of 0 shows that these four requests do not
        // depend on their input document.
        const Outcome o = Call(c.number, "not even XML");
        ASSERT_EQ(o.ret, 0u);
        EXPECT_NE(o.response.find(c.root), std::string::npos);
        // Whole vectors are compared, so a missing, repeated or misplaced id fails the test, not
        // just a wrong one.
        EXPECT_EQ(Decoded(Elements(o.response, "PnpId")), c.expected);
    }
    EXPECT_EQ(hxsim_log_count(), 0u) << "the lists come from the map, not the library";
}

// A physical id goes in and its companion id must come back. The failing rows separate two
// answers: 2006 when the document is readable but yields no companion, even with "PhyPnpId" left
// out, and 2042 when the root element does not match exactly, case included.
TEST_F(RequestsTest, CompanionPnpIds) {
    const Function& kv1 = OfType(2);
    const Function& oneGig = OfType(4);
    const Function& tenGig = OfType(5);
    // Rows expecting a failure leave the element and the expected id blank, because neither is
    // read unless the return value is 0.
    struct Case {
        const char* what;
        std::uint16_t number;
        std::string document;
        std::uint32_t retVal;
        const char* element;
        std::string expected;
    } cases[] = {
        {"iSCSI of a type-4 function", 5, Doc("HxapiGetISCSIPnpId_INPUT", PnpElement(oneGig.pnp)), 0, "ISCSIPnpId",
         oneGig.iscsi},
        {"FCoE of a type-5 function", 89, Doc("HxapiGetFCoEPnpId_INPUT", PnpElement(tenGig.pnp)), 0, "FCoEPnpId",
         tenGig.fcoe},
        {"FCoE of a type-4 function", 89, Doc("HxapiGetFCoEPnpId_INPUT", PnpElement(oneGig.pnp)), 2006, "", ""},
        {"iSCSI of a type-2 function", 5, Doc("HxapiGetISCSIPnpId_INPUT", PnpElement(kv1.pnp)), 2006, "", ""},
        {"iSCSI of an iSCSI function", 5, Doc("HxapiGetISCSIPnpId_INPUT", PnpElement(oneGig.iscsi)), 2006, "", ""},
        {"no PhyPnpId", 5, Doc("HxapiGetISCSIPnpId_INPUT", ""), 2006, "", ""},
        {"NDIS is never recorded", 6, Doc("HxapiGetNDISPnpId_INPUT", PnpElement(tenGig.pnp)), 2006, "", ""},
        {"root differs in case", 5, Doc("HxapiGetIScsiPnpId_INPUT", PnpElement(oneGig.pnp)), 2042, "", ""},
        {"base64 broken by a line feed", 5,
         Doc("HxapiGetISCSIPnpId_INPUT", "<PhyPnpId>" + Base64(oneGig.pnp).insert(4, "\n") + "</PhyPnpId>"), 2006,
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Call(c.number, c.document.c_str());
        EXPECT_EQ(o.retVal, c.retVal);
        if (c.retVal == 0) {
            // The expected side is a vector of one, so a second companion element in the response
            // would fail as well.
            EXPECT_EQ(Decoded(Elements(o.response, c.element)), std::vector<std::string>{c.expected});
        }
    }
}

// Asks the library directly first and uses its answers as the expected values, so the test holds
// for whatever version and function count the simulation reports.
TEST_F(RequestsTest, VersionAndCountReportTheLibrary) {
    std::uint32_t count = 0, major = 0, minor = 0, build = 0;
    ASSERT_EQ(HxapiGetNumPhyNic(&count), 0u);
    ASSERT_EQ(HxapiGetVersion(&major, &minor, &build), 0u);
    Outcome o = Call(2);
    EXPECT_EQ(Elements(o.response, "NumOfPhy"), std::vector<std::string>{std::to_string(count)});
    // The unclosed tag shows that the version request answers without parsing its document.
    o = Call(1, "<unparsable");
    EXPECT_EQ(o.retVal, 0u);
    EXPECT_EQ(Elements(o.response, "MajorVersion"), std::vector<std::string>{std::to_string(major)});
    EXPECT_EQ(Elements(o.response, "BuildVersion"), std::vector<std::string>{std::to_string(build)});
    // The order of the elements counts as part of the answer, so their positions in the text are
    // compared.
    EXPECT_LT(o.response.find("MajorVersion"), o.response.find("MinorVersion"));

    // A failing library is reported as such, by both.
    for (const char* call : {"HxapiGetVersion", "HxapiGetNumPhyNic"}) {
        SCOPED_TRACE(call);
        // Handle 0 is used because neither call takes a function handle. The script covers one
        // call, so it is used up by the request that follows.
        hxsim_script_answer(call, 0, 1, 5);
        o = Call(std::string(call) == "HxapiGetVersion" ? 1 : 2);
        // The two numbers come from different layers: 2 is the method's own return value for a
        // failure, while 5 is the library's code handed through unchanged in "RetVal".
        EXPECT_EQ(o.ret, 2u);
        EXPECT_EQ(o.retVal, 5u);
        EXPECT_EQ(o.responseKind, Arg::Null);
    }
}

TEST_F(RequestsTest, RefreshDataPassesTheLibraryAnswer) {
    // The first call marks the container, whatever the library answered, so the second call's
    // way in refreshes the model (one more library refresh) before the request runs.
    struct Case {
        std::uint32_t scripted, retVal;
        size_t refreshes;
    } cases[] = {{9, 9, 1}, {0, 0, 2}};
    // The rows depend on their order. The first finds an unmarked container and logs one refresh,
    // the request's own. The second finds the mark left by the first and logs two, one on the way
    // in and one from the request. Swapping them would break both counts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scripted);
        // Clearing the log restricts the count to this row, while the container keeps its mark
        // from one row to the next.
        hxsim_log_clear();
        if (c.scripted) hxsim_script_answer("HxapiRefreshData", 0, 1, c.scripted);
        const Outcome o = Call(156, "anything");
        EXPECT_EQ(o.retVal, c.retVal);
        EXPECT_EQ(LoggedHandles("HxapiRefreshData").size(), c.refreshes);
        if (c.retVal == 0) {
            EXPECT_NE(o.response.find("<HxapiRefreshData_OUTPUT/>"), std::string::npos) << o.response;
        }
    }
}

// Runs the requests that fetch one record for one function, and follows each through to the
// library: the right call, with the right handle, and its error code passed on unchanged. Unusable
// documents must be turned away before the library is reached.
TEST_F(RequestsTest, SingleRecordRequests) {
    const Function& f = OfType(5);
    struct Case {
        const char* what;
        std::uint16_t number;
        std::string document;
        // Names the library function that is both scripted to fail and looked up in the log, so it
        // must be the one the request really uses.
        const char* call;
        std::uint32_t scripted;  // answer of the library's next call, 0: none scripted
        std::uint32_t retVal;
        // Null marks a row where the library fails, for which the response must be null.
        const char* element;
    } cases[] = {
        {"adapter information", 7, Doc("HxapiGetAdapterInfoEx_INPUT", PnpElement(f.pnp)), "HxapiGetPhyNic", 0, 0,
         "HxapiAdapterInfoEx_OUTPUT"},
        {"adapter information, busy", 7, Doc("HxapiGetAdapterInfoEx_INPUT", PnpElement(f.pnp)), "HxapiGetPhyNic", 63,
         63, nullptr},
        {"adapter information, wrong root", 7, Doc("HxapiGetAdapterInfo_INPUT", PnpElement(f.pnp)), "HxapiGetPhyNic",
         0, 2042, nullptr},
        {"link status", 12, Doc("HxapiRetrieveLinkStatusEx_INPUT", PnpElement(f.pnp)), "HxapiRetrieveLinkStatusEx", 0,
         0, "HxLinkStatusEx_OUTPUT"},
        {"link status, failure", 12, Doc("HxapiRetrieveLinkStatusEx_INPUT", PnpElement(f.pnp)),
         "HxapiRetrieveLinkStatusEx", 7, 7, nullptr},
        {"link status, empty id", 12, Doc("HxapiRetrieveLinkStatusEx_INPUT", "<PhyPnpId></PhyPnpId>"),
         "HxapiRetrieveLinkStatusEx", 0, 2042, nullptr},
        {"link status, id of 1,024 bytes", 12,
         Doc("HxapiRetrieveLinkStatusEx_INPUT", "<PhyPnpId>" + std::string(1024, 'A') + "</PhyPnpId>"),
         "HxapiRetrieveLinkStatusEx", 0, 2042, nullptr},
        {"maker's record", 14, Doc("HxapiGetQARNNicInfoEx_INPUT", PnpElement(f.pnp)), "HxapiGetQARNNicInfoEx", 0, 0,
         "HxQarnAdapterInfoEx_OUTPUT"},
        {"maker's record, catalogue spelling of the root", 14, Doc("HxapiGetQarnNicInfoEx_INPUT", PnpElement(f.pnp)),
         "HxapiGetQARNNicInfoEx", 0, 2042, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxsim_log_clear();
        // The script is tied to this function's handle, so the row also depends on the request
        // having resolved the id to that handle.
        if (c.scripted) hxsim_script_answer(c.call, f.handle, 1, c.scripted);
        const Outcome o = Call(c.number, c.document.c_str());
        EXPECT_EQ(o.retVal, c.retVal);
        if (c.retVal == 2042) {
            EXPECT_TRUE(LoggedHandles(c.call).empty()) << "no call for an unusable document";
            continue;
        }
        // Comparing with a vector of one checks the handle and also that the library was called
        // exactly once.
        EXPECT_EQ(LoggedHandles(c.call), std::vector<std::uint32_t>{f.handle});
        if (c.element) {
            // The closing bracket is part of the search text, so a longer element name that merely
            // starts the same way does not match.
            EXPECT_NE(o.response.find(std::string("<") + c.element + ">"), std::string::npos) << o.response;
        } else {
            EXPECT_EQ(o.responseKind, Arg::Null);
        }
    }
}

// An id that is readable but not in the map is not rejected by the request itself. It becomes
// handle 0, and the refusal comes from the library, which is why the log must show that call.
TEST_F(RequestsTest, UnknownPnpIdReachesTheLibraryAsHandleZero) {
    hxsim_log_clear();
    const Outcome o = Call(7, Doc("HxapiGetAdapterInfoEx_INPUT", PnpElement("99:0:0:nothing")).c_str());
    // The exact code is left open because it is the library's choice; the test needs no more than
    // a failure.
    EXPECT_NE(o.retVal, 0u);
    EXPECT_EQ(LoggedHandles("HxapiGetPhyNic"), std::vector<std::uint32_t>{0});
}

// Each listed id yields its own record and repeats are not merged, so the same function named
// twice gives two records. One unusable id refuses the whole request with 2042, even after a good
// one, and no partial list is returned.
TEST_F(RequestsTest, MultiLinkStatus) {
    const Function& a = OfType(5);
    const Function& b = OfType(2);
    const std::string root = "HxapiRetrieveMultiLinkStatusEx_INPUT";
    struct Case {
        const char* what;
        std::string document;
        std::uint32_t retVal;
        size_t records;
    } cases[] = {
        {"two functions", Doc(root, PnpElement(a.pnp) + PnpElement(b.pnp)), 0, 2},
        {"one twice", Doc(root, PnpElement(a.pnp) + PnpElement(a.pnp)), 0, 2},
        {"second id empty", Doc(root, PnpElement(a.pnp) + "<PhyPnpId></PhyPnpId>"), 2042, 0},
        {"no id", Doc(root, ""), 2042, 0},
        {"unclosed id", Doc(root, "<PhyPnpId>" + Base64(a.pnp)), 2042, 0},
        {"no root", PnpElement(a.pnp), 2042, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Call(20, c.document.c_str());
        EXPECT_EQ(o.retVal, c.retVal);
        size_t opened = 0;  // records hold elements: count the opening tags
        // Each search starts one character past the last hit, so with two records it finds the
        // first, then the second, then nothing, and the count ends at 2. A null response leaves
        // the text empty and the count at 0.
        for (size_t at = o.response.find("<LinkStatusEx>"); at != std::string::npos;
             at = o.response.find("<LinkStatusEx>", at + 1))
            ++opened;
        EXPECT_EQ(opened, c.records);
    }
    // An id that the map does not hold travels as handle 0 and fails the whole call.
    const Outcome o = Call(20, Doc(root, PnpElement(a.pnp) + PnpElement("7:7:7:x") + PnpElement(b.pnp)).c_str());
    // The unknown id stands between two valid ones, so this also shows that records for its
    // neighbours are not returned on their own.
    EXPECT_NE(o.retVal, 0u);
    EXPECT_EQ(o.responseKind, Arg::Null);
}

// Covers the two-step protocol in which the library is first asked for a size and then for the
// data. The request is tried with an honest size, one too small, one too large, and a first call
// that fails.
TEST_F(RequestsTest, IpAddressesSizeFirst) {
    const Function& f = OfType(5);
    const std::string doc = Doc("HxapiGetIpAddrInfo_INPUT", PnpElement(f.pnp) + "<Type>1</Type>");
    // The library's own list, read the same way.
    std::uint32_t size = 0;
    // A null buffer asks for the size alone. The second call passes that size back along with a
    // buffer of the same length.
    ASSERT_EQ(HxapiGetIpAddrInfo(f.handle, HX_IP_ADDR_UNICAST, nullptr, &size), 0u);
    std::string block(size, '\0');
    ASSERT_EQ(HxapiGetIpAddrInfo(f.handle, HX_IP_ADDR_UNICAST, block.data(), &size), 0u);
    // Going through the C string cuts the block at its first zero byte, so the terminator and
    // anything after it are not part of the expected address.
    const std::string first = block.c_str();
    ASSERT_FALSE(first.empty());

    Outcome o = Call(113, doc.c_str());
    EXPECT_EQ(o.retVal, 0u);
    EXPECT_EQ(Elements(o.response, "IpAddress"), std::vector<std::string>{first});

    // Scripts accumulate until a reset, which also forgets the library's initialisation.
    auto fresh = [] {
        hxsim_reset();
        // The assertion macro needs a function returning void, which this lambda is. A failure
        // leaves the lambda and marks the test as failed.
        ASSERT_EQ(HxapiInitializeEx(0), 0u);
    };
    hxsim_script_size("HxapiGetIpAddrInfo", f.handle, 3);  // too small: the library refuses the fill
    o = Call(113, doc.c_str());
    EXPECT_NE(o.retVal, 0u);
    EXPECT_EQ(o.responseKind, Arg::Null);

    fresh();
    // The buffer is now far longer than the address, so the response must end the text at its
    // terminator and not carry the rest of the 4,096 bytes.
    hxsim_script_size("HxapiGetIpAddrInfo", f.handle, 4096);  // a generous first answer
    o = Call(113, doc.c_str());
    EXPECT_EQ(Elements(o.response, "IpAddress"), std::vector<std::string>{first});

    fresh();
    // The script covers the first call, the one asking for the size, so 79 must come back without
    // a fill having succeeded.
    hxsim_script_answer("HxapiGetIpAddrInfo", f.handle, 1, 79);
    o = Call(113, doc.c_str());
    EXPECT_EQ(o.retVal, 79u);
}

// Shows how the text of "Type" becomes a number. Leading blanks and a plus sign are accepted, and
// text without digits or a missing element counts as 0. A negative value or one beyond 32 bits is
// refused: 4294967296 is one more than the largest 32-bit value and must not wrap to 0.
TEST_F(RequestsTest, IpAddressKindIsReadSafely) {
    const Function& f = OfType(5);
    struct Case {
        const char* type;  // text of "Type", null: no element
        bool refused;      // 2042 before any library call
        std::uint32_t kindSeen;
    } cases[] = {
        {"2", false, 2}, {" +1", false, 1}, {"x", false, 0}, {nullptr, false, 0},
        {"-1", true, 0}, {"4294967296", true, 0}, {"99999999999999999999", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "(none)");
        hxsim_log_clear();
        // A null type leaves the element out altogether, which is a different document from one
        // holding an empty element.
        const std::string body = PnpElement(f.pnp) + (c.type ? std::string("<Type>") + c.type + "</Type>" : "");
        const Outcome o = Call(113, Doc("HxapiGetIpAddrInfo_INPUT", body).c_str());
        if (c.refused) {
            EXPECT_EQ(o.retVal, 2042u);
            EXPECT_TRUE(LoggedHandles("HxapiGetIpAddrInfo").empty());
            continue;
        }
        // The simulated library knows kinds 1 and 2 only: any other kind comes back refused.
        const bool known = c.kindSeen == HX_IP_ADDR_UNICAST || c.kindSeen == HX_IP_ADDR_GATEWAY;
        EXPECT_EQ(o.retVal == 0, known) << o.retVal;
        // For kind 0 the request fails too, so the logged call is what shows that the library
        // refused it and not the reading of the document.
        EXPECT_FALSE(LoggedHandles("HxapiGetIpAddrInfo").empty());
    }
}

TEST_F(RequestsTest, OversizedDocumentIsRefused) {
    const Function& f = OfType(5);
    // This is 1,048,576 spaces. They sit inside the root after a valid id, so the size is what
    // sets this document apart from one that is accepted.
    const std::string padding(1u << 20, ' ');
    const Outcome o = Call(7, Doc("HxapiGetAdapterInfoEx_INPUT", PnpElement(f.pnp) + padding).c_str());
    EXPECT_EQ(o.retVal, 2042u);
}

TEST_F(RequestsTest, OversizedMultiLinkStatusDocumentIsRefused) {
    // Every listed id costs two link-status records, so the scan reading is held to the same
    // document bound as the tree reading.
    const Function& f = OfType(5);
    // Whole elements are added until the text passes 1,048,576 bytes, so each id in the document
    // is complete and usable by itself.
    std::string ids;
    while (ids.size() <= (1u << 20)) ids += PnpElement(f.pnp);
    hxsim_log_clear();
    const Outcome o = Call(20, Doc("HxapiRetrieveMultiLinkStatusEx_INPUT", ids).c_str());
    EXPECT_EQ(o.retVal, 2042u);
    EXPECT_TRUE(LoggedHandles("HxapiRetrieveMultiLinkStatus").empty());
}

// Linux reports the peak in KiB, so the division gives MiB. The peak belongs to the whole process
// and does not fall when memory is freed, so a difference between two readings shows growth beyond
// the earlier peak.
long PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Obtains the true parameter value and address directly from the library, then scripts the
// impossible size and expects the requests to return the same texts. In 32 bits, 0xFFFFFFFF plus
// one for a terminator would be 0.
TEST_F(RequestsTest, AllOnesSizeFirstAnswerNeitherOverflowsNorFillsMemory) {
    // A size of all ones is what a library reports when it has no size: the buffer asked for must
    // not wrap to nothing (the fill would overrun it), nor be written over its whole 4 GiB.
    const Function& f = OfType(2);
    std::uint32_t size = 0;
    ASSERT_EQ(HxapiGetQarnNicParamInfo(f.handle, "SpeedDuplex", nullptr, &size, nullptr, nullptr, nullptr, nullptr),
              0u);
    std::string value(size, '\0');
    ASSERT_EQ(HxapiGetQarnNicParamInfo(f.handle, "SpeedDuplex", value.data(), &size, nullptr, nullptr, nullptr, nullptr),
              0u);
    value = value.c_str();
    // The variable still holds the size of the parameter value, so it is cleared before the next
    // size query.
    size = 0;
    ASSERT_EQ(HxapiGetIpAddrInfo(f.handle, HX_IP_ADDR_UNICAST, nullptr, &size), 0u);
    std::string block(size, '\0');
    ASSERT_EQ(HxapiGetIpAddrInfo(f.handle, HX_IP_ADDR_UNICAST, block.data(), &size), 0u);
    const std::string address = block.c_str();
    ASSERT_FALSE(address.empty());

    struct Case {
        const char* call;
        std::uint16_t number;
        std::string document;
        const char* element;
        std::string expected;
    } cases[] = {
        {"HxapiGetIpAddrInfo", 113, Doc("HxapiGetIpAddrInfo_INPUT", PnpElement(f.pnp) + "<Type>1</Type>"),
         "IpAddress", address},
        {"HxapiGetQarnNicParamInfo", 42,
         Doc("HxapiGetQarnNicParamInfo_INPUT", PnpElement(f.pnp) + "<ParamName>SpeedDuplex</ParamName>"), "Value",
         value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The reset must come before the new script, since it drops scripts, and the library has
        // to be initialised again before the request can use it.
        hxsim_reset();
        ASSERT_EQ(HxapiInitializeEx(0), 0u);
        hxsim_script_size(c.call, f.handle, 0xFFFFFFFFu);
        // Read right before the call so that earlier growth is left out. A shadow of one eighth of
        // 4 GiB is 512 MiB and stays under the limit of 1,024, while touching the whole range
        // would add about 4,096.
        const long before = PeakResidentMiB();
        const Outcome o = Call(c.number, c.document.c_str());
        EXPECT_EQ(o.retVal, 0u);
        EXPECT_EQ(Elements(o.response, c.element), std::vector<std::string>{c.expected});
        // Room for the sanitizer's shadow of the 4 GiB range (an eighth), far below the range itself.
        EXPECT_LT(PeakResidentMiB() - before, 1024) << "the reported size was zero-filled page by page";
    }
}

// These requests end in 200 once their input has been accepted, so a 2042 shows that the document
// was checked first. Strictness differs by number: 34 accepts a "TeamId" of "x" that 35 refuses,
// and 162 needs a "StackIdx" beside the id.
TEST_F(RequestsTest, UnsupportedRequestsReadTheirInputFirst) {
    struct Case {
        std::uint16_t number;
        std::string document;
        std::uint32_t retVal;
    } cases[] = {
        {10, "", 200},
        {33, "garbage", 200},
        {34, Doc("HxapiGetTeamInfo2_INPUT", ""), 200},
        {34, Doc("HxapiGetTeamInfo2_INPUT", "<TeamId>x</TeamId>"), 200},
        {34, Doc("HxapiGetTeamInfo2_input", ""), 2042},
        {35, Doc("HxapiGetTeamSnapShot2_INPUT", "<TeamId>4</TeamId>"), 200},
        {35, Doc("HxapiGetTeamSnapShot2_INPUT", "<TeamId>x</TeamId>"), 2042},
        {39, Doc("HxapiGetTeamStatisticsSnapShotEx_INPUT", ""), 2042},
        {146, Doc("HxapiGetPhyProbeIp_INPUT", "<TeamId>1</TeamId>"), 200},
        {146, Doc("HxapiGetPhyProbe_INPUT", ""), 2042},
        {162, Doc("HxapiGetOffloadStackInfo_INPUT", PnpElement("1:0:0:x")), 2042},
        {162, Doc("HxapiGetOffloadStackInfo_INPUT", PnpElement("1:0:0:x") + "<StackIdx>2</StackIdx>"), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // The same number appears in several rows, so the document is traced too, to tell which
        // one failed.
        SCOPED_TRACE(c.document);
        const Outcome o = Call(c.number, c.document.c_str());
        EXPECT_EQ(o.retVal, c.retVal);
        EXPECT_EQ(o.responseKind, Arg::Null);
    }
}

// Record answers are formed as text around the record's element: the same document, byte for
// byte, as the writer makes around that element written raw, an empty one and one cut at a zero
// byte included.
TEST(ResponseDocument, TextFormIsTheWritersDocument) {
    // The last entry is given its length of 10 because the plain constructor would stop at the
    // zero byte. The one before it mixes a two-byte UTF-8 character with a byte that is not valid
    // UTF-8, and both must pass through untouched.
    const std::string contents[] = {"", "<R><a>1</a><b/></R>", "<R>caf\xc3\xa9 \xff</R>", std::string("<R>a\0b</R>", 10)};
    for (const std::string& content : contents) {
        QarnStringT<char> written, formed;
        ASSERT_EQ(0, WriteResponse("HxapiGetX", written, [&](xmlTextWriter* w) {
                      // The callback reports success as 0, the reverse of the boolean from the raw
                      // writer, hence the conversion.
                      return qvu::serviceapi::WriteRawText(w, content) ? 0 : 1;
                  }));
        ASSERT_EQ(0, WriteTextResponse("HxapiGetX", formed, content));
        EXPECT_EQ(written.str(), formed.str()) << content;
    }
}

}  // namespace
