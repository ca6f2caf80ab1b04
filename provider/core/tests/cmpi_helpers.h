/*
 * Builds CMPI inputs on the in-process broker and turns CMPI results back into plain C++ values
 * that a test can compare. Failed reads come back as marker values instead of status codes, so a
 * failing expectation shows what was found. Paths are made through the broker that B returns,
 * which tests also push as the provider's own.
 */
#pragma once
// Drives the provider's MIs through the in-process broker, as the CIM server would.
#include <cmpift.h>

#include <string>
#include <utility>
#include <vector>

#include "provider/core/class_instance.h"
#include "platform/cmpi/broker/cmpi_broker.h"

namespace cmpitest {

inline const CMPIBroker* B() { return cmpibroker::Broker(); }

inline CMPIObjectPath* Path(const char* cls, std::vector<std::pair<const char*, std::string>> keys = {},
                            const char* ns = "root/zezudevar") {
    CMPIObjectPath* op = B()->eft->newObjectPath(B(), ns, cls, nullptr);
    for (auto& [name, value] : keys) {
        // For CMPI_chars the value argument is the character pointer itself, not a union holding
        // it, hence the cast.
        op->ft->addKey(op, name, reinterpret_cast<const CMPIValue*>(value.c_str()), CMPI_chars);
    }
    return op;
}

inline const CMPIContext* Ctx(const std::string& principal = "root") {
    return cmpibroker::NewCallContext(principal, "root/zezudevar");
}

inline CMPIData Get(const CMPIInstance* inst, const char* name) {
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData d = inst->ft->getProperty(inst, name, &rc);
    // A failed read becomes a null type, which Text in turn reports as "<not text>".
    if (rc.rc != CMPI_RC_OK) d.type = CMPI_null;
    return d;
}

// A null string and an empty one both give "", so this cannot tell them apart.
inline std::string Text(const CMPIData& d) {
    if (d.type == CMPI_chars) return d.value.chars ? d.value.chars : "";
    if (d.type == CMPI_string) return CmpiText(d.value.string) ? CmpiText(d.value.string) : "";
    return "<not text>";
}

// Microseconds of a datetime value and whether it is an interval.
inline std::pair<unsigned long long, bool> Time(const CMPIData& d) {
    // All ones marks data that is not a date-time; the false beside it is then only filler.
    if (d.type != CMPI_dateTime || !d.value.dateTime) return {~0ull, false};
    return {d.value.dateTime->ft->getBinaryFormat(d.value.dateTime, nullptr),
            d.value.dateTime->ft->isInterval(d.value.dateTime, nullptr) != 0};
}

inline std::string KeyText(const CMPIObjectPath* op, const char* key) {
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData d = op->ft->getKey(op, key, &rc);
    return rc.rc == CMPI_RC_OK ? Text(d) : "<missing>";
}

inline std::string NameSpace(const CMPIObjectPath* op) {
    const char* ns = CmpiText(op->ft->getNameSpace(op, nullptr));
    return ns ? ns : "";
}

inline std::string ClassName(const CMPIObjectPath* op) {
    const char* cn = CmpiText(op->ft->getClassName(op, nullptr));
    return cn ? cn : "";
}

}  // namespace cmpitest
