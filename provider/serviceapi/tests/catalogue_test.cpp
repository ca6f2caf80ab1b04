// The dispatcher against the catalogue: every number from 0 to 201 (and the far ends) creates
// exactly the listed facade class with its administrator and job flags, or nothing.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "provider/serviceapi/framework/host_writes.h"
#include "provider/serviceapi/framework/request_base.h"

namespace {

std::map<std::uint32_t, std::string> ListedClasses() {
    std::ifstream in(std::string(QVU_SOURCE_DIR) + "/provider/serviceapi/tests/testdata/catalogue.txt");
    std::map<std::uint32_t, std::string> listed;
    std::uint32_t number = 0;
    std::string name;
    while (in >> number >> name) listed[number] = "XML" + name;
    return listed;
}

std::string ClassName(const XMLHxapiBaseClass& object) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    std::string name = demangled ? demangled : "";
    std::free(demangled);
    return name;
}

const std::set<std::uint32_t> kAdmin{9,   21,  32,  36,  43,  44,  45,  46,  47,  53,  57,  64,  67,  68,  69,  70,  75,
                                     76,  80,  82,  83,  101, 102, 121, 123, 125, 126, 128, 130, 147, 148, 149, 150,
                                     151, 153, 155, 164, 167, 168, 170, 171, 174, 176, 179, 181, 186, 191, 199, 200};
const std::set<std::uint32_t> kAsync{67, 75, 80, 83, 130, 173, 174};

TEST(Catalogue, EveryNumberCreatesItsListedClassWithItsFlags) {
    const auto listed = ListedClasses();
    ASSERT_EQ(listed.size(), 148u);
    for (std::uint32_t n = 0; n <= 201; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<XMLHxapiBaseClass> request(XMLHxapiBaseClass::CreateObject(n));
        auto it = listed.find(n);
        if (it == listed.end()) {
            EXPECT_EQ(request, nullptr);
            continue;
        }
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(ClassName(*request), it->second);
        EXPECT_EQ(request->IsAdminRequired(), kAdmin.count(n) == 1);
        EXPECT_EQ(request->IsAsync(), kAsync.count(n) == 1);
    }
    for (std::uint32_t n : {202u, 65535u, 4294967295u}) EXPECT_EQ(XMLHxapiBaseClass::CreateObject(n), nullptr) << n;
}

// Every administrator request changes the host, except the fixed answers (which change nothing)
// and those that only answer secrets or ping. Those that change what the adapters keep mark the
// model, whatever they answered; those that change files (open-iscsi's records and the initiator
// name, which the change probe watches, and result files, which no view shows) leave it to the
// probe or their own rule; nothing else marks.
TEST(Catalogue, RequestsThatChangeTheAdaptersMarkTheModel) {
    const std::set<std::uint32_t> fixedAnswers{9, 36, 47, 53, 64, 82, 121, 126, 147, 153, 171, 186};
    const std::set<std::uint32_t> readers{44, 46, 148, 150, 167, 200};
    const std::set<std::uint32_t> fileWriters{57, 67, 68, 69, 70, 75, 76, 80, 83, 101, 102, 125, 174, 179};
    for (std::uint32_t n = 0; n <= 201; ++n) {
        SCOPED_TRACE(n);
        const bool writes = kAdmin.count(n) && !fixedAnswers.count(n) && !readers.count(n) && !fileWriters.count(n);
        EXPECT_EQ(RequestWritesHost(n), writes);
        // A driver parameter, a port's DCBX or LLDP settings: read from the adapter at every use.
        EXPECT_EQ(RequestWritesLiveSettings(n), n == 43 || n == 128 || n == 130);
        EXPECT_TRUE(!RequestWritesLiveSettings(n) || writes);
    }
}

// The pass-through numbers: each reads its document (a built one never answers 2000 there),
// except the storage requests that wait for the storage object model.
TEST(Catalogue, EveryPassThroughNumberIsBuilt) {
    std::set<std::uint32_t> passThrough{33, 34, 35, 36, 37, 39, 63, 64, 88, 89, 113, 156, 175, 176};
    for (std::uint32_t n = 1; n <= 21; ++n) passThrough.insert(n);
    for (std::uint32_t n = 31; n <= 32; ++n) passThrough.insert(n);
    for (std::uint32_t n = 41; n <= 56; ++n) passThrough.insert(n);
    for (std::uint32_t n : {133u, 134u, 148u, 149u, 150u, 151u, 180u, 181u, 182u, 189u, 190u, 191u}) passThrough.insert(n);
    for (std::uint32_t n = 137; n <= 146; ++n) passThrough.insert(n);
    for (std::uint32_t n = 162; n <= 165; ++n) passThrough.insert(n);
    for (std::uint32_t n = 194; n <= 199; ++n) passThrough.insert(n);
    ASSERT_EQ(passThrough.size(), 85u);
    for (std::uint32_t n : passThrough) {
        SCOPED_TRACE(n);
        std::unique_ptr<XMLHxapiBaseClass> request(XMLHxapiBaseClass::CreateObject(n));
        ASSERT_NE(request, nullptr);
        EXPECT_NE(request->ParseInputXML("<x/>"), 2000);
    }
}

// The object-model numbers: every one reads its document (none answers 2000 there).
TEST(Catalogue, EveryObjectModelNumberIsBuilt) {
    const std::set<std::uint32_t> objectModel{40,  57,  58,  59,  60,  61,  62,  65,  66,  67,  68,  69,  70,  75,  76,  80,
                                              82,  83,  96,  97,  101, 102, 120, 121, 123, 124, 125, 126, 127, 128, 129, 130,
                                              131, 135, 136, 147, 152, 153, 154, 155, 157, 158, 159, 160, 161, 166, 167, 168,
                                              169, 170, 171, 172, 173, 174, 177, 178, 179, 183, 184, 185, 186, 188, 200};
    ASSERT_EQ(objectModel.size(), 63u);
    for (std::uint32_t n : objectModel) {
        SCOPED_TRACE(n);
        std::unique_ptr<XMLHxapiBaseClass> request(XMLHxapiBaseClass::CreateObject(n));
        ASSERT_NE(request, nullptr);
        EXPECT_NE(request->ParseInputXML("<x/>"), 2000);
    }
}

TEST(Catalogue, FlagsAreConstantsAcrossTheRequestLife) {
    std::unique_ptr<XMLHxapiBaseClass> request(XMLHxapiBaseClass::CreateObject(75));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->ParseInputXML("<x/>"), 2042);
    EXPECT_TRUE(request->IsAdminRequired());
    EXPECT_TRUE(request->IsAsync());
}

}  // namespace
