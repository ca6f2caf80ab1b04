// The test controls of hxapi_sim.h.
#include <algorithm>
#include <cstring>
#include <string>

#include "hxapi_sim.h"
#include "platform/hxapi/src/sim_state.h"

using hxsim::Sim;

namespace {
// One buffer per thread, shared by both functions that return text. A returned pointer holds until
// the same thread calls either of them again.
thread_local std::string g_text;  // backs the texts handed out below
}

extern "C" {

void hxsim_reset(void) { Sim::Instance().Reset(); }

int hxsim_load_host(const char* path) { return Sim::Instance().LoadHost(path); }

const char* hxsim_last_error(void) {
  g_text = Sim::Instance().LastError();
  return g_text.c_str();
}

// Handle 0 matches every handle, and times 0 adds nothing.
void hxsim_script_answer(const char* call, uint32_t handle, uint32_t times, uint32_t code) {
  Sim::Instance().Script(call, handle, times, code);
}

// The first matching calls pass unscripted: with after 2 and times 1, the third call gets the
// code. Script takes after as its last argument, so the order differs here.
void hxsim_script_answer_after(const char* call, uint32_t handle, uint32_t after, uint32_t times,
                               uint32_t code) {
  Sim::Instance().Script(call, handle, times, code, after);
}

void hxsim_script_delay(const char* call, uint32_t handle, uint32_t times, uint32_t milliseconds) {
  Sim::Instance().ScriptDelayOf(call, handle, times, milliseconds);
}

void hxsim_release_delays(void) { Sim::Instance().ReleaseDelays(); }

// Answers how many calls are held on return; a number below count means the time ran out.
uint32_t hxsim_wait_delayed(uint32_t count, uint32_t timeout_ms) {
  return Sim::Instance().WaitDelayed(count, timeout_ms);
}

void hxsim_script_size(const char* call, uint32_t handle, uint32_t size) {
  Sim::Instance().ScriptSizeOf(call, handle, size);
}

void hxsim_script_overreport(const char* call, uint32_t handle, uint32_t extra) {
  Sim::Instance().ScriptOverReport(call, handle, extra);
}

uint32_t hxsim_log_count(void) { return static_cast<uint32_t>(Sim::Instance().Log().size()); }

int hxsim_log_entry(uint32_t index, char* call, uint32_t size, uint32_t* handle, uint32_t* result) {
  // Works on a copy of the log, so calls logged meanwhile cannot disturb the read. An index past
  // its end gives -1.
  const auto log = Sim::Instance().Log();
  if (index >= log.size()) return -1;
  const auto& e = log[index];
  if (call && size) {
    // One byte is kept for the terminator, so a longer name is cut to size - 1 characters.
    const size_t n = std::min<size_t>(size - 1, e.call.size());
    std::memcpy(call, e.call.data(), n);
    call[n] = '\0';
  }
  if (handle) *handle = e.handle;
  if (result) *result = e.result;
  return 0;
}

void hxsim_log_clear(void) { Sim::Instance().ClearLog(); }

int hxsim_log_detail(uint32_t index, char* detail, uint32_t size) {
  const auto log = Sim::Instance().Log();
  if (index >= log.size()) return -1;
  if (detail && size) {
    const size_t n = std::min<size_t>(size - 1, log[index].detail.size());
    std::memcpy(detail, log[index].detail.data(), n);
    detail[n] = '\0';
  }
  return 0;
}

void hxsim_otp_fail(uint32_t handle, uint32_t address, int read) {
  // Rounds down to the 32-bit word that holds the address: 0x107 becomes 0x104.
  Sim::Instance().FailOtp(handle, address & ~3u, read != 0);
}

void hxsim_otp_weak_bits(uint32_t handle, uint32_t address, uint32_t mask) {
  Sim::Instance().WeakenOtp(handle, address & ~3u, mask);
}

// Sends a made-up call through the normal call path, with natural as the answer of its body.
uint32_t hxsim_stand_in_call(const char* call, uint32_t handle, uint32_t natural) {
  return Sim::Instance().Call(call, handle, false, [&](hxsim::Ctx&) { return natural; });
}

void hxsim_set_state_dir(const char* dir) { Sim::Instance().SetStateDir(dir); }

const char* hxsim_state_dir(void) {
  g_text = Sim::Instance().StateDirLocked();
  return g_text.c_str();
}

}  // extern "C"
