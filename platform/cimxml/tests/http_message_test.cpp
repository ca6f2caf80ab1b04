/*
 * Checks HTTP head and body parsing, for requests and for responses. ParseRequest feeds a message
 * byte by byte, first to ParseHead until the head is complete and then to a BodyReader started
 * from that head; RequestFramingTable compares the outcome with the expected result, status and
 * body. The other two tests hand over whole messages to check header lookup, keep-alive and a body
 * that ends with the stream. Both parsing steps report how many bytes they used, and the caller
 * must drop those before going on.
 */
#include "platform/cimxml/http_message.h"

#include <gtest/gtest.h>

namespace http_message_test {

namespace {

using cimxml::http::Parse;

struct Outcome {
  Parse parse;
  int status;  // for Bad
  std::string body;
};

// Feeds `raw` one byte at a time, as the slowest client would send it.
Outcome ParseRequest(const std::string& raw, const cimxml::http::Limits& limits) {
  std::string buf;
  cimxml::http::Head head;
  cimxml::http::BodyReader body;
  bool haveHead = false;
  int status = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    buf += raw[i];
    if (!haveHead) {
      size_t len = 0;
      // ParseHead sees the whole buffer from its start each time, since nothing is erased while it
      // needs more. The true marks a request; the response test passes false.
      Parse p = cimxml::http::ParseHead(buf, true, limits, head, len, status);
      if (p == Parse::Bad) return {p, status, ""};
      if (p == Parse::NeedMore) continue;
      buf.erase(0, len);
      haveHead = true;
      // A refusal here ends the request before any body byte is fed.
      if (!body.Start(head, limits, false, status)) return {Parse::Bad, status, ""};
    }
    size_t used = 0;
    // Runs in the same pass that completed the head, even with an empty buffer. A request without
    // a body gets no further byte, so this is the call that has to report Done for it.
    Parse p = body.Feed(buf, used, status);
    buf.erase(0, used);
    if (p != Parse::NeedMore) return {p, status, body.Body()};
  }
  // The input ran out in mid-message, which is not an error in itself: "truncated body" has 3 of
  // its 10 bytes and stays at NeedMore.
  return {Parse::NeedMore, 0, ""};
}

TEST(HttpMessage, RequestFramingTable) {
  // Limits are small so that short rows can pass them by a little: chunk size 41 is hexadecimal
  // for 65, one more than maxBody, and five headers exceed the four allowed.
  cimxml::http::Limits limits;
  limits.maxHeadBytes = 256;
  limits.maxHeaders = 4;
  limits.maxBody = 64;
  const std::string post = "POST /cimom HTTP/1.1\r\n";
  // In the chunked row, sizes 3 and A (ten) give "abc" and "0123456789", and the extension and
  // trailer leave no trace in the body. Eighteen hex digits need 72 bits, so that size must fail
  // as malformed (400) and not wrap round to a small number. The endless line must be refused as
  // well, or a client could keep the parser waiting for ever.
  struct Case {
    const char* what;
    std::string raw;
    Parse parse;
    int status;
    const char* body;
  } cases[] = {
      {"content length", post + "Content-Length: 5\r\n\r\nhello", Parse::Done, 0, "hello"},
      {"no body", "GET / HTTP/1.0\r\n\r\n", Parse::Done, 0, ""},
      {"chunked with extension and trailer",
       post + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: v\r\n\r\n", Parse::Done,
       0, "abc0123456789"},
      {"bare LF lines", "POST / HTTP/1.1\nContent-Length: 2\n\nok", Parse::Done, 0, "ok"},
      {"truncated body", post + "Content-Length: 10\r\n\r\nabc", Parse::NeedMore, 0, ""},
      {"body too large", post + "Content-Length: 65\r\n\r\n", Parse::Bad, 413, ""},
      {"chunk too large", post + "Transfer-Encoding: chunked\r\n\r\n41\r\n", Parse::Bad, 413, ""},
      {"chunk size overflow", post + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", Parse::Bad, 400, ""},
      {"bad chunk size", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Parse::Bad, 400, ""},
      {"chunk without CRLF", post + "Transfer-Encoding: chunked\r\n\r\n1\r\naXY", Parse::Bad, 400, ""},
      {"both framings", post + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", Parse::Bad, 400, ""},
      {"conflicting lengths", post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", Parse::Bad, 400, ""},
      {"negative length", post + "Content-Length: -1\r\n\r\n", Parse::Bad, 400, ""},
      {"unknown coding", post + "Transfer-Encoding: gzip\r\n\r\n", Parse::Bad, 501, ""},
      {"too many headers", post + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", Parse::Bad, 431, ""},
      {"oversized head", post + "X: " + std::string(300, 'x') + "\r\n\r\n", Parse::Bad, 431, ""},
      {"endless line", post + std::string(300, 'x'), Parse::Bad, 431, ""},
      {"folded header", post + "A: 1\r\n continued\r\n\r\n", Parse::Bad, 400, ""},
      {"header without colon", post + "Nonsense\r\n\r\n", Parse::Bad, 400, ""},
      {"control in value", post + "A: x\x01y\r\n\r\n", Parse::Bad, 400, ""},
      {"bad version", "POST / HTTP/2.0\r\n\r\n", Parse::Bad, 505, ""},
      {"not http", "POST / SMTP\r\n\r\n", Parse::Bad, 400, ""},
      {"no target", "POST\r\n\r\n", Parse::Bad, 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = ParseRequest(c.raw, limits);
    EXPECT_EQ(o.parse, c.parse);
    // Status is meaningful only for Bad, and the body only for Done, so each is compared just in
    // that case.
    if (c.parse == Parse::Bad) {
      EXPECT_EQ(o.status, c.status);
    }
    if (c.parse == Parse::Done) {
      EXPECT_EQ(o.body, c.body);
    }
  }
}

TEST(HttpMessage, HeadersAndKeepAlive) {
  cimxml::http::Head head;
  size_t len = 0;
  int status = 0;
  // Odd spacing and letter case are deliberate: the value must come back trimmed, and both names
  // and "Close" must match whatever their case.
  std::string raw = "POST /cimom HTTP/1.1\r\nCIMMethod:  GetClass \r\nconnection: Close\r\n\r\nrest";
  ASSERT_EQ(cimxml::http::ParseHead(raw, true, {}, head, len, status), Parse::Done);
  EXPECT_EQ(raw.substr(len), "rest");
  EXPECT_EQ(*head.Find("cimmethod"), "GetClass");
  EXPECT_FALSE(head.KeepAlive());
  EXPECT_EQ(head.Find("Missing"), nullptr);

  // Without a Connection header the version decides: 1.1 keeps the connection open, 1.0 closes it.
  // The last row shows the header overriding that default.
  struct {
    const char* raw;
    bool keep;
  } cases[] = {{"GET / HTTP/1.1\r\n\r\n", true},
               {"GET / HTTP/1.0\r\n\r\n", false},
               {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true}};
  for (const auto& c : cases) {
    ASSERT_EQ(cimxml::http::ParseHead(c.raw, true, {}, head, len, status), Parse::Done);
    EXPECT_EQ(head.KeepAlive(), c.keep) << c.raw;
  }
}

TEST(HttpMessage, ResponsesWithStatusAndBodyToEndOfStream) {
  cimxml::http::Head head;
  size_t len = 0;
  int status = 0;
  std::string raw = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\nbody";
  ASSERT_EQ(cimxml::http::ParseHead(raw, false, {}, head, len, status), Parse::Done);
  EXPECT_EQ(head.status, 401);
  EXPECT_EQ(head.reason, "Unauthorized");
  cimxml::http::BodyReader body;
  // The true lets the body run to the end of the stream, which this response needs because it
  // gives no length. ParseRequest passes false for requests.
  ASSERT_TRUE(body.Start(head, {}, true, status));
  size_t used = 0;
  // All four bytes are taken, yet the answer is NeedMore, since more could still follow. Only
  // Finish, called once the stream has ended, completes such a body.
  EXPECT_EQ(body.Feed(std::string_view(raw).substr(len), used, status), Parse::NeedMore);
  EXPECT_TRUE(body.Finish());
  EXPECT_EQ(body.Body(), "body");
  EXPECT_EQ(cimxml::http::ParseHead("HTTP/1.1 2x0 OK\r\n\r\n", false, {}, head, len, status), Parse::Bad);
}

}  // namespace

}  // namespace http_message_test
