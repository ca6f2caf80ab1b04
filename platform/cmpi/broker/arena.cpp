#include "arena.h"

#include <vector>

namespace cmpibroker {
namespace {
thread_local Arena* tCurrent = nullptr;
}

Arena::~Arena() {
  // Destroying one object may release others (their owned parts are not arena members, but a
  // provider could release arena objects from a destructor path); take a snapshot first.
  std::unordered_map<void*, Destroyer> objects;
  {
    std::lock_guard lock(mutex_);
    objects.swap(objects_);
  }
  for (auto& [object, destroy] : objects) destroy(object);
}

void Arena::Adopt(void* object, Destroyer destroy) {
  std::lock_guard lock(mutex_);
  objects_.emplace(object, destroy);
}

bool Arena::Forget(void* object) {
  std::lock_guard lock(mutex_);
  return objects_.erase(object) != 0;
}

size_t Arena::Size() const {
  std::lock_guard lock(mutex_);
  return objects_.size();
}

Arena* CurrentArena() { return tCurrent; }

CallScope::CallScope() : previous_(tCurrent) { tCurrent = &arena_; }

CallScope::~CallScope() { tCurrent = previous_; }

Arena& DetachedArena() {
  static Arena* arena = new Arena();  // never destroyed: providers may still hold objects at exit
  return *arena;
}

}  // namespace cmpibroker
