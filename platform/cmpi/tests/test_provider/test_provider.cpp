// A small, predictable provider for exercising the provider host and the CIM server end to end.
// State is in memory: three QVU_TestElement instances, one QVU_TestSubElement, two associations
// between elements and one QVU_TestService with methods.
#include <unistd.h>
#include <cmpidt.h>
#include <cmpift.h>
#include <cmpimacs.h>
#include <strings.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Factories of several classes may run at once; each stores the same broker.
std::atomic<const CMPIBroker*> gBroker{nullptr};
// Null until a stub's factory has stored the broker, and the CM macros dereference what they are
// given, so call this only from provider functions, which the host can reach only through a
// factory's result.
const CMPIBroker* Mb() { return gBroker.load(); }
// Guards gElements, the instances it owns and gUsers. The element and association functions hold
// it for their whole run, because they use pointers into the map while returning results.
std::mutex gMutex;
int gUsers = 0;  // factory calls not yet matched by a cleanup
// The two counters are atomic because QvuTestProvider_Counts reads them without the mutex. They
// keep growing when the element state is dropped and rebuilt.
std::atomic<int> gFactoryCalls{0};
std::atomic<int> gCleanupCalls{0};

// The map key holds the InstanceID, so it is not repeated here. Copying an Element copies only the
// pointer; whoever removes an entry must call CMRelease on inst first.
struct Element {
  std::string className;
  CMPIInstance* inst;  // a clone, owned here
};
// Null means the state is not built. An empty map is different: it means that all elements were
// deleted, and they stay deleted until the last cleanup.
std::map<std::string, Element>* gElements = nullptr;  // by InstanceID

const char* const kElement = "QVU_TestElement";
const char* const kSubElement = "QVU_TestSubElement";
const char* const kAssoc = "QVU_TestAssoc";
const char* const kService = "QVU_TestService";
const char* const kCreated = "20240102030405.000000+000";

// Ends are named by InstanceID only. The elements are looked up on each request, so a link holds
// no pointer that a delete could leave dangling.
struct Link {
  const char* antecedent;
  const char* dependent;
};
// elem-1 is the antecedent of both links, so it has two associated elements, while elem-2 and
// elem-3 have one each.
const Link kLinks[] = {{"elem-1", "elem-2"}, {"elem-1", "elem-3"}};

// Reads both string forms of CMPI, the encapsulated CMPIString and the plain char pointer. The
// null flag is tested first, since the value union means nothing when it is set. Null, other types
// and an empty string all give "", so callers cannot tell these apart.
std::string Text(const CMPIData& d) {
  if (d.state & CMPI_nullValue) return "";
  if (d.type == CMPI_string && d.value.string) return CMGetCharPtr(d.value.string);
  if (d.type == CMPI_chars && d.value.chars) return d.value.chars;
  return "";
}

// Falls back to root/qvu, the namespace of the built-in elements, when there is no path or the
// path carries no namespace.
std::string NameSpaceOf(const CMPIObjectPath* op) {
  CMPIString* ns = op ? CMGetNameSpace(op, nullptr) : nullptr;
  return ns ? CMGetCharPtr(ns) : "root/qvu";
}

// The class is a parameter because elements of both classes share this code; callers pass the
// stored class name so that a subclass element keeps its own class in the path.
CMPIObjectPath* ElementPath(const std::string& ns, const std::string& cls, const std::string& id) {
  CMPIObjectPath* op = CMNewObjectPath(Mb(), ns.c_str(), cls.c_str(), nullptr);
  CMAddKey(op, "InstanceID", id.c_str(), CMPI_chars);
  return op;
}

// Fills one property of each kind, with values derived from count, so a test can predict them. For
// sub-1, count 7 gives Small 7, Signed -7000, Ratio 1.75 and Levels 7, 8, 9. The caller holds
// gMutex and has allocated gElements.
void AddElement(const std::string& cls, const std::string& id, const char* name, CMPIUint32 count,
                CMPIBoolean enabled) {
  CMPIObjectPath* op = ElementPath("root/qvu", cls, id);
  CMPIInstance* inst = CMNewInstance(Mb(), op, nullptr);
  // For CMPI_chars the value argument is the char pointer itself; for the other types below it is
  // the address of a variable, even when that variable is already a pointer, as with tags and
  // created.
  CMSetProperty(inst, "InstanceID", id.c_str(), CMPI_chars);
  CMSetProperty(inst, "ElementName", name, CMPI_chars);
  CMSetProperty(inst, "Count", &count, CMPI_uint32);
  CMPIUint8 small = static_cast<CMPIUint8>(count % 256);
  CMSetProperty(inst, "Small", &small, CMPI_uint8);
  // The cast comes before the minus sign. Negating the unsigned count would wrap: 1 would become
  // 4294967295 instead of -1.
  CMPISint64 sgn = -static_cast<CMPISint64>(count) * 1000;
  CMSetProperty(inst, "Signed", &sgn, CMPI_sint64);
  // Dividing by 4.0 keeps the fraction and is exact in binary: counts 1, 2 and 3 give 0.25, 0.5
  // and 0.75.
  CMPIReal64 ratio = count / 4.0;
  CMSetProperty(inst, "Ratio", &ratio, CMPI_real64);
  CMSetProperty(inst, "Enabled", &enabled, CMPI_boolean);
  CMPIArray* tags = CMNewArray(Mb(), 2, CMPI_string, nullptr);
  CMSetArrayElementAt(tags, 0, "alpha", CMPI_chars);
  // The second tag is the element's own id, so the arrays of two elements differ.
  CMSetArrayElementAt(tags, 1, id.c_str(), CMPI_chars);
  CMSetProperty(inst, "Tags", &tags, CMPI_stringA);
  CMPIArray* levels = CMNewArray(Mb(), 3, CMPI_uint16, nullptr);
  for (CMPIUint16 i = 0; i < 3; ++i) {
    CMPIUint16 v = static_cast<CMPIUint16>(count + i);
    CMSetArrayElementAt(levels, i, &v, CMPI_uint16);
  }
  CMSetProperty(inst, "Levels", &levels, CMPI_uint16A);
  CMPIDateTime* created = CMNewDateTimeFromChars(Mb(), kCreated, nullptr);
  CMSetProperty(inst, "Created", &created, CMPI_dateTime);
  // Only subclass elements get Extra, which lets a test tell an instance of the subclass from one
  // of the base class. The instance made above belongs to the broker and lasts for the call; the
  // map therefore keeps a clone.
  if (cls == kSubElement) CMSetProperty(inst, "Extra", "sub", CMPI_chars);
  (*gElements)[id] = Element{cls, CMClone(inst, nullptr)};
}

// Builds the elements on first use rather than in the factory. Call it with gMutex held, before
// anything that reads gElements. Later calls do nothing, so created, changed and deleted elements
// persist between requests.
void EnsureState() {
  if (gElements != nullptr) return;
  gElements = new std::map<std::string, Element>();
  AddElement(kElement, "elem-1", "First", 1, 1);
  AddElement(kElement, "elem-2", "Second", 2, 0);
  AddElement(kElement, "elem-3", "Third", 3, 1);
  AddElement(kSubElement, "sub-1", "Sub", 7, 1);
}

// Call with gMutex held. The clones are released before the map goes, since deleting the map frees
// only the pointers. Resetting gElements to null is what lets EnsureState build the original set
// again.
void DropState() {
  if (gElements == nullptr) return;
  for (auto& [id, e] : *gElements) CMRelease(e.inst);
  delete gElements;
  gElements = nullptr;
}

// Runs once for each factory call through the stubs at the end. A provider with two interfaces,
// such as the association one, therefore counts as two users.
void Enter() {
  std::lock_guard lock(gMutex);
  ++gUsers;
  ++gFactoryCalls;
}

// Each cleanup function must call this exactly once to balance its Enter. With six factories
// called, the first five cleanups leave the elements in place and the sixth drops them, along with
// any changes made by clients.
CMPIStatus Leave() {
  std::lock_guard lock(gMutex);
  ++gCleanupCalls;
  if (--gUsers == 0) DropState();
  CMReturn(CMPI_RC_OK);
}

// CIM class names are case-insensitive. Neither argument may be null; callers with an optional
// class name check it first.
bool SameClass(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A key that is missing, null or not a string gives "". That matches no element, because no
// element is stored under an empty id.
std::string KeyOf(const CMPIObjectPath* op, const char* key) {
  CMPIStatus rc{CMPI_RC_OK, nullptr};
  CMPIData d = CMGetKey(op, key, &rc);
  return rc.rc == CMPI_RC_OK ? Text(d) : "";
}

// An absent class name becomes "", which equals no stored class, so such a path finds no elements.
std::string ClassOf(const CMPIObjectPath* op) {
  CMPIString* cn = CMGetClassName(op, nullptr);
  return cn ? CMGetCharPtr(cn) : "";
}

// ---- QVU_TestElement / QVU_TestSubElement (one implementation, class from the path) ----

CMPIStatus ElemCleanup(CMPIInstanceMI*, const CMPIContext*, CMPIBoolean) { return Leave(); }

template <typename Fn>
void ForEachOfClass(const CMPIObjectPath* op, Fn fn) {
  // Compares the exact class only, so enumerating QVU_TestElement does not return sub-1. The map
  // is sorted by id, which makes the result order repeatable. The caller holds gMutex and has
  // called EnsureState; fn must not add or erase elements during the loop.
  const std::string cls = ClassOf(op);
  for (auto& [id, e] : *gElements)
    if (SameClass(e.className, cls.c_str())) fn(id, e);
}

CMPIStatus ElemEnumInstanceNames(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                         const CMPIObjectPath* op) {
  std::lock_guard lock(gMutex);
  EnsureState();
  // The path uses the class spelling stored with the element, not the one in the request, and the
  // namespace of the request.
  ForEachOfClass(op, [&](const std::string& id, Element& e) {
    CMReturnObjectPath(rslt, ElementPath(NameSpaceOf(op), e.className, id));
  });
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// Works on a clone because CMSetPropertyFilter changes the instance it is given; filtering the
// stored one would affect later requests. A null props means no filter. The clone is owned here,
// so it is released after it has been returned.
void ReturnFiltered(const CMPIResult* rslt, const CMPIInstance* stored, const char** props) {
  CMPIInstance* copy = CMClone(stored, nullptr);
  if (props) {
    // The key is passed separately from the wanted properties so that the filter treats it as a
    // key. The list ends with a null pointer, as CMPI string lists do.
    const char* keys[] = {"InstanceID", nullptr};
    CMSetPropertyFilter(copy, props, keys);
  }
  CMReturnInstance(rslt, copy);
  CMRelease(copy);
}

CMPIStatus ElemEnumInstances(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                    const CMPIObjectPath* op, const char** props) {
  std::lock_guard lock(gMutex);
  EnsureState();
  ForEachOfClass(op, [&](const std::string&, Element& e) { ReturnFiltered(rslt, e.inst, props); });
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// Both id and class must match: elem-1 asked for as QVU_TestSubElement is not found. The pointer
// refers into the map, so it is valid only while gMutex is held and the entry has not been erased.
Element* Find(const CMPIObjectPath* op) {
  auto it = gElements->find(KeyOf(op, "InstanceID"));
  if (it == gElements->end() || !SameClass(it->second.className, ClassOf(op).c_str()))
    return nullptr;
  return &it->second;
}

CMPIStatus ElemGetInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                   const CMPIObjectPath* op, const char** props) {
  std::lock_guard lock(gMutex);
  EnsureState();
  Element* e = Find(op);
  // The CMReturn macros contain the return statement, so nothing after them runs, and the lock
  // guard frees the mutex on the way out.
  if (e == nullptr) CMReturnWithChars(Mb(), CMPI_RC_ERR_NOT_FOUND, "no such element");
  ReturnFiltered(rslt, e->inst, props);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus ElemCreateInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                      const CMPIObjectPath* op, const CMPIInstance* inst) {
  std::lock_guard lock(gMutex);
  EnsureState();
  // The id comes from the new instance's property, not from the path, as a create request's path
  // need not carry keys. The class comes from the path.
  const std::string id = Text(CMGetProperty(inst, "InstanceID", nullptr));
  if (id.empty()) CMReturnWithChars(Mb(), CMPI_RC_ERR_INVALID_PARAMETER, "InstanceID missing");
  // Ids are unique across both classes because they share one map: creating a QVU_TestElement
  // called sub-1 is refused.
  if (gElements->count(id)) CMReturnWithChars(Mb(), CMPI_RC_ERR_ALREADY_EXISTS, "exists");
  CMPIInstance* stored = CMClone(inst, nullptr);
  CMPIObjectPath* path = ElementPath(NameSpaceOf(op), ClassOf(op), id);
  // The clone may lack a full path, so it gets the one built here, with the InstanceID key. The
  // same path is returned to the client as the name of the new element.
  CMSetObjectPath(stored, path);
  (*gElements)[id] = Element{ClassOf(op), stored};
  CMReturnObjectPath(rslt, path);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// A null list selects every property, while an empty list selects none. Property names are
// compared without regard to case, as CIM requires.
bool Listed(const char** props, const char* name) {
  if (props == nullptr) return true;
  for (const char** p = props; *p; ++p)
    if (strcasecmp(*p, name) == 0) return true;
  return false;
}

CMPIStatus ElemModifyInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                      const CMPIObjectPath* op, const CMPIInstance* inst, const char** props) {
  std::lock_guard lock(gMutex);
  EnsureState();
  Element* e = Find(op);
  if (e == nullptr) CMReturnWithChars(Mb(), CMPI_RC_ERR_NOT_FOUND, "no such element");
  // Walks the properties of the incoming instance, not those of the stored one, so a property that
  // the client did not send keeps its old value.
  const CMPICount n = CMGetPropertyCount(inst, nullptr);
  for (CMPICount i = 0; i < n; ++i) {
    CMPIString* name = nullptr;
    CMPIData d = CMGetPropertyAt(inst, i, &name, nullptr);
    const char* pname = CMGetCharPtr(name);
    // InstanceID is skipped even when it is listed: it is the map key, and changing only the
    // property would make the element disagree with its own name.
    if (strcasecmp(pname, "InstanceID") == 0 || !Listed(props, pname)) continue;
    // A null is stored by passing a null pointer with the type, so the property keeps its declared
    // type and loses only its value.
    if (d.state & CMPI_nullValue)
      CMSetProperty(e->inst, pname, nullptr, d.type);
    else
      CMSetProperty(e->inst, pname, &d.value, d.type);
  }
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus ElemDeleteInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                      const CMPIObjectPath* op) {
  std::lock_guard lock(gMutex);
  EnsureState();
  Element* e = Find(op);
  if (e == nullptr) CMReturnWithChars(Mb(), CMPI_RC_ERR_NOT_FOUND, "no such element");
  // Release comes before erase, because erasing drops the only pointer to the clone. After the
  // erase, e dangles. Links to the element need no update: LinkLive hides them from then on.
  CMRelease(e->inst);
  gElements->erase(KeyOf(op, "InstanceID"));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// Elements leave queries to the host.
CMPIStatus RefuseQuery(CMPIInstanceMI*, const CMPIContext*, const CMPIResult*,
                       const CMPIObjectPath*, const char*, const char*) {
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}
// The stub macros form function names from a prefix and the operation name, so each provider needs
// its own name for every operation; an alias supplies it without another body.
constexpr auto ElemExecQuery = RefuseQuery;

CMPIStatus RefuseCreate(CMPIInstanceMI*, const CMPIContext*, const CMPIResult*,
                        const CMPIObjectPath*, const CMPIInstance*) {
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}
CMPIStatus RefuseModify(CMPIInstanceMI*, const CMPIContext*, const CMPIResult*,
                        const CMPIObjectPath*, const CMPIInstance*, const char**) {
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}
CMPIStatus RefuseDelete(CMPIInstanceMI*, const CMPIContext*, const CMPIResult*,
                        const CMPIObjectPath*) {
  CMReturn(CMPI_RC_ERR_NOT_SUPPORTED);
}

// ---- QVU_TestAssoc ----

bool LinkLive(const Link& l) {
  // A link exists only while both ends do. Deleting elem-2 hides the first link, and creating
  // elem-2 again brings it back.
  return gElements->count(l.antecedent) && gElements->count(l.dependent);
}

CMPIObjectPath* EndPath(const std::string& ns, const char* id) {
  // at() throws when the id is absent, so callers check LinkLive first, under the same lock. The
  // class is looked up because an element can be deleted and created again with the other class.
  return ElementPath(ns, gElements->at(id).className, id);
}

CMPIObjectPath* LinkPath(const std::string& ns, const Link& l) {
  CMPIObjectPath* op = CMNewObjectPath(Mb(), ns.c_str(), kAssoc, nullptr);
  CMPIObjectPath* a = EndPath(ns, l.antecedent);
  CMPIObjectPath* d = EndPath(ns, l.dependent);
  // An association is identified by its two ends, so both references are keys. A reference is
  // passed as the address of the path pointer.
  CMAddKey(op, "Antecedent", &a, CMPI_ref);
  CMAddKey(op, "Dependent", &d, CMPI_ref);
  return op;
}

CMPIInstance* LinkInstance(const std::string& ns, const Link& l) {
  CMPIObjectPath* op = LinkPath(ns, l);
  CMPIInstance* inst = CMNewInstance(Mb(), op, nullptr);
  // The ends are set as properties as well as path keys, so a client that reads only the instance
  // still sees them.
  CMPIObjectPath* a = EndPath(ns, l.antecedent);
  CMPIObjectPath* d = EndPath(ns, l.dependent);
  CMSetProperty(inst, "Antecedent", &a, CMPI_ref);
  CMSetProperty(inst, "Dependent", &d, CMPI_ref);
  return inst;
}

CMPIStatus AssocCleanup(CMPIInstanceMI*, const CMPIContext*, CMPIBoolean) { return Leave(); }

CMPIStatus AssocEnumInstanceNames(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                          const CMPIObjectPath* op) {
  std::lock_guard lock(gMutex);
  EnsureState();
  for (const Link& l : kLinks)
    if (LinkLive(l)) CMReturnObjectPath(rslt, LinkPath(NameSpaceOf(op), l));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus AssocEnumInstances(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                     const CMPIObjectPath* op, const char**) {
  std::lock_guard lock(gMutex);
  EnsureState();
  for (const Link& l : kLinks)
    if (LinkLive(l)) CMReturnInstance(rslt, LinkInstance(NameSpaceOf(op), l));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// Finds the link whose two ends have the ids in the path's reference keys. The order matters:
// elem-2 as Antecedent and elem-1 as Dependent match nothing. The result points into the constant
// table, so it does not depend on the lock.
const Link* FindLink(const CMPIObjectPath* op) {
  // The status is not requested; the type and null tests below reject an unusable key. They must
  // come before value.ref is read, since the value is a union.
  CMPIData a = CMGetKey(op, "Antecedent", nullptr);
  CMPIData d = CMGetKey(op, "Dependent", nullptr);
  if (a.type != CMPI_ref || d.type != CMPI_ref || (a.state & CMPI_nullValue) ||
      (d.state & CMPI_nullValue))
    return nullptr;
  const std::string aid = KeyOf(a.value.ref, "InstanceID");
  const std::string did = KeyOf(d.value.ref, "InstanceID");
  for (const Link& l : kLinks)
    if (aid == l.antecedent && did == l.dependent && LinkLive(l)) return &l;
  return nullptr;
}

CMPIStatus AssocGetInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                    const CMPIObjectPath* op, const char**) {
  std::lock_guard lock(gMutex);
  EnsureState();
  const Link* l = FindLink(op);
  if (l == nullptr) CMReturn(CMPI_RC_ERR_NOT_FOUND);
  CMReturnInstance(rslt, LinkInstance(NameSpaceOf(op), *l));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// Links and the service are fixed: they refuse changes, and links leave queries to the host.
constexpr auto AssocCreateInstance = RefuseCreate;
constexpr auto AssocModifyInstance = RefuseModify;
constexpr auto AssocDeleteInstance = RefuseDelete;
constexpr auto AssocExecQuery = RefuseQuery;

CMPIStatus AssocAssociationCleanup(CMPIAssociationMI*, const CMPIContext*, CMPIBoolean) {
  return Leave();
}

// An absent or empty role places no restriction; otherwise names match without regard to case.
bool RoleOk(const char* want, const char* role) {
  return want == nullptr || *want == '\0' || strcasecmp(want, role) == 0;
}

bool ClassOk(const char* want, const std::string& cls) {
  if (want == nullptr || *want == '\0' || SameClass(cls, want)) return true;
  // The subclass is also an element.
  return SameClass(cls, kSubElement) && strcasecmp(want, kElement) == 0;
}

// Calls fn(link, otherId) for each live link of the source element that passes the filters.
template <typename Fn>
void Walk(const CMPIObjectPath* op, const char* assocClass, const char* role,
          const char* resultRole, const char* resultClass, Fn fn) {
  // An association class other than the one served here selects nothing, and that is an empty
  // result rather than an error.
  if (assocClass && *assocClass && strcasecmp(assocClass, kAssoc) != 0) return;
  const std::string id = KeyOf(op, "InstanceID");
  for (const Link& l : kLinks) {
    if (!LinkLive(l)) continue;
    // No link joins an element to itself, so at most one of these is true for a link. For elem-2
    // on the first link the source role is Dependent and the other end is elem-1.
    const bool asAntecedent = id == l.antecedent;
    const bool asDependent = id == l.dependent;
    if (!asAntecedent && !asDependent) continue;
    const char* myRole = asAntecedent ? "Antecedent" : "Dependent";
    const char* otherRole = asAntecedent ? "Dependent" : "Antecedent";
    const char* other = asAntecedent ? l.dependent : l.antecedent;
    // role restricts the end that the source plays, resultRole the opposite end. From elem-1, role
    // Antecedent gives elem-2 and elem-3, while role Dependent gives nothing.
    if (!RoleOk(role, myRole) || !RoleOk(resultRole, otherRole)) continue;
    if (!ClassOk(resultClass, gElements->at(other).className)) continue;
    fn(l, other);
  }
}

CMPIStatus AssocAssociators(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                       const CMPIObjectPath* op, const char* assocClass, const char* resultClass,
                       const char* role, const char* resultRole, const char** props) {
  std::lock_guard lock(gMutex);
  EnsureState();
  // Walk takes the filters in a different order from this function's own parameters. They are all
  // char pointers, so the compiler would not notice a swap.
  Walk(op, assocClass, role, resultRole, resultClass, [&](const Link&, const char* other) {
    ReturnFiltered(rslt, gElements->at(other).inst, props);
  });
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus AssocAssociatorNames(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                           const CMPIObjectPath* op, const char* assocClass,
                           const char* resultClass, const char* role, const char* resultRole) {
  std::lock_guard lock(gMutex);
  EnsureState();
  Walk(op, assocClass, role, resultRole, resultClass, [&](const Link&, const char* other) {
    // The other end is known to exist here, as Walk has already passed the link through LinkLive
    // under this same lock.
    CMReturnObjectPath(rslt, EndPath(NameSpaceOf(op), other));
  });
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus AssocReferences(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                      const CMPIObjectPath* op, const char* resultClass, const char* role,
                      const char**) {
  std::lock_guard lock(gMutex);
  EnsureState();
  // For references the result is the association itself, so the client's resultClass goes in as
  // Walk's association class. No filter applies to the far end, hence the two nulls.
  Walk(op, resultClass, role, nullptr, nullptr, [&](const Link& l, const char*) {
    CMReturnInstance(rslt, LinkInstance(NameSpaceOf(op), l));
  });
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus AssocReferenceNames(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                          const CMPIObjectPath* op, const char* resultClass, const char* role) {
  std::lock_guard lock(gMutex);
  EnsureState();
  Walk(op, resultClass, role, nullptr, nullptr, [&](const Link& l, const char*) {
    CMReturnObjectPath(rslt, LinkPath(NameSpaceOf(op), l));
  });
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// ---- QVU_TestService ----

CMPIInstance* ServiceInstance(const std::string& ns) {
  CMPIObjectPath* op = CMNewObjectPath(Mb(), ns.c_str(), kService, nullptr);
  CMAddKey(op, "Name", "svc", CMPI_chars);
  CMPIInstance* inst = CMNewInstance(Mb(), op, nullptr);
  CMSetProperty(inst, "Name", "svc", CMPI_chars);
  CMPIUint16 state = 2;
  CMSetProperty(inst, "EnabledState", &state, CMPI_uint16);
  return inst;
}

// Looks at the Name key only, and the comparison is case-sensitive because it is a key value, not
// a CIM name.
bool IsService(const CMPIObjectPath* op) { return KeyOf(op, "Name") == "svc"; }

CMPIStatus SvcCleanup(CMPIInstanceMI*, const CMPIContext*, CMPIBoolean) { return Leave(); }

CMPIStatus SvcEnumInstanceNames(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                        const CMPIObjectPath* op) {
  // The name is taken from the full instance, so both enumerations agree on the path.
  CMReturnObjectPath(rslt, CMGetObjectPath(ServiceInstance(NameSpaceOf(op)), nullptr));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus SvcEnumInstances(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                   const CMPIObjectPath* op, const char**) {
  CMReturnInstance(rslt, ServiceInstance(NameSpaceOf(op)));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus SvcGetInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                  const CMPIObjectPath* op, const char**) {
  if (!IsService(op)) CMReturn(CMPI_RC_ERR_NOT_FOUND);
  CMReturnInstance(rslt, ServiceInstance(NameSpaceOf(op)));
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

constexpr auto SvcCreateInstance = RefuseCreate;
constexpr auto SvcModifyInstance = RefuseModify;
constexpr auto SvcDeleteInstance = RefuseDelete;

// The service answers queries itself, through the broker's select expression.
CMPIStatus SvcExecQuery(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                        const CMPIObjectPath* op, const char* query, const char* lang) {
  CMPIStatus rc{CMPI_RC_OK, nullptr};
  CMPISelectExp* se = CMNewSelectExp(Mb(), query, lang, nullptr, &rc);
  // A query that cannot be parsed yields no expression, and the broker's status goes back to the
  // client unchanged.
  if (se == nullptr) return rc;
  CMPIInstance* inst = ServiceInstance(NameSpaceOf(op));
  // Ordinary reads do not have this property, so its presence shows that the provider, not the
  // host, answered the query. It is set before the evaluation, so the query can refer to it as
  // well.
  CMSetProperty(inst, "AnsweredBy", "provider", CMPI_chars);
  // An instance that does not match gives an empty result with status OK.
  if (CMEvaluateSelExp(se, inst, &rc)) CMReturnInstance(rslt, inst);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus SvcMethodCleanup(CMPIMethodMI*, const CMPIContext*, CMPIBoolean) { return Leave(); }

// Both arguments are checked before any output is added, so a failed call leaves out untouched.
// With Number 21 the call returns 21 and sets Doubled to 42.
CMPIStatus Echo(const CMPIResult* rslt, const CMPIArgs* in, CMPIArgs* out) {
  CMPIStatus rc{CMPI_RC_OK, nullptr};
  CMPIData text = CMGetArg(in, "In", &rc);
  if (rc.rc != CMPI_RC_OK || text.type != CMPI_string || (text.state & CMPI_nullValue))
    CMReturnWithChars(Mb(), CMPI_RC_ERR_INVALID_PARAMETER, "In must be a string");
  CMPIData number = CMGetArg(in, "Number", &rc);
  if (rc.rc != CMPI_RC_OK || number.type != CMPI_uint16 || (number.state & CMPI_nullValue))
    CMReturnWithChars(Mb(), CMPI_RC_ERR_INVALID_PARAMETER, "Number must be a uint16");
  CMAddArg(out, "Out", CMGetCharPtr(text.value.string), CMPI_chars);
  // The result is 32 bits wide because twice the largest uint16, 65535, is 131070, which does not
  // fit in 16 bits.
  CMPIUint32 doubled = number.value.uint16 * 2u;
  CMAddArg(out, "Doubled", &doubled, CMPI_uint32);
  CMPIUint32 ret = number.value.uint16;
  CMReturnData(rslt, &ret, CMPI_uint32);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus Secret(const CMPIContext* ctx, const CMPIResult* rslt, CMPIArgs* out) {
  CMPIStatus rc{CMPI_RC_OK, nullptr};
  // The user name comes from the call context that the host fills in, not from an argument. If the
  // entry is missing or is not a string, user stays empty and the call is refused.
  CMPIData who = CMGetContextEntry(ctx, CMPIPrincipal, &rc);
  const std::string user = rc.rc == CMPI_RC_OK && who.type == CMPI_string ? Text(who) : "";
  if (user != "root") CMReturnWithChars(Mb(), CMPI_RC_ERR_ACCESS_DENIED, "Access Denied.");
  CMAddArg(out, "Principal", user.c_str(), CMPI_chars);
  CMPIUint32 ret = 0;
  CMReturnData(rslt, &ret, CMPI_uint32);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

// Like an asynchronous management request: answers 4096 with a "Job" reference and an embedded
// instance describing the job.
CMPIStatus StartJob(const CMPIObjectPath* op, const CMPIResult* rslt, CMPIArgs* out) {
  const std::string ns = NameSpaceOf(op);
  CMPIObjectPath* job = ElementPath(ns, kElement, "elem-1");
  CMAddArg(out, "Job", &job, CMPI_ref);
  CMPIInstance* detail = CMNewInstance(Mb(), job, nullptr);
  CMSetProperty(detail, "InstanceID", "elem-1", CMPI_chars);
  CMPIUint16 percent = 0;
  // A null array and, further down, an argument with no type at all let a test see how nulls
  // travel in method results.
  CMSetProperty(detail, "Levels", nullptr, CMPI_uint16A);
  CMSetProperty(detail, "Count", &percent, CMPI_uint16);
  CMAddArg(out, "Detail", &detail, CMPI_instance);
  CMAddArg(out, "Nothing", nullptr, CMPI_null);
  // The method's return value says that a job was started; the CMPI status below is still OK,
  // because the call itself succeeded.
  CMPIUint32 ret = 4096;
  CMReturnData(rslt, &ret, CMPI_uint32);
  CMReturnDone(rslt);
  CMReturn(CMPI_RC_OK);
}

CMPIStatus SvcInvokeMethod(CMPIMethodMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                           const CMPIObjectPath* op, const char* method, const CMPIArgs* in,
                           CMPIArgs* out) {
  // The object is checked before the method name, so an unknown method on an unknown service
  // reports that the object was not found.
  if (!IsService(op)) CMReturn(CMPI_RC_ERR_NOT_FOUND);
  if (strcasecmp(method, "Echo") == 0) return Echo(rslt, in, out);
  if (strcasecmp(method, "Secret") == 0) return Secret(ctx, rslt, out);
  if (strcasecmp(method, "StartJob") == 0) return StartJob(op, rslt, out);
  // A call that never ends, as one blocked in the kernel: the server must stop all the same.
  if (strcasecmp(method, "Hang") == 0)
    for (;;) pause();
  // Reached only for an unknown name: the loop for Hang has no exit, since pause returns after a
  // handled signal and is then called again. Hang holds no lock, so the other classes can still be
  // served meanwhile.
  CMReturn(CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
}

}  // namespace

// Each stub defines a table named instMIFT__; renaming keeps several in one file apart.
CMInstanceMIStub(Elem, QVU_TestElementProvider, gBroker, Enter())
#define instMIFT__ subInstMIFT__
CMInstanceMIStub(Elem, QVU_TestSubElementProvider, gBroker, Enter())
#undef instMIFT__

#define instMIFT__ assocInstMIFT__
CMInstanceMIStub(Assoc, QVU_TestAssocProvider, gBroker, Enter())
#undef instMIFT__
CMAssociationMIStub(Assoc, QVU_TestAssocProvider, gBroker, Enter())

#define instMIFT__ svcInstMIFT__
CMInstanceMIStub(Svc, QVU_TestServiceProvider, gBroker, Enter())
#undef instMIFT__
CMMethodMIStub(Svc, QVU_TestServiceProvider, gBroker, Enter())

// Counters for tests: factory calls and cleanup calls since the library was loaded.
CMPI_EXTERN_C void QvuTestProvider_Counts(int* factoryCalls, int* cleanupCalls) {
  *factoryCalls = gFactoryCalls.load();
  *cleanupCalls = gCleanupCalls.load();
}
