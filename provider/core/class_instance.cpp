/*
 * Carries out what CIM instances have in common. For a path or an instance it asks the broker for
 * an empty object and lets the virtual Fill methods put in keys and properties, so a derived class
 * supplies the content and inherits the steps around it. Lifetime runs through AddRef, Release and
 * Retire: an instance is freed once it is both retired and unreferenced. The mutex that settles
 * this also orders file writes against the file's removal.
 */
#include "provider/core/class_instance.h"

#include <strings.h>

#include <vector>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/cmpi_util.h"

const char* CmpiText(const CMPIString* s) {
    return s && s->ft ? s->ft->getCharPtr(s, nullptr) : nullptr;
}

QarnString PathNameSpace(const CMPIObjectPath* path) {
    if (!path || !path->ft) return QarnString();
    return QarnString(CmpiText(path->ft->getNameSpace(path, nullptr)));
}

// Keeps a reference to the derived class's string and must not read it here: as a member of the
// derived class it is not constructed yet.
VyxCIMClassInstance::VyxCIMClassInstance(QarnString& keyString) : mKeyString(keyString) {}

VyxCIMClassInstance::~VyxCIMClassInstance() { mKeys.clear(); }

int VyxCIMClassInstance::Deserialize(QarnString*) { return 0; }

bool VyxCIMClassInstance::IsExpired() { return false; }

bool VyxCIMClassInstance::DeleteInstance() { return false; }

CMPIStatus VyxCIMClassInstance::ModifyInstance(const CMPIInstance*, const char**) {
    return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
}

CMPIStatus VyxCIMClassInstance::InvokeMethod(const CMPIContext*, const char*, const char*,
                                             const CMPIResult*, const CMPIArgs*, CMPIArgs*) {
    return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
}

const char* VyxCIMClassInstance::GetKeyString() { return mKeyString.c_str(); }

void VyxCIMClassInstance::AddRef() { mRefCount.Increment(); }

// A count of zero alone frees nothing, as the collection still owns an instance that is not
// retired. With one holder, Release before Retire leaves the freeing to Retire, which sees zero;
// Retire first sees one and leaves it to Release.
void VyxCIMClassInstance::Release() {
    bool last;
    {
        std::lock_guard<std::mutex> lock(mLifeMutex);
        last = mRefCount.Decrement() == 0 && mbRetired;
    }
    // Deleted after the lock's scope has ended, because the mutex is a member and must not be
    // destroyed while locked.
    if (last) delete this;
}

void VyxCIMClassInstance::Retire(bool removeFile) {
    bool unused;
    {
        std::lock_guard<std::mutex> lock(mLifeMutex);
        mbRetired = true;
        if (removeFile) {
            QarnString path;
            // Runs with mLifeMutex held, which is not recursive: an override of
            // GetClassInstanceFilePath must not call Release or the Serialize that writes a
            // payload on this instance.
            GetClassInstanceFilePath(path);
            RemoveRelativeFilePath(path);
        }
        unused = mRefCount.GetCount() == 0;
    }
    if (unused) delete this;
}

int VyxCIMClassInstance::Serialize(const QarnString& payload, QarnString relativePath, std::uint32_t classVersion) {
    // The lock is held through the write, not just the test. Otherwise Retire could remove the
    // file between the two and the write would bring it back.
    std::lock_guard<std::mutex> lock(mLifeMutex);
    if (mbRetired) return 0;
    return VyxCIMPersistenceObj::Serialize(payload, relativePath, classVersion);
}

unsigned VyxCIMClassInstance::GetRefCount() { return mRefCount.GetCount(); }

int VyxCIMClassInstance::Serialize() { return 0; }

void VyxCIMClassInstance::GetClassInstanceFilePath(QarnString& out) {
    // A collection's key file names every instance's file at each change of the collection: the
    // escaped name is made once for a key, not for every instance at every write. Compared
    // against the key (and class) as they are now, so a key set later still names its own file.
    const char* key = GetKeyString();
    const char* cls = GetMofClassName();
    std::lock_guard<std::mutex> lock(mPathMutex);
    if (!mbPathMade || mPathKey != key || mPathClass != cls) {
        QarnString name;
        GetProcessedName(QarnString(key), name);
        mPathKey = key;
        mPathClass = cls;
        mPath = cls;
        mPath += name;
        mbPathMade = true;
    }
    // Copied out under the lock, since another thread may be remaking mPath for a changed key.
    out = mPath;
}

std::uint32_t VyxCIMClassInstance::GetClassVersion() { return 0xFFFFFFFF; }

void VyxCIMClassInstance::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%smRefCount[%u]\r\n", indent, mRefCount.GetCount());
}

// A name added again replaces the earlier value.
void VyxCIMClassInstance::AddKey(const char* name, const QarnString& value) { mKeys[QarnString(name)] = value; }

const CMPIBroker* VyxCIMClassInstance::GetBroker() { return VyxCmpiProviderUtil::CurrentBroker(); }

// `path` gives the new instance its class and namespace. On a failed fill `inst` is already set
// and may be incomplete, so callers go by the status and not by the pointer.
CMPIStatus VyxCIMClassInstance::GetInstance(const CMPIObjectPath* path, const char** properties,
                                            CMPIInstance*& inst) {
    if (!path || !path->hdl) return {CMPI_RC_ERR_FAILED, nullptr};
    const CMPIBroker* b = GetBroker();
    if (!b) return {CMPI_RC_ERR_FAILED, nullptr};
    inst = b->eft->newInstance(b, path, nullptr);
    if (!inst || !inst->hdl) return {CMPI_RC_ERR_FAILED, nullptr};
    QarnString ns = PathNameSpace(path);
    return {FillInstanceProperties(ns.c_str(), properties, inst) ? CMPI_RC_OK : CMPI_RC_ERR_FAILED, nullptr};
}

// `path` is set before its keys are added; when FillObjPathKeys fails it is not null but lacks
// keys, so the status has to be checked.
CMPIStatus VyxCIMClassInstance::GetObjectPath(const char* nameSpace, CMPIObjectPath*& path) {
    const CMPIBroker* b = GetBroker();
    CMPIObjectPath* op = b ? b->eft->newObjectPath(b, nameSpace, GetMofClassName(), nullptr) : nullptr;
    if (!op) return {CMPI_RC_ERR_FAILED, nullptr};
    path = op;
    return FillObjPathKeys(path);
}

// An instance without keys cannot be named by a path, so that is an error. Classes whose keys are
// not plain text override this, as associations do for their reference keys.
CMPIStatus VyxCIMClassInstance::FillObjPathKeys(CMPIObjectPath*& path) {
    if (mKeys.empty() || !path) return {CMPI_RC_ERR_FAILED, nullptr};
    for (const auto& [name, value] : mKeys) {
        path->ft->addKey(path, name.c_str(), CharsValue(value.c_str()), CMPI_chars);
    }
    return {CMPI_RC_OK, nullptr};
}

bool VyxCIMClassInstance::FillInstanceKeys(CMPIInstance* inst) {
    if (mKeys.empty()) return false;
    for (const auto& [name, value] : mKeys) VyxCmpiProviderUtil::SetInstanceProperty(inst, name.c_str(), value);
    return true;
}

// The broker may deliver a text key as CMPI_chars or CMPI_string, and both are accepted. A missing
// key, or one of another type such as a number or a reference, is no match.
bool VyxCIMClassInstance::CIMKeyMatch(const CMPIObjectPath* path, const char* keyName, const QarnString& value) {
    if (!path || !path->ft) return false;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData d = path->ft->getKey(path, keyName, &rc);
    if (rc.rc != CMPI_RC_OK || (d.type != CMPI_chars && d.type != CMPI_string)) return false;
    const char* text = d.type == CMPI_chars ? d.value.chars : CmpiText(d.value.string);
    return text && value == text;
}

bool VyxCIMClassInstance::IsThisInstance(const CMPIObjectPath* path) {
    // Without this test the loop would have nothing to compare and an instance without keys would
    // match every path.
    if (mKeys.empty()) return false;
    // Just the instance's own keys are compared: further keys in the path are ignored, and the
    // class name is left to IsThisClass.
    for (const auto& [name, value] : mKeys)
        if (!CIMKeyMatch(path, name.c_str(), value)) return false;
    return true;
}

bool VyxCIMClassInstance::IsThisClass(const CMPIObjectPath* path) {
    if (!path || !path->ft) return false;
    const char* cn = CmpiText(path->ft->getClassName(path, nullptr));
    return cn && strcasecmp(cn, GetMofClassName()) == 0;
}

// A null list means no filter, so each name passes; a list holding just its terminating null lets
// none pass.
bool VyxCIMClassInstance::IsPropertyInFilter(const char* name, const char** properties) {
    if (!properties) return true;
    for (const char** p = properties; *p; ++p)
        if (strcasecmp(*p, name) == 0) return true;  // CIM names match whatever their case
    return false;
}

// Tests this one instance against the query: fills a new CMPI instance, then has the broker's
// select expression evaluate it. No match gives CMPI_RC_ERR_FAILED, the same code as a failed
// broker call, and leaves `inst` untouched.
CMPIStatus VyxCIMClassInstance::ExecQuery(const CMPIObjectPath* path, const char* query,
                                          const char* language, CMPIInstance*& inst) {
    const CMPIBroker* b = GetBroker();
    if (!b) return {CMPI_RC_ERR_FAILED, nullptr};
    CMPIArray* projection = nullptr;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPISelectExp* se = b->eft->newSelectExp(b, query, language, &projection, &rc);
    if (rc.rc != CMPI_RC_OK) return rc;
    if (!se) return {CMPI_RC_ERR_FAILED, nullptr};
    CMPIInstance* ci = b->eft->newInstance(b, path, nullptr);
    if (!ci || !ci->hdl) return {CMPI_RC_ERR_FAILED, nullptr};
    QarnString ns = PathNameSpace(path);
    // No projection means the query asks for all properties, hence the null filter.
    if (!projection) {
        FillInstanceProperties(ns.c_str(), nullptr, ci);
    } else {
        CMPICount n = projection->ft->getSize(projection, nullptr);
        std::vector<const char*> names;
        for (CMPICount i = 0; i < n; ++i) {
            CMPIData e = projection->ft->getElementAt(projection, i, nullptr);
            const char* text = e.type == CMPI_chars    ? e.value.chars
                               : e.type == CMPI_string ? CmpiText(e.value.string)
                                                       : nullptr;
            if (text) names.push_back(text);
        }
        // If no element gave a name, the instance is left unfilled: a list with nothing but its
        // end would ask for no property.
        if (!names.empty()) {
            // The filter is walked up to a null pointer, as in IsPropertyInFilter, so the list
            // needs this terminator.
            names.push_back(nullptr);
            FillInstanceProperties(ns.c_str(), names.data(), ci);
        }
    }
    if (se->ft->evaluate(se, ci, nullptr)) {
        inst = ci;
        return {CMPI_RC_OK, nullptr};
    }
    return {CMPI_RC_ERR_FAILED, nullptr};
}
