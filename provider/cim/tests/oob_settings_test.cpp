// The management firmware's setting classes over private copies of the DASH and ASF hosts'
// controllers: what each shows, what a modification keeps, and that secrets only go in.
#include "provider/core/support/QarnSleep.h"
#include "provider/cim/tests/cim_test_env.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "provider/core/cmpi_util.h"
#include "provider/mgmtcfg/hxcfg.h"

namespace {

using namespace cimtest;

// Namespace of the paths and call contexts the OOB setting helpers build. The role test further
// down spells the same string out for itself, so a change here has to be made there too.
constexpr const char* kOobNs = "root/zezudevar";

// The order counts twice: the host test collects the classes it finds in this order and compares
// whole lists, and the golden dump is joined in it. The names also share a five-character prefix
// that PathOf cuts off.
const char* const kSettingClasses[] = {
    "QARN_OOBManagementHTTPSetting",  "QARN_OOBManagementHTTPSSetting",       "QARN_OOBManagementWebServerSetting",
    "QARN_OOBManagementIPv4Setting",  "QARN_OOBManagementIPv6Setting",        "QARN_OOBManagement8021xSetting",
    "QARN_OOBManagementADSetting",    "QARN_OOBManagementHTTPSClientSetting", "QARN_OOBManagementRMCPSetting",
    "QARN_OOBManagementSecureRMCPSetting"};

// A value the test puts on a given instance.
struct Value {
    // The kind decides which member Instance reads and which CMPI type it declares. Text and Bytes
    // both travel in text.
    enum Kind { Bool, U16, U32, Text, Null, Bytes } kind;
    bool b = false;
    // Wider than either target type, so Instance narrows it by a cast. U16Of(70000) would arrive
    // as 4464 (70000 - 65536), which is why the out-of-range case is built with U32Of.
    unsigned long n = 0;
    std::string text;
    static Value Of(bool v) { return {Bool, v, 0, {}}; }
    static Value U16Of(unsigned long v) { return {U16, false, v, {}}; }
    static Value U32Of(unsigned long v) { return {U32, false, v, {}}; }
    static Value TextOf(std::string v) { return {Text, false, 0, std::move(v)}; }
    static Value BytesOf(std::string v) { return {Bytes, false, 0, std::move(v)}; }
    // Gives a property that is present with a null value. That differs from leaving the name out
    // of Values: without a property list the null empties a text, while a missing one is kept.
    static Value NullText() { return {Null, false, 0, {}}; }
};
using Values = std::vector<std::pair<const char*, Value>>;

// Shared helpers for building requests, sending them and reading back what a class shows. A test
// that does not call UseHost works against the default host's controller.
class OobSettingsTest : public NoSleepCimTest {
protected:

    // A snapshot by value, keyed by path with the file's bytes as the value. Tests take one before
    // a request that must be refused and compare afterwards, which catches a partial write that
    // the shown properties might hide.
    std::map<std::string, std::string> Stored() const { return StoredFiles(); }

    // Builds the instance a client would send. The type is the one the Value carries and not the
    // one the class declares, so a test can send a uint32 for a uint16 property. The path inside
    // the instance has no keys; the instance to change is named by PathOf's separate path.
    static CMPIInstance* Instance(const char* cls, const Values& values) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIInstance* inst = b->eft->newInstance(b, b->eft->newObjectPath(b, kOobNs, cls, nullptr), nullptr);
        for (const auto& [name, v] : values) {
            CMPIValue cv{};
            switch (v.kind) {
            case Value::Bool: cv.boolean = v.b; inst->ft->setProperty(inst, name, &cv, CMPI_boolean); break;
            case Value::U16: cv.uint16 = static_cast<CMPIUint16>(v.n); inst->ft->setProperty(inst, name, &cv, CMPI_uint16); break;
            case Value::U32: cv.uint32 = static_cast<CMPIUint32>(v.n); inst->ft->setProperty(inst, name, &cv, CMPI_uint32); break;
            // The text goes over as a C string, so it would end at an embedded zero byte. Bytes
            // values are copied by length and have no such limit.
            case Value::Text: inst->ft->setProperty(inst, name, CharsValue(v.text.c_str()), CMPI_chars); break;
            case Value::Null: inst->ft->setProperty(inst, name, nullptr, CMPI_string); break;
            case Value::Bytes: {
                // The count is fixed from the string's size. An empty string therefore gives an
                // array of no elements, which is a supplied value and not a null; the certificate
                // test uses it to empty a stored certificate.
                CMPIArray* arr = b->eft->newArray(b, static_cast<CMPICount>(v.text.size()), CMPI_uint8, nullptr);
                for (size_t i = 0; i < v.text.size(); ++i) {
                    CMPIValue e{};
                    // Going through the unsigned type keeps bytes above 127 as they are where char
                    // is signed: 0x82 becomes 130, not -126.
                    e.uint8 = static_cast<CMPIUint8>(v.text[i]);
                    arr->ft->setElementAt(arr, static_cast<CMPICount>(i), &e, CMPI_uint8);
                }
                cv.array = arr;
                inst->ft->setProperty(inst, name, &cv, CMPI_uint8A);
                break;
            }
            }
        }
        return inst;
    }
    // Names the single instance of a setting class by its InstanceID key.
    static CMPIObjectPath* PathOf(const char* cls) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* op = b->eft->newObjectPath(b, kOobNs, cls, nullptr);
        // Skipping five characters drops "QARN_", so "QARN_OOBManagementHTTPSetting" gives
        // "QARN:OOBManagementHTTPSetting". The class name must have at least five characters.
        // "CIM_Role" gives "QARN:ole", which matches no role, and the role test relies on that.
        const std::string id = std::string("QARN:") + (cls + 5);
        op->ft->addKey(op, "InstanceID", CharsValue(id.c_str()), CMPI_chars);
        return op;
    }
    // Sends one modification and returns just its code. With props null there is no property list
    // and everything in values counts; with a list, which must end in a null pointer, values
    // outside it are ignored. The user defaults to root, the one whose changes the tests expect to
    // be accepted.
    CMPIrc Modify(const char* cls, const Values& values, const char** props = nullptr, const char* user = "root") {
        cmpibroker::ResultSink sink;
        return Collection(cls)
            ->ModifyInstance(cmpibroker::NewCallContext(user, kOobNs), sink.cmpi(), PathOf(cls), Instance(cls, values),
                             props)
            .rc;
    }
    // Gives the default host's store an HTTPS client certificate record, as the firmware would
    // hold one after its own set-up.
    void SeedClientCertificate(const std::string& pem) {
        const std::filesystem::path image = std::filesystem::path(state_) / "images" / "kv1.mgmtcfg";
        // Starts from the test's own image if there is one and otherwise from the copy in the
        // source tree, so the store's other records are still there when the new one is added.
        std::string bytes = ReadText(image.empty() || !std::filesystem::exists(image)
                                         ? std::filesystem::path(QVU_SOURCE_DIR) / "sim/hosts/default/images/kv1.mgmtcfg"
                                         : image);
        hxcfg_api_t api{};
        // The API works directly in the string's buffer, and that same string is written out
        // below. Resizing or reassigning bytes in between would leave the API with a stale
        // pointer.
        hxcfgInit(&api, reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
        hxcfgSetCryptKeys(&api, 0x5A17C3E9, 0x0B6D2F41);
        // A failed assertion returns from this helper alone: the image is not written, the host is
        // not selected again, and the calling test goes on.
        ASSERT_EQ(hxcfgPutRawRecord(&api, HXCFG_TYPE_HTTPS_CLIENT_CA, -1, 0, pem.data(),
                                    static_cast<std::uint32_t>(pem.size()), 0),
                  0);
        std::filesystem::create_directories(image.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // complete image is on disk before UseHost selects the host again.
        std::ofstream(image, std::ios::binary) << bytes;
        UseHost("default");
    }
    // A property of the class's one instance as text; "<none>" without an instance.
    std::string Shown(const char* cls, const char* name) {
        // Returns in its first pass, so it suits classes with one instance; the role test needs a
        // lookup by key instead. A property the instance does not carry reads as "<absent>", as
        // the private key check shows.
        for (const Filled& f : Enumerate(cls)) return f.inst ? Prop(f.inst, name) : "<unfilled>";
        return "<none>";
    }
};

// Which host has which classes, and what the DASH host's firmware shows in each.
TEST_F(OobSettingsTest, InstancesFollowTheControllerKind) {
    const struct {
        const char* host;
        std::vector<std::string> present;
    } cases[] = {
        {"default", std::vector<std::string>(std::begin(kSettingClasses), std::end(kSettingClasses))},
        {"asf", {"QARN_OOBManagementRMCPSetting", "QARN_OOBManagementSecureRMCPSetting"}},
        {"minimal", {}},
    };
    // The host has to be selected before anything is enumerated, because the classes present
    // depend on its controller. A class counts as present if it yields at least one instance, and
    // the list must match in order as well as in content.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        UseHost(c.host);
        std::vector<std::string> present;
        for (const char* cls : kSettingClasses)
            if (!Enumerate(cls).empty()) present.push_back(cls);
        EXPECT_EQ(present, c.present);
    }
    UseHost("asf");
    EXPECT_EQ(Shown("QARN_OOBManagementRMCPSetting", "Port"), "623");
    EXPECT_EQ(Shown("QARN_OOBManagementRMCPSetting", "PingOnly"), "false");
    EXPECT_EQ(Shown("QARN_OOBManagementSecureRMCPSetting", "Port"), "624");

    UseHost("default");
    std::string all;
    for (const char* cls : kSettingClasses) all += "== " + std::string(cls) + "\n" + Dump(Enumerate(cls));
    // GoldenMismatch returns an empty text on a match. Each class is headed by its own "== name"
    // line, so a difference can be traced to its class.
    EXPECT_EQ(GoldenMismatch("default.oob", all), "");
    const char* portOnly[] = {"Port", nullptr};
    const auto filtered = Enumerate("QARN_OOBManagementHTTPSetting", portOnly);
    ASSERT_EQ(filtered.size(), 1u);
    // The list names Port alone, yet InstanceID comes back too: the key stays in a filtered
    // instance.
    EXPECT_EQ(PropNames(filtered[0].inst), (std::vector<std::string>{"InstanceID", "Port"}));
}

// A modification changes what it supplies, read as the declared CIM type, keeps the rest, and
// writes nothing when it is refused.
TEST_F(OobSettingsTest, ModifyKeepsWhatItDoesNotCarry) {
    const char* http = "QARN_OOBManagementHTTPSetting";
    // Puts known values on four properties so that the later steps can tell a kept value from one
    // that was already the default.
    ASSERT_EQ(Modify(http, {{"Enabled", Value::Of(true)}, {"Port", Value::U16Of(8080)},
                            {"Realm", Value::TextOf("Ops realm")}, {"WSIdentifyOnly", Value::Of(true)}}),
              CMPI_RC_OK);
    const char* portOnly[] = {"Port", nullptr};
    // Enabled and Realm are sent with different values but are not in the list, so both must be
    // ignored. Port moves to 8081 while Enabled stays true and the realm stays as set.
    ASSERT_EQ(Modify(http, {{"Port", Value::U16Of(8081)}, {"Enabled", Value::Of(false)},
                            {"Realm", Value::NullText()}},
                     portOnly),
              CMPI_RC_OK);
    EXPECT_EQ(Shown(http, "Port"), "8081");
    EXPECT_EQ(Shown(http, "Enabled"), "true");
    EXPECT_EQ(Shown(http, "Realm"), "Ops realm");
    // A text the list names but the instance leaves out keeps what the controller holds.
    const char* portAndRealm[] = {"Port", "Realm", nullptr};
    ASSERT_EQ(Modify(http, {{"Port", Value::U16Of(8081)}}, portAndRealm), CMPI_RC_OK);
    EXPECT_EQ(Shown(http, "Realm"), "Ops realm");
    // A uint32 that fits is read as the port's uint16; one beyond it refuses the whole change.
    ASSERT_EQ(Modify(http, {{"Port", Value::U32Of(9000)}, {"Realm", Value::NullText()}}), CMPI_RC_OK);
    EXPECT_EQ(Shown(http, "Port"), "9000");
    EXPECT_EQ(Shown(http, "Realm"), "");
    // 70000 is above 65535. The realm sent along is valid by itself, so finding it still empty
    // afterwards shows that the whole request was dropped and not just the port.
    EXPECT_EQ(Modify(http, {{"Port", Value::U32Of(70000)}, {"Realm", Value::TextOf("not taken")}}),
              CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Shown(http, "Port"), "9000");
    EXPECT_EQ(Shown(http, "Realm"), "");
    EXPECT_EQ(Shown(http, "WSIdentifyOnly"), "true");
    // The realm's field holds 100 characters and its terminating zero: a longer realm is refused
    // with nothing written, never cut.
    const auto realmBefore = Stored();
    // 101 is the first length that no longer fits and 150 lies well past it. Both are compared
    // with the same snapshot, so neither may leave a trace.
    for (std::size_t length : {101, 150}) {
        EXPECT_EQ(Modify(http, {{"Realm", Value::TextOf(std::string(length, 'r'))}}), CMPI_RC_ERR_INVALID_PARAMETER);
        EXPECT_TRUE(Stored() == realmBefore);
    }
    ASSERT_EQ(Modify(http, {{"Realm", Value::TextOf(std::string(100, 'r'))}}), CMPI_RC_OK);
    EXPECT_EQ(Shown(http, "Realm"), std::string(100, 'r'));

    const char* web = "QARN_OOBManagementWebServerSetting";
    ASSERT_EQ(Modify(web, {{"SessionTimeout", Value::U16Of(900)}}), CMPI_RC_OK);
    EXPECT_EQ(Shown(web, "SessionTimeout"), "900");

    // Read-only and unsupported operations.
    const auto before = Stored();
    // Both users get the same answer: for these two classes "not supported" comes ahead of any
    // refusal for lack of rights, so nobody does not see an access error here.
    for (const char* cls : {"QARN_OOBManagementIPv4Setting", "QARN_OOBManagementIPv6Setting"})
        for (const char* user : {"root", "nobody"})
            EXPECT_EQ(Modify(cls, {{"DHCPEnabled", Value::Of(true)}}, nullptr, user), CMPI_RC_ERR_NOT_SUPPORTED);
    cmpibroker::ResultSink sink;
    EXPECT_EQ(Collection(http)->DeleteInstance(cmpibroker::NewCallContext("root", kOobNs), sink.cmpi(), PathOf(http)).rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(Stored() == before);
}

// HTTPS and HTTPS-client certificates: up to 3072 bytes each; one longer refuses the whole change
// as a value beyond its setting's domain (CMPI 4).
// The private key goes in and never comes out.
TEST_F(OobSettingsTest, CertificatesAndTheWriteOnlyKey) {
    const char* https = "QARN_OOBManagementHTTPSSetting";
    // 3072 bytes is the largest certificate accepted, so this is the upper edge; 3073 is tried
    // below.
    const std::string ca(3072, 'C'), cert = "server-cert-bytes";
    ASSERT_EQ(Modify(https, {{"TrustedCACertificate", Value::BytesOf(ca)}, {"ServerCertificate", Value::BytesOf(cert)},
                             {"ServerPrivateKey", Value::BytesOf("https-Key-Secret-1")}}),
              CMPI_RC_OK);
    // 'C' is 67, two digits. 3072 values take 6144 digits, 3071 commas and two brackets, 9217
    // characters in all, which is 3072 * 3 + 1. The sum holds just for bytes that print as two
    // digits.
    EXPECT_EQ(Shown(https, "TrustedCACertificate").size(), 3072 * 3 + 1);  // "[67,67,...]"
    const auto before = Stored();
    // The CA certificate and the port are valid and the server certificate is one byte too long. A
    // provider that wrote each value as it checked it would already have stored the new CA, and
    // the snapshot would differ.
    EXPECT_EQ(Modify(https, {{"TrustedCACertificate", Value::BytesOf("new-ca")},
                             {"ServerCertificate", Value::BytesOf(std::string(3073, 'S'))},
                             {"Port", Value::U16Of(4443)}}),
              CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Stored() == before);
    // A zero-length array empties the certificate and shows as "[]". The server certificate is not
    // supplied and keeps its bytes: 115,101,114 is "ser" from "server-cert-bytes".
    ASSERT_EQ(Modify(https, {{"TrustedCACertificate", Value::BytesOf("")}}), CMPI_RC_OK);
    EXPECT_EQ(Shown(https, "TrustedCACertificate"), "[]");
    EXPECT_EQ(Shown(https, "ServerCertificate").substr(0, 12), "[115,101,114");
    const char* keyNamed[] = {"ServerPrivateKey", nullptr};
    // Even when the list asks for the key by name, the property is left out of the instance
    // altogether and not given as a null.
    for (const auto& f : Enumerate(https, keyNamed)) EXPECT_EQ(Prop(f.inst, "ServerPrivateKey"), "<absent>");

    // The host's store holds a DER client trust certificate; a seeded one replaces it.
    const char* client = "QARN_OOBManagementHTTPSClientSetting";
    // 48,130 is 0x30 0x82, the start of a DER sequence whose length follows in two bytes.
    EXPECT_EQ(Shown(client, "TrustedCACertificate").substr(0, 8), "[48,130,");
    SeedClientCertificate("client-ca");
    EXPECT_EQ(Shown(client, "TrustedCACertificate"), "[99,108,105,101,110,116,45,99,97]");
    const auto clientBefore = Stored();
    // A request that supplies nothing succeeds and leaves every stored byte alone.
    EXPECT_EQ(Modify(client, {}), CMPI_RC_OK);
    EXPECT_TRUE(Stored() == clientBefore);
    EXPECT_EQ(Modify(client, {{"TrustedCACertificate", Value::BytesOf(std::string(3073, 'c'))}}),
              CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Stored() == clientBefore);
    ASSERT_EQ(Modify(client, {{"TrustedCACertificate", Value::BytesOf(std::string(3072, 'c'))}}), CMPI_RC_OK);
    EXPECT_EQ(Shown(client, "TrustedCACertificate").size(), 3072 * 3 + 1);
}

// 802.1X and directory settings: flags by the property list, passwords only when given, texts
// the firmware cannot store refused with nothing written.
TEST_F(OobSettingsTest, AuthenticationSettings) {
    const char* dot1x = "QARN_OOBManagement8021xSetting";
    ASSERT_EQ(Modify(dot1x, {{"Enabled", Value::Of(true)}, {"PEAPEnabled", Value::Of(false)},
                             {"Identity", Value::TextOf("host-01")}, {"UserName", Value::TextOf("supplicant")},
                             {"Password", Value::TextOf("dot1x-Secret-1")},
                             {"TrustedCACertificate", Value::BytesOf("-----BEGIN CA-----")}}),
              CMPI_RC_OK);
    const char* peapOnly[] = {"PEAPEnabled", nullptr};
    // Identity is sent but not listed, so it must stay "host-01" while the listed flag changes.
    ASSERT_EQ(Modify(dot1x, {{"PEAPEnabled", Value::Of(true)}, {"Identity", Value::TextOf("other")}}, peapOnly),
              CMPI_RC_OK);
    EXPECT_EQ(Shown(dot1x, "PEAPEnabled"), "true");
    EXPECT_EQ(Shown(dot1x, "Identity"), "host-01");
    EXPECT_EQ(Shown(dot1x, "UserName"), "supplicant");
    EXPECT_EQ(Shown(dot1x, "TrustedCACertificate").substr(0, 8), "[45,45,4");
    // Taken after the setup above, so every refused row is measured against a store that already
    // holds real values.
    const auto before = Stored();
    // Each row has a single bad value, so the refusal can be put down to that one. The characters
    // that are not US-ASCII are UTF-8 sequences with bytes above 127. The lengths of 65 and 70 lie
    // past the 64 characters accepted below.
    const struct {
        const char* what;
        Values values;
        CMPIrc rc;
    } refused[] = {
        {"identity not US-ASCII", {{"Identity", Value::TextOf("h\xC3\xA9te")}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"user not US-ASCII", {{"UserName", Value::TextOf("\xE2\x82\xAC")}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"password not US-ASCII", {{"Password", Value::TextOf("pa\xC3\x9F")}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"password over its field", {{"Password", Value::TextOf(std::string(65, 'p'))}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"identity over its field", {{"Identity", Value::TextOf(std::string(65, 'i'))}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"user over its field", {{"UserName", Value::TextOf(std::string(70, 'u'))}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"certificate over 3072", {{"TrustedCACertificate", Value::BytesOf(std::string(3073, 'k'))}}, CMPI_RC_ERR_INVALID_PARAMETER},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Modify(dot1x, r.values), r.rc);
        EXPECT_TRUE(Stored() == before);
    }
    // 64 characters is the longest accepted for all three fields, one less than the 65 refused
    // above. The two names are read back in full to show that nothing was cut; for the password
    // the return code has to do.
    ASSERT_EQ(Modify(dot1x, {{"Identity", Value::TextOf(std::string(64, 'i'))}, {"UserName", Value::TextOf(std::string(64, 'u'))},
                             {"Password", Value::TextOf(std::string(64, 'p'))}}),
              CMPI_RC_OK);
    EXPECT_EQ(Shown(dot1x, "Identity"), std::string(64, 'i'));
    EXPECT_EQ(Shown(dot1x, "UserName"), std::string(64, 'u'));

    const char* ad = "QARN_OOBManagementADSetting";
    ASSERT_EQ(Modify(ad, {{"Enabled", Value::Of(true)}, {"Password", Value::TextOf("ad-Secret-1")}}), CMPI_RC_OK);
    const char* passwordOnly[] = {"Password", nullptr};
    ASSERT_EQ(Modify(ad, {{"Password", Value::TextOf("ad-Secret-2")}}, passwordOnly), CMPI_RC_OK);
    EXPECT_EQ(Shown(ad, "Enabled"), "true");  // a new password leaves directory logins on
    const auto adBefore = Stored();
    // The refused request also tries to turn directory logins off. Enabled must still read true
    // afterwards, since the password one character over the limit refuses everything sent with it.
    EXPECT_EQ(Modify(ad, {{"Enabled", Value::Of(false)}, {"Password", Value::TextOf(std::string(254, 'a'))}}),
              CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Stored() == adBefore);
    EXPECT_EQ(Shown(ad, "Enabled"), "true");
    // 253 characters is the longest directory password accepted, one below the refused 254. The
    // 802.1X password has its own limit of 64.
    EXPECT_EQ(Modify(ad, {{"Password", Value::TextOf(std::string(253, 'a'))}}, passwordOnly), CMPI_RC_OK);
}

// The shared RMCP listener on both kinds of controller; the secure session keys only go in.
TEST_F(OobSettingsTest, RmcpListenerOnDashAndAsf) {
    const char* plain = "QARN_OOBManagementRMCPSetting";
    const char* secure = "QARN_OOBManagementSecureRMCPSetting";
    for (const char* host : {"default", "asf"}) {
        SCOPED_TRACE(host);
        UseHost(host);
        // Joins the two Enabled values as plain/secure. Reading both after every step catches a
        // change to one class that spills over to the other.
        auto both = [&] { return Shown(plain, "Enabled") + "/" + Shown(secure, "Enabled"); };
        // Steps on the listener and what each class shows after it; a step with a timeout
        // changes secure RMCP's session timeout alone, once bare and once with Enabled as shown.
        const struct {
            const char* cls;
            bool enable;
            const char* shown;
            // Set on rows that change the timeout. There enable does not ask for a switch: it must
            // repeat the state secure RMCP is already in.
            bool timeout = false;
        } steps[] = {
            {plain, false, "false/false"}, {secure, false, "false/false"}, {secure, true, "false/true"},
            {secure, true, "false/true", true}, {secure, false, "false/false"}, {secure, false, "false/false", true},
            {plain, true, "true/false"},   {secure, true, "true/true"},
            {secure, false, "true/false"},  {secure, true, "true/true"},   {plain, false, "false/true"},
            {secure, true, "false/true", true}, {secure, false, "false/false"},
        };
        // The steps build on each other, so a row means nothing without those before it. The first
        // two bring the listener to a known off state. Later, from "true/true", turning plain off
        // must give "false/true", leaving secure RMCP running.
        for (const auto& s : steps) {
            SCOPED_TRACE(std::string(s.cls) + (s.enable ? " on" : " off") + (s.timeout ? " timeout" : ""));
            const char* enabledOnly[] = {"Enabled", nullptr};
            if (s.timeout) {
                // No Enabled and no property list: the missing flag must not be read as false, or
                // "false/true" would fall to "false/false". The second request repeats the current
                // flag with another timeout, so it also must not toggle anything.
                ASSERT_EQ(Modify(s.cls, {{"SessionTimeout", Value::U32Of(45)}}), CMPI_RC_OK);
                EXPECT_EQ(both(), s.shown);
                ASSERT_EQ(Modify(s.cls, {{"Enabled", Value::Of(s.enable)}, {"SessionTimeout", Value::U32Of(46)}}),
                          CMPI_RC_OK);
            } else {
                ASSERT_EQ(Modify(s.cls, {{"Enabled", Value::Of(s.enable)}}, enabledOnly), CMPI_RC_OK);
            }
            EXPECT_EQ(both(), s.shown);
        }
        // A PropertyList that does not name Enabled leaves the listener as it is.
        const char* portOnly[] = {"Port", nullptr};
        // The last step left both off. Enabled is sent as true but the list names just Port, so a
        // provider that ignored the list would show "true" here.
        ASSERT_EQ(Modify(plain, {{"Enabled", Value::Of(true)}}, portOnly), CMPI_RC_OK);
        ASSERT_EQ(Modify(secure, {{"Enabled", Value::Of(true)}}, portOnly), CMPI_RC_OK);
        EXPECT_EQ(both(), "false/false");
        // Read before the change because the ASF host accepts the request yet goes on showing its
        // old port. The DASH host takes the new one, 700.
        const std::string port = Shown(plain, "Port");
        ASSERT_EQ(Modify(plain, {{"Port", Value::U16Of(700)}, {"PingOnly", Value::Of(true)}}), CMPI_RC_OK);
        EXPECT_EQ(Shown(plain, "Port"), std::string(host) == "asf" ? port : "700");
        ASSERT_EQ(Modify(secure, {{"SessionTimeout", Value::U32Of(60)}, {"IntegrityKey", Value::BytesOf("rmcp-Kg-Secret-1")}}),
                  CMPI_RC_OK);
        const auto before = Stored();
        // The 21-byte key is refused with the general failure code, unlike the overlong texts and
        // certificates, which give an invalid parameter. The timeout sent with it must stay at 60,
        // set just before.
        EXPECT_EQ(Modify(secure, {{"SessionTimeout", Value::U32Of(120)},
                                  {"AdministratorKey", Value::BytesOf(std::string(21, 'A'))}}),
                  CMPI_RC_ERR_FAILED);
        EXPECT_TRUE(Stored() == before);
        EXPECT_EQ(Shown(secure, "SessionTimeout"), "60");
        // A zero-length key is accepted, and the rights sent in the same request still take
        // effect.
        ASSERT_EQ(Modify(secure, {{"IntegrityKey", Value::BytesOf("")}, {"OperatorRights", Value::U32Of(3)}}), CMPI_RC_OK);
        EXPECT_EQ(Shown(secure, "OperatorRights"), "3");
    }
}

// Nobody but an administrator changes a setting; no secret set in the run is shown or stored in
// the clear, whatever the property list names.
TEST_F(OobSettingsTest, OnlyAdministratorsChangeAndSecretsOnlyGoIn) {
    // Entry i goes to class i of writers, so the two lists must keep the same order.
    const Values secrets[] = {
        {{"Password", Value::TextOf("dot1x-Secret-9")}},
        {{"Password", Value::TextOf("ad-Secret-9")}, {"Enabled", Value::Of(true)}},
        {{"ServerPrivateKey", Value::BytesOf("https-Key-Secret-9")}},
        {{"IntegrityKey", Value::BytesOf("rmcp-Kg-Secret-9")}, {"AdministratorKey", Value::BytesOf("rmcp-Ka-Secret-9")},
         {"OperatorKey", Value::BytesOf("rmcp-Ko-Secret-9")}},
    };
    const char* writers[] = {"QARN_OOBManagement8021xSetting", "QARN_OOBManagementADSetting",
                             "QARN_OOBManagementHTTPSSetting", "QARN_OOBManagementSecureRMCPSetting"};
    const auto before = Stored();
    // Any name but root is refused here, including "Administrator" and the empty name. The
    // requests are otherwise acceptable: the four with secrets succeed further down as root.
    for (const char* user : {"nobody", "Administrator", ""}) {
        SCOPED_TRACE(user);
        for (size_t i = 0; i < std::size(writers); ++i)
            EXPECT_EQ(Modify(writers[i], secrets[i], nullptr, user), CMPI_RC_ERR_ACCESS_DENIED);
        for (const char* cls : {"QARN_OOBManagementHTTPSetting", "QARN_OOBManagementWebServerSetting",
                                "QARN_OOBManagementHTTPSClientSetting", "QARN_OOBManagementRMCPSetting"})
            EXPECT_EQ(Modify(cls, {{"Enabled", Value::Of(true)}}, nullptr, user), CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_TRUE(Stored() == before);
    }
    // These are the very requests refused above. Their success shows that the user caused the
    // refusal, and it also puts the secrets into the store for the search below.
    for (size_t i = 0; i < std::size(writers); ++i) ASSERT_EQ(Modify(writers[i], secrets[i]), CMPI_RC_OK) << writers[i];
    const char* secretNames[] = {"Password", "ServerPrivateKey", "IntegrityKey", "AdministratorKey", "OperatorKey",
                                 nullptr};
    std::string shown;
    // Each class is read once without a list and once with a list naming the secret properties,
    // since asking by name must not bring them out either. The cast gives both loop values the
    // same type, which a bare nullptr would not.
    for (const char* cls : kSettingClasses)
        for (const char** props : {static_cast<const char**>(nullptr), secretNames}) shown += Dump(Enumerate(cls, props));
    std::string stored;
    for (const auto& [path, bytes] : Stored()) stored += bytes;
    // The prefixes leave off the closing "-9", so a hit does not depend on the number. Both the
    // shown text and the raw bytes of the stored files are searched.
    for (const char* secret : {"dot1x-Secret", "ad-Secret", "https-Key-Secret", "rmcp-Kg-Secret", "rmcp-Ka-Secret",
                               "rmcp-Ko-Secret"}) {
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
    }
}

}  // namespace

// Privileges and roles of the DASH controller.
namespace {

using namespace cimtest;

// Adds nothing to the fixture; it reuses the helpers and groups the role and privilege tests under
// their own name.
class OobRolesTest : public OobSettingsTest {};

// The 73 privileges as a golden list of keys and names; their activities follow the kind.
TEST_F(OobRolesTest, PrivilegesAreTheFixedPairSet) {
    const auto all = Enumerate("CIM_Privilege");
    ASSERT_EQ(all.size(), 73u);
    std::string listing;
    // One line per privilege: key, name, activities. The lines follow the enumeration's order, so
    // a changed order differs from the golden list just as a changed name does.
    for (const Filled& f : all) listing += f.key + " " + Prop(f.inst, "ElementName") + " " + Prop(f.inst, "Activities") + "\n";
    EXPECT_EQ(GoldenMismatch("privileges.txt", listing), "");
    // The ASF controller has neither privileges nor roles, and the classes come back empty there.
    UseHost("asf");
    EXPECT_TRUE(Enumerate("CIM_Privilege").empty());
    EXPECT_TRUE(Enumerate("CIM_Role").empty());
}

TEST_F(OobRolesTest, RolesAreRenamedWithinTheirRecords) {
    EXPECT_EQ(Keys("CIM_Role"), (std::vector<std::string>{"Role:1", "Role:2", "Role:3", "Role:4"}));
    const char* commonOnly[] = {"CommonName", nullptr};
    ASSERT_EQ(Modify("CIM_Role", {}, commonOnly), CMPI_RC_ERR_NOT_FOUND);  // the path names no role
    // Roles are keyed by Name and CreationClassName, not by InstanceID, so PathOf cannot name one
    // and the path is built here.
    auto modifyRole = [&](unsigned n, const Values& values, const char** props, const char* user = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", "CIM_Role", nullptr);
        const std::string name = "Role:" + std::to_string(n);
        op->ft->addKey(op, "Name", CharsValue(name.c_str()), CMPI_chars);
        op->ft->addKey(op, "CreationClassName", CharsValue("CIM_Role"), CMPI_chars);
        cmpibroker::ResultSink sink;
        return Collection("CIM_Role")
            ->ModifyInstance(cmpibroker::NewCallContext(user, "root/zezudevar"), sink.cmpi(), op,
                             Instance("CIM_Role", values), props)
            .rc;
    };
    // Looks up Role:3 by its key, because the class has four instances and Shown would return the
    // first.
    auto shown = [&](const char* name) {
        for (const Filled& f : Enumerate("CIM_Role"))
            if (f.key == "Role:3") return Prop(f.inst, name);
        return std::string("<none>");
    };
    const std::string element = shown("ElementName");
    // ElementName is sent but not listed, so it must still match the value read just before.
    ASSERT_EQ(modifyRole(3, {{"CommonName", Value::TextOf("Lab")}, {"ElementName", Value::TextOf("x")}}, commonOnly),
              CMPI_RC_OK);
    EXPECT_EQ(shown("CommonName"), "Lab");
    EXPECT_EQ(shown("ElementName"), element);
    // A name its field cannot hold (64 characters and the terminating zero) is refused, never cut.
    const auto named = Stored();
    // The two names are tried separately, one without a property list and one with it, so the
    // length check is seen on both ways in. 64 characters are then accepted and read back whole.
    EXPECT_EQ(modifyRole(3, {{"ElementName", Value::TextOf(std::string(65, 'n'))}}, nullptr), CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(modifyRole(3, {{"CommonName", Value::TextOf(std::string(70, 'c'))}}, commonOnly), CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_TRUE(Stored() == named);
    EXPECT_EQ(shown("CommonName"), "Lab");
    ASSERT_EQ(modifyRole(3, {{"ElementName", Value::TextOf(std::string(64, 'n'))}}, nullptr), CMPI_RC_OK);
    EXPECT_EQ(shown("ElementName"), std::string(64, 'n'));
    const auto before = Stored();
    EXPECT_EQ(modifyRole(3, {{"CommonName", Value::TextOf("other")}}, nullptr, "nobody"), CMPI_RC_ERR_ACCESS_DENIED);
    cmpibroker::ResultSink sink;
    // The privilege class answers "not supported" without needing a path or an instance; both are
    // null here.
    EXPECT_EQ(Collection("CIM_Privilege")
                  ->ModifyInstance(cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), nullptr, nullptr,
                                   nullptr)
                  .rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(Stored() == before);
}

}  // namespace
