/*
 * Loads the adapter library at run time, keeps its entry points as function pointers, and finds an
 * adapter's handle from its bus, device and function numbers. The first Instance() call creates
 * the one shared object and loads the library: symbols are bound first, then the version is
 * checked, then the library is initialised. DeleteInstance() undoes this in reverse, and a later
 * Instance() starts afresh. A failed load still yields an object, so callers learn of it from null
 * pointers or error codes.
 */
#include "core/serviceapi/hxapi_interface.h"
#include "core/api/qvu_exception.h"

#include <dlfcn.h>

#include <vector>

#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"

HXAPIInterface* HXAPIInterface::m_pInstance = nullptr;

namespace {

#ifdef QVU_SANITIZED
// Leak checking cannot see a library's own state once the library is unmapped, so sanitized
// builds keep it mapped after dlclose.
constexpr int kSanitizerFlags = RTLD_NODELETE;
#else
constexpr int kSanitizerFlags = 0;
#endif

// The static is built on first use, and returning a reference lets the test setter replace the
// name in place.
std::string& LibraryName() {
  static std::string name = HXAPIInterface::kLibraryName;
  return name;
}

std::wstring LibraryWide() { return QVU_ConvertToWstring(LibraryName()); }

// dlsym gives null for a symbol the library lacks, so a null slot means the function is
// unavailable and must be tested before a call.
template <class Fn>
void Bind(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

// The name is read at dlopen, so a library already loaded stays in use until DeleteInstance().
// Null restores the default.
void HXAPIInterface::SetLibraryNameForTesting(const char* name) {
  LibraryName() = name ? name : kLibraryName;
}

HXAPIInterface* HXAPIInterface::Instance() {
  if (!m_pInstance) {
    m_pInstance = new HXAPIInterface();
    m_pInstance->LoadHXAPILibrary();
  }
  return m_pInstance;
}

void HXAPIInterface::DeleteInstance() {
  if (!m_pInstance) return;
  m_pInstance->UnloadHXAPILibrary();
  delete m_pInstance;
  m_pInstance = nullptr;
}

int HXAPIInterface::LoadHXAPILibrary() {
  if (m_library) return 0;
  m_library = dlopen(LibraryName().c_str(), RTLD_LAZY | RTLD_GLOBAL | kSanitizerFlags);
  if (!m_library) {
    // dlerror clears its message once read and a later dl call may replace it, so it is fetched
    // before anything is logged.
    const char* reason = dlerror();
    QVU_Log(L"Failed to load " + LibraryWide());
    if (reason) QVU_Log(QVU_ConvertToWstring(reason));
    return QVU_ERR_LIBRARY_LOAD;
  }
  HXAPIInitializeMethodAddresses();
  // The order matters: an unsupported version stops the chain before the library is initialised.
  if (isHXAPIVersionSupported() && m_HxapiInitializeEx && m_HxapiInitializeEx(1) == 0) return 0;
  return QVU_ERR_GENERIC;
}

int HXAPIInterface::UnloadHXAPILibrary() {
  if (m_library) {
    // This must precede dlclose, which may unmap the code the pointer leads to.
    if (m_HxapiUninitialize) m_HxapiUninitialize();
    dlclose(m_library);
    m_library = nullptr;
  }
  return 0;
}

void HXAPIInterface::HXAPIInitializeMethodAddresses() {
  Bind(m_library, "HxapiGetVersion", m_HxapiGetVersion);
  Bind(m_library, "HxapiInitializeEx", m_HxapiInitializeEx);
  Bind(m_library, "HxapiUninitialize", m_HxapiUninitialize);
  Bind(m_library, "HxapiGetNumPhyNicEx", m_HxapiGetNumPhyNicEx);
  Bind(m_library, "HxapiGetAllPhyNic", m_HxapiGetAllPhyNic);
  Bind(m_library, "HxapiGetPhyNic", m_HxapiGetPhyNic);
  Bind(m_library, "HxapiGetISCSIConfig", m_HxapiGetISCSIConfig);
  Bind(m_library, "HxapiEnableDevice", m_HxapiEnableDevice);
  Bind(m_library, "HxapiGetISCSIConfig2", m_HxapiGetISCSIConfig2);
  Bind(m_library, "HxapiSetISCSIConfig2", m_HxapiSetISCSIConfig2);
  Bind(m_library, "HxapiGetQ293FwInfo", m_HxapiGetQ293FwInfo);
  Bind(m_library, "HxapiGetDcbNvramCfg", m_HxapiGetDcbNvramCfg);
  Bind(m_library, "HxapiGetLldpParams", m_HxapiGetLldpParams);
  Bind(m_library, "HxapiGetDcbxParams", m_HxapiGetDcbxParams);
  Bind(m_library, "HxapiGetDcbxCfgParams", m_HxapiGetDcbxCfgParams);
  Bind(m_library, "HxapiSetDcbxCfgParams", m_HxapiSetDcbxCfgParams);
  Bind(m_library, "HxapiCommitDcbxCfgParams", m_HxapiCommitDcbxCfgParams);
}

bool HXAPIInterface::isHXAPIVersionSupported() {
  if (!m_HxapiGetVersion) return false;
  uint32_t major = 0, minor = 0, build = 0;
  m_HxapiGetVersion(&major, &minor, &build);
  // A lower part counts only when the higher ones are equal. Were the minimum 2.5.10, 2.6.0 would
  // pass on its minor number and 2.5.9 would fail on its build.
  if (major > kMinMajor || (major == kMinMajor && minor > kMinMinor) ||
      (major == kMinMajor && minor == kMinMinor && build >= kMinBuild))
    return true;
  QVU_Log(LibraryWide() + L" Version not supported. Expected Version: " +
          std::to_wstring(kMinMajor) + L"." + std::to_wstring(kMinMinor) + L"." +
          std::to_wstring(kMinBuild) + L" or Above." + L" Current Avilable version:" +
          std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build));
  return false;
}

int HXAPIInterface::HXAPIInitVBDHandle(std::string bus, std::string device, std::string function,
                                       uint32_t& nicHandle, uint32_t& nicType) {
  if (!m_HxapiGetNumPhyNicEx) LoadHXAPILibrary();
  if (!m_HxapiGetNumPhyNicEx) {
    QVU_Log(L"Failed to Initialize " + LibraryWide());
    return QVU_ERR_NO_NIC_HANDLE;
  }
  uint32_t count = 0;
  const uint32_t status = m_HxapiGetNumPhyNicEx(&count);
  if (status != 0) {
    QVU_Log(L"HxapiGetNumPhyNicExHandler API Failed - " + std::to_wstring(status));
    return QVU_ERR_NO_NIC_HANDLE;
  }
  std::vector<HX_ADAPTER_INFO> list;
  try {
    // The library writes through list.data(), so the list must hold the same count that is passed
    // with it. With a count of 0 the loop below never runs and no handle is found.
    list.assign(count, HX_ADAPTER_INFO{});
  } catch (const std::bad_alloc&) {
    return QVU_ERR_NO_NIC_HANDLE;
  }
  if (!m_HxapiGetAllPhyNic || m_HxapiGetAllPhyNic(list.data(), count) != 0) {
    QVU_Log(L"HxapiGetAllPhyNicHandler API Failed");
    return QVU_ERR_NO_NIC_HANDLE;
  }
  for (uint32_t i = 0; i < count && m_HxapiGetPhyNic; ++i) {
    HX_ADAPTER_INFO_EX info{};
    // The structure is zeroed anew for each adapter, and its version must be set before the call.
    info.version = kAdapterInfoExVersion;
    const uint32_t rc = m_HxapiGetPhyNic(list[i].handle, &info);
    if (rc != 0) {
      QVU_Log(L"HxapiGetPhyNicHandler API Failed - " + std::to_wstring(rc));
      // One unreadable adapter does not end the search.
      continue;
    }
    // The comparison is on text, so the caller's strings must have the form QVU_NumerictoString
    // produces. The outputs are written only on a match.
    if (QVU_NumerictoString(info.bus_no, false) == bus &&
        QVU_NumerictoString(info.device_no, false) == device &&
        QVU_NumerictoString(info.function_no, false) == function) {
      nicHandle = info.info.handle;
      nicType = info.info.nic_type;
      return 0;
    }
  }
  return QVU_ERR_NO_NIC_HANDLE;
}
