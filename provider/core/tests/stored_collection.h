#pragma once
// A persistent collection of the smallest kind, for the key file's tests and benchmark: each
// instance kept in its own file (its key and the date it expires at), the collection's key file
// listing them.
#include <cstdint>
#include <string>
#include <vector>

#include "provider/core/class_instances.h"
#include "provider/core/support/QarnTimer.h"

namespace storedtest {

constexpr char kClass[] = "QARN_Stored";
constexpr char kKeyFile[] = "QARN_Stored.bin";

// An instance kept in its own file: its key and the date it expires at (0: never).
class StoredInstance : public VyxCIMClassInstance {
public:
    explicit StoredInstance(const char* key, std::uint64_t expires = 0)
        : VyxCIMClassInstance(mKey), mKey(key), mExpires(expires) {}
    const char* GetMofClassName() override { return kClass; }
    bool FillInstanceProperties(const char*, const char**, CMPIInstance*&) override { return false; }
    bool DeleteInstance() override { return true; }
    std::uint32_t GetClassVersion() override { return 1; }
    bool IsExpired() override { return mExpires != 0 && QarnTimer::GetTimeStamp() >= mExpires; }
    std::uint64_t ExpiresAt() override { return mExpires; }
    // Dated now, its file too, and the date told (as jobs and records write and tell their dates).
    bool ExpireNow() {
        mExpires = QarnTimer::GetTimeStamp();
        expiry::Due(mExpires, GetMofClassName(), GetKeyString());
        return Serialize() == 0;
    }
    int Serialize() override {
        QarnString payload, path;
        WriteProperty(&payload, mKey);
        WriteProperty(&payload, mExpires);
        GetClassInstanceFilePath(path);
        return VyxCIMClassInstance::Serialize(payload, path, GetClassVersion());
    }
    int Deserialize(QarnString* payload) override {
        std::uint32_t at = 0;
        if (!ReadProperty(payload, at, mKey) || !ReadProperty(payload, at, mExpires)) return 1;
        return IsExpired() ? 3 : 0;
    }

private:
    QarnString mKey;
    std::uint64_t mExpires;
};

class StoredCollection : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return kClass; }
    const char* GetCollectionFile() override { return kKeyFile; }
    VyxCIMClassInstance* CreateContainedInstance() override { return new StoredInstance(""); }
    Expiry Expires() override { return Expiry::kByDate; }
    std::vector<std::string> Keys() {
        std::vector<QarnString> keys;
        GetInstanceKeys(keys);
        std::vector<std::string> out;
        for (const QarnString& k : keys) out.push_back(k.c_str());
        return out;
    }
};

}  // namespace storedtest
