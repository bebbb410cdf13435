// The preview window on a real X server (run under xvfb-run): the page is
// drawn fitted to the window, and keys pressed through the X test
// extension move between pages and turn on the ruler.
#include <gtest/gtest.h>

#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/x11_support.h"
#include "print/program/preview_form.h"
#include "print/program/text_pages.h"

namespace qarngrafica {
namespace {

using namespace vcl;

class PreviewWindowTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    pages = std::make_unique<TTextPages>(nullptr);
    pages->SetText("# Prima pagina\n\nUn paragrafo di prova.\n# Seconda pagina\n");
    TPreviewSettings settings;
    settings.title = "prova";
    form = std::make_unique<TPreviewForm>(nullptr, pages.get(), settings);
    form->Show();
    ASSERT_TRUE(x11::WaitMapped(*form, 3000));
    Settle();
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  void TearDown() override {
    form.reset();
    pages.reset();
    X11Fixture::TearDown();
  }
  // The page as the screen shows it.
  void Shot(TBitmap& out) {
    TRect page = form->View()->PageRect();
    TPoint at = form->View()->ClientToScreen(page.TopLeft());
    CaptureScreen(TRect(at.x, at.y, at.x + page.Width(), at.y + page.Height()), out);
  }
  int Count(TBitmap& b, const TRect& r, bool (*test)(TColor)) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += test(PixelOf(b, x, y));
    return n;
  }

  std::unique_ptr<TTextPages> pages;
  std::unique_ptr<TPreviewForm> form;
};

bool Ink(TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 160; }
bool Aqua(TColor c) { return c == clAqua; }

TEST_F(PreviewWindowTest, ThePageFitsTheWindowAndKeysTurnIt) {
  TBitmap first;
  Shot(first);
  TRect page(0, 0, first.Width(), first.Height());
  ASSERT_GT(page.Width(), 300);
  EXPECT_EQ(PixelOf(first, 5, 5), clWhite) << "the sheet, not the desk";
  // The heading's ink lies in the upper part of the sheet, within margins.
  TRect top(0, 0, page.Width(), page.Height() / 5);
  EXPECT_GT(Count(first, top, Ink), 50);
  EXPECT_EQ(Count(first, TRect(0, 0, page.Width() / 20, page.Height()), Ink), 0)
      << "the left margin is empty";

  xt::Key(display, "Next");
  ASSERT_TRUE(RunUntil([&] { return pages->Page() == 1; }));
  Settle();
  EXPECT_NE(form->Status().Pos("Pagina 2 di 2"), 0);
  TBitmap second;
  Shot(second);
  // Another page: the heading of the second page is not the first's.
  int differing = 0;
  for (int y = 0; y < page.Height() / 5; ++y)
    for (int x = 0; x < page.Width(); ++x) differing += PixelOf(first, x, y) != PixelOf(second, x, y);
  EXPECT_GT(differing, 50);

  xt::Key(display, "r");
  ASSERT_TRUE(RunUntil([&] { return pages->DrawRuler(); }));
  Settle();
  TBitmap ruled;
  Shot(ruled);
  EXPECT_GT(Count(ruled, page, Aqua), 1000) << "the ruler's lines";
  EXPECT_EQ(Count(second, page, Aqua), 0);
}

}  // namespace
}  // namespace qarngrafica

#include "platform/vcl/tests/x11_support_impl.h"
