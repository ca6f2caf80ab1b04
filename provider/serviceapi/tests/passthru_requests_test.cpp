// The pass-through requests over single library calls: statistics, firmware records, SR-IOV,
// device enable and NIC parameters, configuration blocks, ASF tables and DCBX, against the
// simulated library serving the default host, with scripted answers, sizes and over-reports.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "provider/core/support/QarnSleep.h"
#include "provider/serviceapi/tests/request_test_helpers.h"
#include "src/common/testing/run_checked.h"

namespace {

using namespace sapitest;

unsigned gSleeps = 0;

class PassthruTest : public RequestsTest {
protected:
    void SetUp() override {
        RequestsTest::SetUp();
        gSleeps = 0;
        QarnSetSleepHook([](unsigned) { ++gSleeps; });
    }
    void TearDown() override {
        QarnSetSleepHook(nullptr);
        RequestsTest::TearDown();
    }
    // Scripts stay until a reset, which also forgets the library's initialisation.
    static void FreshLibrary() {
        hxsim_reset();
        ASSERT_EQ(HxapiInitializeEx(0), 0u);
    }
    Outcome Get(std::uint16_t number, const char* name, const Function& f, const std::string& more = "") {
        return Call(number, Doc(std::string(name) + "_INPUT", PnpElement(f.pnp) + more).c_str());
    }
};

TEST_F(PassthruTest, GettersAnswerWithTheirRecord) {
    const Function& kv1 = OfType(2);
    const Function& oneGig = OfType(4);
    const Function& tenGig = OfType(5);
    struct Case {
        std::uint16_t number;
        const char* name;
        const Function& f;
        const char* call;
        const char* element;
        std::string more = "";
    } cases[] = {
        {13, "HxapiGetNicStatisticsV3", tenGig, "HxapiGetNicStatisticsV3", "HxGeneralStatisticsEx_OUTPUT"},
        {15, "HxapiGetQarnNicStatisticsEx", tenGig, "HxapiGetQARNNicStatisticsEx", "HxQarnStatisticsEx_OUTPUT"},
        {16, "HxapiGetFirmwareInfo", kv1, "HxapiGetFirmwareInfo", "HxFwInfo_OUTPUT"},
        {17, "HxapiGetQ472FwInfo", oneGig, "HxapiGetQ472FwInfo", "HxFwInfoQ472_OUTPUT"},
        {19, "HxapiGetExtVPD", tenGig, "HxapiGetExtVPD", "Buffer_7"},
        {31, "HxapiGetResourceConfig", tenGig, "HxapiGetResourceConfig", "HxResCfg_OUTPUT"},
        {41, "HxapiGetQarnNicParamList", tenGig, "HxapiGetQarnNicParamList", "ParamName"},
        {44, "HxapiGetASFTable", kv1, "HxapiGetASFTable", "HxAsfTable_OUTPUT"},
        {143, "HxapiGetLldpParams", tenGig, "HxapiGetLldpParams", "HxapiLLDPParam_OUTPUT"},
        {144, "HxapiGetDcbxParams", tenGig, "HxapiGetDcbxParams", "HxapiDCBXParam_OUTPUT", "<GetNVM105>0</GetNVM105>"},
        {163, "HxapiGetNivCfg", tenGig, "HxapiGetNivCfg", "HxNivCfg_OUTPUT"},
        {165, "HxapiGetNivPortProfile", tenGig, "HxapiGetNivPortProfile", "HxNivPortProfilesCfg_OUTPUT"},
        {175, "HxapiGetXRBParams", tenGig, "HxapiGetXRBParams", "HX_XRB_PARAMS_OUTPUT"},
        {180, "HxapiGetNicPartition", tenGig, "HxapiGetNicPartCfg", "HxapiNicPartCfg_OUTPUT"},
        {190, "HxapiGetSriovForSF", tenGig, "HxapiGetSRIOVforSF", "NumOfVF"},
        {194, "HxapiGetSriovSwitchInfo", tenGig, "HxapiGetSRIOVSwitchInfo", "switch_friendly_name_256"},
        {196, "HxapiGetSriovSwitchStats", tenGig, "HxapiGetSRIOVSwitchStats", "num_of_rejected_vqs"},
    };
    std::vector<std::string> xmllint{"xmllint", "--noout"};  // with every answer file, for one run
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        hxsim_log_clear();
        Outcome o = Get(c.number, c.name, c.f, c.more);
        EXPECT_EQ(o.retVal, 0u);
        const std::string file = (root_ / ("answer" + std::to_string(c.number) + ".xml")).string();
        std::ofstream(file) << o.response;
        xmllint.push_back(file);
        EXPECT_NE(o.response.find(std::string("<") + c.name + "_OUTPUT>"), std::string::npos) << o.response;
        EXPECT_NE(o.response.find(std::string("<") + c.element + ">"), std::string::npos) << o.response;
        const auto handles = LoggedHandles(c.call);  // size-first calls come twice
        EXPECT_FALSE(handles.empty());
        EXPECT_EQ(std::count(handles.begin(), handles.end(), c.f.handle), static_cast<long>(handles.size()));

        // A library failure is the answer, with no document; an unknown id reaches it as handle 0.
        hxsim_log_clear();
        hxsim_script_answer(c.call, c.f.handle, 1, 12);
        o = Get(c.number, c.name, c.f, c.more);
        EXPECT_EQ(o.retVal, 12u);
        EXPECT_EQ(o.responseKind, Arg::Null);
        hxsim_log_clear();
        o = Call(c.number, Doc(std::string(c.name) + "_INPUT", PnpElement("9:9:9:none") + c.more).c_str());
        EXPECT_EQ(o.retVal, 4u) << "the library refuses handle 0";
        EXPECT_EQ(LoggedHandles(c.call).at(0), 0u);
    }
    EXPECT_TRUE(qvutest::Succeeds(xmllint)) << "xmllint refuses an answer";

    // The system's ASF tables need no function and read no document.
    hxsim_log_clear();
    const Outcome o = Call(46, "not XML at all");
    EXPECT_EQ(o.retVal, 0u);
    EXPECT_NE(o.response.find("<HxAsfTable_OUTPUT>"), std::string::npos);
    EXPECT_EQ(LoggedHandles("HxapiGetSystemASFTables"), std::vector<std::uint32_t>{0});
}

TEST_F(PassthruTest, DocumentsAreCheckedBeforeAnyCall) {
    const Function& f = OfType(5);
    const std::string id = Base64(f.pnp);
    struct Case {
        const char* what;
        std::uint16_t number;
        std::string document;
        std::uint32_t retVal;
    } cases[] = {
        {"tree root in another case", 31, Doc("HxapiGetResourceconfig_INPUT", PnpElement(f.pnp)), 2042},
        {"tree root one character longer", 190, Doc("HxapiGetSriovForSF_INPUTS", PnpElement(f.pnp)), 2042},
        {"setter root", 191, Doc("XMLHxapiSetSriovForSF_INPUT", PnpElement(f.pnp)), 2042},
        {"text root in another case", 15, Doc("HxapiGetQARNNicStatisticsEx_INPUT", PnpElement(f.pnp)), 2042},
        {"text id of 1,024 bytes", 13,
         Doc("HxapiGetNicStatisticsV3_INPUT", "<PhyPnpId>" + std::string(1024, 'A') + "</PhyPnpId>"), 2042},
        {"text id of 1,023 bytes goes on", 13,
         Doc("HxapiGetNicStatisticsV3_INPUT", "<PhyPnpId>" + std::string(1023, 'A') + "</PhyPnpId>"), 4},
        {"attribute on the text root", 15,
         "<HxapiGetQarnNicStatisticsEx_INPUT a=\"1\"><PhyPnpId>" + id + "</PhyPnpId></HxapiGetQarnNicStatisticsEx_INPUT>",
         2042},
        {"text reading without a parser", 15,
         "<x><PhyPnpId>" + id + "</PhyPnpId><HxapiGetQarnNicStatisticsEx_INPUT></HxapiGetQarnNicStatisticsEx_INPUT>",
         0},
        {"DCBX without its flag", 144, Doc("HxapiGetDcbxParams_INPUT", PnpElement(f.pnp)), 2042},
        {"energy-efficient Ethernet", 133, Doc("HxapiGetEEENvramCfg_INPUT", "<PhyPort>1</PhyPort>"), 6},
        {"energy-efficient Ethernet setter", 134, Doc("HxapiSetEEENvramCfg_INPUT", "<EEECfg>1</EEECfg>"), 6},
        {"energy-efficient Ethernet, bad root", 189, Doc("HxapiGetEEEinfo_INPUT", ""), 2042},
        {"older iSCSI configuration", 52, Doc("HxapiGetISCSIConfig_INPUT", ""), 200},
        {"older iSCSI setter without its record", 53, Doc("HxapiSetISCSIConfig_INPUT", PnpElement(f.pnp)), 2025},
        {"older iSCSI setter, address without record", 53,
         Doc("HxapiSetISCSIConfig_INPUT", "<HxISCSIConfig_OUTPUT/><StaticIPV6Address/>"), 2025},
        {"older iSCSI setter, complete", 53, Doc("HxapiSetISCSIConfig_INPUT", "<HxISCSIConfig_OUTPUT/>"), 200},
        {"extended configuration", 63, Doc("HxapiGetISCSIConfigEx_INPUT", ""), 2000},
        {"extended setter without its lists", 64,
         Doc("HxapiSetISCSIConfigEx_INPUT", "<ISCSICfgInfo_OUTPUT></ISCSICfgInfo_OUTPUT>"), 2025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxsim_log_clear();
        const Outcome o = Call(c.number, c.document.c_str());
        EXPECT_EQ(o.retVal, c.retVal);
        if (c.retVal == 2042 || c.retVal == 2025 || c.retVal == 6 || c.retVal == 200 || c.retVal == 2000) {
            EXPECT_EQ(hxsim_log_count(), 0u) << "no library call";
        }
    }
}

TEST_F(PassthruTest, AdministratorRequestsAreRefusedToOthers) {
    for (std::uint16_t number : {21, 32, 43, 44, 45, 46, 53, 64, 148, 149, 150, 151, 164, 176, 181, 191}) {
        SCOPED_TRACE(number);
        hxsim_log_clear();
        const Outcome o = Call(NumberArg{number}, "", "nobody");
        EXPECT_EQ(o.ret, 4u);
        EXPECT_EQ(o.retValKind, Arg::Null);
        EXPECT_EQ(hxsim_log_count(), 0u);
    }
    EXPECT_EQ(Call(NumberArg{31}, "", "nobody").ret, 2u) << "a reader is served (here: the document is unusable)";
}

// Each setter's document made from what its getter answered, as clients do.
struct Setter {
    std::uint16_t number;
    const char* name;
    const char* call;
    std::uint16_t getter;
    const char* getterName;
    const char* element;  // the structure element carried back; null: `body` alone
    std::string body = "";
    bool locked = true;
};

// The setters this fixture drives, each with its document's body.
std::vector<Setter> Setters() {
    return {
        {21, "HxapiEnableDevice", "HxapiEnableDevice", 0, nullptr, nullptr, "<EnableDevice>1</EnableDevice>"},
        {32, "HxapiSetResourceConfig", "HxapiSetResourceConfig", 31, "HxapiGetResourceConfig", "HxResCfg_OUTPUT"},
        {43, "HxapiSetQarnNicParam2", "HxapiSetQarnNicParam2", 0, nullptr, nullptr,
         "<ParamName>JumboPacket</ParamName><ParamValue>4000</ParamValue>"},
        {45, "HxapiSetASFTable", "HxapiSetASFTable", 44, "HxapiGetASFTable", "HxAsfTable_OUTPUT"},
        {176, "HxapiSetXRBParams", "HxapiSetXRBParams", 175, "HxapiGetXRBParams", "HX_XRB_PARAMS_OUTPUT"},
        {181, "HxapiSetNicPartition", "HxapiSetNicPartCfg", 180, "HxapiGetNicPartition", "HxapiNicPartCfg_OUTPUT"},
        {164, "HxapiSetNivCfg", "HxapiSetNivCfg", 163, "HxapiGetNivCfg", "HxNivCfg_OUTPUT", "", false},
        {191, "HxapiSetSriovForSF", "HxapiSetSRIOVforSF", 0, nullptr, nullptr, "<Enable>1</Enable><NumOfVF>2</NumOfVF>",
         false},
    };
}

TEST_F(PassthruTest, SettersUnderThePortLock) {
    const Function& kv1 = OfType(2);
    const Function& f = OfType(5);
    const std::vector<Setter> setters = Setters();
    for (const auto& s : setters) {
        SCOPED_TRACE(s.number);
        const Function& target = s.number == 45 ? kv1 : f;
        std::string body = s.body;
        if (s.element) {
            const Outcome got = Get(s.getter, s.getterName, target);
            ASSERT_EQ(got.retVal, 0u);
            body += Whole(got.response, s.element);
        }
        const std::string doc = Doc(std::string(s.name) + "_INPUT", PnpElement(target.pnp) + body);
        {
            HeldPortLock held(target.pnp);
            hxsim_log_clear();
            const Outcome o = Call(s.number, doc.c_str());
            if (s.locked) {
                EXPECT_EQ(o.retVal, 2006u);
                EXPECT_TRUE(LoggedHandles(s.call).empty());
            } else {
                EXPECT_EQ(o.retVal, 0u) << "takes no lock";
                EXPECT_EQ(LoggedHandles(s.call), std::vector<std::uint32_t>{target.handle});
            }
        }
        hxsim_log_clear();
        Outcome o = Call(s.number, doc.c_str());
        EXPECT_EQ(o.retVal, 0u);
        EXPECT_EQ(LoggedHandles(s.call), std::vector<std::uint32_t>{target.handle});
        const std::string root = s.number == 191 ? "XMLHxapiSetSriovForSF" : s.name;
        EXPECT_NE(o.response.find("<" + root + "_OUTPUT/>"), std::string::npos) << o.response;

        // No PhyPnpId: the locked setters find no port; the others pass handle 0 on, but a setter
        // of a whole record first reads the one it lays the document over, and writes nothing
        // when that fails (a field left out would be written as 0).
        hxsim_log_clear();
        o = Call(s.number, Doc(std::string(s.name) + "_INPUT", body).c_str());
        if (s.locked) {
            EXPECT_EQ(o.retVal, 2006u);
            EXPECT_TRUE(LoggedHandles(s.call).empty());
        } else if (s.element) {
            EXPECT_NE(o.retVal, 0u);
            EXPECT_TRUE(LoggedHandles(s.call).empty());
        } else {
            EXPECT_EQ(LoggedHandles(s.call), std::vector<std::uint32_t>{0});
        }
    }
}

// A field's value is its whole text, on every request however it reads its document (the tree,
// the light read, the text extraction): a field holding an element is refused with 2042, and
// so is a document with text beside an element; the same field with its text alone is read.
TEST_F(PassthruTest, AFieldHoldingAnElementRefusesTheDocument) {
    const Function& f = OfType(5);
    const std::string pnp = Base64(f.pnp);
    const struct {
        std::uint16_t number;
        const char* root;
        std::string fields;
        std::uint32_t answer;
    } cases[] = {
        {42, "HxapiGetQarnNicParamInfo", "<PhyPnpId>" + pnp + "</PhyPnpId><ParamName>JumboPacket</ParamName>", 0},
        {42, "HxapiGetQarnNicParamInfo", "<PhyPnpId>" + pnp + "</PhyPnpId><ParamName><x>JumboPacket</x></ParamName>", 2042},
        {42, "HxapiGetQarnNicParamInfo", "<PhyPnpId>" + pnp + "</PhyPnpId><ParamName>Jumbo<x/>Packet</ParamName>", 2042},
        {42, "HxapiGetQarnNicParamInfo", "<PhyPnpId><x>" + pnp + "</x></PhyPnpId><ParamName>JumboPacket</ParamName>", 2042},
        {43, "HxapiSetQarnNicParam2",
         "<PhyPnpId>" + pnp + "</PhyPnpId><ParamName>JumboPacket</ParamName><ParamValue><x>4000</x></ParamValue>", 2042},
        {43, "HxapiSetQarnNicParam2",
         "<PhyPnpId>" + pnp + "</PhyPnpId><ParamName>JumboPacket</ParamName><ParamValue>4000<!--c--></ParamValue>", 2042},
        {144, "HxapiGetDcbxParams", "<PhyPnpId>" + pnp + "</PhyPnpId><GetNVM105>0</GetNVM105>", 0},
        {144, "HxapiGetDcbxParams", "<PhyPnpId><x>" + pnp + "</x></PhyPnpId><GetNVM105>0</GetNVM105>", 2042},
        {144, "HxapiGetDcbxParams", "<PhyPnpId>" + pnp + "</PhyPnpId><GetNVM105><x>0</x></GetNVM105>", 2042},
        {21, "HxapiEnableDevice", "<PhyPnpId>" + pnp + "</PhyPnpId><EnableDevice><x>1</x></EnableDevice>", 2042},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + c.fields);
        EXPECT_EQ(Call(c.number, Doc(std::string(c.root) + "_INPUT", c.fields).c_str()).retVal, c.answer);
    }
    EXPECT_EQ(First(Call(42, Doc("HxapiGetQarnNicParamInfo_INPUT", PnpElement(f.pnp) + "<ParamName>JumboPacket</ParamName>")
                                 .c_str()).response, "Value"), "9000");
}

// Request 43 holds a value to the device's own description of the setting, as CIM's driver
// settings do: its kind, range, step, values and length; refused with 2042 and nothing written.
TEST_F(PassthruTest, DriverParameterValuesKeepTheDevicesDescription) {
    const Function& f = OfType(5);
    const auto set = [&](const std::string& name, const std::string& value) {
        return Call(43, Doc("HxapiSetQarnNicParam2_INPUT", PnpElement(f.pnp) + "<ParamName>" + name +
                                                               "</ParamName><ParamValue>" + value + "</ParamValue>")
                            .c_str()).retVal;
    };
    const auto shown = [&](const std::string& name) {
        return First(Call(42, Doc("HxapiGetQarnNicParamInfo_INPUT", PnpElement(f.pnp) + "<ParamName>" + name +
                                                                        "</ParamName>").c_str()).response, "Value");
    };
    const struct {
        std::string name, value;
        std::uint32_t answer;
        std::string shown;  // afterwards
    } cases[] = {
        {"JumboPacket", "70000", 2042, "9000"}, {"JumboPacket", "abc", 2042, "9000"},   {"JumboPacket", "", 2042, "9000"},
        {"JumboPacket", "4100", 2042, "9000"},  {"JumboPacket", "-1500", 2042, "9000"}, {"JumboPacket", "2000", 0, "2000"},
        {"TxPowerOffset", "-99", 2042, "-2"},   {"TxPowerOffset", "-8", 0, "-8"},      {"TxPowerOffset", "8", 0, "8"},
        {"SpeedDuplex", "999", 2042, "12"},     {"SpeedDuplex", "6", 0, "6"},          {"RssProcessorMask", "0x10000", 2042, "0xf"},
        {"RssProcessorMask", "0x10", 0, "0x10"}, {"NoSuchSetting", "1", 2042, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " \"" + c.value + "\"");
        EXPECT_EQ(set(c.name, c.value), c.answer);
        EXPECT_EQ(shown(c.name), c.shown);
    }
}

// The records 32, 164 and 45 take whole hold each value in a field of its own width, the one
// domain of these settings (no other road writes them): a value its field cannot hold (a
// connection count beyond 32 bits, an ASF byte of 300, a profile name longer than its array, a
// word that is no number) is refused with 2042, nothing reaches the library and the record reads
// as before; a value that fits is written and read back.
TEST_F(PassthruTest, RecordSettersRefuseWhatTheirFieldsCannotHold) {
    const Function& kv1 = OfType(2);
    const Function& f = OfType(5);
    const struct {
        std::uint16_t set, get;
        const char *setName, *getName, *call, *record, *field;
        std::string value;
        std::uint32_t answer;
    } cases[] = {
        {32, 31, "HxapiSetResourceConfig", "HxapiGetResourceConfig", "HxapiSetResourceConfig", "HxResCfg_OUTPUT", "iscsi_licensed_con", "4294967299", 2042},
        {32, 31, "HxapiSetResourceConfig", "HxapiGetResourceConfig", "HxapiSetResourceConfig", "HxResCfg_OUTPUT", "iscsi_licensed_con", "abc", 2042},
        {32, 31, "HxapiSetResourceConfig", "HxapiGetResourceConfig", "HxapiSetResourceConfig", "HxResCfg_OUTPUT", "iscsi_licensed_con", "-1", 2042},
        {32, 31, "HxapiSetResourceConfig", "HxapiGetResourceConfig", "HxapiSetResourceConfig", "HxResCfg_OUTPUT", "iscsi_licensed_con", "12", 0},
        {164, 163, "HxapiSetNivCfg", "HxapiGetNivCfg", "HxapiSetNivCfg", "HxNivCfg_OUTPUT", "flow_control", "300", 2042},
        {164, 163, "HxapiSetNivCfg", "HxapiGetNivCfg", "HxapiSetNivCfg", "HxNivCfg_OUTPUT", "bw_weight", "4294967296", 2042},
        {164, 163, "HxapiSetNivCfg", "HxapiGetNivCfg", "HxapiSetNivCfg", "HxNivCfg_OUTPUT", "profile_name", std::string(81, 'p'), 2042},
        {164, 163, "HxapiSetNivCfg", "HxapiGetNivCfg", "HxapiSetNivCfg", "HxNivCfg_OUTPUT", "flow_control", "1", 0},
        // A name that fills its 80 characters is held whole, as the record keeps it.
        {164, 163, "HxapiSetNivCfg", "HxapiGetNivCfg", "HxapiSetNivCfg", "HxNivCfg_OUTPUT", "profile_name", std::string(80, 'p'), 0},
        {45, 44, "HxapiSetASFTable", "HxapiGetASFTable", "HxapiSetASFTable", "HxAsfTable_OUTPUT", "smbusAddr", "300", 2042},
        {45, 44, "HxapiSetASFTable", "HxapiGetASFTable", "HxapiSetASFTable", "HxAsfTable_OUTPUT", "HeartBeatTimeValue", "65536", 2042},
        {45, 44, "HxapiSetASFTable", "HxapiGetASFTable", "HxapiSetASFTable", "HxAsfTable_OUTPUT", "session_timeout", "x", 2042},
        {45, 44, "HxapiSetASFTable", "HxapiGetASFTable", "HxapiSetASFTable", "HxAsfTable_OUTPUT", "smbusAddr", "200", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.set) + " " + c.field + " \"" + c.value.substr(0, 20) + "\"");
        const Function& target = c.set == 45 ? kv1 : f;
        const std::string record = Whole(Get(c.get, c.getName, target).response, c.record);
        ASSERT_FALSE(record.empty());
        const std::string open = std::string("<") + c.field + ">", close = std::string("</") + c.field + ">";
        const std::size_t at = record.find(open), end = record.find(close, at);
        ASSERT_NE(end, std::string::npos) << record;
        std::string changed = record;
        changed.replace(at + open.size(), end - at - open.size(), c.value);
        hxsim_log_clear();
        EXPECT_EQ(Call(c.set, Doc(std::string(c.setName) + "_INPUT", PnpElement(target.pnp) + changed).c_str()).retVal,
                  c.answer);
        const std::string after = Whole(Get(c.get, c.getName, target).response, c.record);
        if (c.answer) {
            EXPECT_TRUE(LoggedHandles(c.call).empty());
            EXPECT_EQ(after, record);
        } else {
            EXPECT_EQ(First(after, c.field), c.value);
        }
    }
}

TEST_F(PassthruTest, SettersPassTheDocumentsValues) {
    const Function& f = OfType(5);
    // 164 sends its own version word: a document with version 9 is still accepted (3 reaches
    // the library, which refuses any other); 176 sends the document's, so 9 is refused.
    const Outcome niv = Get(163, "HxapiGetNivCfg", f);
    std::string nivRecord = Whole(niv.response, "HxNivCfg_OUTPUT");
    nivRecord.replace(nivRecord.find("<version>3</version>"), 20, "<version>9</version>");
    EXPECT_EQ(Call(164, Doc("HxapiSetNivCfg_INPUT", PnpElement(f.pnp) + nivRecord).c_str()).retVal, 0u);
    const Outcome xrb = Get(175, "HxapiGetXRBParams", f);
    std::string xrbRecord = Whole(xrb.response, "HX_XRB_PARAMS_OUTPUT");
    xrbRecord.replace(xrbRecord.find("<banner_timeout>5</banner_timeout>"), 34, "<banner_timeout>9</banner_timeout>");
    EXPECT_EQ(Call(176, Doc("HxapiSetXRBParams_INPUT", PnpElement(f.pnp) + xrbRecord).c_str()).retVal, 0u);
    EXPECT_EQ(First(Get(175, "HxapiGetXRBParams", f).response, "banner_timeout"), "9");
    xrbRecord.replace(xrbRecord.find("<version>3</version>"), 20, "<version>9</version>");
    EXPECT_EQ(Call(176, Doc("HxapiSetXRBParams_INPUT", PnpElement(f.pnp) + xrbRecord).c_str()).retVal, 7u);
    EXPECT_EQ(Call(176, Doc("HxapiSetXRBParams_INPUT", PnpElement(f.pnp)).c_str()).retVal, 2025u);

    // 43 writes a value the device's description of the setting takes; 41 then lists the same
    // names, 42 shows the value.
    EXPECT_EQ(Call(43, Doc("HxapiSetQarnNicParam2_INPUT", PnpElement(f.pnp) +
                                                              "<ParamName>JumboPacket</ParamName><ParamValue>4000</ParamValue>")
                           .c_str())
                  .retVal,
              0u);
    EXPECT_EQ(First(Call(42, Doc("HxapiGetQarnNicParamInfo_INPUT", PnpElement(f.pnp) +
                                                                      "<ParamName>JumboPacket</ParamName>")
                                 .c_str())
                        .response,
                    "Value"),
              "4000");
    const auto names = Elements(Get(41, "HxapiGetQarnNicParamList", f).response, "ParamName");
    EXPECT_EQ(names, (std::vector<std::string>{"JumboPacket", "SpeedDuplex", "TxPowerOffset", "RssProcessorMask"}));

    // 19 shows the extended VPD byte by byte.
    const Outcome vpd = Get(19, "HxapiGetExtVPD", f);
    EXPECT_EQ(First(vpd.response, "BufferLength"), "8");
    EXPECT_EQ(First(vpd.response, "Buffer_1"), "17");
    EXPECT_EQ(First(vpd.response, "Buffer_7"), "119");

    // 144 in its NVRAM form: only the version and the DCB setting.
    const Outcome nvram = Get(144, "HxapiGetDcbxParams", f, "<GetNVM105>1</GetNVM105>");
    EXPECT_EQ(nvram.retVal, 0u);
    EXPECT_EQ(First(nvram.response, "dcb_enable"), "1");
    EXPECT_EQ(First(nvram.response, "admin_dcbx_enable"), "0");
    EXPECT_EQ(First(Get(144, "HxapiGetDcbxParams", f, "<GetNVM105>01</GetNVM105>").response, "admin_dcbx_enable"), "1");
}

// The adapters keep what these setters write in themselves, where no file shows it: each marks
// the model whatever the library answered (a refused write may have written part of its change),
// so that every view is rebuilt at the next call; a reader does not. A driver parameter, which
// the model reads from the adapter at every use, has the views built again, the model kept.
TEST_F(PassthruTest, SettersMarkTheModelForRefresh) {
    const Function& kv1 = OfType(2);
    const Function& f = OfType(5);
    const auto refreshes = [&] {
        hxsim_log_clear();
        Call(2);  // any request's way in refreshes a marked model
        return LoggedHandles("HxapiRefreshData").size();
    };
    refreshes();
    for (const Setter& s : Setters()) {
        SCOPED_TRACE(s.number);
        const Function& target = s.number == 45 ? kv1 : f;
        std::string body = s.body;
        if (s.element) body += Whole(Get(s.getter, s.getterName, target).response, s.element);
        const std::string doc = Doc(std::string(s.name) + "_INPUT", PnpElement(target.pnp) + body);
        for (std::uint32_t scripted : {0u, 9u}) {
            SCOPED_TRACE(scripted);
            if (scripted) hxsim_script_answer(s.call, target.handle, 1, scripted);
            EXPECT_EQ(Call(s.number, doc.c_str()).retVal, scripted);
            EXPECT_EQ(refreshes(), s.number == 43 ? 0u : 1u);
        }
        if (s.getter) {
            Get(s.getter, s.getterName, target);
            EXPECT_EQ(refreshes(), 0u) << s.getterName;
        }
    }
}

TEST_F(PassthruTest, BusyLibraryIsAskedAtMost200Times) {
    const Function& kv1 = OfType(2);
    const std::string asf = Whole(Get(44, "HxapiGetASFTable", kv1).response, "HxAsfTable_OUTPUT");
    struct Case {
        std::uint16_t number;
        std::string document;
        const char* call;
        std::uint32_t busy;
        std::uint32_t retVal;
        size_t calls;
    } cases[] = {
        {16, Doc("HxapiGetFirmwareInfo_INPUT", PnpElement(kv1.pnp)), "HxapiGetFirmwareInfo", 199, 0, 200},
        {16, Doc("HxapiGetFirmwareInfo_INPUT", PnpElement(kv1.pnp)), "HxapiGetFirmwareInfo", 500, 63, 200},
        {44, Doc("HxapiGetASFTable_INPUT", PnpElement(kv1.pnp)), "HxapiGetASFTable", 2, 0, 3},
        {45, Doc("HxapiSetASFTable_INPUT", PnpElement(kv1.pnp) + asf), "HxapiSetASFTable", 500, 63, 200},
        {46, "", "HxapiGetSystemASFTables", 500, 63, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        FreshLibrary();
        hxsim_script_answer(c.call, 0, c.busy, 63);
        gSleeps = 0;
        const Outcome o = Call(c.number, c.document.c_str());
        EXPECT_EQ(o.retVal, c.retVal);
        EXPECT_EQ(LoggedHandles(c.call).size(), c.calls);
        // A pause after every busy answer, the last one included.
        EXPECT_EQ(gSleeps, std::min<std::uint32_t>(c.busy, c.calls == 1 ? 0 : 200));
    }
}

TEST_F(PassthruTest, QarnCountersAreCopiedByOffset) {
    const Function& eth4 = OfType(5);  // the first function of the 10 Gbit/s adapter
    const Outcome o = Get(15, "HxapiGetQarnNicStatisticsEx", eth4);
    ASSERT_EQ(o.retVal, 0u);
    EXPECT_EQ(First(o.response, "ifHCInOctets"), "102938475610");
    EXPECT_EQ(First(o.response, "ifHCOutOctets"), "81029384756");
    EXPECT_EQ(First(o.response, "dot3StatsFCSErrors"), "2");
    EXPECT_EQ(First(o.response, "xoffPauseFramesReceived"), "14");
    // Exactly the counters the library does not carry are all ones.
    std::vector<std::string> unavailable;
    for (size_t at = o.response.find(">18446744073709551615</"); at != std::string::npos;
         at = o.response.find(">18446744073709551615</", at + 1)) {
        const size_t name = at + 23;
        unavailable.push_back(o.response.substr(name, o.response.find('>', name) - name));
    }
    std::vector<std::string> expected{"macControlFramesReceived"};
    for (int i = 0; i < 16; ++i) expected.push_back("COSIfHCInPkts_" + std::to_string(i));
    expected.insert(expected.end(), {"COSFramesDroppedDueToFilters", "nicNoMoreRxBDs"});
    for (int i = 0; i < 16; ++i) expected.push_back("COSIfHCOutPkts_" + std::to_string(i));
    // The record's element form carries its last counter twice.
    expected.insert(expected.end(), {"TxLargeSendFrames", "ifInNoBrbBuffer", "ifInNoBrbBuffer"});
    EXPECT_EQ(unavailable, expected);
}

TEST_F(PassthruTest, SriovVirtualFunctions) {
    const Function& f = OfType(5);
    // Nothing enabled: no VF record is asked for more than the switch offers, none is shown.
    Outcome o = Get(195, "HxapiGetSriovVFInfo", f);
    EXPECT_EQ(o.retVal, 0u);
    EXPECT_EQ(Count(o.response, "<VFInfo>"), 0u);

    // SR-IOV is on or off, its count a whole number up to the switch's virtual functions (64):
    // anything else is refused with nothing written, never read as another state or count.
    struct Case {
        const char* enable;
        const char* vfs;
        std::uint32_t answer, shown;
    } cases[] = {{"1", "3", 0, 3},    {"0", "3", 0, 0},          {"2", "3", 2042, 0},   {"-1", "5", 2042, 0},
                 {"x", "5", 2042, 0}, {"1", "64", 0, 64},        {"1", "65", 2042, 64}, {"1", "abc", 2042, 64},
                 {"1", "-1", 2042, 64}, {"1", "4294967299", 2042, 64}, {"1", "3x", 2042, 64}, {"0", "64", 0, 0},
                 {"1", "64", 0, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.enable) + " " + c.vfs);
        const std::string body = std::string("<Enable>") + c.enable + "</Enable><NumOfVF>" + c.vfs + "</NumOfVF>";
        hxsim_log_clear();
        ASSERT_EQ(Call(191, Doc("HxapiSetSriovForSF_INPUT", PnpElement(f.pnp) + body).c_str()).retVal, c.answer);
        if (c.answer) {
            EXPECT_TRUE(LoggedHandles("HxapiSetSRIOVforSF").empty());
        }
        o = Get(190, "HxapiGetSriovForSF", f);
        EXPECT_EQ(First(o.response, "Enable"), c.shown ? "1" : "0");
        EXPECT_EQ(Count(Get(195, "HxapiGetSriovVFInfo", f).response, "<VFInfo>"), c.shown);
        EXPECT_EQ(Count(Get(197, "HxapiGetSriovVFStats", f).response, "<VFStats>"), c.shown);
    }
    // The second function starts with SR-IOV on, as host.xml says.
    const Function& eth5 = *std::find_if(functions_.begin(), functions_.end(),
                                         [&](const Function& g) { return g.nicType == 5 && g.pnp != f.pnp; });
    EXPECT_EQ(First(Get(190, "HxapiGetSriovForSF", eth5).response, "NumOfVF"), "2");
    EXPECT_EQ(Count(Get(195, "HxapiGetSriovVFInfo", eth5).response, "<VFInfo>"), 2u);

    // 64 VFs offered and 65 reported: the records offered are all that is read.
    hxsim_script_overreport("HxapiGetSRIOVVFInfo", 0, 1);
    hxsim_script_overreport("HxapiGetSRIOVVFStats", 0, 1);
    EXPECT_EQ(Count(Get(195, "HxapiGetSriovVFInfo", f).response, "<VFInfo>"), 64u);
    EXPECT_EQ(Count(Get(197, "HxapiGetSriovVFStats", f).response, "<VFStats>"), 64u);
}

TEST_F(PassthruTest, FillingCallsReportingMoreThanTheyWereGiven) {
    // A second size 1 MiB above the first never widens a scan or a copy beyond the buffer.
    const Function& f = OfType(5);
    const auto vpd = Elements(Get(19, "HxapiGetExtVPD", f).response, "BufferLength");
    const auto names = Elements(Get(41, "HxapiGetQarnNicParamList", f).response, "ParamName");
    for (const char* call : {"HxapiGetExtVPD", "HxapiGetQarnNicParamList"}) hxsim_script_overreport(call, 0, 1u << 20);
    EXPECT_EQ(Elements(Get(19, "HxapiGetExtVPD", f).response, "BufferLength"), vpd);
    EXPECT_EQ(Elements(Get(41, "HxapiGetQarnNicParamList", f).response, "ParamName"), names);
}

}  // namespace
