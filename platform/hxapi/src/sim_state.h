#pragma once
// The simulated library's process state: the host it serves, the scripted answers and the call
// log, and the settings that calls have written. Every call goes through Sim::Call, which holds
// the one lock, answers scripted codes and writes the log.
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hxapi/src/host_model.h"
#include "hxapi.h"
#include "platform/hxapi/src/record_fields.h"

namespace hxsim {

struct LogEntry {
  std::string call;
  uint32_t handle;
  uint32_t result;
  std::string detail;  // what the call did, where a test needs more than its name (OTP writes)
};

class Sim;

// What a call's body sees: the host and the state, under the lock.
class Ctx {
 public:
  Ctx(Sim& sim, const char* call) : sim_(sim), call_(call) {}
  Sim& sim() { return sim_; }
  const Host& host() const;
  std::string detail;  // goes into the call's log entry
  // The function of a handle, or nullopt for 0 and unknown handles.
  std::optional<FunctionRef> Find(uint32_t handle) const;
  // The size a size-first call reports: a scripted size wins over the natural one.
  uint32_t SizeFor(uint32_t handle, uint32_t natural) const;
  // How much more than it filled this call reports (hxsim_script_overreport); 0 by default.
  uint32_t OverReportFor(uint32_t handle) const;

 private:
  Sim& sim_;
  const char* call_;
};

class Sim {
 public:
  static Sim& Instance();
  // The call log holds at least this many of the latest calls (tests look at far fewer).
  static constexpr size_t kLogKeep = 1 << 16;

  // Runs one call: lock, initialization check, scripted answer, body, log entry.
  template <class Body>
  uint32_t Call(const char* call, uint32_t handle, bool needsInit, Body body) {
    std::unique_lock<std::mutex> lock(mu_);
    EnsureLoaded();
    WaitIfDelayed(lock, call, handle);
    uint32_t result;
    std::string detail;
    if (needsInit && initCount_ == 0) {
      result = HXAPI_NOT_INITIALIZED;
    } else if (auto scripted = TakeScripted(call, handle)) {
      result = *scripted;
    } else {
      Ctx ctx(*this, call);
      const CallInProgress running{call, handle, &lock, current_};
      current_ = &running;
      result = body(ctx);
      current_ = running.outer;
      detail = std::move(ctx.detail);
    }
    // A server keeps the library for its whole life: only the recent calls are kept, in halves
    // (a deque gives back the memory of those that go), each name held once.
    if (log_.size() >= 2 * kLogKeep) log_.erase(log_.begin(), log_.begin() + kLogKeep);
    log_.push_back({&*callNames_.insert(call).first, handle, result, std::move(detail)});
    return result;
  }

  // Library life.
  uint32_t Initialize();
  uint32_t Uninitialize();
  uint32_t Reload();  // HxapiRefreshData: re-read host.xml, keep written settings

  const Host& host() const { return host_; }
  const std::vector<hxsim::ScriptSize>& sizes() const { return sizes_; }
  const std::vector<hxsim::ScriptSize>& overReports() const { return overReports_; }

  // Settings written by Set calls, kept per record and handle (and on disk, so that another
  // process of the same host sees them).
  bool LoadSetting(const std::string& record, uint32_t handle, void* out, size_t size);
  static bool Copy(const std::vector<uint8_t>& bytes, void* out, size_t size);
  uint32_t StoreSetting(const std::string& record, uint32_t handle, const void* in, size_t size);

  // Small run-time state.
  std::map<uint32_t, bool> enabled;          // device enable by handle
  std::set<uint32_t> inDiag;                 // handles in diagnostic mode
  std::map<std::pair<uint32_t, std::string>, std::string> params;  // written driver params
  // Management processors by adapter id: shared-memory segment and the next event's behaviour.
  std::map<std::string, std::vector<uint8_t>> mgmtShared;
  std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> mgmtNextEvent;
  // OTP words made to fail by hxsim_otp_fail, by handle.
  std::map<uint32_t, std::set<uint32_t>> otpWriteFails, otpReadFails;
  // Fast-boot registers written since the host loaded, and the functions locked now, by handle.
  std::map<uint32_t, uint32_t> fastboot;
  std::set<uint32_t> locked;
  // OTP bits made weak by hxsim_otp_weak_bits, by handle, then word address.
  std::map<uint32_t, std::map<uint32_t, uint32_t>> otpWeakBits;

  // Writable files of the host (images, settings).
  // `forWrite` makes the private directory when none is configured; reads never do.
  std::string StateDir(bool forWrite);
  // Reads a whole file image, creating it from `source` (or `fill` bytes of `size`) the first
  // time; answers an HXAPI code.
  uint32_t ReadImage(const std::string& name, const std::string& source, uint32_t size,
                     uint8_t fill, std::vector<uint8_t>& bytes);
  // The size ReadImage would answer, found without reading the image.
  uint32_t ImageSize(const std::string& name, const std::string& source, uint32_t size, uint32_t& bytes);
  uint32_t WriteImage(const std::string& name, const std::vector<uint8_t>& bytes);
  // The store's file at `path` (below StateDir) replaced atomically by `bytes`; a write delay
  // scripted for the call in progress holds it between the flush and the rename.
  bool WriteStoreFile(const std::string& path, const std::vector<uint8_t>& bytes);

  // Test controls (hxapi_sim.h).
  void Reset();
  int LoadHost(const char* path);
  void Script(const char* call, uint32_t handle, uint32_t times, uint32_t code, uint32_t after = 0);
  void FailOtp(uint32_t handle, uint32_t address, bool read);
  void WeakenOtp(uint32_t handle, uint32_t address, uint32_t mask);
  void ScriptSizeOf(const char* call, uint32_t handle, uint32_t size);
  void ScriptOverReport(const char* call, uint32_t handle, uint32_t extra);
  void ScriptDelayOf(const char* call, uint32_t handle, uint32_t times, uint32_t ms);
  void ReleaseDelays();
  // Waits until at least `count` calls wait on a delay, or `timeoutMs` passed; the number waiting.
  uint32_t WaitDelayed(uint32_t count, uint32_t timeoutMs);
  std::vector<LogEntry> Log();
  void ClearLog();
  std::string LastError();
  void SetStateDir(const char* dir);
  std::string StateDirLocked();

 private:
  Sim() = default;
  ~Sim();
  void EnsureLoaded();
  void FindStateDir(bool forWrite);
  void LoadFrom(const std::string& path);
  std::optional<uint32_t> TakeScripted(const char* call, uint32_t handle);
  // A delayed call waits here with the lock given up, so that other calls go on meanwhile;
  // `atWrite`: the delays scripted to hold a call's file write between its flush and its rename.
  void WaitIfDelayed(std::unique_lock<std::mutex>& lock, const char* call, uint32_t handle,
                     bool atWrite = false);

  // The call this thread runs the body of, for the delays of its writes.
  struct CallInProgress {
    const char* call;
    uint32_t handle;
    std::unique_lock<std::mutex>* lock;
    const CallInProgress* outer;
  };
  static thread_local const CallInProgress* current_;

  std::mutex mu_;
  bool loaded_ = false;
  std::string hostPath_;  // empty: QVU_SIM_HOST
  Host host_;
  std::string error_;
  int initCount_ = 0;
  std::vector<ScriptAnswer> answers_;
  std::vector<hxsim::ScriptSize> sizes_;
  std::vector<hxsim::ScriptSize> overReports_;
  struct LoggedCall {
    const std::string* call;  // in callNames_
    uint32_t handle;
    uint32_t result;
    std::string detail;
  };
  std::deque<LoggedCall> log_;
  std::set<std::string> callNames_;  // the names of the calls made (a few dozen)
  std::vector<ScriptDelay> delays_;
  std::condition_variable delayChanged_;
  uint64_t releases_ = 0;  // counts hxsim_release_delays calls
  uint32_t delayed_ = 0;   // calls waiting on a delay now
  std::string stateDir_;
  bool ownsStateDir_ = false;  // made by this process, removed with it
  std::string sweptDir_;       // the state directory whose cut writes were cleared
  std::map<std::pair<std::string, uint32_t>, std::vector<uint8_t>> settings_;
  // Identity of each setting's file when it was last read or written (inode, size, change time):
  // another process that writes the setting replaces the file, and the next read sees it.
  std::map<std::pair<std::string, uint32_t>, std::array<int64_t, 4>> settingStamps_;
};

// Fills a record of the caller: the library's full answer is built in a zeroed copy by `fill`,
// host.xml's sets (or a written setting) are applied, and only the bytes of the caller's version
// are copied back. The caller's version word stays as it was. Settings are kept under function
// handles, which are never 0: a record read with handle 0 has no written copy to look for.
template <class R, class Fill>
uint32_t FillRecord(Ctx& ctx, const char* recordName, const FunctionRef* ref, uint32_t settingHandle,
                    R* out, Fill fill) {
  if (!out) return HXAPI_INVALID_PARAMETER;
  const RecordInfo* info = FindRecord(recordName);
  uint32_t version = 0;
  if (info->byteVersion)
    version = *reinterpret_cast<const uint8_t*>(out);
  else if (info->version)
    std::memcpy(&version, out, sizeof version);
  const uint32_t n = FillSize(*info, version);
  if (n == 0) return HXAPI_VERSION_MISMATCH;
  R full;
  std::memset(&full, 0, sizeof full);
  if (settingHandle == 0 || !ctx.sim().LoadSetting(recordName, settingHandle, &full, sizeof full)) {
    const uint32_t rc = fill(full);
    if (rc != HXAPI_SUCCESS) return rc;
    if (ref) ApplySets(*info, reinterpret_cast<uint8_t*>(&full), *ref);
  }
  uint8_t* dst = reinterpret_cast<uint8_t*>(out);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(&full);
  const size_t skip = info->version == 0 ? 0 : (info->byteVersion ? 1 : 4);
  std::memcpy(dst + skip, src + skip, n - skip);
  return HXAPI_SUCCESS;
}

}  // namespace hxsim
