/*
 * Reads HTTP/1.x messages piece by piece from a buffer that the caller keeps and refills.
 * ParseHead starts over at the front of the buffer on each call until the blank line after the
 * headers has arrived, then reports the head's length. BodyReader::Start picks the body's framing
 * from those headers and must run before Feed, a state machine that gathers the body and reports
 * how many bytes it used. Finish settles a body that ends with the connection. Refusals set an
 * HTTP status, for which ReasonPhrase gives the text.
 */
#include "platform/cimxml/http_message.h"

#include <strings.h>

#include <array>
#include <cctype>

namespace cimxml::http {
namespace {

// Bounds chunk size lines and trailer lines alike, so that a line that does not end cannot keep
// asking for more input.
constexpr size_t kMaxChunkLine = 1024;

// Token characters by byte: every header name of every message is checked byte by byte.
constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool IsTokenChar(char c) { return kTokenChars[static_cast<unsigned char>(c)]; }

bool IsToken(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!IsTokenChar(c)) return false;
  return true;
}

std::string_view TrimOws(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Sizes are compared first, so strncasecmp stays inside both views, which need not end in a NUL.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Next line of `buf` from `pos`, without CR LF; false when no full line is there yet.
bool NextLine(std::string_view buf, size_t& pos, std::string_view& line) {
  size_t nl = buf.find('\n', pos);
  if (nl == std::string_view::npos) return false;
  line = buf.substr(pos, nl - pos);
  // A bare LF ends a line too. Only one CR is dropped; a second one stays in the line, where
  // HasControl refuses it in a header value.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = nl + 1;
  return true;
}

// A line of chunk framing: Done with `line`, NeedMore (pos unchanged) or Bad when too long.
Parse ChunkLine(std::string_view buf, size_t& pos, std::string_view& line) {
  size_t start = pos;
  // Without a line end the waiting bytes are measured instead: 1024 of them still give NeedMore,
  // 1025 give Bad.
  if (!NextLine(buf, pos, line)) return buf.size() - start > kMaxChunkLine ? Parse::Bad : Parse::NeedMore;
  return line.size() > kMaxChunkLine ? Parse::Bad : Parse::Done;
}

bool HasControl(std::string_view t) {
  for (char c : t) {
    // Unsigned, so that bytes from 0x80 up do not count as below 0x20; they are let through, as is
    // tab.
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return true;
  }
  return false;
}

bool ParseDecimal(std::string_view t, size_t& out) {
  // Eighteen digits stay below 10^18, so n cannot overflow a 64-bit size_t. Signs and blanks are
  // refused, and `out` is written only on success.
  if (t.empty() || t.size() > 18) return false;
  size_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  out = n;
  return true;
}

bool StartLine(std::string_view line, bool isRequest, Head& out, int& status) {
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // A request line needs both spaces; a status line may do with one, so "HTTP/1.1 200" passes with
  // an empty reason.
  if (sp2 == std::string_view::npos && !(!isRequest && sp1 != std::string_view::npos)) {
    status = 400;
    return false;
  }
  if (isRequest) {
    out.method = std::string(line.substr(0, sp1));
    out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    // Takes all that follows the second space. "GET /a b HTTP/1.1" therefore leaves "b HTTP/1.1"
    // here, and the version check below answers 400.
    out.version = std::string(line.substr(sp2 + 1));
    if (!IsToken(out.method) || out.target.empty() || HasControl(out.target) ||
        out.target.find(' ') != std::string::npos) {
      status = 400;
      return false;
    }
  } else {
    out.version = std::string(line.substr(0, sp1));
    std::string_view code = line.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1);
    size_t n;
    if (code.size() != 3 || !ParseDecimal(code, n) || n < 100) {
      status = 400;
      return false;
    }
    out.status = static_cast<int>(n);
    out.reason = sp2 == std::string_view::npos ? "" : std::string(line.substr(sp2 + 1));
  }
  if (out.version != "HTTP/1.1" && out.version != "HTTP/1.0") {
    // "HTTP/2.0" gets 505, a version we do not speak; text that is not an HTTP version at all gets
    // 400.
    status = out.version.rfind("HTTP/", 0) == 0 ? 505 : 400;
    return false;
  }
  return true;
}

}  // namespace

// Answers the first match, or null. The pointer goes into `headers`, so parsing into the same Head
// again invalidates it.
const std::string* Head::Find(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (EqualsNoCase(k, name)) return &v;
  return nullptr;
}

bool Head::KeepAlive() const {
  const std::string* c = Find("Connection");
  // A missing header leaves v empty, which equals neither word: 1.0 then closes and 1.1 stays
  // open.
  std::string_view v = c ? std::string_view(*c) : std::string_view();
  if (version == "HTTP/1.0") return EqualsNoCase(TrimOws(v), "keep-alive");
  return !EqualsNoCase(TrimOws(v), "close");
}

Parse ParseHead(std::string_view buf, bool isRequest, const Limits& limits, Head& out,
                size_t& headLen, int& status) {
  // Nothing carries over between calls. After NeedMore `out` may be partly filled, and the next
  // call has to pass the same bytes again with more behind them.
  out = Head();
  size_t pos = 0;
  std::string_view line;
  // Tolerate blank lines before a request (after a previous body's stray CR LF).
  do {
    // Two CR LF pairs bring pos to 4 and are skipped; a third brings it to 6, which ends the loop
    // with an empty line that StartLine refuses with 400.
    if (!NextLine(buf, pos, line)) {
      if (buf.size() > limits.maxHeadBytes) { status = 431; return Parse::Bad; }
      return Parse::NeedMore;
    }
  } while (line.empty() && pos <= 4);
  // Tests pos rather than buf.size(), since body bytes may already stand behind the head.
  if (pos > limits.maxHeadBytes) { status = 431; return Parse::Bad; }
  if (!StartLine(line, isRequest, out, status)) return Parse::Bad;
  out.headers.reserve(8);  // a CIM message has five or six: grown once, not four times
  for (;;) {
    if (!NextLine(buf, pos, line)) {
      if (buf.size() > limits.maxHeadBytes) { status = 431; return Parse::Bad; }
      return Parse::NeedMore;
    }
    if (pos > limits.maxHeadBytes) { status = 431; return Parse::Bad; }
    if (line.empty()) break;
    // The name must be a token right up to the colon, so "Host : x" and an empty name are refused
    // too.
    size_t colon = line.find(':');
    // Folded continuation lines are obsolete and a smuggling vector: refuse them.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
      status = 400;
      return Parse::Bad;
    }
    std::string_view value = TrimOws(line.substr(colon + 1));
    if (HasControl(value)) { status = 400; return Parse::Bad; }
    if (out.headers.size() >= limits.maxHeaders) { status = 431; return Parse::Bad; }
    out.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  // Counts the closing blank line and any skipped ones, so the body starts at buf[headLen].
  headLen = pos;
  return Parse::Done;
}

bool BodyReader::Start(const Head& head, const Limits& limits, bool untilCloseAllowed, int& status) {
  body_.clear();
  maxBody_ = limits.maxBody;
  const std::string* te = nullptr;
  const std::string* cl = nullptr;
  for (const auto& [k, v] : head.headers) {
    if (EqualsNoCase(k, "Transfer-Encoding")) {
      if (te) { status = 400; return false; }
      te = &v;
    } else if (EqualsNoCase(k, "Content-Length")) {
      // Repeated lengths pass only when their text is identical: "5" and "05" conflict.
      if (cl && *cl != v) { status = 400; return false; }
      cl = &v;
    }
  }
  if (te) {
    // Both framings at once is how requests get smuggled: refuse.
    if (cl) { status = 400; return false; }
    // Only "chunked" alone is decoded; a list such as "gzip, chunked" gets 501.
    if (!EqualsNoCase(TrimOws(*te), "chunked")) { status = 501; return false; }
    state_ = State::ChunkSize;
    return true;
  }
  if (cl) {
    if (!ParseDecimal(TrimOws(*cl), remaining_)) { status = 400; return false; }
    // Tested before the reserve, so that a declared length cannot allocate more than the limit.
    if (remaining_ > maxBody_) { status = 413; return false; }
    body_.reserve(remaining_);
    state_ = remaining_ ? State::Length : State::Done;
    return true;
  }
  // With neither header, the body is empty unless the caller lets it run to the end of the
  // connection.
  state_ = untilCloseAllowed ? State::UntilClose : State::Done;
  return true;
}

// Every return goes through `finish`, which sets `consumed`. The caller drops that many bytes and
// passes the rest again with new input; bytes after the body's end are not consumed.
Parse BodyReader::Feed(std::string_view buf, size_t& consumed, int& status) {
  size_t pos = 0;
  auto finish = [&](Parse p) {
    consumed = pos;
    return p;
  };
  for (;;) {
    switch (state_) {
      case State::Done: return finish(Parse::Done);
      case State::Length: {
        size_t n = std::min(remaining_, buf.size() - pos);
        body_.append(buf.substr(pos, n));
        pos += n;
        remaining_ -= n;
        if (remaining_ == 0) state_ = State::Done;
        else return finish(Parse::NeedMore);
        break;
      }
      case State::UntilClose: {
        size_t n = buf.size() - pos;
        if (body_.size() + n > maxBody_) { status = 413; return finish(Parse::Bad); }
        body_.append(buf.substr(pos));
        pos += n;
        // Stays NeedMore however much arrives, as only Finish can end this state.
        return finish(Parse::NeedMore);
      }
      case State::ChunkSize: {
        std::string_view line;
        Parse p = ChunkLine(buf, pos, line);
        if (p == Parse::Bad) status = 400;
        if (p != Parse::Done) return finish(p);
        line = TrimOws(line.substr(0, line.find(';')));  // drop chunk extensions
        // Fifteen hex digits are 60 bits, so n cannot overflow a 64-bit size_t before the limit is
        // tested. "1A;x=y" is cut to "1A" and gives 1 * 16 + 10 = 26.
        if (line.empty() || line.size() > 15) { status = 400; return finish(Parse::Bad); }
        size_t n = 0;
        for (char c : line) {
          int d = std::isxdigit(static_cast<unsigned char>(c)) ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10)) : -1;
          if (d < 0) { status = 400; return finish(Parse::Bad); }
          n = n * 16 + d;
        }
        // body_ holds only chunks that passed this test, so the subtraction cannot wrap. With a
        // limit of 100 and 90 bytes held, a chunk of 11 is refused.
        if (n > maxBody_ - body_.size()) { status = 413; return finish(Parse::Bad); }
        remaining_ = n;
        state_ = n ? State::ChunkData : State::Trailer;
        break;
      }
      case State::ChunkData: {
        size_t n = std::min(remaining_, buf.size() - pos);
        body_.append(buf.substr(pos, n));
        pos += n;
        remaining_ -= n;
        if (remaining_) return finish(Parse::NeedMore);
        state_ = State::ChunkDataEnd;
        break;
      }
      case State::ChunkDataEnd: {
        // Exactly CR LF (or a bare LF) follows the data.
        if (pos < buf.size() && buf[pos] == '\r') {
          // The CR is left unconsumed, so the next call sees it again together with the byte after
          // it.
          if (pos + 1 >= buf.size()) return finish(Parse::NeedMore);
          if (buf[pos + 1] != '\n') { status = 400; return finish(Parse::Bad); }
          pos += 2;
        } else if (pos < buf.size() && buf[pos] == '\n') {
          pos += 1;
        } else if (pos < buf.size()) {
          status = 400;
          return finish(Parse::Bad);
        } else {
          return finish(Parse::NeedMore);
        }
        state_ = State::ChunkSize;
        break;
      }
      case State::Trailer: {
        std::string_view line;
        Parse p = ChunkLine(buf, pos, line);
        if (p == Parse::Bad) status = 400;
        if (p != Parse::Done) return finish(p);
        // A blank line ends the message; other complete lines are consumed and the state stays.
        if (line.empty()) state_ = State::Done;  // trailer fields are ignored
        break;
      }
    }
  }
}

// For when the connection ends: false means that the body was cut short of its length or its last
// chunk.
bool BodyReader::Finish() {
  if (state_ == State::UntilClose) state_ = State::Done;
  return state_ == State::Done;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

}  // namespace cimxml::http
