/*
 * Walks the provider's collections in this process and reports each instance that cannot build
 * itself or its own path. ProviderClasses gives the classes, CheckInProcess asks every instance of
 * their collections, and for a failing association EndsOf takes its key apart so that the end at
 * fault is blamed instead of the link. PendingArea then decides whether a culprit counts as
 * pending or as a failure.
 */
#include "provider/cim/tests/integrity_harness.h"

#include <cstring>

#include "provider/core/association.h"
#include "provider/core/class_table.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/data_container.h"

namespace cimtest {

namespace {

// Classes of the table whose instances are still to be built, with the work that builds them.
// Drop a row when its class lands.
struct PendingRow {
    const char* cls;
    const char* area;
};
// An array needs at least one element, so an empty table keeps a row of nulls. PendingArea tests
// row.cls first because comparing a std::string with a null pointer is undefined.
constexpr PendingRow kPending[] = {
    {nullptr, nullptr},  // none left: the table stays for the next class that is added before it is built
};


}  // namespace

const char* PendingArea(const std::string& cls, const std::string&) {
    for (const PendingRow& row : kPending)
        if (row.cls && cls == row.cls) return row.area;
    return nullptr;
}

// For "Dependent[CIM_A x y], Antecedent[CIM_B]" this gives ("CIM_A", "x y") and ("CIM_B", ""): the
// first blank parts class from key, so a key may hold blanks, but a "]" inside it would end it
// early. Role names are dropped, and a bracket left open ends the walk with the ends found so far.
std::vector<std::pair<std::string, std::string>> EndsOf(const std::string& assocKey) {
    std::vector<std::pair<std::string, std::string>> ends;
    size_t at = 0;
    while (at < assocKey.size()) {
        const size_t open = assocKey.find('[', at);
        const size_t close = assocKey.find("]", open);
        if (open == std::string::npos || close == std::string::npos) break;
        const std::string link = assocKey.substr(open + 1, close - open - 1);
        const size_t blank = link.find(' ');
        ends.emplace_back(link.substr(0, blank), blank == std::string::npos ? "" : link.substr(blank + 1));
        at = close + 1;
        if (assocKey.compare(at, 2, ", ") == 0) at += 2;
    }
    return ends;
}

std::vector<std::pair<std::string, bool>> ProviderClasses() {
    std::vector<std::pair<std::string, bool>> all;
// Each row of the class table expands to one emplace_back; the class and its kinds are turned into
// text, and the kinds text "IA" marks an association.
#define X(cimClass, collectionClass, kinds) all.emplace_back(#cimClass, std::strcmp(#kinds, "IA") == 0);
    QVU_PROVIDER_CLASSES
#undef X
    return all;
}

IntegrityReport CheckInProcess() {
    IntegrityReport report;
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
    const CMPIBroker* b = cmpibroker::Broker();
    for (const auto& [cls, isAssociation] : ProviderClasses()) {
        VyxCIMClassInstances* c = container->GetInstanceProvider(cls.c_str());
        if (!c) {
            report.failures.push_back(cls + ": no collection");
            continue;
        }
        for (std::uint16_t i = 0; i < c->GetCount(); ++i) {
            InstanceRef inst(c->GetInstance(i));
            if (!inst) continue;
            const std::string key = inst->GetKeyString();
            CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls.c_str(), nullptr);
            CMPIInstance* ci = nullptr;
            CMPIObjectPath* named = nullptr;
            // Both must work: the instance fills itself, and it can name itself in the namespace.
            if (inst->GetInstance(op, nullptr, ci).rc == CMPI_RC_OK &&
                inst->GetObjectPath("root/zezudevar", named).rc == CMPI_RC_OK)
                continue;
            std::vector<std::pair<std::string, std::string>> culprits{{cls, key}};
            if (isAssociation) {
                culprits.clear();
                for (const auto& [endClass, endKey] : EndsOf(key)) {
                    VyxCIMClassInstances* ends = container->GetInstanceProvider(endClass.c_str());
                    InstanceRef end(ends ? ends->GetInstance(endKey.c_str()) : nullptr);
                    CMPIInstance* endInst = nullptr;
                    CMPIObjectPath* endOp = b->eft->newObjectPath(b, "root/zezudevar", endClass.c_str(), nullptr);
                    if (!end || end->GetInstance(endOp, nullptr, endInst).rc != CMPI_RC_OK)
                        culprits.emplace_back(endClass, endKey);
                }
                // With both ends in order the link itself is at fault, so a failure is reported in
                // any case.
                if (culprits.empty()) culprits.emplace_back(cls, key);
            }
            for (const auto& [what, whatKey] : culprits) {
                if (const char* area = PendingArea(what, whatKey))
                    report.pending.insert(what + " (" + area + ")");
                else
                    report.failures.push_back(cls + " [" + key + "]: " + what + " [" + whatKey + "] does not resolve");
            }
        }
    }
    return report;
}

}  // namespace cimtest
