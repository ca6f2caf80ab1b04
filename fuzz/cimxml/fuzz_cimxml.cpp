// The server's readers of outside input: HTTP request framing, CIM-XML requests and responses.
// A decoded request must also survive being written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/cimxml/cim_xml_decode.h"
#include "platform/cimxml/cim_xml_encode.h"
#include "platform/cimxml/cim_xml_tree.h"
#include "platform/cimxml/http_message.h"

namespace {

void FuzzHttp(std::string_view data) {
  cimxml::http::Limits limits;
  limits.maxBody = 1 << 16;
  cimxml::http::Head head;
  size_t headLen = 0;
  int status = 0;
  // Anything but Done, a head still incomplete included, ends the check here, so headLen is used
  // only after a full parse.
  if (cimxml::http::ParseHead(data, true, limits, head, headLen, status) != cimxml::http::Parse::Done) return;
  head.KeepAlive();
  cimxml::http::BodyReader body;
  if (!body.Start(head, limits, false, status)) return;
  // Feed in two pieces, as a connection would.
  std::string_view rest = data.substr(headLen);
  // Halving rounds down: 5 remaining bytes are fed as 2 and then 3, and a single byte makes the
  // first feed empty.
  size_t half = rest.size() / 2, used = 0;
  std::string buf(rest.substr(0, half));
  if (body.Feed(buf, used, status) == cimxml::http::Parse::NeedMore) {
    // Only the bytes counted in used are dropped; the unread tail stays in front of the second
    // half, so an item cut at the midpoint becomes contiguous again.
    buf.erase(0, used);
    buf.append(rest.substr(half));
    body.Feed(buf, used, status);
  }
}

bool SameTree(const cimxml::tree::Element* a, const cimxml::tree::Element* b) {
  // Two nulls match, but a null against an element does not, which is how a missing or extra child
  // or sibling is caught.
  if (!a || !b) return a == b;
  if (a->name != b->name || a->text != b->text || a->attributeCount != b->attributeCount) return false;
  for (size_t i = 0; i < a->attributeCount; ++i) {
    // Each element's attributes are a run in its own document's array, so they are compared by
    // offset from firstAttribute, and their order counts.
    const auto& x = a->document->attributes[a->firstAttribute + i];
    const auto& y = b->document->attributes[b->firstAttribute + i];
    if (x.name != y.name || x.value != y.value) return false;
  }
  return SameTree(a->firstChild, b->firstChild) && SameTree(a->next, b->next);
}

// What the one-pass reader takes, libxml2 must take too, with the same tree.
void FuzzTree(std::string_view data) {
  cimxml::tree::Document plain, lib;
  if (!cimxml::tree::ReadPlain(data, 48, plain)) return;
  try {
    cimxml::tree::ReadLibxml(data, 48, lib);
  } catch (const cim::Error&) {
    abort();
  }
  if (!SameTree(plain.Root(), lib.Root())) abort();
}

void FuzzCimXml(std::string_view data) {
  cimxml::Limits limits;
  limits.maxBytes = 1 << 20;
  cimxml::Request request;
  try {
    cimxml::ReadRequest(data, limits, request);
  } catch (const cim::Error&) {
    // An empty method marks the failed read, so a request left half filled by the throw skips the
    // round trip below.
    request.method.clear();
  }
  if (!request.method.empty()) {
    std::string once = cimxml::WriteRequest(request);
    cimxml::Request again;
    try {
      cimxml::ReadRequest(once, limits, again);
    } catch (const cim::Error&) {
      abort();  // we wrote something we cannot read
    }
    // The two written texts are compared, not the input, whose layout may differ from the
    // writer's.
    if (cimxml::WriteRequest(again) != once) abort();
  }
  try {
    cimxml::Response r = cimxml::ReadResponse(data, limits);
    cimxml::WriteResponse(r);
  } catch (const cim::Error&) {
  }
  try {
    cimxml::ReadClassDeclarations(data, limits);
  } catch (const cim::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzHttp(input);
  FuzzCimXml(input);
  FuzzTree(input);
  return 0;
}
