/* Convenience macros over the function tables of cmpift.h. Each expands to one table call, so
 * providers read like the interface's usual idiom. */
#ifndef QVU_CMPIMACS_H
#define QVU_CMPIMACS_H

#include "cmpift.h"

/* ---- Status ---- */

#define CMSetStatus(st, rcp) \
  do {                       \
    if (st) {                \
      (st)->rc = (rcp);      \
      (st)->msg = NULL;      \
    }                        \
  } while (0)

/* Stores the pointer it is given and makes no copy, so the string must live at least as long as
   the status is read. The argument st is evaluated up to three times; pass a plain pointer, not an
   expression with side effects. */
#define CMSetStatusWithString(st, rcp, string) \
  do {                                         \
    if (st) {                                  \
      (st)->rc = (rcp);                        \
      (st)->msg = (string);                    \
    }                                          \
  } while (0)

/* Builds the message through the broker, but only when there is a status to hold it. newString
   gets NULL for its own status, so a failure there shows only in the msg it returns. Without a
   broker the code is still set and msg becomes NULL, which clears a message left from earlier use. */
#define CMSetStatusWithChars(mb, st, rcp, chars)                        \
  do {                                                                  \
    if (st) {                                                           \
      (st)->rc = (rcp);                                                 \
      if (mb)                                                           \
        (st)->msg = (mb)->eft->newString((mb), (chars), NULL);          \
      else                                                              \
        (st)->msg = NULL;                                               \
    }                                                                   \
  } while (0)

/* Leaves the enclosing function, which must return CMPIStatus. The do/while wrapper makes it one
   statement, so it can stand in an unbraced if/else. Do not pass an expression that uses a
   variable named stat_: inside the block that name means the new status being initialised. */
#define CMReturn(rcp)                \
  do {                               \
    CMPIStatus stat_ = {(rcp), NULL}; \
    return stat_;                    \
  } while (0)

/* Hands the same string object on to the caller without copying it, which suits passing up the
   message of an inner status. */
#define CMReturnWithString(rcp, str) \
  do {                               \
    CMPIStatus stat_ = {(rcp), (str)}; \
    return stat_;                    \
  } while (0)

/* Makes the message before returning; with a null broker the caller still gets the code, with a
   NULL message. */
#define CMReturnWithChars(mb, rcp, chars)                           \
  do {                                                              \
    CMPIStatus stat_ = {(rcp), NULL};                               \
    if (mb) stat_.msg = (mb)->eft->newString((mb), (chars), NULL);  \
    return stat_;                                                   \
  } while (0)

/* ---- Tests on objects and data ---- */

#define CMIsNullObject(o) ((o) == NULL || *((void**)(o)) == NULL)
/* Yields the masked bit, 256 when set, not 1. Test it for non-zero: comparing it with 1 fails, and
   storing it in an 8-bit type turns it into 0. Other state bits may be set beside it. */
#define CMIsNullValue(v) ((v).state & CMPI_nullValue)
/* Yields 512 when the bit is set, so the same care applies as for CMIsNullValue. */
#define CMIsKeyValue(v) ((v).state & CMPI_keyValue)
/* An array type is the element type plus the array bit. For example CMPI_uint16A is 8336 = 8192 +
   144, so the mask gives 8192, while plain CMPI_uint16 (144) gives 0. */
#define CMIsArray(v) ((v).type & CMPI_ARRAY)

/* Every encapsulated object starts with hdl and ft; ft starts with ftVersion, release, clone. */
#define CMClone(o, rc) ((o)->ft->clone((o), (rc)))
/* The caller's pointer is not cleared, so it must not be used afterwards. A clone that is kept
   beyond the call needs this, while objects made by the broker factories are held by the current
   call's arena. */
#define CMRelease(o) ((o)->ft->release((o)))

/* ---- Broker factories ---- */

#define CMNewInstance(mb, op, rc) ((mb)->eft->newInstance((mb), (op), (rc)))
/* Takes the namespace first and the class name second. Both are plain character pointers, so the
   compiler does not notice a swap. */
#define CMNewObjectPath(mb, ns, cn, rc) ((mb)->eft->newObjectPath((mb), (ns), (cn), (rc)))
#define CMNewString(mb, data, rc) ((mb)->eft->newString((mb), (data), (rc)))
#define CMNewArgs(mb, rc) ((mb)->eft->newArgs((mb), (rc)))
/* Here max is the actual size, not a limit to grow to: an array made with 3 reports 3 elements at
   once, each null until set, and index 3 is refused. */
#define CMNewArray(mb, max, type, rc) ((mb)->eft->newArray((mb), (max), (type), (rc)))
#define CMNewDateTime(mb, rc) ((mb)->eft->newDateTime((mb), (rc)))
/* Here d counts microseconds, and i decides how they are read: non-zero means a length of time,
   zero a moment since 1970 in UTC. With i set, 300000000 is five minutes. */
#define CMNewDateTimeFromBinary(mb, d, i, rc) \
  ((mb)->eft->newDateTimeFromBinary((mb), (d), (i), (rc)))
/* Text that does not parse gives a null object and CMPI_RC_ERR_INVALID_PARAMETER, so check the
   result before using it. */
#define CMNewDateTimeFromChars(mb, d, rc) ((mb)->eft->newDateTimeFromChars((mb), (d), (rc)))
#define CMNewSelectExp(mb, q, l, p, rc) ((mb)->eft->newSelectExp((mb), (q), (l), (p), (rc)))
#define CMClassPathIsA(mb, op, type, rc) ((mb)->eft->classPathIsA((mb), (op), (type), (rc)))
/* The cast to void* lets one macro take any encapsulated object, const or not. It also means the
   compiler accepts pointers to anything else, so the caller must make sure o really is such an
   object. */
#define CDToString(mb, o, rc) ((mb)->eft->toString((mb), (void*)(o), (rc)))
#define CDIsOfType(mb, o, type, rc) ((mb)->eft->isOfType((mb), (void*)(o), (type), (rc)))
#define CDGetType(mb, o, rc) ((mb)->eft->getType((mb), (void*)(o), (rc)))
#define CMLogMessage(mb, severity, id, text, string) \
  ((mb)->eft->logMessage((mb), (severity), (id), (text), (string)))
#define CMTraceMessage(mb, level, component, text, string) \
  ((mb)->eft->trace((mb), (level), (component), (text), (string)))
/* Needs at least one argument after rc. With none, the comma before __VA_ARGS__ would remain and
   the call would not compile. */
#define CMGetMessage(mb, msgId, defMsg, rc, ...) \
  ((mb)->eft->getMessage((mb), (msgId), (defMsg), (rc), __VA_ARGS__))

/* ---- Context ---- */

#define CMGetContextEntry(c, n, rc) ((c)->ft->getEntry((c), (n), (rc)))
/* Looks up by position p; n is the address of a string pointer that receives the entry's name. */
#define CMGetContextEntryAt(c, p, n, rc) ((c)->ft->getEntryAt((c), (p), (n), (rc)))
#define CMGetContextEntryCount(c, rc) ((c)->ft->getEntryCount((c), (rc)))
/* The cast hides the type of v, so t must describe what v points at. Numbers, strings and other
   objects are passed by the address of the variable, as in &flags with CMPI_uint32, but CMPI_chars
   takes the text pointer itself. A t wider than the variable would make the callee read past it. */
#define CMAddContextEntry(c, n, v, t) ((c)->ft->addEntry((c), (n), (CMPIValue*)(v), (t)))

/* ---- Result ---- */

#define CMReturnData(r, v, t) ((r)->ft->returnData((r), (CMPIValue*)(v), (t)))
/* Despite its name this does not leave the provider's function, unlike CMReturn. It adds one
   instance to the result and evaluates to a status, and control goes on with the next statement. */
#define CMReturnInstance(r, i) ((r)->ft->returnInstance((r), (i)))
#define CMReturnObjectPath(r, o) ((r)->ft->returnObjectPath((r), (o)))
/* Marks the result as complete after the last item. The provider's function must still return its
   own status. */
#define CMReturnDone(r) ((r)->ft->returnDone((r)))

/* ---- String ---- */

#define CMGetCharPtr(s) ((char*)(s)->hdl)
/* Asks the string's own function table and can report a status, whereas CMGetCharPtr reads hdl
   directly and so depends on the handle being the characters themselves. */
#define CMGetCharsPtr(st, rc) ((st)->ft->getCharPtr((st), (rc)))

/* ---- Instance ---- */

#define CMGetProperty(i, n, rc) ((i)->ft->getProperty((i), (n), (rc)))
/* Positions start at 0 and follow the order in which properties were first set; s receives the
   name. A position equal to the count gives CMPI_RC_ERR_NO_SUCH_PROPERTY. */
#define CMGetPropertyAt(i, num, s, rc) ((i)->ft->getPropertyAt((i), (num), (s), (rc)))
/* Follows the rule for v and t given at CMAddContextEntry. A null v makes a property that exists
   and has type t but holds no value. */
#define CMSetProperty(i, n, v, t) ((i)->ft->setProperty((i), (n), (CMPIValue*)(v), (t)))
#define CMGetPropertyCount(i, rc) ((i)->ft->getPropertyCount((i), (rc)))
#define CMGetObjectPath(i, rc) ((i)->ft->getObjectPath((i), (rc)))
/* Both pl and k are arrays of names ended by a NULL pointer. Properties in neither list are
   dropped, and setting one later is ignored, so apply the filter with the key names included. */
#define CMSetPropertyFilter(i, pl, k) ((i)->ft->setPropertyFilter((i), (pl), (k)))
#define CMSetObjectPath(i, op) ((i)->ft->setObjectPath((i), (op)))
#define CMSetPropertyWithOrigin(i, n, v, t, o) \
  ((i)->ft->setPropertyWithOrigin((i), (n), (CMPIValue*)(v), (t), (o)))

/* ---- Object path ---- */

#define CMSetHostname(p, n) ((p)->ft->setHostname((p), (n)))
#define CMGetHostname(p, rc) ((p)->ft->getHostname((p), (rc)))
#define CMSetNameSpace(p, n) ((p)->ft->setNameSpace((p), (n)))
#define CMGetNameSpace(p, rc) ((p)->ft->getNameSpace((p), (rc)))
#define CMSetClassName(p, n) ((p)->ft->setClassName((p), (n)))
#define CMGetClassName(p, rc) ((p)->ft->getClassName((p), (rc)))
#define CMAddKey(p, n, v, t) ((p)->ft->addKey((p), (n), (CMPIValue*)(v), (t)))
#define CMGetKey(p, n, rc) ((p)->ft->getKey((p), (n), (rc)))
#define CMGetKeyAt(p, i, n, rc) ((p)->ft->getKeyAt((p), (i), (n), (rc)))
#define CMGetKeyCount(p, rc) ((p)->ft->getKeyCount((p), (rc)))
#define CMSetNameSpaceFromObjectPath(p, s) ((p)->ft->setNameSpaceFromObjectPath((p), (s)))
/* Changes p and reads s. Host and namespace are taken over, while the class name of p stays. */
#define CMSetHostAndNameSpaceFromObjectPath(p, s) \
  ((p)->ft->setHostAndNameSpaceFromObjectPath((p), (s)))
#define CMGetClassQualifier(op, qName, rc) ((op)->ft->getClassQualifier((op), (qName), (rc)))
#define CMGetPropertyQualifier(op, pName, qName, rc) \
  ((op)->ft->getPropertyQualifier((op), (pName), (qName), (rc)))
#define CMGetMethodQualifier(op, methodName, qName, rc) \
  ((op)->ft->getMethodQualifier((op), (methodName), (qName), (rc)))
#define CMGetParameterQualifier(op, mName, pName, qName, rc) \
  ((op)->ft->getParameterQualifier((op), (mName), (pName), (qName), (rc)))
#define CMObjectPathToString(p, rc) ((p)->ft->toString((p), (rc)))

/* ---- Args ---- */

#define CMAddArg(a, n, v, t) ((a)->ft->addArg((a), (n), (CMPIValue*)(v), (t)))
#define CMGetArg(a, n, rc) ((a)->ft->getArg((a), (n), (rc)))
#define CMGetArgAt(a, p, n, rc) ((a)->ft->getArgAt((a), (p), (n), (rc)))
#define CMGetArgCount(a, rc) ((a)->ft->getArgCount((a), (rc)))

/* ---- Array ---- */

#define CMGetArrayCount(a, rc) ((a)->ft->getSize((a), (rc)))
/* Gives the type of the elements, without the array bit: 144 for an array of CMPI_uint16, not
   8336. */
#define CMGetArrayType(a, rc) ((a)->ft->getSimpleType((a), (rc)))
#define CMGetArrayElementAt(a, n, rc) ((a)->ft->getElementAt((a), (n), (rc)))
/* The index must lie below the size, and t must match the element type even when the value would
   fit. Strings and chars are the exception: each is converted to the type the array holds. */
#define CMSetArrayElementAt(a, n, v, t) ((a)->ft->setElementAt((a), (n), (CMPIValue*)(v), (t)))

/* ---- Enumeration ---- */

#define CMGetNext(n, rc) ((n)->ft->getNext((n), (rc)))
/* Does not move the enumeration. Ask it before each CMGetNext, which reports CMPI_RC_ERR_NOT_FOUND
   once the items are used up. */
#define CMHasNext(n, rc) ((n)->ft->hasNext((n), (rc)))
/* Covers all the items, including those CMGetNext has already passed. */
#define CMToArray(n, rc) ((n)->ft->toArray((n), (rc)))

/* ---- Date-time ---- */

#define CMGetBinaryFormat(d, rc) ((d)->ft->getBinaryFormat((d), (rc)))
#define CMGetStringFormat(d, rc) ((d)->ft->getStringFormat((d), (rc)))
#define CMIsInterval(d, rc) ((d)->ft->isInterval((d), (rc)))

/* ---- Select expression ---- */

#define CMEvaluateSelExp(s, i, r) ((s)->ft->evaluate((s), (i), (r)))
#define CMEvaluateSelExpUsingAccessor(s, i, p, r) \
  ((s)->ft->evaluateUsingAccessor((s), (i), (p), (r)))
#define CMGetSelExpString(s, r) ((s)->ft->getString((s), (r)))
#define CMGetDoc(s, rc) ((s)->ft->getDOC((s), (rc)))
#define CMGetCod(s, rc) ((s)->ft->getCOD((s), (rc)))

/* ---- Broker up-calls ---- */

#define CBPrepareAttachThread(mb, c) ((mb)->bft->prepareAttachThread((mb), (c)))
/* Runs in the new thread itself, with the context that CBPrepareAttachThread gave the launching
   thread, and before that thread makes other broker calls. CBDetachThread pairs with it at the
   end. */
#define CBAttachThread(mb, c) ((mb)->bft->attachThread((mb), (c)))
#define CBDetachThread(mb, c) ((mb)->bft->detachThread((mb), (c)))
#define CBDeliverIndication(mb, c, n, i) ((mb)->bft->deliverIndication((mb), (c), (n), (i)))
#define CBEnumInstanceNames(mb, c, p, rc) ((mb)->bft->enumerateInstanceNames((mb), (c), (p), (rc)))
#define CBEnumInstances(mb, c, p, pr, rc) \
  ((mb)->bft->enumerateInstances((mb), (c), (p), (pr), (rc)))
#define CBGetInstance(mb, c, p, pr, rc) ((mb)->bft->getInstance((mb), (c), (p), (pr), (rc)))
#define CBCreateInstance(mb, c, p, i, rc) ((mb)->bft->createInstance((mb), (c), (p), (i), (rc)))
#define CBModifyInstance(mb, c, p, i, pr) ((mb)->bft->modifyInstance((mb), (c), (p), (i), (pr)))
/* Calls the same table entry as CBModifyInstance, so a change to modifyInstance reaches users of
   both names. */
#define CBSetInstance(mb, c, p, i, pr) ((mb)->bft->modifyInstance((mb), (c), (p), (i), (pr)))
#define CBDeleteInstance(mb, c, p) ((mb)->bft->deleteInstance((mb), (c), (p)))
#define CBExecQuery(mb, c, p, q, l, rc) ((mb)->bft->execQuery((mb), (c), (p), (q), (l), (rc)))
#define CBAssociators(mb, c, p, acl, rcl, r, rr, pr, rc) \
  ((mb)->bft->associators((mb), (c), (p), (acl), (rcl), (r), (rr), (pr), (rc)))
/* Takes the arguments of CBAssociators except pr, since object paths have no property list to
   narrow. */
#define CBAssociatorNames(mb, c, p, acl, rcl, r, rr, rc) \
  ((mb)->bft->associatorNames((mb), (c), (p), (acl), (rcl), (r), (rr), (rc)))
#define CBReferences(mb, c, p, acl, r, pr, rc) \
  ((mb)->bft->references((mb), (c), (p), (acl), (r), (pr), (rc)))
#define CBReferenceNames(mb, c, p, acl, r, rc) \
  ((mb)->bft->referenceNames((mb), (c), (p), (acl), (r), (rc)))
#define CBInvokeMethod(mb, c, p, m, ai, ao, rc) \
  ((mb)->bft->invokeMethod((mb), (c), (p), (m), (ai), (ao), (rc)))
#define CBSetProperty(mb, c, p, n, v, t) \
  ((mb)->bft->setProperty((mb), (c), (p), (n), (CMPIValue*)(v), (t)))
#define CBGetProperty(mb, c, p, n, rc) ((mb)->bft->getProperty((mb), (c), (p), (n), (rc)))

/* ---- MI factory stubs: pfx names the entry points, pn the provider (miName suffix) ---- */

#define CMInstanceMIStub(pfx, pn, broker, hook)                                           \
  static CMPIInstanceMIFT instMIFT__ = {                                                   \
      CMPICurrentVersion, CMPICurrentVersion, "instance" #pn,                             \
      pfx##Cleanup,       pfx##EnumInstanceNames, pfx##EnumInstances, pfx##GetInstance,   \
      pfx##CreateInstance, pfx##ModifyInstance, pfx##DeleteInstance, pfx##ExecQuery,      \
  };                                                                                      \
  CMPI_EXTERN_C CMPIInstanceMI* pn##_Create_InstanceMI(const CMPIBroker* brkr,            \
                                                       const CMPIContext* ctx,            \
                                                       CMPIStatus* rc) {                  \
    static CMPIInstanceMI mi = {NULL, &instMIFT__};                                       \
    (void)ctx;                                                                            \
    (void)rc;                                                                             \
    broker = brkr;                                                                        \
    hook;                                                                                 \
    return &mi;                                                                           \
  }

/* Use at file scope, after the pfx functions are declared. With pfx Foo and pn Bar it needs
   FooMethodCleanup and FooInvokeMethod, names the provider "methodBar" and exports
   Bar_Create_MethodMI. The broker variable is set before hook runs, so hook may use it. The mi
   object is static: the returned pointer stays valid, and repeated calls return the same object
   but run hook again. */
#define CMMethodMIStub(pfx, pn, broker, hook)                                             \
  static CMPIMethodMIFT methMIFT__ = {                                                    \
      CMPICurrentVersion, CMPICurrentVersion, "method" #pn,                               \
      pfx##MethodCleanup, pfx##InvokeMethod,                                              \
  };                                                                                      \
  CMPI_EXTERN_C CMPIMethodMI* pn##_Create_MethodMI(const CMPIBroker* brkr,                \
                                                   const CMPIContext* ctx, CMPIStatus* rc) { \
    static CMPIMethodMI mi = {NULL, &methMIFT__};                                         \
    (void)ctx;                                                                            \
    (void)rc;                                                                             \
    broker = brkr;                                                                        \
    hook;                                                                                 \
    return &mi;                                                                           \
  }

/* Works like CMMethodMIStub. The table is filled by position, so the order of the entries must
   match the struct's. Its name is fixed, which allows one association stub per source file, but it
   differs from the instance and method tables, so one provider file can hold one stub of each
   kind. */
#define CMAssociationMIStub(pfx, pn, broker, hook)                                        \
  static CMPIAssociationMIFT assocMIFT__ = {                                              \
      CMPICurrentVersion, CMPICurrentVersion, "association" #pn,                          \
      pfx##AssociationCleanup, pfx##Associators, pfx##AssociatorNames,                    \
      pfx##References,         pfx##ReferenceNames,                                       \
  };                                                                                      \
  CMPI_EXTERN_C CMPIAssociationMI* pn##_Create_AssociationMI(const CMPIBroker* brkr,      \
                                                             const CMPIContext* ctx,      \
                                                             CMPIStatus* rc) {            \
    static CMPIAssociationMI mi = {NULL, &assocMIFT__};                                   \
    (void)ctx;                                                                            \
    (void)rc;                                                                             \
    broker = brkr;                                                                        \
    hook;                                                                                 \
    return &mi;                                                                           \
  }

#endif
