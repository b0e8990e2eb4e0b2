#pragma once
// The remote observatory's web server: the plan upload and the login test. The observatory is
// addressed by a domain text ("host" or "host:port"), a user name and a password; the password
// goes to the HTTP client as an option and into no message.

#include <string>
#include <string_view>

namespace korvo::core {
class Prompter;
}

namespace korvo::files {

/// Separates the parts of an upload body; also named in its Content-Type header.
inline constexpr std::string_view kUploadBoundary = "Vaj9waGTVmzuF11TYd";
inline constexpr std::string_view kUploadPath = "/ac/auploadplan.asp";
inline constexpr std::string_view kTestLoginPath = "/ac/atestlogin.asp";

inline constexpr std::string_view kDomainMessage =
    "Just the domain name or IP address, no http:// etc.";
inline constexpr std::string_view kPortMessage =
    "Something's wrong with the port number. Is there a non-numeric in it?";
inline constexpr std::string_view kCannotContact = "Cannot contact host or IP";
inline constexpr std::string_view kAnswerCutOff =
    "The connection closed before the observatory's answer was complete";
/// A file name the upload body cannot carry (it stands between quotation marks on a header line).
inline constexpr std::string_view kUnsendableName =
    "The plan was not uploaded: its file name holds a quotation mark or a line break, which the "
    "upload cannot carry. Save it under another name.";

/// Shows the wait cursor while a request runs; the program passes the window's, tools none.
class WaitCursor {
 public:
  virtual ~WaitCursor() = default;
  virtual void Show() = 0;
  virtual void Restore() = 0;
};

class NoWaitCursor final : public WaitCursor {
 public:
  void Show() override {}
  void Restore() override {}
};

struct RemoteLogin {
  std::string Domain;  ///< "host" or "host:port"
  std::string Username;
  std::string Password;  ///< never shown or logged
  /// All three set: the plan goes to the remote observatory.
  bool Complete() const { return !Domain.empty() && !Username.empty() && !Password.empty(); }
};

/// The URL of `serverPath` on the observatory named by `domain`, or the message that refuses the
/// domain text (exactly one of the two is set). The host is the text before ":" (blanks around
/// it dropped); the port the whole number 1-65535 after it (blanks around it dropped), 80 when
/// there is no ":"; the URL names the port only when it is not 80. A host that would change
/// where the request goes ("/", "@", "?", "#", inner blanks, a scheme) is refused.
struct RemoteAddress {
  std::string Url;
  std::string Message;
};
RemoteAddress RemoteUrl(std::string_view domain, std::string_view serverPath);

/// The multipart/form-data body of an upload: one part, field "files", the file's name and text
/// as given (UTF-8), no Content-Type inside the part, nothing after the closing boundary.
std::string UploadBody(std::string_view fileName, std::string_view text);

/// How a request ended, for callers that report a summary (korvo-plan's exit status).
enum class RemoteOutcome {
  Skipped,   ///< no remote login: nothing to do
  Declined,  ///< the user answered No
  Refused,   ///< bad domain text or an unreadable file: told, nothing sent
  NotSent,   ///< "Cannot contact host or IP"
  Rejected,  ///< the server answered with a status other than 200
  Accepted,  ///< status 200
};

struct HttpTimeouts {
  long ConnectMs = 15000;
  long TotalMs = 120000;
};

class RemoteObservatory {
 public:
  /// Both owned by the caller.
  RemoteObservatory(core::Prompter& prompter, WaitCursor& cursor, HttpTimeouts timeouts = {});

  /// Offers the plan file at `path` for upload to the observatory `obsName` (the question), then
  /// posts it: read as plan files are read, sent UTF-8 encoded. Tells the outcome.
  RemoteOutcome UploadPlan(const std::string& path, const std::string& obsName,
                           const RemoteLogin& login);

  /// Asks the server whether the login is right and tells the answer. An incomplete login is
  /// still tried: the server says what it thinks of it.
  RemoteOutcome TestLogin(const RemoteLogin& login);

 private:
  RemoteOutcome Exchange(const std::string& method, const std::string& url,
                         const RemoteLogin& login, const std::string& body);

  core::Prompter& prompter_;
  WaitCursor& cursor_;
  HttpTimeouts timeouts_;
};

}  // namespace korvo::files
