#pragma once
// Kind keywords and the adapter classes they create. The adapter layers register their classes
// here, so the registry creates them without knowing them.
#include <string>

class CNAAdapter;

using CNAAdapterCreator = CNAAdapter* (*)(const std::wstring& kind);
// Handler of the host operations (28, 29) that belong to no port.
using HostOperationHandler = int (*)(unsigned long operation, void* input, void* output);

void RegisterCNAAdapterKind(const std::wstring& keyword, CNAAdapterCreator creator);
void UnregisterCNAAdapterKind(const std::wstring& keyword);
// A new object of the class registered for the keyword (exact match), or null.
CNAAdapter* CreateRegisteredCNAAdapter(const std::wstring& keyword);

void RegisterHostOperationHandler(HostOperationHandler handler);  // null removes it
HostOperationHandler GetHostOperationHandler();

// Registers a class for a keyword at load time: `static CNAAdapterKindRegistrar r(L"zwois", fn);`
struct CNAAdapterKindRegistrar {
  CNAAdapterKindRegistrar(const wchar_t* keyword, CNAAdapterCreator creator) {
    RegisterCNAAdapterKind(keyword, creator);
  }
};
