// The management firmware's store and enable state through ServiceAPI (167-170) on the default
// host's kv1 adapter, and the record documents' writer and reader.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/core/support/QarnSleep.h"
#include "hxapi_sim_mgmt.h"
#include "provider/mgmtcfg/hxcfg.h"
#include "provider/serviceapi/requests/mgmt_record_docs.h"
#include "provider/serviceapi/tests/request_test_helpers.h"
#include "src/common/testing/run_checked.h"

namespace sapitest {
namespace {

// ---- documents --------------------------------------------------------------------------------

// A parsed document that a test reads and edits.
class Tree {
public:
    // Blank text nodes are dropped at parsing, so indentation doesn't turn up as extra children.
    // Text that doesn't parse leaves doc_ null; Root() then answers nullptr, and the lookups below
    // pass that on as "nothing found".
    explicit Tree(const std::string& text) {
        doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
    }
    ~Tree() { xmlFreeDoc(doc_); }
    // The tree owns doc_ and frees it in the destructor, so a copy would free the same document
    // twice. Node pointers taken from a Tree are valid no longer than the Tree itself.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    xmlNode* Root() const { return doc_ ? xmlDocGetRootElement(doc_) : nullptr; }
    // Names come in document order with repeats kept, so a comparison with an expected list checks
    // presence, order and number of the elements at once. A null node gives an empty list.
    static std::vector<std::string> ChildNames(const xmlNode* node) {
        std::vector<std::string> out;
        for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) out.push_back(reinterpret_cast<const char*>(c->name));
        return out;
    }
    // Element children of `parent` named `name`, in order.
    static std::vector<xmlNode*> All(xmlNode* parent, const char* name) {
        // A null parent gives an empty vector, which lets lookups be chained. Callers that index
        // the result or take front() must know that the element is there.
        std::vector<xmlNode*> out;
        for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(c->name), name) == 0)
                out.push_back(c);
        return out;
    }
    // The element reached by names from the root ("MgmtRecord/MgmtRecord_OUTPUT/http_port").
    xmlNode* At(const std::string& path) const {
        // Each step looks for one path segment among the children of the node found so far; the
        // root's own name is not part of the path. For "MgmtRecord/http_port" the first segment
        // ends at 10 and the next starts at 11; after the last segment `from` is the path's length
        // plus one, which ends the loop.
        xmlNode* node = Root();
        size_t from = 0;
        while (node && from <= path.size()) {
            const size_t to = std::min(path.find('/', from), path.size());
            auto found = All(node, path.substr(from, to - from).c_str());
            // Where a name repeats, the first element wins: At("AccountRecRet") is slot 0. Other
            // slots have to be reached through All().
            node = found.empty() ? nullptr : found.front();
            from = to + 1;
        }
        return node;
    }
    static std::string Text(const xmlNode* n) {
        // An absent element reads as "<missing>" and an empty one as "", so a comparison with ""
        // fails when the element is not there.
        if (!n) return "<missing>";
        xmlChar* c = xmlNodeGetContent(n);
        std::string s = c ? reinterpret_cast<const char*>(c) : "";
        xmlFree(c);
        return s;
    }
    // The fatal assertion leaves this function and not the calling test: a null node is recorded
    // as a failure and the test goes on. The content set here replaces all children of the node.
    // libxml2 reads entity references in it, so a text with '&' would have to be escaped first.
    static void Set(xmlNode* n, const std::string& text) {
        ASSERT_NE(n, nullptr);
        xmlNodeSetContent(n, BAD_CAST text.c_str());
    }
    static void Remove(xmlNode* n) {
        // xmlFreeNode doesn't detach the node, so it is unlinked first; otherwise parent and
        // siblings would keep pointers to freed memory. The caller's pointer is dead afterwards.
        xmlUnlinkNode(n);
        xmlFreeNode(n);
    }
    std::string Serialize() const {
        // libxml2 allocates the dump and the caller owns it, hence the copy into a string before
        // xmlFree.
        xmlChar* out = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc_, &out, &size);
        std::string s(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
        xmlFree(out);
        return s;
    }

private:
    xmlDoc* doc_ = nullptr;
};

// Runs one record writer against a memory buffer and returns the text. `write` gets the open
// writer and must return 0; any other code is recorded as a failure, but the text written so far
// is still returned.
template <class Write>
std::string Written(Write write) {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
    EXPECT_EQ(write(w), 0);
    // The writer holds output back, so it is flushed and freed before the buffer is read. Freeing
    // the writer leaves the buffer alive, which is why the buffer is freed separately, after the
    // copy.
    xmlTextWriterFlush(w);
    xmlFreeTextWriter(w);
    std::string s = reinterpret_cast<const char*>(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return s;
}

TEST(MgmtRecordDocs, ResponsesCarryEveryFieldButTheSecrets) {
    xml_hxcfg_account_rec_t account{};
    std::strcpy(account.user_id, "admin");
    // The secret is filled in on purpose: the child list below has no password element even though
    // the record holds one.
    std::strcpy(account.password, "never shown");
    account.ordinal = 1;
    Tree a(Written([&](xmlTextWriter* w) { return XMLAccountRecordImp::Serialize(w, account); }));
    EXPECT_EQ(Tree::ChildNames(a.Root()),
              (std::vector<std::string>{"flags", "user_id", "organization", "roles", "ordinal"}));
    EXPECT_EQ(Tree::Text(a.At("user_id")), "admin");

    xml_hxcfg_rsp_rec_t rsp{};
    // The key is filled to its last byte, so its absence from the output can't come from an empty
    // field. The lengths of the keys are answered, the keys are not.
    std::memset(rsp.admin_key, 'k', sizeof rsp.admin_key);
    Tree r(Written([&](xmlTextWriter* w) { return XMLRSPRecordImp::Serialize(w, rsp); }));
    EXPECT_EQ(Tree::ChildNames(r.Root()),
              (std::vector<std::string>{"integrity_keylen", "op_keylen", "admin_keylen", "op_rights", "admin_rights",
                                        "session_timeout", "flags"}));

    xml_hxcfg_api_t header;
    header.buflen = header.maxbuflen = 5;
    // Five bytes make one full base64 group and one padded group: 1,2,3 give "AQID" and 4,5 give
    // "BAU=".
    header.buf = {1, 2, 3, 4, 5};
    Tree h(Written([&](xmlTextWriter* w) { return XMLMgmtConfigImp::Serialize(w, header); }));
    EXPECT_EQ(Tree::ChildNames(h.Root()), (std::vector<std::string>{"buflen", "buf", "maxbuflen",
                                                                    "offline_omdata_storage", "nvram_read_length"}));
    EXPECT_EQ(Tree::Text(h.At("buf")), "AQIDBAU=");

    // Byte arrays are their full width, whatever they hold.
    xml_hxcfg_ipv4_rec_t v4{};
    Tree four(Written([&](xmlTextWriter* w) { return XMLIPv4RecordImp::Serialize(w, v4); }));
    EXPECT_EQ(Tree::Text(four.At("addr")), "AAAAAA==");
    xml_hxcfg_mgmt_rec_t mgmt{};
    // The expected twelve characters without padding stand for nine bytes: 'a', 'b' and seven
    // zeros. The writer doesn't stop at the first zero byte as it would for a C string.
    std::strcpy(mgmt.cim_org_id, "ab");
    Tree m(Written([&](xmlTextWriter* w) { return XMLMgmtRecordImp::Serialize(w, mgmt); }));
    EXPECT_EQ(Tree::Text(m.At("cim_org_id")), "YWIAAAAAAAAA");
    xml_hxcfg_ipv6_rec_t v6{};
    // duid_len doesn't shorten the output: with a length of 3 the element still has 176
    // characters, 44 base64 groups, where three bytes would give 4.
    v6.duid_len = 3;
    Tree six(Written([&](xmlTextWriter* w) { return XMLIPv6RecordImp::Serialize(w, v6); }));
    EXPECT_EQ(Tree::Text(six.At("duid")).size(), 176u);
}

TEST(MgmtRecordDocs, ReaderTakesFieldsInAnyOrderAndRefusesWhatDoesNotFit) {
    // Wraps the fields in the element name that the account reader expects and passes no mask for
    // the fields given. The record comes from the caller and is not cleared here, so fields absent
    // from `body` keep their earlier values.
    const auto read = [](const std::string& body, xml_hxcfg_account_rec_t& r, unsigned& secrets) {
        Tree t("<AccountRecord_OUTPUT>" + body + "</AccountRecord_OUTPUT>");
        return XMLAccountRecordImp::Deserialize(t.Root(), r, &secrets);
    };
    xml_hxcfg_account_rec_t r{};
    unsigned secrets = 0;
    r.flags = 9;
    std::uint32_t given = 0;
    Tree t("<AccountRecord_OUTPUT><ordinal>7</ordinal><roles>3</roles><user_id>bob</user_id></AccountRecord_OUTPUT>");
    // `given` collects which fields the document named. Merge and FirstChanged need it, because a
    // field that is absent and a field that holds 0 look the same in the record alone.
    ASSERT_EQ(XMLAccountRecordImp::Deserialize(t.Root(), r, &secrets, &given), 0);
    EXPECT_EQ(r.ordinal, 7);
    EXPECT_STREQ(r.user_id, "bob");
    EXPECT_EQ(r.roles, 3u);
    EXPECT_EQ(secrets, 0u);
    // What the document leaves out keeps what the store holds: the flags (0 removes an account).
    xml_hxcfg_account_rec_t stored{};
    stored.flags = 9;
    stored.roles = 1;
    // Copies the named fields over the stored record: roles goes from 1 to 3, while flags, absent
    // from the document, stays 9. FirstChanged then finds no named field that differs and answers
    // null.
    XMLAccountRecordImp::Merge(stored, r, given);
    EXPECT_EQ(stored.flags, 9u);
    EXPECT_EQ(stored.roles, 3u);
    EXPECT_EQ(XMLAccountRecordImp::FirstChanged(stored, r, given), nullptr);
    // A secret is reported through its bit in `secrets`, so a caller can tell a password that was
    // given from one that was left out.
    ASSERT_EQ(read("<password>pw</password>", r, secrets), 0);
    EXPECT_EQ(secrets, unsigned{kSecretPassword});

    // The numeric rows sit on both sides of the fields' limits: 255 and 256 for the one-byte
    // ordinal, 4294967295 and 4294967296 for the 32-bit roles. A user name of 16 characters is
    // taken in full. An empty text is accepted for a string but not for a number.
    const struct {
        const char* body;
        int rc;
    } cases[] = {
        {"<user_id>sixteen-chars-ok</user_id>", 0},
        {"<user_id>seventeen-chars-no</user_id>", 2042},
        {"<ordinal>255</ordinal>", 0},
        {"<ordinal>256</ordinal>", 2042},
        {"<roles>4294967295</roles>", 0},
        {"<roles>4294967296</roles>", 2042},
        {"<roles>-1</roles>", 2042},
        // A number is written whole: no text that is no number is read as 0 or its leading digits.
        {"<roles>x</roles>", 2042},
        {"<flags>abc</flags>", 2042},
        {"<ordinal>0x1b</ordinal>", 2042},
        {"<ordinal>1e3</ordinal>", 2042},
        {"<ordinal>12abc</ordinal>", 2042},
        {"<ordinal> 12</ordinal>", 2042},
        {"<ordinal>+12</ordinal>", 2042},
        // An empty number is no number, and a field of no record is taken by nobody.
        {"<flags></flags>", 2042},
        {"<flags/>", 2042},
        {"<user_id></user_id>", 0},
        {"<flag>3</flag>", 2042},
        {"<ordinal>1</ordinal><ordinal>2</ordinal>", 2042},
    };
    // A fresh record and mask for each row keep one row's fields out of the next.
    for (const auto& c : cases) {
        xml_hxcfg_account_rec_t x{};
        unsigned s = 0;
        EXPECT_EQ(read(c.body, x, s), c.rc) << c.body;
    }
    xml_hxcfg_ipv4_rec_t v4{};
    // "AAAA" decodes to three bytes and the address has four. A byte array must match its width
    // exactly, so a short one is refused and not padded.
    Tree three("<IPv4Record_OUTPUT><addr>AAAA</addr></IPv4Record_OUTPUT>");
    EXPECT_EQ(XMLIPv4RecordImp::Deserialize(three.Root(), v4), 2042);
    Tree wrong("<IPv6Record_OUTPUT><flags>5</flags></IPv6Record_OUTPUT>");
    EXPECT_EQ(XMLIPv4RecordImp::Deserialize(wrong.Root(), v4), 0);
    EXPECT_EQ(v4.flags, 0u);  // another kind's element reads nothing
}

// ---- requests -----------------------------------------------------------------------------------

// The request's code: 0, the refusal of the method (4, access denied), or the failed request's
// "RetVal".
std::uint32_t Answer(const Outcome& o) { return o.ret == 2 ? o.retVal : o.ret; }

constexpr std::uint32_t kKey1 = 0x5A17C3E9, kKey2 = 0x0B6D2F41;  // kv1's key words in host.xml

// Finds the management adapter and gives the tests one way to read the store and one to write it.
// Write tests start from a live 167 answer, change a few nodes and send it back as a 168 document,
// so whatever they don't touch matches the store as it is at that moment.
class MgmtRequestsTest : public RequestsTest {
protected:
    void SetUp() override {
        RequestsTest::SetUp();
        for (const auto& f : functions_) {
            HX_ADAPTER_INFO_EX r{};
            r.version = 11;
            // The adapter wanted has nicType 2 and, in the two lowest flag bits, the value 2: bit
            // 1 set and bit 0 clear. With several matches the last one is kept.
            if (f.nicType == 2 && HxapiGetPhyNic(f.handle, &r) == 0 && (r.flags & 3) == 2) kv1_ = f;
        }
        // A fatal failure in SetUp keeps the test body from running, so the tests can use kv1_
        // without checking it.
        ASSERT_FALSE(kv1_.pnp.empty());
    }

    // `body` follows the adapter's element in the request and is where tests put selection fields.
    // The code is checked here, so callers have to name the refusal they expect; the response is
    // returned in either case.
    std::string Get167(const std::string& body = "", std::uint32_t expect = 0) {
        const Outcome o = Call(NumberArg{167}, Doc("GetMgmtApiObj_INPUT", PnpElement(kv1_.pnp) + body).c_str());
        EXPECT_EQ(Answer(o), expect) << body;
        return o.response;
    }
    // The raw store that 167 answers.
    std::string Store() {
        Tree t(Get167());
        return Decode(Tree::Text(t.At("MgmtConfig/MgmtConfig_OUTPUT/buf")));
    }
    // A 167 answer turned into a 168 document, edited by `edit`.
    std::string SetDocument(const std::function<void(Tree&)>& edit) {
        Tree t(Get167());
        // The answer's result elements stay in the document and take on a second role: a result of
        // "0" marks its record for writing, while the -2 of an empty account slot leaves that slot
        // alone.
        xmlNodeSetName(t.Root(), BAD_CAST "SetMgmtApiObj_INPUT");
        xmlNewTextChild(t.Root(), nullptr, BAD_CAST "PhyPnpId", BAD_CAST Base64(kv1_.pnp).c_str());
        // The edit comes last, so it sees the complete document and can alter or remove anything
        // in it.
        edit(t);
        return t.Serialize();
    }
    std::uint32_t Set168(const std::string& document, const std::string& principal = "root") {
        return Answer(Call(NumberArg{168}, document.c_str(), principal));
    }

    Function kv1_;
};

std::vector<std::string> Repeat(const char* name, int n) { return std::vector<std::string>(n, name); }

TEST_F(MgmtRequestsTest, GetAnswersTheStoreAndItsRecordsWithoutSecrets) {
    const std::string answer = Get167();
    Tree t(answer);
    // Accounts stand directly under the root as 32 AccountRecord_OUTPUT elements, while the other
    // records sit inside a wrapper such as MgmtRecord/MgmtRecord_OUTPUT. Their results follow
    // after all records, so a reader pairs accounts and results by position.
    std::vector<std::string> order{"MgmtConfig", "MgmtRecord", "RSPRecord", "PETRecord"};
    for (const auto& n : Repeat("AccountRecord_OUTPUT", 32)) order.push_back(n);
    for (const char* n : {"IPv4Record", "IPv6Record", "MgmtConfigRet", "MgmtRecRet", "RSPRecRet", "PETRecRet"})
        order.push_back(n);
    for (const auto& n : Repeat("AccountRecRet", 32)) order.push_back(n);
    order.push_back("IPv4RecRet");
    order.push_back("IPv6RecRet");
    EXPECT_EQ(Tree::ChildNames(t.Root()), order);

    // Accounts 1-8 of the default store fill slots 0-7; the others report a missing record.
    const auto results = Tree::All(t.Root(), "AccountRecRet");
    const auto accounts = Tree::All(t.Root(), "AccountRecord_OUTPUT");
    // Slots count from 0 and ordinals from 1: slot 7 holds ordinal 8 with result 0, slot 8 holds
    // ordinal 0 with result -2.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(Tree::Text(results[i]), i < 8 ? "0" : "-2") << i;
        EXPECT_EQ(Tree::Text(Tree::All(accounts[i], "ordinal").front()), std::to_string(i < 8 ? i + 1 : 0));
    }
    for (const char* r : {"MgmtConfigRet", "MgmtRecRet", "RSPRecRet", "PETRecRet", "IPv4RecRet", "IPv6RecRet"})
        EXPECT_EQ(Tree::Text(t.At(r)), "0") << r;

    // The raw store is the adapter's whole area and checks with the adapter's key words.
    std::string raw = Decode(Tree::Text(t.At("MgmtConfig/MgmtConfig_OUTPUT/buf")));
    std::uint32_t length = 0;
    ASSERT_EQ(HxapiGetMgmtConfigLength(kv1_.handle, &length), 0u);
    EXPECT_EQ(raw.size(), length);
    EXPECT_EQ(Tree::Text(t.At("MgmtConfig/MgmtConfig_OUTPUT/buflen")), std::to_string(length));
    hxcfg_api_t api;
    // The library is given the memory of `raw` itself, so the string must stay alive and unresized
    // while `api` is in use. The key words are set before the check.
    hxcfgInit(&api, raw.data(), static_cast<std::uint32_t>(raw.size()));
    hxcfgSetCryptKeys(&api, kKey1, kKey2);
    EXPECT_EQ(hxcfgVerifyBuf(&api, nullptr), 0);
    // The search runs over the whole answer for the opening tag, so a secret would be found at any
    // depth and in any record.
    for (const char* secret : {"key1", "key2", "password", "integrity_key", "op_key", "admin_key"})
        EXPECT_EQ(answer.find(std::string("<") + secret + ">"), std::string::npos) << secret;

    // The answer goes to a file so that a separate program can confirm that it is well-formed XML.
    std::ofstream(root_ / "167.xml") << answer;
    EXPECT_TRUE(qvutest::Succeeds({"xmllint", "--noout", (root_ / "167.xml").string()}));
    EXPECT_EQ(Answer(Call(NumberArg{167}, Doc("GetMgmtApiObj_INPUT", PnpElement(kv1_.pnp)).c_str(), "nobody")), 4u);
}

// kv1 reports processors 5: ASF (bit 0) and DASH (bit 2).
TEST_F(MgmtRequestsTest, GetSelectsTheAdapterByItsProcessorsAndState) {
    // Bit 31 of the mask switches the rule. Without it the adapter must have all bits asked for: 7
    // & 5 is 5, not 7, so 7 is refused. With it one common bit is enough: 2147483651 shares bit 0
    // with 5, 2147483650 shares none.
    const struct {
        const char* body;
        std::uint32_t rc;
    } cases[] = {
        {"", 0},
        {"<ProcessorMask>5</ProcessorMask>", 0},
        {"<ProcessorMask>7</ProcessorMask>", 36},           // bit 1 missing
        {"<ProcessorMask>2</ProcessorMask>", 36},
        {"<ProcessorMask>2147483651</ProcessorMask>", 0},   // bits 31, 1, 0: bit 0 shared
        {"<ProcessorMask>2147483650</ProcessorMask>", 36},  // bits 31, 1: nothing shared
        {"<MgmtEnabledOnly>1</MgmtEnabledOnly>", 0},
    };
    for (const auto& c : cases) Get167(c.body, c.rc);

    const std::string other = OfType(5).pnp;  // not the management adapter
    EXPECT_EQ(Answer(Call(NumberArg{167}, Doc("GetMgmtApiObj_INPUT", PnpElement(other)).c_str())), 36u);

    // Disabling the controller separates the two values of MgmtEnabledOnly: 1 now rules the
    // adapter out with 36, the code for no match, and 0 places no condition on the state.
    const std::string disable = Doc("HxctrlSetEnabledState_INPUT", PnpElement(kv1_.pnp) + "<Enable>0</Enable>");
    ASSERT_EQ(Answer(Call(NumberArg{170}, disable.c_str())), 0u);
    Get167("<MgmtEnabledOnly>1</MgmtEnabledOnly>", 36);
    Get167("<MgmtEnabledOnly>0</MgmtEnabledOnly>", 0);
}

TEST_F(MgmtRequestsTest, GetReportsAFailedStoreReadInItsDocument) {
    GetHxHost()->GetMgmtDevId();  // the host's controller reads its own copy first
    hxsim_script_answer("HxapiGetMgmtConfig", kv1_.handle, 1, 5);
    // The request as a whole still succeeds, which Get167 checks. The failed read shows in
    // MgmtConfigRet, the store comes back empty, and the record results are -1, distinct from the
    // -2 of a record that is missing in a readable store.
    Tree t(Get167());
    EXPECT_EQ(Tree::Text(t.At("MgmtConfigRet")), "5");
    EXPECT_EQ(Tree::Text(t.At("MgmtConfig/MgmtConfig_OUTPUT/buflen")), "0");
    EXPECT_EQ(Tree::Text(t.At("MgmtConfig/MgmtConfig_OUTPUT/buf")), "");
    EXPECT_EQ(Tree::Text(t.At("MgmtRecord/MgmtRecord_OUTPUT/http_port")), "0");
    for (const char* r : {"MgmtRecRet", "RSPRecRet", "PETRecRet", "AccountRecRet", "IPv6RecRet"})
        EXPECT_EQ(Tree::Text(t.At(r)), "-1") << r;
}

TEST_F(MgmtRequestsTest, SetWritesMarkedRecordsAndKeepsSecretsItWasNotGiven) {
    // The controller's cache is filled before the write, so the write must make it stale.
    VyxAutoRefCountObjPtr<HxMgmtApi> controller;
    ASSERT_EQ(GetHxHost()->GetMgmtApi(controller), 0);
    CFG_HTTP_INFO http;
    ASSERT_EQ(controller->getHTTPSetting(http), 0);
    // If the port were 8080 already, the check after the write would pass without any write.
    ASSERT_NE(http.Port, 8080);
    // A write marks the model, and the next call rebuilds it: no reference outlives a call.
    controller = nullptr;

    hxsim_mgmt_set_shared(kv1_.handle, 12, 0x100);  // the firmware takes events
    hxsim_log_clear();
    const std::string doc = SetDocument([](Tree& t) {
        Tree::Set(t.At("MgmtRecord/MgmtRecord_OUTPUT/http_port"), "8080");
        // Slot 8 is the first free slot of the default store, so its ordinal has to be filled in
        // as 9 and its result set to "0" before the record is written.
        xmlNode* slot8 = Tree::All(t.Root(), "AccountRecord_OUTPUT")[8];
        Tree::Set(Tree::All(slot8, "user_id").front(), "carol");
        Tree::Set(Tree::All(slot8, "ordinal").front(), "9");
        // 167 doesn't answer passwords, so there is no element to edit and one must be added. Slot
        // 0 gets one the same way; its result is "0" already and needs no mark.
        xmlNewTextChild(slot8, nullptr, BAD_CAST "password", BAD_CAST "s3cret-pw");
        xmlNode* slot0 = Tree::All(t.Root(), "AccountRecord_OUTPUT")[0];
        xmlNewTextChild(slot0, nullptr, BAD_CAST "password", BAD_CAST "first-pw");
        Tree::Set(Tree::All(t.Root(), "AccountRecRet")[8], "0");
    });
    EXPECT_EQ(Set168(doc, "nobody"), 4u);
    ASSERT_EQ(Set168(doc), 0u);
    EXPECT_FALSE(LoggedHandles("HxapiAssertMgmtEvent").empty());
    // Taking the controller anew shows that the write reached the host's model: the port read
    // through it is now the new one and not the value cached above.
    ASSERT_EQ(GetHxHost()->GetMgmtApi(controller), 0);
    ASSERT_EQ(controller->getHTTPSetting(http), 0);
    EXPECT_EQ(http.Port, 8080);
    controller = nullptr;

    // Account 1 again, without a password: the stored one stays.
    ASSERT_EQ(Set168(SetDocument([](Tree&) {})), 0u);

    Tree t(Get167());
    EXPECT_EQ(Tree::Text(t.At("MgmtRecord/MgmtRecord_OUTPUT/http_port")), "8080");
    EXPECT_EQ(Tree::Text(Tree::All(Tree::All(t.Root(), "AccountRecord_OUTPUT")[8], "user_id").front()), "carol");
    std::string raw = Decode(Tree::Text(t.At("MgmtConfig/MgmtConfig_OUTPUT/buf")));
    // The password must not stand in the store as plain text. The loop below reads it back through
    // the library, which has the key words.
    EXPECT_EQ(raw.find("s3cret-pw"), std::string::npos);
    hxcfg_api_t api;
    hxcfgInit(&api, raw.data(), static_cast<std::uint32_t>(raw.size()));
    hxcfgSetCryptKeys(&api, kKey1, kKey2);
    ASSERT_EQ(hxcfgVerifyBuf(&api, nullptr), 0);
    const struct {
        int ordinal;
        const char* password;
    } stored[] = {{9, "s3cret-pw"}, {1, "first-pw"}};
    for (const auto& s : stored) {
        hxcfg_account_rec_t a{};
        hxcfg_rec_header_t h{};
        // The record is selected by its ordinal and not by its slot. The password comes back
        // readable while the header flag shows that the stored record is encrypted.
        ASSERT_EQ(hxcfgGetAccountRecord(&api, &a, sizeof a, HXCFG_SEL_ORDINAL | s.ordinal, &h), 0);
        EXPECT_STREQ(a.password, s.password);
        EXPECT_TRUE(h.flags & HXCFG_REC_FLAG_ENCRYPTED);
    }
}

// A field the document leaves out keeps what the store holds: an account whose flags are left out
// stays (flags of 0 would remove it), the RMCP port stays; the fields given are written.
TEST_F(MgmtRequestsTest, SetKeepsWhatTheDocumentLeavesOut) {
    Tree before(Get167());
    xmlNode* account = Tree::All(before.Root(), "AccountRecord_OUTPUT")[1];
    const std::string flags = Tree::Text(Tree::All(account, "flags").front());
    const std::string user = Tree::Text(Tree::All(account, "user_id").front());
    const std::string port = Tree::Text(before.At("MgmtRecord/MgmtRecord_OUTPUT/rmcp_port"));
    // Both values must differ from 0 at the start; otherwise a field that was wrongly reset to 0
    // would look the same as one that was kept.
    ASSERT_NE(flags, "0");
    ASSERT_NE(port, "0");
    ASSERT_EQ(Set168(SetDocument([](Tree& t) {
                  xmlNode* a = Tree::All(t.Root(), "AccountRecord_OUTPUT")[1];
                  // The flags element is taken out altogether, which is not the same as setting it
                  // empty: an absent field keeps the stored value, an empty number is refused.
                  Tree::Remove(Tree::All(a, "flags").front());
                  Tree::Set(Tree::All(a, "roles").front(), "3");
                  Tree::Set(Tree::All(t.Root(), "AccountRecRet")[1], "0");
                  Tree::Remove(t.At("MgmtRecord/MgmtRecord_OUTPUT/rmcp_port"));
                  Tree::Set(t.At("MgmtRecord/MgmtRecord_OUTPUT/http_port"), "8081");
                  Tree::Set(t.At("MgmtRecRet"), "0");
              })),
              0u);
    Tree after(Get167());
    xmlNode* kept = Tree::All(after.Root(), "AccountRecord_OUTPUT")[1];
    EXPECT_EQ(Tree::Text(Tree::All(kept, "flags").front()), flags);
    EXPECT_EQ(Tree::Text(Tree::All(kept, "user_id").front()), user);
    EXPECT_EQ(Tree::Text(Tree::All(kept, "roles").front()), "3");
    EXPECT_EQ(Tree::Text(after.At("MgmtRecord/MgmtRecord_OUTPUT/rmcp_port")), port);
    EXPECT_EQ(Tree::Text(after.At("MgmtRecord/MgmtRecord_OUTPUT/http_port")), "8081");
}

TEST_F(MgmtRequestsTest, SetRefusesWholeDocumentsAndWritesNothing) {
    // The snapshot is compared with the store after all cases, so a write that slipped through in
    // any of them would show at the end.
    const std::string before = Store();
    hxsim_mgmt_set_shared(kv1_.handle, 12, 0);  // no events either way
    // These helpers look nodes up in the tree they are handed. Each case gets a newly built
    // document, so node pointers can't be carried from one case to another.
    const auto header = [](Tree& t) { return t.At("MgmtConfig/MgmtConfig_OUTPUT"); };
    const auto account = [](Tree& t, int slot) { return Tree::All(t.Root(), "AccountRecord_OUTPUT")[slot]; };
    const auto field = [](xmlNode* record, const char* name) { return Tree::All(record, name).front(); };
    // Two codes are told apart: 2006 where the store result is missing or failed or the store
    // doesn't verify, and 2042 where a value, a count or an element doesn't fit. Each row breaks
    // one thing in a document that is otherwise acceptable.
    const struct {
        const char* what;
        std::function<void(Tree&)> edit;
        std::uint32_t rc;
    } cases[] = {
        {"no store result", [](Tree& t) { Tree::Remove(t.At("MgmtConfigRet")); }, 2006},
        {"a failed store result", [](Tree& t) { Tree::Set(t.At("MgmtConfigRet"), "5"); }, 2006},
        {"buf shorter than buflen",
         [&](Tree& t) { Tree::Set(field(header(t), "buf"), Base64(Decode(Tree::Text(field(header(t), "buf"))).substr(3))); },
         2042},
        {"a store shorter than the area",
         [&](Tree& t) {
             // Here buf and buflen agree with each other, both 16 bytes short, so the refusal must
             // come from the comparison with the adapter's area. In the case before, buf alone
             // loses three bytes.
             const std::string raw = Decode(Tree::Text(field(header(t), "buf")));
             Tree::Set(field(header(t), "buf"), Base64(raw.substr(0, raw.size() - 16)));
             Tree::Set(field(header(t), "buflen"), std::to_string(raw.size() - 16));
         },
         2042},
        {"a damaged store",
         [&](Tree& t) {
             std::string raw = Decode(Tree::Text(field(header(t), "buf")));
             // XOR with a nonzero value is certain to change the byte, whatever it held. The
             // length stays right, so the damage is left for the verification to find.
             raw[12] ^= 0x5A;  // the first record's check word
             Tree::Set(field(header(t), "buf"), Base64(raw));
         },
         2006},
        {"a long user name", [&](Tree& t) { Tree::Set(field(account(t, 0), "user_id"), std::string(17, 'u')); }, 2042},
        {"a short organisation id",
         [](Tree& t) { Tree::Set(t.At("MgmtRecord/MgmtRecord_OUTPUT/cim_org_id"), "AAAAAAAAAAA="); }, 2042},
        {"a port beyond 16 bits", [](Tree& t) { Tree::Set(t.At("MgmtRecord/MgmtRecord_OUTPUT/http_port"), "65536"); },
         2042},
        // The alert settings' domain on the CIM road is their fields' width too.
        {"a retry interval beyond a byte",
         [](Tree& t) { Tree::Set(t.At("PETRecord/PETRecord_OUTPUT/retran_interval"), "256"); }, 2042},
        {"a community name of 20 characters",
         [](Tree& t) { Tree::Set(t.At("PETRecord/PETRecord_OUTPUT/community_name"), std::string(20, 'c')); }, 2042},
        {"a marked account without ordinal",
         [](Tree& t) { Tree::Set(Tree::All(t.Root(), "AccountRecRet")[8], "0"); }, 2042},
        {"a marked account with ordinal 33",
         [&](Tree& t) { Tree::Set(field(account(t, 0), "ordinal"), "33"); }, 2042},
        {"33 accounts",
         [&](Tree& t) { xmlAddChild(t.Root(), xmlCopyNode(account(t, 0), 1)); }, 2042},
        {"33 account results",
         [](Tree& t) { xmlNewTextChild(t.Root(), nullptr, BAD_CAST "AccountRecRet", BAD_CAST "-1"); }, 2042},
        // Key words never come from a document: an element no record declares is refused.
        {"a key word", [&](Tree& t) { xmlNewTextChild(header(t), nullptr, BAD_CAST "key1", BAD_CAST "1"); }, 2042},
        {"a misspelt port", [](Tree& t) { xmlNodeSetName(t.At("MgmtRecord/MgmtRecord_OUTPUT/rmcp_port"), BAD_CAST "rmcp_prot"); },
         2042},
        {"an empty port", [](Tree& t) { Tree::Set(t.At("MgmtRecord/MgmtRecord_OUTPUT/rmcp_port"), ""); }, 2042},
        {"an account's empty flags", [&](Tree& t) { Tree::Set(field(account(t, 0), "flags"), ""); }, 2042},
        {"a port with a blank before it",
         [](Tree& t) { Tree::Set(t.At("MgmtRecord/MgmtRecord_OUTPUT/rmcp_port"), " 623"); }, 2042},
        {"a port given twice",
         [](Tree& t) { xmlAddChild(t.At("MgmtRecord/MgmtRecord_OUTPUT"), xmlCopyNode(t.At("MgmtRecord/MgmtRecord_OUTPUT/rmcp_port"), 1)); },
         2042},
        // The address records are answered, not written: a change of them is refused.
        {"an IPv4 address", [](Tree& t) { Tree::Set(t.At("IPv4Record/IPv4Record_OUTPUT/addr"), "192.168.1.1"); }, 2042},
        {"an IPv6 prefix of 256", [](Tree& t) { Tree::Set(t.At("IPv6Record/IPv6Record_OUTPUT/subnet_prefix_len"), "256"); },
         2042},
        {"another IPv6 prefix", [](Tree& t) { Tree::Set(t.At("IPv6Record/IPv6Record_OUTPUT/subnet_prefix_len"), "65"); },
         2042},
        {"a DUID length that is no number",
         [](Tree& t) { Tree::Set(t.At("IPv6Record/IPv6Record_OUTPUT/duid_len"), "abc"); }, 2042},
        {"an IPv4 result that is no number", [](Tree& t) { Tree::Set(t.At("IPv4RecRet"), "abc"); }, 2042},
        {"another IPv4 result",
         [](Tree& t) { Tree::Set(t.At("IPv4RecRet"), Tree::Text(t.At("IPv4RecRet")) == "0" ? "-2" : "0"); }, 2042},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxsim_log_clear();
        // Each document also carries a valid change, port 81, so a request that wrote the good
        // part before refusing the bad one would be noticed. The port is set before the case's
        // edit, because one case puts 65536 into the same field and must have the last word.
        EXPECT_EQ(Set168(SetDocument([&](Tree& t) { Tree::Set(t.At("MgmtRecord/MgmtRecord_OUTPUT/http_port"), "81"); c.edit(t); })), c.rc);
        EXPECT_TRUE(LoggedHandles("HxapiSetMgmtConfig").empty());
    }
    // Text that is no XML is refused as bad input with 2042. A well-formed document with another
    // root name gets 2006, like one whose store result is missing.
    EXPECT_EQ(Set168("not a document"), 2042u);
    EXPECT_EQ(Set168(Doc("SomethingElse_INPUT", "<MgmtConfigRet>0</MgmtConfigRet>")), 2006u);
    EXPECT_EQ(Store(), before);
}

// 167 and 168 hold the management device's lock, as the CIM classes that write the same store do.
TEST_F(MgmtRequestsTest, StoreRequestsWaitForTheManagementDeviceLock) {
    // The document is built before the lock is taken, since SetDocument sends a 167 request and
    // that would be refused while the lock is held.
    const std::string document = SetDocument([](Tree&) {});
    QarnSetSleepHook([](unsigned) {});  // the 100 tries pass at once
    {
        // The lock belongs to this block. Its end releases the lock, and the last 167 request then
        // succeeds, which shows that the lock was the reason for the two refusals.
        VyxAutoDataObjLock held(GetHxHost()->GetMgmtDevId().c_str(), 0);
        ASSERT_TRUE(held.IsSuccessful());
        Get167("", 2006);
        EXPECT_EQ(Set168(document), 2006u);
    }
    // The hook outlasts the block above, so it is taken out again to give later waits their normal
    // sleep.
    QarnSetSleepHook(nullptr);
    Get167("", 0);
}

TEST_F(MgmtRequestsTest, EnabledStateIsReadAndSwitchedUnderThePortLock) {
    // Returns the text of the Enabled element so that a test compares it as it stands in the
    // answer. The check on the code is non-fatal because a fatal one can't be used in a function
    // that returns a value.
    const auto state = [&] {
        const Outcome o = Call(NumberArg{169}, Doc("HxctrlGetEnabledState_INPUT", PnpElement(kv1_.pnp)).c_str());
        EXPECT_EQ(o.ret, 0u);
        return First(o.response, "Enabled");
    };
    const auto set = [&](const std::string& body, const std::string& principal = "root") {
        return Answer(
            Call(NumberArg{170}, Doc("HxctrlSetEnabledState_INPUT", PnpElement(kv1_.pnp) + body).c_str(), principal));
    };
    EXPECT_EQ(state(), "1");
    EXPECT_EQ(set("<Enable>0</Enable>", "nobody"), 4u);
    ASSERT_EQ(set("<Enable>0</Enable>"), 0u);
    EXPECT_EQ(state(), "0");
    // No state named: the controller keeps its own; 169's answer sent back changes nothing.
    ASSERT_EQ(set(""), 0u);
    EXPECT_EQ(state(), "0");
    // The request takes the state under either name, Enable or the Enabled of 169's answer, but
    // not under both at once, as the refused list further down shows.
    ASSERT_EQ(set("<Enabled>0</Enabled>"), 0u);
    EXPECT_EQ(state(), "0");
    ASSERT_EQ(set("<Enabled>1</Enabled>"), 0u);
    EXPECT_EQ(state(), "1");
    ASSERT_EQ(set("<Enable>0</Enable>"), 0u);
    // Any other text is no state: refused, the controller left as it was.
    for (const char* given : {"2", "-1", "abc", "1x", "", " 1"}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(set(std::string("<Enable>") + given + "</Enable>"), 2042u);
        EXPECT_EQ(state(), "0");
    }
    for (const char* refused : {"<Enable/>", "<Enabled></Enabled>", "<Enabel>1</Enabel>", "<Enable>1</Enable><Enabled>0</Enabled>"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(set(refused), 2042u);
        EXPECT_EQ(state(), "0");
    }
    ASSERT_EQ(set("<Enable>1</Enable>"), 0u);
    EXPECT_EQ(state(), "1");

    // The port lock is held until the test ends, so this part has to come last. Both the read and
    // the switch answer 2006 while another holder has the port.
    HeldPortLock lock(kv1_.pnp);
    EXPECT_EQ(Answer(Call(NumberArg{169}, Doc("HxctrlGetEnabledState_INPUT", PnpElement(kv1_.pnp)).c_str())), 2006u);
    EXPECT_EQ(set("<Enable>0</Enable>"), 2006u);
}

}  // namespace
}  // namespace sapitest
