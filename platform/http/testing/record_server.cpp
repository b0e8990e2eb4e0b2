/*
 * Runs the recording server script as a child python3 process and talks to it only through the
 * child's standard output and the record folder. The constructor spawns the script with the
 * options as arguments, reads the port from the first line it prints, and keeps the pid so the
 * destructor can kill and reap the child. Requests() reads back the .bin files in the requests
 * subfolder. ClosedPort() takes a loopback port from the kernel and releases it.
 */
#include "platform/http/testing/record_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace korvo::http::testing {

namespace fs = std::filesystem;

void ClearProxyVariables() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}

RecordServer::RecordServer(const fs::path& dir, const Options& options)
    : record_(dir / "requests") {
  ClearProxyVariables();
  // Made here so that Requests() can iterate it before any request has arrived, since
  // directory_iterator throws on a missing folder.
  fs::create_directories(record_);
  int out[2];
  // Here, as after a failed spawn, pid_ stays -1 and port_ stays 0, so Port() reports 0 and the
  // destructor has no child to kill.
  if (pipe(out) != 0) return;
  std::vector<std::string> args = {"python3",    KORVO_RECORD_SERVER_SCRIPT,
                                   "--record",   record_.string(),
                                   "--answer",   options.Answer,
                                   "--reply",    options.Reply,
                                   "--user",     options.User,
                                   "--password", options.Password,
                                   "--status",   std::to_string(options.Status),
                                   "--delay",    std::to_string(options.DelaySec),
                                   "--size",     std::to_string(options.Size)};
  if (!options.Location.empty()) {
    args.push_back("--location");
    args.push_back(options.Location);
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  // The system's interpreter when there is one: a version manager's shim on PATH costs a second
  // per start.
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const int spawned = posix_spawnp(&pid_, python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or the read below would block forever if the child
  // exits before printing a port.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  // The first line is the port, printed once the server listens.
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // atoi gives 0 for an empty or non-numeric line, for example when the child died first.
  port_ = std::atoi(line.c_str());
}

RecordServer::~RecordServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> RecordServer::Requests() const {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(record_)) {
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  }
  // Directory order is unspecified, so the paths are sorted by file name.
  std::sort(files.begin(), files.end());
  std::vector<std::string> requests;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    requests.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return requests;
}

int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, and getsockname reads which one. Once the socket is
  // closed nothing listens there. If bind fails, the result is 0.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace korvo::http::testing
