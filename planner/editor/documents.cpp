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

std::string OpenFailureMessage(const std::string& path, OpenKind kind) {
  return path + "\r\n" + (kind == OpenKind::Document ? kNoApplication : kNotepadFailed);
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
  return status <= 0 ? std::string() : OpenFailureMessage(child.Path, child.Kind);
}

std::vector<std::string> DocumentLauncher::Reap() {
  std::vector<std::string> messages;
  for (auto it = unwaited_.begin(); it != unwaited_.end();) {
    const int status = PollChild(it->Pid);
    if (status == kRunning) {
      ++it;
      continue;
    }
    if (status > 0) messages.push_back(OpenFailureMessage(it->Path, it->Kind));
    it = unwaited_.erase(it);
  }
  return messages;
}

}  // namespace korvo::editor
