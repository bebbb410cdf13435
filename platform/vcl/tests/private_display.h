// An X server of a test's own, with a window manager on it where the test
// needs one: what a person's desktop has and a bare Xvfb lacks (stacking,
// focus given on mapping, frames around windows). Tests that read stacking
// or focus, or kill the display under a program, start one of these instead
// of using the shared server that the x11 tests run under.
//
// The server is Xvfb on a display number it picks itself (-displayfd), so
// tests may run side by side; the window manager is openbox. Nothing here
// changes the process's DISPLAY: a test passes Name() to the program it
// starts, or sets DISPLAY itself. Not thread-safe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct _XDisplay;

namespace vcl::xt {

class PrivateDisplay {
 public:
  // Starts the server at `screen` (WIDTHxHEIGHTxDEPTH) and, when asked, the
  // window manager, and waits until the manager has taken the screen. On
  // failure Ok() is false and Error() says why.
  explicit PrivateDisplay(bool windowManager = true, const std::string& screen = "1280x1024x24");
  // Ends the window manager and the server.
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }
  // The environment of the calling process with DISPLAY set to this server,
  // for a program started with posix_spawn or execve.
  std::vector<std::string> Environment() const;

  // Starts a program with its arguments on this server, as a person would:
  // the environment less any QARN_BACKEND, its output thrown away. Its
  // process id, 0 when it cannot start; the caller waits for it.
  pid_t StartProgram(const std::string& program, const std::vector<std::string>& args) const;

  // Presses and lets go the key of a key symbol ("Down", "q") through
  // XTest, with a modifier ("Control_L") held when one is named.
  void Key(const char* keysym, const char* modifier = nullptr) const;

  // The window manager's process, 0 without one: a test may hold it up
  // (SIGSTOP) as a busy machine does.
  pid_t ManagerPid() const { return manager_; }

  // Kills the server at once, as when a display dies under its programs.
  void KillServer();

  // The managed top-level windows from bottom to top, as the window manager
  // stacks them (_NET_CLIENT_LIST_STACKING); empty without a manager.
  std::vector<unsigned long> Stacking() const;
  // The window the manager says is active (_NET_ACTIVE_WINDOW), 0 for none.
  unsigned long ActiveWindow() const;
  // The top-level client window that holds the keyboard focus, 0 for none:
  // the focus window itself or the managed window that contains it.
  unsigned long FocusWindow() const;
  // The first managed window whose title (_NET_WM_NAME, else WM_NAME)
  // contains `part`, 0 for none.
  unsigned long FindWindow(const std::string& part) const;
  // The window's title as the window manager reads it.
  std::string Title(unsigned long window) const;
  // The window this one is transient for (WM_TRANSIENT_FOR), 0 for none.
  unsigned long TransientFor(unsigned long window) const;
  // What a window shows, as a person sees it: 0xRRGGBB pixels row by row.
  struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  };
  // The window's pixels; empty when it cannot be read (not mapped, gone).
  Picture Grab(unsigned long window) const;
  // Waits up to `limitMs` for `done` to hold, polling.
  template <class F>
  bool WaitFor(F done, int limitMs = 5000) const;

 private:
  static void Pause(int ms);
  pid_t server_ = 0;
  pid_t manager_ = 0;
  std::string name_;
  std::string error_;
  _XDisplay* display_ = nullptr;  // this object's own connection, for reading
};

template <class F>
bool PrivateDisplay::WaitFor(F done, int limitMs) const {
  for (int waited = 0; !done(); waited += 20) {
    if (waited >= limitMs) return false;
    Pause(20);
  }
  return true;
}

}  // namespace vcl::xt
