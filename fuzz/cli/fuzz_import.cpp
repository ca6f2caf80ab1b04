// Settings files of -import: the bytes go through the parser and the import's record filling,
// with the core replaced by a recorder. A file that does not parse applies nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cli/settings_import.h"

namespace {

class Recorder : public qvucli::ImportTarget {
 public:
  std::optional<int32_t> Operation(unsigned long, const std::string& portId, void*) override {
    ++calls;
    return portId.size() % 3 == 1 ? 0x8000 : 0;
  }
  std::optional<int32_t> Adapters(std::list<_QVUAdaptersDTO_>& adapters) override {
    ++calls;
    adapters.push_back({"Slot 1 : A", {"Port 1", "Port 2", "Port 1"}, 3, 1});
    adapters.push_back({"Slot 2 : B", {"Port 1"}, 1, 2});
    return 0;
  }
  std::optional<int32_t> PortIds(const std::string& adapter, const std::string& port,
                                 std::list<_PortWWNDTO_>& ports) override {
    ++calls;
    if (port == "Port 2") return 0x8005;
    ports.push_back({adapter + port, 2, "Up"});
    return 0;
  }
  void Pause() override {}
  void Message(unsigned long, const std::string&) override {}
  void ErrorDetails(int32_t) override {}
  int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xmlparser::XMLResults results{};
  const xmlparser::XMLNode cna = xmlparser::parseDocumentBytes(data, size, L"CNA", &results);
  Recorder recorder;
  if (results.error != xmlparser::eXMLErrorNone) return 0;
  (void)qvucli::HoldsSecret(cna);
  const qvucli::ImportOutcome outcome = qvucli::ApplySettings(cna, recorder);
  if (!outcome.applied && recorder.calls != 0) std::abort();
  return 0;
}
