// The generated entry points of one class, driven as the CIM server drives them: enumerations
// that leave out what cannot be filled, not-found answers, and the end-of-result signal.
#include "provider/core/tests/cmpi_helpers.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/collection_registry.h"
#include "provider/core/tests/test_classes.h"
#include "provider/core/tests/test_env.h"

extern "C" {
CMPIInstanceMI* QARN_PhysicalAdapterProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
}

namespace {

using namespace cmpitest;

// Instances whose key starts with "bad" cannot be filled.
class FlakyInstance : public testclasses::SimpleInstance {
public:
    using SimpleInstance::SimpleInstance;
    bool FillInstanceProperties(const char* ns, const char** props, CMPIInstance*& inst) override {
        return std::string(GetKeyString()).rfind("bad", 0) != 0 && SimpleInstance::FillInstanceProperties(ns, props, inst);
    }
};

std::vector<std::string> gKeys;

class FlakyCollection : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "QARN_PhysicalAdapter"; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        for (auto& k : gKeys) out.push_back(new FlakyInstance("QARN_PhysicalAdapter", k.c_str()));
        return true;
    }
};
VYX_REGISTER_COLLECTION(QARN_PhysicalAdapter, FlakyCollection);

class EntryFamilyTest : public testenv::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_TRUE(vyxRegistered_FlakyCollection);
    }
    // Status and number of instances of an EnumInstances over the given keys.
    std::pair<CMPIrc, size_t> Enum(std::vector<std::string> keys) {
        gKeys = std::move(keys);
        CMPIInstanceMI* mi = QARN_PhysicalAdapterProvider_Create_InstanceMI(B(), nullptr, nullptr);
        cmpibroker::ResultSink sink;
        CMPIStatus st = mi->ft->enumerateInstances(mi, Ctx(), sink.cmpi(), Path("QARN_PhysicalAdapter"), nullptr);
        EXPECT_TRUE(sink.done());
        mi->ft->cleanup(mi, nullptr, 0);  // the last user: the next call starts afresh
        return {st.rc, sink.items().size()};
    }
    cmpibroker::CallScope scope_;
};

TEST_F(EntryFamilyTest, EnumerationSkipsInstancesThatCannotBeFilled) {
    EXPECT_EQ(Enum({}), std::make_pair(CMPI_RC_OK, size_t{0}));
    EXPECT_EQ(Enum({"a", "bad"}), std::make_pair(CMPI_RC_OK, size_t{1}));  // the last one failing fails nothing
    EXPECT_EQ(Enum({"bad", "c"}), std::make_pair(CMPI_RC_OK, size_t{1}));
    EXPECT_EQ(Enum({"bad"}), std::make_pair(CMPI_RC_OK, size_t{0}));
}

TEST_F(EntryFamilyTest, GetInstanceAnswersNotFoundWithoutEndingTheResult) {
    gKeys = {"a", "bad"};
    CMPIInstanceMI* mi = QARN_PhysicalAdapterProvider_Create_InstanceMI(B(), nullptr, nullptr);
    struct Case {
        const char* key;
        CMPIrc rc;
        bool done;
    } cases[] = {{"a", CMPI_RC_OK, true}, {"bad", CMPI_RC_ERR_FAILED, false}, {"zz", CMPI_RC_ERR_NOT_FOUND, false}};
    for (const Case& c : cases) {
        cmpibroker::ResultSink sink;
        CMPIStatus st = mi->ft->getInstance(mi, Ctx(), sink.cmpi(), Path("QARN_PhysicalAdapter", {{"Name", c.key}}), nullptr);
        EXPECT_EQ(st.rc, c.rc) << c.key;
        EXPECT_EQ(sink.done(), c.done) << c.key;
        EXPECT_EQ(sink.items().size(), c.done ? 1u : 0u) << c.key;
    }
    cmpibroker::ResultSink names;
    EXPECT_EQ(mi->ft->enumerateInstanceNames(mi, Ctx(), names.cmpi(), Path("QARN_PhysicalAdapter")).rc, CMPI_RC_OK);
    ASSERT_EQ(names.items().size(), 2u);
    EXPECT_EQ(KeyText(names.items()[1].data().value.ref, "Name"), "bad");  // names need no fill
    EXPECT_TRUE(VyxCmpiProviderUtil::mBrokerStack.empty());
    mi->ft->cleanup(mi, nullptr, 0);
}

}  // namespace
