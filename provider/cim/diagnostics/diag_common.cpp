/*
 * Gives the diagnostics classes their common ground: the table that ties test flags to names,
 * access to other collections, and the one route by which new instances are filed. Collection is
 * the base of the lookups: TestKeys and FileInstance both go through it and cope with a null
 * answer. FileInstance takes ownership of what it is given and writes the file before the instance
 * joins its collection. The remaining functions build names, parameter pairs and CMPI answers and
 * keep no state.
 */
#include "provider/cim/diagnostics/diag_common.h"

#include <cstring>

#include "provider/cim/diagnostics/diag_links.h"
#include "provider/core/data_container.h"

namespace diag {

// Each flag is a single bit and together they make 0x1FF, the value of kTestFlagMask. A new test
// needs a new bit, a larger array size here and in the header, and a wider mask.
const TestRow kTests[9] = {
    {0x1, "QARN:TestControlRegisters", true}, {0x2, "QARN:TestMIIRegisters", true},
    {0x4, "QARN:TestEEPROM", true},           {0x8, "QARN:TestInternalMemory", true},
    {0x10, "QARN:TestCPU", false},            {0x20, "QARN:TestInterrupt", true},
    {0x40, "QARN:TestLoopBackMAC", true},     {0x80, "QARN:TestLoopBackPhysical", true},
    {0x100, "QARN:TestLEDs", true},
};

// No row has flag 0, so 0 is free to mean an unknown name; a null name gets it too.
unsigned FlagOfTestName(const char* name) {
    for (const TestRow& t : kTests)
        if (name && std::strcmp(t.name, name) == 0) return t.flag;
    return 0;
}

// The flags are written in upper-case hex without leading zeros: 0x105 becomes
// "QARN:TestPackage_105".
QarnString PackageName(unsigned flags) {
    QarnString name;
    name.Format("QARN:TestPackage_%X", flags);
    return name;
}

// Only the start of the name is compared; what follows the prefix, even nothing, is not checked.
bool IsPackageName(const QarnString& name) { return name.Find(kPackagePrefix, 0) == 0; }

QarnString Prefixed(const char* prefix, const QarnString& text) {
    QarnString out(prefix);
    out += text.c_str();
    return out;
}

VyxCIMClassInstances* Collection(const char* cls) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    return container ? container->GetInstanceProvider(cls) : nullptr;
}

// The caller gives inst away with the call and must copy whatever it needs from it beforehand,
// since a refusal deletes it.
Filed FileInstance(VyxCIMClassInstance* inst, bool persist, LinkStep* step) {
    VyxCIMClassInstances* collection = Collection(inst->GetMofClassName());
    if (!collection) {
        delete inst;
        return Filed::kNoCollection;
    }
    if (persist && inst->Serialize() != 0) {
        delete inst;
        return Filed::kNotStored;
    }
    // With a step the add is only queued, so kYes here says nothing yet about the key file;
    // LinkStep::Close reports that.
    if (step) {
        step->Add(collection, inst);
        return Filed::kYes;
    }
    // The add is made in either case, but its failure counts only when the instance was to be
    // kept.
    return collection->AddInstance(inst) || !persist ? Filed::kYes : Filed::kNotStored;
}

std::vector<QarnString> TestKeys() {
    std::vector<QarnString> keys;
    if (VyxCIMClassInstances* tests = Collection("CIM_DiagnosticTest")) tests->GetInstanceKeys(keys);
    return keys;
}

// Appends to both lists in step, so names[i] belongs to values[i]; earlier entries stay. A
// duration of 10 with tests A and B gives BlinkDuration "10" and TestsToRun "A;B;", the last name
// also ending in a semicolon.
void AdditionalPairs(std::uint32_t blinkDuration, const QarnString& networkTestAddr,
                     const std::vector<QarnString>& testsToRun, std::vector<QarnString>& names,
                     std::vector<QarnString>& values) {
    if (blinkDuration != 0) {
        QarnString seconds;
        seconds.Format("%u", blinkDuration);
        names.emplace_back("BlinkDuration");
        values.push_back(seconds);
    }
    if (!networkTestAddr.IsEmpty()) {
        names.emplace_back("NetworkTestAddr");
        values.push_back(networkTestAddr);
    }
    if (!testsToRun.empty()) {
        QarnString list;
        for (const QarnString& t : testsToRun) {
            list += t.c_str();
            list += ";";
        }
        names.emplace_back("TestsToRun");
        values.push_back(list);
    }
}


CMPIStatus ReturnUint32(const CMPIResult* result, std::uint32_t value) {
    CMPIValue v{};
    v.uint32 = value;
    if (result) result->ft->returnData(result, &v, CMPI_uint32);
    return {CMPI_RC_OK, nullptr};
}

const std::vector<const char*> kElementTail{"CIM_EnabledLogicalElement", "CIM_LogicalElement",
                                            "CIM_ManagedSystemElement", "CIM_ManagedElement"};
const inventory::BaseRow kTestAsServiceBases{
    "CIM_DiagnosticTest",
    {"CIM_DiagnosticService", "CIM_Service", "CIM_EnabledLogicalElement", "CIM_LogicalElement",
     "CIM_ManagedSystemElement"}};

}  // namespace diag

// The whole value is compared, not single bits, so a combination such as 0x5 finds no row.
const char* GetNicTestNameFromFlag(unsigned flag) {
    for (const diag::TestRow& t : diag::kTests)
        if (t.flag == flag) return t.name;
    return "";
}

namespace diag {

CMPIStatus DefaultSettingRefused(const char* cls, const char* key, const QarnString& id, const char* parameter) {
    return RefusedSetting(std::string(id.c_str()) + " is a default " + cls +
                              ", and default settings are not changed: make one of your own with CreateInstance of " +
                              cls + " (a " + key + " of your choice and the values you want), and give it to " +
                              "RunDiagnostic as " + parameter,
                          CMPI_RC_ERR_NOT_SUPPORTED);
}

}  // namespace diag
