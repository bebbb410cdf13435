/*
 * Paints a label on a form into a bitmap and judges the shadow, the captions and the background
 * image by counting pixels of exact colours. Each test sets the label's properties first, then
 * calls Paint and reads the bitmap, because a later change would not show in pixels already drawn.
 */
#include "framework/qarn_label.h"

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"

namespace qarnapp {
namespace {

using namespace vcl;

// A 120x40 label on a white form, painted into a bitmap.
struct LabelOnForm {
  LabelOnForm() : form(nullptr) {
    form.SetColor(clWhite);
    form.SetBounds(0, 0, 120, 40);
    // The form is passed as owner and frees the label, so nothing here deletes it; SetParent is
    // the separate step that makes the form paint it.
    label = new TQarnLabel(&form);
    label->SetParent(&form);
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 120, 40);
    label->SetColor(clWhite);
    label->Font()->SetColor(clBlack);
    label->Font()->SetSize(14);
    label->SetCaption("Hi");
    bitmap.SetSize(120, 40);
  }
  void Paint() { form.PaintTo(bitmap.Canvas(), 0, 0); }
  int Count(TColor colour, const TRect& r) {
    int n = 0;
    // Right and Bottom are exclusive, so the whole label is 120 * 40 = 4800 pixels. A blended edge
    // pixel does not equal the colour and is not counted.
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += bitmap.Canvas()->Pixel(x, y) == colour;
    return n;
  }
  TForm form;
  TQarnLabel* label;
  TBitmap bitmap;
};

TEST(QarnLabel, ShadowIsDrawnOnlyWithAWidth) {
  LabelOnForm none;
  none.label->SetShadowColor(clRed);
  none.Paint();
  EXPECT_EQ(none.Count(clRed, TRect(0, 0, 120, 40)), 0);

  LabelOnForm three;
  three.label->SetShadowColor(clRed);
  three.label->SetShadowWidth(3);
  three.Paint();
  // The shadow reaches three pixels right and below the caption's own ink.
  int red = three.Count(clRed, TRect(0, 0, 120, 40));
  EXPECT_GT(red, 0);
  LabelOnForm one;
  one.label->SetShadowColor(clRed);
  one.label->SetShadowWidth(1);
  one.Paint();
  EXPECT_GT(one.Count(clRed, TRect(0, 0, 120, 40)), 0);
  EXPECT_GT(red, one.Count(clRed, TRect(0, 0, 120, 40)));
}

TEST(QarnLabel, CustomCaptionStartsAtTheTopAndTheLabelsOwnStaysByLayout) {
  LabelOnForm l;
  l.label->SetLayout(tlBottom);
  l.Paint();
  // The label's own caption at the bottom and the custom one at the top.
  EXPECT_GT(l.Count(clBlack, TRect(0, 0, 120, 16)), 0);
  EXPECT_GT(l.Count(clBlack, TRect(0, 24, 120, 40)), 0);
}

TEST(QarnLabel, AlignmentPlacesTheCustomCaption) {
  LabelOnForm right;
  right.label->SetAlignment(taRightJustify);
  right.Paint();
  EXPECT_EQ(right.Count(clBlack, TRect(0, 0, 60, 40)), 0);
  EXPECT_GT(right.Count(clBlack, TRect(60, 0, 120, 40)), 0);
}

TEST(QarnLabel, ImageTilesTheWholeLabelUnderTheCaption) {
  LabelOnForm l;
  TImage image(nullptr);
  TBitmap tile;
  tile.SetSize(7, 5);
  tile.Canvas()->Brush()->SetColor(clBlue);
  tile.Canvas()->FillRect(TRect(0, 0, 7, 5));
  image.Picture()->SetGraphic(&tile);
  l.label->Image = &image;
  l.Paint();
  // Column 119 is 17 * 7, the first column of an eighteenth tile that the label's edge cuts off,
  // and row 39 is the last row of the eighth tile.
  EXPECT_EQ(l.bitmap.Canvas()->Pixel(119, 39), clBlue);
  EXPECT_EQ(l.bitmap.Canvas()->Pixel(60, 39), clBlue);
  EXPECT_GT(l.Count(clBlack, TRect(0, 0, 120, 40)), 0);
  // Form and label are both white, so a single white pixel would mean that a background had been
  // painted over the tiles.
  EXPECT_EQ(l.Count(clWhite, TRect(0, 0, 120, 40)), 0);
}

}  // namespace
}  // namespace qarnapp
