// The shared work of the CMPI entry-point family (see entry_family.h).
#include "provider/core/entry/entry_family.h"

#include <cstdint>
#include <deque>
#include <string>

#include "provider/core/support/QarnCallReading.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnModelGate.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/as_declared.h"
#include "provider/core/association.h"
#include "provider/core/class_instances.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/core/embedded_argument.h"
#include "provider/core/provider_module.h"

namespace vyx_entry {
namespace {

inline const char* Text(const char* s) { return s ? s : ""; }

inline QarnStringT<char> PathText(const CMPIObjectPath* op) {
    if (!op || !op->ft) return QarnStringT<char>();
    return QarnStringT<char>(CmpiText(op->ft->toString(op, nullptr)));
}

// Tag: struct { static constexpr const char name[], instanceMI[], methodMI[], associationMI[]; }
constexpr CMPIStatus kNoCollection{CMPI_RC_ERR_ACCESS_DENIED, nullptr};
constexpr CMPIStatus kOk{CMPI_RC_OK, nullptr};

// One call of an operation: traced, with the class's broker on the stack until it ends.
struct Frame {
    QarnTimer timer;
    explicit Frame(const ClassEntry& e) {
        timer.Start();
        VyxCmpiProviderUtil::PushBroker(e.broker);
    }
    ~Frame() { VyxCmpiProviderUtil::PopBroker(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
};

// A due rebuild runs first, before the call takes its hold; every call then works on the model
// under its hold until it ends (see QarnModelGate.h).
struct ModelCall {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
    QarnModelReadHold hold;
    VyxCIMClassInstances* Collection(const ClassEntry& e) const {
        return container ? container->GetInstanceProvider(e.name) : nullptr;
    }
};

// Runs body inside a frame; an exception never crosses into the CIM server.
template <typename Body>
CMPIStatus Guarded(const ClassEntry& e, const char* op, Body body) {
    try {
        Frame frame(e);
        QarnDebug::Print(1, "====== %s::%s()", e.name, op);
        ModelCall call;
        VyxCIMClassInstances* collection = call.Collection(e);
        if (!collection) return kNoCollection;
        CMPIStatus st = body(collection);
        if (QarnDebug::Tracing())
            QarnDebug::Print(1, "====== %s::%s() returning %d... elapsed %s", e.name, op, st.rc, frame.timer.ElapsedTime());
        return st;
    } catch (...) {
        return {CMPI_RC_ERR_FAILED, nullptr};
    }
}

// A call that only reads: one reading of open-iscsi's state, taken as the call starts, serves
// every count and fill of the call (QarnCallReading.h).
template <typename Body>
CMPIStatus GuardedRead(const ClassEntry& e, const char* op, Body body) {
    qarn_call_reading::Scope reading;
    return Guarded(e, op, body);
}

// Walks the collection by index. An instance that cannot be produced is left out and does not
// fail the call: one broken instance (an association whose end is gone, say) must not turn the
// whole enumeration into an error and lose every good instance with it.
template <typename Produce>
CMPIStatus ForEachInstance(VyxCIMClassInstances* collection, const CMPIResult* rslt, Produce produce) {
    // The collection as one moment has it, each instance held until the walk ends.
    std::deque<InstanceRef> held;
    for (VyxCIMClassInstance* inst : collection->HeldInstances()) held.emplace_back(inst);
    for (const InstanceRef& inst : held) produce(inst.get());
    rslt->ft->returnDone(rslt);
    return kOk;
}

// Every association instance of the collection is asked; each contributes at most one object,
// and the call answers 0 once the collection exists.
template <typename Ask>
CMPIStatus ForEachAssociation(VyxCIMClassInstances* c, const CMPIResult* rslt, Ask ask) {
    ForEachInstance(c, rslt, [&](VyxCIMClassInstance* inst) {
        if (auto* assoc = dynamic_cast<VyxCIMAssociation*>(inst)) ask(assoc);
        return kOk;
    });
    return kOk;
}

// A refusal of a caller who is not an administrator says why; a refusal for another reason (a
// device that cannot be opened) or with a text of its own stays as it is.
CMPIStatus Explained(const ClassEntry& e, const CMPIContext* ctx, CMPIStatus st) {
    if (st.rc != CMPI_RC_ERR_ACCESS_DENIED || st.msg || !e.broker || IsAdmin(ctx)) return st;
    std::string user;
    if (ctx && ctx->ft) {
        CMPIData d = ctx->ft->getEntry(ctx, CMPIPrincipal, nullptr);
        if (d.type == CMPI_string && !(d.state & CMPI_nullValue) && d.value.string)
            user = Text(d.value.string->ft->getCharPtr(d.value.string, nullptr));
    }
    const std::string why = user.empty()
                                ? "access denied: the caller has no user name; only root or a member of group root may do this"
                                : "access denied: user \"" + user + "\" is neither root nor a member of group root";
    st.msg = e.broker->eft->newString(e.broker, why.c_str(), nullptr);
    return st;
}

}  // namespace

CMPIStatus DoCleanup(ClassEntry& e, const char* op) {
    QarnTimer timer;
    timer.Start();
    QarnDebug::Print(1, "====== %s::%s()", e.name, op);
    try {
        DeleteModuleObjectIfRequired();
    } catch (...) {
    }
    QarnDebug::Print(1, "====== %s::%s() returning %d... elapsed %s", e.name, op, 0, timer.ElapsedTime());
    return kOk;
}

CMPIStatus DoEnumInstanceNames(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op) {
    return GuardedRead(e, "EnumInstanceNames", [&](VyxCIMClassInstances* c) {
        QarnStringT<char> ns = PathNameSpace(op);
        return ForEachInstance(c, rslt, [&](VyxCIMClassInstance* inst) {
            CMPIObjectPath* path = nullptr;
            CMPIStatus st = inst->GetObjectPath(ns.c_str(), path);
            if (st.rc == CMPI_RC_OK && path && path->hdl) {
                QarnDebug::Print(1, "%s::EnumInstanceNames() returning [%s]", e.name, inst->GetKeyString());
                rslt->ft->returnObjectPath(rslt, path);
            }
            return st;
        });
    });
}

CMPIStatus DoEnumInstances(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char** properties) {
    return GuardedRead(e, "EnumInstances", [&](VyxCIMClassInstances* c) {
        return ForEachInstance(c, rslt, [&](VyxCIMClassInstance* inst) {
            CMPIInstance* ci = nullptr;
            CMPIStatus st = inst->GetInstance(op, properties, ci);
            if (st.rc == CMPI_RC_OK && ci && ci->hdl) {
                QarnDebug::Print(1, "%s::EnumInstances() returning [%s]", e.name, inst->GetKeyString());
                rslt->ft->returnInstance(rslt, ci);
            }
            return st;
        });
    });
}

CMPIStatus DoGetInstance(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char** properties) {
    return GuardedRead(e, "GetInstance", [&](VyxCIMClassInstances* c) {
        CMPIStatus st{CMPI_RC_ERR_NOT_FOUND, nullptr};
        InstanceRef inst(c->GetInstance(op));
        if (!inst) return st;
        QarnDebug::Print(1, "%s::GetInstance(%s)", e.name, inst->GetKeyString());
        CMPIInstance* ci = nullptr;
        st = inst->GetInstance(op, properties, ci);
        if (st.rc == CMPI_RC_OK && ci) {
            if (ci->hdl) rslt->ft->returnInstance(rslt, ci);
            rslt->ft->returnDone(rslt);
        }
        return st;
    });
}

CMPIStatus DoCreateInstance(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op,
                            const CMPIInstance* ci) {
    return Guarded(e, "CreateInstance",
                   [&](VyxCIMClassInstances* c) { return Explained(e, ctx, c->CreateInstance(ctx, rslt, op, ci)); });
}

CMPIStatus DoModifyInstance(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op,
                            const CMPIInstance* ci, const char** properties) {
    return Guarded(e, "ModifyInstance",
                   [&](VyxCIMClassInstances* c) { return Explained(e, ctx, c->ModifyInstance(ctx, rslt, op, ci, properties)); });
}

CMPIStatus DoDeleteInstance(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op) {
    return Guarded(e, "DeleteInstance",
                   [&](VyxCIMClassInstances* c) { return Explained(e, ctx, c->DeleteInstance(ctx, rslt, op)); });
}

CMPIStatus DoExecQuery(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* query,
                       const char* lang) {
    return GuardedRead(e, "ExecQuery", [&](VyxCIMClassInstances* c) { return c->ExecQuery(rslt, op, query, lang); });
}

CMPIStatus DoInvokeMethod(ClassEntry& e, const CMPIContext* ctx, const CMPIResult* rslt, const CMPIObjectPath* op,
                          const char* method, const CMPIArgs* in, CMPIArgs* out) {
    return Guarded(e, "InvokeMethod", [&](VyxCIMClassInstances* c) {
        // Each IN argument as the method declares it: one of another type is taken when it fits and
        // refused, naming the parameter, when it does not, before the method runs.
        const CMPIArgs* typed = nullptr;
        const CMPIStatus refused = ArgsAsDeclared(e.broker, e.name, method, in, typed);
        if (refused.rc != CMPI_RC_OK) return refused;
        CMPIStatus st{CMPI_RC_ERR_NOT_FOUND, nullptr};
        InstanceRef inst(c->GetInstance(op));
        if (!inst) return st;
        QarnStringT<char> ns = PathNameSpace(op);
        QarnDebug::Print(1, "%s::InvokeMethod(%s, %s)", e.name, inst->GetKeyString(), Text(method));
        QarnStringT<char> refusal;
        TakeArgumentRefusal(refusal);  // none is left from an earlier call on this thread
        st = inst->InvokeMethod(ctx, method, ns.c_str(), rslt, typed, out);
        // An argument given in a form the method cannot read: the client is told which and why.
        if (TakeArgumentRefusal(refusal) && e.broker)
            return CMPIStatus{CMPI_RC_ERR_INVALID_PARAMETER, e.broker->eft->newString(e.broker, refusal.c_str(), nullptr)};
        if (st.rc == CMPI_RC_OK) rslt->ft->returnDone(rslt);
        return Explained(e, ctx, st);
    });
}

CMPIStatus DoAssociators(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* assocClass,
                         const char* resultClass, const char* role, const char* resultRole, const char** properties) {
    return GuardedRead(e, "Associators", [&](VyxCIMClassInstances* c) {
        return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
            CMPIInstance* out = nullptr;
            CMPIStatus st = a->Associators(rslt, op, assocClass, resultClass, role, resultRole, properties, out);
            if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnInstance(rslt, out);
        });
    });
}

CMPIStatus DoAssociatorNames(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* assocClass,
                             const char* resultClass, const char* role, const char* resultRole) {
    return GuardedRead(e, "AssociatorNames", [&](VyxCIMClassInstances* c) {
        return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
            CMPIObjectPath* out = nullptr;
            CMPIStatus st = a->AssociatorNames(rslt, op, assocClass, resultClass, role, resultRole, out);
            if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnObjectPath(rslt, out);
        });
    });
}

CMPIStatus DoReferences(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* resultClass,
                        const char* role, const char** properties) {
    return GuardedRead(e, "References", [&](VyxCIMClassInstances* c) {
        return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
            CMPIInstance* out = nullptr;
            CMPIStatus st = a->References(rslt, op, resultClass, role, properties, out);
            if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnInstance(rslt, out);
        });
    });
}

CMPIStatus DoReferenceNames(ClassEntry& e, const CMPIResult* rslt, const CMPIObjectPath* op, const char* resultClass,
                            const char* role) {
    return GuardedRead(e, "ReferenceNames", [&](VyxCIMClassInstances* c) {
        return ForEachAssociation(c, rslt, [&](VyxCIMAssociation* a) {
            CMPIObjectPath* out = nullptr;
            CMPIStatus st = a->ReferenceNames(rslt, op, resultClass, role, out);
            if (st.rc == CMPI_RC_OK && out && out->hdl) rslt->ft->returnObjectPath(rslt, out);
        });
    });
}

void DoCreate(ClassEntry& e, const CMPIBroker* b) {
    e.broker = b;
    try {
        VyxCmpiProviderUtil::InitHook(b);
    } catch (...) {
    }
}

}  // namespace vyx_entry
