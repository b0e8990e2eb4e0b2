#pragma once
// Opening documents and web pages with the desktop's program (xdg-open), waiting for that
// program, and reaping the ones nobody waits for. No toolkit: the caller passes what keeps its
// windows serviced while a wait goes on, and shows the messages this code returns.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace korvo::editor {

inline constexpr const char* kNoApplication =
    "There is no application defined for viewing this type of document.";

/// How an opening ended, for the message the user gets.
enum class OpenKind { Document, TextEditor };

/// Why the opener failed, from its exit status (xdg-open's codes; -1 for a signal, any other
/// value below 0: it could not be started).
std::string OpenerReason(int status);

/// The message for a document that could not be opened: a document gives the path, a line break
/// and "There is no application defined..."; a text file "Could not open <file> in a text editor
/// (<opener>: <reason>)." with the opener's `status` as in OpenerReason.
std::string OpenFailureMessage(const std::string& path, OpenKind kind,
                               const std::string& opener = "xdg-open", int status = -2);

/// Starts `program` with `args` (searched on PATH) and returns its process id; -1 when it could
/// not be started. Standard input is /dev/null; output goes where ours goes.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args);

/// Waits for `pid` to end, polling every `pollMs` and calling `service` between polls so the
/// windows stay responsive. Returns the exit status (0..255), or -1 when the process was killed
/// by a signal or is not our child.
int WaitForProcess(pid_t pid, const std::function<void()>& service, int pollMs = 200);

/// Starts documents and remembers the ones nobody waits for, so that each is reaped and its
/// failure still reported.
class DocumentLauncher {
 public:
  /// `opener` is the program that opens documents ("xdg-open").
  explicit DocumentLauncher(std::string opener = "xdg-open");

  struct Started {
    pid_t Pid = -1;  ///< -1: the opener could not be started
  };

  /// Opens `path` with the opener. Without `wait` the child is remembered for Reap().
  Started Open(const std::string& path, OpenKind kind, bool wait);

  /// Waits for a child started by Open, servicing the windows; the failure message, or "".
  std::string Wait(pid_t pid, const std::function<void()>& service);

  /// Collects unwaited children that have ended; returns the messages of those that failed.
  std::vector<std::string> Reap();

  /// Gives an unwaited child up to `maxMs` to end, servicing the windows: an opener that fails
  /// at once is told at once. The failure message, or "" (also when it still runs; the child is
  /// then left for Reap).
  std::string Settle(pid_t pid, const std::function<void()>& service, int maxMs = 1500);

  /// Children started without wait and not yet reaped.
  std::size_t Pending() const noexcept { return unwaited_.size(); }

 private:
  struct Child {
    pid_t Pid;
    std::string Path;
    OpenKind Kind;
  };
  std::string opener_;
  std::vector<Child> unwaited_;
  std::vector<Child> waited_;
};

}  // namespace korvo::editor
