#pragma once
// Ownership of broker-made objects. Objects the broker hands out during a call belong to that
// call's arena and are freed when the call ends; clones belong to whoever cloned them.
#include <mutex>
#include <unordered_map>

namespace cmpibroker {

using Destroyer = void (*)(void* object);

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  void Adopt(void* object, Destroyer destroy);
  // Forgets an object that its owner released early; false when the arena never held it.
  bool Forget(void* object);
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<void*, Destroyer> objects_;
};

// The arena of the call in progress on this thread; null outside calls.
Arena* CurrentArena();

// Makes a fresh arena current for its lifetime (nested scopes stack), freeing its objects on exit.
class CallScope {
 public:
  CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope();
  Arena& arena() { return arena_; }

 private:
  Arena arena_;
  Arena* previous_;
};

// Objects made while no call is in progress (e.g. on a provider's own thread) live here until
// the process ends, unless released.
Arena& DetachedArena();

}  // namespace cmpibroker
