#pragma once
// The data container reaches the adapter object model's host object only through this seam, so
// the core builds and runs without the model. The model registers its operations at load; with
// nothing registered a model-less stand-in host is used (always available, nothing to refresh).
class HxHost;

struct VyxHostOps {
    HxHost* (*acquire)();                // the host with one reference added; null when none
    void (*addRef)(HxHost* host);
    void (*release)(HxHost* host);       // gives back one reference
    unsigned (*refCount)(HxHost* host);  // references held by users of the model
    void (*refresh)(HxHost* host, unsigned mask);
    void (*destroy)(HxHost* host);
};

// Replaces the host operations (null restores the stand-in). Not for use while a container
// exists.
void VyxSetHostOps(const VyxHostOps* ops);
const VyxHostOps& VyxGetHostOps();

// Scoped reference on the host object; empty when there is none.
class VyxHostRef {
public:
    VyxHostRef() = default;
    explicit VyxHostRef(HxHost* referenced) : mHost(referenced) {}  // adopts one reference
    ~VyxHostRef() {
        if (mHost) VyxGetHostOps().release(mHost);
    }
    VyxHostRef(VyxHostRef&& other) noexcept : mHost(other.mHost) { other.mHost = nullptr; }
    VyxHostRef(const VyxHostRef&) = delete;
    VyxHostRef& operator=(const VyxHostRef&) = delete;
    VyxHostRef& operator=(VyxHostRef&&) = delete;
    HxHost* get() const { return mHost; }
    // Gives the reference back early.
    void Reset() {
        if (mHost) VyxGetHostOps().release(mHost);
        mHost = nullptr;
    }
    explicit operator bool() const { return mHost != nullptr; }

private:
    HxHost* mHost = nullptr;
};
