// The exported factories of every provider class, generated from the one class table.
#include "provider/core/class_table.h"
#include "provider/core/entry/entry_family.h"

namespace {

// The # operator turns the class name into text and adjacent literals join: for a class Abc, name
// is "Abc" and instanceMI is "instanceAbcProvider". The other two columns of the table are not
// used in this expansion.
#define X(cimClass, collectionClass, kinds)                                         \
    struct Tag_##cimClass {                                                         \
        static constexpr const char name[] = #cimClass;                             \
        static constexpr const char instanceMI[] = "instance" #cimClass "Provider"; \
        static constexpr const char methodMI[] = "method" #cimClass "Provider";     \
        static constexpr const char associationMI[] = "association" #cimClass "Provider"; \
    };
// Expanded inside the unnamed namespace, so the tags stay local to this source file.
QVU_PROVIDER_CLASSES
#undef X

}  // namespace

// For a class Abc this defines AbcProvider_Create_InstanceMI, with C linkage so that the server
// can find it by its plain name.
#define QVU_INSTANCE_FACTORY(cimClass)                                                                \
    CMPI_EXTERN_C CMPIInstanceMI* cimClass##Provider_Create_InstanceMI(const CMPIBroker* b,           \
                                                                       const CMPIContext*, CMPIStatus*) { \
        using F = vyx_entry::Family<Tag_##cimClass>;                                                  \
        return F::Create(b, &F::instanceMI);                                                          \
    }
// Uses the same Family as the instance factory, so both store their broker in the same entry.
#define QVU_METHOD_FACTORY(cimClass)                                                                  \
    CMPI_EXTERN_C CMPIMethodMI* cimClass##Provider_Create_MethodMI(const CMPIBroker* b,               \
                                                                   const CMPIContext*, CMPIStatus*) { \
        using F = vyx_entry::Family<Tag_##cimClass>;                                                  \
        return F::Create(b, &F::methodMI);                                                            \
    }
#define QVU_ASSOCIATION_FACTORY(cimClass)                                                                  \
    CMPI_EXTERN_C CMPIAssociationMI* cimClass##Provider_Create_AssociationMI(const CMPIBroker* b,          \
                                                                             const CMPIContext*, CMPIStatus*) { \
        using F = vyx_entry::Family<Tag_##cimClass>;                                                       \
        return F::Create(b, &F::associationMI);                                                            \
    }

// MI kinds of the table: I instance only, IM with a method MI, IA with an association MI.
#define QVU_FACTORIES_I(cimClass) QVU_INSTANCE_FACTORY(cimClass)
#define QVU_FACTORIES_IM(cimClass) QVU_INSTANCE_FACTORY(cimClass) QVU_METHOD_FACTORY(cimClass)
#define QVU_FACTORIES_IA(cimClass) QVU_INSTANCE_FACTORY(cimClass) QVU_ASSOCIATION_FACTORY(cimClass)

// The kinds column is pasted onto the macro name: IM selects QVU_FACTORIES_IM, giving an instance
// and a method factory. A new kind needs its own macro, or this expansion does not compile.
#define X(cimClass, collectionClass, kinds) QVU_FACTORIES_##kinds(cimClass)
// This second expansion sits outside the unnamed namespace, because the factories must be visible
// to the server.
QVU_PROVIDER_CLASSES
#undef X
