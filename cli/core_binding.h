#pragma once
// Binding to libqvucore. The program is never linked against the core: every source file that
// calls it holds its own handle, opened during static initialization, and resolves each entry
// point by name right before the call, so a core that lacks an entry point only fails that call.
#include <dlfcn.h>

#include "core/include/qvuapi.h"

namespace qvucli {

// Bare file name: the dynamic loader's search path (LD_LIBRARY_PATH, the program's run-time
// path $ORIGIN/../lib, the system directories) decides which file is loaded.
inline constexpr const char* kCoreLibrary = "libqvucore.so";

namespace {
// One handle per source file (internal linkage); never closed.
void* const hinstLib = dlopen(kCoreLibrary, RTLD_LAZY);

template <typename Fn>
Fn ResolveCore(const char* name) {
  return hinstLib ? reinterpret_cast<Fn>(dlsym(hinstLib, name)) : nullptr;
}
}  // namespace

}  // namespace qvucli

// Typed lookup of an entry point of the core; decltype does not reference the symbol.
#define QVU_CORE_ENTRY(name) ::qvucli::ResolveCore<decltype(&name)>(#name)
