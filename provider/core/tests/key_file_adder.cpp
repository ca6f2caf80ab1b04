// The kill test's writer: adds numbered instances to the stored collection under QVU_SYSROOT and
// prints each number once its add has returned, until it is killed.
#include <cstdio>
#include <string>

#include "provider/core/tests/stored_collection.h"

int main() {
    storedtest::StoredCollection collection;
    collection.EnumIfNeeded();
    for (unsigned i = 0;; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "k%06u", i);
        auto* inst = new storedtest::StoredInstance(key);
        if (inst->Serialize() != 0) return 1;
        if (!collection.AddInstance(inst)) return 1;
        std::printf("%s\n", key);
        std::fflush(stdout);
    }
}
