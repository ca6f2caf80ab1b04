// Persistence files are outside input: anything may lie in the store after a crash or by hand.
// Feeds the bytes as an instance file and as a key file through the readers and the job record.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "provider/core/concrete_job.h"
#include "provider/core/persistence_obj.h"

namespace {

// A private store for the whole run, removed at exit (kept alive until then on purpose).
const std::string& StoreRoot() {
    static const std::string* root = [] {
        char tmpl[] = "/tmp/qvu-fuzz-store-XXXXXX";
        auto* r = new std::string(mkdtemp(tmpl));
        setenv("QVU_SYSROOT", r->c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(StoreRoot()); });
        return r;
    }();
    return *root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string dir = StoreRoot() + "/QARN/Ethernet/CIM_ConcreteJob";
    static bool made = [&] {
        QarnString p("CIM_ConcreteJob/x");
        VyxCIMPersistenceObj::ProcessFilePath(p);
        return true;
    }();
    (void)made;
    std::ofstream(dir + "/f", std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

    QarnString payload;
    if (VyxCIMPersistenceObj::GetFileBuffer(QarnString("CIM_ConcreteJob/f"), payload)) {
        std::uint32_t at = 0;
        QarnString item;
        while (VyxCIMPersistenceObj::GetBufferNextItem(&payload, at, item)) VyxCIMPersistenceObj::IsSafeRelativePath(item);
    }
    // The record reader must refuse, not overrun, whatever the payload holds; the CRC is checked
    // first, so the raw bytes also go to the job reader directly.
    QarnString record(std::string(reinterpret_cast<const char*>(data), size));
    VyxCIMConcreteJob job("", "", static_cast<JobType>(0));
    job.Deserialize(&record);
    unlink((dir + "/f").c_str());
    return 0;
}
