#pragma once
// HTTP/1.1 message framing for CIM-XML transport: heads and bodies (Content-Length or chunked),
// incremental so a connection can feed whatever it has read. Bounded by Limits; anything
// malformed gives the HTTP status to answer with.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cimxml::http {

struct Limits {
  size_t maxHeadBytes = 16 * 1024;
  size_t maxHeaders = 64;
  size_t maxBody = 16u << 20;
};

struct Head {
  // Request line.
  std::string method;
  std::string target;
  // Status line.
  int status = 0;
  std::string reason;

  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;

  const std::string* Find(std::string_view name) const;  // case-insensitive; first match
  // Whether the connection stays open after this message (version and Connection header).
  bool KeepAlive() const;
};

enum class Parse { NeedMore, Done, Bad };

// Parses a head at the start of `buf`. Done: `headLen` is its size including the blank line.
// Bad: `status` is 400, 431 (too large) or 505 (version).
Parse ParseHead(std::string_view buf, bool isRequest, const Limits& limits, Head& out,
                size_t& headLen, int& status);

// Collects a body as the head frames it.
class BodyReader {
 public:
  // Bad framing sets `status` (400, 413, 501) and returns false. A response without length
  // (`untilClose` allowed) runs to the end of the stream: call Finish() at EOF.
  bool Start(const Head& head, const Limits& limits, bool untilCloseAllowed, int& status);
  // Consumes bytes from `buf` (sets `consumed`); Done once the body is complete.
  Parse Feed(std::string_view buf, size_t& consumed, int& status);
  bool Finish();  // EOF seen: true when the body was allowed to end there
  // Bytes of a Content-Length body not fed yet; 0 for other framings. A reader that keeps its
  // input may take such a body from there once it holds all of it, instead of feeding a copy.
  size_t LengthLeft() const { return state_ == State::Length ? remaining_ : 0; }
  std::string& Body() { return body_; }

 private:
  enum class State { Length, ChunkSize, ChunkData, ChunkDataEnd, Trailer, UntilClose, Done };
  State state_ = State::Done;
  size_t remaining_ = 0;
  size_t maxBody_ = 0;
  std::string body_;
};

const char* ReasonPhrase(int status);

}  // namespace cimxml::http
