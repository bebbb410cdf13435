// The lesson program end to end on an X server: started, worked with XTest, its files checked.
//
// kestro runs against a web site on loopback: it downloads a listed lesson
// and plays it, records a window this test draws through the capture
// window, and plays that back; the files and the timeline of the
// file-backed speaker tell what happened.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/kestro_support.h"
#include "framework/tests/web_site.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/x11_support.h"

extern char** environ;

namespace qarnapp::test {
namespace {

using namespace vcl;

// A top-level window of the server: its id and its place on the screen.
struct TopWindow {
  unsigned long id = 0;
  TRect bounds;
};

// The shown top-level window titled title (with prefix: whose title
// begins with it), if any.
TopWindow FindWindow(_XDisplay* d, const std::string& title, bool prefix = false);
// The functions the window's Motif hints offer the window manager (-1:
// no hints).
long MotifFunctions(_XDisplay* d, unsigned long window);

class KestroProgram : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    WriteTone(dir.Path("mic.wav"), 30000);
    WriteTone(dir.Path("tone.wav"), 1500, 8000);
  }
  void TearDown() override {
    if (pid_ > 0) {
      if (TopWindow main = FindWindow(display, "Kestro di Qarn", /*prefix=*/true); main.id)
        xt::AskToClose(display, main.id);
      // The program ends when its window closes; it is stopped otherwise.
      int status = 0;
      bool ended = false;
      for (int i = 0; i < 500 && !ended; ++i) {
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended) Settle();
      }
      if (!ended) {
        ADD_FAILURE() << "kestro did not end when its window was closed";
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      } else {
        // A fault on the way out (a sanitizer's report, a crash) is a
        // failure too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "kestro ended with status " << status;
      }
    }
    X11Fixture::TearDown();
  }

  void Start() {
    std::vector<std::string> env = {"APPDATA=" + dir.Path("appdata"), "XDG_CONFIG_HOME=" + dir.Path("config"),
                                    "QARN_AUDIO_INPUT=" + dir.Path("mic.wav"),
                                    "QARN_AUDIO_OUTPUT=" + dir.Path("speaker.wav")};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("APPDATA=", 0) != 0 && std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0 &&
          std::string(*e).rfind("QARN_AUDIO_", 0) != 0 && std::string(*e).rfind("QARN_BACKEND=", 0) != 0)
        env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string site_arg = "-site=" + site.Address();
    char* argv[] = {const_cast<char*>(KESTRO_PROGRAM), site_arg.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, KESTRO_PROGRAM, nullptr, nullptr, argv, envp.data()), 0);
    ASSERT_TRUE(RunUntil(
        [&] { return (main_ = FindWindow(display, "Kestro di Qarn", /*prefix=*/true)).id != 0; }, 15000))
        << "the main window did not show";
    // Ready once it has read the lesson list and drawn the tree from it.
    ASSERT_TRUE(RunUntil([&] { return !site.Requests().empty(); }, 15000)) << "the list was never asked for";
    ASSERT_TRUE(RunUntil([&] { return TreeShown(); }, 15000)) << "the lesson tree did not show";
    Settle();
  }
  // Whether the first row of the lesson tree shows its folder.
  bool TreeShown() {
    TBitmap shot;
    CaptureScreen(
        TRect(main_.bounds.Left + 4, main_.bounds.Top + 120, main_.bounds.Left + 80, main_.bounds.Top + 170),
        shot);
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x)
        if (GetRValue(PixelOf(shot, x, y)) > 200 && GetBValue(PixelOf(shot, x, y)) < 100) return true;
    return false;
  }
  std::string Lessons(const std::string& path = "") const { return dir.Path("appdata/QARN/Kestro/" + path); }
  std::string SpeakerLog() const { return FileBytes(dir.Path("speaker.wav.log")); }
  // Runs until the program wrote the file, and a little more.
  bool WaitForFile(const std::string& path, int limitMs) {
    return RunUntil([&] { return std::filesystem::exists(path); }, limitMs);
  }
  // A point of the main window's client area.
  void ClickMain(int x, int y) {
    ClickAt(main_.bounds.Left + x, main_.bounds.Top + y);
    Settle();
  }
  void KeyToMain(const char* key) {
    xt::Focus(display, main_.id);
    xt::Key(display, key);
    Settle();
  }
  // Answers the box or dialog titled title with Return.
  void Confirm(const std::string& title, int limitMs = 10000) {
    TopWindow box;
    ASSERT_TRUE(RunUntil([&] { return (box = FindWindow(display, title)).id != 0; }, limitMs))
        << "no window titled " << title;
    Settle();
    // A key that reaches the box before it took the focus is pressed again.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
      xt::Focus(display, box.id);
      xt::Key(display, "Return");
      closed = RunUntil([&] { return FindWindow(display, title).id == 0; }, 2000);
    }
    ASSERT_TRUE(closed) << title << " stayed open";
    Settle();
  }
  // Points of the tool bar: the buttons lie 71 pixels apart from 4, below
  // the menu bar; separators are a third of a button.
  static constexpr int kBarY = 60;
  static int ButtonX(int buttons, int separators) { return 4 + buttons * 71 + separators * 23 + 35; }

  qarnbase::test::TempDir dir{"qarn_kestro_x11"};
  WebSite site;
  pid_t pid_ = 0;
  TopWindow main_;
};

TEST_F(KestroProgram, DownloadsPlaysRecordsAndPlaysBack) {
  WriteLesson(
      dir.LibPath("served.dat"),
      {{.timer = 0, .type = "wav", .bytes = FileBytes(dir.Path("tone.wav")), .packed = true, .linked = -1},
       {.timer = 1, .type = "mou", .linked = -1, .mouseX = 5, .mouseY = 5},
       {.timer = 300,
        .type = "jpg",
        .bytes = JpegOf(200, 150, clGreen),
        .packed = true,
        .linked = 2,
        .mouseX = 40,
        .mouseY = 30}});
  site.Put("/lessons/Corso/Prima.dat", FileBytes(dir.Path("served.dat")));
  site.Put("/download/kestro/list.002.txt", "#kestro#\r\n@Corso\r\nPrima.dat\r\n");
  Start();

  // The listed lesson: selected with the keys, downloaded by F9, played by
  // the next F9.
  ClickMain(140, main_.bounds.Height() - 60);
  KeyToMain("Home");
  KeyToMain("Down");
  KeyToMain("F9");
  ASSERT_TRUE(WaitForFile(Lessons("Corso/Prima.dat"), 10000));
  EXPECT_EQ(FileBytes(Lessons("Corso/Prima.dat")), FileBytes(dir.Path("served.dat")));
  KeyToMain("F9");
  ASSERT_TRUE(RunUntil([&] { return SpeakerLog().find("close") != std::string::npos; }, 10000))
      << SpeakerLog();
  EXPECT_NE(SpeakerLog().find("play\t0"), std::string::npos) << SpeakerLog();

  // The first record command shows the capture window and says so.
  ClickMain(ButtonX(3, 0), kBarY);
  TopWindow web;
  ASSERT_TRUE(RunUntil([&] { return (web = FindWindow(display, "Kestro WEB")).id != 0; }, 5000));
  // Moved and sized, with no button to close or minimise it.
  EXPECT_EQ(MotifFunctions(display, web.id), 2 | 4);
  Confirm("Kestro");
  // A window of this test under the capture window, and the second record
  // command, saved under the name offered.
  TForm* drawn = NewForm(web.bounds.Left + 100, web.bounds.Top + 300, 300, 200, clBlue);
  auto* red = new TPanel(drawn);
  red->SetParent(drawn);
  red->SetBevelOuter(bvNone);
  red->SetAlign(alLeft);
  red->SetWidth(150);
  red->SetColor(clRed);
  ShowAndSettle(drawn);
  ClickMain(ButtonX(3, 0), kBarY);
  Confirm("Salva lezione \"kestro\"");
  const std::string recordings = Lessons("Le mie lezioni");
  ASSERT_TRUE(std::filesystem::exists(recordings));
  // The sound is taken from here on: what follows lasts long enough for the
  // length the lesson's sound is checked for, however late the capture began.
  ASSERT_TRUE(RunUntil([&] { return SpeakerLog().find("record") != std::string::npos; }, 5000));
  Settle();
  // Pointer moves and a click over the drawn window while recording.
  for (int i = 0; i < 10; ++i) {
    MoveTo(web.bounds.Left + 120 + i * 20, web.bounds.Top + 350);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Settle();
  }
  // Held longer than a tick of the recorder.
  MoveTo(web.bounds.Left + 330, web.bounds.Top + 350);
  Button(1, /*down=*/true);
  RunUntil([] { return false; }, 500);
  Button(1, /*down=*/false);
  Settle();
  KeyToMain("F7");
  std::string recorded;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator(recordings))
          if (e.path().extension() == ".dat") recorded = e.path().string();
        return !recorded.empty();
      },
      10000));
  std::vector<FrameRow> rows = ReadLesson(recorded.c_str());
  // The sound, then pictures and pointer rows, one or more a tick: how many
  // ticks fall in the second and a half depends on the machine's load, so
  // the rows are checked for what they hold rather than counted.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, "wav");
  EXPECT_GE(SoundMs(rows[0].bytes), 900);
  // The pictures show the drawn window where it lay in the capture window.
  const FrameRow* picture = nullptr;
  for (const FrameRow& r : rows)
    if (r.type == "jpg" && !r.bytes.empty()) picture = &r;
  ASSERT_NE(picture, nullptr);
  const int dx = drawn->Left() - web.bounds.Left, dy = drawn->Top() - web.bounds.Top;
  EXPECT_TRUE(Near(JpegPixel(picture->bytes, dx + 50, dy + 100), clRed));
  EXPECT_TRUE(Near(JpegPixel(picture->bytes, dx + 250, dy + 100), clBlue));
  bool clicked = false;
  for (const FrameRow& r : rows) clicked = clicked || (r.flags & 1);
  EXPECT_TRUE(clicked);

  // Played back: the list is read again and the new lesson chosen.
  const size_t plays = SpeakerLog().rfind("play");
  ClickMain(ButtonX(5, 2), kBarY);
  ClickMain(140, main_.bounds.Height() - 60);
  KeyToMain("End");
  KeyToMain("F9");
  ASSERT_TRUE(RunUntil(
      [&] {
        return SpeakerLog().rfind("play") > plays && SpeakerLog().rfind("close") > SpeakerLog().rfind("play");
      },
      15000))
      << SpeakerLog();
}

// Play, F8, a click on the time strip: the lesson stays paused at the place
// clicked until F8 goes on from there, and the tree stays in sight.
TEST_F(KestroProgram, SeekingWhilePausedStaysPaused) {
  WriteTone(dir.Path("long.wav"), 3000);
  std::filesystem::create_directories(Lessons("Corso"));
  WriteLesson(
      Lessons("Corso/Lunga.dat").c_str(),
      {{.timer = 0, .type = "wav", .bytes = FileBytes(dir.Path("long.wav")), .packed = true, .linked = -1},
       {.timer = 1, .type = "mou", .linked = -1},
       {.timer = 200, .type = "jpg", .bytes = JpegOf(200, 150, clRed), .packed = true, .linked = 2},
       {.timer = 2000, .type = "jpg", .bytes = JpegOf(200, 150, clBlue), .packed = true, .linked = 3},
       {.timer = 2800, .type = "jpg", .linked = 3}});
  site.Put("/download/kestro/list.002.txt", "#kestro#\r\n");
  Start();
  auto after = [&](const std::string& event, size_t from) { return SpeakerLog().find(event, from); };
  ClickMain(140, main_.bounds.Height() - 60);
  KeyToMain("Home");
  KeyToMain("Down");
  KeyToMain("F9");
  ASSERT_TRUE(RunUntil([&] { return after("play\t0", 0) != std::string::npos; }, 10000)) << SpeakerLog();
  KeyToMain("F8");
  ASSERT_TRUE(RunUntil([&] { return after("pause", 0) != std::string::npos; }, 5000)) << SpeakerLog();
  // The strip lies above the status line at the window's foot, right of
  // the tree (284 pixels, which it keeps while the lesson plays) and the
  // splitter.
  const int stripLeft = 284 + 5, stripWidth = main_.bounds.Width() - stripLeft;
  const size_t paused = SpeakerLog().size();
  ClickMain(stripLeft + stripWidth * 2 / 3, main_.bounds.Height() - 30);
  ASSERT_TRUE(RunUntil([&] { return after("seek", paused) != std::string::npos; }, 5000)) << SpeakerLog();
  RunUntil([] { return false; }, 800);
  EXPECT_EQ(after("play", paused), std::string::npos) << SpeakerLog();
  KeyToMain("F8");
  ASSERT_TRUE(RunUntil([&] { return after("play\t", paused) != std::string::npos; }, 5000)) << SpeakerLog();
  const size_t resumed = after("play\t", paused);
  EXPECT_NEAR(std::atoi(SpeakerLog().c_str() + resumed + 5), 2800 * 2 / 3, 150) << SpeakerLog();
  ASSERT_TRUE(RunUntil([&] { return after("close", resumed) != std::string::npos; }, 10000)) << SpeakerLog();
  EXPECT_TRUE(RunUntil([&] { return TreeShown(); }, 5000)) << "the lesson tree stayed aside";
}

}  // namespace
}  // namespace qarnapp::test

#include "platform/vcl/tests/x11_support_impl.h"

namespace qarnapp::test {
namespace {

TopWindow FindWindow(_XDisplay* d, const std::string& title, bool prefix) {
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  TopWindow found;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count && !found.id; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    const std::string shown = vcl::xt::Title(d, children[i]);
    if (prefix ? shown.rfind(title, 0) != 0 : shown != title) continue;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, children[i], root, 0, 0, &x, &y, &child);
    found.id = children[i];
    found.bounds = vcl::TRect(x, y, x + a.width, y + a.height);
  }
  if (children) XFree(children);
  return found;
}

long MotifFunctions(_XDisplay* d, unsigned long window) {
  const Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long functions = -1;
  if (XGetWindowProperty(d, window, motif, 0, 5, False, motif, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count >= 2) {
    const long* hints = reinterpret_cast<const long*>(data);
    if (hints[0] & 1) functions = hints[1];
  }
  if (data) XFree(data);
  return functions;
}

}  // namespace
}  // namespace qarnapp::test
