#pragma once
// Typed CMPI reads and writes for every provider class, the process-wide broker stack through
// which code deep inside the provider finds the broker of the call in progress, and a few small
// services (generated ids, host name, time stamps, texts of the provider's error codes).
#include <cmpidt.h>
#include <cmpift.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "provider/core/support/QarnStringT.h"
#include "provider/core/support/QarnSync.h"

using QarnString = QarnStringT<char>;

// The provider's own error codes, used as job and record error codes.
enum ErrorStatus : unsigned {
    ES_NoError = 0,
    ES_OperationFailed = 1,
    ES_Unknown = 2,
    ES_ObjectExpired = 3,
    ES_AccessDenied = 4,
    ES_OpenPathFailed = 5,
    ES_RemoveNotFound = 6,
    ES_JobTerminated = 7,
    ES_DriverNotLoaded = 8,
    ES_DeviceBusy = 9,
    ES_DiagInitFailed = 10,
    ES_DriverSuspendFailed = 11,
    ES_DriverResumeFailed = 12,
    ES_DiagUninitFailed = 13,
    ES_DiagTestFailed = 14,
    ES_FwUpgradeFailed = 15,
    ES_RebootRequired = 16,
    ES_TerminatedUnexpectedly = 57,
};

class VyxCmpiProviderUtil {
public:
    // Broker stack: the back entry is the current broker.
    static std::vector<const CMPIBroker*> mBrokerStack;
    static CMutex mStackMutex;
    static void PushBroker(const CMPIBroker* broker);
    static void PopBroker();  // removes the back entry, whoever pushed it
    static const CMPIBroker* CurrentBroker();  // null when no call is in progress

    // Called by every generated factory after it stored its broker.
    static void InitHook(const CMPIBroker* broker);

    // Readers: true when the value was read; false for a missing name or a type not accepted.
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint64_t& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint32_t& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint16_t& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint8_t& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, bool& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, CMPIObjectPath*& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, QarnString& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::vector<std::uint8_t>& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::vector<float>& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::vector<std::uint32_t>& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::vector<std::uint16_t>& out);
    static bool GetInstanceProperty(const CMPIInstance* inst, const char* name, std::vector<QarnString>& out);

    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::uint64_t& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::uint32_t& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::uint16_t& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::uint8_t& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, bool& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, CMPIObjectPath*& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, QarnString& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::vector<std::uint8_t>& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::vector<std::uint16_t>& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::vector<CMPIObjectPath*>& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, std::vector<QarnString>& out);
    static bool GetMethodParam(const CMPIArgs* args, const char* name, unsigned char* buffer, unsigned length);

    // Shared array reader: false unless the data holds an array of the matching type.
    static bool GetArray(const CMPIData& data, unsigned char* buffer, unsigned length);
    static bool GetArray(const CMPIData& data, std::vector<std::uint8_t>& out);
    static bool GetArray(const CMPIData& data, std::vector<float>& out);
    static bool GetArray(const CMPIData& data, std::vector<std::uint32_t>& out);
    static bool GetArray(const CMPIData& data, std::vector<CMPIObjectPath*>& out);
    static bool GetArray(const CMPIData& data, std::vector<std::uint16_t>& out);
    static bool GetArray(const CMPIData& data, std::vector<QarnString>& out);

    // Instance writers; failures of the CIM server's set functions are ignored.
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint64_t value);
    // With asDateTime, a CIM datetime: an interval below 365 days, a point in time otherwise.
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint64_t value, bool asDateTime);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint32_t value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint16_t value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint8_t value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, bool value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const char* value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const QarnString& value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const std::vector<std::uint8_t>& value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const unsigned char* buffer, unsigned length);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const std::vector<std::uint16_t>& value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const std::vector<std::uint32_t>& value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const std::vector<float>& value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const std::vector<CMPIInstance*>& value);
    static void SetInstanceProperty(const CMPIInstance* inst, const char* name, const std::vector<QarnString>& value);
    static void SetInstancePropertyNull(const CMPIInstance* inst, const char* name);

    // Output-argument writers.
    static bool SetMethodParam(CMPIArgs* args, const char* name);  // null value
    static bool SetMethodParam(CMPIArgs* args, const char* name, std::uint64_t value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, std::uint32_t value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, std::uint16_t value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, std::uint8_t value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, bool value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, const QarnString& value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, const CMPIObjectPath* value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, const unsigned char* buffer, unsigned length);
    static bool SetMethodParam(CMPIArgs* args, const char* name, const std::vector<QarnString>& value);
    static bool SetMethodParam(CMPIArgs* args, const char* name, const std::vector<CMPIObjectPath*>& value);

    // Object paths.
    static bool GetRefKey(const CMPIObjectPath* path, const char* key, QarnString& out);
    static bool GetRefClassName(const CMPIObjectPath* path, QarnString& out);
    static bool MakeObjectPath(const char* nameSpace, const char* className,
                               const std::map<QarnString, QarnString>& keys, CMPIObjectPath*& out);

    // "%08X-%08X" of the wall-clock seconds and microseconds.
    static void GenerateID(QarnString& out);
    static std::uint64_t GetTimeStamp();
    static QarnString CSName();
    static void GetRootPath(QarnString& out);
    static int GetFileSize(const char* path);
    static bool DecodeOctetString(const char* text, QarnString& out);
    static unsigned copy_key(unsigned char out[20], const char* text);
    static const char* GetErrorDescription(unsigned status);
};

// A chars value travels as the text pointer itself, by the interface's convention.
inline const CMPIValue* CharsValue(const char* text) { return reinterpret_cast<const CMPIValue*>(text); }

// A change refused for one setting: `rc` (CIM error 4, the code of a value outside its setting's
// domain or type) with `why` as the error's description, naming the setting and its bound (never
// a secret's value). The text is made through the broker of the call in progress.
CMPIStatus RefusedSetting(const std::string& why, CMPIrc rc = CMPI_RC_ERR_INVALID_PARAMETER);

// Whether the caller of a CIM operation is an administrator ("root" or a member of group root).
bool IsAdmin(const CMPIContext* ctx);
