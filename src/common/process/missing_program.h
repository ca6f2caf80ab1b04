#pragma once
// How the provider tells the core that a program of the host it had to run is not there to start
// (qvu::ProcessResult::missing): the request's code, and the answer's document that names the
// program. The provider writes them, the core reads them, so both take them from here.
#include <cstdint>

#include "src/common/serviceapi/request_codes.h"

namespace missingprogram {

// "RetVal" of a refused ServiceAPI request, the return value of a refused CIM method of the
// configuration services and the ErrorCode of a job that met it. (The configuration request's
// per-iface results name their program by their code instead: src/common/tcpip/iface_results.h.)
inline constexpr std::uint32_t kRequestResult = requestcode::kProgramMissing;
// The refused request's "ResponseXML": <XML_PROGRAM_MISSING><Program>NAME</Program></XML_PROGRAM_MISSING>.
inline constexpr const char* kOpen = "<XML_PROGRAM_MISSING><Program>";
inline constexpr const char* kClose = "</Program></XML_PROGRAM_MISSING>";

}  // namespace missingprogram
