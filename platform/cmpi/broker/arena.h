#pragma once
// Ownership of broker-made objects. Objects the broker hands out during a call belong to that
// call's arena and are freed when the call ends; clones belong to whoever cloned them.
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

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
  struct Entry {
    void* object;
    Destroyer destroy;
  };
  // A call's arena holds about a dozen objects, found faster by a scan than through a hash
  // table built for each call; an arena that grows past this (the detached one may) is indexed.
  static constexpr size_t kIndexFrom = 32;
  size_t Find(void* object) const;  // position in entries_, or entries_.size()

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::unordered_map<void*, size_t> index_;  // object -> position, once indexed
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
