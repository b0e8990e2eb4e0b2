#include "planner/editor/documents.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace korvo::editor {

std::string OpenerReason(int status) {
  switch (status) {
    case 1:
      return "error in the command line";
    case 2:
      return "the file does not exist";
    case 3:
      return "no program is set up to open it";
    case 4:
      return "the program that opens it failed";
    case -1:
      return "ended by a signal";
    default:
      return status < 0 ? "it could not be started" : "exit status " + std::to_string(status);
  }
}

std::string OpenFailureMessage(const std::string& path, OpenKind kind, const std::string& opener,
                               int status) {
  if (kind == OpenKind::Document) return path + "\r\n" + kNoApplication;
  const std::string program = opener.substr(opener.find_last_of('/') + 1);
  return "Could not open " + path + " in a text editor (" + program + ": " + OpenerReason(status) +
         ").";
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

namespace {

/// The exit status of an ended child (-1 for a signal), or kRunning while it runs.
constexpr int kRunning = -2;

int PollChild(pid_t pid) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == 0) return kRunning;
  if (r < 0) return errno == EINTR ? kRunning : -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace

int WaitForProcess(pid_t pid, const std::function<void()>& service, int pollMs) {
  for (;;) {
    const int status = PollChild(pid);
    if (status != kRunning) return status;
    if (service) service();
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
}

DocumentLauncher::DocumentLauncher(std::string opener) : opener_(std::move(opener)) {}

DocumentLauncher::Started DocumentLauncher::Open(const std::string& path, OpenKind kind,
                                                 bool wait) {
  Started s;
  s.Pid = Spawn(opener_, {path});
  if (s.Pid < 0) return s;
  (wait ? waited_ : unwaited_).push_back({s.Pid, path, kind});
  return s;
}

std::string DocumentLauncher::Wait(pid_t pid, const std::function<void()>& service) {
  auto it =
      std::find_if(waited_.begin(), waited_.end(), [pid](const Child& c) { return c.Pid == pid; });
  if (it == waited_.end()) return {};
  const Child child = *it;
  waited_.erase(it);
  const int status = WaitForProcess(pid, service);
  return status <= 0 ? std::string() : OpenFailureMessage(child.Path, child.Kind, opener_, status);
}

std::vector<std::string> DocumentLauncher::Reap() {
  std::vector<std::string> messages;
  for (auto it = unwaited_.begin(); it != unwaited_.end();) {
    const int status = PollChild(it->Pid);
    if (status == kRunning) {
      ++it;
      continue;
    }
    if (status > 0) messages.push_back(OpenFailureMessage(it->Path, it->Kind, opener_, status));
    it = unwaited_.erase(it);
  }
  return messages;
}

std::string DocumentLauncher::Settle(pid_t pid, const std::function<void()>& service, int maxMs) {
  auto it = std::find_if(unwaited_.begin(), unwaited_.end(),
                         [pid](const Child& c) { return c.Pid == pid; });
  if (it == unwaited_.end()) return {};
  constexpr int kStepMs = 20;
  for (int waited = 0; waited <= maxMs; waited += kStepMs) {
    const int status = PollChild(pid);
    if (status != kRunning) {
      const Child child = *it;
      unwaited_.erase(it);
      return status > 0 ? OpenFailureMessage(child.Path, child.Kind, opener_, status)
                        : std::string();
    }
    if (service) service();
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
  return {};
}

}  // namespace korvo::editor
