/*
 * Holds the state of the simulated library in one Sim object: the host model, the scripts that
 * alter answers, the call log, and the settings and images that calls have written. The host is
 * read on first need, and its scripts become the start of the lists that the test controls extend.
 * The controls lock mu_ themselves; the helpers beneath them take no lock and expect it to be
 * held. Written data goes to a state directory, so another process that uses the same directory
 * sees it.
 */
#include "platform/hxapi/src/sim_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/hxapi/src/file_util.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace hxsim {

const Host& Ctx::host() const { return sim_.host(); }

std::optional<FunctionRef> Ctx::Find(uint32_t handle) const {
  // Handle 0 names no function; in scripts it stands for every handle.
  if (handle == 0) return std::nullopt;
  return FindHandle(sim_.host(), handle);
}

// The first match in the list wins, so a size from the host file comes before one added later for
// the same call and handle.
uint32_t Ctx::SizeFor(uint32_t handle, uint32_t natural) const {
  for (const auto& s : sim_.sizes())
    if (s.call == call_ && (s.handle == 0 || s.handle == handle)) return s.size;
  return natural;
}

// Matches like SizeFor, but the value is an extra amount and its default is 0.
uint32_t Ctx::OverReportFor(uint32_t handle) const {
  for (const auto& s : sim_.overReports())
    if (s.call == call_ && (s.handle == 0 || s.handle == handle)) return s.size;
  return 0;
}

Sim& Sim::Instance() {
  // Destroyed when the library is unloaded (the core unloads libHXAPI.so after its last
  // HxapiUninitialize) or at exit, after the libraries that link it.
  static Sim sim;
  return sim;
}

Sim::~Sim() {
  // A private directory made for this process's writes goes with it.
  if (ownsStateDir_) {
    // With an error code, a failed removal does not throw a filesystem exception out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(stateDir_, ec);
  }
}

// Drops the old host and its management state before parsing, so a file that fails leaves a
// machine without adapters, plus the error text that Initialize and Reload turn into
// HXAPI_IO_ERROR.
void Sim::LoadFrom(const std::string& path) {
  host_ = Host{};
  error_.clear();
  mgmtShared.clear();
  mgmtNextEvent.clear();
  if (path.empty()) return;  // no host: a machine without adapters
  try {
    host_ = ParseHostXml(path);
  } catch (const HostXmlError& e) {
    error_ = e.what();
    host_ = Host{};
  }
}

void Sim::EnsureLoaded() {
  if (loaded_) return;
  // Set before the load, so a host file that fails is not parsed again at each call.
  loaded_ = true;
  const char* env = std::getenv("QVU_SIM_HOST");
  // A path given through LoadHost wins over the environment variable; with neither, the path is
  // empty.
  LoadFrom(!hostPath_.empty() ? hostPath_ : (env ? env : ""));
  StateDir(false);  // clears what writes cut short left in the store
  // Replaces the lists instead of adding to them. The Script functions therefore load first and
  // append afterwards; otherwise this step would wipe their entry.
  answers_ = host_.scriptAnswers;
  sizes_ = host_.scriptSizes;
  delays_ = host_.scriptDelays;
  overReports_.clear();
}

// Kept per thread, so that a store write finds the call running on its own thread and that call's
// lock.
thread_local const Sim::CallInProgress* Sim::current_ = nullptr;

// Holds a call that matches a delay script. Both waits give up the mutex, so other threads can run
// calls, or release this one, in the meantime.
void Sim::WaitIfDelayed(std::unique_lock<std::mutex>& lock, const char* call, uint32_t handle, bool atWrite) {
  auto it = std::find_if(delays_.begin(), delays_.end(), [&](const ScriptDelay& d) {
    return d.call == call && (d.handle == 0 || d.handle == handle) && d.atWrite == atWrite;
  });
  if (it == delays_.end()) return;
  // A matching call counts this down and goes on without delay; with after 1, the second match is
  // the first to be held.
  if (it->after > 0) {
    --it->after;
    return;
  }
  const uint32_t ms = it->ms;
  // The entry is used up before the wait, because other threads may change the list while the
  // mutex is free. The duration was copied above, as erasing ends the iterator.
  if (--it->times == 0) delays_.erase(it);
  const std::string dir = StateDir(true);
  if (!dir.empty() && MakeDirs(dir)) {
    // The line is flushed before the wait starts, so a reader of the file can see the call while
    // it is still held.
    std::ofstream(dir + "/delayed.calls", std::ios::app)
        << call << ' ' << handle << (atWrite ? " write" : "") << std::endl;
  }
  // A call is released when this number changes, so a release made before the call was held does
  // not count, and a spurious wakeup goes back to waiting. If it is 3 here, ReleaseDelays makes it
  // 4 and frees all calls held at that point.
  const uint64_t release = releases_;
  ++delayed_;
  delayChanged_.notify_all();
  auto released = [&] { return releases_ != release; };
  // This value means no time limit: only ReleaseDelays or Reset ends the wait.
  if (ms == ScriptDelay::kHoldCall)
    delayChanged_.wait(lock, released);
  else
    delayChanged_.wait_for(lock, std::chrono::milliseconds(ms), released);
  --delayed_;
  delayChanged_.notify_all();
}

// Passes a hook to the writer, through which a delay marked atWrite can hold the call in the
// middle of its write. Outside a call there is nothing to hold and the hook does nothing.
bool Sim::WriteStoreFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const CallInProgress* running = current_;
  return WriteFileAtomic(path, bytes, [&] {
    if (running) WaitIfDelayed(*running->lock, running->call, running->handle, true);
  });
}

void Sim::ScriptDelayOf(const char* call, uint32_t handle, uint32_t times, uint32_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  EnsureLoaded();
  if (call && times > 0) delays_.push_back({call, handle, times, ms});
}

void Sim::ReleaseDelays() {
  std::lock_guard<std::mutex> lock(mu_);
  ++releases_;
  delayChanged_.notify_all();
}

uint32_t Sim::WaitDelayed(uint32_t count, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  // Returns at once if enough calls are already held; otherwise each change of delayed_ wakes it
  // to check again.
  delayChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return delayed_ >= count; });
  return delayed_;
}

// The first matching entry decides alone: while its after count runs down, the call gets no
// script, even if a later entry would match. With after 2 and times 1, two calls pass, the third
// takes the code and the entry is removed.
std::optional<uint32_t> Sim::TakeScripted(const char* call, uint32_t handle) {
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    if (it->call != call || (it->handle != 0 && it->handle != handle)) continue;
    if (it->after > 0) {
      --it->after;
      return std::nullopt;
    }
    const uint32_t code = it->code;
    if (--it->times == 0) answers_.erase(it);
    return code;
  }
  return std::nullopt;
}

uint32_t Sim::Initialize() {
  ++initCount_;
  return error_.empty() ? HXAPI_SUCCESS : HXAPI_IO_ERROR;
}

uint32_t Sim::Uninitialize() {
  // Stops at zero, so a surplus call succeeds and cannot make the count wrap.
  if (initCount_ > 0) --initCount_;
  return HXAPI_SUCCESS;
}

// Reads the host again but leaves the script lists alone, so answers and delays already partly
// used carry on where they were.
uint32_t Sim::Reload() {
  const char* env = std::getenv("QVU_SIM_HOST");
  LoadFrom(!hostPath_.empty() ? hostPath_ : (env ? env : ""));
  return error_.empty() ? HXAPI_SUCCESS : HXAPI_IO_ERROR;
}

// May return an empty path when forWrite is false; readers then treat the store as empty.
std::string Sim::StateDir(bool forWrite) {
  if (stateDir_.empty()) FindStateDir(forWrite);
  // The first use of a store clears the temporaries of writes cut short there (a process killed
  // mid-write), so that a long simulated run does not fill it.
  if (!stateDir_.empty() && sweptDir_ != stateDir_) {
    sweptDir_ = stateDir_;
    for (const char* folder : {"", "/settings", "/images"}) ClearCutWrites(stateDir_ + folder);
  }
  return stateDir_;
}

void Sim::FindStateDir(bool forWrite) {
  const std::string root = qvu::SysRoot();
  if (!root.empty() && root != qvu::kNoSimulatedRoot) {
    stateDir_ = root + "/var/lib/hxsim";
  } else if (forWrite) {
    // Without a simulated root, or with one refused (a host's static files, the source tree),
    // nothing may land on the machine's own /var nor in the tree: use a private directory of this
    // process, made when the first write needs it.
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the X characters in place, so templ holds the real name afterwards. If it
    // fails, stateDir_ stays empty and the write that asked for it answers HXAPI_IO_ERROR.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/hxsim-XXXXXX";
    if (mkdtemp(templ.data())) {
      stateDir_ = templ;
      ownsStateDir_ = true;
    }
  }
}

namespace {
// Identifies a file's state by inode, size and modification time, so a replacement of equal size
// still shows. A first value of -1 means there is no such file.
std::array<int64_t, 4> FileStamp(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return {-1, -1, -1, -1};
  return {static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}
}  // namespace

bool Sim::Copy(const std::vector<uint8_t>& bytes, void* out, size_t size) {
  if (bytes.size() != size) return false;
  std::memcpy(out, bytes.data(), size);
  return true;
}

// Serves settings from memory and uses the file's stamp to notice a newer one. The stamp is taken
// before the read, so a change that comes between the two is caught at the next call.
bool Sim::LoadSetting(const std::string& record, uint32_t handle, void* out, size_t size) {
  const auto key = std::make_pair(record, handle);
  const std::string dir = StateDir(false);
  const std::string path = dir.empty() ? "" : dir + "/settings/" + record + "." + std::to_string(handle);
  auto it = settings_.find(key);
  const std::array<int64_t, 4> stamp = FileStamp(path);
  // A setting another process wrote since this one read it is read again.
  if (it == settings_.end() || (stamp[0] >= 0 && settingStamps_[key] != stamp)) {
    std::vector<uint8_t> bytes;
    // A setting file that is not there (the stamp says so) is not opened.
    if (stamp[0] < 0 || !ReadFile(path, bytes)) return it != settings_.end() && Copy(it->second, out, size);
    settings_[key] = std::move(bytes);
    settingStamps_[key] = stamp;
    it = settings_.find(key);
  }
  // A stored record of another size is refused as a whole, not copied in part.
  if (it->second.size() != size) return false;
  std::memcpy(out, it->second.data(), size);
  return true;
}

uint32_t Sim::StoreSetting(const std::string& record, uint32_t handle, const void* in,
                           size_t size) {
  const auto* p = static_cast<const uint8_t*>(in);
  std::vector<uint8_t> bytes(p, p + size);
  const std::string dir = StateDir(true);
  // Memory changes only after the file is written, so a failed write leaves the earlier value in
  // force.
  if (dir.empty() || !MakeDirs(dir + "/settings") ||
      !WriteStoreFile(dir + "/settings/" + record + "." + std::to_string(handle), bytes))
    return HXAPI_IO_ERROR;
  // Taking the stamp of the new file keeps the next LoadSetting from reading back what is already
  // in memory.
  settingStamps_[{record, handle}] = FileStamp(dir + "/settings/" + record + "." + std::to_string(handle));
  settings_[{record, handle}] = std::move(bytes);
  return HXAPI_SUCCESS;
}

// Looks first for the copy in the store, then for the host's own file, and last makes an image of
// size fill bytes. A source that is named but unreadable is an error, not a blank image.
uint32_t Sim::ReadImage(const std::string& name, const std::string& source, uint32_t size,
                        uint8_t fill, std::vector<uint8_t>& bytes) {
  const std::string dir = StateDir(false);
  if (!dir.empty() && ReadFile(dir + "/images/" + name, bytes)) return HXAPI_SUCCESS;
  if (!source.empty()) return ReadFile(source, bytes) ? HXAPI_SUCCESS : HXAPI_IO_ERROR;
  bytes.assign(size, fill);
  return HXAPI_SUCCESS;
}

// Follows the same order as ReadImage without loading the contents, so the two must be changed
// together.
uint32_t Sim::ImageSize(const std::string& name, const std::string& source, uint32_t size,
                       uint32_t& bytes) {
  const std::string dir = StateDir(false);
  uint64_t n = 0;
  if ((!dir.empty() && ReadableSize(dir + "/images/" + name, n)) || (!source.empty() && ReadableSize(source, n))) {
    bytes = static_cast<uint32_t>(n);
    return HXAPI_SUCCESS;
  }
  if (!source.empty()) return HXAPI_IO_ERROR;
  bytes = size;
  return HXAPI_SUCCESS;
}

uint32_t Sim::WriteImage(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Only the private copy changes; the host's own image files are never written.
  const std::string dir = StateDir(true);
  if (dir.empty() || !MakeDirs(dir + "/images") || !WriteStoreFile(dir + "/images/" + name, bytes))
    return HXAPI_IO_ERROR;
  return HXAPI_SUCCESS;
}

void Sim::FailOtp(uint32_t handle, uint32_t address, bool read) {
  std::lock_guard<std::mutex> lock(mu_);
  (read ? otpReadFails : otpWriteFails)[handle].insert(address);
}

void Sim::WeakenOtp(uint32_t handle, uint32_t address, uint32_t mask) {
  std::lock_guard<std::mutex> lock(mu_);
  // Masks add up for a word: 0x1 and then 0x4 leave 0x5.
  otpWeakBits[handle][address] |= mask;
}

void Sim::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  ++releases_;  // held calls go on
  delayChanged_.notify_all();
  // With loaded_ false and the path cleared, the EnsureLoaded at the end reads the environment's
  // host and puts its scripts in place of the current ones.
  loaded_ = false;
  hostPath_.clear();
  initCount_ = 0;
  log_.clear();
  otpWriteFails.clear();
  otpReadFails.clear();
  otpWeakBits.clear();
  settings_.clear();
  settingStamps_.clear();
  enabled.clear();
  inDiag.clear();
  fastboot.clear();
  locked.clear();
  params.clear();
  mgmtShared.clear();
  mgmtNextEvent.clear();
  EnsureLoaded();
}

int Sim::LoadHost(const char* path) {
  std::lock_guard<std::mutex> lock(mu_);
  // A null path becomes empty, which falls back to the environment variable.
  hostPath_ = path ? path : "";
  loaded_ = false;
  otpWriteFails.clear();  // failing words belong to the host they were set on
  otpReadFails.clear();
  fastboot.clear();  // so are the registers and locks of its functions
  locked.clear();
  otpWeakBits.clear();
  EnsureLoaded();
  return error_.empty() ? 0 : -1;
}

void Sim::Script(const char* call, uint32_t handle, uint32_t times, uint32_t code, uint32_t after) {
  std::lock_guard<std::mutex> lock(mu_);
  EnsureLoaded();
  if (call && times > 0) answers_.push_back({call, handle, times, code, after});
}

void Sim::ScriptSizeOf(const char* call, uint32_t handle, uint32_t size) {
  std::lock_guard<std::mutex> lock(mu_);
  EnsureLoaded();
  if (call) sizes_.push_back({call, handle, size});
}

void Sim::ScriptOverReport(const char* call, uint32_t handle, uint32_t extra) {
  std::lock_guard<std::mutex> lock(mu_);
  EnsureLoaded();
  if (call) overReports_.push_back({call, handle, extra});
}

std::vector<LogEntry> Sim::Log() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<LogEntry> log;
  log.reserve(log_.size());
  // Copies the entries under the lock, so the caller can walk the result without it.
  for (const LoggedCall& c : log_) log.push_back({*c.call, c.handle, c.result, c.detail});
  return log;
}

void Sim::ClearLog() {
  std::lock_guard<std::mutex> lock(mu_);
  log_.clear();
}

std::string Sim::LastError() {
  std::lock_guard<std::mutex> lock(mu_);
  EnsureLoaded();
  return error_;
}

std::string Sim::StateDirLocked() {
  std::lock_guard<std::mutex> lock(mu_);
  // Asks as a reader, so the question alone never creates a private directory.
  return StateDir(false);
}

void Sim::SetStateDir(const char* dir) {
  std::lock_guard<std::mutex> lock(mu_);
  // The private directory must be removed while stateDir_ still names it.
  if (ownsStateDir_) {
    std::error_code ec;
    std::filesystem::remove_all(stateDir_, ec);
    ownsStateDir_ = false;
  }
  // An empty path makes the next use search for a directory again.
  stateDir_ = dir ? dir : "";
  // Values held in memory belong to the old store and would otherwise answer for the new one.
  settings_.clear();
  settingStamps_.clear();
}

}  // namespace hxsim
