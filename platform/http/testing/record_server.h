#pragma once
// Test helper: the recording HTTP server (record_server.py) on a free 127.0.0.1 port. It keeps
// the raw bytes of every request it receives and answers as configured. Constructing one clears
// the proxy variables of this process, so requests to 127.0.0.1 go straight to it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvo::http::testing {

class RecordServer {
 public:
  struct Options {
    /// ok, basic, digest, error, noreason, redirect, stall, late, big, cut or stale (see
    /// record_server.py).
    std::string Answer = "ok";
    std::string Reply = "Plan received";
    std::string User;
    std::string Password;
    int Status = 404;       ///< for "noreason"
    double DelaySec = 1.0;  ///< for "late"
    std::string Location;   ///< for "redirect"
    long long Size = 1000;  ///< body bytes for "big" and "cut"
  };

  /// Starts the server; its records go to `dir`. Port() is 0 when it did not start.
  RecordServer(const std::filesystem::path& dir, const Options& options);
  ~RecordServer();
  RecordServer(const RecordServer&) = delete;
  RecordServer& operator=(const RecordServer&) = delete;

  int Port() const { return port_; }
  /// "127.0.0.1:<port>".
  std::string Domain() const { return "127.0.0.1:" + std::to_string(port_); }
  /// The raw bytes of every request received so far, in arrival order.
  std::vector<std::string> Requests() const;

 private:
  std::filesystem::path record_;
  pid_t pid_ = -1;
  int port_ = 0;
};

/// A 127.0.0.1 port on which nobody listens (bound once, then released).
int ClosedPort();

/// Clears http_proxy, https_proxy, all_proxy and no_proxy in both spellings.
void ClearProxyVariables();

}  // namespace korvo::http::testing
