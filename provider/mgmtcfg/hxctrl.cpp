// Management-controller control: adapter search, enable state, shared-memory words and events.
#include "provider/mgmtcfg/hxctrl.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Finds the adapter whose management processor fits the caller's needs and talks to its firmware
// through shared memory and events. The status getters take a fresh 256-byte snapshot through
// ReadSegment on each call and pick words from it by byte offset. The event calls all go through
// hxctrlAssertEvent; the result and response variants also compare counters read before and after
// the event to tell whether an answer belongs to it. Nothing is kept between calls. Codes of the
// adapter library are passed on, while the negative ones are made here.
constexpr unsigned kInvalidParameter = 5;
constexpr unsigned kNoManagementNic = 51;
constexpr unsigned kSignature = 0x4D504521;
constexpr unsigned kSegment = 256;
// The adapter record's oldest form that still carries flags and NIC type.
constexpr uint32_t kAdapterInfoVersion = 9;

// Copying through memcpy keeps the read legal at any alignment. The offset is not checked, so `off
// + 4` must stay within the segment.
unsigned Word(const unsigned char* seg, unsigned off) {
  unsigned v;
  std::memcpy(&v, seg + off, 4);
  return v;
}

// Reads the first 256 bytes of shared memory: 0, the library's code, or -3 when the firmware is
// not running.
int ReadSegment(unsigned handle, unsigned char seg[kSegment]) {
  if (unsigned rc = HxapiGetMgmtSharedMem(handle, 0, seg, kSegment)) return static_cast<int>(rc);
  return Word(seg, 0) == kSignature ? 0 : -3;
}

// Codes that make the adapter search move on to the next NIC; any other nonzero code from the
// configuration probe ends the search.
bool SkippedCode(unsigned rc) { return rc == 20 || rc == 56 || rc == 57 || rc == 63 || rc == 79; }

}  // namespace

extern "C" {

unsigned int hxctrlLibRevision(void) {
  unsigned revision = 0;
  // `%*s` skips "$Revision:" and the number after '#' is kept, so this gives 27. A text that does
  // not match leaves 0.
  std::sscanf("$Revision: #27 $", "%*s #%u", &revision);
  return revision;
}

// Returns the first NIC that passes every filter. A failing HxapiGetPhyNic ends the search,
// whereas a failing firmware, enable-state or processor query only drops that NIC.
unsigned int hxctrlGetAdapterHandle(unsigned int* handle, HX_ADAPTER_INFO_EX* record, int kinds,
                                    int requireEnabled) {
  if (!handle) return kInvalidParameter;
  *handle = 0;
  HX_ADAPTER_INFO_EX local;
  std::memset(&local, 0, sizeof local);
  HX_ADAPTER_INFO_EX* info = record ? record : &local;
  // A version set by the caller is kept. The same record is refilled for each NIC, so it describes
  // the chosen one on success and the last one examined when none fits.
  if (info->version == 0) info->version = kAdapterInfoVersion;
  uint32_t count = 0;
  if (unsigned rc = HxapiGetNumPhyNicEx(&count)) return rc;
  if (count == 0) return kNoManagementNic;
  std::vector<uint32_t> handles(count, 0);
  if (unsigned rc = HxapiGetAllPhyNicHandles(handles.data(), count)) return rc;
  for (uint32_t h : handles) {
    if (unsigned rc = HxapiGetPhyNic(h, info)) return rc;
    // Bit 1 must be set and bit 0 clear: flags of 2 or 6 pass, 3 does not.
    if (info->info.nic_type != 2 || (info->flags & 3) != 2) continue;
    HX_FW_INFO fw;
    std::memset(&fw, 0, sizeof fw);
    fw.version = HX_FW_INFO_MGMT_VERSION;
    if (HxapiGetFirmwareInfo(h, &fw) != 0 || (fw.flags & HX_FW_FLAG_MGMT_MASK) == 0) continue;
    if (requireEnabled) {
      uint32_t state = 0;
      if (HxapiGetMgmtEnableState(h, &state) != 0 || state == 0) continue;
    }
    uint32_t processors = 0;
    if (HxapiGetMgmtProcessors(h, &processors) != 0) continue;
    const uint32_t mask = static_cast<uint32_t>(kinds);
    // A non-negative `kinds` needs all its bits, so 5 demands both DASH and ASF; -1 accepts a
    // processor word with any bit set. With 0 this test passes everything, and the branches below
    // still require DASH or ASF.
    if (kinds >= 0 ? (processors & mask) != mask : (processors & mask) == 0) continue;
    unsigned rc;
    // DASH is tested first, so a NIC with both bits is judged by its configuration length alone
    // and its ASF table is not consulted.
    if (processors & HX_MGMT_PROCESSOR_DASH) {
      uint32_t length = 0;
      rc = HxapiGetMgmtConfigLength(h, &length);
      if (rc == 0 && length == 0) continue;  // no configuration area: not this adapter
    } else if (processors & HX_MGMT_PROCESSOR_ASF) {
      HX_ASF_TABLE table;
      std::memset(&table, 0, sizeof table);
      table.version = HX_ASF_TABLE_VERSION;
      rc = HxapiGetASFTable(h, &table);
      if (rc == 0 && !(table.flags & 1)) continue;
    } else {
      continue;
    }
    if (rc != 0) {
      if (SkippedCode(rc)) continue;
      return rc;
    }
    *handle = h;
    return 0;
  }
  return kNoManagementNic;
}

unsigned int hxctrlEnable(unsigned int handle) {
  const unsigned rc = HxapiSetMgmtEnableState(handle, 1);
  // The agent is reloaded only once the state has changed, and a failed reload does not turn the
  // successful enable into an error.
  if (rc == 0) hxctrlRecycleAgent();
  return rc;
}

unsigned int hxctrlDisable(unsigned int handle) { return HxapiSetMgmtEnableState(handle, 0); }

// The query fills a local, so `*state` stays 0 when it fails.
unsigned int hxctrlGetEnableState(unsigned int handle, unsigned int* state) {
  *state = 0;
  uint32_t s = 0;
  const unsigned rc = HxapiGetMgmtEnableState(handle, &s);
  if (rc == 0) *state = s;
  return rc;
}

int hxctrlGetFirmwareStatus(unsigned int handle, unsigned int* status) {
  *status = 0;
  unsigned char seg[kSegment];
  if (int rc = ReadSegment(handle, seg)) return rc;
  *status = Word(seg, 12);
  return 0;
}

// A failed read leaves 0xFFFFFFFF rather than 0 as the time.
int hxctrlGetFirmwareTime(unsigned int handle, unsigned int* time) {
  *time = 0xFFFFFFFF;
  unsigned char seg[kSegment];
  if (int rc = ReadSegment(handle, seg)) return rc;
  *time = Word(seg, 92);
  return 0;
}

int hxctrlGetFirmwareErrors(unsigned int handle, unsigned int* count, unsigned int* flags) {
  *count = *flags = 0;
  unsigned char seg[kSegment];
  if (int rc = ReadSegment(handle, seg)) return rc;
  *count = Word(seg, 152);
  *flags = Word(seg, 116);
  return 0;
}

int hxctrlGetFirmwareHeartbeat(unsigned int handle, unsigned int* count, unsigned int* word,
                               unsigned int* interval) {
  *count = *word = *interval = 0;
  unsigned char seg[kSegment];
  if (int rc = ReadSegment(handle, seg)) return rc;
  *count = Word(seg, 40);
  *word = Word(seg, 96);
  *interval = Word(seg, 36);
  return 0;
}

// Ready means bit 8 set and the top four bits clear: 0x100 and 0x300 qualify, 0x10000100 does not.
// A failed read leaves the status 0, hence not ready, with the code returned.
int hxctrlGetEventReadyState(unsigned int handle, unsigned int* ready) {
  unsigned status = 0;
  const int rc = hxctrlGetFirmwareStatus(handle, &status);
  *ready = (status & 0xF0000100u) == 0x100u ? 1 : 0;
  return rc;
}

// Stricter than the ready state, since bits 8 and 9 must both be set: 0x300 is running, 0x100 is
// only ready.
int hxctrlGetRunState(unsigned int handle, unsigned int* running) {
  unsigned status = 0;
  const int rc = hxctrlGetFirmwareStatus(handle, &status);
  *running = (status & 0xF0000300u) == 0x300u ? 1 : 0;
  return rc;
}

// Only the low 16 bits of `data` are sent, low byte first: 0x1234 goes out as 0x34 and 0x12.
int hxctrlAssertEvent(unsigned int handle, unsigned int event, unsigned int data,
                      const void* payload, unsigned int length) {
  return static_cast<int>(HxapiAssertMgmtEvent(handle, event & 0xFF, data & 0xFF, (data >> 8) & 0xFF,
                                               payload, length));
}

int hxctrlPing(unsigned int handle) { return hxctrlAssertEvent(handle, 0, 0, nullptr, 0); }
int hxctrlShutdown(unsigned int handle) { return hxctrlAssertEvent(handle, 1, 0, nullptr, 0); }
int hxctrlReset(unsigned int handle) { return hxctrlAssertEvent(handle, 2, 0, nullptr, 0); }
int hxctrlAssertConfigChangeEvent(unsigned int handle) {
  return hxctrlAssertEvent(handle, 3, 0, nullptr, 0);
}
int hxctrlAssertSetTimeEvent(unsigned int handle, unsigned int time) {
  return hxctrlAssertEvent(handle, 8, 0, &time, sizeof time);
}

int hxctrlGetSystemTime(unsigned int* time) {
  struct timeval tv;
  struct timezone tz;
  // Shifts UTC to the zone's local time: 300 minutes west takes off 18000 seconds.
  gettimeofday(&tv, &tz);
  *time = static_cast<unsigned>(tv.tv_sec - static_cast<long>(tz.tz_minuteswest) * 60);
  return 0;
}

int hxctrlGetEventResult(unsigned int handle, unsigned int event, unsigned int data,
                         const void* payload, unsigned int length, unsigned int* result) {
  unsigned char seg[kSegment];
  bool sequenced = false;
  unsigned before = 0;
  if (result) {
    // The counter must be read before the event is raised, or the firmware's step could not be
    // seen. Without `result` no shared memory is read at all.
    if (int rc = ReadSegment(handle, seg)) return rc;
    sequenced = Word(seg, 4) > 236;
    if (sequenced) before = Word(seg, 236);
  }
  if (int rc = hxctrlAssertEvent(handle, event, data, payload, length)) return rc;
  if (!result) return 0;
  *result = 0;
  // With no counter in the segment, 0 means only that the event was accepted, and `*result` stays
  // 0.
  if (!sequenced) return 0;
  if (unsigned rc = HxapiGetMgmtSharedMem(handle, 0, seg, kSegment)) return static_cast<int>(rc);
  const unsigned after = Word(seg, 236);
  // From 7, a second reading of 7 means no answer yet (-4), and 9 means another event was answered
  // too (-5), so the result word may not be ours. Unsigned arithmetic keeps the check right when
  // the counter wraps to 0.
  if (after == before) return -4;
  if (after != before + 1) return -5;
  *result = Word(seg, 232);
  return 0;
}

int hxctrlGetEventResponse(unsigned int handle, unsigned int event, unsigned int data,
                           const void* payload, unsigned int length, unsigned int* result,
                           void* response, unsigned int size, unsigned int* response_length) {
  unsigned char seg[kSegment];
  if (int rc = ReadSegment(handle, seg)) return rc;
  if (Word(seg, 4) <= 248) return -6;
  // Responses have their own counter, also read before the event. It is checked even when `result`
  // is null and the event's counter is skipped.
  const unsigned before = Word(seg, 248);
  if (int rc = hxctrlGetEventResult(handle, event, data, payload, length, result)) return rc;
  if (unsigned rc = HxapiGetMgmtSharedMem(handle, 0, seg, kSegment)) return static_cast<int>(rc);
  const unsigned after = Word(seg, 248);
  if (after == before) return -6;
  if (after != before + 1) return -7;
  const unsigned n = Word(seg, 244);
  // Checked before the copy, so a response of 200 bytes for a 128-byte buffer leaves the buffer
  // untouched. The event has been delivered by then.
  if (n > size) return -8;
  if (unsigned rc = HxapiGetMgmtSharedMem(handle, Word(seg, 240), response, n))
    return static_cast<int>(rc);
  if (response_length) *response_length = n;
  return 0;
}

// Exactly 20 bytes are sent whatever the text's length, so a shorter text still needs a 20-byte
// array behind it.
int hxctrlLogText(unsigned int handle, unsigned int data, const char text[20], unsigned int* result) {
  return hxctrlGetEventResult(handle, 17, data, text, 20, result);
}

int hxctrlLogClear(unsigned int handle, unsigned int data, unsigned int* result) {
  return hxctrlGetEventResult(handle, 18, data, nullptr, 0, result);
}

}  // extern "C"
