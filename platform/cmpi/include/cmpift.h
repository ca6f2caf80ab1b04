/* Function tables of the provider interface: the broker's services, the encapsulated data
 * objects it hands out, and the management-interface (MI) records a provider exports.
 * Members of every table keep the interface's fixed order; do not reorder them. */
#ifndef QVU_CMPIFT_H
#define QVU_CMPIFT_H

#include "cmpidt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Broker ---- */

struct _CMPIBroker {
  const void* hdl;
  const CMPIBrokerFT* bft;
  const CMPIBrokerEncFT* eft;
  const CMPIBrokerExtFT* xft;
  const CMPIBrokerMemFT* mft;
};

/* Up-calls: operations on other providers through the broker, and thread attachment. */
struct _CMPIBrokerFT {
  /* A set of CMPI_MB_ bits; compare against the whole mask, since some masks contain others. */
  unsigned int brokerCapabilities;
  unsigned int brokerVersion;
  const char* brokerName;
  /* Runs on the thread that already has ctx, before the new thread starts; the returned context is
     the one the new thread hands to attachThread. */
  CMPIContext* (*prepareAttachThread)(const CMPIBroker* mb, const CMPIContext* ctx);
  CMPIStatus (*attachThread)(const CMPIBroker* mb, const CMPIContext* ctx);
  /* Ends what attachThread began, on the same thread and before it exits. */
  CMPIStatus (*detachThread)(const CMPIBroker* mb, const CMPIContext* ctx);
  CMPIStatus (*deliverIndication)(const CMPIBroker* mb, const CMPIContext* ctx, const char* ns,
                                  const CMPIInstance* ind);
  /* Results come back as an enumeration to be read with hasNext and getNext; rc tells an empty
     result from a failed call. */
  CMPIEnumeration* (*enumerateInstanceNames)(const CMPIBroker* mb, const CMPIContext* ctx,
                                             const CMPIObjectPath* op, CMPIStatus* rc);
  /* properties has no count beside it, so the list is ended by a null entry; a null list asks for
     every property. */
  CMPIInstance* (*getInstance)(const CMPIBroker* mb, const CMPIContext* ctx,
                               const CMPIObjectPath* op, const char** properties, CMPIStatus* rc);
  /* The provider may choose the keys, so the new path is the return value and a failure is
     reported through rc. */
  CMPIObjectPath* (*createInstance)(const CMPIBroker* mb, const CMPIContext* ctx,
                                    const CMPIObjectPath* op, const CMPIInstance* inst,
                                    CMPIStatus* rc);
  CMPIStatus (*modifyInstance)(const CMPIBroker* mb, const CMPIContext* ctx,
                               const CMPIObjectPath* op, const CMPIInstance* inst,
                               const char** properties);
  CMPIStatus (*deleteInstance)(const CMPIBroker* mb, const CMPIContext* ctx,
                               const CMPIObjectPath* op);
  CMPIEnumeration* (*execQuery)(const CMPIBroker* mb, const CMPIContext* ctx,
                                const CMPIObjectPath* op, const char* query, const char* lang,
                                CMPIStatus* rc);
  CMPIEnumeration* (*enumerateInstances)(const CMPIBroker* mb, const CMPIContext* ctx,
                                         const CMPIObjectPath* op, const char** properties,
                                         CMPIStatus* rc);
  /* The four filters share one C type, so swapped arguments compile silently. A null filter places
     no restriction. */
  CMPIEnumeration* (*associators)(const CMPIBroker* mb, const CMPIContext* ctx,
                                  const CMPIObjectPath* op, const char* assocClass,
                                  const char* resultClass, const char* role,
                                  const char* resultRole, const char** properties,
                                  CMPIStatus* rc);
  /* No property list, because paths carry keys and no other properties. */
  CMPIEnumeration* (*associatorNames)(const CMPIBroker* mb, const CMPIContext* ctx,
                                      const CMPIObjectPath* op, const char* assocClass,
                                      const char* resultClass, const char* role,
                                      const char* resultRole, CMPIStatus* rc);
  /* resultClass here names the association class, not the class at its far end as in associators. */
  CMPIEnumeration* (*references)(const CMPIBroker* mb, const CMPIContext* ctx,
                                 const CMPIObjectPath* op, const char* resultClass,
                                 const char* role, const char** properties, CMPIStatus* rc);
  CMPIEnumeration* (*referenceNames)(const CMPIBroker* mb, const CMPIContext* ctx,
                                     const CMPIObjectPath* op, const char* resultClass,
                                     const char* role, CMPIStatus* rc);
  /* The method's return value is the CMPIData; its output parameters are added to out, which the
     caller creates with newArgs beforehand. */
  CMPIData (*invokeMethod)(const CMPIBroker* mb, const CMPIContext* ctx, const CMPIObjectPath* op,
                           const char* method, const CMPIArgs* in, CMPIArgs* out, CMPIStatus* rc);
  CMPIStatus (*setProperty)(const CMPIBroker* mb, const CMPIContext* ctx,
                            const CMPIObjectPath* op, const char* name, const CMPIValue* value,
                            CMPIType type);
  CMPIData (*getProperty)(const CMPIBroker* mb, const CMPIContext* ctx, const CMPIObjectPath* op,
                          const char* name, CMPIStatus* rc);
};

/* Factories of encapsulated objects and object-independent services. */
struct _CMPIBrokerEncFT {
  /* Tables other than CMPIBrokerFT open with this version field; that one has its brokerVersion in
     second place. */
  int ftVersion;
  /* Class and namespace come from op, so the path is built first, as ToCmpiInstance does. */
  CMPIInstance* (*newInstance)(const CMPIBroker* mb, const CMPIObjectPath* op, CMPIStatus* rc);
  CMPIObjectPath* (*newObjectPath)(const CMPIBroker* mb, const char* ns, const char* cn,
                                   CMPIStatus* rc);
  CMPIArgs* (*newArgs)(const CMPIBroker* mb, CMPIStatus* rc);
  /* No length is passed, so the text ends at its first NUL. */
  CMPIString* (*newString)(const CMPIBroker* mb, const char* data, CMPIStatus* rc);
  /* The size is given up front and type is the element code without CMPI_ARRAY; ToCmpi then fills
     slots 0 to max - 1. */
  CMPIArray* (*newArray)(const CMPIBroker* mb, CMPICount max, CMPIType type, CMPIStatus* rc);
  CMPIDateTime* (*newDateTime)(const CMPIBroker* mb, CMPIStatus* rc);
  /* interval decides how the microseconds are read: 90000000 is a span of 90 seconds with it set,
     and 90 seconds past the epoch without. */
  CMPIDateTime* (*newDateTimeFromBinary)(const CMPIBroker* mb, CMPIUint64 binTime,
                                         CMPIBoolean interval, CMPIStatus* rc);
  CMPIDateTime* (*newDateTimeFromChars)(const CMPIBroker* mb, const char* utcTime,
                                        CMPIStatus* rc);
  /* projection is an extra output: it receives the array of the properties that the query selects. */
  CMPISelectExp* (*newSelectExp)(const CMPIBroker* mb, const char* query, const char* lang,
                                 CMPIArray** projection, CMPIStatus* rc);
  /* A subclass of type also counts as a match, so this is not a name comparison. */
  CMPIBoolean (*classPathIsA)(const CMPIBroker* mb, const CMPIObjectPath* op, const char* type,
                              CMPIStatus* rc);
  /* object is untyped, so the compiler cannot catch a wrong pointer; pass one of the encapsulated
     objects, not a raw C string. */
  CMPIString* (*toString)(const CMPIBroker* mb, const void* object, CMPIStatus* rc);
  CMPIBoolean (*isOfType)(const CMPIBroker* mb, const void* object, const char* type,
                          CMPIStatus* rc);
  CMPIString* (*getType)(const CMPIBroker* mb, const void* object, CMPIStatus* rc);
  /* A variadic function cannot see how many arguments follow, so count has to agree with them. */
  CMPIString* (*getMessage)(const CMPIBroker* mb, const char* msgId, const char* defMsg,
                            CMPIStatus* rc, CMPICount count, ...);
  /* severity takes the CMPI_SEV_ numbers, while trace takes the CMPI_LEV_ numbers. */
  CMPIStatus (*logMessage)(const CMPIBroker* mb, int severity, const char* id, const char* text,
                           const CMPIString* string);
  CMPIStatus (*trace)(const CMPIBroker* mb, int level, const char* component, const char* text,
                      const CMPIString* string);
};

/* Operating-system services; this broker leaves them to the provider's own threading. */
struct _CMPIBrokerExtFT {
  int ftVersion;
  char* (*resolveFileName)(const char* filename);
};

/* Has nothing to call: lifetime beyond the arena is handled by the clone and release of each
   object. */
struct _CMPIBrokerMemFT {
  int ftVersion;
};

/* ---- Context ---- */

struct _CMPIContext {
  /* Implementation state behind an opaque pointer. The encapsulated objects share this layout of
     hdl followed by ft, so ft must be valid before any call. */
  void* hdl;
  const CMPIContextFT* ft;
};

struct _CMPIContextFT {
  int ftVersion;
  /* Meant for objects obtained from clone; those the broker made for the call go with its arena. */
  CMPIStatus (*release)(CMPIContext* ctx);
  /* Gives a copy that outlives the current call and then has to be released by its owner. */
  CMPIContext* (*clone)(const CMPIContext* ctx, CMPIStatus* rc);
  CMPIData (*getEntry)(const CMPIContext* ctx, const char* name, CMPIStatus* rc);
  CMPIData (*getEntryAt)(const CMPIContext* ctx, CMPICount index, CMPIString** name,
                         CMPIStatus* rc);
  CMPICount (*getEntryCount)(const CMPIContext* ctx, CMPIStatus* rc);
  /* The const on ctx covers just the two pointers of the record, so the entries behind hdl can
     still change. */
  CMPIStatus (*addEntry)(const CMPIContext* ctx, const char* name, const CMPIValue* value,
                         const CMPIType type);
};

/* ---- Result ---- */

struct _CMPIResult {
  void* hdl;
  const CMPIResultFT* ft;
};

struct _CMPIResultFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIResult* rslt);
  CMPIResult* (*clone)(const CMPIResult* rslt, CMPIStatus* rc);
  /* Results are handed over one call at a time, and a type must accompany the untagged value. */
  CMPIStatus (*returnData)(const CMPIResult* rslt, const CMPIValue* value, const CMPIType type);
  CMPIStatus (*returnInstance)(const CMPIResult* rslt, const CMPIInstance* inst);
  CMPIStatus (*returnObjectPath)(const CMPIResult* rslt, const CMPIObjectPath* ref);
  /* Comes after the last returned item, to tell the broker that the result is complete. */
  CMPIStatus (*returnDone)(const CMPIResult* rslt);
};

/* ---- Instance ---- */

struct _CMPIInstance {
  void* hdl;
  const CMPIInstanceFT* ft;
};

struct _CMPIInstanceFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIInstance* inst);
  CMPIInstance* (*clone)(const CMPIInstance* inst, CMPIStatus* rc);
  CMPIData (*getProperty)(const CMPIInstance* inst, const char* name, CMPIStatus* rc);
  CMPIData (*getPropertyAt)(const CMPIInstance* inst, CMPICount index, CMPIString** name,
                            CMPIStatus* rc);
  CMPICount (*getPropertyCount)(const CMPIInstance* inst, CMPIStatus* rc);
  /* A null value pointer with a valid type stores a typed null, which is what CmpiValue::pointer()
     yields for null. */
  CMPIStatus (*setProperty)(const CMPIInstance* inst, const char* name, const CMPIValue* value,
                            CMPIType type);
  CMPIObjectPath* (*getObjectPath)(const CMPIInstance* inst, CMPIStatus* rc);
  /* Set this before the properties: later setProperty calls for names outside the list are
     ignored. keys names the ones that stay regardless. */
  CMPIStatus (*setPropertyFilter)(const CMPIInstance* inst, const char** propertyList,
                                  const char** keys);
  CMPIStatus (*setObjectPath)(const CMPIInstance* inst, const CMPIObjectPath* op);
  CMPIStatus (*setPropertyWithOrigin)(const CMPIInstance* inst, const char* name,
                                      const CMPIValue* value, CMPIType type, const char* origin);
};

/* ---- Object path ---- */

struct _CMPIObjectPath {
  void* hdl;
  const CMPIObjectPathFT* ft;
};

struct _CMPIObjectPathFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIObjectPath* op);
  CMPIObjectPath* (*clone)(const CMPIObjectPath* op, CMPIStatus* rc);
  CMPIStatus (*setNameSpace)(const CMPIObjectPath* op, const char* ns);
  CMPIString* (*getNameSpace)(const CMPIObjectPath* op, CMPIStatus* rc);
  CMPIStatus (*setHostname)(const CMPIObjectPath* op, const char* hn);
  CMPIString* (*getHostname)(const CMPIObjectPath* op, CMPIStatus* rc);
  CMPIStatus (*setClassName)(const CMPIObjectPath* op, const char* cn);
  CMPIString* (*getClassName)(const CMPIObjectPath* op, CMPIStatus* rc);
  CMPIStatus (*addKey)(const CMPIObjectPath* op, const char* key, const CMPIValue* value,
                       const CMPIType type);
  CMPIData (*getKey)(const CMPIObjectPath* op, const char* key, CMPIStatus* rc);
  CMPIData (*getKeyAt)(const CMPIObjectPath* op, CMPICount index, CMPIString** name,
                       CMPIStatus* rc);
  CMPICount (*getKeyCount)(const CMPIObjectPath* op, CMPIStatus* rc);
  /* Copies the namespace and leaves host, class and keys alone; the next function takes the host
     as well. */
  CMPIStatus (*setNameSpaceFromObjectPath)(const CMPIObjectPath* op, const CMPIObjectPath* src);
  CMPIStatus (*setHostAndNameSpaceFromObjectPath)(const CMPIObjectPath* op,
                                                  const CMPIObjectPath* src);
  CMPIData (*getClassQualifier)(const CMPIObjectPath* op, const char* qName, CMPIStatus* rc);
  CMPIData (*getPropertyQualifier)(const CMPIObjectPath* op, const char* pName,
                                   const char* qName, CMPIStatus* rc);
  CMPIData (*getMethodQualifier)(const CMPIObjectPath* op, const char* methodName,
                                 const char* qName, CMPIStatus* rc);
  /* Three names of one C type in the order method, parameter, qualifier; swapped ones compile
     unnoticed. */
  CMPIData (*getParameterQualifier)(const CMPIObjectPath* op, const char* mName,
                                    const char* pName, const char* qName, CMPIStatus* rc);
  CMPIString* (*toString)(const CMPIObjectPath* op, CMPIStatus* rc);
};

/* ---- Method arguments ---- */

struct _CMPIArgs {
  void* hdl;
  const CMPIArgsFT* ft;
};

struct _CMPIArgsFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIArgs* as);
  CMPIArgs* (*clone)(const CMPIArgs* as, CMPIStatus* rc);
  CMPIStatus (*addArg)(const CMPIArgs* as, const char* name, const CMPIValue* value,
                       const CMPIType type);
  CMPIData (*getArg)(const CMPIArgs* as, const char* name, CMPIStatus* rc);
  CMPIData (*getArgAt)(const CMPIArgs* as, CMPICount index, CMPIString** name, CMPIStatus* rc);
  CMPICount (*getArgCount)(const CMPIArgs* as, CMPIStatus* rc);
};

/* ---- String: hdl points at the NUL-terminated characters (CMGetCharPtr reads it). ---- */

struct _CMPIString {
  void* hdl;
  const CMPIStringFT* ft;
};

struct _CMPIStringFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIString* st);
  CMPIString* (*clone)(const CMPIString* st, CMPIStatus* rc);
  /* Returns a pointer into the string object, so the text must be copied to outlive it, as Text
     does. */
  const char* (*getCharPtr)(const CMPIString* st, CMPIStatus* rc);
};

/* ---- Array ---- */

struct _CMPIArray {
  void* hdl;
  const CMPIArrayFT* ft;
};

struct _CMPIArrayFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIArray* ar);
  CMPIArray* (*clone)(const CMPIArray* ar, CMPIStatus* rc);
  CMPICount (*getSize)(const CMPIArray* ar, CMPIStatus* rc);
  CMPIType (*getSimpleType)(const CMPIArray* ar, CMPIStatus* rc);
  /* Each element arrives with its own state, so single elements can be null in an array that is
     not. */
  CMPIData (*getElementAt)(const CMPIArray* ar, CMPICount index, CMPIStatus* rc);
  /* index must be below the size given to newArray, and a null value marks the element as null. */
  CMPIStatus (*setElementAt)(const CMPIArray* ar, CMPICount index, const CMPIValue* value,
                             CMPIType type);
};

/* ---- Enumeration ---- */

struct _CMPIEnumeration {
  void* hdl;
  const CMPIEnumerationFT* ft;
};

struct _CMPIEnumerationFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIEnumeration* en);
  CMPIEnumeration* (*clone)(const CMPIEnumeration* en, CMPIStatus* rc);
  /* Moves the cursor forward even though en is const, so an element is delivered once; ask hasNext
     first. */
  CMPIData (*getNext)(const CMPIEnumeration* en, CMPIStatus* rc);
  CMPIBoolean (*hasNext)(const CMPIEnumeration* en, CMPIStatus* rc);
  CMPIArray* (*toArray)(const CMPIEnumeration* en, CMPIStatus* rc);
};

/* ---- Date-time: binary form is microseconds (since the epoch, UTC, or of the interval) ---- */

struct _CMPIDateTime {
  void* hdl;
  const CMPIDateTimeFT* ft;
};

struct _CMPIDateTimeFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIDateTime* dt);
  CMPIDateTime* (*clone)(const CMPIDateTime* dt, CMPIStatus* rc);
  /* The number alone does not say whether it is a point in time or a span; isInterval does. */
  CMPIUint64 (*getBinaryFormat)(const CMPIDateTime* dt, CMPIStatus* rc);
  CMPIString* (*getStringFormat)(const CMPIDateTime* dt, CMPIStatus* rc);
  CMPIBoolean (*isInterval)(const CMPIDateTime* dt, CMPIStatus* rc);
};

/* ---- Select expression (query filter) and its condition objects ---- */

struct _CMPISelectExp {
  void* hdl;
  const CMPISelectExpFT* ft;
};

struct _CMPISelectExpFT {
  int ftVersion;
  CMPIStatus (*release)(CMPISelectExp* se);
  CMPISelectExp* (*clone)(const CMPISelectExp* se, CMPIStatus* rc);
  CMPIBoolean (*evaluate)(const CMPISelectExp* se, const CMPIInstance* inst, CMPIStatus* rc);
  CMPIString* (*getString)(const CMPISelectExp* se, CMPIStatus* rc);
  /* An OR of AND groups: (a AND b) OR c gives the groups {a, b} and {c}. */
  CMPISelectCond* (*getDOC)(const CMPISelectExp* se, CMPIStatus* rc);
  /* An AND of OR groups: the same filter gives {a, c} and {b, c}. */
  CMPISelectCond* (*getCOD)(const CMPISelectExp* se, CMPIStatus* rc);
  /* Fetches property values through accessor, so a filter can be tested without building an
     instance; parm is passed on to it unchanged. */
  CMPIBoolean (*evaluateUsingAccessor)(const CMPISelectExp* se, CMPIAccessor* accessor,
                                       void* parm, CMPIStatus* rc);
};

struct _CMPISelectCond {
  void* hdl;
  const CMPISelectCondFT* ft;
};

struct _CMPISelectCondFT {
  int ftVersion;
  CMPIStatus (*release)(CMPISelectCond* sc);
  CMPISelectCond* (*clone)(const CMPISelectCond* sc, CMPIStatus* rc);
  /* type receives which of the two forms this is, and without it the groups cannot be combined
     correctly. */
  CMPICount (*getCountAndType)(const CMPISelectCond* sc, int* type, CMPIStatus* rc);
  /* Each group holds predicates joined by the opposite operator to the one joining the groups. */
  CMPISubCond* (*getSubCondAt)(const CMPISelectCond* sc, CMPICount index, CMPIStatus* rc);
};

struct _CMPISubCond {
  void* hdl;
  const CMPISubCondFT* ft;
};

struct _CMPISubCondFT {
  int ftVersion;
  CMPIStatus (*release)(CMPISubCond* sc);
  CMPISubCond* (*clone)(const CMPISubCond* sc, CMPIStatus* rc);
  CMPICount (*getCount)(const CMPISubCond* sc, CMPIStatus* rc);
  CMPIPredicate* (*getPredicateAt)(const CMPISubCond* sc, CMPICount index, CMPIStatus* rc);
  CMPIPredicate* (*getPredicate)(const CMPISubCond* sc, const char* name, CMPIStatus* rc);
};

struct _CMPIPredicate {
  void* hdl;
  const CMPIPredicateFT* ft;
};

struct _CMPIPredicateFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIPredicate* pr);
  CMPIPredicate* (*clone)(const CMPIPredicate* pr, CMPIStatus* rc);
  /* Outputs the comparison in parts: lhs and rhs as text, op between them and type saying how to
     compare. */
  CMPIStatus (*getData)(const CMPIPredicate* pr, CMPIType* type, CMPIPredOp* op,
                        CMPIString** lhs, CMPIString** rhs);
  int (*evaluate)(const CMPIPredicate* pr, CMPIAccessor* accessor, void* parm, CMPIStatus* rc);
};

/* ---- Management interfaces a provider exports ---- */

struct _CMPIInstanceMI {
  /* The provider's own state; each function below receives mi and can reach it from there. */
  void* hdl;
  const CMPIInstanceMIFT* ft;
};

struct _CMPIInstanceMIFT {
  int ftVersion;
  int miVersion;
  const char* miName;
  /* terminating tells a broker shutdown from an unload request. In the latter case
     CMPI_RC_DO_NOT_UNLOAD or CMPI_RC_NEVER_UNLOAD keeps the provider loaded. */
  CMPIStatus (*cleanup)(CMPIInstanceMI* mi, const CMPIContext* ctx, CMPIBoolean terminating);
  /* Paths go out through rslt, followed by returnDone; the returned status reports success or
     failure. */
  CMPIStatus (*enumerateInstanceNames)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                                       const CMPIResult* rslt, const CMPIObjectPath* op);
  CMPIStatus (*enumerateInstances)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                                   const CMPIResult* rslt, const CMPIObjectPath* op,
                                   const char** properties);
  CMPIStatus (*getInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx, const CMPIResult* rslt,
                            const CMPIObjectPath* op, const char** properties);
  /* The path of the new instance is delivered through rslt, where the broker's own createInstance
     returns it directly. */
  CMPIStatus (*createInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                               const CMPIResult* rslt, const CMPIObjectPath* op,
                               const CMPIInstance* inst);
  /* properties limits which values of inst are applied; null applies them all. */
  CMPIStatus (*modifyInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                               const CMPIResult* rslt, const CMPIObjectPath* op,
                               const CMPIInstance* inst, const char** properties);
  CMPIStatus (*deleteInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                               const CMPIResult* rslt, const CMPIObjectPath* op);
  CMPIStatus (*execQuery)(CMPIInstanceMI* mi, const CMPIContext* ctx, const CMPIResult* rslt,
                          const CMPIObjectPath* op, const char* query, const char* lang);
};

struct _CMPIMethodMI {
  void* hdl;
  const CMPIMethodMIFT* ft;
};

struct _CMPIMethodMIFT {
  int ftVersion;
  int miVersion;
  const char* miName;
  CMPIStatus (*cleanup)(CMPIMethodMI* mi, const CMPIContext* ctx, CMPIBoolean terminating);
  /* The method's return value goes through rslt and the output parameters into out; the status
     reports whether the call itself worked. */
  CMPIStatus (*invokeMethod)(CMPIMethodMI* mi, const CMPIContext* ctx, const CMPIResult* rslt,
                             const CMPIObjectPath* op, const char* method, const CMPIArgs* in,
                             CMPIArgs* out);
};

struct _CMPIAssociationMI {
  void* hdl;
  const CMPIAssociationMIFT* ft;
};

struct _CMPIAssociationMIFT {
  int ftVersion;
  int miVersion;
  const char* miName;
  CMPIStatus (*cleanup)(CMPIAssociationMI* mi, const CMPIContext* ctx, CMPIBoolean terminating);
  CMPIStatus (*associators)(CMPIAssociationMI* mi, const CMPIContext* ctx,
                            const CMPIResult* rslt, const CMPIObjectPath* op,
                            const char* assocClass, const char* resultClass, const char* role,
                            const char* resultRole, const char** properties);
  CMPIStatus (*associatorNames)(CMPIAssociationMI* mi, const CMPIContext* ctx,
                                const CMPIResult* rslt, const CMPIObjectPath* op,
                                const char* assocClass, const char* resultClass,
                                const char* role, const char* resultRole);
  /* Delivers the association instances themselves, not the objects at their far ends. */
  CMPIStatus (*references)(CMPIAssociationMI* mi, const CMPIContext* ctx, const CMPIResult* rslt,
                           const CMPIObjectPath* op, const char* resultClass, const char* role,
                           const char** properties);
  CMPIStatus (*referenceNames)(CMPIAssociationMI* mi, const CMPIContext* ctx,
                               const CMPIResult* rslt, const CMPIObjectPath* op,
                               const char* resultClass, const char* role);
};

/* Factory signatures the broker looks up as <Provider>_Create_<Kind>MI. */
typedef CMPIInstanceMI* (*CMPIInstanceMIFactory)(const CMPIBroker* broker, const CMPIContext* ctx,
                                                 CMPIStatus* rc);
/* Gets the broker pointer that the provider needs for every later up-call, so it is kept from
   here. On failure the reason goes into rc. */
typedef CMPIMethodMI* (*CMPIMethodMIFactory)(const CMPIBroker* broker, const CMPIContext* ctx,
                                             CMPIStatus* rc);
typedef CMPIAssociationMI* (*CMPIAssociationMIFactory)(const CMPIBroker* broker,
                                                       const CMPIContext* ctx, CMPIStatus* rc);

#ifdef __cplusplus
}
#endif

#endif
