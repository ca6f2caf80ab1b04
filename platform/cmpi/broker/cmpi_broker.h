#pragma once
// The in-process broker: the one CMPIBroker of this process, the per-call memory scope, call
// contexts, and a result sink that collects what a provider returns.
#include <cmpift.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/cmpi/broker/arena.h"
#include "platform/cmpi/broker/owned_data.h"

namespace cmpibroker {

const CMPIBroker* Broker();

// A context for one call: "CMPIPrincipal" (string), "CMPIInitNameSpace" (string) and
// "CMPIInvocationFlags" (uint32 0). Owned by the current call's arena.
CMPIContext* NewCallContext(const std::string& principal, const std::string& nameSpace);

// Collects the data, instances and paths a provider returns; each item is a private copy.
class ResultSink {
 public:
  ResultSink();
  ResultSink(const ResultSink&) = delete;
  ResultSink& operator=(const ResultSink&) = delete;

  const CMPIResult* cmpi() const { return &cmpi_; }
  const std::vector<OwnedData>& items() const { return items_; }
  bool done() const { return done_; }

 private:
  friend struct ResultAccess;
  CMPIResult cmpi_;  // first member: the interface pointer converts back to the sink
  std::vector<OwnedData> items_;
  bool done_ = false;
};

// What a parsed query selects: class, projected properties (empty for *).
struct QueryShape {
  std::string className;
  std::vector<std::string> properties;
};
std::optional<QueryShape> DescribeSelectExp(const CMPISelectExp* se);

}  // namespace cmpibroker
