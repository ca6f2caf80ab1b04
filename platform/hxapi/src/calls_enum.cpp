// Library life, enumeration, adapter information, link status, addresses and statistics.
#include <algorithm>

#include "platform/hxapi/src/call_gate.h"
#include "platform/hxapi/src/fc_sysfs.h"
#include "platform/hxapi/src/file_util.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "hxapi.h"

using namespace hxsim;

namespace {

// NPIV ports are made on FC hosts, and only a port with an FCoE function has one.
bool HasFcHost(const Port& port) {
  return std::any_of(port.functions.begin(), port.functions.end(),
                     [](const Function& f) { return f.kind == FunctionKind::Fcoe; });
}

uint32_t NvramSize(Sim& sim, const Adapter& a) {
  // Only its size is needed: the image runs to megabytes.
  uint32_t size = 0;
  // If the image size can't be had, the size from the adapter's own data stands in, so the caller
  // gets a number in either case.
  return sim.ImageSize(a.id + ".nvram", a.nvramImage, a.nvramSize, size) == HXAPI_SUCCESS ? size : a.nvramSize;
}

}  // namespace

extern "C" {

// The argument has no name because it is not used: any value starts the library the same way. Like
// HxapiUninitialize and HxapiGetVersion, this goes directly to Sim::Call and not through
// OnLibrary.
uint32_t HxapiInitializeEx(uint32_t) {
  return Sim::Instance().Call("HxapiInitializeEx", 0, false,
                              [](Ctx& ctx) { return ctx.sim().Initialize(); });
}

uint32_t HxapiUninitialize(void) {
  return Sim::Instance().Call("HxapiUninitialize", 0, false,
                              [](Ctx& ctx) { return ctx.sim().Uninitialize(); });
}

uint32_t HxapiGetVersion(uint32_t* major, uint32_t* minor, uint32_t* build) {
  return Sim::Instance().Call("HxapiGetVersion", 0, false, [&](Ctx& ctx) -> uint32_t {
    // All three pointers are required, and the check comes before the first write, so a refused
    // call changes none of them.
    if (!major || !minor || !build) return HXAPI_INVALID_PARAMETER;
    *major = ctx.host().versionMajor;
    *minor = ctx.host().versionMinor;
    *build = ctx.host().versionBuild;
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiRefreshData(void) {
  return OnLibrary("HxapiRefreshData", [](Ctx& ctx) { return ctx.sim().Reload(); });
}

// Counts the list that HxapiGetAllPhyNicHandles and HxapiGetAllPhyNic copy from, so the result is
// the array size those calls need. Both count calls share it and differ in the name they pass.
static uint32_t CountPhysical(const char* call, uint32_t* count) {
  return OnLibrary(call, [&](Ctx& ctx) -> uint32_t {
    if (!count) return HXAPI_INVALID_PARAMETER;
    *count = static_cast<uint32_t>(PhysicalHandles(ctx.host()).size());
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetNumPhyNic(uint32_t* count) { return CountPhysical("HxapiGetNumPhyNic", count); }
uint32_t HxapiGetNumPhyNicEx(uint32_t* count) {
  return CountPhysical("HxapiGetNumPhyNicEx", count);
}

uint32_t HxapiGetAllPhyNicHandles(uint32_t* handles, uint32_t count) {
  return OnLibrary("HxapiGetAllPhyNicHandles", [&](Ctx& ctx) -> uint32_t {
    const auto all = PhysicalHandles(ctx.host());
    if (!handles && count) return HXAPI_INVALID_PARAMETER;
    // Fills what fits. With 4 NICs and a count of 2 the first two handles are written and the call
    // still returns HXAPI_BUFFER_TOO_SMALL. With a larger count the spare entries are not touched.
    for (uint32_t i = 0; i < count && i < all.size(); ++i) handles[i] = all[i];
    return count < all.size() ? HXAPI_BUFFER_TOO_SMALL : HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetAllPhyNic(HX_ADAPTER_INFO* nics, uint32_t count) {
  return OnLibrary("HxapiGetAllPhyNic", [&](Ctx& ctx) -> uint32_t {
    const auto all = PhysicalHandles(ctx.host());
    // A null array is accepted with a count of 0. The result is then HXAPI_BUFFER_TOO_SMALL if
    // there is any NIC, and success if there is none.
    if (!nics && count) return HXAPI_INVALID_PARAMETER;
    for (uint32_t i = 0; i < count && i < all.size(); ++i) {
      // These records are cleared and filled directly, without FillRecord, so what the caller had
      // in an entry is lost.
      std::memset(&nics[i], 0, sizeof nics[i]);
      FillAdapterInfo(*ctx.Find(all[i]), RuntimeOf(ctx, all[i]), nics[i]);
    }
    return count < all.size() ? HXAPI_BUFFER_TOO_SMALL : HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetPhyNic(uint32_t handle, HX_ADAPTER_INFO_EX* info) {
  return OnHandle("HxapiGetPhyNic", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    // Every device refresh starts here: the simulated kernel answers the NPIV ports asked for
    // since the last one, so they show (or are gone) when the refresh reads the FC hosts. A
    // refresh of a port without FC hosts reads none, and is spared the look at each of them.
    if (HasFcHost(*ref.port))
      if (const std::string root = qvu::SysRoot(); !root.empty() && root != qvu::kNoSimulatedRoot)
        ApplyVportRequests(root);
    // Comes after the NPIV step, which therefore runs whether or not the caller's record is then
    // accepted.
    return FillRecord(ctx, "HX_ADAPTER_INFO_EX", &ref, 0, info, [&](HX_ADAPTER_INFO_EX& r) {
      FillAdapterInfoEx(ctx.host(), ref, RuntimeOf(ctx, handle), r);
      return HXAPI_SUCCESS;
    });
  });
}

uint32_t HxapiGetQARNNicInfoEx(uint32_t handle, HX_QARN_ADAPTER_INFO_EX* info) {
  return OnHandle("HxapiGetQARNNicInfoEx", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    return FillRecord(ctx, "HX_QARN_ADAPTER_INFO_EX", &ref, 0, info,
                      [&](HX_QARN_ADAPTER_INFO_EX& r) {
                        // The NVRAM size is worked out here because it needs the simulation, which
                        // FillQarnInfoEx is not given.
                        FillQarnInfoEx(ctx.host(), ref, NvramSize(ctx.sim(), *ref.adapter), r);
                        return HXAPI_SUCCESS;
                      });
  });
}

uint32_t HxapiGetServiceName(uint32_t handle, char* buffer, uint32_t size) {
  return OnHandle("HxapiGetServiceName", handle, [&](Ctx&, const FunctionRef& ref) -> uint32_t {
    const std::string& name = ref.function->service;
    if (!buffer) return HXAPI_INVALID_PARAMETER;
    // The terminator counts: a name of 4 characters needs a size of 5. size is passed by value, so
    // a caller that gets HXAPI_BUFFER_TOO_SMALL is not told the length needed, and the buffer is
    // left unwritten.
    if (size < name.size() + 1) return HXAPI_BUFFER_TOO_SMALL;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiRetrieveLinkStatusEx(uint32_t handle, HX_LINK_STATUS_EX* status) {
  return OnHandle("HxapiRetrieveLinkStatusEx", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    return FillRecord(ctx, "HX_LINK_STATUS_EX", &ref, 0, status, [&](HX_LINK_STATUS_EX& r) {
      FillLinkStatusEx(ref, RuntimeOf(ctx, handle), r);
      return HXAPI_SUCCESS;
    });
  });
}

// Takes an array of pointers to records, and each record names its NIC in its own handle field.
// One bad record does not stop the others: the first error is remembered and returned once all
// have been tried.
uint32_t HxapiRetrieveMultiLinkStatus(HX_LINK_STATUS_EX** records, uint32_t count) {
  return OnLibrary("HxapiRetrieveMultiLinkStatus", [&](Ctx& ctx) -> uint32_t {
    if (!records && count) return HXAPI_INVALID_PARAMETER;
    uint32_t result = HXAPI_SUCCESS;
    for (uint32_t i = 0; i < count; ++i) {
      HX_LINK_STATUS_EX* r = records[i];
      // A null entry does end the call at once, and this result replaces an error remembered
      // earlier. Records before it are already filled.
      if (!r) return HXAPI_INVALID_PARAMETER;
      auto ref = ctx.Find(r->handle);
      if (!ref) {
        if (result == HXAPI_SUCCESS) result = HXAPI_INVALID_HANDLE;
        continue;
      }
      // Read before FillRecord, which works on the same record, so the lambda does not depend on
      // the handle field surviving the fill.
      const uint32_t h = r->handle;
      const uint32_t rc = FillRecord(ctx, "HX_LINK_STATUS_EX", &*ref, 0, r, [&](HX_LINK_STATUS_EX& x) {
        FillLinkStatusEx(*ref, RuntimeOf(ctx, h), x);
        return HXAPI_SUCCESS;
      });
      if (rc != HXAPI_SUCCESS && result == HXAPI_SUCCESS) result = rc;
    }
    return result;
  });
}

uint32_t HxapiGetIpAddrInfo(uint32_t handle, uint32_t kind, char* buffer, uint32_t* size) {
  return OnHandle("HxapiGetIpAddrInfo", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    std::string block;
    if (kind == HX_IP_ADDR_GATEWAY) {
      // Each gateway is followed by its own NUL. One address text of 7 characters gives a block of
      // 7 + 1 + 1 = 9 bytes, and no gateways give just the closing NUL.
      for (const auto& g : ref.function->gateways) block += g + '\0';
    } else if (kind == HX_IP_ADDR_UNICAST) {
      // An empty address is left out, since its lone NUL would read as the end of the list.
      if (!ref.function->ip.empty()) block += ref.function->ip + '\0';
    } else {
      return HXAPI_INVALID_PARAMETER;
    }
    block += '\0';  // the empty text that ends the list
    return AnswerBlock(ctx, handle, block, buffer, size);
  });
}

uint32_t HxapiGetNicStatisticsV3(uint32_t handle, HX_GENERAL_STATISTICS_EX* general,
                                 HX_ETHERNET_STATISTICS_EX* ethernet) {
  return OnHandle("HxapiGetNicStatisticsV3", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    auto all = [](auto& r) {
      // Sets all 64 bits, which marks each counter as supported. The generic lambda serves both
      // records, as each has this member.
      r.SupportedStatistics = ~0ull;
      return HXAPI_SUCCESS;
    };
    const uint32_t rc = FillRecord(ctx, "HX_GENERAL_STATISTICS_EX", &ref, 0, general, all);
    // The general record is done first, and its failure leaves the Ethernet record untouched. If
    // the Ethernet record fails, the general one is already filled.
    if (rc != HXAPI_SUCCESS) return rc;
    return FillRecord(ctx, "HX_ETHERNET_STATISTICS_EX", &ref, 0, ethernet, all);
  });
}

uint32_t HxapiGetNicStatistics64Ex(uint32_t handle, HX_GENERAL_STATISTICS64* general,
                                   HX_ETHERNET_STATISTICS64* ethernet) {
  return OnHandle("HxapiGetNicStatistics64Ex", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    // Unlike the V3 records, these get no mask of supported counters, so the callback has nothing
    // to add.
    auto none = [](auto&) { return HXAPI_SUCCESS; };
    const uint32_t rc = FillRecord(ctx, "HX_GENERAL_STATISTICS64", &ref, 0, general, none);
    if (rc != HXAPI_SUCCESS) return rc;
    return FillRecord(ctx, "HX_ETHERNET_STATISTICS64", &ref, 0, ethernet, none);
  });
}

uint32_t HxapiGetQARNNicStatisticsEx(uint32_t handle, HX_QARN_STATISTICS_EX* stats) {
  return OnHandle("HxapiGetQARNNicStatisticsEx", handle, [&](Ctx& ctx, const FunctionRef& ref) {
    return FillRecord(ctx, "HX_QARN_STATISTICS_EX", &ref, 0, stats,
                      [](HX_QARN_STATISTICS_EX&) { return HXAPI_SUCCESS; });
  });
}

}  // extern "C"
