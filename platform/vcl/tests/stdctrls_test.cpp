// The label (wrapping, accelerators, placement) and the scroll bar on the headless backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Builds a fresh form for each test, puts a label or scroll bar on it, drives it through setters
// or the headless mouse and keyboard, and checks sizes, pixels, positions and events. Controls are
// created with the form as owner, so deleting the form at the end frees them too. Label tests
// compare with the canvas's own text measurements instead of fixed pixel sizes, and the scroll bar
// tests rest on fixed bounds. Their fixture extends this one and records the position at each
// change.
class StdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override { delete form; }
  // Rows of the form between top and bottom that hold a pixel other than
  // background within [left, right).
  std::vector<int> InkedRows(int left, int right, int top, int bottom, TColor background) {
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (headless::PixelAt(*form, x, y) != background) {
          // One inked pixel settles a row, so a row is listed once and the result ascends: front()
          // is the topmost ink, back() the lowest. With no ink the vector is empty, and neither
          // may be called.
          rows.push_back(y);
          break;
        }
    return rows;
  }
  TForm* form;
};

TEST_F(StdTest, LabelWrapsBetweenWordsAndBreaksAtLineBreaks) {
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetColor(clWhite);
  label->SetCaption("uno due tre");
  int oneLine = label->Height();
  label->SetWordWrap(true);
  // The width is measured from the text so that "uno due" just fits in any font and "tre" has to
  // go to a second row.
  label->SetBounds(0, 0, label->Canvas()->TextWidth("uno due") + 2, oneLine);
  label->SetCaption("uno due tre");
  EXPECT_EQ(label->Height(), 2 * oneLine) << "uno due / tre";
  label->SetCaption("lunghissimaparola x");
  EXPECT_EQ(label->Height(), 2 * oneLine) << "a long word stands alone";
  label->SetWordWrap(false);
  label->SetCaption("a\r\nb\nc");
  // Three lines, not four: the \r\n pair counts as one break.
  EXPECT_EQ(label->Height(), 3 * oneLine);
}

TEST_F(StdTest, LabelUnderlinesItsAcceleratorAndShowsDoubleAmpersands) {
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetColor(clWhite);
  label->SetCaption("&Lezione");
  EXPECT_EQ(label->Width(), label->Canvas()->TextWidth("Lezione"));
  int textHeight = label->Canvas()->TextHeight("L");
  // The underline adds a row of ink below the letters' baseline area.
  std::vector<int> marked = InkedRows(0, 8, 0, textHeight, clWhite);
  label->SetShowAccelChar(false);
  EXPECT_EQ(label->Width(), label->Canvas()->TextWidth("&Lezione"));
  // The second sample has the same letters in the same columns but no ampersand, so a difference
  // in inked rows can come only from the underline.
  label->SetShowAccelChar(true);
  label->SetCaption("Lezione");
  std::vector<int> plain = InkedRows(0, 8, 0, textHeight, clWhite);
  EXPECT_GT(marked.size(), plain.size());
  label->SetCaption("A && B");
  EXPECT_EQ(label->Width(), label->Canvas()->TextWidth("A & B"));
}

TEST_F(StdTest, LabelPlacesItsCaptionByAlignmentAndLayout) {
  auto* label = new TLabel(form);
  label->SetParent(form);
  // With automatic sizing the label would fit itself to the caption, leaving no spare room in
  // which alignment and layout could show.
  label->SetAutoSize(false);
  label->SetBounds(0, 0, 200, 60);
  label->SetColor(clWhite);
  label->SetCaption("centro");
  label->SetAlignment(taCenter);
  label->SetLayout(tlCenter);
  std::vector<int> rows = InkedRows(0, 200, 0, 60, clWhite);
  ASSERT_FALSE(rows.empty());
  EXPECT_GT(rows.front(), 15);
  EXPECT_LT(rows.back(), 45);
  label->SetLayout(tlBottom);
  rows = InkedRows(0, 200, 0, 60, clWhite);
  EXPECT_GT(rows.front(), 40);
  // Transparent: the form shows through around the letters.
  form->SetColor(clYellow);
  label->SetTransparent(true);
  // The corner is clear of the letters, which stand centred at the bottom. The label's own color
  // is still white, so yellow here can only be the form's.
  EXPECT_EQ(headless::PixelAt(*form, 2, 2), clYellow);
}

class ScrollTest : public StdTest {
 protected:
  void SetUp() override {
    StdTest::SetUp();
    bar = new TScrollBar(form);
    bar->SetParent(form);
    bar->SetBounds(0, 0, 121, 17);  // arrows 17 wide, a track of 87
    bar->OnChange = [this](TObject*) { changes.push_back(bar->Position()); };
  }
  TScrollBar* bar;
  // Starts empty in each test, as the framework builds a new fixture object for each.
  std::vector<int> changes;
};

TEST_F(ScrollTest, ParamsAreCheckedAndPositionClamped) {
  EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
  bar->SetPageSize(20);
  EXPECT_THROW(bar->SetMax(10), EInvalidOperation);
  EXPECT_THROW(bar->SetPageSize(200), EInvalidOperation);
  bar->SetParams(-250, 0, 750);
  // The position was 0 already, so clamping -250 to 0 records no change.
  EXPECT_EQ(bar->Position(), 0);
  bar->SetPosition(900);
  // Set from code, the position may reach the maximum itself, even with a page size of 20.
  EXPECT_EQ(bar->Position(), 750);
  bar->SetPosition(750);
  EXPECT_EQ(changes, (std::vector<int>{750})) << "OnChange only when the position changes";
}

TEST_F(ScrollTest, MouseAndKeysMoveByTheirSteps) {
  bar->SetSmallChange(2);
  bar->SetLargeChange(10);
  headless::Click(*form, 116, 8);  // right arrow
  headless::Click(*form, 116, 8);
  EXPECT_EQ(bar->Position(), 4);
  headless::Click(*form, 100, 8);  // track right of the thumb
  EXPECT_EQ(bar->Position(), 14);
  headless::Click(*form, 3, 8);  // left arrow
  EXPECT_EQ(bar->Position(), 12);
  // The thumb follows a drag along the track: 70 pixels of travel for 100.
  int thumb = 17 + MulDiv(70, 12, 100) + 8;
  headless::MouseDown(*form, thumb, 8);
  headless::MouseMove(*form, thumb + 35, 8);
  headless::MouseUp(*form, thumb + 35, 8);
  EXPECT_NEAR(bar->Position(), 62, 1) << "35 of 70 pixels: half the range on";
  // The drag is exact only to within 1, so the position is pinned before the key table.
  bar->SetPosition(62);
  bar->SetFocus();
  struct Case {
    Word key;
    int position;
  };
  // Each row starts from the position the row before left. VK_UP comes last and leaves 100 alone,
  // where a small step back would give 98.
  const Case keys[] = {{VK_RIGHT, 64}, {VK_LEFT, 62}, {VK_NEXT, 72},
                       {VK_HOME, 0},   {VK_END, 100}, {VK_UP, 100}};
  for (const Case& k : keys) {
    headless::Key(*form, k.key);
    EXPECT_EQ(bar->Position(), k.position) << "key " << k.key;
  }
}

TEST_F(ScrollTest, PageSizeLimitsTheLastPositionAndOnScrollMayChangeIt) {
  bar->SetPageSize(20);
  bar->SetFocus();
  headless::Key(*form, VK_END);
  // The last page covers 81 to 100, so the End key stops at 100 - 20 + 1.
  EXPECT_EQ(bar->Position(), 81);
  std::vector<TScrollCode> codes;
  bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    codes.push_back(code);
    // The position is passed by reference, and what the handler writes replaces the step the bar
    // was about to take.
    if (code == scLineUp) pos = 50;
  };
  headless::Click(*form, 3, 8);
  EXPECT_EQ(bar->Position(), 50);
  EXPECT_EQ(codes, (std::vector<TScrollCode>{scLineUp, scEndScroll}));
}

}  // namespace
}  // namespace vcl
