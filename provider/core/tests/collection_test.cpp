// Instance collections: when they enumerate, what a re-enumeration keeps, lookups by index, key
// and path, deletion, instances that leave while held, and the administrator check of the CMPI
// operations.
#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <utility>

#include "provider/core/tests/cmpi_helpers.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/tests/test_classes.h"
#include "provider/core/tests/test_env.h"

namespace {

using namespace cmpitest;
using testclasses::SimpleInstance;

// A volatile collection whose next enumeration the test decides; it stamps its time.
class ScriptedCollection : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "QARN_Scripted"; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        ++enumerations;
        mTimeOfLastRefresh = QarnTimer::GetTimeStamp();
        for (auto& [key, isVolatile] : next) {
            auto* inst = new SimpleInstance("QARN_Scripted", key.c_str());
            inst->mbVolatile = isVolatile;
            out.push_back(inst);
        }
        return succeed;
    }
    std::vector<std::string> Keys() {
        std::vector<QarnString> keys;
        GetInstanceKeys(keys);
        std::vector<std::string> out;
        for (auto& k : keys) out.push_back(k.c_str());
        return out;
    }
    std::vector<std::pair<std::string, bool>> next;
    bool succeed = true;
    int enumerations = 0;
};

class CollectionTest : public testenv::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        VyxCmpiProviderUtil::PushBroker(B());
    }
    void TearDown() override {
        VyxCmpiProviderUtil::PopBroker();
        CoreTest::TearDown();
    }
    cmpibroker::CallScope scope_;
};

TEST_F(CollectionTest, EnumeratesWhenPendingOrNinetySecondsAfterItsStamp) {
    ScriptedCollection c;
    c.EnumIfNeeded();  // new: pending although never stamped
    EXPECT_EQ(c.enumerations, 1);
    c.EnumIfNeeded();
    EXPECT_EQ(c.enumerations, 1);
    testenv::gNow += 90000000;  // exactly 90 s: not yet
    c.EnumIfNeeded();
    EXPECT_EQ(c.enumerations, 1);
    testenv::gNow += 1;
    c.EnumIfNeeded();
    EXPECT_EQ(c.enumerations, 2);
    c.SetPendingEnum();
    c.EnumIfNeeded();
    EXPECT_EQ(c.enumerations, 3);
}

// Two threads ask a pending collection at once: the one that does not enumerate must still find
// it complete, never between the cleared flag and the end of the enumeration.
TEST_F(CollectionTest, ConcurrentCallersSeeTheCollectionOnlyOnceEnumerated) {
    for (int round = 0; round < 300; ++round) {
        ScriptedCollection c;
        c.next = {{"a", false}, {"b", false}, {"c", false}};
        std::atomic<int> ready{0};
        std::uint16_t seen[2] = {0, 0};
        auto caller = [&](int i) {
            cmpibroker::CallScope scope;
            VyxCmpiProviderUtil::PushBroker(B());
            ++ready;
            while (ready < 2) std::this_thread::yield();  // both start together
            c.EnumIfNeeded();
            seen[i] = c.GetCount();
            VyxCmpiProviderUtil::PopBroker();
        };
        std::thread first(caller, 0), second(caller, 1);
        first.join();
        second.join();
        ASSERT_EQ(seen[0], 3) << "round " << round;
        ASSERT_EQ(seen[1], 3) << "round " << round;
        EXPECT_EQ(c.enumerations, 1);
    }
}

TEST_F(CollectionTest, ReEnumerationKeepsVolatileInstancesUnlessReplaced) {
    ScriptedCollection c;
    c.next = {{"kept", true}, {"plain", false}, {"replaced", true}};
    c.Enumerate();
    c.next = {{"replaced", false}, {"fresh", false}};
    c.Enumerate();
    EXPECT_EQ(c.Keys(), (std::vector<std::string>{"fresh", "kept", "replaced"}));
    c.next = {{"ignored", false}};
    c.succeed = false;  // a failed enumeration leaves exactly the volatile instances
    c.Enumerate();
    EXPECT_EQ(c.Keys(), (std::vector<std::string>{"kept"}));
}

TEST_F(CollectionTest, Lookups) {
    ScriptedCollection c;
    c.next = {{"a", false}, {"b", false}};
    c.Enumerate();
    ASSERT_EQ(c.GetCount(), 2);
    InstanceRef second(c.GetInstance(std::uint16_t{1}));
    EXPECT_STREQ(second->GetKeyString(), "b");
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(c.GetInstance(std::uint16_t{2}), nullptr);
    EXPECT_EQ(c.GetInstance("c"), nullptr);
    InstanceRef byPath(c.GetInstance(Path("QARN_Scripted", {{"Name", "a"}})));
    EXPECT_STREQ(byPath->GetKeyString(), "a");
    EXPECT_EQ(c.GetInstance(Path("QARN_Scripted", {{"Name", "A"}})), nullptr);  // keys are case-sensitive
    CMPIObjectPath* numeric = Path("QARN_Scripted");
    CMPIValue v{};
    v.uint32 = 1;
    numeric->ft->addKey(numeric, "Name", &v, CMPI_uint32);
    EXPECT_EQ(c.GetInstance(numeric), nullptr);
    EXPECT_EQ(c.GetInstance(static_cast<const CMPIObjectPath*>(nullptr)), nullptr);
    // A path differing only in the letter case of its class is this class.
    EXPECT_TRUE(byPath->IsThisClass(Path("qarn_scripted")));
}

// The instances of one key prefix (a self test's records under its job's id), held: exactly those
// whose key begins with it, whatever sorts beside them.
TEST_F(CollectionTest, APrefixFindsExactlyTheKeysBeginningWithIt) {
    ScriptedCollection c;
    c.next = {{"J1", false},   {"J1:", false},   {"J1:a", false}, {"J1:b", false}, {"J1;", false},
              {"J10:a", false}, {"J2:a", false}, {"j1:a", false}, {"I9:z", false}};
    c.Enumerate();
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"J1:", {"J1:", "J1:a", "J1:b"}},
        {"J10:", {"J10:a"}},
        {"J3:", {}},
        {"j1:", {"j1:a"}},  // keys are case-sensitive
        {"", {"I9:z", "J1", "J10:a", "J1:", "J1:a", "J1:b", "J1;", "J2:a", "j1:a"}},  // in byte order
    };
    for (const auto& [prefix, expected] : cases) {
        std::vector<std::string> found;
        for (VyxCIMClassInstance* inst : c.HeldInstancesWithPrefix(prefix)) {
            found.push_back(inst->GetKeyString());
            EXPECT_EQ(inst->GetRefCount(), 1u) << prefix;  // held for the caller, as GetInstance holds
            inst->Release();
        }
        EXPECT_EQ(found, expected) << prefix;
    }
}

// Lookups by index keep a position between calls: whatever the order of the indexes and the
// changes between them, each answers the instance at that position in key order.
TEST_F(CollectionTest, IndexLookupsFollowChangesOfTheCollection) {
    ScriptedCollection c;
    c.next = {{"b", false}, {"d", false}, {"f", false}};
    c.Enumerate();
    auto at = [&](std::uint16_t i) {
        InstanceRef inst(c.GetInstance(i));
        return inst ? std::string(inst->GetKeyString()) : std::string("<none>");
    };
    struct Step {
        const char* change;  // "+key" adds, "-key" deletes, "" nothing
        std::uint16_t index;
        const char* expected;
    } steps[] = {
        {"", 0, "b"}, {"", 1, "d"}, {"", 2, "f"}, {"", 3, "<none>"}, {"", 1, "d"},
        {"+a", 1, "b"},  // an insertion before the last position moves every later one
        {"", 2, "d"}, {"+e", 3, "e"}, {"", 4, "f"}, {"-d", 2, "e"}, {"", 0, "a"}, {"-a", 0, "b"}, {"", 3, "<none>"},
    };
    for (const Step& s : steps) {
        const std::string change = s.change;
        if (!change.empty() && change[0] == '+') {
            c.AddInstance(new SimpleInstance("QARN_Scripted", change.c_str() + 1));
        } else if (!change.empty()) {
            c.DeleteInstance(change.c_str() + 1);
        }
        EXPECT_EQ(at(s.index), s.expected) << "after '" << change << "' at " << s.index;
    }
}

TEST_F(CollectionTest, DeletionAndTheAdministratorCheck) {
    ScriptedCollection c;
    c.next = {{"a", false}, {"b", false}};
    c.Enumerate();
    EXPECT_FALSE(c.DeleteInstances({QarnString("a"), QarnString("x")}));
    EXPECT_EQ(c.Keys(), (std::vector<std::string>{"b"}));

    testenv::WriteFile(root_ / "etc/group", "root:x:0:\n");
    cmpibroker::ResultSink sink;
    CMPIObjectPath* b = Path("QARN_Scripted", {{"Name", "b"}});
    EXPECT_EQ(c.DeleteInstance(Ctx("bob"), sink.cmpi(), b).rc, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(c.ModifyInstance(Ctx("bob"), sink.cmpi(), Path("QARN_Scripted", {{"Name", "none"}}), nullptr, nullptr).rc,
              CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(c.CreateInstance(Ctx("bob"), sink.cmpi(), b, nullptr).rc, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(c.ModifyInstance(Ctx(), sink.cmpi(), Path("QARN_Scripted", {{"Name", "none"}}), nullptr, nullptr).rc,
              CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(c.ModifyInstance(Ctx(), sink.cmpi(), b, nullptr, nullptr).rc, CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.DeleteInstance(Ctx(), sink.cmpi(), b).rc, CMPI_RC_ERR_NOT_FOUND);  // the instance refuses
    EXPECT_EQ(c.CreateInstance(Ctx(), sink.cmpi(), b, nullptr).rc, CMPI_RC_ERR_FAILED);  // no creation
    EXPECT_EQ(c.DeleteInstance(Ctx(), sink.cmpi(), nullptr).rc, CMPI_RC_ERR_FAILED);
    EXPECT_FALSE(sink.done());
}

// An instance that counts its own end, and accepts deletion through CMPI.
class CountedInstance : public SimpleInstance {
public:
    CountedInstance(const char* key, int& ended) : SimpleInstance("QARN_Scripted", key), mEnded(ended) {}
    ~CountedInstance() override { ++mEnded; }
    bool DeleteInstance() override { return true; }

private:
    int& mEnded;
};

// The reference the test holds, and whether the collection waited for it. Waiting gives the
// reference back, so that a collection that waits does not hang the test.
VyxCIMClassInstance* gHeld = nullptr;
bool gWaitedForHolder = false;
void GiveBackWhenWaitedFor(unsigned ms) {
    testenv::Sleep(ms);
    gWaitedForHolder = true;
    if (gHeld) std::exchange(gHeld, nullptr)->Release();
}

// Every way out of a collection while a caller holds the instance: the collection never waits
// for the holder (who may itself need the collection's lock before it gives the reference back,
// or be the very thread that asked), the instance is out at once, stays usable to its holder,
// and ends at its last release.
TEST_F(CollectionTest, AnInstanceLeavesWhileHeldWithoutAnyWaitAndEndsAtItsLastRelease) {
    using Owned = std::unique_ptr<ScriptedCollection>;
    const struct {
        const char* way;
        std::function<void(Owned&, int&)> leave;
        int endedAtLast;  // instances ended once the holder gave its reference back
    } ways[] = {
        {"re-enumeration", [](Owned& c, int&) { c->Enumerate(); }, 1},
        {"re-enumeration on use", [](Owned& c, int&) {
             c->SetPendingEnum();
             c->EnumIfNeeded();
         }, 1},
        {"replaced by an instance of its key", [](Owned& c, int& ended) {
             c->AddInstance(new CountedInstance("a", ended));
         }, 1},
        {"deleted by key", [](Owned& c, int&) { EXPECT_TRUE(c->DeleteInstance("a")); }, 1},
        {"deleted through CMPI", [](Owned& c, int&) {
             cmpibroker::ResultSink sink;
             EXPECT_EQ(c->DeleteInstance(Ctx(), sink.cmpi(), Path("QARN_Scripted", {{"Name", "a"}})).rc, CMPI_RC_OK);
         }, 1},
        {"the collection's end", [](Owned& c, int&) { c.reset(); }, 1},
    };
    QarnSetSleepHook(GiveBackWhenWaitedFor);
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        int ended = 0;
        auto c = std::make_unique<ScriptedCollection>();
        c->AddInstance(new CountedInstance("a", ended));
        VyxCIMClassInstance* held = gHeld = c->GetInstance("a");
        gWaitedForHolder = false;
        w.leave(c, ended);
        EXPECT_FALSE(gWaitedForHolder);
        if (gHeld) {
            if (c) {
                InstanceRef now(c->GetInstance("a"));
                EXPECT_NE(now.get(), held) << "still in the collection";
            }
            EXPECT_EQ(ended, 0) << "ended under its holder";
            EXPECT_STREQ(held->GetKeyString(), "a");
            std::exchange(gHeld, nullptr)->Release();
        }
        EXPECT_EQ(ended, w.endedAtLast);
    }
}

TEST_F(CollectionTest, QueriesReturnTheMatchingInstances) {
    ScriptedCollection c;
    c.next = {{"a", false}, {"b", false}};
    c.Enumerate();
    cmpibroker::ResultSink sink;
    EXPECT_EQ(c.ExecQuery(sink.cmpi(), Path("QARN_Scripted"), "SELECT * FROM QARN_Scripted WHERE Name = \"b\"", "WQL").rc,
              CMPI_RC_OK);
    EXPECT_TRUE(sink.done());
    ASSERT_EQ(sink.items().size(), 1u);
    EXPECT_EQ(Text(Get(sink.items()[0].data().value.inst, "Name")), "b");
}

}  // namespace
