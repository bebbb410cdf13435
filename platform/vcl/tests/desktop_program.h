// A program of the project run as a person runs it: started on a display of
// the test's own with a window manager, its window found by its title and
// given the keyboard, keys typed into it with XTest. Ended (killed) when the
// object goes unless the test waited for it to end itself.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/tests/private_display.h"

namespace vcl::xt {

class DesktopProgram {
 public:
  ~DesktopProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts program with args and waits for its window, whose title holds
  // titlePart, to have the keyboard.
  testing::AssertionResult Start(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& titlePart) {
    if (!screen_.Ok()) return testing::AssertionFailure() << screen_.Error();
    pid_ = screen_.StartProgram(program, args);
    if (pid_ <= 0) return testing::AssertionFailure() << program << " did not start";
    if (!screen_.WaitFor([&] { return (window_ = screen_.FindWindow(titlePart)) != 0; }, 30000))
      return testing::AssertionFailure() << "no window \"" << titlePart << "\"";
    if (!screen_.WaitFor([&] { return screen_.FocusWindow() == window_; }, 10000))
      return testing::AssertionFailure() << "the window has no keyboard";
    return testing::AssertionSuccess();
  }
  // A key, with a modifier held (as "Control_L") when one is named.
  void Key(const char* keysym, const char* modifier = nullptr) { screen_.Key(keysym, modifier); }
  // Waits until the program has used no CPU for 0.3 s (10 s at most): a
  // person's next key comes once the last one's work is seen done.
  void WaitIdle() {
    auto cpu = [&] {
      long long ns = 0;
      std::ifstream("/proc/" + std::to_string(pid_) + "/schedstat") >> ns;
      return ns;
    };
    long long last = cpu();
    for (int still = 0, tries = 0; still < 3 && tries < 100; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long long now = cpu();
      still = now - last < 1000000 ? still + 1 : 0;
      last = now;
    }
  }
  // Waits up to limitMs for the program to end; its exit status, -1 when
  // it is still running.
  int WaitForEnd(int limitMs) {
    int status = -1;
    if (!screen_.WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limitMs)) return -1;
    pid_ = 0;
    return status;
  }

  PrivateDisplay& Screen() { return screen_; }
  pid_t Pid() const { return pid_; }
  unsigned long Window() const { return window_; }

 private:
  PrivateDisplay screen_;
  pid_t pid_ = 0;
  unsigned long window_ = 0;
};

}  // namespace vcl::xt
