#pragma once
// The remote observatory's web server: the plan upload and the login test. The observatory is
// addressed by a domain text ("host" or "host:port"), a user name and a password; the password
// goes to the HTTP client as an option and into no message.

#include <string>
#include <string_view>

#include "platform/http/http.h"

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

/// The upload was refused by the server for the login: what to do next.
inline constexpr std::string_view kRetryHint = "then use File > Upload Plan.";
inline constexpr std::string_view kCancelled = "Cancelled.";

/// Runs one request to the observatory. The program runs it on a worker thread behind a
/// progress box with Cancel, so its window keeps painting; tools and tests run it in place.
class TransferRunner {
 public:
  virtual ~TransferRunner() = default;
  /// Performs `request` and returns the answer. `what` says what is going on ("Uploading
  /// tonight.txt to obs.example.org..."). The runner may set the request's cancel hook; a
  /// cancelled request comes back with `cancelled` set.
  virtual http::Response Run(const std::string& what, http::Request request) = 0;
};

/// Runs the request on the calling thread, without a word (korvo-plan, tests).
class InPlaceTransfer final : public TransferRunner {
 public:
  http::Response Run(const std::string& what, http::Request request) override;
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
  Skipped,    ///< no remote login: nothing to do
  Declined,   ///< the user answered No
  Refused,    ///< bad domain text or an unreadable file: told, nothing sent
  NotSent,    ///< "Cannot contact host or IP"
  Rejected,   ///< the server answered with a status other than 200
  Accepted,   ///< status 200
  Cancelled,  ///< the user cancelled the request while it ran
};

struct HttpTimeouts {
  long ConnectMs = 15000;
  long TotalMs = 120000;
};

class RemoteObservatory {
 public:
  /// Both owned by the caller.
  RemoteObservatory(core::Prompter& prompter, TransferRunner& runner, HttpTimeouts timeouts = {});

  /// Offers the plan file at `path` for upload to the observatory `obsName` (the question), then
  /// posts it: read as plan files are read, sent UTF-8 encoded. Tells the outcome; a failure
  /// names the step that failed and what to check before trying again.
  RemoteOutcome UploadPlan(const std::string& path, const std::string& obsName,
                           const RemoteLogin& login);

  /// Asks the server whether the login is right and tells the answer. An incomplete login is
  /// still tried: the server says what it thinks of it.
  RemoteOutcome TestLogin(const RemoteLogin& login);

 private:
  /// `upload`: the plan upload (its failures say what to check); otherwise the login test,
  /// whose answers are the server's own words.
  RemoteOutcome Exchange(const std::string& what, const std::string& url, const RemoteLogin& login,
                         const std::string& body, bool upload);

  core::Prompter& prompter_;
  TransferRunner& runner_;
  HttpTimeouts timeouts_;
};

}  // namespace korvo::files
