// kestro under a window manager, on a display of its own: the record
// button's message and the save dialog open over the main window with the
// keyboard focus, the capture frame stays above the main window, and the
// display killed under a recording leaves the lesson saved.
#include <X11/Xatom.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/web_form.h"
#include "app/tests/kestro_desktop.h"

namespace qarnapp::test {
namespace {

class KestroOnADesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTone(dir.Path("mic.wav"), 60000);
    std::string why;
    ASSERT_TRUE(desktop.Start(why)) << why;
  }

  // Record: the capture frame shows, and the message that comes with it
  // is answered.
  void ShowTheFrame(unsigned long& frame) {
    desktop.ClickRegistra();
    frame = desktop.WaitForTitled("Kestro WEB");
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(desktop.AnswerWith("Return", "Kestro")) << "the message stayed";
  }

  qarnbase::test::TempDir dir{"qarn_kestro_desktop"};
  KestroDesktop desktop{dir};
};

TEST_F(KestroOnADesktop, BoxesOpenOverTheirWindowWithTheFocusAndTheFrameStaysAbove) {
  vcl::xt::PrivateDisplay& screen = desktop.Screen();
  const unsigned long main = desktop.Main();
  desktop.ClickRegistra();
  const unsigned long box = desktop.WaitForTitled("Kestro");
  const unsigned long frame = desktop.WaitForTitled("Kestro WEB");
  ASSERT_NE(box, 0u) << "no message after Registra";
  ASSERT_NE(frame, 0u) << "no capture frame";
  // The message belongs to the main window, lies over it and the frame,
  // and takes the keys.
  EXPECT_EQ(screen.TransientFor(box), main);
  EXPECT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == box; }))
      << "the focus is on " << screen.FocusWindow() << ", the box is " << box << ", the main window " << main;
  EXPECT_GT(desktop.Level(box), desktop.Level(main));
  EXPECT_GT(desktop.Level(frame), desktop.Level(main));
  // Return answers the box, not the main window.
  EXPECT_TRUE(desktop.AnswerWith("Return", "Kestro")) << "the box stayed";

  // A click on the main window raises it, and the frame with it.
  desktop.ClickMain(140, 400);
  EXPECT_TRUE(screen.WaitFor([&] { return screen.ActiveWindow() == main; }));
  EXPECT_EQ(screen.TransientFor(frame), main);
  EXPECT_GT(desktop.Level(frame), desktop.Level(main));

  // The save dialog of the second Registra is the main window's too.
  desktop.ClickRegistra();
  const unsigned long save = desktop.WaitForTitled("Salva lezione \"kestro\"");
  ASSERT_NE(save, 0u);
  EXPECT_EQ(screen.TransientFor(save), main);
  EXPECT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == save; }));
  EXPECT_GT(desktop.Level(save), desktop.Level(frame));
  EXPECT_TRUE(desktop.AnswerWith("Escape", "Salva lezione \"kestro\""));
}

// Registra, a name and Return, as a person starts a recording after
// placing the frame (which then has the focus): the click on Registra
// activates the main window, which reads its lesson list again, and that
// must not end the recording the click starts; nor does the focus going to
// the frame and back to the main window under the recording. Each
// recording is still going two seconds in, and Stop saves it.
TEST_F(KestroOnADesktop, RecordingsStartedFromTheSaveDialogGoOnUntilStop) {
  vcl::xt::PrivateDisplay& screen = desktop.Screen();
  desktop.ClickRegistra();
  const unsigned long frame = desktop.WaitForTitled("Kestro WEB");
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(desktop.AnswerWith("Return", "Kestro")) << "the message stayed";
  const int runs = 4;
  int ended = 0;
  for (int run = 0; run < runs; ++run) {
    desktop.ClickTitle(frame);
    ASSERT_TRUE(screen.WaitFor([&] { return screen.ActiveWindow() == frame; })) << "run " << run;
    std::string why;
    ASSERT_TRUE(desktop.StartNextRecording(why)) << why << " (run " << run << ")";
    // The person moves the frame and comes back to the main window: the
    // focus changes no recording.
    desktop.ClickTitle(frame);
    EXPECT_TRUE(screen.WaitFor([&] { return screen.ActiveWindow() == frame; })) << "run " << run;
    desktop.ClickTitle(desktop.Main());
    EXPECT_TRUE(screen.WaitFor([&] { return screen.ActiveWindow() == desktop.Main(); })) << "run " << run;
    KestroDesktop::Pause(2000);
    if (desktop.Recorded(".recording").empty()) {
      ++ended;
    } else {
      desktop.ClickStop();
      EXPECT_TRUE(screen.WaitFor([&] { return desktop.Recorded(".recording").empty(); }, 15000));
    }
    EXPECT_TRUE(screen.WaitFor(
        [&] { return desktop.Recorded(".dat").size() == static_cast<size_t>(run) + 1; }, 15000))
        << "run " << run;
    // Stop waits two seconds under the wait cursor, and the dialog offers
    // a new name by the second.
    KestroDesktop::Pause(2000);
  }
  EXPECT_EQ(ended, 0) << "recordings that ended by themselves in their first two seconds, of " << runs;
}

// The display dies under a recording: the program ends by the lost-display
// road (never by SIGPIPE from a write to the dead server) and the lesson is
// saved whole. Which write meets the dead server first depends on timing:
// the slow tests repeat this 20 times under load.
TEST_F(KestroOnADesktop, TheDisplayKilledUnderARecordingLeavesTheLessonSaved) {
  std::string why;
  ASSERT_TRUE(desktop.StartRecording(why)) << why;
  EXPECT_EQ(desktop.KillTheDisplay(1500), "");
}

// A window of one colour at a place of the screen, beneath the top-level
// window above (which no window manager restacks it for: it is not managed).
Window PatternWindow(Display* d, unsigned long above, int x, int y, int w, int h, unsigned long rgb) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = rgb;
  const Window w_ =
      XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapWindow(d, w_);
  XWindowChanges c{};
  c.sibling = above;
  c.stack_mode = Below;
  XConfigureWindow(d, w_, CWSibling | CWStackMode, &c);
  XSync(d, False);
  return w_;
}

// The child of the root that holds window: its frame, when a window manager
// framed it.
Window TopLevel(Display* d, Window window) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

// A picture row's JPEG, decoded.
void Decode(const FrameRow& row, vcl::TJPEGImage& jpeg) {
  vcl::TMemoryStream stream;
  stream.Write(row.bytes.data(), static_cast<int>(row.bytes.size()));
  stream.SetPosition(0);
  jpeg.LoadFromStream(stream);
}

// A recording holds what lies inside the capture frame, nothing of the frame:
// a pattern laid beneath the frame (blue, a red square at the inside's
// top-left corner, a green one at its bottom-right) comes back in the
// pictures at the inside's size, each corner where it lay; neither the
// title bar nor the yellow edge is in them.
TEST_F(KestroOnADesktop, ThePicturesHoldOnlyWhatIsInsideTheFrame) {
  Display* d = desktop.Input();
  unsigned long frame = 0;
  ASSERT_NO_FATAL_FAILURE(ShowTheFrame(frame));
  std::string why;
  ASSERT_TRUE(desktop.StartNextRecording(why)) << why;
  XWindowAttributes at{};
  ASSERT_TRUE(XGetWindowAttributes(d, frame, &at));
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, frame, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  const int edge = TfrmWEB::kFrameWidth;
  const int left = x + edge, top = y + edge, width = at.width - 2 * edge, height = at.height - 2 * edge;
  const Window above = TopLevel(d, frame);
  const int square = 16;
  const Window pattern[] = {
      PatternWindow(d, above, x - 40, y - 60, at.width + 80, at.height + 120, 0x0000FF),
      PatternWindow(d, above, left, top, square, square, 0xFF0000),
      PatternWindow(d, above, left + width - square, top + height - square, square, square, 0x00FF00)};
  KestroDesktop::Pause(1500);
  // Gone before Stop: the frame lies over the main window, and its inside
  // lets the click through to what is beneath.
  for (Window w : pattern) XDestroyWindow(d, w);
  XSync(d, False);
  desktop.ClickStop();
  ASSERT_TRUE(desktop.Screen().WaitFor([&] { return desktop.Recorded(".dat").size() == 1; }, 15000));
  const std::vector<FrameRow> rows = ReadLesson(desktop.Recorded(".dat")[0].c_str());
  int pictures = 0, patterns = 0;
  for (const FrameRow& r : rows) {
    if (r.type != "jpg" || !r.packed) continue;
    ++pictures;
    vcl::TJPEGImage jpeg;
    Decode(r, jpeg);
    EXPECT_EQ(jpeg.Width(), width);
    EXPECT_EQ(jpeg.Height(), height);
    if (jpeg.Width() != width || jpeg.Height() != height) continue;
    vcl::TCanvas* c = jpeg.Bitmap()->Canvas();
    const int in = 3, right = width - 1 - in, bottom = height - 1 - in;
    if (Near(c->Pixel(in, in), vcl::clRed) && Near(c->Pixel(right, bottom), vcl::clLime) &&
        Near(c->Pixel(right, in), vcl::clBlue) && Near(c->Pixel(in, bottom), vcl::clBlue) &&
        Near(c->Pixel(square + in, square + in), vcl::clBlue) &&
        Near(c->Pixel(width / 2, height / 2), vcl::clBlue))
      ++patterns;
  }
  EXPECT_GT(pictures, 0);
  EXPECT_GT(patterns, 0) << "of " << pictures << " pictures, none shows the pattern at its place";
}

// The save dialog that asked for the lesson's name lies over the frame
// when Return confirms it: the recording starts once it has left the
// screen, frame and all, so its first picture holds only what lies beneath
// the frame (a plain blue window here), nothing of the dialog.
TEST_F(KestroOnADesktop, TheFirstPictureHoldsNothingOfTheSaveDialog) {
  Display* d = desktop.Input();
  unsigned long frame = 0;
  ASSERT_NO_FATAL_FAILURE(ShowTheFrame(frame));
  XWindowAttributes at{};
  ASSERT_TRUE(XGetWindowAttributes(d, frame, &at));
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, frame, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  desktop.ClickRegistra();
  const unsigned long save = desktop.WaitForTitled("Salva lezione \"kestro\"");
  ASSERT_NE(save, 0u);
  // Laid once the dialog shows: the frame lies over the tool bar, whose
  // Registra the pattern would have hidden.
  const Window blue = PatternWindow(d, TopLevel(d, frame), x, y, at.width, at.height, 0x0000FF);
  desktop.Screen().WaitFor([&] { return desktop.Screen().FocusWindow() == save; });
  ASSERT_TRUE(desktop.AnswerWith("Return", "Salva lezione \"kestro\"")) << "the save dialog stayed";
  ASSERT_TRUE(desktop.Screen().WaitFor([&] { return !desktop.Recorded(".recording").empty(); }, 15000));
  KestroDesktop::Pause(1500);
  XDestroyWindow(d, blue);
  XSync(d, False);
  desktop.ClickStop();
  ASSERT_TRUE(desktop.Screen().WaitFor([&] { return desktop.Recorded(".dat").size() == 1; }, 15000));
  const std::vector<FrameRow> rows = ReadLesson(desktop.Recorded(".dat")[0].c_str());
  const auto first =
      std::find_if(rows.begin(), rows.end(), [](const FrameRow& r) { return r.type == "jpg"; });
  ASSERT_NE(first, rows.end());
  ASSERT_TRUE(first->packed);
  vcl::TJPEGImage jpeg;
  Decode(*first, jpeg);
  vcl::TCanvas* c = jpeg.Bitmap()->Canvas();
  int others = 0;
  for (int j = 2; j < jpeg.Height() - 2; j += 8)
    for (int i = 2; i < jpeg.Width() - 2; i += 8) others += Near(c->Pixel(i, j), vcl::clBlue) ? 0 : 1;
  EXPECT_EQ(others, 0) << "points of the first picture that are not the blue beneath the frame";
}

// The save dialog lies over the capture frame, beneath both lies the main
// window, and the window manager is slow to take the dialog's frame down
// (held up for 1.2 s, as on a busy machine): the recording
// starts only once the dialog has left the screen and the main window
// shows its own pixels again where it lay. The first picture there equals
// the screen long after.
TEST_F(KestroOnADesktop, TheFirstPictureHoldsNothingOfTheSaveDialogUnderASlowWindowManager) {
  Display* d = desktop.Input();
  vcl::xt::PrivateDisplay& screen = desktop.Screen();
  ASSERT_NE(screen.ManagerPid(), 0);
  unsigned long frame = 0;
  ASSERT_NO_FATAL_FAILURE(ShowTheFrame(frame));
  XWindowAttributes at{};
  ASSERT_TRUE(XGetWindowAttributes(d, frame, &at));
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, frame, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  const int edge = TfrmWEB::kFrameWidth;
  const vcl::TRect inside(x + edge, y + edge, x + at.width - edge, y + at.height - edge);
  desktop.ClickRegistra();
  const unsigned long save = desktop.WaitForTitled("Salva lezione \"kestro\"");
  ASSERT_NE(save, 0u);
  ASSERT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == save; }));
  // The dialog with the manager's frame around it, over the capture frame.
  XWindowAttributes sa{};
  ASSERT_TRUE(XGetWindowAttributes(d, TopLevel(d, save), &sa));
  const vcl::TRect lay =
      vcl::IntersectRect(vcl::TRect(sa.x, sa.y, sa.x + sa.width, sa.y + sa.height), inside);
  ASSERT_FALSE(lay.IsEmpty()) << "the dialog does not lie over the frame";
  // Return once: the manager cannot say the box went while it is held.
  kill(screen.ManagerPid(), SIGSTOP);
  desktop.Key("Return");
  // Held for longer than the first picture takes (a tick of 300 ms).
  KestroDesktop::Pause(1200);
  kill(screen.ManagerPid(), SIGCONT);
  ASSERT_TRUE(screen.WaitFor([&] { return !desktop.Recorded(".recording").empty(); }, 15000));
  KestroDesktop::Pause(1500);
  XImage* now = XGetImage(d, DefaultRootWindow(d), lay.Left, lay.Top, static_cast<unsigned>(lay.Width()),
                          static_cast<unsigned>(lay.Height()), AllPlanes, ZPixmap);
  ASSERT_NE(now, nullptr);
  desktop.ClickStop();
  ASSERT_TRUE(screen.WaitFor([&] { return desktop.Recorded(".dat").size() == 1; }, 15000));
  const std::vector<FrameRow> rows = ReadLesson(desktop.Recorded(".dat")[0].c_str());
  const auto first =
      std::find_if(rows.begin(), rows.end(), [](const FrameRow& r) { return r.type == "jpg" && r.packed; });
  ASSERT_NE(first, rows.end());
  vcl::TJPEGImage jpeg;
  Decode(*first, jpeg);
  int differ = 0, points = 0;
  for (int j = 2; j < lay.Height() - 2; j += 6)
    for (int i = 2; i < lay.Width() - 2; i += 6) {
      const unsigned long p = XGetPixel(now, i, j);
      const vcl::TColor later = vcl::RGB(static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff),
                                         static_cast<int>(p & 0xff));
      ++points;
      differ +=
          Near(jpeg.Bitmap()->Canvas()->Pixel(lay.Left - inside.Left + i, lay.Top - inside.Top + j), later)
              ? 0
              : 1;
    }
  XDestroyImage(now);
  // A JPEG's edges of text may miss by more than Near allows at a few points.
  EXPECT_LT(differ, points / 50) << "of " << points
                                 << " points where the dialog lay, the first picture differs from the screen";
}

// The capture frame offers no minimise and no maximise under a window
// manager that keeps its buttons whatever the hints ask (openbox): it is
// moved and sized by its title bar and border. The buttons a window
// manager draws are those of the actions it allows.
TEST_F(KestroOnADesktop, TheFrameOffersNeitherMinimiseNorMaximise) {
  Display* d = desktop.Input();
  unsigned long frame = 0;
  ASSERT_NO_FATAL_FAILURE(ShowTheFrame(frame));
  std::vector<std::string> allowed;
  auto read = [&] {
    allowed.clear();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, frame, XInternAtom(d, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      for (unsigned long i = 0; i < count; ++i)
        if (char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[i])) {
          allowed.push_back(name);
          XFree(name);
        }
      XFree(data);
    }
    return !allowed.empty();
  };
  ASSERT_TRUE(desktop.Screen().WaitFor(read, 10000)) << "the window manager allows no action";
  auto has = [&](const char* action) {
    return std::find(allowed.begin(), allowed.end(), action) != allowed.end();
  };
  EXPECT_TRUE(has("_NET_WM_ACTION_MOVE"));
  EXPECT_TRUE(has("_NET_WM_ACTION_RESIZE"));
  for (const char* action :
       {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
    EXPECT_FALSE(has(action)) << action;
}

// The person leaves kestro for another program's window and comes back to
// it: coming back reads the lessons again (a lesson copied into the folder
// meanwhile shows), while going and coming inside kestro's own windows does
// not.
TEST_F(KestroOnADesktop, ComingBackFromAnotherProgramReadsTheLessonsAgain) {
  vcl::xt::PrivateDisplay& screen = desktop.Screen();
  Display* d = desktop.Input();
  const unsigned long main = desktop.Main();
  auto listRequests = [&] {
    size_t n = 0;
    for (const std::string& r : desktop.Site().Requests()) n += r.find("list.002.txt") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == main; }, 10000));
  const size_t before = listRequests();
  ASSERT_GE(before, 1u);

  // Another program's window, beside kestro's rather than under it (a
  // window mapped while another has the focus may be stacked beneath it,
  // and a click meant for its title would land in kestro), and not focused
  // as it maps (user time 0): the focus moves only as a person moves it.
  const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 870, 300, 120, 0, 0, 0xFFFFFF);
  XStoreName(d, other, "Altro programma");
  XSizeHints place{};
  place.flags = USPosition | PPosition;
  place.x = 600;
  place.y = 870;
  XSetWMNormalHints(d, other, &place);
  const long never = 0;
  XChangeProperty(d, other, XInternAtom(d, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&never), 1);
  XMapWindow(d, other);
  XSync(d, False);
  auto framedAndShown = [&] {
    XWindowAttributes a{};
    return desktop.Titled("Altro programma") != 0 && TopLevel(d, other) != other &&
           XGetWindowAttributes(d, other, &a) && a.map_state == IsViewable;
  };
  ASSERT_TRUE(screen.WaitFor(framedAndShown, 10000));
  desktop.ClickTitle(other);
  ASSERT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == other; }, 10000))
      << "the focus is on " << screen.FocusWindow();
  KestroDesktop::Pause(500);
  EXPECT_EQ(listRequests(), before) << "leaving is no reason to read the lessons";

  desktop.ClickTitle(main);
  ASSERT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == main; }, 10000));
  EXPECT_TRUE(screen.WaitFor([&] { return listRequests() > before; }, 15000))
      << "coming back did not read the lessons again";
  XDestroyWindow(d, other);
  XSync(d, False);
}

}  // namespace
}  // namespace qarnapp::test
