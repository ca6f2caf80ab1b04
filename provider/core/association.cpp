/*
 * Answers association queries for one link between two or three instances. An end holds just text
 * (class, role, key); the instance behind it is looked up in the data container at each use and
 * held for that step, so a missing instance makes the lookup fail. The query methods first find
 * the end that the source path names; the associator pair then picks another end that passes the
 * result filters. The key string is derived from the ends, so a change to a class, role or key has
 * to be followed by BuildKeyString.
 */
#include "provider/core/association.h"

#include <strings.h>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"

namespace {

// The linked instance of an end, with a reference held for the scope; empty when not found.
VyxCIMClassInstance* LocateEnd(const VyxCIMAssociation::Link& end) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* collection = container ? container->GetInstanceProvider(end.mClassName.c_str()) : nullptr;
    return collection ? collection->GetInstance(end.mKey.c_str()) : nullptr;
}

bool SameNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

CMPIData PathKey(const CMPIObjectPath* path, const char* name) {
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData d = path->ft->getKey(path, name, &rc);
    // A key that cannot be read is marked CMPI_null, whatever the broker left in it, so the caller
    // can go by the type alone.
    if (rc.rc != CMPI_RC_OK) d.type = CMPI_null;
    return d;
}

}  // namespace

VyxCIMAssociation::Link::Link(const char* className, const char* role, const char* key)
    : mClassName(className), mRole(role), mKey(key) {}

// A null name matches nothing here, since SameNoCase is false for null; a caller for whom null
// means "any class" has to test that first, as FindResultEnd does.
bool VyxCIMAssociation::Link::IsOfClass(const char* name) const {
    if (SameNoCase(mClassName.c_str(), name)) return true;
    for (const QarnString& base : mBaseClasses)
        if (SameNoCase(base.c_str(), name)) return true;
    return false;
}

// The path is built by the linked instance itself, so it carries that instance's keys and not
// mKey. Fails when the instance is not in its collection, and leaves `path` untouched then.
CMPIStatus VyxCIMAssociation::Link::GetObjectPath(CMPIObjectPath*& path) {
    InstanceRef inst(LocateEnd(*this));
    if (!inst) return {CMPI_RC_ERR_FAILED, nullptr};
    return inst->GetObjectPath(NameSpaceOf(mClassName), path);
}

// Goes by the end's own class name and not by its base classes: QARN_RegisteredProfile in any case
// gives root/PG_InterOp, another class gives root/zezudevar even if it has that one as a base.
const char* VyxCIMAssociation::NameSpaceOf(const QarnString& className) {
    return SameNoCase(className.c_str(), "QARN_RegisteredProfile") ? "root/PG_InterOp" : "root/zezudevar";
}

// The base is constructed before mAssocKey, so it may only bind its reference to the string, not
// read it. The key is built in the body, once the ends exist.
VyxCIMAssociation::VyxCIMAssociation(const char* class1, const char* role1, const char* key1,
                                     const char* class2, const char* role2, const char* key2)
    : VyxCIMClassInstance(mAssocKey), mMember1(class1, role1, key1), mMember2(class2, role2, key2) {
    BuildKeyString();
}

VyxCIMAssociation::VyxCIMAssociation(const char* class1, const char* role1, const char* key1,
                                     const char* class2, const char* role2, const char* key2,
                                     const char* class3, const char* role3, const char* key3)
    : VyxCIMClassInstance(mAssocKey),
      mMember1(class1, role1, key1),
      mMember2(class2, role2, key2),
      pMember3(new Link(class3, role3, key3)) {
    BuildKeyString();
}

VyxCIMAssociation::~VyxCIMAssociation() = default;

// The order is fixed: mMember1, mMember2, then pMember3 if there is one. Indexes from
// FindSourceEnd and FindResultEnd refer to it and stay valid from one call to the next. The
// pointers lead to the members, not into the vector, so they outlive the returned list.
std::vector<VyxCIMAssociation::Link*> VyxCIMAssociation::Ends() {
    std::vector<Link*> ends{&mMember1, &mMember2};
    if (pMember3) ends.push_back(pMember3.get());
    return ends;
}

// Joins the ends in order: roles A and B, classes X and Y, keys 1 and 2 give "A[X 1], B[Y 2]". The
// base's mKeyString refers to the same string and so follows each rebuild.
void VyxCIMAssociation::BuildKeyString() {
    QarnString key;
    for (Link* end : Ends()) {
        if (!key.IsEmpty()) key += ", ";
        key += end->mRole;
        key += "[";
        key += end->mClassName;
        key += " ";
        key += end->mKey;
        key += "]";
    }
    mAssocKey = key;
}

const char* VyxCIMAssociation::GetKeyString() { return mAssocKey.c_str(); }

// An unknown role changes nothing, and the first end with the role is the one changed. The end
// keeps its list of base classes, whatever the new class is.
void VyxCIMAssociation::SetMember(const char* role, const char* className, const char* key) {
    for (Link* end : Ends()) {
        if (end->mRole == role) {
            end->mClassName = className;
            end->mKey = key;
            break;
        }
    }
    BuildKeyString();
}

// An end is matched through the bases it already has, so order counts: after adding base P to
// class X, a call with className P reaches X too; made before, it would pass X by.
void VyxCIMAssociation::AddBaseClass(const char* className, const char* baseName) {
    for (Link* end : Ends())
        if (!className || end->IsOfClass(className)) end->mBaseClasses.push_back(QarnString(baseName));
}

void VyxCIMAssociation::PrintMemory(const char* indent) {
    for (Link* end : Ends())
        QarnDebug::Print(1, "%s%s[%s %s]\r\n", indent, end->mRole.c_str(), end->mClassName.c_str(), end->mKey.c_str());
    VyxCIMClassInstance::PrintMemory(indent);
}

// Every role must be present as a reference key before an instance is looked up, which turns away
// unsuitable paths without touching the collections. refs[i] belongs to the end at index i, so
// both loops have to use the same order.
bool VyxCIMAssociation::IsThisInstance(const CMPIObjectPath* path) {
    if (!IsThisClass(path)) return false;
    std::vector<CMPIData> refs;
    for (Link* end : Ends()) {
        CMPIData d = PathKey(path, end->mRole.c_str());
        if (d.type != CMPI_ref || !d.value.ref) return false;
        refs.push_back(d);
    }
    auto ends = Ends();
    for (size_t i = 0; i < ends.size(); ++i) {
        InstanceRef inst(LocateEnd(*ends[i]));
        if (!inst || !inst->IsThisInstance(refs[i].value.ref)) return false;
    }
    return true;
}

// An end whose instance is missing is skipped and the others are still set, but the result is
// false, which GetInstance turns into CMPI_RC_ERR_FAILED.
bool VyxCIMAssociation::FillInstanceProperties(const char*, const char**, CMPIInstance*& inst) {
    bool all = true;
    for (Link* end : Ends()) {
        CMPIObjectPath* op = nullptr;
        if (end->GetObjectPath(op).rc != CMPI_RC_OK || !op) {
            all = false;
            continue;
        }
        CMPIValue v{};
        v.ref = op;
        inst->ft->setProperty(inst, end->mRole.c_str(), &v, CMPI_ref);
    }
    return all;
}

// The references to all ends are gathered before the first key is added, so a missing end leaves
// the path without keys rather than with some of them.
CMPIStatus VyxCIMAssociation::FillObjPathKeys(CMPIObjectPath*& path) {
    std::vector<CMPIObjectPath*> refs;
    for (Link* end : Ends()) {
        CMPIObjectPath* op = nullptr;
        if (end->GetObjectPath(op).rc != CMPI_RC_OK || !op) return {CMPI_RC_ERR_FAILED, nullptr};
        refs.push_back(op);
    }
    auto ends = Ends();
    for (size_t i = 0; i < ends.size(); ++i) {
        CMPIValue v{};
        v.ref = refs[i];
        path->ft->addKey(path, ends[i]->mRole.c_str(), &v, CMPI_ref);
    }
    return {CMPI_RC_OK, nullptr};
}

// Gives the index of the first end that is the source, or -1. A null role accepts each end. Class
// and role are compared first, as they need no lookup; the instance's own key match then decides.
int VyxCIMAssociation::FindSourceEnd(const CMPIObjectPath* source, const char* role) {
    if (!source || !source->ft) return -1;
    const char* sourceClass = CmpiText(source->ft->getClassName(source, nullptr));
    auto ends = Ends();
    for (size_t i = 0; i < ends.size(); ++i) {
        Link* end = ends[i];
        if (sourceClass && !end->IsOfClass(sourceClass)) continue;
        if (role && !SameNoCase(role, end->mRole.c_str())) continue;
        InstanceRef inst(LocateEnd(*end));
        if (inst && inst->IsThisInstance(source)) return static_cast<int>(i);
    }
    return -1;
}

// The source is left out by index and not by class, so a link between two instances of one class
// still finds the other end. Null filters accept any end, and the first match wins: with three
// ends and no filters, source 0 gives 1, while sources 1 and 2 give 0.
int VyxCIMAssociation::FindResultEnd(int source, const char* resultClass, const char* resultRole) {
    auto ends = Ends();
    for (size_t i = 0; i < ends.size(); ++i) {
        if (static_cast<int>(i) == source) continue;
        if (resultRole && !SameNoCase(resultRole, ends[i]->mRole.c_str())) continue;
        if (resultClass && !ends[i]->IsOfClass(resultClass)) continue;
        return static_cast<int>(i);
    }
    return -1;
}

CMPIStatus VyxCIMAssociation::Associators(const CMPIResult*, const CMPIObjectPath* source, const char*,
                                          const char* resultClass, const char* role, const char* resultRole,
                                          const char** properties, CMPIInstance*& out) {
    int src = FindSourceEnd(source, role);
    // Without a source there is no search for a result: FindResultEnd would leave out no end for
    // -1 and could return one for an unrelated path.
    int res = src < 0 ? -1 : FindResultEnd(src, resultClass, resultRole);
    if (res < 0) return {CMPI_RC_ERR_FAILED, nullptr};
    Link* end = Ends()[res];
    // The reference is held until GetInstance has read the properties, so the instance cannot be
    // freed in between if its collection lets go of it.
    InstanceRef inst(LocateEnd(*end));
    if (!inst) return {CMPI_RC_ERR_FAILED, nullptr};
    CMPIObjectPath* op = nullptr;
    if (inst->GetObjectPath(NameSpaceOf(end->mClassName), op).rc != CMPI_RC_OK || !op)
        return {CMPI_RC_ERR_FAILED, nullptr};
    return inst->GetInstance(op, properties, out);
}

CMPIStatus VyxCIMAssociation::AssociatorNames(const CMPIResult*, const CMPIObjectPath* source, const char*,
                                              const char* resultClass, const char* role,
                                              const char* resultRole, CMPIObjectPath*& out) {
    int src = FindSourceEnd(source, role);
    int res = src < 0 ? -1 : FindResultEnd(src, resultClass, resultRole);
    if (res < 0) return {CMPI_RC_ERR_FAILED, nullptr};
    return Ends()[res]->GetObjectPath(out);
}

CMPIStatus VyxCIMAssociation::References(const CMPIResult*, const CMPIObjectPath* source, const char*,
                                         const char* role, const char** properties, CMPIInstance*& out) {
    if (FindSourceEnd(source, role) < 0) return {CMPI_RC_ERR_FAILED, nullptr};
    CMPIObjectPath* own = nullptr;
    QarnString ns = PathNameSpace(source);
    // The association's own path is made in the source's namespace, while its ends use
    // NameSpaceOf. This goes through FillObjPathKeys, so every end must resolve, not just the
    // source.
    if (GetObjectPath(ns.c_str(), own).rc != CMPI_RC_OK || !own) return {CMPI_RC_ERR_FAILED, nullptr};
    return GetInstance(own, properties, out);
}

CMPIStatus VyxCIMAssociation::ReferenceNames(const CMPIResult*, const CMPIObjectPath* source, const char*,
                                             const char* role, CMPIObjectPath*& out) {
    if (FindSourceEnd(source, role) < 0) return {CMPI_RC_ERR_FAILED, nullptr};
    QarnString ns = PathNameSpace(source);
    // GetObjectPath sets its path before the keys are filled in, so a failed call can leave one
    // without keys. The local keeps that from reaching `out`.
    CMPIObjectPath* own = nullptr;
    if (GetObjectPath(ns.c_str(), own).rc != CMPI_RC_OK || !own) return {CMPI_RC_ERR_FAILED, nullptr};
    out = own;
    return {CMPI_RC_OK, nullptr};
}
