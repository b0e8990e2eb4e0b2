#include "planner/files/upload.h"

#include <charconv>
#include <filesystem>

#include "planner/time/prompter.h"
#include "platform/http/http.h"
#include "platform/text/text.h"

namespace korvo::files {

namespace {

using core::MsgIcon;

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

/// A host name or address as it may stand between "http://" and the port: nothing that would
/// start a path, user info, query or fragment, no blanks or control characters.
bool PlainHost(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' || c == ' ' || c == '\t' ||
        static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return false;
    }
  }
  return true;
}

/// The whole text as a port number 1-65535.
bool ParsePort(std::string_view text, int& port) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, port);
  return error == std::errc() && stop == end && port >= 1 && port <= 65535 && text[0] != '-' &&
         text[0] != '+';
}

/// "host" or "host:port" of an "http://host[:port]/path" URL.
std::string ServerOf(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  const std::size_t from = url.starts_with(kScheme) ? kScheme.size() : 0;
  return url.substr(from, url.find('/', from) - from);
}

}  // namespace

http::Response InPlaceTransfer::Run(const std::string& /*what*/, http::Request request) {
  return http::Perform(request);
}

RemoteAddress RemoteUrl(std::string_view domain, std::string_view serverPath) {
  if (StartsWithNoCase(Trim(domain), "http:") || StartsWithNoCase(Trim(domain), "https:")) {
    return {"", std::string(kDomainMessage)};
  }
  const std::size_t colon = domain.find(':');
  const std::string_view host = Trim(domain.substr(0, colon));
  if (!PlainHost(host)) return {"", std::string(kDomainMessage)};
  int port = 80;
  if (colon != std::string_view::npos) {
    // The port is the piece between the first and any second ":".
    const std::string_view rest = domain.substr(colon + 1);
    if (!ParsePort(Trim(rest.substr(0, rest.find(':'))), port)) {
      return {"", std::string(kPortMessage)};
    }
  }
  std::string url = "http://" + std::string(host);
  if (port != 80) url += ":" + std::to_string(port);
  url += serverPath;
  return {url, ""};
}

std::string UploadBody(std::string_view fileName, std::string_view text) {
  std::string body;
  body.reserve(text.size() + 160);
  body.append("--").append(kUploadBoundary).append("\r\n");
  body.append("Content-Disposition: form-data; name=\"files\"; FileName=\"")
      .append(fileName)
      .append("\"\r\n");
  body.append("\r\n");
  body.append(text).append("\r\n");
  body.append("--").append(kUploadBoundary).append("--");
  return body;
}

RemoteObservatory::RemoteObservatory(core::Prompter& prompter, TransferRunner& runner,
                                     HttpTimeouts timeouts)
    : prompter_(prompter), runner_(runner), timeouts_(timeouts) {}

RemoteOutcome RemoteObservatory::UploadPlan(const std::string& path, const std::string& obsName,
                                            const RemoteLogin& login) {
  if (!login.Complete()) return RemoteOutcome::Skipped;
  // A domain text the request cannot go to is told before the question, not after a Yes.
  const RemoteAddress address = RemoteUrl(login.Domain, kUploadPath);
  if (address.Url.empty()) {
    prompter_.Message(address.Message, MsgIcon::Exclamation);
    return RemoteOutcome::Refused;
  }
  const std::string fileName = std::filesystem::path(path).filename().string();
  // The name stands between quotation marks on a header line of the body.
  if (fileName.find_first_of("\"\r\n") != std::string::npos) {
    prompter_.Message(std::string(kUnsendableName), MsgIcon::Exclamation);
    return RemoteOutcome::Refused;
  }
  if (!prompter_.AskYesNo("Do you want to upload the plan to " + obsName + " now?")) {
    return RemoteOutcome::Declined;
  }
  std::string text;
  try {
    text = text::ReadTextFile(path);
  } catch (const text::FileError& e) {
    prompter_.Message(std::string("The plan was not uploaded.\r\n") + e.what(),
                      MsgIcon::Exclamation);
    return RemoteOutcome::Refused;
  }
  return Exchange("Uploading " + fileName + " to " + ServerOf(address.Url) + "...", address.Url,
                  login, UploadBody(fileName, text), true);
}

RemoteOutcome RemoteObservatory::TestLogin(const RemoteLogin& login) {
  const RemoteAddress address = RemoteUrl(login.Domain, kTestLoginPath);
  if (address.Url.empty()) {
    prompter_.Message(address.Message, MsgIcon::Exclamation);
    return RemoteOutcome::Refused;
  }
  return Exchange("Testing the login at " + ServerOf(address.Url) + "...", address.Url, login, "",
                  false);
}

RemoteOutcome RemoteObservatory::Exchange(const std::string& what, const std::string& url,
                                          const RemoteLogin& login, const std::string& body,
                                          bool upload) {
  http::Request request;
  request.method = upload ? "POST" : "GET";
  request.url = url;
  request.user = login.Username;
  request.password = login.Password;
  if (upload) {
    request.headers.emplace_back("Content-Type",
                                 "multipart/form-data; boundary=" + std::string(kUploadBoundary));
  }
  request.body = body;
  request.connectTimeoutMs = timeouts_.ConnectMs;
  request.totalTimeoutMs = timeouts_.TotalMs;

  const http::Response response = runner_.Run(what, std::move(request));
  if (response.cancelled) {
    prompter_.Message(kCancelled, MsgIcon::Information);
    return RemoteOutcome::Cancelled;
  }
  if (!response.sent) {
    std::string text(response.cutOff ? kAnswerCutOff : kCannotContact);
    if (upload) {
      text += "\r\nThe plan was not uploaded: " + ServerOf(url) +
              (response.cutOff ? " closed the connection early" : " did not answer") + " (" +
              response.error + "). Check the domain in Preferences and the network connection, " +
              std::string(kRetryHint);
    }
    prompter_.Message(text, MsgIcon::Exclamation);
    return RemoteOutcome::NotSent;
  }
  if (response.status == 200) {
    prompter_.Message(text::DecodeText(response.body), MsgIcon::Information);
    return RemoteOutcome::Accepted;
  }
  // A status line without a reason phrase still says something: its code.
  const std::string said = response.statusText.empty() ? std::to_string(response.status)
                                                       : text::DecodeText(response.statusText);
  if (!upload) {
    prompter_.Message(said, MsgIcon::Exclamation);
  } else if (response.status == 401 || response.status == 403) {
    prompter_.Message("The observatory refused the user name or password (" + said +
                          "). Check them in Preferences, " + std::string(kRetryHint),
                      MsgIcon::Exclamation);
  } else {
    prompter_.Message("The observatory's web server did not take the plan (" + said +
                          "). Check the domain in Preferences, " + std::string(kRetryHint),
                      MsgIcon::Exclamation);
  }
  return RemoteOutcome::Rejected;
}

}  // namespace korvo::files
