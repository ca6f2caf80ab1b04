// The step test's writer: replaces one instance file under QVU_SYSROOT and ends the process at the
// step of the replacement given (instance_file::Step as a number), as a crash there would.
// Usage: instance_file_replacer STEP RELATIVE_PATH TEXT; exits 0 at the step, 1 if it never came.
#include <unistd.h>

#include <cstdlib>

#include "provider/core/instance_file.h"
#include "provider/core/persistence_obj.h"

namespace {
int gEndAt = -1;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    gEndAt = std::atoi(argv[1]);
    instance_file::SetStepHook([](instance_file::Step step, const char*) {
        if (static_cast<int>(step) == gEndAt) _exit(0);
    });
    VyxCIMPersistenceObj obj;
    obj.Serialize(QarnString(argv[3]), QarnString(argv[2]), 1);
    return 1;
}
