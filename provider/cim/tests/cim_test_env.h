// Shared fixture of the CIM class tests: a simulated host served by the simulated library, the
// data container over it, and the classes' instances as a CIM server would get them.
#pragma once

#include <cmpift.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "provider/core/class_instances.h"
#include "platform/cmpi/broker/cmpi_broker.h"

namespace cimtest {

// One instance of a class: its key string and, when it could be filled, its CMPI instance.
struct Filled {
    std::string key;
    CMPIInstance* inst = nullptr;  // null: the fill failed
};

class CimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Serves sim/hosts/<name>/host.xml from a fresh container.
    void UseHost(const std::string& name);

    VyxCIMClassInstances* Collection(const char* cls);
    std::vector<Filled> Enumerate(const char* cls, const char** properties = nullptr);
    std::vector<std::string> Keys(const char* cls);

    // Every file the simulated library wrote under the state folder: path -> contents.
    std::map<std::string, std::string> StoredFiles() const;
    // Writes the file-system view of sim/hosts/<host>/host.xml into `root` (hxsim gen-root);
    // answers 0 when it did, else 1 (and the test fails with the tool's output).
    static int GenerateRoot(const std::string& host, const std::filesystem::path& root);

    std::filesystem::path state_;
    cmpibroker::CallScope scope_;
};

// A CimTest whose provider sleeps return at once (the management device's busy retries).
class NoSleepCimTest : public CimTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// One extrinsic method call on the instance `key` of a collection, as the CIM server makes it.
struct MethodCall {
    CMPIrc status = CMPI_RC_OK;
    long long ret = -1;  // -1: no return value
    CMPIArgs* out = nullptr;
};
MethodCall Invoke(VyxCIMClassInstances* collection, const char* key, const char* method, CMPIArgs* in,
                  const char* user, const char* nameSpace);
CMPIArgs* NewArgs();

// The stand-in host programs of simulated runs (QVU_SIM_BIN).
std::string SimBinDirs();

// A property's value as text: strings as they are, numbers in decimal, arrays as "[a,b]",
// references as their key values; "<absent>" when the instance has no such property.
std::string Prop(const CMPIInstance* inst, const char* name);
// Every property name of the instance, in its order.
std::vector<std::string> PropNames(const CMPIInstance* inst);
// "Class.key=value,..." of an object path with its keys in name order.
std::string PathText(const CMPIObjectPath* op);

// Bytes as CIM OctetString text: "0x", the 8-digit length (bytes plus the 4 of the field), hex pairs.
std::string OctetText(const std::string& bytes);
// The far ends that the instances of an association class answer for the source object
// (AssociatorNames with that result class), in the collection's order.
std::vector<CMPIObjectPath*> FarEnds(VyxCIMClassInstances* assoc, const CMPIObjectPath* source, const char* assocClass,
                                     const char* resultClass, const char* resultRole = nullptr);

// Every instance as "[key]" and one "  name = value" line per property.
std::string Dump(const std::vector<Filled>& instances);
std::string ReadText(const std::filesystem::path& path);
// The regular files below `root` (none when it is missing), relative to it and sorted. The
// provider's remover may take files and folders away meanwhile: a listing that met a folder
// going is made again.
std::vector<std::string> FilesBelow(const std::filesystem::path& root);
// Compares with provider/cim/tests/testdata/<name>; QVU_UPDATE_GOLDEN=1 rewrites the file instead.
std::string GoldenMismatch(const std::string& name, const std::string& actual);
// xmllint's answer to an XPath expression over sim/hosts/<host>/host.xml (string() results).
std::string XPath(const std::string& host, const std::string& expression);

}  // namespace cimtest
