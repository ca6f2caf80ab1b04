// A stand-in core for the bridge's tests: canned answers for what a host cannot produce (each
// export's failure, 10,000-element lists, invalid bytes in texts), and an echo of what a write
// received, left in the error record's detail for the driver to read back.
#include <list>
#include <string>

#include "core/jni/bridge_log.h"
#include "core/include/qvuapi.h"

namespace {

constexpr int32_t kFakeFailure = 0xA0FF;
constexpr int kLongList = 10000;
// Set by QVUAPI_Initialize and read by the later calls, so one initialization decides whether they
// fail. lastError below is shared too: Fail and Echo fill it, and QVUAPI_GetLastErrorMessage
// copies it out.
bool failing = false;
__ErrorMessageDTO__ lastError;

// Turns each byte into one wide character without decoding UTF-8, so only ASCII text keeps its
// meaning.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void Echo(const std::string& text) { lastError.detail = Widen(text); }

// R must be the exact element type of the list behind `out`, since the cast from void* is
// unchecked. Elements are appended to whatever the list holds, and a count of 0 leaves it as it
// was.
template <class R, class Fill>
void FillList(void* out, int count, Fill fill) {
  auto& list = *static_cast<std::list<R>*>(out);
  for (int i = 0; i < count; ++i) fill(list.emplace_back(), i);
}

int32_t Fail(unsigned long operation, void* out) {
  lastError.errorCode = kFakeFailure;
  lastError.message = L"fail \u00e9\U0001F600";
  // Operations 18 and 39 write into the result although the call fails, so a caller that reads it
  // after an error gets "left". Other operations leave `out` alone, which lets the exports without
  // one pass 0 and nullptr.
  if (operation == 18) static_cast<_IscsiDiagPingResultDTO_*>(out)->Status = "left";
  if (operation == 39) static_cast<_FCoEDiagFCPingTestResultDTO_*>(out)->totalPingsAttempted = "left";
  return kFakeFailure;
}

}  // namespace

namespace qvujni {
void LogLine(const std::wstring&) {}
}  // namespace qvujni

QVUAPI_EXPORT int32_t QVUAPI_Initialize(int, std::wstring language) {
  // Any language but "fail" switches failures off again. This call itself returns 0 either way.
  failing = language == L"fail";
  return 0;
}
QVUAPI_EXPORT int32_t QVUAPI_Uninitialize() { return 0; }
QVUAPI_EXPORT int32_t QVUAPI_MinimumDriverFirmwareCheck() { return failing ? Fail(0, nullptr) : 0; }
QVUAPI_EXPORT int32_t QVUAPI_GetHostName(std::string& host) {
  host = "fakehost";
  return 0;
}
QVUAPI_EXPORT void QVUAPI_GetLastErrorMessage(__ErrorMessageDTO__& error) { error = lastError; }
QVUAPI_EXPORT int32_t QVUAPI_GetDiscoveredAdapters(std::list<_QVUAdaptersDTO_>& adapters) {
  if (failing) return Fail(0, nullptr);
  adapters.push_back({"Fake Adapter", {"Port 1"}, 1, 4});
  return 0;
}
QVUAPI_EXPORT int32_t QVUAPI_GetPortWWNs(std::string, std::string, std::list<_PortWWNDTO_>&) {
  return failing ? Fail(0, nullptr) : 0;
}
QVUAPI_EXPORT int32_t QVUAPI_GetPartitionState(std::string port, CNA_FLEX_MODE& mode) {
  if (failing) return Fail(0, nullptr);
  // The port text picks the mode: "7" yields the bare number 7 through a cast, and a text not
  // listed yields the unknown mode.
  mode = port == "SF" ? CNA_FLEX_MODE_SINGLE_FUNCTION
         : port == "MF" ? CNA_FLEX_MODE_MULTI_FUNCTION
         : port == "7" ? static_cast<CNA_FLEX_MODE>(7) : CNA_FLEX_MODE_UNKNOWN;
  return 0;
}

QVUAPI_EXPORT int32_t QVUAPI_DoOperation(unsigned long operation, std::string port, void* in, void* out) {
  // Cleared before the failure check, so neither an earlier echo nor an earlier failure shows up
  // in this operation's record.
  lastError = {};
  if (failing) return Fail(operation, out);
  const int count = port == "long" ? kLongList : 0;
  switch (operation) {
    case 7: case 8: case 9:
      // Port "long" gives 10,000 targets. For other ports count is 0, so one target is made, and
      // the same 0 selects the odd name below.
      FillList<_IscsiTargetDTO_>(out, count ? count : 1, [&](_IscsiTargetDTO_& t, int i) {
        // The length 11 keeps the NUL and the "c" after it, which a plain C string would drop. The
        // literal is split after \xFF because "b" would otherwise be read as another hex digit.
        t.ISCSIName = count ? "iqn.2000-01.com.example:t" + std::to_string(i)
                            : std::string("a\xC3\xA9\xF0\x9F\x98\x80\xFF" "b\0c", 11);
        t.Alias = "op " + std::to_string(operation);
      });
      break;
    case 14:
      FillList<IscsiTargetLunDTO>(out, count, [](IscsiTargetLunDTO& l, int i) { l.LunName = std::to_string(i); });
      break;
    case 35:
      FillList<FcoeTargetLunDTO>(out, count, [](FcoeTargetLunDTO& l, int i) {
        l = {"LUN " + std::to_string(i), "QVU", "Disk", "1", "8 GB", "512", "LUN " + std::to_string(i), "Online",
             "LUN " + std::to_string(i), "/dev/sd", "Disk", "50:2A:7D:20:3B:A0:12:34"};
      });
      break;
    case 11: {
      const auto& login = *static_cast<_IscsiTargetLogin_*>(in);
      Echo(std::string("manual=") + (login.Manual ? "1" : "0") + " multipath=" + login.Login.Multipath);
      break;
    }
    case 12: {
      const auto& logout = *static_cast<IscsiTargetLogoutDTO*>(in);
      std::string ids;
      // Commas go only between IDs: sessions 1 and 2 of target t echo as "t|1,2", and no sessions
      // as "t|".
      for (const auto& id : logout.SessionIDs) ids += (ids.empty() ? "" : ",") + id;
      Echo(logout.TargetName + "|" + ids);
      break;
    }
    case 20: {
      auto& boot = *static_cast<_IscsiBootConfiguration_*>(out);
      boot.LinkUpDelay = "2";
      boot.DHCPVendorID = "vendor-7";
      boot.InitiatorSecret = "stored-1";
      boot.TargetSecret_Primary = "stored-2";
      boot.TargetSecret_Secondary = "stored-3";
      break;
    }
    case 21: {
      const auto& boot = *static_cast<_IscsiBootConfiguration_*>(in);
      // Same field order as operation 20 fills, so its record written back unchanged echoes as
      // "2|vendor-7|stored-1|stored-2|stored-3".
      Echo(boot.LinkUpDelay + "|" + boot.DHCPVendorID + "|" + boot.InitiatorSecret + "|" +
           boot.TargetSecret_Primary + "|" + boot.TargetSecret_Secondary);
      break;
    }
    case 41: {
      auto& boot = *static_cast<_FCoEBootConfigDTO*>(out);
      boot.Vendor = "KSX";
      boot.LinkUpDelytime = 10, boot.LUNBusyRetryCount = 20, boot.FabricDiscoveryRetry = 30;
      break;
    }
    case 42: {
      const auto& boot = *static_cast<_FCoEBootConfigDTO*>(in);
      std::string rows;
      // Each target adds its LUN even when that is empty, so a value's position among the commas
      // tells its target.
      for (int i = 0; i < _FCoEBootConfigDTO::kTargetCount; ++i) rows += (i ? "," : "") + boot.TargetDetails[i].BootLun;
      Echo(boot.Vendor + " " + std::to_string(boot.LinkUpDelytime) + "/" + std::to_string(boot.LUNBusyRetryCount) +
           "/" + std::to_string(boot.FabricDiscoveryRetry) + " " + rows);
      break;
    }
    // Other operations succeed with `out` untouched and the error record empty.
    default:
      break;
  }
  return 0;
}
