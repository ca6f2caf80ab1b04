// Reading an 8 KiB opaque-data block through cimserver, 128 bytes per Read call (the service's
// limit), against as many round trips that the server answers without the provider (GetInstance
// of a class it does not know) in the same run: what a Read costs beyond carrying a CIM request
// and its answer. The reference passes through none of the provider's work, so a slowdown of each
// Read call raises the ratio (a reference that was itself a provider call, the capabilities'
// GetInstance, slowed with it and lowered the ratio). Last line: the ratio of the two medians.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/testing/cim_server.h"
#include "src/common/testing/sim_host.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kNs = "root/zezudevar";
constexpr std::uint64_t kBlock = 8192, kChunk = 128;

cim::ObjectPath Path(const std::string& cls, std::vector<std::pair<std::string, std::string>> keys) {
  cim::ObjectPath p;
  p.nameSpace = kNs;
  p.className = cls;
  for (auto& [name, value] : keys) p.keys.push_back({name, cim::Value::FromString(value)});
  return p;
}

double Median(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

double Us(const std::function<void()>& round) {
  const auto start = Clock::now();
  round();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_cim_omd [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int rounds = quick ? 2 : 31;
  signal(SIGPIPE, SIG_IGN);
  const qvutest::SimHost host("default");
  if (!host.ok()) {
    std::fprintf(stderr, "bench_cim_omd: %s\n", host.error().c_str());
    return 1;
  }
  qvutest::CimServer server(qvutest::HostServer(host));
  if (!server.ready()) {
    std::fprintf(stderr, "bench_cim_omd: cimserver did not start\n%s", server.log().c_str());
    return 1;
  }
  int rc = 0;
  try {
    cimclient::Client client;
    client.ConnectLocal(server.socket());
    const auto services = client.EnumerateInstanceNames(kNs, "CIM_OpaqueManagementDataService");
    if (services.empty()) throw std::runtime_error("no opaque-data service on the default host");
    cim::ObjectPath service = services[0];
    service.nameSpace = kNs;

    std::vector<cim::ParamValue> out;
    const cim::Value made = client.InvokeMethod(
        kNs, service, "Create",
        {{"Owner", cim::Value::FromReference(Path("CIM_Identity", {{"InstanceID", "Identity:1"}})), true},
         {"DataFormat", cim::Value::FromString("application/octet-stream"), true},
         {"ElementName", cim::Value::FromString("bench"), true},
         {"MaxSize", cim::Value::FromUnsigned(cim::Type::Uint64, kBlock), true}},
        out);
    if (made.isNull || made.elements[0].u != 0 || out.empty() || out[0].value.elements.empty())
      throw std::runtime_error("Create failed");
    cim::ObjectPath block = *out[0].value.elements[0].ref;
    block.nameSpace = kNs;
    cim::Value data;
    data.type = cim::Type::Uint8;
    data.isNull = false;
    data.isArray = true;
    for (std::uint64_t i = 0; i < kBlock; ++i) {
      cim::Scalar s;
      s.type = cim::Type::Uint8;
      s.u = i & 0xFF;
      data.elements.push_back(s);
    }
    const cim::Value wrote = client.InvokeMethod(
        kNs, service, "Write",
        {{"OpaqueManagementData", cim::Value::FromReference(block), true},
         {"Length", cim::Value::FromUnsigned(cim::Type::Uint64, kBlock), true},
         {"Offset", cim::Value::FromUnsigned(cim::Type::Uint64, 0), true},
         {"Truncate", cim::Value::FromBool(false), true},
         {"Data", data, true}},
        out);
    if (wrote.isNull || wrote.elements[0].u != 0) throw std::runtime_error("Write failed");

    std::uint64_t readBytes = 0;
    auto readBlock = [&] {
      for (std::uint64_t offset = 0; offset < kBlock; offset += kChunk) {
        std::vector<cim::ParamValue> got;
        client.InvokeMethod(kNs, service, "Read",
                            {{"OpaqueManagementData", cim::Value::FromReference(block), true},
                             {"Offset", cim::Value::FromUnsigned(cim::Type::Uint64, offset), true},
                             {"Length", cim::Value::FromUnsigned(cim::Type::Uint64, kChunk), true}},
                            got);
        for (const cim::ParamValue& p : got)
          if (p.name == "Data") readBytes += p.value.elements.size();
      }
    };
    const cim::ObjectPath unknown = Path("QARN_NoSuchClass", {{"InstanceID", "none"}});
    auto roundTrips = [&] {
      for (std::uint64_t offset = 0; offset < kBlock; offset += kChunk) {
        try {
          client.GetInstance(kNs, unknown);
        } catch (const cim::Error&) {
        }
      }
    };
    readBlock();  // warm-up
    if (readBytes != kBlock) throw std::runtime_error("a Read answered short");
    // Rounds of the two in turn, so that both see the same load of the machine.
    std::vector<double> reads, tripsUs;
    for (int r = 0; r < rounds; ++r) {
      reads.push_back(Us(readBlock));
      tripsUs.push_back(Us(roundTrips));
    }
    const double read = Median(reads), trips = Median(tripsUs);
    std::printf("8 KiB by %llu Read calls:          %10.0f us (median of %d)\n",
                static_cast<unsigned long long>(kBlock / kChunk), read, rounds);
    std::printf("%llu round trips the server answers alone: %10.0f us (median of %d)\n",
                static_cast<unsigned long long>(kBlock / kChunk), trips, rounds);
    std::printf("cim omd 8 KiB read ratio vs bare round trips: %.1f\n", read / trips);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_cim_omd: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
