/*
 * Runs the provider's CIM classes against a simulated host and turns their answers into plain text
 * that a test can compare. The fixture picks the host through environment variables and replaces
 * the data container, and enumeration then asks that container for its collections. The text
 * helpers call one another, so embedded instances and references come out as nested text, and the
 * result can be held against a stored golden file. Container, environment and sleep hook outlive a
 * single fixture object, so setup and teardown have to pair up.
 */
#include "tests/support/cim_xml_post.h"
#include "provider/cim/tests/cim_test_env.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "provider/core/association.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/core/support/QarnSleep.h"
#include "hxapi_sim.h"
#include "src/common/testing/run_checked.h"
#include "src/common/testing/sim_host.h"

namespace cimtest {

std::string SimBinDirs() { return qvutest::SimBinDirs(); }

void CimTest::SetUp() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/qvu-cim-XXXXXX";
    state_ = mkdtemp(tmpl);
    hxsim_set_state_dir(state_.c_str());
    // The storage classes run iscsiadm: the simulated host's stand-in, never the machine's.
    setenv("QVU_SIM_BIN", SimBinDirs().c_str(), 1);
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());  // as an entry point does for its call
    // Comes last because it builds the container, by which time the state folder is set and the
    // broker pushed.
    UseHost("default");
}

// The container goes first, while the broker, the simulated root and the state folder it was used
// with still exist.
void CimTest::TearDown() {
    VyxCIMDataContainer::DestroyContainer();
    VyxCmpiProviderUtil::PopBroker();
    unsetenv("QVU_SYSROOT");
    unsetenv("QVU_SIM_BIN");
    std::filesystem::remove_all(state_);
}

void CimTest::UseHost(const std::string& name) {
    // Dropping the old container before the variables change makes the GetContainer call below
    // start from the new host, also when a test switches hosts midway.
    VyxCIMDataContainer::DestroyContainer();
    const qvutest::SimHost& host = qvutest::ReadOnlyHost(name);
    setenv("QVU_SYSROOT", host.root().c_str(), 1);
    setenv("QVU_SIM_HOST", host.xml().c_str(), 1);
    // The programs the model starts are the simulated host's stand-ins, never the machine's.
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    hxsim_reset();
    ASSERT_STREQ(hxsim_last_error(), "");
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
}

VyxCIMClassInstances* CimTest::Collection(const char* cls) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(true);
    return c ? c->GetInstanceProvider(cls) : nullptr;
}

// An unavailable collection gives the same empty list as a class without instances. An instance
// whose fill fails keeps its place with its key and a null pointer, so it still counts in Keys and
// shows in Dump.
std::vector<Filled> CimTest::Enumerate(const char* cls, const char** properties) {
    std::vector<Filled> out;
    VyxCIMClassInstances* c = Collection(cls);
    if (!c) return out;
    const CMPIBroker* b = cmpibroker::Broker();
    for (std::uint16_t i = 0; i < c->GetCount(); ++i) {
        InstanceRef inst(c->GetInstance(i));
        if (!inst) continue;
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr);
        CMPIInstance* ci = nullptr;
        const bool ok = inst->GetInstance(op, properties, ci).rc == CMPI_RC_OK;
        out.push_back({inst->GetKeyString(), ok ? ci : nullptr});
    }
    return out;
}

std::vector<std::string> CimTest::Keys(const char* cls) {
    std::vector<std::string> keys;
    for (const Filled& f : Enumerate(cls)) keys.push_back(f.key);
    return keys;
}

namespace {

std::string Scalar(const CMPIData& d) {
    // The array bit is masked off so that an element is rendered by its base type even if its type
    // still carries that bit.
    switch (d.type & ~CMPI_ARRAY) {
        // A null string reads as empty text, so this rendering does not tell null from "".
        case CMPI_string: return CmpiText(d.value.string) ? CmpiText(d.value.string) : "";
        case CMPI_chars: return d.value.chars ? d.value.chars : "";
        case CMPI_boolean: return d.value.boolean ? "true" : "false";
        case CMPI_uint8: return std::to_string(d.value.uint8);
        case CMPI_uint16: return std::to_string(d.value.uint16);
        case CMPI_uint32: return std::to_string(d.value.uint32);
        case CMPI_uint64: return std::to_string(d.value.uint64);
        case CMPI_ref: return PathText(d.value.ref);
        case CMPI_instance: {
            std::string text = "{";
            // Calls back into Prop, so nested instances unfold to any depth: two properties A=1
            // and B=x give {A=1;B=x;}.
            for (const std::string& n : PropNames(d.value.inst)) text += n + "=" + Prop(d.value.inst, n.c_str()) + ";";
            return text + "}";
        }
        // A type without a case shows its raw number, array bit included, so it stands out in a
        // comparison instead of passing as an empty value.
        default: return "<type " + std::to_string(d.type) + ">";
    }
}

}  // namespace

std::string Prop(const CMPIInstance* inst, const char* name) {
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData d = inst->ft->getProperty(inst, name, &rc);
    if (rc.rc != CMPI_RC_OK) return "<absent>";
    if (!(d.type & CMPI_ARRAY)) return Scalar(d);
    std::string text = "[";
    const CMPIArray* a = d.value.array;
    // An array property whose array pointer is null skips the loop and reads as [], like an empty
    // one.
    for (CMPICount i = 0; a && i < a->ft->getSize(a, nullptr); ++i) {
        CMPIData e = a->ft->getElementAt(a, i, nullptr);
        // Only text elements get quotes, which keeps an array holding one empty string, [""],
        // apart from an empty array, []. Numbers stay bare, as in [1,2]. Quotes inside an element
        // are not escaped.
        const bool quoted = (e.type & ~CMPI_ARRAY) == CMPI_string || (e.type & ~CMPI_ARRAY) == CMPI_chars;
        text += (i ? "," : "") + (quoted ? "\"" + Scalar(e) + "\"" : Scalar(e));
    }
    return text + "]";
}

std::vector<std::string> PropNames(const CMPIInstance* inst) {
    std::vector<std::string> names;
    const CMPICount n = inst->ft->getPropertyCount(inst, nullptr);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIString* name = nullptr;
        inst->ft->getPropertyAt(inst, i, &name, nullptr);
        names.push_back(CmpiText(name) ? CmpiText(name) : "");
    }
    return names;
}

std::string PathText(const CMPIObjectPath* op) {
    const char* cls = CmpiText(op->ft->getClassName(op, nullptr));
    // The sorted map makes the text independent of the order in which the path holds its keys: B=2
    // and A=1 on class C give C.A="1",B="2". Every value is quoted here, numbers too, and a path
    // without keys is just the class name.
    std::map<std::string, std::string> keys;
    const CMPICount n = op->ft->getKeyCount(op, nullptr);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIString* name = nullptr;
        CMPIData d = op->ft->getKeyAt(op, i, &name, nullptr);
        keys[CmpiText(name) ? CmpiText(name) : ""] = Scalar(d);
    }
    std::string text = cls ? cls : "";
    char sep = '.';
    for (const auto& [k, v] : keys) {
        text += sep + k + "=\"" + v + "\"";
        sep = ',';
    }
    return text;
}

std::string Dump(const std::vector<Filled>& instances) {
    std::string text;
    for (const Filled& f : instances) {
        text += "[" + f.key + "]\n";
        if (!f.inst) {
            text += "  <fill failed>\n";
            continue;
        }
        for (const std::string& n : PropNames(f.inst)) text += "  " + n + " = " + Prop(f.inst, n.c_str()) + "\n";
    }
    return text;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as empty text.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> FilesBelow(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    for (int tries = 0;; ++tries) {
        try {
            // Declared inside the try, so a listing that broke off halfway leaves no names behind
            // for the next attempt.
            std::vector<std::string> names;
            if (!fs::is_directory(root)) return names;
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file()) names.push_back(fs::relative(e.path(), root).string());
            std::sort(names.begin(), names.end());
            return names;
        } catch (const fs::filesystem_error&) {
            // Counting starts at 0, so the 101st failed attempt passes its error on to the caller.
            if (tries == 100) throw;
        }
    }
}

std::string GoldenMismatch(const std::string& name, const std::string& actual) {
    const std::filesystem::path path = std::filesystem::path(QVU_SOURCE_DIR) / "provider/cim/tests/testdata" / name;
    const char* update = std::getenv("QVU_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites the file; that run returns an empty string, meaning a match,
    // without comparing anything.
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
        return {};
    }
    const std::string expected = ReadText(path);
    if (expected == actual) return {};
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // Shows up to 200 bytes before the difference and 200 from it on: a difference at byte 1000
    // prints from 800, one at byte 50 from 0. The start never passes the end of either text, so
    // substr cannot throw, even when one text is a prefix of the other.
    const size_t from = at > 200 ? at - 200 : 0;
    return name + " differs at byte " + std::to_string(at) + ":\n--- expected\n" + expected.substr(from, 400) +
           "\n--- actual\n" + actual.substr(from, 400);
}

std::string XPath(const std::string& host, const std::string& expression) {
    const std::string file = std::string(QVU_SOURCE_DIR) + "/sim/hosts/" + host + "/host.xml";
    std::string out = qvutest::RunToEnd({"xmllint", "--xpath", expression, file}, qvutest::Options(false)).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The keys are full paths that include the random folder name, so they differ from run to run.
std::map<std::string, std::string> CimTest::StoredFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(state_))
        if (e.is_regular_file()) files[e.path().string()] = ReadText(e.path());
    return files;
}

int CimTest::GenerateRoot(const std::string& host, const std::filesystem::path& root) {
    const std::string error = qvutest::GenerateRoot(qvutest::HostXml(host), root.string());
    // EXPECT records the failure but lets the function go on, so the caller still gets its return
    // code.
    EXPECT_EQ(error, "");
    return error.empty() ? 0 : 1;
}

void NoSleepCimTest::SetUp() {
    CimTest::SetUp();
    // Installed after the base setup and cleared before the base teardown, so the hook covers the
    // test body but not the building or destroying of the fixture's container.
    QarnSetSleepHook([](unsigned) {});
}

void NoSleepCimTest::TearDown() {
    QarnSetSleepHook(nullptr);
    CimTest::TearDown();
}

std::string OctetText(const std::string& bytes) { return qvutest::OctetText(bytes); }

std::vector<CMPIObjectPath*> FarEnds(VyxCIMClassInstances* assoc, const CMPIObjectPath* source, const char* assocClass,
                                     const char* resultClass, const char* resultRole) {
    std::vector<CMPIObjectPath*> out;
    for (std::uint16_t i = 0; assoc && i < assoc->GetCount(); ++i) {
        InstanceRef inst(assoc->GetInstance(i));
        auto* a = dynamic_cast<VyxCIMAssociation*>(inst.get());
        CMPIObjectPath* far = nullptr;
        // An instance contributes only if it is an association, answers OK and sets a far end; OK
        // with no path adds nothing. Each adds at most one path, and repeated paths are kept.
        if (a && a->AssociatorNames(nullptr, source, assocClass, resultClass, nullptr, resultRole, far).rc == CMPI_RC_OK && far)
            out.push_back(far);
    }
    return out;
}

// The collection must not be null. An unknown key gives NOT_FOUND with no output arguments, and
// the method is not called.
MethodCall Invoke(VyxCIMClassInstances* collection, const char* key, const char* method, CMPIArgs* in,
                  const char* user, const char* nameSpace) {
    InstanceRef inst(collection->GetInstance(key));
    if (!inst) return {CMPI_RC_ERR_NOT_FOUND};
    cmpibroker::ResultSink sink;
    MethodCall c{CMPI_RC_OK, -1, NewArgs()};
    c.status = inst->InvokeMethod(cmpibroker::NewCallContext(user, nameSpace), method, nameSpace, sink.cmpi(), in, c.out).rc;
    for (const auto& item : sink.items())
        if (item.data().type == CMPI_uint32) c.ret = item.data().value.uint32;
    return c;
}

CMPIArgs* NewArgs() {
    const CMPIBroker* b = cmpibroker::Broker();
    return b->eft->newArgs(b, nullptr);
}

}  // namespace cimtest
