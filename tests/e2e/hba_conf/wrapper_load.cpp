// The HBA API wrapper alone: loads every vendor library /etc/hba.conf names, as it reads the
// file, and frees them. Tests run it as the oracle of what a configuration file makes it load.
#include <dlfcn.h>

#include <cstdio>

int main() {
  void* wrapper = dlopen("libHBAAPI.so", RTLD_NOW);
  if (!wrapper) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  using Call = unsigned (*)();
  const auto load = reinterpret_cast<Call>(dlsym(wrapper, "HBA_LoadLibrary"));
  const auto free = reinterpret_cast<Call>(dlsym(wrapper, "HBA_FreeLibrary"));
  if (!load || !free) return 2;
  std::printf("HBA_LoadLibrary: %u\n", load());
  free();
  return 0;
}
