#include "platform/vcl/tests/private_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace vcl::xt {
namespace {

std::vector<std::string> EnvironmentWith(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  return env;
}

// Starts `argv` with `env`, its output thrown away; 0 when it cannot start.
pid_t Spawn(const std::vector<const char*>& argv, const std::vector<std::string>& env, int keepFd = -1) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  (void)keepFd;  // inherited as it is: posix_spawn keeps descriptors without close-on-exec
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// Reads of another program's windows race with that program: a window may
// be gone by the time it is read. Such an error is the read's answer
// ("nothing there"), not a reason for Xlib to end the test, so the reads
// run under a handler that ignores errors, put back afterwards.
class IgnoreErrors {
 public:
  explicit IgnoreErrors(Display* d) : d_(d) {
    if (d_) XSync(d_, False);
    old_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~IgnoreErrors() {
    if (d_) XSync(d_, False);
    XSetErrorHandler(old_);
  }

 private:
  Display* d_;
  XErrorHandler old_;
};

void Stop(pid_t& pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

// The property's values as 32-bit items (Xlib hands them as longs).
std::vector<unsigned long> Longs(Display* d, Window w, const char* name, Atom type) {
  std::vector<unsigned long> out;
  if (!d) return out;
  IgnoreErrors quiet(d);
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 16, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

}  // namespace

PrivateDisplay::PrivateDisplay(bool windowManager, const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = "no pipe for the display number";
    return;
  }
  std::string fd = std::to_string(fds[1]);
  server_ =
      Spawn({"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr},
            EnvironmentWith(""));
  close(fds[1]);
  std::string number;
  char c;
  while (server_ && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!server_ || number.empty()) {
    error_ = "Xvfb could not start (scripts/deps.sh installs it)";
    return;
  }
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) {
    error_ = "cannot open the private display " + name_;
    return;
  }
  if (!windowManager) return;
  manager_ = Spawn({"openbox", "--sm-disable", nullptr}, EnvironmentWith(name_));
  if (!manager_) {
    error_ = "openbox could not start (scripts/deps.sh installs it)";
    return;
  }
  // The manager has taken the screen once it manages a window mapped now:
  // its check window and its (empty) list of windows come earlier, before
  // it redirects the windows that map, and one mapped then is never
  // managed. So a window of our own is mapped until it is listed, then goes.
  Window root = DefaultRootWindow(display_);
  Window probe = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
  auto listed = [&] {
    for (unsigned long w : Stacking())
      if (w == probe) return true;
    return false;
  };
  bool taken = false;
  for (int tries = 0; tries < 50 && !taken; ++tries) {
    XMapWindow(display_, probe);
    XSync(display_, False);
    taken = WaitFor(listed, 200);
    if (!taken) {
      XUnmapWindow(display_, probe);
      XSync(display_, False);
    }
  }
  XDestroyWindow(display_, probe);
  XSync(display_, False);
  if (!taken || !WaitFor([&] { return !listed(); }, 5000))
    error_ = "openbox did not take the display " + name_;
}

PrivateDisplay::~PrivateDisplay() {
  Stop(manager_, SIGTERM);
  if (display_) XCloseDisplay(display_);
  Stop(server_, SIGTERM);
}

std::vector<std::string> PrivateDisplay::Environment() const { return EnvironmentWith(name_); }

void PrivateDisplay::Key(const char* keysym, const char* modifier) const {
  if (!display_) return;
  auto press = [&](const char* name, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(name)), down, CurrentTime);
  };
  if (modifier) press(modifier, true);
  press(keysym, true);
  press(keysym, false);
  if (modifier) press(modifier, false);
  XSync(display_, False);
}

pid_t PrivateDisplay::StartProgram(const std::string& program, const std::vector<std::string>& args) const {
  std::vector<std::string> env;
  for (const std::string& e : Environment())
    if (e.rfind("QARN_BACKEND=", 0) != 0) env.push_back(e);
  std::vector<const char*> argv = {program.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return Spawn(argv, env);
}

void PrivateDisplay::KillServer() {
  // Our own connection goes first: Xlib ends the process when a connection
  // it reads from breaks.
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  Stop(server_, SIGKILL);
  Stop(manager_, SIGKILL);
}

std::vector<unsigned long> PrivateDisplay::Stacking() const {
  if (!display_) return {};
  XSync(display_, False);
  return Longs(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

unsigned long PrivateDisplay::ActiveWindow() const {
  if (!display_) return 0;
  XSync(display_, False);
  auto v = Longs(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return v.empty() ? 0 : v[0];
}

unsigned long PrivateDisplay::FocusWindow() const {
  if (!display_) return 0;
  std::vector<unsigned long> managed = Stacking();
  IgnoreErrors quiet(display_);
  Window focus;
  int revert;
  XGetInputFocus(display_, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  // The focus may sit on a child of the client window, or on the frame the
  // manager drew around it: walk up to the managed window.
  for (Window w = focus; w;) {
    for (unsigned long m : managed)
      if (m == w) return w;
    Window root, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == root) {
      // A frame: its managed window is a descendant.
      for (unsigned long m : managed) {
        for (Window up = m; up && up != root;) {
          if (up == w) return m;
          Window r, p;
          Window* ch = nullptr;
          unsigned int k = 0;
          if (!XQueryTree(display_, up, &r, &p, &ch, &k)) break;
          if (ch) XFree(ch);
          up = p;
        }
      }
      break;
    }
    w = parent;
  }
  return 0;
}

std::string PrivateDisplay::Title(unsigned long window) const {
  if (!display_) return {};
  IgnoreErrors quiet(display_);
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(display_, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name) title = name;
    if (name) XFree(name);
  }
  return title;
}

unsigned long PrivateDisplay::FindWindow(const std::string& part) const {
  for (unsigned long w : Stacking())
    if (Title(w).find(part) != std::string::npos) return w;
  return 0;
}

unsigned long PrivateDisplay::TransientFor(unsigned long window) const {
  if (!display_) return 0;
  IgnoreErrors quiet(display_);
  Window owner = 0;
  if (!XGetTransientForHint(display_, window, &owner)) return 0;
  return owner;
}

PrivateDisplay::Picture PrivateDisplay::Grab(unsigned long window) const {
  Picture picture;
  if (!display_) return picture;
  IgnoreErrors quiet(display_);
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, window, &a) || a.map_state != IsViewable) return picture;
  XImage* image = XGetImage(display_, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = a.width;
  picture.height = a.height;
  picture.pixels.reserve(static_cast<size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) picture.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return picture;
}

void PrivateDisplay::Pause(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace vcl::xt
