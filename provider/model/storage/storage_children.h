#pragma once
// A parent's owned list of child facades. Children leave the list when the parent rebuilds it;
// one that a holder still holds is kept aside and freed once no holder holds it any more (at a
// later change of the list) or with the parent, so a rebuild never frees an object in use.
#include <algorithm>
#include <cstring>
#include <vector>

#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"

template <typename T>
class StorageChildren {
public:
    StorageChildren() = default;
    StorageChildren(const StorageChildren&) = delete;
    StorageChildren& operator=(const StorageChildren&) = delete;
    ~StorageChildren() {
        for (T* c : mLive) delete c;
        for (T* c : mRetired) delete c;
    }

    void Add(T* child) {
        Purge();
        mLive.push_back(child);
    }
    // Last to first, as the model always empties its lists.
    void Clear() {
        for (auto it = mLive.rbegin(); it != mLive.rend(); ++it) Retire(*it);
        mLive.clear();
        Purge();
    }
    void Remove(T* child) {
        auto it = std::find(mLive.begin(), mLive.end(), child);
        if (it == mLive.end()) return;
        mLive.erase(it);
        Retire(child);
    }

    const std::vector<T*>& Items() const { return mLive; }
    unsigned Count() const { return static_cast<unsigned>(mLive.size()); }

    int Find(const char* id, VyxAutoRefCountObjPtr<T>& holder) const {
        if (!id) return 1;
        for (T* c : mLive)
            if (std::strcmp(c->GetId(), id) == 0) {
                holder = c;
                return 0;
            }
        return 1;
    }
    // Every child, each held: a walk over them sees the list as it stood at this one moment, while
    // a walk by index, its lock taken per index, meets a child that left or came meanwhile.
    std::vector<VyxAutoRefCountObjPtr<T>> Held() const { return {mLive.begin(), mLive.end()}; }
    int At(unsigned short index, VyxAutoRefCountObjPtr<T>& holder) const {
        if (index >= mLive.size()) return 1;
        holder = mLive[index];
        return 0;
    }

private:
    void Retire(T* child) {
        if (child->GetRefCount() > 0)
            mRetired.push_back(child);
        else
            delete child;
    }
    void Purge() {
        auto held = std::stable_partition(mRetired.begin(), mRetired.end(), [](T* c) { return c->GetRefCount() > 0; });
        for (auto it = held; it != mRetired.end(); ++it) delete *it;
        mRetired.erase(held, mRetired.end());
    }

    std::vector<T*> mLive;
    std::vector<T*> mRetired;
};
