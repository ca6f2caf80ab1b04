#pragma once
// Base of every CIM instance the provider serves: key properties, conversion into a CMPI
// instance or object path, key matching against an object path, and a reference count that
// keeps the instance alive while callers use it, also after its collection let go of it.
#include <cmpidt.h>
#include <cmpift.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "provider/core/support/QarnCounter.h"
#include "provider/core/persistence_obj.h"

class VyxCIMClassInstance : public VyxCIMPersistenceObj {
public:
    explicit VyxCIMClassInstance(QarnString& keyString);
    ~VyxCIMClassInstance() override;

    using VyxCIMPersistenceObj::Serialize;
    // Writes the instance file, unless the instance has left its collection (answers 0 then:
    // the file would belong to nothing, or to the instance that took its place).
    int Serialize(const QarnString& payload, QarnString relativePath, std::uint32_t classVersion) override;
    int Deserialize(QarnString* payload) override;
    bool IsExpired() override;
    // The first moment (the provider's clock) at which the instance counts as expired; 0 when it
    // has no date (it never expires, or goes with another instance).
    virtual std::uint64_t ExpiresAt() { return 0; }

    virtual const char* GetMofClassName() = 0;
    virtual bool FillInstanceProperties(const char* nameSpace, const char** properties,
                                        CMPIInstance*& inst) = 0;
    virtual bool DeleteInstance();
    virtual CMPIStatus ExecQuery(const CMPIObjectPath* path, const char* query,
                                 const char* language, CMPIInstance*& inst);
    virtual CMPIStatus ModifyInstance(const CMPIInstance* inst, const char** properties);
    virtual CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method,
                                    const char* nameSpace, const CMPIResult* result,
                                    const CMPIArgs* in, CMPIArgs* out);
    virtual bool IsThisInstance(const CMPIObjectPath* path);
    virtual const char* GetKeyString();
    virtual void AddRef();
    // Frees the instance when this was the last reference to one its collection let go of.
    virtual void Release();
    virtual unsigned GetRefCount();
    // Persistent classes write their record here; the base writes nothing.
    virtual int Serialize();
    virtual void GetClassInstanceFilePath(QarnString& out);
    virtual std::uint32_t GetClassVersion();
    virtual void PrintMemory(const char* indent);
    virtual CMPIStatus FillObjPathKeys(CMPIObjectPath*& path);
    // Called by the collection that has just taken the instance out (so no new reference can be
    // taken through it), under that collection's lock. Nobody waits for the holders: the
    // instance is freed now when none holds it, else at the last Release, whichever thread
    // gives it back. With removeFile its instance file goes now; later writes are dropped.
    virtual void Retire(bool removeFile);

    void AddKey(const char* name, const QarnString& value);
    static const CMPIBroker* GetBroker();
    CMPIStatus GetInstance(const CMPIObjectPath* path, const char** properties, CMPIInstance*& inst);
    CMPIStatus GetObjectPath(const char* nameSpace, CMPIObjectPath*& path);
    bool FillInstanceKeys(CMPIInstance* inst);
    static bool CIMKeyMatch(const CMPIObjectPath* path, const char* keyName, const QarnString& value);
    bool IsThisClass(const CMPIObjectPath* path);
    static bool IsPropertyInFilter(const char* name, const char** properties);

    bool mbVolatile = false;  // recreated by every enumeration of a volatile collection

protected:
    QarnCounter mRefCount;
    QarnString& mKeyString;
    std::map<QarnString, QarnString> mKeys;

private:
    // Orders the last Release against Retire (exactly one of them frees the instance), and a
    // holder's file write against the removal of the file at Retire.
    std::mutex mLifeMutex;
    bool mbRetired = false;
    // The file path as last made, and the key and class it was made from.
    std::mutex mPathMutex;
    bool mbPathMade = false;
    QarnString mPathKey, mPathClass, mPath;
};

// Text of a CMPI string, or null.
const char* CmpiText(const CMPIString* s);
// Namespace of an object path as text ("" when it has none).
QarnString PathNameSpace(const CMPIObjectPath* path);
