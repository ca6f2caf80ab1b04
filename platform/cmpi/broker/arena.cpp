#include "platform/cmpi/broker/arena.h"

#include <vector>

namespace cmpibroker {
namespace {
thread_local Arena* tCurrent = nullptr;
}

Arena::~Arena() {
  // Destroying one object may release others (their owned parts are not arena members, but a
  // provider could release arena objects from a destructor path); take a snapshot first.
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(entries_);
    index_.clear();
  }
  for (const Entry& e : entries) e.destroy(e.object);
}

size_t Arena::Find(void* object) const {
  if (!index_.empty()) {
    const auto it = index_.find(object);
    return it == index_.end() ? entries_.size() : it->second;
  }
  for (size_t i = entries_.size(); i-- > 0;) {  // the latest objects are released first
    if (entries_[i].object == object) return i;
  }
  return entries_.size();
}

void Arena::Adopt(void* object, Destroyer destroy) {
  std::lock_guard lock(mutex_);
  if (Find(object) != entries_.size()) return;  // held already: one destroyer only
  if (entries_.empty()) entries_.reserve(16);
  entries_.push_back({object, destroy});
  if (!index_.empty()) {
    index_.emplace(object, entries_.size() - 1);
  } else if (entries_.size() > kIndexFrom) {
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].object, i);
  }
}

bool Arena::Forget(void* object) {
  std::lock_guard lock(mutex_);
  const size_t at = Find(object);
  if (at == entries_.size()) return false;
  // The last entry takes the freed place.
  entries_[at] = entries_.back();
  if (!index_.empty()) {
    index_[entries_[at].object] = at;
    index_.erase(object);
  }
  entries_.pop_back();
  return true;
}

size_t Arena::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

Arena* CurrentArena() { return tCurrent; }

CallScope::CallScope() : previous_(tCurrent) { tCurrent = &arena_; }

CallScope::~CallScope() { tCurrent = previous_; }

Arena& DetachedArena() {
  static Arena* arena = new Arena();  // never destroyed: providers may still hold objects at exit
  return *arena;
}

}  // namespace cmpibroker
