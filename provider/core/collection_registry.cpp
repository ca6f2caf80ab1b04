/*
 * Keeps one process-wide map from CIM class name to factory, guarded by its mutex, and builds
 * collections from it. A registered factory comes before the core's own collections, and a class
 * found in neither gets an empty one.
 */
#include "provider/core/collection_registry.h"

#include <map>
#include <mutex>
#include <string>

#include "provider/core/concrete_job.h"
#include "provider/core/job_associations.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, VyxCollectionFactory> factories;
};

// Built at first use, so registrations from other libraries' static initialisers always find it.
Registry& TheRegistry() {
    // Never deleted, so lookups during static destruction at exit still find it.
    static Registry* r = new Registry;
    return *r;
}

// The core's own collections, used unless something registered a replacement.
VyxCIMClassInstances* CoreCollection(const std::string& cimClass) {
    if (cimClass == "CIM_ConcreteJob") return new VyxCIMConcreteJobs;
    if (cimClass == "CIM_OwningJobElement") return new VyxCIMOwningJobElements;
    if (cimClass == "CIM_AffectedJobElement") return new VyxCIMAffectedJobElements;
    return nullptr;
}

}  // namespace

bool VyxRegisterCollection(const char* cimClass, VyxCollectionFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The last registration wins; a null factory stored here brings the core's own collection back
    // into use.
    r.factories[cimClass] = factory;
    return true;
}

VyxCollectionFactory VyxRegisteredCollection(const char* cimClass) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(cimClass);
    return it == r.factories.end() ? nullptr : it->second;
}

VyxCIMClassInstances* VyxMakeCollection(const char* cimClass) {
    Registry& r = TheRegistry();
    VyxCollectionFactory factory = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.factories.find(cimClass);
        if (it != r.factories.end()) factory = it->second;
    }
    // Called with the mutex released: it is not recursive, so a factory that registers or looks up
    // a class would otherwise deadlock.
    if (factory) return factory();
    if (VyxCIMClassInstances* own = CoreCollection(cimClass)) return own;
    // Keeps the pointer, not a copy: the name must outlive the collection.
    return new VyxCIMEmptyCollection(cimClass);
}
