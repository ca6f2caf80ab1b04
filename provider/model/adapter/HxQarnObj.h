#pragma once
#include <mutex>
// Base pair of every adapter-model object: a facade that holds only a pointer to its
// implementation, and the implementation that holds the data, the parent link and the reference
// count. Counts only tell whether an object is in use; owners delete objects, Release never does.
#include "provider/core/support/QarnCounter.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnStringT.h"

class HxQarnObjImp;

class HxQarnObj {
public:
    explicit HxQarnObj(HxQarnObjImp* imp) : mpObjImp(imp) {}
    HxQarnObj(const HxQarnObj&) = delete;
    HxQarnObj& operator=(const HxQarnObj&) = delete;

    virtual void PrintMemory(const char* prefix);
    virtual ~HxQarnObj();
    virtual int refresh(unsigned int mask);

    int AddRef();
    int Release();
    int GetRefCount();
    HxQarnObj* GetParent();
    void SetParent(HxQarnObj* parent);

protected:
    // The forwarding rule of every facade operation: call the implementation, or trace and answer
    // the operation's missing-implementation value.
    template <typename ImpT, typename R, typename Fn>
    R Forward(const char* impName, const char* apiName, const char* op, R missing, Fn&& fn) const {
        if (mpObjImp) return fn(*static_cast<ImpT*>(mpObjImp));
        QarnDebug::Print(4, "impObj(%s) object is NULLin %s::%s()\r\n", impName, apiName, op);
        return missing;
    }

    HxQarnObjImp* mpObjImp;
};

class HxQarnObjImp {
public:
    explicit HxQarnObjImp(HxQarnObj* api) : mpApiObj(api) {}
    HxQarnObjImp(const HxQarnObjImp&) = delete;
    HxQarnObjImp& operator=(const HxQarnObjImp&) = delete;

    virtual ~HxQarnObjImp() { mpParent = nullptr; }
    virtual int refresh(unsigned int /*mask*/) { return 1; }
    virtual void PrintMemory(const char* prefix);

    HxQarnObj* GetParent() { return mpParent; }
    void SetParent(HxQarnObj* parent) { mpParent = parent; }

    HxQarnObj* mpApiObj;
    HxQarnObj* mpParent = nullptr;
    QarnCounter mRefCount{0};
};

// Facade operations are written once through this macro; `Imp` names the implementation class.
#define HX_FORWARD(Imp, Api, missing, call) \
    return Forward<Imp>(#Imp, #Api, __func__, missing, [&](Imp& imp) { return imp.call; })

// The same for storage objects that threads share: the call holds the implementation's own
// recursive mutex `mLock`, so a list never changes under a reader. Locks nest only downwards
// (device, session, host target list, target, LUN), never back up.
#define HX_FORWARD_LOCKED(Imp, Api, missing, call)                                          \
    return Forward<Imp>(#Imp, #Api, __func__, missing, [&](Imp& imp) {                        \
        std::lock_guard<std::recursive_mutex> hold(imp.mLock);                                 \
        return imp.call;                                                                       \
    })
