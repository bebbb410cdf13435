// Push buttons without a display: kinds, the picture's layout, the face, mouse and keyboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/buttons.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    form->SetColor(clWhite);
  }
  void TearDown() override { delete form; }
  TBitBtn* NewBitBtn(int left, int top, int width, int height) {
    auto* b = new TBitBtn(form);
    b->SetParent(form);
    b->SetBounds(left, top, width, height);
    b->OnClick = [this](TObject*) { ++clicks; };
    return b;
  }
  // Pictures of 12x12 side by side, each a 10x10 square of its colour on
  // white (the transparent colour: the bottom-left pixel's).
  static void Glyph(TBitmap& b, std::vector<TColor> colours) {
    b.SetSize(12 * static_cast<int>(colours.size()), 12);
    for (size_t i = 0; i < colours.size(); ++i) {
      b.Canvas()->Brush()->SetColor(colours[i]);
      b.Canvas()->FillRect(TRect(12 * static_cast<int>(i) + 1, 1, 12 * static_cast<int>(i) + 11, 11));
    }
  }
  // The first column from the left, at row y, holding colour; -1 if none.
  int FirstColumnOf(TColor colour, int y) {
    for (int x = 0; x < form->Width(); ++x)
      if (headless::PixelAt(*form, x, y) == colour) return x;
    return -1;
  }
  TForm* form;
  int clicks = 0;
};

TEST_F(ButtonTest, KindsGiveCaptionResultAndRoles) {
  struct Case {
    TBitBtnKind kind;
    const char* caption;
    TModalResult result;
    bool isDefault, isCancel;
  };
  const Case cases[] = {
      {bkOK, "OK", mrOk, true, false},
      {bkCancel, "Annulla", mrCancel, false, true},
      {bkYes, "&S\xEC", mrYes, true, false},
      {bkNo, "&No", mrNo, false, true},
      {bkRetry, "&Riprova", mrRetry, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TBitBtn* b = NewBitBtn(0, 0, 75, 25);
    b->SetKind(c.kind);
    EXPECT_EQ(b->Caption(), c.caption);
    EXPECT_EQ(b->ModalResult(), c.result);
    EXPECT_EQ(b->Default(), c.isDefault);
    EXPECT_EQ(b->Cancel(), c.isCancel);
  }
}

TEST_F(ButtonTest, CloseKindClosesItsFormInsteadOfClicking) {
  TBitBtn* close = NewBitBtn(10, 10, 75, 25);
  close->SetKind(bkClose);
  bool closed = false;
  form->OnClose = [&](TObject*, TCloseAction& a) {
    closed = true;
    a = caNone;
  };
  form->Show();
  headless::Click(*form, 20, 20);
  EXPECT_TRUE(closed);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, PictureAndCaptionAreLaidOutByMarginAndSpacing) {
  TBitmap glyph;
  Glyph(glyph, {clRed});
  TCanvas measure;
  int text = measure.TextWidth("OK");  // the buttons' font is the default one
  const int room = 101 - 4;            // inside the button's bevel
  struct Case {
    const char* caption;
    int margin, spacing;
    int glyphLeft;  // in the button
  };
  const Case cases[] = {
      {"", -1, -1, 2 + (room - 12 + 1) / 2},  // no caption: centred
      {"OK", -1, 4, 2 + (room - 12 - 4 - text + 1) / 2},
      {"OK", -1, -1, 2 + (room - 12 - text) / 3},
      {"OK", 5, -1, 2 + 5},
  };
  form->Show();
  int top = 10;
  for (const Case& c : cases) {
    TBitBtn* b = NewBitBtn(50, top, 101, 30);
    b->SetGlyph(&glyph);
    b->SetCaption(c.caption);
    b->SetMargin(c.margin);
    b->SetSpacing(c.spacing);
    SCOPED_TRACE(std::string(c.caption) + " margin " + std::to_string(c.margin) + " spacing " +
                 std::to_string(c.spacing));
    // The picture's white surround is transparent: the face shows there.
    int row = top + (30 - 4 - 12 + 1) / 2 + 2 + 5;
    EXPECT_EQ(FirstColumnOf(clRed, row), 50 + c.glyphLeft + 1);
    EXPECT_EQ(headless::PixelAt(*form, 50 + c.glyphLeft, row), ColorToRGB(clBtnFace));
    top += 40;
  }
}

TEST_F(ButtonTest, DisabledButtonShowsItsSecondPictureAndTakesNoClick) {
  TBitmap glyph;
  Glyph(glyph, {clRed, clBlue});
  TBitBtn* b = NewBitBtn(10, 10, 60, 30);
  b->SetGlyph(&glyph);
  EXPECT_EQ(b->NumGlyphs(), 2);
  form->Show();
  EXPECT_NE(FirstColumnOf(clRed, 25), -1);
  b->SetEnabled(false);
  EXPECT_EQ(FirstColumnOf(clRed, 25), -1);
  EXPECT_NE(FirstColumnOf(clBlue, 25), -1);
  headless::Click(*form, 20, 20);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, ClickNeedsPressAndReleaseOnTheButtonOrSpace) {
  TBitBtn* b = NewBitBtn(10, 10, 80, 30);
  b->SetCaption("Vai");
  form->Show();
  const TColor face = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow);
  // Up: lit top-left edge; held down: a shadow frame; dragged off: up again.
  EXPECT_EQ(headless::PixelAt(*form, 11, 20), ColorToRGB(clBtnHighlight));
  headless::MouseDown(*form, 20, 20);
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(headless::PixelAt(*form, 11, 20), shadow);
  headless::MouseMove(*form, 200, 150, {ssLeft});
  EXPECT_EQ(headless::PixelAt(*form, 11, 20), ColorToRGB(clBtnHighlight));
  headless::MouseUp(*form, 200, 150);
  EXPECT_EQ(clicks, 0);
  headless::Click(*form, 20, 20);
  EXPECT_EQ(clicks, 1);
  // Space clicks when it is let go.
  form->InputKeyDown(VK_SPACE, {});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(headless::PixelAt(*form, 11, 20), shadow);
  form->InputKeyUp(VK_SPACE, {});
  EXPECT_EQ(clicks, 2);
  EXPECT_NE(headless::PixelAt(*form, 11, 20), face);
  // A release of Space pressed elsewhere is no click.
  form->InputKeyUp(VK_SPACE, {});
  EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, DefaultButtonWearsTheDarkFrameWhileNoOtherButtonHasTheFocus) {
  TBitBtn* ok = NewBitBtn(10, 10, 80, 30);
  ok->SetDefault(true);
  TBitBtn* other = NewBitBtn(100, 10, 80, 30);
  form->Show();  // the first button, the default, has the focus
  const TColor dark = ColorToRGB(cl3DDkShadow);
  EXPECT_EQ(headless::PixelAt(*form, 10, 20), dark);
  EXPECT_NE(headless::PixelAt(*form, 100, 20), dark);
  other->SetFocus();
  EXPECT_NE(headless::PixelAt(*form, 10, 20), dark);
  EXPECT_EQ(headless::PixelAt(*form, 100, 20), dark);
}

}  // namespace
}  // namespace vcl
