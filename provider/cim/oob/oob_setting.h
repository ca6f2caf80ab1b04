// The management firmware's setting classes: each has one instance with a fixed key, read from
// the controller on every fill and changed by reading the current record, laying the given
// values over it and writing it back, all under the controller's device lock.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "provider/cim/accounts/account_access.h"

namespace oob {

// The properties a fill sets: each only when the property list admits it.
struct Filler {
    const char** props;
    CMPIInstance* inst;
    bool Named(const char* name) const { return VyxCIMClassInstance::IsPropertyInFilter(name, props); }
    template <class T>
    void operator()(const char* name, const T& value) const {
        if (Named(name)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
    }
};

// What a modification carries, read by the rules the setting classes share. The provider's modify
// has read every value as its declared CIM type (a value of another type that fits converted, one
// that does not refused), so a value is carried here with its declared type or not at all.
struct Given {
    const CMPIInstance* inst;
    const char** props;
    bool Named(const char* name) const { return VyxCIMClassInstance::IsPropertyInFilter(name, props); }
    // A boolean or uint16 replaces `field` when named and carried.
    template <class T>
    void Supplied(const char* name, T& field) const {
        T value{};
        if (Named(name) && VyxCmpiProviderUtil::GetInstanceProperty(inst, name, value)) field = value;
    }
    // A carried value replaces `field` (with a PropertyList the instance
    // carries only what the list names: the provider's modify has left out the rest).
    template <class T>
    void Carried(const char* name, T& field) const {
        T value{};
        if (VyxCmpiProviderUtil::GetInstanceProperty(inst, name, value)) field = value;
    }
    // A named text takes the given string, or the empty text when it is given as null. One the
    // list names but the instance leaves out keeps what the controller holds: leaving a text out
    // never clears it.
    void NamedText(const char* name, QarnString& field) const;
    // The bytes of a uint8 array carried under `name` (not consulting the property list).
    bool Bytes(const char* name, std::vector<std::uint8_t>& out) const;
};

constexpr CMPIStatus Status(CMPIrc rc) { return {rc, nullptr}; }

class SettingInstance : public VyxCIMClassInstance {
public:
    SettingInstance(const char* cimClass, const char* elementName);
    const char* GetMofClassName() override { return mClass; }
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) final;
    CMPIStatus ModifyInstance(const CMPIInstance* inst, const char** props) final;
    CMPIStatus InvokeMethod(const CMPIContext*, const char*, const char*, const CMPIResult*, const CMPIArgs*,
                            CMPIArgs*) override {
        return Status(CMPI_RC_ERR_NOT_SUPPORTED);
    }
    void PrintMemory(const char* indent) override;
    // Whether the controller holds the class's record: a fill that sets nothing.
    bool Readable(HxMgmtApi& api) {
        static const char* kNothing[] = {nullptr};
        return Fill(api, Filler{kNothing, nullptr});
    }

protected:
    // Reads the class's record and sets its properties: false fails the fill.
    virtual bool Fill(HxMgmtApi& api, const Filler& set) = 0;
    // The read-modify-write of the class under the held lock.
    virtual CMPIStatus Change(HxMgmtApi& api, const Given& given) {
        (void)api;
        (void)given;
        return Status(CMPI_RC_ERR_NOT_SUPPORTED);
    }

private:
    const char* mClass;
    const char* mElementName;
    QarnString mstrInstanceID;
};

// 0 of a set operation is success (CMPI 0), anything else a failure (CMPI 1).
inline CMPIStatus Written(int rc) { return Status(rc == 0 ? CMPI_RC_OK : CMPI_RC_ERR_FAILED); }

enum class Serves { Dash, AnyController };
enum class Changes { Allowed, Refused };

// The collection of one setting class: its instance whenever the controller can be had (and, for
// most classes, is DASH) and, for a setting, holds the setting's record (an erased configuration area
// holds none, and a listed name is one a fill answers); the read-only classes refuse every modification
// before anything else.
template <class Instance, Serves serves, Changes changes = Changes::Allowed>
class SettingCollection : public accounts::ControllerCollection {
public:
    SettingCollection() : ControllerCollection(Instance::kClass, &Enumerate) {}
    using VyxCIMClassInstances::ModifyInstance;
    CMPIStatus ModifyInstance(const CMPIContext* ctx, const CMPIResult* result, const CMPIObjectPath* path,
                              const CMPIInstance* ci, const char** props) override {
        if (changes == Changes::Refused) return Status(CMPI_RC_ERR_NOT_SUPPORTED);
        return VyxCIMClassInstances::ModifyInstance(ctx, result, path, ci, props);
    }

private:
    static bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
        accounts::Device device;
        if (!device.HasController()) return true;
        if (!device.Open()) return false;
        if (serves == Serves::Dash && !device.Api().isDASH()) return false;
        auto instance = std::make_unique<Instance>();
        if constexpr (std::is_base_of_v<SettingInstance, Instance>)
            if (!instance->Readable(device.Api())) return true;
        out.push_back(instance.release());
        return true;
    }
};

// A byte buffer of a setting record as a uint8 array.
std::vector<std::uint8_t> BytesOf(const unsigned char* data, unsigned length);

}  // namespace oob
