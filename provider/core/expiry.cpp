#include "provider/core/expiry.h"

#include <map>
#include <mutex>

#include "provider/core/dropped_files.h"

namespace expiry {

namespace {
// A leaf lock: held only to add or take dates, never while another lock is taken.
struct Told {
    std::mutex lock;
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::string>>> byClass;
};
Told& TheTold() {
    static Told told;
    return told;
}
}  // namespace

void Due(std::uint64_t at, const char* cls, const char* key) {
    if (at == 0) return;  // a date dropped to never: its stale index entry is found stale at the front
    {
        Told& told = TheTold();
        std::lock_guard<std::mutex> hold(told.lock);
        told.byClass[cls ? cls : ""].emplace_back(at, key ? key : "");
    }
    dropped_files::SweepBy(at);
}

std::vector<std::pair<std::uint64_t, std::string>> TakeTold(const char* cls) {
    std::vector<std::pair<std::uint64_t, std::string>> taken;
    Told& told = TheTold();
    std::lock_guard<std::mutex> hold(told.lock);
    auto it = told.byClass.find(cls ? cls : "");
    if (it != told.byClass.end()) taken.swap(it->second);
    return taken;
}

}  // namespace expiry
