// The X server going away under a running program: the program ends at
// once, as when its main window is closed (its closing handlers run, a
// question asked on the way ends unanswered), and leaves without hanging.
// The program runs in a child process on an X server of its own, which it
// kills while its loop waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/vcl/event_loop.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_backend.h"

extern char** environ;

namespace vcl {
namespace {

// An X server of its own on a free display: its process, and DISPLAY set
// to it. 0 when none could be started.
pid_t StartServer() {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                        "640x480x24", "-nolisten",  "tcp",      nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return 0;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

// Exits 0 when the program ended as it should; another status says what
// went wrong; a hang ends by the alarm.
// The program's start on a server of its own: the alarm that ends a hang,
// the server (its process in server), the application and its main form.
// The alarm guards against a hang only: the whole run takes about a second
// on a quiet machine, and several on a busy one (an X server started, the
// checked build's windows made and closed).
TForm* StartOnOwnServer(pid_t& server) {
  alarm(60);
  unsetenv("QARN_BACKEND");
  server = StartServer();
  if (!server) std::exit(20);
  Application->Initialize();
  if (std::string(Backend().Name()) != "x11") std::exit(21);
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(20, 20, 200, 100);
  return form;
}

[[noreturn]] void LoseTheDisplayWhileRunning() {
  pid_t server = 0;
  TForm* form = StartOnOwnServer(server);
  bool closed = false;
  int answer = -1;
  // Closing asks first, as a program with unsaved work does; the box is a
  // window on the dead display.
  form->OnCloseQuery = [&](TObject*, bool&) {
    answer = Application->MessageBox("Salvo le modifiche?", "Prova", MB_YESNO | MB_ICONQUESTION);
  };
  form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  TTimer killer(nullptr);
  killer.SetInterval(300);
  long long killed = 0;
  killer.OnTimer = [&](TObject*) {
    killer.SetEnabled(false);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    killed = loop::NowMs();
  };
  form->Show();
  Application->Run();
  long long took = loop::NowMs() - killed;
  if (!killed) std::exit(22);
  if (!closed) std::exit(23);
  if (answer == IDYES) std::exit(24);
  // The fault this guards against spun for ever on the dead connection's
  // lock; leaving takes about 250 ms of CPU in the checked build, and 1.1 to
  // 1.6 s of wall time at a load of five times the cores. Ten seconds tell a
  // spin from a slow machine.
  if (took > 10000) std::exit(25);
  // The destructors that run at exit (the application's, with the form)
  // must not wait on the dead connection either.
  std::exit(0);
}

// Writes after the display went away: to the display, and to any other
// peer that has gone. Each must fail (the display is then lost), never end
// the process with SIGPIPE (status 141, nothing saved).
[[noreturn]] void WriteToTheDeadDisplay() {
  pid_t server = 0;
  TForm* form = StartOnOwnServer(server);
  form->Show();
  Application->ProcessMessages();
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  for (int i = 0; i < 5; ++i) {
    form->SetCaption(("dopo " + std::to_string(i)).c_str());
    Application->ProcessMessages();
  }
  if (!x11::ConnectionLost()) std::exit(26);
  // Any other peer gone, as a pipe nobody reads: the write fails, the
  // program lives on.
  int fds[2];
  if (pipe(fds) != 0) std::exit(27);
  close(fds[0]);
  if (write(fds[1], "x", 1) != -1 || errno != EPIPE) std::exit(28);
  std::exit(0);
}

TEST(LostDisplay, AWriteToTheDeadDisplayIsAnErrorNotASignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteToTheDeadDisplay(), ::testing::ExitedWithCode(0), "la connessione allo schermo .* persa");
}

TEST(LostDisplay, TheProgramEndsAsWhenClosedAndLeavesAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoseTheDisplayWhileRunning(), ::testing::ExitedWithCode(0),
              "la connessione allo schermo .* persa");
}

}  // namespace
}  // namespace vcl
