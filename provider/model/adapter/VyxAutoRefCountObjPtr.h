#pragma once
// Scoped reference holder that every model getter fills: it owns one reference on the held facade
// and gives it back when it lets go. Releasing never deletes: the tree's owners do that.

template <typename T>
class VyxAutoRefCountObjPtr {
public:
    VyxAutoRefCountObjPtr() = default;
    explicit VyxAutoRefCountObjPtr(T* p) { *this = p; }
    VyxAutoRefCountObjPtr(const VyxAutoRefCountObjPtr& other) { *this = other.mp; }
    ~VyxAutoRefCountObjPtr() {
        if (mp) mp->Release();
    }

    VyxAutoRefCountObjPtr& operator=(T* p) {
        if (p == mp) return *this;
        if (p) p->AddRef();
        if (mp) mp->Release();
        mp = p;
        return *this;
    }
    VyxAutoRefCountObjPtr& operator=(const VyxAutoRefCountObjPtr& other) { return *this = other.mp; }

    T* operator->() const { return mp; }
    T& operator*() const { return *mp; }
    T* get() const { return mp; }
    operator T*() const { return mp; }
    bool IsNull() const { return mp == nullptr; }

private:
    T* mp = nullptr;
};
