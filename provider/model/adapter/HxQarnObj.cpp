/*
 * Carries out the facade side of the model's base pair: lifetime, reference counting, parent link
 * and tracing all pass to the implementation object. Without one, refresh answers 6, counts read 0
 * and the parent is null.
 */
#include "provider/model/adapter/HxQarnObj.h"

// The facade owns its implementation, and the virtual destructor lets the derived class free what
// it holds. The count and parent link live there too, so they end with it.
HxQarnObj::~HxQarnObj() {
    delete mpObjImp;
    mpObjImp = nullptr;
}

void HxQarnObj::PrintMemory(const char* prefix) {
    QarnDebug::Print("%s at address[%p - 0x%x]\r\n", prefix ? prefix : "HxQarnObj", this,
                     static_cast<unsigned>(sizeof *this));
    if (mpObjImp) mpObjImp->PrintMemory(prefix);
}

int HxQarnObj::refresh(unsigned int mask) { return mpObjImp ? mpObjImp->refresh(mask) : 6; }

int HxQarnObj::AddRef() { return mpObjImp ? static_cast<int>(mpObjImp->mRefCount.Increment()) : 0; }

int HxQarnObj::Release() {
    return mpObjImp ? static_cast<int>(mpObjImp->mRefCount.Decrement()) : 0;
}

int HxQarnObj::GetRefCount() {
    return mpObjImp ? static_cast<int>(mpObjImp->mRefCount.GetCount()) : 0;
}

HxQarnObj* HxQarnObj::GetParent() { return mpObjImp ? mpObjImp->GetParent() : nullptr; }

void HxQarnObj::SetParent(HxQarnObj* parent) {
    if (mpObjImp) mpObjImp->SetParent(parent);
}

void HxQarnObjImp::PrintMemory(const char* prefix) {
    const char* p = prefix ? prefix : "HxQarnObjImp";
    QarnDebug::Print("%s.%s(%p) at address[%p - 0x%x].\r\n", p, "mpApiObj", mpApiObj, &mpApiObj,
                     static_cast<unsigned>(sizeof mpApiObj));
    QarnDebug::Print("%s.%s(%p) at address[%p - 0x%x].\r\n", p, "mpParent", mpParent, &mpParent,
                     static_cast<unsigned>(sizeof mpParent));
    QarnDebug::Print("%s.%s at address[%p - 0x%x].\r\n", p, "mRefCount", &mRefCount,
                     static_cast<unsigned>(sizeof mRefCount));
}
