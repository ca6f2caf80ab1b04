#pragma once
// Which collection object the data container constructs for each CIM class of the class table.
// A subsystem registers the collection of its classes at load (VYX_REGISTER_COLLECTION); a class
// whose subsystem is not linked in gets a collection that enumerates nothing.
#include "provider/core/class_instances.h"

using VyxCollectionFactory = VyxCIMClassInstances* (*)();

// Registers (or replaces) the factory of one CIM class; answers true so it can initialise a
// static.
bool VyxRegisterCollection(const char* cimClass, VyxCollectionFactory factory);
// The factory registered for a CIM class; null when none is (tests put a replaced one back).
VyxCollectionFactory VyxRegisteredCollection(const char* cimClass);
// The collection for a CIM class of the table: the registered one, else an empty one.
VyxCIMClassInstances* VyxMakeCollection(const char* cimClass);

// Collection of a class whose subsystem is not built: always empty.
class VyxCIMEmptyCollection : public VyxCIMClassInstances {
public:
    explicit VyxCIMEmptyCollection(const char* cimClass) : mClass(cimClass) {}
    const char* GetMofClassName() override { return mClass; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>&) override { return true; }

private:
    const char* mClass;
};

#define VYX_REGISTER_COLLECTION(cimClass, CollectionType)                        \
    static const bool vyxRegistered_##CollectionType = VyxRegisterCollection(   \
        #cimClass, []() -> VyxCIMClassInstances* { return new CollectionType; })
