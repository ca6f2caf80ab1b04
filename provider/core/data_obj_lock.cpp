#include "provider/core/data_obj_lock.h"

#include <map>
#include <mutex>
#include <utility>

#include "provider/core/data_container.h"

namespace {

// Named holds by object name, with the token of the hold they name; a leaf lock.
std::mutex gHoldersLock;
std::map<QarnStringT<char>, std::pair<std::uint64_t, QarnStringT<char>>>& Holders() {
    static auto* holders = new std::map<QarnStringT<char>, std::pair<std::uint64_t, QarnStringT<char>>>;
    return *holders;
}

}  // namespace

VyxAutoDataObjLock::VyxAutoDataObjLock(const char* name, unsigned retries)
    : VyxAutoDataObjLock(name, retries, nullptr) {}

VyxAutoDataObjLock::VyxAutoDataObjLock(const char* name, unsigned retries, const char* holder, bool defersRebuild) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    if (!container) return;
    mToken = container->LockDataObj(name, retries, defersRebuild);
    if (mToken == 0) return;
    mName = name;
    if (!holder || !*holder) return;
    std::lock_guard<std::mutex> lock(gHoldersLock);
    Holders()[mName] = {mToken, QarnStringT<char>(holder)};
}

VyxAutoDataObjLock::~VyxAutoDataObjLock() {
    if (mToken == 0) return;
    {
        std::lock_guard<std::mutex> lock(gHoldersLock);
        auto it = Holders().find(mName);
        if (it != Holders().end() && it->second.first == mToken) Holders().erase(it);
    }
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false))
        container->ReleaseDataObj(mName.c_str(), mToken);
}

QarnStringT<char> VyxAutoDataObjLock::HolderOf(const char* name) {
    std::lock_guard<std::mutex> lock(gHoldersLock);
    auto it = Holders().find(QarnStringT<char>(name ? name : ""));
    return it == Holders().end() ? QarnStringT<char>() : it->second.second;
}
