// Associations: end selection, role and class filters with base classes, the namespace rule,
// and the job associations' life (persistence, expiry, reload), through the association MI.
#include <chrono>
#include <filesystem>
#include <memory>

#include "provider/core/tests/cmpi_helpers.h"
#include "provider/core/collection_registry.h"
#include "provider/core/concrete_job.h"
#include "provider/core/dropped_files.h"
#include "provider/core/job_associations.h"
#include "provider/core/tests/test_classes.h"
#include "provider/core/tests/test_env.h"

extern "C" {
// Declared by hand with C linkage so that the fixture can create the MI itself and call through
// its function table.
CMPIAssociationMI* CIM_OwningJobElementProvider_Create_AssociationMI(const CMPIBroker*, const CMPIContext*,
                                                                    CMPIStatus*);
}

namespace {

using namespace cmpitest;
using testclasses::SimpleCollection;
using testenv::gNow;

// Stand-ins for the classes of other subsystems that the associations link to.
const bool kRegistered = [] {
    VyxRegisterCollection("QARN_APIService", [] () -> VyxCIMClassInstances* { return new SimpleCollection("QARN_APIService", {"APIService"}); });
    VyxRegisterCollection("QARN_PhysicalPort", [] () -> VyxCIMClassInstances* { return new SimpleCollection("QARN_PhysicalPort", {"port0"}); });
    VyxRegisterCollection("QARN_RegisteredProfile", [] () -> VyxCIMClassInstances* { return new SimpleCollection("QARN_RegisteredProfile", {"profile"}); });
    return true;
}();

// A concrete association whose two or three ends are chosen by the test. The inherited constructor
// takes class, role and key for each end, in that order.
class TestAssociation : public VyxCIMAssociation {
public:
    using VyxCIMAssociation::VyxCIMAssociation;
    const char* GetMofClassName() override { return "QARN_TestAssociation"; }
    // Gives the base classes of the first end for 1 and of the second end for other values.
    std::vector<QarnString> Bases(int end) { return (end == 1 ? mMember1 : mMember2).mBaseClasses; }
};

std::vector<QarnString> Strings(std::initializer_list<const char*> list) {
    std::vector<QarnString> out;
    for (const char* s : list) out.emplace_back(s);
    return out;
}

class AssociationTest : public testenv::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_TRUE(kRegistered);
        mi_ = CIM_OwningJobElementProvider_Create_AssociationMI(B(), nullptr, nullptr);
        VyxCmpiProviderUtil::PushBroker(B());  // as inside a CIM call, for the direct calls
    }
    // Undoes SetUp in reverse: the broker it pushed is popped, and the MI is cleaned up before the
    // base fixture ends its environment.
    void TearDown() override {
        VyxCmpiProviderUtil::PopBroker();
        mi_->ft->cleanup(mi_, nullptr, 0);
        CoreTest::TearDown();
    }
    // Fetched anew for each use, since tests destroy the container to imitate a restart and a kept
    // pointer would then dangle.
    VyxCIMDataContainer* C() { return VyxCIMDataContainer::GetContainer(true); }
    VyxCIMClassInstances* Coll(const char* cls) { return C()->GetInstanceProvider(cls); }
    // The returned job reference is given back at once and the id alone is kept, so a test that
    // needs the job looks it up by id. Without an affected class and id the job gets an owning
    // link but no affected link.
    QarnString NewJob(JobType type, const char* owner, const char* ownerClass, const char* affectedClass = nullptr,
                      const char* affectedId = nullptr) {
        QarnString id;
        VyxCIMConcreteJob::CreateConcreteJob(owner, ownerClass, affectedClass, affectedId, type, id)->Release();
        return id;
    }
    // Paths an AssociatorNames / ReferenceNames request on CIM_OwningJobElement answers.
    std::vector<std::string> Names(bool associators, const CMPIObjectPath* source, const char* resultClass,
                                   const char* role, const char* resultRole = nullptr) {
        cmpibroker::ResultSink sink;
        CMPIStatus st = associators
                            ? mi_->ft->associatorNames(mi_, Ctx(), sink.cmpi(), source, nullptr, resultClass, role, resultRole)
                            : mi_->ft->referenceNames(mi_, Ctx(), sink.cmpi(), source, resultClass, role);
        // A request that matches nothing is still a success: it ends with CMPI_RC_OK and an empty
        // list, which several cases rely on.
        EXPECT_EQ(st.rc, CMPI_RC_OK);
        EXPECT_TRUE(sink.done());
        std::vector<std::string> out;
        for (auto& item : sink.items()) {
            const CMPIObjectPath* op = item.data().value.ref;
            out.push_back(NameSpace(op) + ":" + ClassName(op));
        }
        return out;
    }

    CMPIAssociationMI* mi_ = nullptr;
    cmpibroker::CallScope scope_;
};

TEST_F(AssociationTest, ServiceJobIsOwnedByItsService) {
    QarnString id = NewJob(JT_ServiceAPI, "APIService", "QARN_APIService");
    ASSERT_EQ(Coll("CIM_OwningJobElement")->GetCount(), 1);
    EXPECT_EQ(Coll("CIM_AffectedJobElement")->GetCount(), 0);
    // The typed zero picks the lookup by index. A bare 0 converts equally well to the const char*
    // of the lookup by key, and the call would be ambiguous.
    InstanceRef owning(Coll("CIM_OwningJobElement")->GetInstance(std::uint16_t{0}));
    EXPECT_EQ(std::string(owning->GetKeyString()),
              "OwnedElement[CIM_ConcreteJob " + std::string(id.c_str()) + "], OwningElement[QARN_APIService APIService]");

    CMPIObjectPath* job = Path("CIM_ConcreteJob", {{"InstanceID", id.c_str()}});
    CMPIObjectPath* service = Path("QARN_APIService", {{"Name", "APIService"}});
    // A null filter is not applied. role must name the end the source stands at, resultRole the
    // end that is returned: the service stands at OwningElement, so role OwnedElement finds
    // nothing, and neither does resultRole OwningElement, because the answer stands at the other
    // end.
    struct Case {
        const char* what;
        bool associators;
        const CMPIObjectPath* source;
        const char* resultClass;
        const char* role;
        const char* resultRole;
        std::vector<std::string> expected;
    } cases[] = {
        {"job to its owner", true, job, nullptr, nullptr, nullptr, {"root/zezudevar:QARN_APIService"}},
        {"owner to its job by a base class", true, service, "CIM_Job", nullptr, nullptr, {"root/zezudevar:CIM_ConcreteJob"}},
        {"job to owner by a service base", true, job, "cim_service", nullptr, nullptr, {"root/zezudevar:QARN_APIService"}},
        {"result class no end is", true, job, "CIM_LogicalDevice", nullptr, nullptr, {}},
        {"result role of the source's own end", true, service, nullptr, nullptr, "OwningElement", {}},
        {"role in other letter case", true, service, nullptr, "owningelement", nullptr, {"root/zezudevar:CIM_ConcreteJob"}},
        {"role of the other end", true, service, nullptr, "OwnedElement", nullptr, {}},
        {"references of the owner", false, service, nullptr, nullptr, nullptr, {"root/zezudevar:CIM_OwningJobElement"}},
        {"source that is no end", false, Path("QARN_APIService", {{"Name", "Other"}}), nullptr, nullptr, nullptr, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(c.associators, c.source, c.resultClass, c.role, c.resultRole), c.expected) << c.what;

    // References returns the association with one reference per end.
    cmpibroker::ResultSink sink;
    ASSERT_EQ(mi_->ft->references(mi_, Ctx(), sink.cmpi(), job, nullptr, nullptr, nullptr).rc, CMPI_RC_OK);
    ASSERT_EQ(sink.items().size(), 1u);
    const CMPIInstance* assoc = sink.items()[0].data().value.inst;
    // Both ends are present although the job was the source, and each reference carries its own
    // class's key: InstanceID for the job, Name for the service.
    CMPIData owned = Get(assoc, "OwnedElement"), owner = Get(assoc, "OwningElement");
    ASSERT_EQ(owned.type, CMPI_ref);
    ASSERT_EQ(owner.type, CMPI_ref);
    EXPECT_EQ(KeyText(owned.value.ref, "InstanceID"), id.c_str());
    EXPECT_EQ(KeyText(owner.value.ref, "Name"), "APIService");
}

// An instance's file path is made once for its key, and made again when the key changes: a link
// read from its file sets its ends after it was made, and each key names its own file.
TEST_F(AssociationTest, AFilePathFollowsTheKeyAsItIsNow) {
    TestAssociation link("QARN_APIService", "Antecedent", "one", "QARN_PhysicalPort", "Dependent", "port0");
    QarnString first, again, moved, name;
    link.GetClassInstanceFilePath(first);
    link.GetClassInstanceFilePath(again);
    EXPECT_EQ(again, first);
    // Replaces the key one by two at the end with this role, which changes the key string and so
    // the file name.
    link.SetMember("Antecedent", "QARN_APIService", "two");
    link.GetClassInstanceFilePath(moved);
    VyxCIMPersistenceObj::GetProcessedName(QarnString(link.GetKeyString()), name);
    EXPECT_EQ(std::string(moved.c_str()), std::string("QARN_TestAssociation") + name.c_str());
    EXPECT_NE(moved, first);
}

TEST_F(AssociationTest, EndsResolveInTheirNamespaceAndMatchOnlyWithTheirBases) {
    ASSERT_NE(C(), nullptr);
    // The ends live in different namespaces, root/PG_InterOp for the profile and root/zezudevar
    // for the service. The answer must carry the namespace of the end returned, not that of the
    // source.
    TestAssociation a("QARN_RegisteredProfile", "Antecedent", "profile", "QARN_APIService", "Dependent", "APIService");
    cmpibroker::ResultSink sink;
    CMPIObjectPath* out = nullptr;
    CMPIObjectPath* service = Path("QARN_APIService", {{"Name", "APIService"}});
    ASSERT_EQ(a.AssociatorNames(sink.cmpi(), service, nullptr, nullptr, nullptr, nullptr, out).rc, CMPI_RC_OK);
    EXPECT_EQ(NameSpace(out), "root/PG_InterOp");
    CMPIObjectPath* profile = Path("QARN_RegisteredProfile", {{"Name", "profile"}}, "root/PG_InterOp");
    ASSERT_EQ(a.AssociatorNames(sink.cmpi(), profile, nullptr, nullptr, nullptr, nullptr, out).rc, CMPI_RC_OK);
    EXPECT_EQ(NameSpace(out), "root/zezudevar");

    // Asked directly, an association answers CMPI_RC_ERR_FAILED when a filter excludes it, unlike
    // a request through the MI, which reports success with no results.
    EXPECT_EQ(a.AssociatorNames(sink.cmpi(), profile, nullptr, "CIM_Foo", nullptr, nullptr, out).rc, CMPI_RC_ERR_FAILED);
    // The class is matched without regard to case, and just the end of that class gains the base,
    // so end 1 stays empty.
    a.AddBaseClass("qarn_apiservice", "CIM_Foo");
    EXPECT_EQ(a.AssociatorNames(sink.cmpi(), profile, nullptr, "CIM_Foo", nullptr, nullptr, out).rc, CMPI_RC_OK);
    EXPECT_EQ(a.Bases(1), std::vector<QarnString>{});

    // An instance associated with itself is its first end; the second end is then the result.
    TestAssociation self("QARN_APIService", "A", "APIService", "QARN_APIService", "B", "APIService");
    // Both ends match the source. It is taken to stand at A, so asking for A as the result fails
    // and asking for B succeeds.
    EXPECT_EQ(self.AssociatorNames(sink.cmpi(), service, nullptr, nullptr, nullptr, "A", out).rc, CMPI_RC_ERR_FAILED);
    EXPECT_EQ(self.AssociatorNames(sink.cmpi(), service, nullptr, nullptr, nullptr, "B", out).rc, CMPI_RC_OK);

    // SetMember matches roles in exact case only, and always rebuilds the key string.
    self.SetMember("a", "QARN_PhysicalPort", "port0");
    // Lower-case a names no role, so the ends stay as they were.
    EXPECT_STREQ(self.GetKeyString(), "A[QARN_APIService APIService], B[QARN_APIService APIService]");
    self.SetMember("A", "QARN_PhysicalPort", "port0");
    EXPECT_STREQ(self.GetKeyString(), "A[QARN_PhysicalPort port0], B[QARN_APIService APIService]");

    // With three ends, a path whose third reference is missing is not this instance.
    TestAssociation three("QARN_APIService", "A", "APIService", "QARN_PhysicalPort", "B", "port0",
                          "QARN_RegisteredProfile", "C", "profile");
    CMPIObjectPath* own = nullptr;
    ASSERT_EQ(three.GetObjectPath("root/zezudevar", own).rc, CMPI_RC_OK);
    EXPECT_TRUE(three.IsThisInstance(own));
    // Receives two of the three references from a path that does match, so the missing C is the
    // one difference.
    CMPIObjectPath* partial = Path("QARN_TestAssociation");
    for (const char* role : {"A", "B"}) {
        CMPIData d = own->ft->getKey(own, role, nullptr);
        partial->ft->addKey(partial, role, &d.value, d.type);
    }
    EXPECT_FALSE(three.IsThisInstance(partial));
}

TEST_F(AssociationTest, AffectedElementKeepsItsBaseClassesAcrossARestart) {
    QarnString id = NewJob(JT_PhysicalPortConfig, "PortCfg", "QARN_PhysicalPortConfigurationService",
                           "QARN_PhysicalPort", "port0");
    const auto expected = Strings({"CIM_PhysicalConnector", "CIM_PhysicalElement", "CIM_ManagedSystemElement",
                                   "CIM_ManagedElement"});
    // The container is destroyed after the loop body, so the first round sees the objects as
    // created and the second sees them read back from their files. The references taken in the
    // body have gone out of scope by then.
    for (int run = 0; run < 2; ++run, VyxCIMDataContainer::DestroyContainer() /* restart */) {
        ASSERT_EQ(Coll("CIM_AffectedJobElement")->GetCount(), 1) << run;
        InstanceRef inst(Coll("CIM_AffectedJobElement")->GetInstance(std::uint16_t{0}));
        // The collection returns a general instance type; the cast gives access to ElementClass
        // and proves that the reload made the right class.
        auto* affected = dynamic_cast<VyxCIMAffectedJobElement*>(inst.get());
        ASSERT_NE(affected, nullptr);
        EXPECT_EQ(affected->ElementClass(), "QARN_PhysicalPort");
        // Link 2 is reached by the port's bases, never by a logical-element class.
        CMPIObjectPath* job = Path("CIM_ConcreteJob", {{"InstanceID", id.c_str()}});
        cmpibroker::ResultSink sink;
        CMPIObjectPath* out = nullptr;
        for (const QarnString& base : expected)
            EXPECT_EQ(affected->AssociatorNames(sink.cmpi(), job, nullptr, base.c_str(), nullptr, nullptr, out).rc,
                      CMPI_RC_OK) << base.c_str();
        EXPECT_EQ(affected->AssociatorNames(sink.cmpi(), job, nullptr, "CIM_LogicalElement", nullptr, nullptr, out).rc,
                  CMPI_RC_ERR_FAILED);
        InstanceRef own(Coll("CIM_OwningJobElement")->GetInstance(std::uint16_t{0}));
        auto* owning = dynamic_cast<VyxCIMOwningJobElement*>(own.get());
        EXPECT_EQ(owning->ElementClass(), "QARN_PhysicalPortConfigurationService");
        EXPECT_NE(std::string(owning->GetKeyString()).find("OwningElement[QARN_PhysicalPortConfigurationService PortCfg]"),
                  std::string::npos);
    }
}

TEST_F(AssociationTest, AssociationsLiveAsLongAsTheirJob) {
    QarnString id = NewJob(JT_ServiceAPI, "APIService", "QARN_APIService", "QARN_PhysicalPort", "port0");
    {
        InstanceRef inst(Coll("CIM_ConcreteJob")->GetInstance(id.c_str()));
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
        job->SetJobState(JS_Completed, ES_NoError);
        job->Serialize();
    }
    // The test clock has not moved since the job was completed, so this is the time its expiry
    // counts from.
    const std::uint64_t end = gNow;

    // The records: three strings, versions 101 and 0xFFFFFFFF.
    QarnString payload, owningPath, affectedPath;
    {
        // The paths are taken while the instances exist, since they are needed after both have
        // been dropped.
        InstanceRef owning(Coll("CIM_OwningJobElement")->GetInstance(std::uint16_t{0}));
        owning->GetClassInstanceFilePath(owningPath);
        InstanceRef affected(Coll("CIM_AffectedJobElement")->GetInstance(std::uint16_t{0}));
        affected->GetClassInstanceFilePath(affectedPath);
    }
    EXPECT_TRUE(VyxCIMPersistenceObj::GetFileBuffer(owningPath, 101, payload));
    // The version asked for must equal the stored one; 102 is refused for a record of version 101.
    EXPECT_FALSE(VyxCIMPersistenceObj::GetFileBuffer(owningPath, 102, payload));
    EXPECT_TRUE(VyxCIMPersistenceObj::GetFileBuffer(affectedPath, 0xFFFFFFFF, payload));
    // payload now holds the affected record, the last one read with success. ReadProperty moves at
    // past each string, so at must equal the payload length after three: job id, element key and
    // element class.
    std::uint32_t at = 0;
    QarnString f1, f2, f3;
    ASSERT_TRUE(VyxCIMPersistenceObj::ReadProperty(&payload, at, f1) && VyxCIMPersistenceObj::ReadProperty(&payload, at, f2) &&
                VyxCIMPersistenceObj::ReadProperty(&payload, at, f3));
    EXPECT_EQ(f1, id);
    EXPECT_EQ(f2, "port0");
    EXPECT_EQ(f3, "QARN_PhysicalPort");
    EXPECT_EQ(at, static_cast<std::uint32_t>(payload.GetLength()));

    // The limit itself still counts as alive: 300000000 after the end keeps the links, and one
    // unit more drops them.
    gNow = end + 300000000;  // not yet expired: survives re-enumeration
    for (const char* cls : {"CIM_OwningJobElement", "CIM_AffectedJobElement"}) {
        // Makes the next GetCount enumerate again, which is when expired links are dropped.
        Coll(cls)->SetPendingEnum();
        EXPECT_EQ(Coll(cls)->GetCount(), 1) << cls;
    }
    gNow = end + 300000001;  // expired: dropped with its file, although the job is still held
    for (const char* cls : {"CIM_OwningJobElement", "CIM_AffectedJobElement"}) {
        Coll(cls)->SetPendingEnum();
        EXPECT_EQ(Coll(cls)->GetCount(), 0) << cls;
    }
    // The files go by the provider's remover, not by the call that dropped them.
    EXPECT_TRUE(dropped_files::WaitUntilNonePending(std::chrono::seconds(120)));
    EXPECT_FALSE(std::filesystem::exists(Store() / owningPath.c_str()));
    EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_OwningJobElement.bin"));
}

TEST_F(AssociationTest, AssociationOfAMissingOrOutdatedJobIsDroppedAtLoad) {
    QarnString id = NewJob(JT_ServiceAPI, "APIService", "QARN_APIService", "QARN_PhysicalPort", "port0");
    QarnString jobPath, owningPath;
    {
        InstanceRef job(Coll("CIM_ConcreteJob")->GetInstance(id.c_str()));
        job->GetClassInstanceFilePath(jobPath);
        InstanceRef owning(Coll("CIM_OwningJobElement")->GetInstance(std::uint16_t{0}));
        owning->GetClassInstanceFilePath(owningPath);
    }
    // With the container gone, the next Coll call starts from the files, including the one altered
    // below.
    VyxCIMDataContainer::DestroyContainer();
    // An owning record written by an older class version (100) is refused.
    std::string bytes = testenv::ReadFile(Store() / owningPath.c_str());
    // Offset 8 holds the low byte of the record's version, so 101 becomes 100 and nothing else
    // changes.
    bytes[8] = 100;
    testenv::WriteFile(Store() / owningPath.c_str(), bytes);
    EXPECT_EQ(Coll("CIM_OwningJobElement")->GetCount(), 0);
    // The affected link has a record of its own, which was not touched, so it still loads.
    EXPECT_EQ(Coll("CIM_AffectedJobElement")->GetCount(), 1);
    // Destroyed again before the job file goes, so that the link is loaded afresh and finds no
    // job, although its own record is still there.
    VyxCIMDataContainer::DestroyContainer();
    std::filesystem::remove(Store() / jobPath.c_str());  // the job's file went missing
    EXPECT_EQ(Coll("CIM_AffectedJobElement")->GetCount(), 0);
    EXPECT_EQ(Coll("CIM_ConcreteJob")->GetCount(), 0);
}

}  // namespace
