// The boot configuration classes in-process on the default host: which configurations, sources
// and associations exist, the boot order method, the read-modify-write of every setting class
// checked on the blocks the simulated library stores, and secrets that never come out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/cim/boot/boot_model.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "hxapi_sim.h"
#include "src/common/bootblock/iscsi_boot_layout.h"
#include "src/common/testing/run_checked.h"

namespace {

using namespace cimtest;
using Strings = std::vector<std::string>;
using Util = VyxCmpiProviderUtil;
using Bytes = std::vector<std::uint8_t>;

// Drives the boot setting providers inside the test process and checks changes from two sides: the
// CIM properties a client reads back, and the raw bytes that the simulated library stores. The
// BootTest fixture finds one FCoE and one iSCSI boot device, then supplies the steps that tests
// chain: build a path and a sparse instance, modify or invoke, enumerate again, compare blocks.
// Tests share the simulated host's state directory, so within one test each change starts from
// what the earlier ones left. Expected refusals are followed by comparisons with a block saved
// beforehand, proving that nothing was partly written.
constexpr const char* kNs = "root/zezudevar";
// The list drives both the golden dump and the search for leaked secrets, so a class added here is
// covered by both. Its order is also the order of the sections in the golden text, and moving an
// entry changes that text.
const char* const kBootClasses[] = {"CIM_BootConfigSetting",       "QARN_FCoEBootSettingData",
                                    "QARN_FCoEBootSourceSetting",  "QARN_iSCSIBootSettingData",
                                    "QARN_iSCSIBootSourceSetting", "QARN_XRBBootSourceSetting",
                                    "CIM_ConcreteComponent",       "QARN_LogicalIdentity",
                                    "CIM_OrderedComponent",        "CIM_BootService",
                                    "CIM_BootServiceCapabilities"};

// Replaces real waiting during a test, so a writer that pauses after meeting a busy port goes on
// at once.
void NoSleep(unsigned) {}

// One 32-bit word of a stored block: the library keeps them big-endian.
std::uint32_t Word(const Bytes& b, size_t at) {
    // The first byte is widened before its shift because a byte of 0x80 or more moved up by 24
    // would not fit a signed int. There is no bounds check: at + 3 has to lie inside the block,
    // which is why tests assert the block's size before reading at fixed offsets.
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
// A 16-bit field at a host-order offset of a stored block.
unsigned Field16(const Bytes& b, size_t at) {
    // Offsets count bytes as they lie after each word is turned to little-endian order, so the
    // field is cut out of the whole word. For offset 778 the word starts at 776 and the shift is
    // 16, which yields stored bytes 776 and 777, high byte first. The offset must be even: a field
    // starting at the last byte of a word would need the next word too.
    const std::uint32_t w = Word(b, at & ~size_t{3});
    return (w >> ((at & 3) * 8)) & 0xFFFF;
}
// Mirrors the position inside its 4-byte word, the single-byte counterpart of Field16. Offset 41
// belongs to the word at 40 and is its second byte, so the stored byte is 40 + 3 - 1 = 42; offset
// 135 is stored at 132.
unsigned Byte(const Bytes& b, size_t at) { return b[(at & ~size_t{3}) + 3 - (at & 3)]; }
// Reads the eight bytes one at a time through Byte because a name may start in the middle of a
// word and span three of them. At offset 770, for example, the stored bytes are visited in the
// order 769, 768, 775, 774 and so on, which a plain copy would scramble.
std::string Wwn(const Bytes& b, size_t at) {
    std::string out;
    // Four characters hold the longest piece, a colon, two hex digits and the terminator; Byte
    // never returns more than 255, so two digits are enough.
    char t[4];
    for (size_t i = 0; i < 8; ++i) {
        std::snprintf(t, sizeof t, i ? ":%02X" : "%02X", Byte(b, at + i));
        out += t;
    }
    return out;
}

// Fixture for the boot classes. It offers paired helpers: Modify and ChangeBootOrder change
// something through the provider, P, Read and All look at it through a new enumeration, and Block
// looks at it below the provider. A test that uses both views catches a provider that reports a
// value it did not store.
class BootTest : public CimTest {
protected:
    // The program directory is set before the base class starts the host, so that it is in place
    // for whatever the start-up runs. The devices are looked up last because listing keys needs a
    // running host.
    void SetUp() override {
        // The host's programs are the simulated host's stand-ins, never the machine's own.
        setenv("QVU_SIM_BIN", SimBinDirs().c_str(), 1);
        CimTest::SetUp();
        QarnSetSleepHook(NoSleep);
        // The device id is what follows the first colon of the key. Ids contain colons themselves,
        // as in 3:0:0:vyx2i, so cutting at the last colon would lose most of the id.
        for (const std::string& key : Keys("QARN_FCoEBootSettingData"))
            if (key.find("vyx2fc_eth4") != std::string::npos) fcoe_ = key.substr(key.find(':') + 1);
        for (const std::string& key : Keys("QARN_iSCSIBootSettingData"))
            if (key.find("vyx2i_eth4") != std::string::npos) iscsi_ = key.substr(key.find(':') + 1);
        // Fatal checks in SetUp keep the test body from running. Without a device id the tests
        // would build keys that end in a bare colon and fail in misleading places.
        ASSERT_FALSE(fcoe_.empty());
        ASSERT_FALSE(iscsi_.empty());
    }
    // Undoes SetUp in reverse: the environment variable outlives the base class's shutdown, so
    // anything run during that shutdown still finds the simulated programs.
    void TearDown() override {
        QarnSetSleepHook(nullptr);
        CimTest::TearDown();
        unsetenv("QVU_SIM_BIN");
    }

    // The path is only assembled, not looked up, so tests can name instances that do not exist and
    // classes in unusual letter case. The key goes in as a C string value under InstanceID, the
    // single key that the boot setting classes used with it share.
    static CMPIObjectPath* Path(const char* cls, const std::string& key) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* op = b->eft->newObjectPath(b, kNs, cls, nullptr);
        op->ft->addKey(op, "InstanceID", CharsValue(key.c_str()), CMPI_chars);
        return op;
    }
    // Returns an instance without properties, and tests add just those they want to change. This
    // matters for the meaning of a modify: a property that is missing here must keep its stored
    // value, so setting extra ones would weaken a test.
    static CMPIInstance* Given(const char* cls) {
        const CMPIBroker* b = cmpibroker::Broker();
        return b->eft->newInstance(b, b->eft->newObjectPath(b, kNs, cls, nullptr), nullptr);
    }
    // The property list is passed as null, so no filter narrows the modify and the given instance
    // alone decides what changes. The user goes into the call context, which is how a test gets an
    // access refusal without changing anything else. Use this form when the message matters, and
    // Modify when the code is enough.
    CMPIStatus ModifyStatus(const char* cls, const std::string& key, const CMPIInstance* given, const char* user = "root") {
        cmpibroker::ResultSink sink;
        return Collection(cls)->ModifyInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), Path(cls, key), given, nullptr);
    }
    CMPIrc Modify(const char* cls, const std::string& key, const CMPIInstance* given, const char* user = "root") {
        return ModifyStatus(cls, key, given, user).rc;
    }
    // Enumerates the whole class and picks the key, so the result reflects the state at the time
    // of the call. A missing key is recorded as a failure without stopping the test, and the null
    // returned must be handled, as P does. A found instance can be null too when it could not be
    // filled.
    CMPIInstance* Read(const char* cls, const std::string& key, const char** props = nullptr) {
        for (const Filled& f : Enumerate(cls, props))
            if (f.key == key) return f.inst;
        ADD_FAILURE() << cls << " has no instance " << key;
        return nullptr;
    }
    // Every instance of a class by key, from one enumeration.
    std::map<std::string, CMPIInstance*> All(const char* cls) {
        // Reading eight targets from one map costs one enumeration instead of eight. Callers index
        // it with square brackets, which adds a null entry for an unknown key, so they test the
        // pointer before reading a property.
        std::map<std::string, CMPIInstance*> out;
        for (const Filled& f : Enumerate(cls)) out[f.key] = f.inst;
        return out;
    }
    // Gives a marker text instead of failing hard when the instance is missing, so the comparison
    // in the test shows which value was expected. That marker differs from the one for an instance
    // that exists but lacks the property; tests rely on the second to check that a setting is
    // hidden.
    std::string P(const char* cls, const std::string& key, const char* name) {
        CMPIInstance* inst = Read(cls, key);
        return inst ? Prop(inst, name) : "<unread>";
    }

    // Keeps the two ways a method call can fail apart. A refusal before the method runs shows in
    // status with ret still at -1, while a refusal by the method itself arrives with an OK status
    // and a nonzero ret.
    struct Call {
        CMPIrc status;
        long long ret = -1;  // -1: no return value
    };
    // Runs the method on a configuration found by its key and collects both results. Three inputs
    // that look alike are kept distinct: a null sources pointer sends no Source argument, an empty
    // vector sends an array of length zero, and a null element sends an array with an unset
    // reference. The method answers them with 5, 0 and 4 in the tests below.
    Call ChangeBootOrder(const std::string& configKey, const std::vector<CMPIObjectPath*>* sources,
                         const char* user = "root", const char* method = "ChangeBootOrder") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArgs* in = b->eft->newArgs(b, nullptr);
        if (sources) {
            CMPIArray* arr = b->eft->newArray(b, static_cast<CMPICount>(sources->size()), CMPI_ref, nullptr);
            for (size_t i = 0; i < sources->size(); ++i) {
                CMPIValue v{};
                v.ref = (*sources)[i];
                // Leaving the element unset is how a null reference gets into the array; its size
                // was fixed from the vector, so the gap stays visible to the method.
                if (v.ref) arr->ft->setElementAt(arr, static_cast<CMPICount>(i), &v, CMPI_ref);
            }
            CMPIValue v{};
            v.array = arr;
            in->ft->addArg(in, "Source", &v, CMPI_refA);
        }
        InstanceRef inst(Collection("CIM_BootConfigSetting")->GetInstance(configKey.c_str()));
        // The return value keeps its -1 here, so an unknown configuration cannot be taken for an
        // answer of the method.
        if (!inst) return {CMPI_RC_ERR_NOT_FOUND};
        cmpibroker::ResultSink sink;
        Call c{inst->InvokeMethod(cmpibroker::NewCallContext(user, kNs), method, kNs, sink.cmpi(), in,
                                  b->eft->newArgs(b, nullptr))
                   .rc};
        // The method's return value comes back through the result sink rather than the status, and
        // it is recognised by its type, uint32.
        for (const auto& item : sink.items())
            if (item.data().type == CMPI_uint32) c.ret = item.data().value.uint32;
        return c;
    }
    // Appends an underscore and the target index to the device id, giving an ending such as _2 for
    // the third target. The order and repeats of idx are kept, because the order is what
    // ChangeBootOrder acts on and a repeated target is one of its refusals.
    std::vector<CMPIObjectPath*> Sources(const char* cls, const std::string& device, std::initializer_list<unsigned> idx) {
        std::vector<CMPIObjectPath*> out;
        const char* stem = std::string(cls) == "QARN_FCoEBootSourceSetting" ? "FCOEBootSourceSetting:" : "ISCSIBootSourceSetting:";
        for (unsigned i : idx) out.push_back(Path(cls, stem + device + "_" + std::to_string(i)));
        return out;
    }
    // The id of the port above a device.
    static std::string PortOf(const std::string& deviceId) {
        // The chain keeps the found objects alive, and the id is copied into the returned string
        // before the chain is released. An unknown device gives an empty text.
        boot::Chain chain;
        return boot::FindFunction(deviceId.c_str(), chain) ? chain.port->GetId() : "";
    }
    std::string FcoeSource(unsigned i) const { return "FCOEBootSourceSetting:" + fcoe_ + "_" + std::to_string(i); }
    std::string IscsiSource(unsigned i) const { return "ISCSIBootSourceSetting:" + iscsi_ + "_" + std::to_string(i); }

    // The block the library holds for a function of the 10 Gbit/s adapter: the written copy, or
    // the host's image while nothing was written.
    Bytes Block(const char* kind, int pci = 0) {
        // The file name ends in the PCI function number, so kv2-10g.iscsi.1 is the written iSCSI
        // block of the second port. Since the written copy is looked for on every call, the same
        // call returns the host's image before the first write and the new block after it.
        std::ifstream written(state_ / "images" / ("kv2-10g." + std::string(kind) + "." + std::to_string(pci)), std::ios::binary);
        if (written) return {std::istreambuf_iterator<char>(written), {}};
        // The second port has an iSCSI image of its own.
        const std::string source = std::string(kind) == "iscsi" && pci == 1 ? "kv2-10g-2.iscsi" : "kv2-10g." + std::string(kind);
        std::ifstream image(std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/images/" + source + ".boot", std::ios::binary);
        // If the image cannot be opened either, the result is an empty vector. Two empty blocks
        // would compare equal, so tests that read offsets assert the expected size first.
        return {std::istreambuf_iterator<char>(image), {}};
    }
    // python3's zlib over the written block against its stored check word.
    ::testing::AssertionResult CheckWordByZlib(const char* kind) {
        // Looks at the written copy of function 0 only, so a write must have happened before;
        // without one the script cannot open its file and the check fails. The checksum covers all
        // bytes but the last four as they are stored, and those four are read little-endian,
        // unlike the words of the block. Using an independent implementation means an error in the
        // library's own checksum code cannot hide itself.
        const std::string file = (state_ / "images" / ("kv2-10g." + std::string(kind) + ".0")).string();
        return qvutest::Succeeds({"/usr/bin/python3", "-c",
                                  "import sys, zlib; b = open(sys.argv[1], \"rb\").read(); "
                                  "sys.exit(zlib.crc32(b[:-4]) != int.from_bytes(b[-4:], \"little\"))",
                                  file});
    }

    std::string fcoe_, iscsi_;
};

// ---- which instances exist ----

TEST_F(BootTest, InstancesOfTheDefaultHostAsGolden) {
    // Each class gets a heading line, so a difference in the golden text can be traced to its
    // class. The computer's name occurs in keys and properties and differs between machines, hence
    // it is replaced by a fixed word before the comparison.
    std::string all;
    for (const char* cls : kBootClasses) all += "== " + std::string(cls) + "\n" + Dump(Enumerate(cls));
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    for (size_t at; (at = all.find(host)) != std::string::npos;) all.replace(at, host.size(), "<host>");
    EXPECT_EQ(GoldenMismatch("default.boot", all), "");
    // A dump alone could record an instance that failed to fill as if that were normal, so a
    // second pass demands a filled instance for every key.
    for (const char* cls : kBootClasses)
        for (const Filled& f : Enumerate(cls)) EXPECT_TRUE(f.inst) << cls << " [" << f.key << "] does not fill";
}

// Ties the number of associations to the number of configurations, so a pair that is lost or built
// twice shows even if the golden text was refreshed carelessly. An FCoE configuration has eight
// targets and an iSCSI one has two. With two and four of them that makes 16 and 8 sources, and 24
// ordered components on top of one for each boot agent.
TEST_F(BootTest, CountsFollowTheConfigurations) {
    const size_t agents = Keys("QARN_XRBBootSourceSetting").size();
    const size_t fcoe = Keys("QARN_FCoEBootSettingData").size();
    const size_t iscsi = Keys("QARN_iSCSIBootSettingData").size();
    EXPECT_EQ(fcoe, 2u);
    EXPECT_EQ(iscsi, 4u);
    EXPECT_GT(agents, 0u);
    EXPECT_EQ(Keys("QARN_FCoEBootSourceSetting").size(), 8 * fcoe);
    EXPECT_EQ(Keys("QARN_iSCSIBootSourceSetting").size(), 2 * iscsi);
    EXPECT_EQ(Keys("CIM_BootConfigSetting").size(), agents + fcoe + iscsi);
    // Each configuration counts one component more than it has targets, 9 and 3, which gives 18 +
    // 12 = 30 here. Boot agents add nothing to this association, unlike the two checked next.
    EXPECT_EQ(Keys("CIM_ConcreteComponent").size(), 9 * fcoe + 3 * iscsi);
    EXPECT_EQ(Keys("QARN_LogicalIdentity").size(), agents + 8 * fcoe + 2 * iscsi);
    EXPECT_EQ(Keys("CIM_OrderedComponent").size(), agents + 8 * fcoe + 2 * iscsi);
    EXPECT_EQ(Keys("CIM_BootService").size(), 1u);
    EXPECT_EQ(Keys("CIM_BootServiceCapabilities").size(), 1u);

    // One port with a boot agent and a function with FCoE and iSCSI boot: 12, 11 and 11.
    const std::string agentKey = "BootConfigSetting:" + PortOf(fcoe_) + "]";
    auto ofPort = [&](const char* cls) {
        size_t n = 0;
        for (const std::string& k : Keys(cls))
            if (k.find(fcoe_) != std::string::npos || k.find(iscsi_) != std::string::npos || k.find(agentKey) != std::string::npos) ++n;
        // A key that matches several of the three patterns still counts once. The expected 12 is 9
        // for FCoE plus 3 for iSCSI; the expected 11 is 8 plus 2 plus 1 for the boot agent.
        return n;
    };
    EXPECT_EQ(ofPort("CIM_ConcreteComponent"), 12u);
    EXPECT_EQ(ofPort("QARN_LogicalIdentity"), 11u);
    EXPECT_EQ(ofPort("CIM_OrderedComponent"), 11u);
}

// Starts from one FCoE configuration and asks every identity association for its far end, filtered
// by a result class. A base class, a more general one in lower case and the exact class must all
// give the same eight targets, so matching has to follow inheritance and ignore letter case.
TEST_F(BootTest, SourcesFoundThroughBaseClassesOfTheAssociationEnds) {
    VyxCIMClassInstances* configs = Collection("CIM_BootConfigSetting");
    InstanceRef config(configs->GetInstance(("BootConfigSetting:" + fcoe_).c_str()));
    ASSERT_TRUE(config);
    CMPIObjectPath* path = nullptr;
    config->GetObjectPath(kNs, path);
    for (const char* resultClass : {"CIM_BootSourceSetting", "cim_settingdata", "QARN_FCoEBootSourceSetting"}) {
        Strings found;
        VyxCIMClassInstances* c = Collection("QARN_LogicalIdentity");
        for (std::uint16_t i = 0; i < c->GetCount(); ++i) {
            InstanceRef inst(c->GetInstance(i));
            auto* a = dynamic_cast<VyxCIMAssociation*>(inst.get());
            CMPIObjectPath* far = nullptr;
            // Associations of other configurations do not contain the source path and therefore
            // yield no far end. Both the OK status and a non-null path are required, so an
            // association that answers OK without a match is not counted.
            if (a && a->AssociatorNames(nullptr, path, "QARN_LogicalIdentity", resultClass, nullptr, nullptr, far).rc == CMPI_RC_OK && far)
                found.push_back(PathText(far));
        }
        EXPECT_EQ(found.size(), 8u) << resultClass;
    }
}

// ---- boot order ----

TEST_F(BootTest, ChangeBootOrderMovesAndEnablesTheListedTargets) {
    const std::string config = "BootConfigSetting:" + fcoe_;
    // Takes a snapshot of all eight positions as the enabled flag, a space and the port name.
    // Since keys stand for positions, comparing two snapshots shows which entry moved where.
    auto wwpns = [&]() {
        Strings out;
        auto all = All("QARN_FCoEBootSourceSetting");
        for (unsigned t = 0; t < 8; ++t) {
            CMPIInstance* inst = all[FcoeSource(t)];
            out.push_back(inst ? Prop(inst, "Enabled") + " " + Prop(inst, "WWPN") : "<unread>");
        }
        return out;
    };
    const Strings before = wwpns();
    // Entry 5 is disabled but names its port; 4, 6 and 7 are unused.
    EXPECT_EQ(before[5], "false [80,42,125,32,59,160,86,5]");
    // Listed targets move to the front in the order given and become enabled; the others follow in
    // their old order and become disabled. So 5, 2 turns positions 0 to 7 into the former 5, 2, 0,
    // 1, 3, 4, 6, 7.
    const auto listed = Sources("QARN_FCoEBootSourceSetting", fcoe_, {5, 2});
    const Call c = ChangeBootOrder(config, &listed);
    EXPECT_EQ(c.status, CMPI_RC_OK);
    EXPECT_EQ(c.ret, 0);
    const Strings after = wwpns();
    // Swaps the flag in front of the first space and keeps the name, so the expectations are built
    // from the state before the call instead of repeating every address.
    auto as = [](const std::string& entry, const char* enabled) { return enabled + entry.substr(entry.find(' ')); };
    const Strings expected = {as(before[5], "true"),  as(before[2], "true"),  as(before[0], "false"),
                              as(before[1], "false"), as(before[3], "false"), as(before[4], "false"),
                              as(before[6], "false"), as(before[7], "false")};
    EXPECT_EQ(after, expected);
    // The sequence follows the position alone.
    auto ordered = All("CIM_OrderedComponent");
    // The sequence number is the position plus one, even for the disabled entries from the third
    // position on. The key of the association is its two ends in text form, so any change to that
    // format also breaks this lookup.
    for (unsigned t = 0; t < 8; ++t) {
        CMPIInstance* inst = ordered["GroupComponent[CIM_BootConfigSetting " + config +
                                     "], PartComponent[QARN_FCoEBootSourceSetting " + FcoeSource(t) + "]"];
        EXPECT_EQ(inst ? Prop(inst, "AssignedSequence") : "<unread>", std::to_string(t + 1));
    }

    // The stored block: entries big-endian, the disabled ones keeping their names.
    const Bytes b = Block("fcoe");
    // The entries start at offset 768 and are 16 bytes apart, so 784 is the second position and
    // 800 the third. The flag fills the first two bytes of an entry and the port name the next
    // eight. At 800 the former entry 0 is expected, switched off but with its name intact.
    ASSERT_EQ(b.size(), 1024u);
    EXPECT_TRUE(CheckWordByZlib("fcoe"));
    EXPECT_EQ(Field16(b, 768), 1u);
    EXPECT_EQ(Wwn(b, 768 + 2), "50:2A:7D:20:3B:A0:56:05");
    EXPECT_EQ(Field16(b, 768 + 10), 5u);
    EXPECT_EQ(Field16(b, 784), 1u);
    EXPECT_EQ(Field16(b, 800), 0u);  // A0, now disabled
    EXPECT_EQ(Wwn(b, 800 + 2), "50:2A:7D:20:3B:A0:12:34");

    // All eight reversed: every one enabled, in reverse order.
    const auto reversed = Sources("QARN_FCoEBootSourceSetting", fcoe_, {7, 6, 5, 4, 3, 2, 1, 0});
    EXPECT_EQ(ChangeBootOrder(config, &reversed).ret, 0);
    const Strings back = wwpns();
    for (unsigned t = 0; t < 8; ++t) EXPECT_EQ(back[t], as(after[7 - t], "true"));
}

TEST_F(BootTest, ChangeBootOrderRefusalsWriteNothing) {
    const std::string fcoeConfig = "BootConfigSetting:" + fcoe_;
    const std::string iscsiConfig = "BootConfigSetting:" + iscsi_;
    // The host has two FCoE configurations, so the key that does not contain this device's id
    // belongs to the other one. The boot agent's configuration key is formed by exchanging the
    // prefix of its source key.
    std::string otherFcoe, agentConfig;
    for (const std::string& k : Keys("QARN_FCoEBootSettingData"))
        if (k.find(fcoe_) == std::string::npos) otherFcoe = k.substr(k.find(':') + 1);
    agentConfig = "BootConfigSetting:" + Keys("QARN_XRBBootSourceSetting").front().substr(strlen("XRBBootSourceSetting:"));
    const char* F = "QARN_FCoEBootSourceSetting";
    const char* I = "QARN_iSCSIBootSourceSetting";
    auto mixed = Sources(F, fcoe_, {1});
    mixed.push_back(Sources(I, iscsi_, {0}).front());
    auto caseDiffers = Sources("qarn_fcoebootsourcesetting", fcoe_, {1});
    std::vector<CMPIObjectPath*> nullRef = {nullptr};
    auto unknown = std::vector<CMPIObjectPath*>{Path(F, "FCOEBootSourceSetting:nothing_1")};
    // A device has only eight FCoE or two iSCSI targets, so a list that is too long has to repeat
    // one. Both faults lead to the same answer, 5, and the separate row with a target listed twice
    // covers repetition at a permitted length.
    auto nine = Sources(F, fcoe_, {0, 1, 2, 3, 4, 5, 6, 7, 0});
    auto three = Sources(I, iscsi_, {0, 1, 0});
    auto twice = Sources(F, fcoe_, {3, 3});
    auto otherDevice = Sources(F, otherFcoe, {1});
    auto otherKind = Sources(I, iscsi_, {1});
    auto twoDevices = Sources(F, fcoe_, {1});
    twoDevices.push_back(Sources(F, otherFcoe, {2}).front());
    auto valid = Sources(F, fcoe_, {1});
    // One row for each refusal of the method itself. Answer 4 goes with a reference that cannot be
    // resolved to a source, 5 with a missing or unsuitable list, and 6 with a configuration that
    // has no order to change.
    struct Case {
        const char* what;
        std::string config;
        const std::vector<CMPIObjectPath*>* sources;
        long long ret;
    } cases[] = {
        {"no Source", fcoeConfig, nullptr, 5},
        {"null reference", fcoeConfig, &nullRef, 4},
        {"class in another case", fcoeConfig, &caseDiffers, 4},
        {"unknown InstanceID", fcoeConfig, &unknown, 4},
        {"mixed classes", fcoeConfig, &mixed, 5},
        {"nine FCoE sources", fcoeConfig, &nine, 5},
        {"three iSCSI sources", iscsiConfig, &three, 5},
        {"a target twice", fcoeConfig, &twice, 5},
        {"another device's target", fcoeConfig, &otherDevice, 5},
        {"two devices", fcoeConfig, &twoDevices, 5},
        {"iSCSI targets on an FCoE configuration", fcoeConfig, &otherKind, 5},
        {"boot-agent configuration", agentConfig, &valid, 6},
    };
    // The blocks are saved once and compared after the whole table, so a single write in any of
    // the twelve rows is noticed. The CIM status stays OK in all of them because the method did
    // run.
    const Bytes fcoeBefore = Block("fcoe"), iscsiBefore = Block("iscsi");
    for (const Case& c : cases) {
        const Call r = ChangeBootOrder(c.config, c.sources);
        EXPECT_EQ(r.status, CMPI_RC_OK) << c.what;
        EXPECT_EQ(r.ret, c.ret) << c.what;
    }
    EXPECT_EQ(Block("fcoe"), fcoeBefore);
    EXPECT_EQ(Block("iscsi"), iscsiBefore);

    // Refused before the method runs: no return value.
    EXPECT_EQ(ChangeBootOrder(fcoeConfig, &valid, "nobody").status, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(ChangeBootOrder(fcoeConfig, &valid, "root", "ChangeOrder").status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    EXPECT_EQ(ChangeBootOrder(fcoeConfig, &valid, "nobody").ret, -1);

    // The port busy: 3 at once; the library refusing the write: 2.
    {
        // The lock lives only inside these braces. If it were held any longer, the following call
        // would report the busy port and never reach the library's refusal.
        VyxAutoDataObjLock held(PortOf(fcoe_).c_str(), 0);
        ASSERT_TRUE(held.IsSuccessful());
        EXPECT_EQ(ChangeBootOrder(fcoeConfig, &valid).ret, 3);
    }
    // Makes the library turn down the FCoE write. The scripted answer is used up by the next call,
    // as the change of the same configuration near the end of the test succeeds again.
    hxsim_script_answer("HxapiSetFcoeCfg", 0, 1, 5);
    EXPECT_EQ(ChangeBootOrder(fcoeConfig, &valid).ret, 2);
    EXPECT_EQ(Block("fcoe"), fcoeBefore);

    // Lower case method name works; an empty list disables the configuration's own targets.
    std::vector<CMPIObjectPath*> none;
    EXPECT_EQ(ChangeBootOrder(iscsiConfig, &none, "root", "changebootorder").ret, 0);
    EXPECT_EQ(P(I, IscsiSource(0), "Enabled"), "false");
    EXPECT_EQ(P(I, IscsiSource(1), "Enabled"), "false");
    EXPECT_EQ(P(I, IscsiSource(1), "Address"), "fd00:50::11");  // kept while disabled
    EXPECT_EQ(ChangeBootOrder(fcoeConfig, &none).ret, 0);
    auto sources = All(F);
    for (unsigned t = 0; t < 8; ++t) EXPECT_EQ(sources[FcoeSource(t)] ? Prop(sources[FcoeSource(t)], "Enabled") : "", "false");
}

// ---- modifications ----

TEST_F(BootTest, FCoESettingsModifyTable) {
    const char* cls = "QARN_FCoEBootSettingData";
    const std::string key = "FCOEBootSettingData:" + fcoe_;
    struct Case {
        const char* what;
        std::function<void(CMPIInstance*)> set;
        CMPIrc rc;
        const char* prop;
        const char* expected;
    } cases[] = {  // in a row, each from what the ones before left
        {"FIPVLAN 2047", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "FIPVLAN", std::uint16_t{2047}); }, CMPI_RC_OK, "FIPVLAN", "2047"},
        {"FIPVLAN 2048", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "FIPVLAN", std::uint16_t{2048}); }, CMPI_RC_ERR_INVALID_PARAMETER, "FIPVLAN", "2047"},
        {"FIPPriority 7", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "FIPPriority", std::uint8_t{7}); }, CMPI_RC_OK, "FIPPriority", "7"},
        {"FIPPriority 8", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "FIPPriority", std::uint8_t{8}); }, CMPI_RC_ERR_INVALID_PARAMETER, "FIPPriority", "7"},
        {"BootToFCoETarget 3", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "BootToFCoETarget", std::uint8_t{3}); }, CMPI_RC_ERR_INVALID_PARAMETER, "BootToFCoETarget", "1"},
        // A value of another CIM type than the declared one is taken when it fits the declared type.
        {"LinkUpDelay as uint16", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "LinkUpDelay", std::uint16_t{9}); }, CMPI_RC_OK, "LinkUpDelay", "9"},
        // A world wide name of another length is refused, and nothing of the modify is taken.
        {"WWNN of 7", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "WWNN", Bytes(7, 1)); Util::SetInstanceProperty(i, "HBAMode", true); }, CMPI_RC_ERR_INVALID_PARAMETER, "HBAMode", "false"},
        {"WWNN of 9", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "WWNN", Bytes(9, 1)); }, CMPI_RC_ERR_INVALID_PARAMETER, "WWNN", "[16,0,2,167,195,90,49,18]"},
        {"WWNN of 8", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "WWNN", Bytes(8, 1)); }, CMPI_RC_OK, "WWNN", "[1,1,1,1,1,1,1,1]"},
        {"empty ChapID clears", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "ChapID", ""); }, CMPI_RC_OK, "ChapID", ""},
        {"unknown secondary", [](CMPIInstance* i) { Util::SetInstanceProperty(i, "SecondaryDevice", "9:9:9:none"); Util::SetInstanceProperty(i, "LinkUpDelay", std::uint8_t{1}); }, CMPI_RC_ERR_INVALID_PARAMETER, "LinkUpDelay", "9"},
        {"nobody", nullptr, CMPI_RC_ERR_ACCESS_DENIED, "HBAMode", "false"},
    };
    for (const Case& c : cases) {
        CMPIInstance* given = Given(cls);
        if (c.set) c.set(given);
        const Bytes before = Block("fcoe");
        // A row without a setter is the one for the user without rights. It sends an instance with
        // no properties, so the refusal depends on the user and not on a value.
        EXPECT_EQ(Modify(cls, key, given, c.set ? "root" : "nobody"), c.rc) << c.what;
        EXPECT_EQ(P(cls, key, c.prop), c.expected) << c.what;
        if (c.rc != CMPI_RC_OK) {
            EXPECT_EQ(Block("fcoe"), before) << c.what;
        }
    }
    EXPECT_EQ(Modify(cls, "FCOEBootSettingData:none", Given(cls)), CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(Collection(cls)->DeleteInstance(cmpibroker::NewCallContext("root", kNs), nullptr, Path(cls, key)).rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
}

// The property shows a device id, but the block stores only a MAC address, so every read and write
// translates between the two. The test follows the field through being kept, cleared, set again
// and finally holding an address that matches no device.
TEST_F(BootTest, SecondaryDeviceKeptClearedOrMatched) {
    const char* cls = "QARN_FCoEBootSettingData";
    const std::string key = "FCOEBootSettingData:" + fcoe_;
    std::string other;
    for (const std::string& k : Keys(cls))
        if (k != key) other = k.substr(k.find(':') + 1);
    EXPECT_EQ(P(cls, key, "SecondaryDevice"), other);  // the block names the other port's FCoE MAC
    EXPECT_EQ(P(cls, "FCOEBootSettingData:" + other, "SecondaryDevice"), "<absent>");  // its own MAC

    CMPIInstance* delay = Given(cls);
    Util::SetInstanceProperty(delay, "LinkUpDelay", std::uint8_t{7});
    ASSERT_EQ(Modify(cls, key, delay), CMPI_RC_OK);
    EXPECT_EQ(P(cls, key, "SecondaryDevice"), other);  // kept by a modify that does not carry it
    const Bytes b = Block("fcoe");
    // The field at 128 tells whether a secondary device is present, and offset 135 holds the last
    // byte of its address, 0x16 of 02:A7:C3:5A:31:16. Checking both shows that the address itself
    // was kept and not just the flag.
    EXPECT_EQ(Field16(b, 128), 1u);
    EXPECT_EQ(Byte(b, 135), 0x16u);

    CMPIInstance* clear = Given(cls);
    Util::SetInstanceProperty(clear, "SecondaryDevice", "");
    ASSERT_EQ(Modify(cls, key, clear), CMPI_RC_OK);
    EXPECT_EQ(P(cls, key, "SecondaryDevice"), "<absent>");
    EXPECT_EQ(Field16(Block("fcoe"), 128), 0u);

    CMPIInstance* set = Given(cls);
    Util::SetInstanceProperty(set, "SecondaryDevice", other.c_str());
    ASSERT_EQ(Modify(cls, key, set), CMPI_RC_OK);
    EXPECT_EQ(P(cls, key, "SecondaryDevice"), other);
    EXPECT_EQ(P(cls, key, "LinkUpDelay"), "7");  // the first modify's value stays

    // Matching ignores separators and letter case; a MAC of no device survives modifies.
    std::uint8_t mac[6];
    // Three spellings of one address are used: dashes in, colons and capitals out, and dotted
    // groups of four digits for the search. All have to reduce to the same six bytes, or a device
    // would not be recognised from a differently written address.
    ASSERT_TRUE(boot::MacBytes(QarnString("02-a7-c3-5a-31-16"), mac));
    EXPECT_EQ(boot::MacText(mac), QarnString("02:A7:C3:5A:31:16"));
    EXPECT_EQ(boot::SecondaryDeviceId(boot::Kind::FCoE, fcoe_.c_str(), QarnString("02a7.c35a.3116")), QarnString(other.c_str()));

    // A stored MAC of no device of the host is not shown, and survives a modify.
    {
        boot::Chain chain;  // released before the model reloads
        ASSERT_TRUE(boot::FindDevice(boot::Kind::FCoE, fcoe_.c_str(), chain));
        // Reads the full record, changes one field and writes it back below the CIM classes,
        // because a modify through the provider refuses a secondary device that it does not know.
        FCOE_BOOT_CFG_INFO r{};
        ASSERT_EQ(chain.fcoe->GetBootCfgInfo(r), 0);
        r.SecondaryDevice = "02:00:00:00:00:99";
        ASSERT_EQ(chain.fcoe->SetBootCfgInfo(r), 0);
    }
    // That write went past the model, so the model is told to load again; otherwise the next read
    // could still show the device found earlier.
    VyxCIMDataContainer::GetContainer(false)->setRefreshPending();
    EXPECT_EQ(P(cls, key, "SecondaryDevice"), "<absent>");
    // Reuses the first instance, which carries nothing but LinkUpDelay. A modify that rebuilt the
    // address from the displayed device would lose it here, since no device is displayed.
    ASSERT_EQ(Modify(cls, key, delay), CMPI_RC_OK);
    EXPECT_EQ(Field16(Block("fcoe"), 128), 1u);
    EXPECT_EQ(Byte(Block("fcoe"), 135), 0x99u);

    // The iSCSI block names the other port's iSCSI device; a modify without it keeps it, an
    // unknown one is refused and writes nothing.
    const char* icls = "QARN_iSCSIBootSettingData";
    const std::string ikey = "ISCSIBootSettingData:" + iscsi_;
    EXPECT_NE(P(icls, ikey, "SecondaryDevice"), "<absent>");
    CMPIInstance* hba = Given(icls);
    Util::SetInstanceProperty(hba, "HBAMode", false);
    ASSERT_EQ(Modify(icls, ikey, hba), CMPI_RC_OK);
    const Bytes ib = Block("iscsi");
    // The mask looks at the three lowest bits; the value 3 means that the first two are set and
    // the third is clear.
    EXPECT_EQ(Field16(ib, 128) & 7u, 3u);  // present, independent portal
    CMPIInstance* unknown = Given(icls);
    Util::SetInstanceProperty(unknown, "SecondaryDevice", "no-such-device");
    EXPECT_EQ(Modify(icls, ikey, unknown), CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Block("iscsi"), ib);
}

// Changes one small field of an IPv6 block and verifies that mode and addresses survive, first in
// the bytes and later through the properties. A conversion that treated the 16-byte addresses as
// IPv4 would show up here.
TEST_F(BootTest, IscsiIpv6BlockKeepsModeAndAddresses) {
    const char* cls = "QARN_iSCSIBootSettingData";
    const std::string key = "ISCSIBootSettingData:" + iscsi_;
    EXPECT_EQ(P(cls, key, "IPMode"), "2");
    EXPECT_EQ(P(cls, key, "IPAddress"), "fd00:50::41");
    const Bytes before = Block("iscsi");
    CMPIInstance* given = Given(cls);
    Util::SetInstanceProperty(given, "LinkUpDelay", std::uint8_t{9});
    ASSERT_EQ(Modify(cls, key, given), CMPI_RC_OK);
    const Bytes after = Block("iscsi");
    ASSERT_EQ(after.size(), 2048u);
    EXPECT_TRUE(CheckWordByZlib("iscsi"));
    EXPECT_TRUE(Word(after, 4) & 0x100);  // IPv6 mode
    EXPECT_EQ(Byte(after, 41), 9u);
    // The 16-byte initiator address and both targets' addresses stay as they were.
    for (size_t at : {size_t{168}, size_t{704 + 4}, size_t{704 + 576 + 4}})
        EXPECT_TRUE(std::equal(before.begin() + at, before.begin() + at + 16, after.begin() + at)) << at;
    // A target modify and a boot order change keep it too.
    CMPIInstance* target = Given("QARN_iSCSIBootSourceSetting");
    Util::SetInstanceProperty(target, "LUN", std::uint16_t{4});
    ASSERT_EQ(Modify("QARN_iSCSIBootSourceSetting", IscsiSource(1), target), CMPI_RC_OK);
    // Only target 1 is listed, so it moves to position 0 and brings along the LUN of 4 that was
    // just stored. The former first target goes to position 1 and is disabled with its address
    // kept, which is why the two addresses appear exchanged below.
    auto order = Sources("QARN_iSCSIBootSourceSetting", iscsi_, {1});
    EXPECT_EQ(ChangeBootOrder("BootConfigSetting:" + iscsi_, &order).ret, 0);
    EXPECT_EQ(P(cls, key, "IPMode"), "2");
    EXPECT_EQ(P("QARN_iSCSIBootSourceSetting", IscsiSource(0), "Address"), "fd00:50::11");
    EXPECT_EQ(P("QARN_iSCSIBootSourceSetting", IscsiSource(0), "LUN"), "4");
    EXPECT_EQ(P("QARN_iSCSIBootSourceSetting", IscsiSource(1), "Address"), "fd00:50::10");
    EXPECT_EQ(P("QARN_iSCSIBootSourceSetting", IscsiSource(1), "Enabled"), "false");
}

// A block written by another path since the model read it (a ServiceAPI request from the core
// leaves the library holding it, the model's copy untouched): a modify of one field starts from
// that block and keeps every other field of it.
TEST_F(BootTest, IscsiModifyStartsFromTheBlockWrittenElsewhere) {
    const char* cls = "QARN_iSCSIBootSettingData";
    const std::string key = "ISCSIBootSettingData:" + iscsi_;
    // This read has a purpose beyond its check: it makes the model load the block before the file
    // is replaced. The value 0 is the stale one, and finding it in the block later would mean the
    // modify had started from the model's copy.
    ASSERT_EQ(P(cls, key, "LUNBusyRetryCount"), "0");  // the model holds the host's block now
    Bytes elsewhere = Block("iscsi");
    // The words are turned to host order so that plain offsets and text can be edited, then turned
    // back. Sealing comes last because the check word covers the bytes as they are stored; sealed
    // earlier, it would not match the turned block.
    bootlayout::ReverseBootWords(elsewhere.data(), elsewhere.size());
    elsewhere[42] = 9;  // lun_busy_retry_count
    // Ten bytes are the nine letters and the terminator, which also ends the reading loop further
    // down.
    std::memcpy(&elsewhere[8], "CoreWrite", 10);
    bootlayout::ReverseBootWords(elsewhere.data(), elsewhere.size());
    bootlayout::SealBootBlock(elsewhere.data(), elsewhere.size());
    // Nothing has been written in this test yet, so the directory may not exist. The name of the
    // file is the one that Block looks for first, and the temporary stream is closed at the end of
    // its statement, before the modify reads the file.
    std::filesystem::create_directories(state_ / "images");
    std::ofstream(state_ / "images" / "kv2-10g.iscsi.0", std::ios::binary)
        .write(reinterpret_cast<const char*>(elsewhere.data()), static_cast<std::streamsize>(elsewhere.size()));

    CMPIInstance* given = Given(cls);
    Util::SetInstanceProperty(given, "LinkUpDelay", std::uint8_t{7});
    ASSERT_EQ(Modify(cls, key, given), CMPI_RC_OK);
    const Bytes after = Block("iscsi");
    // The 7 comes from this modify and the 9 from the block written elsewhere. Finding both
    // together with a valid check word shows that the two changes were merged and sealed again.
    EXPECT_EQ(Byte(after, 41), 7u);
    EXPECT_EQ(Byte(after, 42), 9u);
    std::string vendor;
    for (size_t at = 8; Byte(after, at) != 0; ++at) vendor += static_cast<char>(Byte(after, at));
    EXPECT_EQ(vendor, "CoreWrite");
    EXPECT_TRUE(CheckWordByZlib("iscsi"));
}

TEST_F(BootTest, IscsiDhcpHidesAndIgnoresAddresses) {
    const char* cls = "QARN_iSCSIBootSettingData";
    const std::string key = "ISCSIBootSettingData:" + iscsi_;
    const Bytes before = Block("iscsi");
    CMPIInstance* dhcp = Given(cls);
    Util::SetInstanceProperty(dhcp, "UseDHCPForInitiator", true);
    // An address sent together with DHCP is ignored without an error. The bytes from 168 to 183
    // must stay as they were, although the property is no longer shown.
    Util::SetInstanceProperty(dhcp, "IPAddress", "fd00:50::99");
    ASSERT_EQ(Modify(cls, key, dhcp), CMPI_RC_OK);
    EXPECT_EQ(P(cls, key, "IPAddress"), "<absent>");
    const Bytes under = Block("iscsi");
    EXPECT_TRUE(std::equal(before.begin() + 168, before.begin() + 184, under.begin() + 168));  // not taken
    // Back to static addresses: without them the record holds none, which its domain refuses.
    CMPIInstance* bare = Given(cls);
    Util::SetInstanceProperty(bare, "UseDHCPForInitiator", false);
    EXPECT_EQ(Modify(cls, key, bare), CMPI_RC_ERR_INVALID_PARAMETER);
    // The comparison is with the block saved under DHCP, so the refused return to static
    // addressing has not even switched the DHCP setting.
    EXPECT_EQ(Block("iscsi"), under);
    CMPIInstance* back = Given(cls);
    Util::SetInstanceProperty(back, "UseDHCPForInitiator", false);
    // The switch is accepted once all five addresses come with it in the same modify.
    for (const char* name : {"IPAddress", "IPSubnetMask", "IPGateway", "IPDNS1", "IPDNS2"})
        Util::SetInstanceProperty(back, name, "fd00:50::99");
    ASSERT_EQ(Modify(cls, key, back), CMPI_RC_OK);
    EXPECT_EQ(P(cls, key, "IPAddress"), "fd00:50::99");
}

// A name longer than its field of the iSCSI block holds, or a secret of a length CHAP does not
// take, is refused with the block untouched, never cut into another one, the error naming the
// setting and its bound; the longest that fit are taken (a CHAP id as long as its 129-byte field
// of the larger layout holds).
TEST_F(BootTest, IscsiTextsTheBlockCannotHoldAreRefused) {
    const char* data = "QARN_iSCSIBootSettingData";
    const char* source = "QARN_iSCSIBootSourceSetting";
    const std::string dataKey = "ISCSIBootSettingData:" + iscsi_;
    const struct {
        const char* cls;
        std::string key;
        const char* property;
        std::size_t longest;  // as the class declares it (MaxLen), which the block's layout holds
    } texts[] = {{data, dataKey, "InitiatorName", 128},
                 {data, dataKey, "ChapID", 128},
                 {data, dataKey, "ChapSecret", 16},
                 {data, dataKey, "DHCPVendorID", 32},
                 {source, IscsiSource(0), "Name", 128},
                 {source, IscsiSource(1), "ChapID", 128},
                 {source, IscsiSource(1), "ChapSecret", 16}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.property);
        // Saved anew for every row, because the accepted value at the end of the previous row has
        // already changed the block.
        const Bytes before = Block("iscsi");
        CMPIInstance* tooLong = Given(t.cls);
        // One byte over the limit is the smallest value that must fail. For a limit of 16 the
        // message has to name both 16 and 17, so it describes the value by its length and does not
        // repeat it.
        Util::SetInstanceProperty(tooLong, t.property, std::string(t.longest + 1, 'n').c_str());
        const CMPIStatus refused = ModifyStatus(t.cls, t.key, tooLong);
        EXPECT_EQ(refused.rc, CMPI_RC_ERR_INVALID_PARAMETER);  // the code of a value outside its domain
        EXPECT_EQ(refused.msg ? std::string(refused.msg->ft->getCharPtr(refused.msg, nullptr)) : "",
                  std::string(t.property) + ": the property is a string, of at most " + std::to_string(t.longest) +
                      " bytes; the value given (" + std::to_string(t.longest + 1) + " bytes) is outside it");
        EXPECT_EQ(Block("iscsi"), before);
        // A name that fills its field is an iSCSI name.
        const bool name = std::string(t.property) == "InitiatorName" || std::string(t.property) == "Name";
        // The two name properties need the form of an iSCSI name: the prefix takes four bytes and
        // the filler the other 124, together exactly 128. The other texts can be plain filler.
        const std::string whole = name ? "iqn." + std::string(t.longest - 4, 'n') : std::string(t.longest, 'n');
        CMPIInstance* fits = Given(t.cls);
        Util::SetInstanceProperty(fits, t.property, whole.c_str());
        EXPECT_EQ(Modify(t.cls, t.key, fits), CMPI_RC_OK);
        if (std::string(t.property) != "ChapSecret") {  // a secret is never shown
            EXPECT_EQ(P(t.cls, t.key, t.property), whole);
        }
    }
}

// A setting of the FCoE block beyond what its field holds, or beyond the range the boot code
// takes, is refused with the property and its bound named and the block untouched, never cut; the
// largest value that fits is taken.
TEST_F(BootTest, FCoEValuesTheBlockCannotHoldAreRefused) {
    const char* cls = "QARN_FCoEBootSettingData";
    const std::string key = "FCOEBootSettingData:" + fcoe_;
    const auto text = [](std::size_t n) { return std::string(n, 'k'); };
    // One function builds both values of a row, chosen by its flag, so the refused and the
    // accepted value concern the same property. LUNBusyRetryCount has two rows, with 200 far
    // outside the range and 61 just beyond it.
    const struct {
        const char* property;
        std::function<void(CMPIInstance*, bool tooMuch)> set;
        const char* shown;  // of the value that fits: "k" for 128 of them, null for a secret
        const char* bound;
    } cases[] = {
        {"ChapSecret", [&](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "ChapSecret", text(over ? 20 : 16).c_str()); }, nullptr, "at most 16 bytes"},
        {"ReversedChapSecret", [&](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "ReversedChapSecret", text(over ? 17 : 16).c_str()); }, nullptr, "at most 16 bytes"},
        {"ChapID", [&](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "ChapID", text(over ? 129 : 128).c_str()); }, "k", "at most 128 bytes"},
        {"ReversedChapID", [&](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "ReversedChapID", text(over ? 200 : 128).c_str()); }, "k", "at most 128 bytes"},
        {"SymbolicPortName", [&](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "SymbolicPortName", text(over ? 200 : 128).c_str()); }, "k", "at most 128 bytes"},
        {"LUNBusyRetryCount", [](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "LUNBusyRetryCount", std::uint8_t(over ? 200 : 60)); }, "60", "from 0 to 60"},
        {"LUNBusyRetryCount", [](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "LUNBusyRetryCount", std::uint8_t(over ? 61 : 60)); }, "60", "from 0 to 60"},
        {"FabricDiscoveryTimeout", [](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "FabricDiscoveryTimeout", std::uint8_t(over ? 50 : 8)); }, "8", "from 0 to 8"},
        {"FIPVLAN", [](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "FIPVLAN", std::uint16_t(over ? 4095 : 2047)); }, "2047", "from 0 to 2047"},
        {"BootToFCoETarget", [](CMPIInstance* i, bool over) { Util::SetInstanceProperty(i, "BootToFCoETarget", std::uint8_t(over ? 3 : 2)); }, "2", "from 0 to 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        const Bytes before = Block("fcoe");
        CMPIInstance* tooMuch = Given(cls);
        c.set(tooMuch, true);
        // This setting is valid by itself and differs from what is stored. If the provider wrote
        // the good part of a mixed modify, the block comparison below would fail.
        Util::SetInstanceProperty(tooMuch, "LinkUpDelay", std::uint8_t{77});  // nothing of the modify is taken
        const CMPIStatus refused = ModifyStatus(cls, key, tooMuch);
        EXPECT_EQ(refused.rc, CMPI_RC_ERR_INVALID_PARAMETER);
        const std::string why = refused.msg ? refused.msg->ft->getCharPtr(refused.msg, nullptr) : "";
        // Searching backwards from position 0 tests whether the message begins with the property's
        // name. The bound is searched for anywhere in it, so the remaining wording may change
        // without breaking the test.
        EXPECT_EQ(why.rfind(std::string(c.property) + ": ", 0), 0u) << why;
        EXPECT_NE(why.find(c.bound), std::string::npos) << why;
        EXPECT_EQ(why.find("kkkk"), std::string::npos) << "the value is never shown: " << why;
        EXPECT_EQ(Block("fcoe"), before);
        CMPIInstance* fits = Given(cls);
        c.set(fits, false);
        EXPECT_EQ(Modify(cls, key, fits), CMPI_RC_OK);
        if (c.shown) {
            // A shown text of a single k stands for the full run of 128, which keeps the table
            // readable; other rows are compared as written.
            EXPECT_EQ(P(cls, key, c.property), c.shown == std::string("k") ? text(128) : c.shown);
        }
    }
}

// Changes single targets and then reads their neighbours, since all targets of a device share one
// block and a modify rewrites that block. Target 7 is filled first and has to come through the
// later changes of target 6 unharmed.
TEST_F(BootTest, TargetModifiesKeepTheRestOfTheRecord) {
    const char* F = "QARN_FCoEBootSourceSetting";
    CMPIInstance* seven = Given(F);
    Util::SetInstanceProperty(seven, "Enabled", true);
    Util::SetInstanceProperty(seven, "WWPN", Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    Util::SetInstanceProperty(seven, "LUN", std::uint16_t{77});
    ASSERT_EQ(Modify(F, FcoeSource(7), seven), CMPI_RC_OK);
    CMPIInstance* six = Given(F);
    Util::SetInstanceProperty(six, "WWPN", Bytes(6, 9));  // no name of the fabric: the modify is refused
    Util::SetInstanceProperty(six, "Enabled", true);
    const CMPIStatus shortName = ModifyStatus(F, FcoeSource(6), six);
    EXPECT_EQ(shortName.rc, CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(shortName.msg ? std::string(shortName.msg->ft->getCharPtr(shortName.msg, nullptr)) : "",
              "WWPN: a world wide name holds 8 bytes, the value has 6");
    EXPECT_EQ(P(F, FcoeSource(6), "Enabled"), "false");
    CMPIInstance* enable = Given(F);
    Util::SetInstanceProperty(enable, "Enabled", true);
    // The same flag that was refused together with a short name is accepted alone. The name of
    // target 6 then reads as eight zeros, so enabling an FCoE target does not require a configured
    // name.
    ASSERT_EQ(Modify(F, FcoeSource(6), enable), CMPI_RC_OK);
    EXPECT_EQ(P(F, FcoeSource(7), "WWPN"), "[1,2,3,4,5,6,7,8]");
    EXPECT_EQ(P(F, FcoeSource(7), "LUN"), "77");
    EXPECT_EQ(P(F, FcoeSource(6), "Enabled"), "true");
    EXPECT_EQ(P(F, FcoeSource(6), "WWPN"), "[0,0,0,0,0,0,0,0]");
    EXPECT_EQ(P(F, FcoeSource(0), "WWPN"), "[80,42,125,32,59,160,18,52]");
    EXPECT_EQ(P("QARN_FCoEBootSettingData", "FCOEBootSettingData:" + fcoe_, "FIPVLAN"), "1002");
    // Disabling keeps the entry's names.
    CMPIInstance* off = Given(F);
    Util::SetInstanceProperty(off, "Enabled", false);
    ASSERT_EQ(Modify(F, FcoeSource(7), off), CMPI_RC_OK);
    EXPECT_EQ(P(F, FcoeSource(7), "WWPN"), "[1,2,3,4,5,6,7,8]");
    EXPECT_EQ(P(F, FcoeSource(7), "StructuredBootString"), "QARN:FCoE_" + fcoe_ + ":Target7");

    const char* I = "QARN_iSCSIBootSourceSetting";
    EXPECT_EQ(P(I, IscsiSource(1), "Name"), "iqn.2001-05.com.example:storage.array3");
    CMPIInstance* name = Given(I);
    Util::SetInstanceProperty(name, "Name", "iqn.2001-05.com.example:renamed");
    Util::SetInstanceProperty(name, "ChapSecret", "");
    ASSERT_EQ(Modify(I, IscsiSource(1), name), CMPI_RC_OK);
    EXPECT_EQ(P(I, IscsiSource(1), "Name"), "iqn.2001-05.com.example:renamed");
    EXPECT_EQ(P(I, IscsiSource(0), "Name"), "iqn.2001-05.com.example:storage.array2");
}

// The agent's numbers are declared as uint32 but have much narrower ranges, so two different
// refusals exist: one for a number outside the range and one for a value that does not fit the
// type. Each has its own wording, and both are checked in full.
TEST_F(BootTest, BootAgentRangesAndTypes) {
    const char* cls = "QARN_XRBBootSourceSetting";
    const std::string key = Keys(cls).front();
    // A value beyond the boot agent's range is refused as a bad value (as one of another type),
    // naming the setting and its bound; nothing is written.
    struct Case {
        const char* prop;
        std::uint32_t value;
        CMPIrc rc;
        const char* why;
    } cases[] = {
        {"BootProtocol", 6, CMPI_RC_ERR_INVALID_PARAMETER, "BootProtocol: give a whole number from 0 to 5, not 6"},
        {"BootStrapType", 4, CMPI_RC_ERR_INVALID_PARAMETER, "BootStrapType: give a whole number from 0 to 3, not 4"},
        {"BannerTimeout", 16, CMPI_RC_ERR_INVALID_PARAMETER, "BannerTimeout: give a whole number from 0 to 15, not 16"},
        {"HotKey", 2, CMPI_RC_ERR_INVALID_PARAMETER, "HotKey: give a whole number from 0 to 1, not 2"},
        {"LinkSpeed", 7, CMPI_RC_ERR_INVALID_PARAMETER, "LinkSpeed: give a whole number from 0 to 6, not 7"},
        {"VLANID", 1024, CMPI_RC_ERR_INVALID_PARAMETER, "VLANID: give a whole number from 0 to 1023, not 1024"},
        {"VLANID", 1023, CMPI_RC_OK, ""},
        {"BannerTimeout", 15, CMPI_RC_OK, ""},
        {"BootRetryCount", 4000000000u, CMPI_RC_OK, ""},
    };
    for (const Case& c : cases) {
        // Read before each row because accepted rows change it: VLANID is refused at 1024 and then
        // taken at 1023, and each row has to be judged against its own starting value. The retry
        // count of 4000000000 exceeds the largest signed 32-bit number, so it also shows that the
        // value stays unsigned up to the displayed text.
        const std::string before = P(cls, key, c.prop);
        CMPIInstance* given = Given(cls);
        Util::SetInstanceProperty(given, c.prop, c.value);
        Util::SetInstanceProperty(given, "OptionROM", true);
        const CMPIStatus st = ModifyStatus(cls, key, given);
        EXPECT_EQ(st.rc, c.rc) << c.prop << " " << c.value;
        EXPECT_EQ(st.msg ? std::string(st.msg->ft->getCharPtr(st.msg, nullptr)) : "", c.why);
        EXPECT_EQ(P(cls, key, c.prop), c.rc == CMPI_RC_OK ? std::to_string(c.value) : before) << c.prop;
    }
    // A value of another CIM type than the declared uint32 is taken when it fits a uint32, and
    // refused with the property named when it does not; nothing of a refused modify is taken.
    CMPIInstance* narrow = Given(cls);
    Util::SetInstanceProperty(narrow, "LinkSpeed", std::uint16_t{3});
    // Stores a HotKey of 1, which the following table needs: each of its modifies also sends 0, so
    // a HotKey that still reads 1 proves that no part of the refused modify was taken.
    Util::SetInstanceProperty(narrow, "HotKey", std::uint32_t{1});
    EXPECT_EQ(Modify(cls, key, narrow), CMPI_RC_OK);
    EXPECT_EQ(P(cls, key, "LinkSpeed"), "3");
    EXPECT_EQ(P(cls, key, "HotKey"), "1");
    const struct {
        std::function<void(CMPIInstance*)> set;
        const char* why;
    } unfit[] = {
        {[](CMPIInstance* i) { Util::SetInstanceProperty(i, "LinkSpeed", std::uint64_t{1} << 32); },
         "LinkSpeed: the property is a uint32 (0 to 4294967295), the value given (uint64) does not fit it"},
        {[](CMPIInstance* i) { Util::SetInstanceProperty(i, "LinkSpeed", "fast"); },
         "LinkSpeed: the property is a uint32 (0 to 4294967295), the value given (string) does not fit it"},
        {[](CMPIInstance* i) { Util::SetInstanceProperty(i, "OptionROM", std::uint8_t{1}); },
         "OptionROM: the property is a boolean, the value given (uint8) does not fit it"},
    };
    for (const auto& u : unfit) {
        CMPIInstance* given = Given(cls);
        u.set(given);
        Util::SetInstanceProperty(given, "HotKey", std::uint32_t{0});
        const CMPIStatus refused = ModifyStatus(cls, key, given);
        EXPECT_EQ(refused.rc, CMPI_RC_ERR_INVALID_PARAMETER) << u.why;
        EXPECT_EQ(refused.msg ? std::string(refused.msg->ft->getCharPtr(refused.msg, nullptr)) : "", u.why);
        EXPECT_EQ(P(cls, key, "HotKey"), "1") << u.why;
        EXPECT_EQ(P(cls, key, "LinkSpeed"), "3") << u.why;
    }
    EXPECT_EQ(P(cls, key, "StructuredBootString"), "QARN:XRB_" + key.substr(strlen("XRBBootSourceSetting:")));
}

// Every boot setting class the same: a property given with another CIM type than its class
// declares is taken when its value fits the declared type (shown as given), and refused with the
// property named otherwise, the block untouched; never passed over with success.
TEST_F(BootTest, EveryBootSettingClassTakesWhatFitsTheDeclaredType) {
    const char* fcoeData = "QARN_FCoEBootSettingData";
    const char* fcoeSource = "QARN_FCoEBootSourceSetting";
    const char* iscsiData = "QARN_iSCSIBootSettingData";
    const char* iscsiSource = "QARN_iSCSIBootSourceSetting";
    const char* agent = "QARN_XRBBootSourceSetting";
    const std::string fcoeKey = "FCOEBootSettingData:" + fcoe_, iscsiKey = "ISCSIBootSettingData:" + iscsi_;
    const std::string agentKey = Keys(agent).front();
    // Each row sends one property in a type other than the declared one, or with an unsuitable
    // length. Numbers in text form are taken, as with the string 8 for a uint8, while a number is
    // not taken for a boolean. The setters receive the property's name from the row, so the name
    // sent and the name checked cannot drift apart.
    const struct {
        const char* cls;
        std::string key;
        const char* block;  // the stored block a refusal leaves alone, or null
        const char* property;
        std::function<void(CMPIInstance*, const char*)> set;
        const char* shown;  // null: refused, with `why`
        const char* why;
    } cases[] = {
        {fcoeData, fcoeKey, "fcoe", "LinkUpDelay", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint16_t{7}); }, "7", nullptr},
        {fcoeData, fcoeKey, "fcoe", "LinkUpDelay", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, "8"); }, "8", nullptr},
        {fcoeData, fcoeKey, "fcoe", "LinkUpDelay", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, "seven"); }, nullptr,
         "LinkUpDelay: the property is a uint8 (0 to 255), the value given (string) does not fit it"},
        {fcoeData, fcoeKey, "fcoe", "HBAMode", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, "TRUE"); }, "true", nullptr},
        {fcoeData, fcoeKey, "fcoe", "WWNN", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, Bytes(3, 1)); }, nullptr,
         "WWNN: a world wide name holds 8 bytes, the value has 3"},
        {fcoeSource, FcoeSource(2), "fcoe", "LUN", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint32_t{77}); }, "77", nullptr},
        {fcoeSource, FcoeSource(2), "fcoe", "LUN", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint32_t{70000}); }, nullptr,
         "LUN: the property is a uint16 (0 to 65535), the value given (uint32) does not fit it"},
        {iscsiData, iscsiKey, "iscsi", "LinkUpDelay", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint16_t{7}); }, "7", nullptr},
        {iscsiData, iscsiKey, "iscsi", "LinkUpDelay", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint32_t{256}); }, nullptr,
         "LinkUpDelay: the property is a uint8 (0 to 255), the value given (uint32) does not fit it"},
        {iscsiData, iscsiKey, "iscsi", "UseTCPTimestamp", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, "true"); }, "true", nullptr},
        {iscsiData, iscsiKey, "iscsi", "SecondaryUseIndependentTargetName", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint8_t{1}); }, nullptr,
         "SecondaryUseIndependentTargetName: the property is a boolean, the value given (uint8) does not fit it"},
        {iscsiSource, IscsiSource(0), "iscsi", "TCPPort", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint32_t{3261}); }, "3261", nullptr},
        {iscsiSource, IscsiSource(0), "iscsi", "TCPPort", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint32_t{70000}); }, nullptr,
         "TCPPort: the property is a uint16 (0 to 65535), the value given (uint32) does not fit it"},
        {agent, agentKey, nullptr, "BannerTimeout", [](CMPIInstance* i, const char* n) { Util::SetInstanceProperty(i, n, std::uint8_t{5}); }, "5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.property);
        const Bytes before = c.block ? Block(c.block) : Bytes{};
        // Rows run on the same instances, so this is whatever the previous row left. The string
        // seven, for instance, is refused while LinkUpDelay already reads 8.
        const std::string shownBefore = P(c.cls, c.key, c.property);
        CMPIInstance* given = Given(c.cls);
        c.set(given, c.property);
        const CMPIStatus st = ModifyStatus(c.cls, c.key, given);
        if (c.shown) {
            EXPECT_EQ(st.rc, CMPI_RC_OK);
            EXPECT_EQ(P(c.cls, c.key, c.property), c.shown);
            // Accepted rows end here; what follows applies only to refusals, where message,
            // displayed value and block are all checked.
            continue;
        }
        EXPECT_EQ(st.rc, CMPI_RC_ERR_INVALID_PARAMETER);
        EXPECT_EQ(st.msg ? std::string(st.msg->ft->getCharPtr(st.msg, nullptr)) : "", c.why);
        EXPECT_EQ(P(c.cls, c.key, c.property), shownBefore);
        if (c.block) {
            EXPECT_EQ(Block(c.block), before);
        }
    }
}

// The hold the sleep hook lets go in a refused writer's pause after its try: where a refusal
// read what held the port after the pause, it found the port free (or held by the next one).
std::unique_ptr<VyxAutoDataObjLock> gLeavesInThePause;
// The hook receives only a number, so the lock has to live at namespace scope for it to be
// reached. Resetting the pointer destroys the lock and frees the port in the middle of the refused
// call.
void LetGoInThePause(unsigned) { gLeavesInThePause.reset(); }

// One writer per port at a time, on every CIM road that writes a port's boot settings: another
// writer's hold refuses the modify with CIM error 1 (as the other refusals of a busy device, not
// access denied) and says what held the port when it refused, a self test by name, else another
// change, even when that holder has let go by the time the refusal is answered; nothing written.
TEST_F(BootTest, OneWriterPerPortAtATimeAndTheRefusalNamesWhatHeldThePort) {
    const std::string agent = boot::AgentSourceKey(PortOf(fcoe_).c_str()).c_str();
    const struct {
        const char* cls;
        std::string key;
        const char* block;
    } roads[] = {
        {"QARN_FCoEBootSettingData", "FCOEBootSettingData:" + fcoe_, "fcoe"},
        {"QARN_FCoEBootSourceSetting", FcoeSource(1), "fcoe"},
        {"QARN_iSCSIBootSettingData", "ISCSIBootSettingData:" + iscsi_, "iscsi"},
        {"QARN_iSCSIBootSourceSetting", IscsiSource(1), "iscsi"},
        {"QARN_XRBBootSourceSetting", agent, nullptr},
    };
    // A hold without a holder name must be reported in general words, while the self test's own
    // name gives the specific wording.
    const struct {
        const char* holder;
        const char* named;
    } holders[] = {{nullptr, "another change"}, {kSelfTestHolder, "a self test"}};
    // A single lock on the port has to block all five roads. If the two devices were on different
    // ports, the iSCSI rows would find their port free, so the test stops here in that case.
    ASSERT_EQ(PortOf(fcoe_), PortOf(iscsi_)) << "both devices on one port";
    for (const auto& road : roads) {
        const Bytes before = road.block ? Block(road.block) : Bytes();
        for (const auto& holder : holders) {
            SCOPED_TRACE(std::string(road.cls) + " held by " + holder.named);
            // The lock is taken before the hook is installed, so a pause while taking it could not
            // release anything. A wait of 0 means that a port which is still held makes the
            // assertion fail at once.
            gLeavesInThePause = std::make_unique<VyxAutoDataObjLock>(PortOf(fcoe_).c_str(), 0, holder.holder, false);
            ASSERT_TRUE(gLeavesInThePause->IsSuccessful());
            QarnSetSleepHook(LetGoInThePause);
            // The instance carries no properties, so the refusal comes from the busy port and not
            // from a value. During this call the first try fails, the pause frees the port, and
            // the message must still name the holder that was there at the try.
            const CMPIStatus busy = ModifyStatus(road.cls, road.key, Given(road.cls));
            QarnSetSleepHook(NoSleep);
            EXPECT_EQ(gLeavesInThePause, nullptr) << "the refused try made no pause";
            // Needed when the hook did not run. The next round builds its new lock before the old
            // one is replaced, so a lock left here would make that round fail as well.
            gLeavesInThePause.reset();
            EXPECT_EQ(busy.rc, CMPI_RC_ERR_FAILED);
            EXPECT_EQ(busy.msg ? std::string(busy.msg->ft->getCharPtr(busy.msg, nullptr)) : "",
                      std::string("The port is busy with ") + holder.named +
                          "; nothing was changed. Try again when it has ended.");
        }
        if (road.block) {
            EXPECT_EQ(Block(road.block), before) << road.cls;
        }
    }
    const char* cls = "QARN_FCoEBootSettingData";
    CMPIInstance* given = Given(cls);
    Util::SetInstanceProperty(given, "HBAMode", true);
    // A modify that succeeds after ten refusals shows that none of them left the port locked.
    EXPECT_EQ(Modify(cls, "FCOEBootSettingData:" + fcoe_, given), CMPI_RC_OK);  // free again
    EXPECT_EQ(P(cls, "FCOEBootSettingData:" + fcoe_, "HBAMode"), "true");
}

// ---- secrets ----

TEST_F(BootTest, SecretsNeverComeOut) {
    // Give every secret a new value first, then look at every instance of every boot class.
    CMPIInstance* f = Given("QARN_FCoEBootSettingData");
    Util::SetInstanceProperty(f, "ChapSecret", "fcoe-new-secret");
    Util::SetInstanceProperty(f, "ReversedChapSecret", "fcoe-rev-secret");
    ASSERT_EQ(Modify("QARN_FCoEBootSettingData", "FCOEBootSettingData:" + fcoe_, f), CMPI_RC_OK);
    CMPIInstance* i = Given("QARN_iSCSIBootSettingData");
    Util::SetInstanceProperty(i, "ChapSecret", "iscsi-new-secret");
    ASSERT_EQ(Modify("QARN_iSCSIBootSettingData", "ISCSIBootSettingData:" + iscsi_, i), CMPI_RC_OK);
    // Reads the secrets below the CIM classes, the only way to prove that they were stored, since
    // the properties never show them. It returns an empty text if the device or its record cannot
    // be read, which the comparison then reports.
    auto storedSecret = [&]() {
        Collection("QARN_FCoEBootSettingData");  // the model reloads what was written
        boot::Chain chain;
        FCOE_BOOT_CFG_INFO r{};
        if (!boot::FindDevice(boot::Kind::FCoE, fcoe_.c_str(), chain) || chain.fcoe->GetBootCfgInfo(r) != 0) return std::string();
        return std::string(r.ChapSecret.c_str()) + "/" + r.ReversedChapSecret.c_str();
    };
    EXPECT_EQ(storedSecret(), "fcoe-new-secret/fcoe-rev-secret");
    const Bytes fb = Block("fcoe");

    // An empty secret keeps the stored one.
    CMPIInstance* empty = Given("QARN_FCoEBootSettingData");
    Util::SetInstanceProperty(empty, "ChapSecret", "");
    ASSERT_EQ(Modify("QARN_FCoEBootSettingData", "FCOEBootSettingData:" + fcoe_, empty), CMPI_RC_OK);
    EXPECT_EQ(Block("fcoe"), fb);
    EXPECT_EQ(storedSecret(), "fcoe-new-secret/fcoe-rev-secret");

    const char* secrets[] = {"fcoe-new-secret", "fcoe-rev-secret", "iscsi-new-secret", "sim-boot-chap", "sim-fcoe"};
    const char* wanted[] = {"ChapSecret", "ReversedChapSecret", "ChapID", nullptr};
    // Looks twice: once with no property list, which stands for all properties, and once asking
    // for the secrets by name. An explicit request must not bring out what a general one hides.
    for (const char** props : {static_cast<const char**>(nullptr), wanted}) {
        for (const char* cls : kBootClasses) {
            const std::string dump = Dump(Enumerate(cls, props));
            for (const char* s : secrets) EXPECT_EQ(dump.find(s), std::string::npos) << cls << " shows " << s;
            // The name of the property must be missing as well, not only its value. The search
            // also catches ReversedChapSecret, which contains the same text.
            EXPECT_EQ(dump.find("ChapSecret"), std::string::npos) << cls;
        }
    }
}

// The second port's block is in IPv4 mode: a modify changes its addresses, which the library
// keeps in that port's own block and the first port's block does not see.
TEST_F(BootTest, IscsiIpv4BlockOfTheSecondPortTakesAddresses) {
    const char* cls = "QARN_iSCSIBootSettingData";
    std::string key;
    for (const std::string& k : Keys(cls))
        if (k.find("vyx2i_eth5") != std::string::npos) key = k;
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(P(cls, key, "IPMode"), "0");
    EXPECT_EQ(P(cls, key, "IPAddress"), "192.168.50.45");
    const Bytes first = Block("iscsi");
    CMPIInstance* given = Given(cls);
    Util::SetInstanceProperty(given, "IPAddress", "192.168.50.46");
    Util::SetInstanceProperty(given, "IPGateway", "192.168.50.254");
    ASSERT_EQ(Modify(cls, key, given), CMPI_RC_OK);
    // Forces the model to load again, so the addresses read next come from what the library stored
    // and not from a copy changed in memory.
    VyxCIMDataContainer::GetContainer(false)->setRefreshPending();
    EXPECT_EQ(P(cls, key, "IPAddress"), "192.168.50.46");
    EXPECT_EQ(P(cls, key, "IPGateway"), "192.168.50.254");
    EXPECT_EQ(P(cls, key, "IPSubnetMask"), "255.255.255.0");
    Bytes second = Block("iscsi", 1);
    // Once the words are turned, the four address bytes stand in reading order from offset 168.
    // Function number 1 selects the second port's file, and the first port's block is compared
    // separately to show that the write went to one port only.
    bootlayout::ReverseBootWords(second.data(), second.size());
    EXPECT_EQ(Bytes(second.begin() + 168, second.begin() + 172), (Bytes{192, 168, 50, 46}));
    EXPECT_EQ(Block("iscsi"), first);
}

// Checks the instances that have nothing to configure. Asking for one property still returns
// InstanceID with it, because a key belongs to the instance whatever the filter says.
TEST_F(BootTest, ServiceAndCapabilitiesAreFixed) {
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    EXPECT_EQ(P("CIM_BootService", "BootService", "SystemName"), host);
    EXPECT_EQ(P("CIM_BootService", "BootService", "OperatingStatus"), "1");
    const char* only[] = {"BootStringsSupported", nullptr};
    CMPIInstance* caps = Read("CIM_BootServiceCapabilities", "BootServiceCapabilities", only);
    ASSERT_TRUE(caps);
    EXPECT_EQ(PropNames(caps), (Strings{"InstanceID", "BootStringsSupported"}));
    // The missing path and instance do no harm: these classes refuse a modify before they look at
    // its arguments. The user is root, so the answer is about the operation and not about rights.
    for (const char* cls : {"CIM_BootService", "CIM_BootServiceCapabilities", "CIM_BootConfigSetting", "CIM_OrderedComponent"})
        EXPECT_EQ(Collection(cls)->ModifyInstance(cmpibroker::NewCallContext("root", kNs), nullptr, nullptr, nullptr, nullptr).rc,
                  CMPI_RC_ERR_NOT_SUPPORTED)
            << cls;
}

}  // namespace

// Whether the library was asked to write an iSCSI boot block since the log was cleared.
bool IscsiBlockWritten() {
    // Searches the simulated library's call log by function name and skips entries that cannot be
    // read. It finds the request itself, so a false result means that the provider stopped before
    // asking the library to write.
    char call[64];
    uint32_t handle = 0;
    for (uint32_t i = 0; i < hxsim_log_count(); ++i)
        if (hxsim_log_entry(i, call, sizeof call, &handle, nullptr) == 0 && std::strcmp(call, "HxapiSetIscsiCfg") == 0)
            return true;
    return false;
}

// Gives the trace hook and the test one shared list. The hook is a lambda without captures, so it
// reaches the list through this function.
std::vector<std::string>& Traces() {
    static std::vector<std::string> traces;
    return traces;
}

// The 1 Gbit/s adapter's block holds one target: listing the second, never configured, cannot
// enable it. The write is refused with its reason and the adapter's block is not touched; the
// configured target is moved and enabled as anywhere else.
TEST_F(BootTest, ChangeBootOrderRefusesToEnableATargetWithoutAddress) {
    for (const char* device : {"3:0:0:vyx2i", "3:0:1:vyx2i"}) {
        SCOPED_TRACE(device);
        const std::string config = std::string("BootConfigSetting:") + device;
        // Traces and call log are emptied for each device, so the counts below belong to the
        // current one only.
        Traces().clear();
        QarnDebug::SetHook([](int, const char* text) { Traces().emplace_back(text); });
        hxsim_log_clear();
        // Both lists contain target 1, once ahead of the configured target and once alone, so both
        // calls must fail. In the first, the valid target 0 does not get moved or enabled either,
        // because the change is taken as a whole or not at all.
        for (const auto& listed : {Sources("QARN_iSCSIBootSourceSetting", device, {1, 0}),
                                   Sources("QARN_iSCSIBootSourceSetting", device, {1})}) {
            const Call c = ChangeBootOrder(config, &listed);
            EXPECT_EQ(c.status, CMPI_RC_OK);
            EXPECT_EQ(c.ret, 2);
        }
        // The hook is removed before the checks, so later calls add nothing to the list. The
        // reason must then appear exactly twice, once for each refused call.
        QarnDebug::SetHook(nullptr);
        EXPECT_FALSE(IscsiBlockWritten());
        const std::string reason = std::string("ChangeBootOrder: iSCSI boot target 1 of ") + device +
                                   " has no target address and cannot be enabled; nothing was written\r\n";
        EXPECT_EQ(std::count(Traces().begin(), Traces().end(), reason), 2);
        // Listing only the configured target succeeds. The log has not been cleared since the
        // refusals, so the write found afterwards must come from this call, which also shows that
        // the earlier negative check was able to detect one.
        const auto first = Sources("QARN_iSCSIBootSourceSetting", device, {0});
        EXPECT_EQ(ChangeBootOrder(config, &first).ret, 0);
        EXPECT_TRUE(IscsiBlockWritten());
    }
}
