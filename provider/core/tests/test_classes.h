/*
 * Turns a class name and a list of keys into instances on demand: each enumeration of the
 * collection builds new ones, and an instance fills in nothing beyond its keys.
 */
#pragma once
// Small volatile collections that stand in for other subsystems' classes in the core tests.
#include <string>
#include <vector>

#include "provider/core/class_instances.h"

namespace testclasses {

class SimpleInstance : public VyxCIMClassInstance {
public:
    SimpleInstance(const char* cls, const char* key) : VyxCIMClassInstance(mKey), mKey(key), mClass(cls) {
        // Needs the constructor body: mKey is not yet constructed when the base initializer
        // receives it.
        AddKey("Name", mKey);
    }
    const char* GetMofClassName() override { return mClass.c_str(); }
    bool FillInstanceProperties(const char*, const char**, CMPIInstance*& inst) override {
        return FillInstanceKeys(inst);
    }

private:
    QarnString mKey;
    std::string mClass;
};

class SimpleCollection : public VyxCIMClassInstances {
public:
    SimpleCollection(const char* cls, std::vector<std::string> keys) : mClass(cls), mKeys(std::move(keys)) {}
    const char* GetMofClassName() override { return mClass.c_str(); }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        // Appends without clearing out and keeps no pointer to the new objects; keys {"a", "a"}
        // give two instances, an empty list none, still with true.
        for (auto& k : mKeys) out.push_back(new SimpleInstance(mClass.c_str(), k.c_str()));
        return true;
    }

private:
    std::string mClass;
    std::vector<std::string> mKeys;
};

}  // namespace testclasses
