// Operations 33 (SCSI targets) and 35 (mapped LUNs) of an FCoE port with 64 targets of 64 LUNs
// each, through the HBA API wrapper and the simulated vendor library. The reference makes the
// library calls that the listing cannot do without, directly: the discovered ports and one REPORT
// LUNS each, one target mapping, and per LUN a READ CAPACITY and two INQUIRY commands. Runs inside
// with-hba-conf.sh; the last line is the ratio of the medians.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "core/fcoe/hba_entry_points.h"
#include "core/include/qvu_operations.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/fcoe/zw_fcoe_adapter.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Gives the protected-looking set-up of the base adapter a default constructor, so main can
// declare a port without arguments that is already tied to host6. That name has to stay the same
// as the host attribute in the generated XML and the fc_host directory that main writes.
class Port : public ZWFCoEAdapter {
 public:
  Port() : ZWFCoEAdapter(L"zwfcoe") { SetFCHostName("host6"); }
};

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Takes its own copy, so sorting leaves the caller's samples in order. The vector must not be
// empty; with 5 samples it returns index 2, the true middle, and with an even count the upper of
// the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the text is flushed and the file closed by the end of this
  // statement, before anything reads it.
  std::ofstream(path) << text;
}

// Builds the simulated host as XML: one adapter with one FCoE function, then the targets. Each
// target's via must equal the function's wwpn, which is what links it to this port.
std::string Host(unsigned targets, unsigned luns) {
  std::string xml =
      "<host><adapter id=\"cna1\" nicType=\"5\" slot=\"1\" bus=\"0x05\" device=\"0\" deviceId=\"0x27A1\""
      " subsystemVendorId=\"0xF1A6\" subsystemId=\"0x5A31\"><port number=\"1\" link=\"up\" speed=\"10000\">"
      "<function pci=\"0\" mac=\"02:A7:C3:5A:31:10\"><fcoe mac=\"02:A7:C3:5A:31:12\""
      " wwpn=\"20:00:02:A7:C3:5A:31:12\" wwnn=\"10:00:02:A7:C3:5A:31:12\" host=\"host6\"/></function>"
      "</port></adapter>";
  for (unsigned t = 0; t < targets; ++t) {
    char name[64];
    // The target index fills the last two bytes of the name, high byte first, so names stay
    // distinct up to 65,536 targets: target 63 ends in 00:3F and target 256 would end in 01:00.
    std::snprintf(name, sizeof name, "50:2A:7D:20:3B:A0:%02X:%02X", t >> 8, t & 0xFF);
    xml += "<target kind=\"fc\" via=\"20:00:02:A7:C3:5A:31:12\" name=\"" + std::string(name) + "\">";
    for (unsigned l = 0; l < luns; ++l)
      xml += "<lun number=\"" + std::to_string(l) +
             "\" vendor=\"ARDENT\" product=\"StorArray 5100\" revision=\"0512\" blocks=\"2097152\"/>";
    xml += "</target>";
  }
  return xml + "</host>";
}

// The calls a listing needs, made directly through the wrapper.
void RawCalls(HBA_HANDLE handle, uint32_t portIndex, uint32_t discovered) {
  // The entry points are looked up on every call, so the lookups count in the raw time.
  const auto attributes =
      ResolveHBAEntryPoint<HBA_GetDiscoveredPortAttributesFn>("HBA_GetDiscoveredPortAttributes");
  const auto reportLuns = ResolveHBAEntryPoint<HBA_SendReportLUNsFn>("HBA_SendReportLUNs");
  const auto mappingCall = ResolveHBAEntryPoint<HBA_GetFcpTargetMappingFn>("HBA_GetFcpTargetMapping");
  const auto inquiry = ResolveHBAEntryPoint<HBA_SendScsiInquiryFn>("HBA_SendScsiInquiry");
  const auto capacity = ResolveHBAEntryPoint<HBA_SendReadCapacityFn>("HBA_SendReadCapacity");
  // One pair of buffers serves every command. The answers are overwritten unread, since only the
  // time of the calls matters here.
  std::vector<uint8_t> response(4096), sense(256);
  for (uint32_t i = 0; i < discovered; ++i) {
    HBA_PORTATTRIBUTES port{};
    attributes(handle, portIndex, i, &port);
    // A REPORT LUNS answer is an 8-byte header and 8 bytes per LUN, so 64 LUNs take 520 of the
    // 4096 bytes.
    reportLuns(handle, port.PortWWN, response.data(), 4096, sense.data(), 255);
  }
  HBA_FCPTARGETMAPPING probe{};
  // Offering room for no entries makes the first call a query for the count, which sizes the
  // buffer for the second.
  probe.NumberOfEntries = 0;
  mappingCall(handle, &probe);
  std::vector<uint8_t> buffer(FcpTargetMappingBytes(probe.NumberOfEntries));
  auto* mapping = reinterpret_cast<HBA_FCPTARGETMAPPING*>(buffer.data());
  // The new buffer is zero-filled, so its capacity must be written before the call, or it would
  // again offer no room.
  mapping->NumberOfEntries = probe.NumberOfEntries;
  mappingCall(handle, mapping);
  for (uint32_t e = 0; e < mapping->NumberOfEntries; ++e) {
    const HBA_FCPID& id = mapping->entry[e].FcpId;
    capacity(handle, id.PortWWN, id.FcpLun, response.data(), 8, sense.data(), 128);
    inquiry(handle, id.PortWWN, id.FcpLun, 0, 0, response.data(), 256, sense.data(), 128);
    // EVPD 1 with page 0x80 asks for the unit serial number; the call before it is the standard
    // inquiry.
    inquiry(handle, id.PortWWN, id.FcpLun, 1, 0x80, response.data(), 256, sense.data(), 128);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_fcoe [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // The full run covers 64 x 64 = 4096 LUNs, the quick one 64. Both round counts are odd, so the
  // median is a real middle sample.
  const unsigned targets = quick ? 8 : 64, luns = quick ? 8 : 64, rounds = quick ? 3 : 5;
  const fs::path dir = fs::temp_directory_path() / ("qvu-bench-fcoe-" + std::to_string(getpid()));
  WriteFile(dir / "host.xml", Host(targets, luns));
  // This is the wwpn of the XML without its colons; the two must be changed together.
  WriteFile(dir / "root/sys/class/fc_host/host6/port_name", "0x200002a7c35a3112\n");
  // Both variables are set before the port is constructed, so that its binding already meets the
  // generated host.
  setenv("QVU_SIM_HOST", (dir / "host.xml").c_str(), 1);
  setenv("QVU_SYSROOT", (dir / "root").c_str(), 1);
  fs::current_path(dir);  // the core log lands beside the generated host
  Localization::Instance(L"en");

  int status = 0;
  try {
    // Declared inside the try block so that exceptions from construction, binding and the
    // operations all reach the handler below.
    Port port;
    if (port.InitHardwareDetails() != 0) {
      std::fprintf(stderr, "bench_fcoe: the port did not bind (run inside with-hba-conf.sh)\n");
      status = 1;
    } else {
      std::vector<double> listing, raw;
      size_t listed = 0;
      for (unsigned r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        // The lists live until the end of the round, so freeing them falls in neither measured
        // time.
        std::list<_fcoeMappedTargetInfo> found;
        std::list<FcoeTargetLunDTO> lunList;
        port.DoOperation(kOpFcoeActiveTargets, nullptr, &found);
        port.DoOperation(kOpFcoeLuns, const_cast<char*>(""), &lunList);
        listing.push_back(Ms(start));
        listed = found.size() + lunList.size();
        const auto rawStart = Clock::now();
        // Runs in the same round as the listing, so a change in machine load tends to touch both.
        // The number of discovered ports is taken from the generated host, not asked of the
        // library.
        RawCalls(port.GetHBAHandle(), static_cast<uint32_t>(port.GetPortIndex()), targets);
        raw.push_back(Ms(rawStart));
      }
      std::printf("targets %u x LUNs %u: %zu rows listed\n", targets, luns, listed);
      std::printf("listing (ops 33+35): %.2f ms median\n", Median(listing));
      std::printf("raw HBA calls: %.2f ms median\n", Median(raw));
      std::printf("fcoe target+lun listing ratio vs raw HBA calls: %.1f\n", Median(listing) / Median(raw));
    }
  } catch (const QVUException& e) {
    // Outside its set-up the HBA API wrapper has no vendor library that serves the simulated port.
    std::fprintf(stderr,
                 "bench_fcoe: the HBA API wrapper serves no simulated FCoE port (error 0x%lX): /etc/hba.conf must "
                 "name the simulated vendor library; run inside platform/hbaapi/with-hba-conf.sh\n",
                 e.GetErrorCode());
    status = 2;
  }
  // The port is gone once the try block is left, so the localization instance outlives it.
  Localization::DeleteInstance();
  // Leaves the directory before deleting it, so the process does not end up in one that no longer
  // exists.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return status;
}
