#pragma once
// Entry points of the loaded HBA API library, looked up by name at each use.
#include <dlfcn.h>

#include "core/fcoe/fcoe_adapter.h"

template <class Fn>
Fn ResolveHBAEntryPoint(const char* name) {
  if (!FCoEAdapter::ms_hHBALib) return nullptr;
  return reinterpret_cast<Fn>(dlsym(FCoEAdapter::ms_hHBALib, name));
}
