#pragma once
// Turns one decoded CIM-XML request into calls on cim::Operations and class declarations, and
// their results (or failure) into the response to encode.
#include <string>
#include <vector>

#include "cim_message.h"
#include "cim_model.h"
#include "class_repository.h"

namespace cimserver {

class Dispatcher {
 public:
  Dispatcher(cim::Operations& ops, const ClassRepository& classes,
             std::vector<std::string> namespaces = {"root/zezudevar", "root/PG_InterOp"});

  // Never throws: failures become an ERROR response.
  cimxml::Response Dispatch(const cimxml::Request& request, const cim::Context& ctx);
  // The answer to a request whose parameters could not be decoded.
  static cimxml::Response ErrorResponse(const cimxml::Request& request, int code,
                                        const std::string& description);

  cim::Operations& ops() { return ops_; }
  const ClassRepository& classes() const { return classes_; }
  // The served spelling of `ns`; throws CIM_ERR_INVALID_NAMESPACE for others.
  std::string CheckNamespace(const std::string& ns) const;

 private:
  cimxml::Response Intrinsic(const cimxml::Request& request, const cim::Context& ctx);
  cimxml::Response Extrinsic(const cimxml::Request& request, const cim::Context& ctx);

  cim::Operations& ops_;
  const ClassRepository& classes_;
  std::vector<std::string> namespaces_;
};

}  // namespace cimserver
