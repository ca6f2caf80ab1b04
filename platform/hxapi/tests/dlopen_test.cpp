// The core binds the library at run time as libHXAPI.so by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "hxapi.h"

namespace {

TEST(DlopenTest, RunTimeLibraryExportsTheBoundNamesAndAnswers) {
  void* lib = dlopen(HX_DL_LIBRARY, RTLD_LAZY | RTLD_GLOBAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const char* bound[] = {"HxapiGetVersion",       "HxapiInitializeEx",       "HxapiUninitialize",
                         "HxapiGetNumPhyNicEx",   "HxapiGetAllPhyNic",       "HxapiGetPhyNic",
                         "HxapiGetISCSIConfig",   "HxapiEnableDevice",       "HxapiGetISCSIConfig2",
                         "HxapiSetISCSIConfig2",  "HxapiGetQ293FwInfo",      "HxapiGetDcbNvramCfg",
                         "HxapiGetLldpParams",    "HxapiGetDcbxParams",      "HxapiGetDcbxCfgParams",
                         "HxapiSetDcbxCfgParams", "HxapiCommitDcbxCfgParams"};
  for (const char* name : bound) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  EXPECT_EQ(dlsym(lib, "_ZN3qvu7SysRootB5cxx11Ev"), nullptr);  // internals stay hidden
  auto version = reinterpret_cast<uint32_t (*)(uint32_t*, uint32_t*, uint32_t*)>(
      dlsym(lib, "HxapiGetVersion"));
  uint32_t major = 0, minor = 0, build = 0;
  ASSERT_EQ(version(&major, &minor, &build), HXAPI_SUCCESS);
  EXPECT_EQ(major, 6u);
  EXPECT_GE(minor * 1000 + build, 23006u);
  dlclose(lib);
}

}  // namespace
