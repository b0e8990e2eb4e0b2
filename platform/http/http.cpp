#include "platform/http/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace korvo::http {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atexit(curl_global_cleanup);
  });
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

/// The body of the reply, kept up to kMaxReplyBytes.
struct Body {
  std::string bytes;
  bool cut = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  Body& body = *static_cast<Body*>(user);
  const size_t n = size * count;
  const size_t room = kMaxReplyBytes - body.bytes.size();
  if (n > room) {
    // The rest is not read: a different count than given stops the transfer.
    body.bytes.append(data, room);
    body.cut = true;
    return 0;
  }
  body.bytes.append(data, n);
  return n;
}

/// What the status lines said: the last one's code and reason phrase (after an authentication
/// challenge the final response's line comes last; libcurl reports the code but not the
/// phrase), and how many asked for a login.
struct StatusLines {
  long code = 0;
  std::string reason;
  int unauthorized = 0;
  bool authStopped = false;  ///< the transfer was stopped at a 401 beyond the tries allowed
};

size_t CollectStatusLine(char* data, size_t size, size_t count, void* user) {
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    StatusLines& status = *static_cast<StatusLines*>(user);
    std::string& reason = status.reason;
    reason.clear();
    status.code = 0;
    // "HTTP/1.1 200 OK\r\n": version, blank, three-digit code, blank, phrase.
    const auto afterVersion = line.find(' ');
    if (afterVersion != std::string_view::npos) {
      const std::string_view code = line.substr(afterVersion + 1, 3);
      for (const char c : code)
        status.code = c >= '0' && c <= '9' ? status.code * 10 + (c - '0') : 0;
      const auto afterCode = line.find(' ', afterVersion + 1);
      if (afterCode != std::string_view::npos) {
        std::string_view phrase = line.substr(afterCode + 1);
        while (!phrase.empty() && (phrase.back() == '\r' || phrase.back() == '\n' ||
                                   phrase.back() == ' ' || phrase.back() == '\t')) {
          phrase.remove_suffix(1);
        }
        reason.assign(phrase);
      }
    }
    // The first 401 is the challenge; each one after it answers a try. A server that calls
    // every nonce stale would otherwise be asked again and again: this answer is the last.
    if (status.code == 401 && ++status.unauthorized > kMaxAuthTries) {
      status.authStopped = true;
      return 0;
    }
  }
  return size * count;
}

/// libcurl's progress callback: a non-zero answer aborts the transfer.
int AskCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const std::function<bool()>*>(user))() ? 1 : 0;
}

/// The password never leaves in a message, even if a library were to echo it.
std::string Scrub(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "***");
  }
  return text;
}

}  // namespace

Response Perform(const Request& request) {
  GlobalInit();
  Response response;
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) {
    response.error = "The HTTP client could not be started";
    return response;
  }
  CURL* c = curl.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (request.cancelled) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, AskCancel);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request.cancelled);
  } else {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
  }
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // The credentials belong to the named host only: a redirect is reported, never followed.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Korvo Planner");

  if (!request.user.empty() || !request.password.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  }

  if (request.method == "GET" && request.body.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (request.method != "POST") {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }

  curl_slist* raw = nullptr;
  for (const auto& [name, value] : request.headers) {
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    raw = curl_slist_append(raw, line.c_str());
  }
  // An empty Expect header stops libcurl from waiting for "100 Continue" before a body.
  raw = curl_slist_append(raw, "Expect:");
  std::unique_ptr<curl_slist, ListDeleter> headers(raw);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  Body body;
  StatusLines statusLines;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectStatusLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLines);

  const CURLcode result = curl_easy_perform(c);
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    response.cancelled = true;
    response.error = "Cancelled";
    return response;
  }
  long status = 0;
  if (statusLines.authStopped) {
    // The login was refused on the last try allowed: that is the answer.
    status = statusLines.code;
  } else if (result == CURLE_WRITE_ERROR && body.cut) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  } else if (result != CURLE_OK) {
    const std::string detail = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
    response.error = Scrub(detail, request.password);
    // A status line came, but the body ended before its announced end.
    response.cutOff =
        statusLines.code != 0 && (result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR);
    return response;
  } else {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  }
  response.sent = true;
  response.status = status;
  response.statusText = Scrub(statusLines.reason, request.password);
  response.body = std::move(body.bytes);
  response.bodyCut = body.cut;
  return response;
}

}  // namespace korvo::http
