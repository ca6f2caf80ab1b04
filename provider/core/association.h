#pragma once
// Generic instance of a CIM association: two or three ends, each named by class, role and key
// string, resolved through the ends' collections in the data container.
#include <memory>
#include <vector>

#include "provider/core/class_instance.h"

class VyxCIMAssociation : public VyxCIMClassInstance {
public:
    struct Link {
        Link(const char* className, const char* role, const char* key);
        CMPIStatus GetObjectPath(CMPIObjectPath*& path);
        // Passes when the class or one of its base classes equals the name, ignoring case.
        bool IsOfClass(const char* name) const;

        std::vector<QarnString> mBaseClasses;
        QarnString mClassName;
        QarnString mRole;
        QarnString mKey;
    };

    VyxCIMAssociation(const char* class1, const char* role1, const char* key1, const char* class2,
                      const char* role2, const char* key2);
    VyxCIMAssociation(const char* class1, const char* role1, const char* key1, const char* class2,
                      const char* role2, const char* key2, const char* class3, const char* role3,
                      const char* key3);
    ~VyxCIMAssociation() override;

    bool FillInstanceProperties(const char* nameSpace, const char** properties, CMPIInstance*& inst) override;
    bool IsThisInstance(const CMPIObjectPath* path) override;
    const char* GetKeyString() override;
    void PrintMemory(const char* indent) override;
    CMPIStatus FillObjPathKeys(CMPIObjectPath*& path) override;

    virtual CMPIStatus Associators(const CMPIResult* result, const CMPIObjectPath* source,
                                   const char* assocClass, const char* resultClass, const char* role,
                                   const char* resultRole, const char** properties, CMPIInstance*& out);
    virtual CMPIStatus AssociatorNames(const CMPIResult* result, const CMPIObjectPath* source,
                                       const char* assocClass, const char* resultClass,
                                       const char* role, const char* resultRole, CMPIObjectPath*& out);
    virtual CMPIStatus References(const CMPIResult* result, const CMPIObjectPath* source,
                                  const char* resultClass, const char* role, const char** properties,
                                  CMPIInstance*& out);
    virtual CMPIStatus ReferenceNames(const CMPIResult* result, const CMPIObjectPath* source,
                                      const char* resultClass, const char* role, CMPIObjectPath*& out);

    // Sets class and key of the end with exactly this role, then rebuilds the key string.
    void SetMember(const char* role, const char* className, const char* key);
    // Adds a base class to every end of (or derived from) className; null: to every end.
    void AddBaseClass(const char* className, const char* baseName);

    // Namespace in which the object path of an end of this class is built.
    static const char* NameSpaceOf(const QarnString& className);

protected:
    std::vector<Link*> Ends();
    void BuildKeyString();
    int FindSourceEnd(const CMPIObjectPath* source, const char* role);
    int FindResultEnd(int source, const char* resultClass, const char* resultRole);

    Link mMember1;
    Link mMember2;
    std::unique_ptr<Link> pMember3;
    QarnString mAssocKey;
};
