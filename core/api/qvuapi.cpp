// The exported entry points of libqvucore and the process-wide state they share.
#include "core/include/qvuapi.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <memory>
#include <vector>

#include "core/serviceapi/cim_session.h"
#include "core/api/cna_discovery.h"
#include "core/api/hba_conf_guard.h"
#include "core/api/qvu_convert.h"
#include "core/serviceapi/hxapi_interface.h"
#include "core/api/qvu_action_ids.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "src/common/sysroot/qvu_sysroot.h"

pthread_mutex_t initmutex = PTHREAD_MUTEX_INITIALIZER;
int32_t initcount = 0;
bool isQVUInit = false;
bool discoveryUnanswered = false;  // the CIM server did not answer the initialisation's discovery
std::wstring discoveryUnansweredReason;  // what it said, for the calls that read that discovery
unsigned long discoveryUnansweredCode = QVU_ERR_SERVICEAPI_FAILED;
// The discovery entry calls read; replaced (under initmutex) only by a discovery made again
// because the last one was not answered whole. The one it replaced stays until the core is
// uninitialised: an entry call of another thread may still read it.
std::atomic<CNADiscovery*> pcnad{nullptr};
std::vector<std::unique_ptr<CNADiscovery>> replacedDiscoveries;
QVUException gQVULastException;

void InitMutex_Lock() { pthread_mutex_lock(&initmutex); }
void InitMutex_Unlock() { pthread_mutex_unlock(&initmutex); }

namespace {

void LogException(const QVUException& e) {
  try {
    QVU_Log(e.GetExceptionLoggingMessage());
  } catch (...) {
  }
}

// The codes whose detail is what the CIM provider answered.
bool IsProviderAnswer(unsigned long code) {
  return code == QVU_ERR_PORT_BUSY || code == QVU_ERR_PORT_SELF_TEST || code == QVU_ERR_NOTHING_TO_REPORT || code == QVU_ERR_ADMINISTRATORS_ONLY ||
         code == QVU_ERR_PROVIDER_REFUSED || code == QVU_ERR_PROGRAM_MISSING;
}

// The common error pattern: a QVUException gives its code and becomes the last error; a nonzero
// code returned without one becomes the last error too, with that code's texts, so that a caller
// asking why never reads "no error"; anything else gives 0x8FFE with the entry point's additional
// message. Nothing escapes. The CIM requests of one entry call share a session.
//
// A call whose CIM requests went unanswered fails, whatever it made of the values it could not
// read: it says so in its detail (with the code of why: 0x1002 no answer in time, 0x1003 no server,
// 0x1004 a refused user), and a success built on defaults becomes that code. Only the
// initialisation (partialAnswers) keeps what it found; the discovery it made is marked instead.
template <class Body>
int32_t Guarded(const std::wstring& foreignAdditional, Body&& body, bool storeLast = true,
                bool partialAnswers = false) {
  const CimSessionScope session;
  try {
    int32_t result = body();
    if (result == 0 && !partialAnswers && session.ServerDidNotAnswer()) result = QVU_ERR_SERVICEAPI_FAILED;
    // A failure for want of an answer gives the code of why the answer stayed away.
    if (result == static_cast<int32_t>(QVU_ERR_SERVICEAPI_FAILED) && session.ServerDidNotAnswer())
      result = static_cast<int32_t>(CimServerUnansweredCode());
    // Every nonzero result is the last error with its text; a failure for want of an answer
    // says so, also when it came back as a plain result, and a refusal says what the provider
    // answered.
    if (result != 0 && storeLast && gQVULastException.GetErrorCode() == 0) {
      gQVULastException = QVUException::ForReturnedCode(static_cast<uint32_t>(result));
      if (session.ServerDidNotAnswer()) gQVULastException.SetDetailMsg(CimServerUnansweredReason());
      else if (IsProviderAnswer(static_cast<uint32_t>(result)))
        gQVULastException.SetDetailMsg(CimProviderAnswerDetail());
      LogException(gQVULastException);
    }
    return result;
  } catch (QVUException& e) {
    if (session.ServerDidNotAnswer() && e.GetErrorCode() == QVU_ERR_SERVICEAPI_FAILED) {
      QVUException why(CimServerUnansweredCode());
      why.SetAdditionalMsg(e.GetExceptionMessage().additional);
      why.SetDetailMsg(e.GetExceptionMessage().detail);
      e = why;
    }
    if (session.ServerDidNotAnswer() && e.GetExceptionMessage().detail.empty())
      e.SetDetailMsg(CimServerUnansweredReason());
    else if (IsProviderAnswer(e.GetErrorCode()) && e.GetExceptionMessage().detail.empty())
      e.SetDetailMsg(CimProviderAnswerDetail());
    if (storeLast) gQVULastException = e;
    LogException(e);
    return static_cast<int32_t>(e.GetErrorCode());
  } catch (...) {
    try {
      gQVULastException = QVUException(foreignAdditional, QVU_ERR_FOREIGN);
      LogException(gQVULastException);
    } catch (...) {
    }
    return static_cast<int32_t>(QVU_ERR_FOREIGN);
  }
}

void RequireInitialized() {
  if (!isQVUInit) throw QVUException(QVU_ERR_NOT_INITIALIZED);
}

CNADiscovery& Discovery() { return *pcnad.load(); }

// Whether the discovery entry calls read is answered whole; when it is not, it is made again
// within the caller's entry call: a server that was busy or away when the core was initialised (a
// long-lived caller's only initialisation) is asked again once it answers, and one that still
// does not is told at once, this entry call's requests being refused. A discovery answered whole
// takes the last one's place. When none is, `code` and `reason` say why the server's answers
// stayed away.
bool AnsweredDiscovery(unsigned long& code, std::wstring& reason) {
  InitMutex_Lock();
  struct Unlock {
    ~Unlock() { InitMutex_Unlock(); }
  } unlock;
  if (!discoveryUnanswered) return true;
  if (isQVUInit && !CimServerDidNotAnswer()) {
    auto fresh = std::make_unique<CNADiscovery>();
    const bool found = fresh->Initialize() == 0;
    if (found && !CimServerDidNotAnswer()) {
      replacedDiscoveries.emplace_back(pcnad.exchange(fresh.release()));
      discoveryUnanswered = false;
      return true;
    }
    fresh->Uninitialize();
    if (CimServerDidNotAnswer()) {
      discoveryUnansweredReason = CimServerUnansweredReason();
      discoveryUnansweredCode = CimServerUnansweredCode();
    }
  }
  code = discoveryUnansweredCode;
  reason = discoveryUnansweredReason;
  return false;
}

// For the calls that hand out what they can: a discovery answered whole when the server answers.
void RediscoverIfUnanswered() {
  unsigned long code = 0;
  std::wstring reason;
  AnsweredDiscovery(code, reason);
}

// The discovery of the initialisation lacks what the CIM server did not answer (an adapter's
// FCoE ports, a port's addresses), and the server still does not answer it: what is read from
// it is refused rather than shown short.
void RequireAnsweredDiscovery() {
  RequireInitialized();
  unsigned long code = 0;
  std::wstring reason;
  if (AnsweredDiscovery(code, reason)) return;
  QVUException unanswered(code);
  unanswered.SetDetailMsg(reason);
  throw unanswered;
}

// Called with initmutex held.
void QVUUninitializeAllHandleAndMemory() {
  CNADiscovery* const discovery = pcnad.exchange(nullptr);
  if (discovery) discovery->Uninitialize();
  for (const auto& replaced : replacedDiscoveries) replaced->Uninitialize();
  replacedDiscoveries.clear();
  HXAPIInterface::DeleteInstance();
  Localization::DeleteInstance();
  delete discovery;
  isQVUInit = false;
  discoveryUnanswered = false;
}

}  // namespace

int32_t QVUAPI_Initialize(int consoleFlag, std::wstring language) {
  InitMutex_Lock();
  gConsole = static_cast<uint8_t>(consoleFlag) != 0;
  bool onlyCounted = false;
  const int32_t result = Guarded(L"During QVUAPI_Initialize", [&]() -> int32_t {
    std::setlocale(LC_CTYPE, "en_US.UTF-8");
    Localization::Instance(language);
    QVU_TraceEnter(L"QVUAPI_Initialize");
    QVU_Log(language);
    gQVULastException.ClearLastException();
    if (isQVUInit) {
      ++initcount;
      onlyCounted = true;
      return 0;
    }
    // A simulated host without a simulated root would be served from this machine's files.
    if (const std::string fault = qvu::SimulationFault(); !fault.empty())
      throw QVUException(QVU_ConvertToWstring(fault), QVU_ERR_GENERIC)
          .WithMessageOf(QVU_ACTION_SIMULATED_ROOT)
          .WithActionOf(QVU_ACTION_SIMULATED_ROOT);
    pcnad = new CNADiscovery();
    if (Discovery().Initialize() != 0) throw QVUException(QVU_ERR_GENERIC);
    discoveryUnanswered = CimServerDidNotAnswer();
    discoveryUnansweredReason = CimServerUnansweredReason();
    discoveryUnansweredCode = CimServerUnansweredCode();
    isQVUInit = true;
    ++initcount;
    return 0;
  }, true, true);
  if (!onlyCounted) {
    if (!isQVUInit) {
      try {
        QVUUninitializeAllHandleAndMemory();
      } catch (...) {
      }
    }
    QVU_TraceExit(L"QVUAPI_Initialize");
  }
  InitMutex_Unlock();
  return result;
}

int32_t QVUAPI_Uninitialize() {
  InitMutex_Lock();
  if (initcount > 1) {
    --initcount;
    InitMutex_Unlock();
    return 0;
  }
  // Unmatched calls do not drive the count below zero, so a later pair still counts right.
  if (initcount > 0) --initcount;
  const int32_t result = Guarded(L"During QVUAPI_Uninitialize", []() -> int32_t {
    gQVULastException.ClearLastException();
    if (isQVUInit) QVUUninitializeAllHandleAndMemory();
    return 0;
  });
  CloseLog();
  InitMutex_Unlock();
  return result;
}

int32_t QVUAPI_DoOperation(unsigned long operation, std::string portId, void* input,
                           void* output) {
  QVU_TraceEnter(L"QVUAPI_DoOperation");
  const std::wstring foreign = L" Request Type: " + std::to_wstring(operation) + L" Port: " +
                               QVU_ConvertToWstring(portId);
  const int32_t result = Guarded(foreign, [&]() -> int32_t {
    gQVULastException.ClearLastException();
    if (portId.empty()) RequireInitialized(); else RequireAnsweredDiscovery();
    return Discovery().DoOperation(operation, portId, input, output);
  });
  QVU_TraceExit(L"QVUAPI_DoOperation");
  return result;
}

int32_t QVUAPI_GetDiscoveredAdapters(std::list<_QVUAdaptersDTO_>& adapters) {
  return Guarded(L"", [&]() -> int32_t {
    gQVULastException.ClearLastException();
    RequireInitialized();
    RediscoverIfUnanswered();  // the list comes from a discovery answered whole when there is one
    const int32_t result = Discovery().GetDiscoveredAdapters(adapters);
    // The adapters found are handed out all the same; the call tells that the list may be short.
    if (result == 0) RequireAnsweredDiscovery();
    // A simulated run that may not load the HBA API lists no FCoE port: it says why, and how to
    // run it, after the adapters it could list.
    if (const std::string fault = qvu::SimulatedHbaFault(); result == 0 && !fault.empty())
      throw QVUException(QVU_ConvertToWstring(fault), QVUAPI_NO_FCOE_PORTS).WithActionOf(QVU_ACTION_SIMULATED_HBA);
    return result;
  });
}

int32_t QVUAPI_GetPortWWNs(std::string adapterName, std::string portName,
                           std::list<_PortWWNDTO_>& ports) {
  return Guarded(L"During QVUAPI_GetPortWWNs", [&]() -> int32_t {
    gQVULastException.ClearLastException();
    RequireInitialized();
    RediscoverIfUnanswered();
    return Discovery().GetPortWWNs(adapterName, portName, ports);
  }, true, true);  // the ports' names as discovered; their state may stay at its default
}

int32_t QVUAPI_GetHostName(std::string& hostName) {
  Guarded(L"During QVUAPI_GetHostName", [&]() -> int32_t {
    gQVULastException.ClearLastException();
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    gethostname(buffer, sizeof buffer - 1);
    hostName = buffer;
    return 0;
  });
  return 0;
}

void QVUAPI_GetLastErrorMessage(__ErrorMessageDTO__& error) {
  Guarded(
      L"During QVUAPI_GetLastErrorMessage",
      [&]() -> int32_t {
        error = gQVULastException.GetExceptionMessage();
        return 0;
      },
      false);
}

int32_t QVUAPI_GetLocalizeMessage(unsigned long messageId, std::wstring& text) {
  try {
    if (isQVUInit) text = LocalizeMessage(messageId, L"");
  } catch (...) {
  }
  return 1;
}

int32_t QVUAPI_GetLocalizeTest(unsigned long messageId, ...) {
  // The values behind "..." carry no types, so the detail's conversions stay as written rather
  // than being fed values of unknown type.
  try {
    if (isQVUInit) QVU_ConsoleLine(L"QVUAPI_GetLocalizeTest" + GetLocalizeMessage_VarArgumentW(messageId));
  } catch (...) {
  }
  return 1;
}

int32_t QVUAPI_GetPartitionState(std::string portId, CNA_FLEX_MODE& mode) {
  return Guarded(L"During QVUAPI_GetPartitionState", [&]() -> int32_t {
    gQVULastException.ClearLastException();
    RequireAnsweredDiscovery();
    return Discovery().GetNicPartitionMode(portId, mode);
  });
}

int32_t QVUAPI_MinimumDriverFirmwareCheck() {
  return Guarded(L"During QVUAPI_MinimumDriverFirmwareCheck", []() -> int32_t {
    gQVULastException.ClearLastException();
    RequireInitialized();
    return Discovery().MinimumDriverFirmwareCheck();
  });
}
