#pragma once
// Finding and moving a process's top-level window on X11: windows are matched by their
// _NET_WM_PID property, walking the whole window tree, so it works without a window manager.
// Without an X display nothing is found.

#include <sys/types.h>

#include <cstdint>

namespace korvo::ui {

/// The first window (in stacking order of the tree walk) of process `pid`, or 0. Searches again
/// every 500 ms for at most `timeoutMs`; returns 0 at once when the process has ended or there
/// is no X display.
std::uint32_t FindProcessWindow(pid_t pid, int timeoutMs = 5000);

/// Moves the process's window by (dx, dy) pixels, keeping its size and stacking; nothing when
/// it has no window.
void OffsetProcessWindow(pid_t pid, int dx, int dy, int timeoutMs = 5000);

/// The window's position relative to the root window; false when there is none.
bool WindowPosition(std::uint32_t window, int& x, int& y);

}  // namespace korvo::ui
