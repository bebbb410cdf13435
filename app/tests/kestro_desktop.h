// kestro on a desktop of its own: a private X server with a window manager,
// the program started on it with a file for a microphone, driven with XTest
// over the test's own connection, its windows read as the manager stacks
// and focuses them. For the tests of stacking and focus, and of the display
// killed under a recording. It speaks Xlib: include it last in a test file.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tests/kestro_support.h"
#include "framework/tests/web_site.h"
#include "platform/vcl/tests/private_display.h"
#include "platform/vcl/tests/x11_support.h"
#include "platform/vcl/tests/x11_support_impl.h"

namespace qarnapp::test {

// The test's own connection to the screen, for its input and its reading;
// null with why set when there is none.
inline _XDisplay* OpenInput(const vcl::xt::PrivateDisplay& screen, std::string& why) {
  if (!screen.Ok()) {
    why = screen.Error();
    return nullptr;
  }
  // A window that goes while it is read (a box closing) is no failure:
  // Xlib's own handler would end the test.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  _XDisplay* d = XOpenDisplay(screen.Name().c_str());
  if (!d) why = "no connection to " + screen.Name();
  return d;
}

class KestroDesktop {
 public:
  // Where the lessons go, the microphone's file; nothing runs yet. The
  // program is the one built beside the test, or another build to compare
  // with.
  explicit KestroDesktop(const qarnbase::test::TempDir& dir, std::string program = KESTRO_PROGRAM)
      : dir_(dir), program_(std::move(program)) {}
  ~KestroDesktop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_) XCloseDisplay(input_);
  }
  KestroDesktop(const KestroDesktop&) = delete;
  KestroDesktop& operator=(const KestroDesktop&) = delete;

  // Starts the server, the window manager and kestro on them; true once
  // the main window shows and the program has asked for its lesson list.
  bool Start(std::string& why) {
    if (!(input_ = OpenInput(screen_, why))) return false;
    std::vector<std::string> env = {
        "APPDATA=" + dir_.Path("appdata"), "XDG_CONFIG_HOME=" + dir_.Path("config"),
        "QARN_AUDIO_INPUT=" + dir_.Path("mic.wav"), "QARN_AUDIO_OUTPUT=" + dir_.Path("speaker.wav")};
    for (const std::string& e : screen_.Environment())
      if (e.rfind("APPDATA=", 0) != 0 && e.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
          e.rfind("QARN_AUDIO_", 0) != 0 && e.rfind("QARN_BACKEND=", 0) != 0)
        env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string siteArg = "-site=" + site_.Address();
    char* argv[] = {program_.data(), siteArg.data(), nullptr};
    if (posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
      why = "kestro did not start: " + program_;
      return false;
    }
    if (!screen_.WaitFor([&] { return (main_ = screen_.FindWindow("Kestro di Qarn")) != 0; }, 30000)) {
      why = "the main window did not show";
      return false;
    }
    if (!screen_.WaitFor([&] { return !site_.Requests().empty(); }, 30000)) {
      why = "the lesson list was never asked for";
      return false;
    }
    // The tree is drawn from the list once read.
    Pause(500);
    return true;
  }

  // The managed window titled exactly title, 0 for none.
  unsigned long Titled(const std::string& title) const {
    for (unsigned long w : screen_.Stacking())
      if (screen_.Title(w) == title) return w;
    return 0;
  }
  unsigned long WaitForTitled(const std::string& title, int limitMs = 15000) const {
    unsigned long w = 0;
    screen_.WaitFor([&] { return (w = Titled(title)) != 0; }, limitMs);
    return w;
  }
  // The window's place in the stacking order from the bottom; -1 when not
  // stacked.
  int Level(unsigned long window) const {
    const std::vector<unsigned long> s = screen_.Stacking();
    auto it = std::find(s.begin(), s.end(), window);
    return it == s.end() ? -1 : static_cast<int>(it - s.begin());
  }

  // A click at a point of the main window's client area.
  void ClickMain(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(input_, main_, DefaultRootWindow(input_), x, y, &rootX, &rootY, &child);
    vcl::xt::MoveTo(input_, rootX, rootY);
    vcl::xt::Button(input_, 1, true);
    vcl::xt::Button(input_, 1, false);
    XSync(input_, False);
  }
  // A click on the title bar the window manager gave a window, as a person
  // takes a window to move it: the window gets the focus.
  void ClickTitle(unsigned long window) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(input_, window, DefaultRootWindow(input_), 40, 0, &rootX, &rootY, &child);
    vcl::xt::MoveTo(input_, rootX, rootY - 8);
    vcl::xt::Button(input_, 1, true);
    vcl::xt::Button(input_, 1, false);
    XSync(input_, False);
  }
  // The record button of the tool bar (the fourth button).
  void ClickRegistra() { ClickMain(4 + 3 * 71 + 35, 60); }
  // The stop button of the tool bar (the third).
  void ClickStop() { ClickMain(4 + 2 * 71 + 35, 60); }
  // A key pressed where the keyboard focus is, as a person types it.
  void Key(const char* key) {
    vcl::xt::Key(input_, key);
    XSync(input_, False);
  }

  // The key, where the keyboard focus is, until the window titled title
  // has gone: a key that reached the box before the program was ready for
  // it is pressed again after patienceMs. Whether it went. The first key
  // waits for the box to show and take the focus: pressed before, it would
  // reach the main window (Return on its Registra button asks again).
  bool AnswerWith(const char* key, const std::string& title, int patienceMs = 3000) {
    const unsigned long box = WaitForTitled(title);
    if (box) screen_.WaitFor([&] { return screen_.FocusWindow() == box; });
    for (int attempt = 0; attempt < 4; ++attempt) {
      Key(key);
      if (screen_.WaitFor([&] { return Titled(title) == 0; }, patienceMs)) return true;
    }
    return false;
  }

  // The first recording: the frame and its message, answered with Return;
  // then Registra again and the save dialog, answered with Return; true
  // once the sound is being taken. A program that takes long to start its
  // recording (a long file for a microphone, read whole) is given
  // patienceMs before Return is pressed again: a second Return would reach
  // the record button and stop the recording.
  bool StartRecording(std::string& why, int patienceMs = 3000) {
    auto fail = [&](const char* text) {
      why = text;
      return false;
    };
    ClickRegistra();
    const unsigned long box = WaitForTitled("Kestro");
    if (!box) return fail("no message after Registra");
    screen_.WaitFor([&] { return screen_.FocusWindow() == box; });
    if (!AnswerWith("Return", "Kestro")) return fail("the message stayed");
    return StartNextRecording(why, patienceMs);
  }
  // A recording once the frame is placed: Registra and the save dialog,
  // answered with Return; true once the sound is being taken.
  bool StartNextRecording(std::string& why, int patienceMs = 3000) {
    auto fail = [&](const char* text) {
      why = text;
      return false;
    };
    auto starts = [&] {
      const std::string log = FileBytes(dir_.Path("speaker.wav.log"));
      size_t count = 0;
      for (size_t at = log.find("\trecord\t"); at != std::string::npos; at = log.find("\trecord\t", at + 1))
        ++count;
      return count;
    };
    const size_t before = starts();
    ClickRegistra();
    const unsigned long save = WaitForTitled("Salva lezione \"kestro\"");
    if (!save) {
      why = "no save dialog after Registra; the windows:";
      for (unsigned long w : screen_.Stacking()) why += " \"" + screen_.Title(w) + "\"";
      return false;
    }
    screen_.WaitFor([&] { return screen_.FocusWindow() == save; });
    if (!AnswerWith("Return", "Salva lezione \"kestro\"", patienceMs)) return fail("the save dialog stayed");
    if (!screen_.WaitFor([&] { return starts() > before; }, 15000))
      return fail("the recording did not start");
    return true;
  }

  // Kills the display pauseMs into the recording, and waits for the
  // program to end; what went wrong, empty when it ended by itself (not by
  // a signal) and left one whole lesson and no working file.
  std::string KillTheDisplay(int pauseMs) {
    Pause(pauseMs);
    // This test's own connection goes first: Xlib ends a process whose
    // connection breaks.
    XCloseDisplay(input_);
    input_ = nullptr;
    screen_.KillServer();
    const int status = WaitForEnd(60000);
    if (status == -1) return "kestro still ran after its display died";
    if (!WIFEXITED(status)) return "kestro ended by signal " + std::to_string(WTERMSIG(status));
    if (!Recorded(".recording").empty()) return "a working file was left: " + Recorded(".recording")[0];
    const std::vector<std::string> lessons = Recorded(".dat");
    if (lessons.size() != 1) return std::to_string(lessons.size()) + " lessons were saved";
    std::vector<FrameRow> rows = ReadLesson(lessons[0].c_str());
    // The sound row first, then the pictures taken before the end.
    if (rows.size() < 2 || rows[0].type != "wav")
      return "the lesson saved has " + std::to_string(rows.size()) + " rows, the first " +
             (rows.empty() ? std::string("none") : rows[0].type);
    return "";
  }

  // Waits up to limitMs for the program to end; its wait status, or -1
  // when it was still running (it is killed then).
  int WaitForEnd(int limitMs) {
    int status = 0;
    for (int waited = 0; waited < limitMs; waited += 20) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return status;
      }
      Pause(20);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    return -1;
  }

  // The lesson files (".dat") and the leftovers of a recording
  // (".recording") in the recordings folder.
  std::vector<std::string> Recorded(const std::string& extension) const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator(dir_.Path("appdata/QARN/Kestro/Le mie lezioni"), ec))
      if (e.path().extension() == extension) found.push_back(e.path().string());
    return found;
  }

  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  vcl::xt::PrivateDisplay& Screen() { return screen_; }
  // The web site the program was started on.
  WebSite& Site() { return site_; }
  // The test's own connection to the display.
  _XDisplay* Input() const { return input_; }
  unsigned long Main() const { return main_; }
  pid_t Pid() const { return pid_; }

 private:
  const qarnbase::test::TempDir& dir_;
  std::string program_;
  vcl::xt::PrivateDisplay screen_;
  WebSite site_;
  _XDisplay* input_ = nullptr;
  pid_t pid_ = 0;
  unsigned long main_ = 0;
};

}  // namespace qarnapp::test
