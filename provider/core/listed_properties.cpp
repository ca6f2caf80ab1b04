#include "provider/core/listed_properties.h"

#include <cmpift.h>

#include "provider/core/class_instance.h"

const CMPIInstance* ListedProperties(const CMPIBroker* broker, const CMPIInstance* ci, const char** properties) {
    if (!properties || !ci) return ci;
    if (!ci->ft) return nullptr;
    CMPIObjectPath* path = ci->ft->getObjectPath(ci, nullptr);
    CMPIInstance* listed = broker && path ? broker->eft->newInstance(broker, path, nullptr) : nullptr;
    if (!listed || !listed->ft) return nullptr;
    const CMPICount n = ci->ft->getPropertyCount(ci, nullptr);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIString* name = nullptr;
        const CMPIData d = ci->ft->getPropertyAt(ci, i, &name, nullptr);
        const char* text = name && name->ft ? name->ft->getCharPtr(name, nullptr) : nullptr;
        if (!text || !VyxCIMClassInstance::IsPropertyInFilter(text, properties)) continue;
        // A NULL value stays NULL: the class's modify reads it as it reads it in `ci`. A chars
        // value is passed as the text pointer itself, by the interface's convention.
        const bool null = (d.state & CMPI_nullValue) || d.type == CMPI_null;
        const CMPIValue* value = null                  ? nullptr
                                 : d.type == CMPI_chars ? reinterpret_cast<const CMPIValue*>(d.value.chars)
                                                        : &d.value;
        if (listed->ft->setProperty(listed, text, value, d.type).rc != CMPI_RC_OK) return nullptr;
    }
    return listed;
}
