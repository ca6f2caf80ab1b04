#pragma once
// Entry points of libqvucore. They have C linkage (plain names for dlsym) but take standard
// library types, so caller and library must be built with the same compiler and library.
#include <cstdint>
#include <list>
#include <string>

#include "core/include/qvu_records.h"

#define QVUAPI_EXPORT extern "C" __attribute__((visibility("default")))

// QVUAPI_GetDiscoveredAdapters' answer when it lists every adapter and iSCSI port but no FCoE
// port (the HBA API is not available, or may not be loaded in a simulated run): the list is
// whole for all but the FCoE ports, and the last error says why.
constexpr int32_t QVUAPI_NO_FCOE_PORTS = 0xA001;

// An entry call's answer when its change was made and the CIM server, busy, turned away a request
// that came after it: the change stands, and the last error says which request was not done.
constexpr int32_t QVUAPI_CHANGE_MADE_REST_TURNED_AWAY = 0x100C;
// As 0x100C, the CIM server being gone or silent for the later request instead of busy.
constexpr int32_t QVUAPI_CHANGE_MADE_REST_UNANSWERED = 0x100E;
// Whether an entry call's answer says that its change stands although a later request was not
// done: the caller tells the change as made, then the last error.
constexpr bool QVUAPI_ChangeMadeRestUndone(int32_t status) {
  return status == QVUAPI_CHANGE_MADE_REST_TURNED_AWAY || status == QVUAPI_CHANGE_MADE_REST_UNANSWERED;
}

// Operation 3's answer when one of the port's TCP/IP entries (IPv4, IPv6) was written and the
// other was not: the last error says which, and why.
constexpr int32_t QVUAPI_TCPIP_PARTLY_APPLIED = 0x9023;

QVUAPI_EXPORT int32_t QVUAPI_Initialize(int consoleFlag, std::wstring language);
QVUAPI_EXPORT int32_t QVUAPI_Uninitialize();
QVUAPI_EXPORT int32_t QVUAPI_DoOperation(unsigned long operation, std::string portId, void* input,
                                         void* output);
QVUAPI_EXPORT int32_t QVUAPI_GetDiscoveredAdapters(std::list<_QVUAdaptersDTO_>& adapters);
QVUAPI_EXPORT int32_t QVUAPI_GetPortWWNs(std::string adapterName, std::string portName,
                                         std::list<_PortWWNDTO_>& ports);
QVUAPI_EXPORT int32_t QVUAPI_GetHostName(std::string& hostName);
QVUAPI_EXPORT void QVUAPI_GetLastErrorMessage(__ErrorMessageDTO__& error);
QVUAPI_EXPORT int32_t QVUAPI_GetLocalizeMessage(unsigned long messageId, std::wstring& text);
QVUAPI_EXPORT int32_t QVUAPI_GetLocalizeTest(unsigned long messageId, ...);
QVUAPI_EXPORT int32_t QVUAPI_GetPartitionState(std::string portId, CNA_FLEX_MODE& mode);
QVUAPI_EXPORT int32_t QVUAPI_MinimumDriverFirmwareCheck();

// Pointer types for callers that resolve the entry points at run time.
using QVUAPI_Initialize_t = int32_t (*)(int, std::wstring);
using QVUAPI_Uninitialize_t = int32_t (*)();
using QVUAPI_DoOperation_t = int32_t (*)(unsigned long, std::string, void*, void*);
using QVUAPI_GetDiscoveredAdapters_t = int32_t (*)(std::list<_QVUAdaptersDTO_>&);
using QVUAPI_GetPortWWNs_t = int32_t (*)(std::string, std::string, std::list<_PortWWNDTO_>&);
using QVUAPI_GetHostName_t = int32_t (*)(std::string&);
using QVUAPI_GetLastErrorMessage_t = void (*)(__ErrorMessageDTO__&);
using QVUAPI_GetLocalizeMessage_t = int32_t (*)(unsigned long, std::wstring&);
using QVUAPI_GetLocalizeTest_t = int32_t (*)(unsigned long, ...);
using QVUAPI_GetPartitionState_t = int32_t (*)(std::string, CNA_FLEX_MODE&);
using QVUAPI_MinimumDriverFirmwareCheck_t = int32_t (*)();
