/*
 * Turns the C calls of a CIM server into calls on the provider's collections and instances, with a
 * separate set of static members for each tag. Create stores the broker and hands out a static
 * record, whose function table leads the server to the entry points. All but the cleanup calls run
 * through Guarded, which opens the Frame, looks up the collection and catches exceptions.
 * Enumerations share ForEachInstance, and the association calls build on it through
 * ForEachAssociation. Objects go out one by one through CMPIResult, while the return value carries
 * only the status. Create has to run first, because Frame pushes the broker it stored.
 */
#pragma once
// The CMPI entry-point family that every provider class shares, as one template over a tag
// that names the CIM class. Each entry point pushes the class's broker for the call, finds the
// class's collection in the data container (status 2 when there is none) and delegates to the
// collection, to the instance the object path designates, or to every association instance.
#include <cmpidt.h>
#include <cmpift.h>

#include "QarnDebug.h"
#include "QarnTimer.h"
#include "association.h"
#include "class_instances.h"
#include "cmpi_util.h"
#include "data_container.h"
#include "provider_module.h"

namespace vyx_entry {

// For trace arguments: a null pointer given to %s is undefined behaviour.
inline const char* Text(const char* s) { return s ? s : ""; }

// Empty when there is no path or it has no function table. Null as the second toString argument
// means that its status is not wanted.
inline QarnStringT<char> PathText(const CMPIObjectPath* op) {
    if (!op || !op->ft) return QarnStringT<char>();
    return QarnStringT<char>(CmpiText(op->ft->toString(op, nullptr)));
}

// Tag: struct { static constexpr const char name[], instanceMI[], methodMI[], associationMI[]; }
template <class Tag>
struct Family {
    // One per tag, shared by the class's instance, method and association records; each Create
    // stores it again.
    static inline const CMPIBroker* broker = nullptr;

    // One call of an operation: traced, with the class's broker on the stack until it ends.
    struct Frame {
        QarnTimer timer;
        // If PushBroker throws, the destructor does not run, so nothing is popped that was not
        // pushed. The timer starts first and so counts the push as well.
        Frame() {
            timer.Start();
            VyxCmpiProviderUtil::PushBroker(broker);
        }
        ~Frame() { VyxCmpiProviderUtil::PopBroker(); }
        // A copy would pop the broker a second time.
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
    };

    // Null both without a container and for a class the container does not hold; Guarded answers
    // kNoCollection to either.
    static VyxCIMClassInstances* Collection() {
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
        return container ? container->GetInstanceProvider(Tag::name) : nullptr;
    }

    static constexpr CMPIStatus kNoCollection{CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    static constexpr CMPIStatus kOk{CMPI_RC_OK, nullptr};

    // Runs body inside a frame; an exception never crosses into the CIM server.
    template <typename Body>
    static CMPIStatus Guarded(const char* op, Body body) {
        // Frame lives inside the try block, so unwinding has popped the broker before the handler
        // answers CMPI_RC_ERR_FAILED.
        try {
            Frame frame;
            QarnDebug::Print(1, "====== %s::%s()", Tag::name, op);
            VyxCIMClassInstances* collection = Collection();
            // Bodies may rely on a non-null collection. This exit sends no returnDone and leaves
            // no closing trace line.
            if (!collection) return kNoCollection;
            CMPIStatus st = body(collection);
            // Traced while the frame is still open, since it owns the timer.
            QarnDebug::Print(1, "====== %s::%s() returning %d... elapsed %s", Tag::name, op, st.rc,
                             frame.timer.ElapsedTime());
            return st;
        } catch (...) {
            return {CMPI_RC_ERR_FAILED, nullptr};
        }
    }

    // Does without Guarded, so no broker is pushed and a missing collection cannot turn cleanup
    // into an error. It answers kOk even if DeleteModuleObjectIfRequired throws. The three callers
    // drop the server's terminating flag.
    static CMPIStatus CleanupCommon(const char* op) {
        QarnTimer timer;
        timer.Start();
        QarnDebug::Print(1, "====== %s::%s()", Tag::name, op);
        try {
            DeleteModuleObjectIfRequired();
        } catch (...) {
        }
        QarnDebug::Print(1, "====== %s::%s() returning %d... elapsed %s", Tag::name, op, 0, timer.ElapsedTime());
        return kOk;
    }

    static CMPIStatus Cleanup(CMPIInstanceMI*, const CMPIContext*, CMPIBoolean) { return CleanupCommon("Cleanup"); }
    static CMPIStatus MethodCleanup(CMPIMethodMI*, const CMPIContext*, CMPIBoolean) {
        return CleanupCommon("MethodCleanup");
    }
    static CMPIStatus AssociationCleanup(CMPIAssociationMI*, const CMPIContext*, CMPIBoolean) {
        return CleanupCommon("AssociationCleanup");
    }

    // Walks the collection by index; produce answers the status of one instance.
    template <typename Produce>
    static CMPIStatus ForEachInstance(VyxCIMClassInstances* collection, const CMPIResult* rslt, Produce produce) {
        // Stays kOk for an empty collection. Otherwise each instance overwrites it, so the answer
        // is the last instance's status: 1 then 0 gives 0, 0 then 1 gives 1. A failure does not
        // stop the walk.
        CMPIStatus st = kOk;
        // The count is read anew on each turn, and an index that yields no instance is skipped.
        for (std::uint16_t i = 0; i < collection->GetCount(); ++i) {
            InstanceRef inst(collection->GetInstance(i));
            if (inst) st = produce(inst.get());
        }
        // Sent even if nothing was returned, which tells the server that the result set is
        // complete.
        rslt->ft->returnDone(rslt);
        return st;
    }

    static CMPIStatus EnumInstanceNames(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                        const CMPIObjectPath* op) {
        return Guarded("EnumInstanceNames", [&](VyxCIMClassInstances* c) {
            QarnStringT<char> ns = PathNameSpace(op);
            return ForEachInstance(c, rslt, [&](VyxCIMClassInstance* inst) {
                CMPIObjectPath* path = nullptr;
                CMPIStatus st = inst->GetObjectPath(ns.c_str(), path);
                // A path without a handle is left out, but the instance's status still counts in
                // ForEachInstance.
                if (st.rc == CMPI_RC_OK && path && path->hdl) {
                    QarnDebug::Print(1, "%s::EnumInstanceNames() returning [%s]", Tag::name, inst->GetKeyString());
                    rslt->ft->returnObjectPath(rslt, path);
                }
                return st;
            });
        });
    }

    static CMPIStatus EnumInstances(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                    const CMPIObjectPath* op, const char** properties) {
        return Guarded("EnumInstances", [&](VyxCIMClassInstances* c) {
            return ForEachInstance(c, rslt, [&](VyxCIMClassInstance* inst) {
                CMPIInstance* ci = nullptr;
                CMPIStatus st = inst->GetInstance(op, properties, ci);
                if (st.rc == CMPI_RC_OK && ci && ci->hdl) {
                    QarnDebug::Print(1, "%s::EnumInstances() returning [%s]", Tag::name, inst->GetKeyString());
                    rslt->ft->returnInstance(rslt, ci);
                }
                return st;
            });
        });
    }

    static CMPIStatus GetInstance(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                  const CMPIObjectPath* op, const char** properties) {
        return Guarded("GetInstance", [&](VyxCIMClassInstances* c) {
            // The answer when the path designates no instance; that exit sends no returnDone.
            CMPIStatus st{CMPI_RC_ERR_NOT_FOUND, nullptr};
            InstanceRef inst(c->GetInstance(op));
            if (!inst) return st;
            QarnDebug::Print(1, "%s::GetInstance(%s)", Tag::name, inst->GetKeyString());
            CMPIInstance* ci = nullptr;
            st = inst->GetInstance(op, properties, ci);
            if (st.rc == CMPI_RC_OK && ci) {
                // An instance without a handle yields an empty but completed result.
                if (ci->hdl) rslt->ft->returnInstance(rslt, ci);
                rslt->ft->returnDone(rslt);
            }
            return st;
        });
    }

    static CMPIStatus CreateInstance(CMPIInstanceMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                     const CMPIObjectPath* op, const CMPIInstance* ci) {
        // Create, modify, delete and query pass rslt on, and nothing here sends returnDone for
        // them: completing the result is left to the collection.
        return Guarded("CreateInstance",
                       [&](VyxCIMClassInstances* c) { return c->CreateInstance(ctx, rslt, op, ci); });
    }

    static CMPIStatus ModifyInstance(CMPIInstanceMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                     const CMPIObjectPath* op, const CMPIInstance* ci, const char** properties) {
        return Guarded("ModifyInstance",
                       [&](VyxCIMClassInstances* c) { return c->ModifyInstance(ctx, rslt, op, ci, properties); });
    }

    static CMPIStatus DeleteInstance(CMPIInstanceMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                     const CMPIObjectPath* op) {
        return Guarded("DeleteInstance", [&](VyxCIMClassInstances* c) { return c->DeleteInstance(ctx, rslt, op); });
    }

    static CMPIStatus ExecQuery(CMPIInstanceMI*, const CMPIContext*, const CMPIResult* rslt,
                                const CMPIObjectPath* op, const char* query, const char* lang) {
        return Guarded("ExecQuery", [&](VyxCIMClassInstances* c) { return c->ExecQuery(rslt, op, query, lang); });
    }

    static CMPIStatus InvokeMethod(CMPIMethodMI*, const CMPIContext* ctx, const CMPIResult* rslt,
                                   const CMPIObjectPath* op, const char* method, const CMPIArgs* in,
                                   CMPIArgs* out) {
        return Guarded("InvokeMethod", [&](VyxCIMClassInstances* c) {
            CMPIStatus st{CMPI_RC_ERR_NOT_FOUND, nullptr};
            InstanceRef inst(c->GetInstance(op));
            if (!inst) return st;
            QarnStringT<char> ns = PathNameSpace(op);
            QarnDebug::Print(1, "%s::InvokeMethod(%s, %s)", Tag::name, inst->GetKeyString(), Text(method));
            // The instance has to resolve the method name and put its own results into rslt and
            // out; only a successful call is closed with returnDone here.
            st = inst->InvokeMethod(ctx, method, ns.c_str(), rslt, in, out);
            if (st.rc == CMPI_RC_OK) rslt->ft->returnDone(rslt);
            return st;
        });
    }

    // Every association instance of the collection is asked; each contributes at most one
    // object, and the call answers 0 once the collection exists.
    template <typename Ask>
    static CMPIStatus ForEachAssociation(VyxCIMClassInstances* c, const CMPIResult* rslt, Ask ask) {
        // ForEachInstance sends returnDone and its status is dropped, so an association that fails
        // merely contributes nothing.
        ForEachInstance(c, rslt, [&](VyxCIMClassInstance* inst) {
            if (auto* assoc = dynamic_cast<VyxCIMAssociation*>(inst)) ask(assoc);
            return kOk;
        });
        return kOk;
    }

    static CMPIStatus Associators(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                  const CMPIObjectPath* op, const char* assocClass, const char* resultClass,
                                  const char* role, const char* resultRole, const char** properties) {
        return Guarded("Associators", [&](VyxCIMClassInstances* c) {
            return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
                // The association does the matching against op, the classes and the roles.
                // Starting at null, out stays unsent when the association leaves it alone.
                CMPIInstance* out = nullptr;
                CMPIStatus st = a->Associators(rslt, op, assocClass, resultClass, role, resultRole, properties, out);
                if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnInstance(rslt, out);
            });
        });
    }

    // The same walk as Associators, but it sends the object path of the far end instead of the
    // instance.
    static CMPIStatus AssociatorNames(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                      const CMPIObjectPath* op, const char* assocClass, const char* resultClass,
                                      const char* role, const char* resultRole) {
        return Guarded("AssociatorNames", [&](VyxCIMClassInstances* c) {
            return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
                CMPIObjectPath* out = nullptr;
                CMPIStatus st = a->AssociatorNames(rslt, op, assocClass, resultClass, role, resultRole, out);
                if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnObjectPath(rslt, out);
            });
        });
    }

    // By CMPI convention the answer is the association itself rather than its far end, so
    // resultClass here names an association class and there is no assocClass.
    static CMPIStatus References(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                 const CMPIObjectPath* op, const char* resultClass, const char* role,
                                 const char** properties) {
        return Guarded("References", [&](VyxCIMClassInstances* c) {
            return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
                CMPIInstance* out = nullptr;
                CMPIStatus st = a->References(rslt, op, resultClass, role, properties, out);
                if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnInstance(rslt, out);
            });
        });
    }

    static CMPIStatus ReferenceNames(CMPIAssociationMI*, const CMPIContext*, const CMPIResult* rslt,
                                     const CMPIObjectPath* op, const char* resultClass, const char* role) {
        return Guarded("ReferenceNames", [&](VyxCIMClassInstances* c) {
            return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
                CMPIObjectPath* out = nullptr;
                CMPIStatus st = a->ReferenceNames(rslt, op, resultClass, role, out);
                if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnObjectPath(rslt, out);
            });
        });
    }

    // Filled by position, so the order has to match the struct in cmpift.h. The compiler would not
    // notice EnumInstanceNames and DeleteInstance changing places, as their signatures are equal.
    static inline const CMPIInstanceMIFT instanceFT{100, 100, Tag::instanceMI, Cleanup, EnumInstanceNames,
                                                    EnumInstances, GetInstance, CreateInstance, ModifyInstance,
                                                    DeleteInstance, ExecQuery};
    static inline const CMPIMethodMIFT methodFT{100, 100, Tag::methodMI, MethodCleanup, InvokeMethod};
    static inline const CMPIAssociationMIFT associationFT{
        100, 100, Tag::associationMI, AssociationCleanup, Associators, AssociatorNames, References, ReferenceNames};
    // Static, because the server goes on using the pointer Create returns. The null handle means
    // that the record has no state of its own; the entry points ignore the record and use the
    // tag's statics.
    static inline CMPIInstanceMI instanceMI{nullptr, &instanceFT};
    static inline CMPIMethodMI methodMI{nullptr, &methodFT};
    static inline CMPIAssociationMI associationMI{nullptr, &associationFT};

    // The factories: store the broker, count one more user of the module, hand out the record.
    template <typename MI>
    static MI* Create(const CMPIBroker* b, MI* record) {
        broker = b;
        try {
            VyxCmpiProviderUtil::InitHook(b);
        } catch (...) {
        }
        return record;
    }
};

}  // namespace vyx_entry
