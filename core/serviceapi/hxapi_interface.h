#pragma once
// Direct binding of the NIC maker's management library "libHXAPI.so", loaded at run time.
// Nothing links against the library: when it is missing the binding reports failure and the
// core goes on without it.
#include <cstdint>
#include <string>

#include "hxapi.h"

class HXAPIInterface {
 public:
  // Entry points, in binding order. Each is called through a pointer of exactly the type the
  // library declares: a call through a pointer of another function type is undefined, even when
  // only a record pointer's type differs.
  using GetVersionFn = decltype(&::HxapiGetVersion);
  using InitializeExFn = decltype(&::HxapiInitializeEx);
  using UninitializeFn = decltype(&::HxapiUninitialize);
  using GetNumPhyNicExFn = decltype(&::HxapiGetNumPhyNicEx);
  using GetAllPhyNicFn = decltype(&::HxapiGetAllPhyNic);
  using GetPhyNicFn = decltype(&::HxapiGetPhyNic);
  using GetDcbxParamsFn = decltype(&::HxapiGetDcbxParams);
  using SetDcbxCfgParamsFn = decltype(&::HxapiSetDcbxCfgParams);
  using UnusedFn = void*;

  static constexpr const char* kLibraryName = "libHXAPI.so";
  // Tests load another name to see the library missing; null restores the real name.
  static void SetLibraryNameForTesting(const char* name);
  static constexpr uint32_t kMinMajor = 6, kMinMinor = 23, kMinBuild = 2;
  // The adapter record version this binding asks for.
  static constexpr uint32_t kAdapterInfoExVersion = 11;

  static HXAPIInterface* Instance();
  static void DeleteInstance();

  int LoadHXAPILibrary();    // 0, 0x8000 (version or initialization refused) or 0x8003
  int UnloadHXAPILibrary();  // always 0
  void HXAPIInitializeMethodAddresses();
  bool isHXAPIVersionSupported();
  // NIC handle and type of the function at bus/device/function (decimal texts); 0 or 0x8004.
  int HXAPIInitVBDHandle(std::string bus, std::string device, std::string function,
                         uint32_t& nicHandle, uint32_t& nicType);
  bool IsLoaded() const { return m_library != nullptr; }

  void* m_library = nullptr;
  GetVersionFn m_HxapiGetVersion = nullptr;
  InitializeExFn m_HxapiInitializeEx = nullptr;
  UninitializeFn m_HxapiUninitialize = nullptr;
  GetNumPhyNicExFn m_HxapiGetNumPhyNicEx = nullptr;
  GetAllPhyNicFn m_HxapiGetAllPhyNic = nullptr;
  GetPhyNicFn m_HxapiGetPhyNic = nullptr;
  UnusedFn m_HxapiGetISCSIConfig = nullptr;
  UnusedFn m_HxapiEnableDevice = nullptr;
  UnusedFn m_HxapiGetISCSIConfig2 = nullptr;
  UnusedFn m_HxapiSetISCSIConfig2 = nullptr;
  UnusedFn m_HxapiGetQ293FwInfo = nullptr;
  UnusedFn m_HxapiGetDcbNvramCfg = nullptr;
  UnusedFn m_HxapiGetLldpParams = nullptr;
  GetDcbxParamsFn m_HxapiGetDcbxParams = nullptr;
  UnusedFn m_HxapiGetDcbxCfgParams = nullptr;
  SetDcbxCfgParamsFn m_HxapiSetDcbxCfgParams = nullptr;
  UnusedFn m_HxapiCommitDcbxCfgParams = nullptr;

  static HXAPIInterface* m_pInstance;

 private:
  HXAPIInterface() = default;
};
