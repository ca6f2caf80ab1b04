/*
 * Connects the CMPI function tables to one shared set of functions. A factory hands the server a
 * static MI record; its table leads to a static member of Family, which drops the MI pointer, adds
 * the class's ClassEntry and calls the matching Do function. The instance, method and association
 * sides of a class share that one entry, so a broker stored by one of its factories serves the
 * other sides too. A factory has to run before the first operation, because the operations push
 * the entry's broker for the length of the call.
 */
#pragma once
// The CMPI entry-point family that every provider class shares. The per-class part is a thin
// template over a tag that names the CIM class; the work is done once, here, by functions that
// take the class's entry (its name and the broker its factories were given). Each entry point
// pushes the class's broker for the call, finds the class's collection in the data container
// (status 2 when there is none) and delegates to the collection, to the instance the object path
// designates, or to every association instance.
#include <cmpidt.h>
#include <cmpift.h>

namespace vyx_entry {

// What the shared functions need to know of one class.
struct ClassEntry {
    // Serves as the lookup key for the class's collection and for its declared method arguments,
    // and appears in the trace lines. Only the pointer is kept, so the text must outlive the
    // entry; Family passes a static array.
    const char* name;
    // Null until a factory has run. The code that words a refusal tests for null first, since a
    // CMPI string can only be made through the broker.
    const CMPIBroker* broker = nullptr;
};

// Answers OK even if releasing the module object throws. Unlike the operations below, it pushes no
// broker and takes no hold on the model; op only labels the trace.
CMPIStatus DoCleanup(ClassEntry& e, const char* op);
// An instance that yields no path is skipped, so the status stays OK and the list is merely
// shorter. The namespace of op goes into the returned paths.
CMPIStatus DoEnumInstanceNames(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op);
CMPIStatus DoEnumInstances(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char** properties);
// Answers NOT_FOUND when op matches no instance. The result is marked done only on success,
// whereas the enumerations mark it done after any walk.
CMPIStatus DoGetInstance(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char** properties);
// Create, modify and delete run without the single shared state reading that the read calls take.
// An access-denied status without a message gains one naming the user when the caller is not an
// administrator, which is why ctx is passed along.
CMPIStatus DoCreateInstance(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op,
                            const CMPIInstance* ci);
CMPIStatus DoModifyInstance(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op,
                            const CMPIInstance* ci, const char** properties);
CMPIStatus DoDeleteInstance(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op);
CMPIStatus DoExecQuery(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* query,
                       const char* lang);
// Arguments are checked before the instance is looked up, so a badly typed argument is reported
// even when op matches nothing. A refusal the method leaves behind on this thread replaces the
// method's own status with INVALID_PARAMETER.
CMPIStatus DoInvokeMethod(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op,
                          const char* method, const CMPIArgs* in, CMPIArgs* out);
// For the four association calls, an association that fails or does not match adds nothing, so an
// unrelated op gives an empty result with OK rather than an error.
CMPIStatus DoAssociators(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* assocClass,
                         const char* resultClass, const char* role, const char* resultRole, const char** properties);
CMPIStatus DoAssociatorNames(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* assocClass,
                             const char* resultClass, const char* role, const char* resultRole);
CMPIStatus DoReferences(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* resultClass,
                        const char* role, const char** properties);
CMPIStatus DoReferenceNames(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* resultClass,
                            const char* role);
// The factories' common step: store the broker and count one more user of the module.
void DoCreate(ClassEntry& e, const CMPIBroker* b);

// Tag: struct { static constexpr const char name[], instanceMI[], methodMI[], associationMI[]; }
template <class Tag>
struct Family {
    // One object per Tag, shared by the static functions below; the broker starts null through its
    // default initializer.
    static inline ClassEntry entry{Tag::name};

    // Three cleanup functions exist because each table wants its own MI pointer type; they differ
    // only in the label they trace.
    static CMPIStatus Cleanup(CMPIInstanceMI*, const CMPIContext*, CMPIBoolean) { return DoCleanup(entry, "Cleanup"); }
    static CMPIStatus MethodCleanup(CMPIMethodMI*, const CMPIContext*, CMPIBoolean) {
        return DoCleanup(entry, "MethodCleanup");
    }
    static CMPIStatus AssociationCleanup(CMPIAssociationMI*, const CMPIContext*, CMPIBoolean) {
        return DoCleanup(entry, "AssociationCleanup");
    }
    // The read calls leave the context unnamed: the shared code consults the caller's identity
    // only for operations that change something.
    static CMPIStatus EnumInstanceNames(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                        const CMPIObjectPath* op) {
        return DoEnumInstanceNames(entry, rslt, op);
    }
    static CMPIStatus EnumInstances(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                    const CMPIObjectPath* op, const char** properties) {
        return DoEnumInstances(entry, rslt, op, properties);
    }
    static CMPIStatus GetInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                  const CMPIObjectPath* op, const char** properties) {
        return DoGetInstance(entry, rslt, op, properties);
    }
    static CMPIStatus CreateInstance(CMPIInstanceMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                     const CMPIObjectPath* op, const CMPIInstance* ci) {
        return DoCreateInstance(entry, ctx, rslt, op, ci);
    }
    static CMPIStatus ModifyInstance(CMPIInstanceMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                     const CMPIObjectPath* op, const CMPIInstance* ci, const char** properties) {
        return DoModifyInstance(entry, ctx, rslt, op, ci, properties);
    }
    static CMPIStatus DeleteInstance(CMPIInstanceMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                     const CMPIObjectPath* op) {
        return DoDeleteInstance(entry, ctx, rslt, op);
    }
    static CMPIStatus ExecQuery(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                const CMPIObjectPath* op, const char* query, const char* lang) {
        return DoExecQuery(entry, rslt, op, query, lang);
    }
    static CMPIStatus InvokeMethod(CMPIMethodMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                   const CMPIObjectPath* op, const char* method, const CMPIArgs* in,
                                   CMPIArgs* out) {
        return DoInvokeMethod(entry, ctx, rslt, op, method, in, out);
    }
    static CMPIStatus Associators(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                  const CMPIObjectPath* op, const char* assocClass, const char* resultClass,
                                  const char* role, const char* resultRole, const char** properties) {
        return DoAssociators(entry, rslt, op, assocClass, resultClass, role, resultRole, properties);
    }
    static CMPIStatus AssociatorNames(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                      const CMPIObjectPath* op, const char* assocClass, const char* resultClass,
                                      const char* role, const char* resultRole) {
        return DoAssociatorNames(entry, rslt, op, assocClass, resultClass, role, resultRole);
    }
    static CMPIStatus References(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                 const CMPIObjectPath* op, const char* resultClass, const char* role,
                                 const char** properties) {
        return DoReferences(entry, rslt, op, resultClass, role, properties);
    }
    static CMPIStatus ReferenceNames(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                     const CMPIObjectPath* op, const char* resultClass, const char* role) {
        return DoReferenceNames(entry, rslt, op, resultClass, role);
    }

    // Filled by position, so the order must follow the CMPI struct. EnumInstances and GetInstance
    // have the same signature, and swapping them would still compile.
    static inline const CMPIInstanceMIFT instanceFT{100, 100, Tag::instanceMI, Cleanup, EnumInstanceNames,
                                                    EnumInstances, GetInstance, CreateInstance, ModifyInstance,
                                                    DeleteInstance, ExecQuery};
    static inline const CMPIMethodMIFT methodFT{100, 100, Tag::methodMI, MethodCleanup, InvokeMethod};
    static inline const CMPIAssociationMIFT associationFT{
        100, 100, Tag::associationMI, AssociationCleanup, Associators, AssociatorNames, References, ReferenceNames};
    // The handle is null because no state hangs on the record; what a call needs comes from entry.
    // The records are static, so cleanup has nothing to free here.
    static inline CMPIInstanceMI instanceMI{nullptr, &instanceFT};
    static inline CMPIMethodMI methodMI{nullptr, &methodFT};
    static inline CMPIAssociationMI associationMI{nullptr, &associationFT};

    // MI is deduced from the record, so one function serves the three factory kinds. Nothing is
    // allocated: a repeated call returns the same address and overwrites the stored broker.
    template <typename MI>
    static MI* Create(const CMPIBroker* b, MI* record) {
        DoCreate(entry, b);
        return record;
    }
};

}  // namespace vyx_entry
