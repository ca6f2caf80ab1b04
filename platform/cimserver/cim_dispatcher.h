#pragma once
// Turns one decoded CIM-XML request into calls on cim::Operations and class declarations, and
// their results (or failure) into the response to encode.
#include <string>
#include <vector>

#include "platform/cimxml/cim_message.h"
#include "platform/cimmodel/cim_model.h"
#include "platform/cimserver/class_repository.h"

namespace cimserver {

// A namespace the server answers in, and the classes it holds there.
struct ServedNamespace {
  std::string name;
  // These classes with their subclasses, and the declarations of their superclasses; empty:
  // every class.
  std::vector<std::string> classes;
};

class Dispatcher {
 public:
  // The provider's namespace holds every class; the interop namespace the profile registration
  // classes only, through which a client finds the provider.
  static std::vector<ServedNamespace> DefaultNamespaces();

  Dispatcher(cim::Operations& ops, const ClassRepository& classes,
             std::vector<ServedNamespace> namespaces = DefaultNamespaces());

  // Never throws: failures become an ERROR response.
  cimxml::Response Dispatch(const cimxml::Request& request, const cim::Context& ctx);
  // The answer to a request whose parameters could not be decoded.
  static cimxml::Response ErrorResponse(const cimxml::Request& request, int code,
                                        const std::string& description);
  // The answer to a request whose parameters failed to decode: an operation the server does
  // not offer is refused as such, whatever its parameters; others get `error`.
  static cimxml::Response UndecodedResponse(const cimxml::Request& request, const cim::Error& error);

  cim::Operations& ops() { return ops_; }
  const ClassRepository& classes() const { return classes_; }
  // The served spelling of `ns`; throws CIM_ERR_INVALID_NAMESPACE for others.
  std::string CheckNamespace(const std::string& ns) const;
  // Whether namespace `ns` (a served spelling) holds class `cls`.
  bool Holds(const std::string& ns, const std::string& cls) const;
  // The classes below `cls` that namespace `ns` holds, all generations.
  std::vector<std::string> SubclassesIn(const std::string& ns, const std::string& cls) const;

 private:
  cimxml::Response Intrinsic(const cimxml::Request& request, const cim::Context& ctx);
  cimxml::Response Extrinsic(const cimxml::Request& request, const cim::Context& ctx);

  cim::Operations& ops_;
  const ClassRepository& classes_;
  const ServedNamespace& Namespace(const std::string& ns) const;

  std::vector<ServedNamespace> namespaces_;
};

}  // namespace cimserver
