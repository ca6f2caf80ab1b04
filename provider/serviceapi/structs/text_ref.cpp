/*
 * A process-wide, mutex-guarded map from 32-bit references to heap copies of texts; each copy
 * lives from its store until its release.
 */
#include "provider/serviceapi/structs/text_ref.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace qvu::structs {
namespace {

struct Store {
    std::mutex lock;
    std::map<uint32_t, std::unique_ptr<char[]>> texts;
    uint32_t next = 1;
};

Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

uint32_t StoreTextRef(const char* text, size_t length) {
    // The extra byte, zeroed by `()`, ends the text; a null `text` gives only zero bytes.
    std::unique_ptr<char[]> copy(new char[length + 1]());
    if (text != nullptr) std::memcpy(copy.get(), text, length);
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    while (s.next == 0 || s.texts.count(s.next) != 0) ++s.next;  // 0 stays the null reference
    // After 0xFFFFFFFF this wraps to 0, which the next store's loop skips.
    uint32_t ref = s.next++;
    s.texts.emplace(ref, std::move(copy));
    return ref;
}

const char* TextOfRef(uint32_t ref) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.texts.find(ref);
    // The pointer outlives the lock but dies with ReleaseTextRef.
    return it == s.texts.end() ? nullptr : it->second.get();
}

void ReleaseTextRef(uint32_t ref) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.lock);
    s.texts.erase(ref);
}

}  // namespace qvu::structs
