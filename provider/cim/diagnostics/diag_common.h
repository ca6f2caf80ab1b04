#pragma once
// What the diagnostics classes share: the self-test name table, the lookups of other
// collections, the read-only collection of a derived class, and small CMPI answers.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "provider/core/class_instances.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/expiry.h"
#include "provider/cim/inventory/inventory_model.h"

// The test name of one self-test flag; "" for any other value.
const char* GetNicTestNameFromFlag(unsigned flag);

namespace diag {

constexpr unsigned kTestFlagMask = 0x1FF;
constexpr const char* kPackagePrefix = "QARN:TestPackage";
constexpr const char* kNameSpace = "root/zezudevar";

// One self test: its flag, its name and whether it is offered as a test of its own.
struct TestRow {
    unsigned flag;
    const char* name;
    bool single;
};
extern const TestRow kTests[9];

// The flag of a test name (exact comparison); 0 for a name of no test.
unsigned FlagOfTestName(const char* name);
// "QARN:TestPackage_%X" of a flag set.
QarnString PackageName(unsigned flags);
bool IsPackageName(const QarnString& name);
// format with one text argument, kept whole whatever its length.
QarnString Prefixed(const char* prefix, const QarnString& text);

// The collection of a class, brought up to date when due; null when none is registered.
VyxCIMClassInstances* Collection(const char* cls);

enum class Filed { kYes, kNoCollection, kNotStored };
class LinkStep;
// Files an instance in the collection of its class. With persist, its file is written first (the
// collection is looked up, and so loaded, before), and an instance whose file, or whose key file
// entry, cannot be written answers kNotStored. One that is not filed is deleted. With a step, the
// instance whose file is written is filed when the step closes (diag_links.h).
Filed FileInstance(VyxCIMClassInstance* inst, bool persist, LinkStep* step = nullptr);
// The tests' names (keys of CIM_DiagnosticTest), in byte order.
std::vector<QarnString> TestKeys();

// The adapter, port and PCI function a device id names (lookups by id are transitive), with the
// references that keep them valid.
struct FunctionLookup {
    // First, so that it goes last: the build of the model the objects below belong to, once held.
    std::shared_ptr<const void> build;
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    VyxAutoRefCountObjPtr<HxFunction> function;

    bool found;

    explicit FunctionLookup(const char* id)
        : found(host && host.get()->GetPhyAdapter(id, adapter) == 0 && !adapter.IsNull() &&
                adapter->GetPhyPort(id, port) == 0 && !port.IsNull() && port->GetFunction(id, function) == 0 &&
                !function.IsNull()) {}

    // For a run that works on the function outside the model gate (a self test): holds the build
    // of the model the objects were found in, which keeps them alive through any rebuild, and gives
    // the host's reference back, which would put every rebuild off for as long as the run lasts.
    // Called under the gate.
    void KeepForRun() {
        if (found) build = host.get()->HoldAdapters();
        host.Reset();
    }
    // Whether a rebuild replaced the build held by KeepForRun since (views read meanwhile may
    // show the function in its test). Called under the gate.
    bool Rebuilt() const {
        VyxHostRef current = inventory::Host();
        return build && current && !current.get()->IsCurrentAdapters(build);
    }
};

// The AdditionalParameters pairs of a setting, in their order: BlinkDuration when set, NetworkTestAddr
// when not empty, TestsToRun (each name followed by ";") when not empty.
void AdditionalPairs(std::uint32_t blinkDuration, const QarnString& networkTestAddr,
                     const std::vector<QarnString>& testsToRun, std::vector<QarnString>& names,
                     std::vector<QarnString>& values);


// Hands a uint32 method return value to the result; CMPI status 0.
CMPIStatus ReturnUint32(const CMPIResult* result, std::uint32_t value);

// The refusal of a modify of a default setting (a default is the same for every run and is
// rebuilt as it was): CIM error 7, telling how to make a setting of one's own and run with it.
// `cls` the class, `key` its key property, `parameter` the RunDiagnostic parameter that takes it.
CMPIStatus DefaultSettingRefused(const char* cls, const char* key, const QarnString& id, const char* parameter);

// A volatile class whose instances the provider derives: modify and delete answer 7, create 2 for
// a non-administrator and 1 otherwise.
using EnumerateFn = bool (*)(std::vector<VyxCIMClassInstance*>&);
class DerivedCollection : public VyxCIMProviderOwnedInstances {
public:
    DerivedCollection(const char* className, EnumerateFn enumerate) : mClass(className), mEnumerate(enumerate) {}
    const char* GetMofClassName() override { return mClass; }
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override { return mEnumerate(out); }

private:
    const char* mClass;
    EnumerateFn mEnumerate;
};

// Sets a property when the request's property list admits it.
template <typename T>
void SetIfWanted(const CMPIInstance* inst, const char** props, const char* name, const T& value) {
    if (VyxCIMClassInstance::IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
}

// Base classes of the ends that the diagnostic associations share.
extern const std::vector<const char*> kElementTail;  // the common tail of a tested element end
extern const inventory::BaseRow kTestAsServiceBases;    // test end: up to CIM_ManagedSystemElement

}  // namespace diag
