// FC ping: standard INQUIRY commands to LUN 0 of a remote port, each on a worker thread that the
// caller waits for until the time-out plus ten seconds. A worker still inside the library at the
// deadline is left behind: it owns its share of the context and buffer, and the library stays
// loaded until it is done.
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/fcoe/fcoe_adapter.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/api/qvu_layer_codes.h"

struct InquiryContext {
  HBA_wwn target{};
  HBA_UINT64 lun = 0;
  HbaPortRoute route;  // sent from the adapter's own port
  uint8_t buffer[kStandardInquiryBytes] = {};
  uint32_t result = 3;
  HBA_STATUS status = HBA_STATUS_ERROR;
  bool finished = false;
};

namespace {

constexpr uint32_t kGraceSeconds = 10;
constexpr int64_t kMaxPingTimeoutSeconds = 3600;  // the text of 0xA019 names it
// Every attempt lasts at least its time-out and the report comes once all have ended: at the
// default second, 100 attempts keep a run that shows nothing meanwhile under two minutes.
constexpr int64_t kMaxPingCount = 100;  // the text of 0xA01B names it

// The ping's failure 0xA00C, told by the message `reason` that says what is wrong with `word`.
QVUException PingRefused(unsigned long reason, const std::string& word) {
  QVUException refusal(reason, QVU_ConvertToWstring(word));
  refusal.SetErrorNum(QVU_ERR_FC_PING_FAILED);
  return refusal;
}

// One mutex and condition variable for every wait; never destroyed, since a worker left behind
// may still signal while the process exits.
std::mutex& WaitMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::condition_variable& WaitSignal() {
  static auto* signal = new std::condition_variable;
  return *signal;
}

std::function<void(uint32_t)>& PingSleep() {
  static std::function<void(uint32_t)> sleep = QVU_Sleep;
  return sleep;
}

// One INQUIRY without logging (a worker may outlive the caller and the log).
void RunInquiry(InquiryContext& context) {
  std::memset(context.buffer, 0, sizeof context.buffer);
  uint8_t sense[256] = {};
  context.status = HbaScsiInquiry(context.route, context.target, context.lun, 0, 0, context.buffer,
                                  sizeof context.buffer, sense, sizeof sense);
}

uint32_t InquiryOutcome(const InquiryContext& context) {
  if (context.status == HBA_STATUS_ERROR_NOT_SUPPORTED) return 4;
  if (context.status != HBA_STATUS_OK) return 3;
  return context.buffer[8] == 0 ? 2 : 0;
}

void WrappedAction(std::shared_ptr<InquiryContext> context) {
  RunInquiry(*context);
  {
    std::lock_guard<std::mutex> lock(WaitMutex());
    context->result = InquiryOutcome(*context);
    context->finished = true;
  }
  WaitSignal().notify_all();
  --FCoEAdapter::PingWorkersRunning();
}

}  // namespace

std::atomic<int>& FCoEAdapter::PingWorkersRunning() {
  static std::atomic<int> running{0};
  return running;
}

std::function<void(uint32_t)>& FCoEAdapter::PingSleepForTesting() { return PingSleep(); }

timespec FCoEAdapter::PingDeadline(timespec now, uint64_t limitMs) {
  timespec deadline = now;
  deadline.tv_sec += static_cast<time_t>(limitMs / 1000 + kGraceSeconds);
  deadline.tv_nsec += static_cast<long>((limitMs % 1000) * 1000000);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
  }
  return deadline;
}

bool FCoEAdapter::QVU_StringToWWN(const std::string& text, HBA_wwn& wwn) {
  HBA_wwn parsed{};
  size_t field = 0, digits = 0;
  unsigned value = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      if (digits == 0 || field >= 8) return false;
      parsed.wwn[field++] = static_cast<uint8_t>(value);
      digits = 0, value = 0;
      continue;
    }
    const char c = text[i];
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    if (nibble < 0 || ++digits > 2) return false;
    value = value * 16 + static_cast<unsigned>(nibble);
  }
  if (field != 8) return false;
  wwn = parsed;
  return true;
}

bool FCoEAdapter::Lun64ToInt(HBA_UINT64 lun, int* number) {
  if (!number) return false;
  uint8_t bytes[8];
  std::memcpy(bytes, &lun, sizeof bytes);
  *number = bytes[1];
  return true;
}

int FCoEAdapter::TimeoutAction(const std::shared_ptr<InquiryContext>& context, uint64_t limitMs,
                               uint32_t* result) {
  std::unique_lock<std::mutex> lock(WaitMutex());
  ++PingWorkersRunning();
  std::thread worker;
  try {
    worker = std::thread(WrappedAction, context);
  } catch (const std::system_error&) {
    --PingWorkersRunning();
    QVU_Log(L"TimeoutAction: Unable to create thread to do SCSI inquiry");
    return 0;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const timespec deadline = PingDeadline(now, limitMs);
  const auto until = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(deadline.tv_sec) + std::chrono::nanoseconds(deadline.tv_nsec)));
  QVU_Log(L"Waiting for child thread to complete the SCSI inquiry command");
  const bool finished = WaitSignal().wait_until(lock, until, [&] { return context->finished; });
  if (finished && result) *result = context->result;
  lock.unlock();
  if (finished) {
    worker.join();
    return 1;
  }
  // The worker keeps its own reference to the context and ends on its own.
  worker.detach();
  QVU_Log(L"Time out occured during SCSI inquiry execution.");
  return 2;
}

uint32_t FCoEAdapter::DoSynchronousTimeLimitedInquiry(const HBA_wwn& target, HBA_UINT64 lun,
                                                      uint64_t limitMs,
                                                      uint8_t (&buffer)[kStandardInquiryBytes]) {
  auto context = std::make_shared<InquiryContext>();
  context->target = target;
  context->lun = lun;
  context->route = Route();
  int lunNumber = 0;
  Lun64ToInt(lun, &lunNumber);
  const std::string wwn = QVU_WWNtoString(target.wwn);
  QVU_Log(GetLocalizeMessage_VarArgumentW(0x2008, wwn, lunNumber));
  uint32_t answer = 3;
  if (TimeoutAction(context, limitMs, &answer) != 1) return 1;
  std::memcpy(buffer, context->buffer, sizeof buffer);
  if (context->status != HBA_STATUS_OK)
    QVU_Log(GetLocalizeMessage_VarArgumentW(0xA010, wwn, static_cast<int64_t>(lun),
                                            getDetailedHBAError(context->status)));
  return answer == 0 || answer == 2 || answer == 4 ? answer : 3;
}

int FCoEAdapter::DiagnosticsFCPingTest(_FCoEDiagFCPingTestRequestDTO_* input,
                                       _FCoEDiagFCPingTestResultDTO_* output) {
  HbaAPILoadLibrary();
  if (!input || !output) return QVU_ERR_GENERIC;
  int64_t timeoutSeconds = input->Timeout.empty() ? 0 : QVU_GetLongValue(input->Timeout.c_str(), 10);
  int64_t attempts = input->IterationCount.empty() ? 0 : QVU_GetLongValue(input->IterationCount.c_str(), 10);
  if (timeoutSeconds == 0) timeoutSeconds = 1;
  if (attempts == 0) attempts = 3;
  QVU_Log(GetLocalizeMessage_VarArgumentW(0x2004, attempts));
  HBA_wwn target{};
  if (!QVU_StringToWWN(input->TargetWWPN, target))
    throw PingRefused(QVU_ERR_PING_TARGET_NOT_WWN, input->TargetWWPN);
  if (timeoutSeconds < 0 || timeoutSeconds > kMaxPingTimeoutSeconds)
    throw PingRefused(QVU_ERR_PING_TIMEOUT_RANGE, input->Timeout);
  if (attempts > kMaxPingCount) throw PingRefused(QVU_ERR_PING_COUNT_RANGE, input->IterationCount);

  const uint64_t periodMs = static_cast<uint64_t>(timeoutSeconds) * 1000;
  uint64_t made = 0, answered = 0, missed = 0, total = 0, longest = 0, shortest = 0;
  bool shortestSet = false;
  for (int64_t attempt = 0; attempt < attempts; ++attempt) {
    uint8_t buffer[kStandardInquiryBytes] = {};
    time_now start, end;
    QVU_TimeNow(start);
    const uint32_t outcome = DoSynchronousTimeLimitedInquiry(target, 0, periodMs, buffer);
    QVU_TimeNow(end);
    const double elapsed = QVU_DiffTime(end, start) * 1000;
    const uint64_t duration = elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
    ++made;
    total += duration;
    longest = std::max(longest, duration);
    if (!shortestSet || duration < shortest) shortest = duration, shortestSet = true;
    if (duration < periodMs) PingSleep()(static_cast<uint32_t>(periodMs - duration));
    switch (outcome) {
      case 0:
        ++answered;
        QVU_Log(GetLocalizeMessage_VarArgumentW(0x2005, input->TargetWWPN, duration,
                                                std::string(reinterpret_cast<char*>(buffer + 8), 24)));
        break;
      case 1: ++missed, QVU_Log(GetLocalizeMessage_VarArgumentW(0xA012)); break;
      case 2: ++missed, QVU_Log(GetLocalizeMessage_VarArgumentW(0xA013)); break;
      case 4: ++missed, QVU_Log(GetLocalizeMessage_VarArgumentW(0xA014)); break;
      default: ++missed, QVU_Log(GetLocalizeMessage_VarArgumentW(0xA015)); break;
    }
  }
  const int result = answered > 0 ? 0 : static_cast<int>(QVU_ERR_GENERIC);
  QVU_Log(GetLocalizeMessage_VarArgumentW(answered > 0 ? 0x2006 : 0x2007));
  output->totalPingsAttempted = std::to_string(made);
  output->totalOfPingWait_ms = std::to_string(total);
  output->minPingWait_ms = std::to_string(shortest);
  output->maxPingWait_ms = std::to_string(longest);
  output->successfulPings = std::to_string(answered);
  output->unsuccessfulPings = std::to_string(missed);
  QVU_Log(L" Diagnostics FCPing Status :\n\tTotal Pings Attempted:" + std::to_wstring(made) +
          L"\n\tSuccessful Pings:" + std::to_wstring(answered) + L"\n\tUnsuccessful Pings:" +
          std::to_wstring(missed) + L"\n\tMinimum Ping Wait Time:" + std::to_wstring(shortest) +
          L" ms\n\tMax Ping Wait Time::" + std::to_wstring(longest) + L" ms\n\tTotal Ping Wait Time:" +
          std::to_wstring(total) + L" ms");
  // The counts are filled either way; without an answer the caller also learns why it failed.
  if (result != 0)
    throw QVUException(made == 0 ? L"No ping was sent." : L"No ping was answered by the target.", QVU_ERR_GENERIC);
  return result;
}
