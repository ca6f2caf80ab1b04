#pragma once
// Reads CIM-XML. Input is outside input: every reader is bounded by Limits and answers a
// cim::Error for anything malformed, never trusting sizes, depth or types it is given.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/cimxml/cim_class.h"
#include "platform/cimxml/cim_message.h"

namespace cimxml {

struct Limits {
  size_t maxBytes = 16u << 20;  // whole document
  int maxDepth = 48;            // element nesting of one document
  int maxEmbedding = 4;         // instances embedded as text inside instances
};

// The document is not a CIM-XML message at all (not XML, no MESSAGE, no method name).
// The server answers it at the HTTP level; everything later is a CIM error response.
class MalformedMessage : public cim::Error {
 public:
  explicit MalformedMessage(const std::string& message) : cim::Error(cim::kErrFailed, message) {}
};

// Fills `out` envelope first (message id, kind, method), so a caller that catches a cim::Error
// thrown later still knows whom to answer. Throws MalformedMessage or cim::Error.
void ReadRequest(std::string_view xml, const Limits& limits, Request& out);
Response ReadResponse(std::string_view xml, const Limits& limits);

// Class declarations in a file: every CLASS element, whatever wraps it (DECLARATION,
// DECLGROUP, VALUE.OBJECT, a bare CLASS root). Throws cim::Error for malformed XML.
std::vector<ClassDecl> ReadClassDeclarations(std::string_view xml, const Limits& limits);

// An instance sent as text (EmbeddedObject="instance").
cim::Instance ReadInstanceText(std::string_view xml, const Limits& limits);

}  // namespace cimxml
