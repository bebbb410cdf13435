// Recording a real window on an X server (run under xvfb-run): the pictures
// are what the server shows, the pointer and the button what XTest made.
#include <chrono>
#include <thread>

#include "app/tests/kestro_support.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/x11_forms.h"

namespace qarnapp::test {
namespace {

using namespace vcl;

namespace xt {
// Shows a two-coloured window on the X server, has TQarnKestro record it while XTest moves the
// pointer and presses the button, then reads the lesson back and checks its pixels, pointer
// positions and button flags. The xt helpers are declared here and defined at the end, after the
// Xlib headers, so the macros those headers define cannot touch the test's own code.
void MoveTo(_XDisplay* d, int x, int y);
void Button(_XDisplay* d, bool down);
int Depth(_XDisplay* d);
}  // namespace xt

// Paints its left half red and its right half blue.
class THalves : public TCustomControl {
 public:
  explicit THalves(TComponent* owner) : TCustomControl(owner) {}

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clRed);
    // Both rectangles share the edge Width() / 2, so there is no gap: a width of 201 gives 0 to
    // 100 in red and 100 to 201 in blue.
    Canvas()->FillRect(TRect(0, 0, Width() / 2, Height()));
    Canvas()->Brush()->SetColor(clBlue);
    Canvas()->FillRect(TRect(Width() / 2, 0, Width(), Height()));
  }
};

TEST(KestroX11, RecordsWhatTheServerShowsWithThePointerAndTheButton) {
  Backend();
  _XDisplay* display = x11::Connection();
  if (!display) GTEST_SKIP() << "needs an X display";
  if (xt::Depth(display) != 24) GTEST_SKIP() << "needs a 24-bit display";
  qarnbase::test::TempDir dir("qarn_kestro_x11");
  WriteTone(dir.Path("mic.wav"), 10000);
  qarnaudio::SetFileDevice(dir.Path("mic.wav"), dir.Path("speaker.wav"));
  // An exception that reaches the application's handler becomes a test failure instead of passing
  // unnoticed.
  Application->OnException = [](TObject*, const std::exception& e) { ADD_FAILURE() << e.what(); };

  TForm window(nullptr);
  window.SetBounds(60, 50, 200, 150);
  auto* halves = new THalves(&window);
  halves->SetParent(&window);
  halves->SetAlign(alClient);
  window.Show();
  ASSERT_TRUE(x11::WaitMapped(window, 3000));
  const TRect outer = WindowScreenRect(window);
  xt::MoveTo(display, outer.Left + 30, outer.Top + 40);

  {
    // The kestro lives in its own block, so it is destroyed before the sound device is reset and
    // the lesson is read.
    TQarnKestro kestro(nullptr);
    kestro.SetArchive(dir.LibPath("lesson.dat").c_str());
    kestro.SetInterval(50);
    kestro.SetQuality(80);
    kestro.SetFrame(&window);
    kestro.SetMode(kqRecording);
    // Keeps this thread's messages moving for the given time; a plain sleep would deliver none of
    // them.
    auto pump = [](int ms) {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < end) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    pump(200);
    // Only the middle pump has the button down, so some frames must show it pressed and others
    // not.
    xt::Button(display, /*down=*/true);
    pump(120);
    xt::Button(display, /*down=*/false);
    pump(150);
    kestro.SetMode(kqStop);
    // Stopping takes effect through messages, so this waits up to 200 rounds of 10 ms, about two
    // seconds.
    for (int i = 0; i < 200 && kestro.GetMode() != kqWaiting; ++i) pump(10);
    EXPECT_EQ(kestro.GetMode(), kqWaiting);
  }
  Application->OnException = nullptr;
  qarnaudio::SetFileDevice("", "");

  std::vector<FrameRow> rows = ReadLesson(dir.LibPath("lesson.dat"));
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows[0].type, "wav");
  EXPECT_EQ(rows[1].mouseX, 30);
  EXPECT_EQ(rows[1].mouseY, 40);
  const FrameRow& first = rows[2];
  ASSERT_TRUE(first.packed);
  // The client area lies inside the outer rectangle by the frame's size.
  const TPoint client = window.ClientToScreen(TPoint(0, 0));
  const int dx = client.x - outer.Left, dy = client.y - outer.Top;
  // The colours meet near x = 100, so 40 and 160 lie well clear of the seam, where JPEG blends
  // neighbouring colours.
  EXPECT_TRUE(Near(JpegPixel(first.bytes, dx + 40, dy + 70), clRed));
  EXPECT_TRUE(Near(JpegPixel(first.bytes, dx + 160, dy + 70), clBlue));
  int down = 0;
  for (size_t i = 2; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].mouseX, 30);
    EXPECT_EQ(rows[i].mouseY, 40);
    down += rows[i].flags;
  }
  EXPECT_GE(down, 1);
  // Rows 0 and 1 are outside the loop, hence the 2: with flags of 0 or 1, at least one frame must
  // have the button up.
  EXPECT_LT(down, static_cast<int>(rows.size()) - 2);
}

}  // namespace
}  // namespace qarnapp::test

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qarnapp::test {
namespace {
namespace xt {

void MoveTo(_XDisplay* d, int x, int y) {
  // Screen -1 means the one the pointer is on. XSync then waits until the server has handled the
  // event, which could otherwise sit in Xlib's buffer.
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

void Button(_XDisplay* d, bool down) {
  XTestFakeButtonEvent(d, 1, down, CurrentTime);
  XSync(d, False);
}

int Depth(_XDisplay* d) { return DefaultDepth(d, DefaultScreen(d)); }

}  // namespace xt
}  // namespace
}  // namespace qarnapp::test
