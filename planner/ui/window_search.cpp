#include "planner/ui/window_search.h"

#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace korvo::ui {
namespace {

struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t pidAtom = XCB_ATOM_NONE;
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
  bool Open() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    int screen = 0;
    c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) return false;
    root = it.data->root;
    // Created when missing: a fresh server knows the name only once a window has used it.
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr) return false;
    pidAtom = reply->atom;
    std::free(reply);
    return pidAtom != XCB_ATOM_NONE;
  }
};

/// Is the process still there? A child of ours that ended is not reaped here.
bool ProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  siginfo_t info{};
  // A child that ended but was not reaped yet: waitid with WNOWAIT sees it without reaping.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid) {
    return false;
  }
  return kill(pid, 0) == 0 || errno == EPERM;
}

std::uint32_t WindowPid(Connection& x, xcb_window_t w) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      x.c, xcb_get_property(x.c, 0, w, x.pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  std::uint32_t pid = 0;
  if (reply != nullptr) {
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
      std::memcpy(&pid, xcb_get_property_value(reply), 4);
    }
    std::free(reply);
  }
  return pid;
}

/// Depth-first over the tree, children in stacking order from the top.
xcb_window_t Search(Connection& x, xcb_window_t w, std::uint32_t pid) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, w), nullptr);
  if (tree == nullptr) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  std::vector<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree));
  std::free(tree);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (WindowPid(x, *it) == pid) return *it;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (xcb_window_t found = Search(x, *it, pid)) return found;
  }
  return 0;
}

}  // namespace

std::uint32_t FindProcessWindow(pid_t pid, int timeoutMs) {
  Connection x;
  if (!x.Open()) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!ProcessAlive(pid)) return 0;
    if (xcb_window_t w = Search(x, x.root, static_cast<std::uint32_t>(pid))) return w;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

bool WindowPosition(std::uint32_t window, int& outX, int& outY) {
  Connection x;
  if (window == 0 || !x.Open()) return false;
  xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
      x.c, xcb_translate_coordinates(x.c, window, x.root, 0, 0), nullptr);
  if (t == nullptr) return false;
  outX = t->dst_x;
  outY = t->dst_y;
  std::free(t);
  return true;
}

void OffsetProcessWindow(pid_t pid, int dx, int dy, int timeoutMs) {
  const std::uint32_t window = FindProcessWindow(pid, timeoutMs);
  if (window == 0) return;
  Connection x;
  if (!x.Open()) return;
  // The frame position: a window manager's frame is the top-level child of the root.
  xcb_window_t top = window;
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, top), nullptr);
    if (tree == nullptr) return;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (parent == x.root || parent == 0) break;
    top = parent;
  }
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, top), nullptr);
  if (g == nullptr) return;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(g->x + dx),
                                  static_cast<std::uint32_t>(g->y + dy)};
  std::free(g);
  xcb_configure_window(x.c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  // A round trip, so the move is done before the connection closes.
  std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
}

}  // namespace korvo::ui
