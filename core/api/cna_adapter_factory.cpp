/*
 * Keeps one process-wide table from kind keyword to creator function, plus a single handler for
 * host operations. Registration and lookup go through the same mutex, so they may come from
 * different threads. The registry hands out new objects and keeps no pointer to them.
 */
#include "core/api/cna_adapter_factory.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::wstring, CNAAdapterCreator> kinds;
  HostOperationHandler hostHandler = nullptr;
};

// Built on first use: registrars of other translation units may run before this one's statics.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterCNAAdapterKind(const std::wstring& keyword, CNAAdapterCreator creator) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Registering a keyword again replaces its earlier creator.
  r.kinds[keyword] = creator;
}

void UnregisterCNAAdapterKind(const std::wstring& keyword) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.kinds.erase(keyword);
}

CNAAdapter* CreateRegisteredCNAAdapter(const std::wstring& keyword) {
  CNAAdapterCreator creator = nullptr;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.kinds.find(keyword);
    if (it != r.kinds.end()) creator = it->second;
  }
  // The creator runs after the lock is released, because it may call back into the registry and
  // std::mutex cannot be locked twice by one thread.
  return creator ? creator(keyword) : nullptr;
}

void RegisterHostOperationHandler(HostOperationHandler handler) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.hostHandler = handler;
}

HostOperationHandler GetHostOperationHandler() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.hostHandler;
}
