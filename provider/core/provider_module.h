#pragma once
// The module object and its use count: the first factory call of the process initialises the
// provider (trace sink, data container); the cleanup that brings the count to 0 tears it down.

struct VyxModuleObject {};

extern VyxModuleObject* gpModuleObject;
extern unsigned g_uCount;

void CreateModuleObjectIfNecessary();
void DeleteModuleObjectIfRequired();
