// Jobs on disk under faults: a damaged key file, instance files that no key file lists, writes
// that fail because the disk is full, and a job's end as its file holds it when a reader sees it.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "provider/core/tests/cmpi_helpers.h"
#include "provider/core/concrete_job.h"
#include "provider/core/dropped_files.h"
#include "src/common/testing/file_size_limit.h"
#include "provider/core/tests/test_env.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

class JobStoreTest : public testenv::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        testenv::CatchLog();
    }
    void TearDown() override {
        testenv::ReleaseLog();
        CoreTest::TearDown();
    }
    VyxCIMClassInstances* Collection(const char* cls) {
        VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(true);
        return c ? c->GetInstanceProvider(cls) : nullptr;
    }
    // A port-configuration job (it has both associations); its id.
    std::string NewJob(const char* port = "p1") {
        if (!Collection("CIM_ConcreteJob")) return "<no container>";
        QarnString id;
        InstanceRef job(VyxCIMConcreteJob::CreateConcreteJob("Svc", "QARN_PortService", "QARN_PhysicalPort", port,
                                                             JT_PhysicalPortConfig, id));
        return job ? id.c_str() : "";
    }
    Texts Keys(const char* cls) {
        std::vector<QarnString> keys;
        Collection(cls)->GetInstanceKeys(keys);
        Texts out;
        for (const QarnString& k : keys) out.push_back(k.c_str());
        return out;
    }
    // Relative paths of the files of one class's folder, leftovers included.
    Texts Folder(const char* cls) {
        Texts out;
        if (!fs::exists(Store() / cls)) return out;
        for (const auto& e : fs::recursive_directory_iterator(Store() / cls))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), Store()).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The items of a key file; a single "<unreadable>" when it fails its checks.
    Texts Listed(const char* keyFile) {
        QarnString payload, item;
        if (!VyxCIMPersistenceObj::GetFileBuffer(QarnString(keyFile), payload)) return {"<unreadable>"};
        Texts out;
        std::uint32_t at = 0;
        while (VyxCIMPersistenceObj::GetBufferNextItem(&payload, at, item)) out.push_back(item.c_str());
        return out;
    }
    static std::string FileOf(const std::string& jobId) {
        VyxCIMConcreteJob job(jobId.c_str(), "", JT_PhysicalPortConfig);
        QarnString path;
        job.GetClassInstanceFilePath(path);
        return path.c_str();
    }
};

TEST_F(JobStoreTest, ADamagedKeyFileIsRebuiltFromItsFolder) {
    const Texts ids{NewJob("p1"), NewJob("p2"), NewJob("p3")};
    ASSERT_EQ(Keys("CIM_ConcreteJob"), ids);
    VyxCIMDataContainer::DestroyContainer();
    // One flipped byte in the list of job files.
    std::string bytes = testenv::ReadFile(Store() / "CIM_ConcreteJob.bin");
    bytes[bytes.size() - 3] ^= 0x20;
    testenv::WriteFile(Store() / "CIM_ConcreteJob.bin", bytes);
    testenv::gNow += 1000;

    EXPECT_EQ(Keys("CIM_ConcreteJob"), ids);
    // The jobs were New when the provider went away: they read back as ended unexpectedly.
    InstanceRef job(Collection("CIM_ConcreteJob")->GetInstance(ids[1].c_str()));
    ASSERT_NE(dynamic_cast<VyxCIMConcreteJob*>(job.get()), nullptr);
    EXPECT_EQ(dynamic_cast<VyxCIMConcreteJob*>(job.get())->GetJobState(), JS_Exception);
    // The key file lists the jobs again, and their associations are kept with them.
    EXPECT_EQ(Listed("CIM_ConcreteJob.bin"), (Texts{FileOf(ids[0]), FileOf(ids[1]), FileOf(ids[2])}));
    EXPECT_EQ(Keys("CIM_OwningJobElement").size(), 3u);
    EXPECT_EQ(Keys("CIM_AffectedJobElement").size(), 3u);
    const Texts log = testenv::LoggedLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("CIM_ConcreteJob.bin is damaged"), std::string::npos) << log[0];
}

TEST_F(JobStoreTest, FilesThatNoKeyFileListsAreSweptAtStart) {
    struct Case {
        const char* what;
        bool removeKeyFile;
        bool keptJob;
    } cases[] = {
        {"key file intact", false, true},
        {"key file absent: nothing was stored", true, false},
    };
    for (const Case& c : cases) {
        const std::string kept = NewJob();
        VyxCIMDataContainer::DestroyContainer();
        // A job file written just before a kill, never listed, and a temporary file of a write
        // that was cut short.
        VyxCIMConcreteJob orphan("QARN:ConcreteJob_Svc_orphan", "ConcreteJob for Svc", JT_PhysicalPortConfig);
        ASSERT_EQ(orphan.Serialize(), 0);
        testenv::WriteFile(Store() / (FileOf(kept) + ".a1B2c3"), "half");
        // Temporary copies of key files left by kills mid-write; a file of another name stays.
        for (const char* copy : {"CIM_ConcreteJob.bin.Xy12Zq", "CIM_OwningJobElement.bin.000aZ9"})
            testenv::WriteFile(Store() / copy, std::string(4096, 'k'));
        testenv::WriteFile(Store() / "CIM_ConcreteJob.bin.notes", "kept");
        if (c.removeKeyFile) fs::remove(Store() / "CIM_ConcreteJob.bin");

        const Texts expected = c.keptJob ? Texts{kept} : Texts{};
        EXPECT_EQ(Keys("CIM_ConcreteJob"), expected) << c.what;
        EXPECT_EQ(Keys("CIM_OwningJobElement").size(), c.keptJob ? 1u : 0u) << c.what;
        // The swept files go by the provider's remover.
        EXPECT_TRUE(dropped_files::WaitUntilNonePending(std::chrono::seconds(120))) << c.what;
        EXPECT_EQ(Folder("CIM_ConcreteJob"), c.keptJob ? Texts{FileOf(kept)} : Texts{}) << c.what;
        EXPECT_FALSE(fs::exists(Store() / "CIM_ConcreteJob.bin.Xy12Zq")) << c.what;
        EXPECT_FALSE(fs::exists(Store() / "CIM_OwningJobElement.bin.000aZ9")) << c.what;
        EXPECT_TRUE(fs::exists(Store() / "CIM_ConcreteJob.bin.notes")) << c.what;
        VyxCIMDataContainer::DestroyContainer();
        fs::remove_all(Store());
    }
}

TEST_F(JobStoreTest, AWriteThatFailsEndsTheJobWithAnErrorAndKeepsTheOldFile) {
    const std::string id = NewJob();
    InstanceRef ref(Collection("CIM_ConcreteJob")->GetInstance(id.c_str()));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(ref.get());
    ASSERT_NE(job, nullptr);
    job->SetJobState(JS_Running, ES_NoError);
    ASSERT_EQ(job->Serialize(), 0);
    const std::string stored = testenv::ReadFile(Store() / FileOf(id));
    const std::string keyFile = testenv::ReadFile(Store() / "CIM_ConcreteJob.bin");

    int written;
    std::string refused;
    {
        qvutest::FileSizeLimit full;
        job->SetJobState(JS_Completed, ES_NoError);
        written = job->Serialize();
        // A new job cannot be stored either: it is not made.
        refused = NewJob("p2");
    }
    EXPECT_NE(written, 0);
    EXPECT_EQ(refused, "");
    EXPECT_EQ(job->GetJobState(), JS_Exception);
    cmpibroker::CallScope scope;
    CMPIInstance* ci =
        cmpitest::B()->eft->newInstance(cmpitest::B(), cmpitest::Path("CIM_ConcreteJob"), nullptr);
    ASSERT_TRUE(job->FillInstanceProperties("root/zezudevar", nullptr, ci));
    EXPECT_EQ(cmpitest::Get(ci, "ErrorCode").value.uint16, 1);
    EXPECT_EQ(cmpitest::Text(cmpitest::Get(ci, "JobStatus")), "Job could not be stored: the job's file could not be written.");
    // The job has ended: what its worker reports later does not change that.
    job->SetJobState(JS_Completed, ES_NoError);
    job->SetJobStatus("done");
    EXPECT_EQ(job->GetJobState(), JS_Exception);

    // The files on disk are the old ones, whole; no half-written file is left.
    EXPECT_EQ(testenv::ReadFile(Store() / FileOf(id)), stored);
    EXPECT_EQ(testenv::ReadFile(Store() / "CIM_ConcreteJob.bin"), keyFile);
    EXPECT_EQ(Folder("CIM_ConcreteJob"), Texts{FileOf(id)});
    EXPECT_EQ(Keys("CIM_ConcreteJob"), Texts{id});
    EXPECT_EQ(Keys("CIM_OwningJobElement").size(), 1u);
    const Texts log = testenv::LoggedLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("cannot write " + (Store() / FileOf(id)).string()), std::string::npos) << log[0];
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.find(id + ": the job's file could not be written") != std::string::npos;
    }));
}

// What a job's file says of its end: state, error code and status text.
struct FileSays {
    std::uint16_t state = 0, error = 0;
    std::string status;
    bool operator==(const FileSays&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const FileSays& f) {
        return out << "state " << f.state << ", error " << f.error << ", \"" << f.status << "\"";
    }
};

FileSays ReadJobFile(const std::string& relativePath) {
    QarnString payload, text;
    FileSays says;
    if (!VyxCIMPersistenceObj::GetFileBuffer(QarnString(relativePath.c_str()), VyxCIMConcreteJob::kClassVersion, payload))
        return {0, 0, "<unreadable>"};
    using P = VyxCIMPersistenceObj;
    std::uint32_t at = 0;
    std::uint64_t u64 = 0;
    std::uint16_t percent = 0;
    bool flag = false;
    if (!(P::ReadProperty(&payload, at, text) && P::ReadProperty(&payload, at, text) &&
          P::ReadProperty(&payload, at, says.state) && P::ReadProperty(&payload, at, u64) &&
          P::ReadProperty(&payload, at, u64) && P::ReadProperty(&payload, at, u64) &&
          P::ReadProperty(&payload, at, percent) && P::ReadProperty(&payload, at, flag) &&
          P::ReadProperty(&payload, at, u64) && P::ReadProperty(&payload, at, says.error) &&
          P::ReadProperty(&payload, at, text) && P::ReadProperty(&payload, at, text)))
        return {0, 0, "<short>"};
    says.status = text.c_str();
    return says;
}

bool Ended(JobState state) { return state == JS_Completed || state == JS_Terminated || state == JS_Exception; }

// A reader that sees a job's end and reads its file at that moment finds the end there, status
// with it (a crash then loses nothing), whichever way the worker ends it; the worker's own write
// after that is left out. An end whose file cannot be written shows as an error saying so.
TEST_F(JobStoreTest, AJobShowsItsEndOnlyOnceItsFileHoldsIt) {
    using Finish = std::function<void(VyxCIMConcreteJob&)>;
    struct Case {
        const char* what;
        Finish finish;
        FileSays expected;
    } cases[] = {
        {"completed", [](VyxCIMConcreteJob& j) { j.SetJobStatus("all done"); j.SetJobState(JS_Completed, ES_NoError); },
         {JS_Completed, 0, "all done"}},
        {"terminated, dated by its worker",
         [](VyxCIMConcreteJob& j) { j.SetJobState(JS_Terminated, ES_NoError, testenv::gNow.load()); },
         {JS_Terminated, 0, "step 1"}},
        {"failed with the operation's code",
         [](VyxCIMConcreteJob& j) { j.SetJobStatus("refused"); j.SetJobState(JS_Exception, 29, "refused"); },
         {JS_Exception, 29, "refused"}},
    };
    for (const Case& c : cases) {
        const std::string id = NewJob();
        InstanceRef ref(Collection("CIM_ConcreteJob")->GetInstance(id.c_str()));
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(ref.get());
        ASSERT_NE(job, nullptr) << c.what;
        job->SetJobState(JS_Running, ES_NoError);
        job->SetJobStatus("step 1");
        ASSERT_EQ(job->Serialize(), 0) << c.what;
        FileSays seen;
        std::thread reader([&] {
            while (!Ended(job->GetJobState())) std::this_thread::yield();
            seen = ReadJobFile(FileOf(id));
        });
        testenv::gNow += 1000;
        c.finish(*job);
        reader.join();
        EXPECT_EQ(seen, c.expected) << c.what << ": the file as the end showed";
        EXPECT_EQ(ReadJobFile(FileOf(id)), c.expected) << c.what;
    }

    const std::string id = NewJob("p9");
    InstanceRef ref(Collection("CIM_ConcreteJob")->GetInstance(id.c_str()));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(ref.get());
    ASSERT_NE(job, nullptr);
    job->SetJobState(JS_Running, ES_NoError);
    ASSERT_EQ(job->Serialize(), 0);
    {
        qvutest::FileSizeLimit full;
        job->SetJobState(JS_Completed, ES_NoError);
        EXPECT_EQ(job->GetJobState(), JS_Exception);
        EXPECT_EQ(std::string(job->GetJobStatus().c_str()), "Job could not be stored: the job's file could not be written.");
    }
    EXPECT_EQ(ReadJobFile(FileOf(id)).state, JS_Running);  // the old file, whole
}

}  // namespace
