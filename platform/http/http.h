#pragma once
// One synchronous HTTP exchange on libcurl. Qt-free, so the planner's files layer, the command-line
// tools and the capture programs share it. The password travels only as a libcurl option (never in
// the URL) and appears in no message this module produces.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvo::http {

/// The most of a reply body that is kept (1 MB); the rest is not read.
inline constexpr std::size_t kMaxReplyBytes = 1 << 20;
/// Authenticated tries of one request: a Digest server that calls every nonce stale gets no
/// more.
inline constexpr int kMaxAuthTries = 2;

struct Request {
  std::string method = "GET";  // "GET", "POST", ...
  std::string url;             // "http://host:port/path?query" (no user info)
  std::string user;            // empty user and password: no authentication
  std::string password;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::string body;                                          // sent as is (bytes)
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 60000;
  /// Asked again and again while the request runs (at least about once a second, on the thread
  /// that runs Perform); true aborts the transfer at once. None: the request runs to its end.
  std::function<bool()> cancelled;
};

struct Response {
  bool sent = false;       // false: no HTTP response was received (see `error`)
  std::string error;       // why not sent: libcurl's text, never the password
  bool cutOff = false;     // not sent: a response began, but the connection closed before its
                           // body was complete
  long status = 0;         // status code of the final response
  std::string statusText;  // reason phrase of the final response's status line ("" if none)
  std::string body;        // response body bytes: at most kMaxReplyBytes
  bool bodyCut = false;    // the body was longer: only its first kMaxReplyBytes were read
  bool cancelled = false;  // the request's cancel hook ended it (then `sent` is false)
};

/// Performs the request. Authentication (Basic, Digest, ...) is negotiated on the server's
/// challenge, with at most kMaxAuthTries authenticated tries; redirects are not followed; no
/// "Expect: 100-continue". Never throws for network failures: they come back as
/// `sent == false`.
Response Perform(const Request& request);

}  // namespace korvo::http
