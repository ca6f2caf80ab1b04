// The server's readers of outside input: HTTP request framing, CIM-XML requests and responses.
// A decoded request must also survive being written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cim_xml_decode.h"
#include "cim_xml_encode.h"
#include "http_message.h"

namespace {

void FuzzHttp(std::string_view data) {
  cimxml::http::Limits limits;
  limits.maxBody = 1 << 16;
  cimxml::http::Head head;
  size_t headLen = 0;
  int status = 0;
  if (cimxml::http::ParseHead(data, true, limits, head, headLen, status) != cimxml::http::Parse::Done) return;
  head.KeepAlive();
  cimxml::http::BodyReader body;
  if (!body.Start(head, limits, false, status)) return;
  // Feed in two pieces, as a connection would.
  std::string_view rest = data.substr(headLen);
  size_t half = rest.size() / 2, used = 0;
  std::string buf(rest.substr(0, half));
  if (body.Feed(buf, used, status) == cimxml::http::Parse::NeedMore) {
    buf.erase(0, used);
    buf.append(rest.substr(half));
    body.Feed(buf, used, status);
  }
}

void FuzzCimXml(std::string_view data) {
  cimxml::Limits limits;
  limits.maxBytes = 1 << 20;
  cimxml::Request request;
  try {
    cimxml::ReadRequest(data, limits, request);
  } catch (const cim::Error&) {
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
  return 0;
}
