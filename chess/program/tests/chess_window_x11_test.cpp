// The chess window on a real X server (run under xvfb-run): the board is
// drawn from the piece strip, square by square, and a piece dragged with
// the X test extension makes the move, to which the engine replies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "chess/program/chess_form.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_forms.h"

namespace qrnChess {

// Xlib's macros clash with the layer's names: its headers come last.
namespace xt {
void Sync(_XDisplay* d);
int Depth(_XDisplay* d);
void MoveTo(_XDisplay* d, int x, int y);
void Button(_XDisplay* d, bool down);
}  // namespace xt

namespace {

using namespace vcl;

constexpr TColor kMask = RGB(255, 0, 255);

TColor PixelOf(TBitmap& bmp, int x, int y) { return ColorToRGB(bmp.Canvas()->Pixel(x, y)); }

class ChessWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend();
    display = x11::Connection();
    if (!display) GTEST_SKIP() << "needs an X display";
    if (xt::Depth(display) != 24) GTEST_SKIP() << "needs a 24-bit display";
    Application->OnException = [](TObject*, const std::exception& e) { ADD_FAILURE() << e.what(); };
    TChessSettings settings;
    settings.thinkMs = 200;
    settings.piecesPath = QARN_CHESS_PIECES;
    strip.LoadFromFile(settings.piecesPath.c_str());
    tile = strip.Height();
    form = std::make_unique<TChessForm>(nullptr, settings);
    form->Show();
    ASSERT_TRUE(x11::WaitMapped(*form, 3000));
    Settle();
  }
  void TearDown() override {
    form.reset();
    Application->OnException = nullptr;
  }
  // Runs the loop until done() or the limit; returns done().
  template <class F>
  bool RunUntil(F done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < end) {
      xt::Sync(display);
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  void Settle() {
    int rounds = 0;
    RunUntil([&] { return ++rounds > 20; }, 2000);
  }
  // The screen point of a square's pixel (dx, dy) inside it.
  TPoint ScreenPoint(const char* square, int dx, int dy) const {
    const int s = TChessBoard::IndiceCasa(square);
    const TChessBoard* board = form->Board();
    return board->ClientToScreen(
        TPoint(TChessBoard::ColonnaCasa(s) * tile + dx, TChessBoard::RigaCasa(s) * tile + dy));
  }
  // How many pixels of the square on the screen differ from the strip's
  // picture of the piece (-1 for none) over the square's own tile.
  int Differences(const char* square, int pieceImage) {
    const int s = TChessBoard::IndiceCasa(square);
    const int tileImage = (TChessBoard::ColonnaCasa(s) ^ TChessBoard::RigaCasa(s)) & 1;
    const TPoint at = ScreenPoint(square, 0, 0);
    TBitmap shot;
    CaptureScreen(TRect(at.x, at.y, at.x + tile, at.y + tile), shot);
    int differing = 0;
    for (int y = 0; y < tile; ++y)
      for (int x = 0; x < tile; ++x) {
        TColor expected = pieceImage >= 0 ? PixelOf(strip, pieceImage * tile + x, y) : kMask;
        if (expected == kMask) expected = PixelOf(strip, tileImage * tile + x, y);
        differing += PixelOf(shot, x, y) != expected;
      }
    return differing;
  }

  _XDisplay* display = nullptr;
  TPngImage strip;
  int tile = 0;
  std::unique_ptr<TChessForm> form;
};

TEST_F(ChessWindowTest, TheBoardIsDrawnFromThePieceStrip) {
  ASSERT_EQ(tile * 14, strip.Width());
  ASSERT_EQ(form->Board()->Width(), 8 * tile);
  const TChessBoard* board = form->Board();
  for (const char* square : {"a8", "e8", "d1", "g1", "b7", "h2", "e4", "d5", "a3"}) {
    const char piece = board->Pezzo(TChessBoard::IndiceCasa(square));
    EXPECT_EQ(Differences(square, piece == '-' ? -1 : board->IconaPezzo(piece)), 0) << square;
  }
  // A piece is more than its square: the test sees the difference.
  EXPECT_GT(Differences("e2", -1), tile);
}

TEST_F(ChessWindowTest, ADragWithTheMouseMakesTheMoveAndTheEngineReplies) {
  const TPoint from = ScreenPoint("e2", tile / 2, tile / 2), to = ScreenPoint("e4", tile / 2, tile / 2);
  xt::MoveTo(display, from.x, from.y);
  Settle();
  xt::Button(display, /*down=*/true);
  for (int step = 1; step <= 8; ++step) {
    xt::MoveTo(display, from.x, from.y + (to.y - from.y) * step / 8);
    RunUntil([] { return false; }, 20);
  }
  // Mid-drag the origin square shows its bare tile.
  EXPECT_EQ(Differences("e2", -1), 0);
  xt::Button(display, /*down=*/false);
  ASSERT_TRUE(RunUntil([&] { return form->Played().size() == 2 && !form->Thinking(); }, 10000));
  EXPECT_EQ(form->Played()[0], "e2e4");
  Settle();
  EXPECT_EQ(Differences("e4", form->Board()->IconaPezzo('p')), 0);
  EXPECT_EQ(Differences("e2", -1), 0);
  EXPECT_EQ(Differences("e3", -1), 0);  // the dragged picture left nothing behind
  EXPECT_EQ(form->Status(), "Your move (White)");
}

}  // namespace
}  // namespace qrnChess

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qrnChess::xt {
void Sync(_XDisplay* d) { XSync(d, False); }
int Depth(_XDisplay* d) { return DefaultDepth(d, DefaultScreen(d)); }
void MoveTo(_XDisplay* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}
void Button(_XDisplay* d, bool down) {
  XTestFakeButtonEvent(d, 1, down, CurrentTime);
  XSync(d, False);
}
}  // namespace qrnChess::xt
