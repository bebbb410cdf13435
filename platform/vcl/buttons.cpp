// Push buttons: accelerator captions, TButton's keys, mouse and face, TBitBtn's kinds, glyphs and layout.
#include "platform/vcl/buttons.h"

#include "platform/vcl/bevel.h"
#include "platform/vcl/language.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/property.h"

namespace vcl {

namespace {

// The side of the standard kinds' pictures.
constexpr int kKindGlyph = 18;

// SetKind uses the kind's number as the index into the table of these, so a new kind needs its row
// at the same place. A result of mrNone leaves the form's modal result untouched on a click.
struct KindInfo {
  const char* caption;
  TModalResult result;
};

// In the order of TBitBtnKind.
constexpr KindInfo kKinds[] = {
    {"", mrNone},          {"OK", mrOk},          {"Annulla", mrCancel}, {"&Aiuto", mrNone},
    {"&S\xEC", mrYes},     {"&No", mrNo},         {"&Chiudi", mrNone},   {"Interrompi", mrAbort},
    {"&Riprova", mrRetry}, {"&Ignora", mrIgnore}, {"&Tutti", mrAll},
};

// The 1-based place in caption of its accelerator's letter, 0 when none.
void ThickLine(TCanvas& c, TColor color, int width, const std::vector<TPoint>& points) {
  c.Pen()->SetColor(color);
  c.Pen()->SetWidth(width);
  c.Polyline(points);
  // Put back to 1 so that outlines drawn later with the same pen are thin; the colour stays
  // changed.
  c.Pen()->SetWidth(1);
}

// The standard kinds' pictures, drawn in an 18-pixel square at (x, y); all
// in one colour when disabled.
void DrawKind(TCanvas& c, TBitBtnKind kind, int x, int y, bool enabled) {
  auto col = [enabled](TColor color) { return enabled ? color : clBtnShadow; };
  auto p = [x, y](int px, int py) { return TPoint(x + px, y + py); };
  // With a clear brush the circle of bkNo is a ring, and the button's face shows through it.
  c.Brush()->SetStyle(bsClear);
  switch (kind) {
    case bkOK:
    case bkYes: ThickLine(c, col(clGreen), 3, {p(3, 9), p(7, 13), p(15, 4)}); break;
    case bkAll:
      ThickLine(c, col(clGreen), 2, {p(1, 9), p(4, 12), p(10, 4)});
      ThickLine(c, col(clGreen), 2, {p(7, 9), p(10, 12), p(16, 4)});
      break;
    case bkCancel:
      ThickLine(c, col(clRed), 3, {p(4, 4), p(14, 14)});
      ThickLine(c, col(clRed), 3, {p(14, 4), p(4, 14)});
      break;
    case bkNo:
      c.Pen()->SetColor(col(clRed));
      c.Pen()->SetWidth(2);
      c.Ellipse(x + 2, y + 2, x + 16, y + 16);
      c.Pen()->SetWidth(1);
      ThickLine(c, col(clRed), 2, {p(5, 13), p(13, 5)});
      break;
    case bkAbort:
      c.Pen()->SetColor(col(clRed));
      c.Brush()->SetColor(col(clRed));
      c.Ellipse(x + 1, y + 1, x + 17, y + 17);
      ThickLine(c, clWhite, 2, {p(6, 6), p(12, 12)});
      ThickLine(c, clWhite, 2, {p(12, 6), p(6, 12)});
      break;
    case bkRetry:
      ThickLine(c, col(clGreen), 2,
                {p(14, 9), p(13, 5), p(9, 3), p(5, 4), p(3, 8), p(4, 12), p(8, 15), p(12, 14)});
      ThickLine(c, col(clGreen), 2, {p(11, 7), p(14, 9), p(16, 5)});
      break;
    case bkIgnore:
      ThickLine(c, col(clNavy), 2, {p(2, 9), p(15, 9)});
      ThickLine(c, col(clNavy), 2, {p(10, 4), p(15, 9), p(10, 14)});
      break;
    case bkClose:
      c.Pen()->SetColor(col(clMaroon));
      c.Brush()->SetColor(col(clOlive));
      c.Rectangle(x + 4, y + 1, x + 14, y + 17);
      c.Brush()->SetColor(col(clYellow));
      c.Rectangle(x + 10, y + 8, x + 12, y + 10);
      break;
    case bkHelp: {
      // The question mark needs a font of its own, so the canvas font is saved here and restored
      // after the drawing.
      TFont saved;
      saved.Assign(*c.Font());
      c.Font()->SetHeight(-16);
      c.Font()->SetStyle({fsBold});
      c.Font()->SetColor(col(clNavy));
      TSize s = c.TextExtent("?");
      c.TextOut(x + (kKindGlyph - s.cx) / 2, y + (kKindGlyph - s.cy) / 2, "?");
      c.Font()->Assign(saved);
      break;
    }
    case bkCustom: break;
  }
}

}  // namespace

// ---- TButton ----

TButton::TButton(TComponent* owner) : TCustomControl(owner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetDefault(bool v) {
  SetProperty(default_, v, [this] { Invalidate(); });
}

// Decides who gets the Return key and the dark frame. A focused button wins over the default one;
// with the focus on an edit, or nowhere, the default button keeps the role. So with OK as default
// and the focus on Cancel, Return goes to Cancel.
bool TButton::IsActive() const {
  TFormSite* form = FormSite();
  TWinControl* focused = form ? form->ActiveControl() : nullptr;
  if (focused == this) return true;
  return default_ && !dynamic_cast<TButton*>(focused);
}

// True means that the key was used up. With any modifier held, or when the button can't take the
// focus, the key is left for others, so Ctrl+Return does not click.
bool TButton::DialogKey(Word key, TShiftState shift) {
  bool mine = (key == VK_RETURN && IsActive()) || (key == VK_ESCAPE && cancel_);
  if (!mine || !shift.Empty() || !CanFocus()) return false;
  HandleClick();
  return true;
}

bool TButton::DialogChar(char c) {
  if (!IsAccel(c, Caption()) || !CanFocus()) return false;
  HandleClick();
  return true;
}

void TButton::Click() {
  // Set before the inherited Click, so code run from there finds the result in place and can still
  // change it.
  if (modal_result_ != mrNone)
    if (TCustomForm* form = GetParentForm()) form->SetModalResult(modal_result_);
  TCustomControl::Click();
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft) {
    if (CanFocus()) SetFocus();
    mouse_down_ = true;
    mouse_inside_ = true;
    // Remembered until the release, when the shift state may no longer tell that this press was
    // the second of a double click.
    second_press_ = shift.Contains(ssDouble);
    Invalidate();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

// While the button is held, moving off it lets the face spring up and moving back pushes it in
// again. The repaint is asked for just when the pointer crosses the edge, not at each move.
void TButton::MouseMove(TShiftState shift, int x, int y) {
  if (mouse_down_) {
    bool inside = ClientRect().Contains(TPoint(x, y));
    if (inside != mouse_inside_) {
      mouse_inside_ = inside;
      Invalidate();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  bool second = false;
  if (button == mbLeft && mouse_down_) {
    // Cleared before the inherited call, so that whatever runs from there finds the button already
    // up.
    mouse_down_ = false;
    // Letting go outside the button cancels the second click, as ClientRect no longer contains the
    // point.
    second = second_press_ && ClientRect().Contains(TPoint(x, y));
    Invalidate();
  }
  TCustomControl::MouseUp(button, shift, x, y);
  // A button knows no double click: the second press of one clicks again.
  if (second) HandleClick();
}

void TButton::DefaultKeyDown(Word& key, TShiftState) {
  // A held key sends repeated key downs; the flag lets the first one through and ignores the rest
  // until KeyUp or DoExit clears it.
  if (key == VK_SPACE && !space_down_) {
    space_down_ = true;
    Invalidate();
  }
}

void TButton::KeyUp(Word& key, TShiftState shift) {
  TCustomControl::KeyUp(key, shift);
  // The button clicks when Space is let go, as the platform's do.
  if (key == VK_SPACE && space_down_) {
    // The flag is cleared before the click, so a handler that opens another window doesn't leave
    // this button looking pressed.
    space_down_ = false;
    Invalidate();
    HandleClick();
  }
}

// The focus on a button takes the default frame from the default button,
// and gives it back when it leaves: both repaint.
void TButton::DoEnter() {
  if (TCustomForm* form = GetParentForm()) form->Invalidate();
  TCustomControl::DoEnter();
}

void TButton::DoExit() {
  // Losing the focus with Space held drops the press: the later KeyUp finds the flag clear and
  // doesn't click.
  space_down_ = false;
  if (TCustomForm* form = GetParentForm()) form->Invalidate();
  TCustomControl::DoExit();
}

void TButton::Paint() {
  TCanvas& c = *Canvas();
  TRect r = ClientRect();
  bool pressed = (mouse_down_ && mouse_inside_) || space_down_;
  bool active = IsActive() && Enabled();
  if (active) {
    // The default frame: one dark line round the whole button.
    c.Brush()->SetColor(cl3DDkShadow);
    c.FrameRect(r);
    // The raised edge moves inwards to make way for the frame, whose pixel it would otherwise
    // paint over.
    r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
  c.Brush()->SetStyle(bsSolid);
  c.Brush()->SetColor(clBtnFace);
  c.FillRect(r);
  if (pressed) {
    c.Brush()->SetColor(clBtnShadow);
    c.FrameRect(r);
  } else {
    DrawEdge(c, r, clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow);
  }
  // Measured from the whole button, not from r, so the caption stays in place when the default
  // frame comes and goes. A button of 75 x 25 leaves 71 x 21.
  TRect inside(2, 2, Width() - 2, Height() - 2);
  PaintContent(c, inside, pressed);
  if (Focused()) {
    c.Brush()->SetColor(clBtnFace);
    c.DrawFocusRect(TRect(4, 4, Width() - 4, Height() - 4));
  }
}

void TButton::PaintCaption(TCanvas& c, int x, int y) {
  c.SetFont(Font());
  if (!Enabled()) {
    // Engraved, as the platform shows disabled captions.
    c.Font()->SetColor(clBtnHighlight);
    // The light copy, one pixel down and to the right, goes first; the shadow-coloured text is
    // then drawn over it and leaves a light rim.
    DrawHotkeyText(&c, x + 1, y + 1, Caption(), /*showAccel=*/true);
    c.Font()->SetColor(clBtnShadow);
  } else {
    // A font still in the window text colour is taken as not coloured on purpose and drawn in the
    // button text colour; any other colour is kept.
    c.Font()->SetColor(Font()->Color() == clWindowText ? clBtnText : Font()->Color());
  }
  DrawHotkeyText(&c, x, y, Caption(), /*showAccel=*/true);
}

void TButton::PaintContent(TCanvas& c, const TRect& inside, bool pressed) {
  // The font must be on the canvas before the caption is measured, or the size would belong to
  // whatever font was used last.
  c.SetFont(Font());
  TSize s = HotkeyTextExtent(c, Caption());
  // A pressed button moves its caption by one pixel right and down. In a space 71 wide starting at
  // 2, a caption of 31 is drawn at 22, or at 23 when pressed.
  int shift = pressed ? 1 : 0;
  PaintCaption(c, inside.Left + (inside.Width() - s.cx) / 2 + shift,
               inside.Top + (inside.Height() - s.cy) / 2 + shift);
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(new TBitmap) {}

TBitBtn::~TBitBtn() { Destroying(); }

// Overwrites default, cancel, caption and modal result from the table, so set the kind before any
// of these you want to differ. Setting the same kind again does nothing, and going to bkCustom
// keeps the values of the kind before.
void TBitBtn::SetKind(TBitBtnKind kind) {
  if (kind == kind_) return;
  if (kind != bkCustom) {
    SetDefault(kind == bkOK || kind == bkYes);
    SetCancel(kind == bkCancel || kind == bkNo);
    SetCaption(PlatformText(kKinds[kind].caption));
    SetModalResult(kKinds[kind].result);
  }
  kind_ = kind;
  Invalidate();
}

// The picture is copied, so the caller keeps its own; null empties the glyph, and the kind's
// picture, if there is one, shows again.
void TBitBtn::SetGlyph(const TBitmap* glyph) {
  if (glyph)
    glyph_->Assign(*glyph);
  else
    glyph_->SetSize(0, 0);
  // A picture of its own: the number of images follows from its shape, as
  // the platform guesses it for square images side by side.
  int w = glyph_->Width(), h = glyph_->Height();
  // A 64 x 16 picture counts as 4 images; 80 x 16 would be 5 and 40 x 16 is no whole multiple, so
  // both count as one. Call SetNumGlyphs after SetGlyph to overrule this, since each SetGlyph
  // guesses afresh.
  num_glyphs_ = h > 0 && w % h == 0 && w / h >= 1 && w / h <= 4 ? w / h : 1;
  Invalidate();
}

void TBitBtn::SetNumGlyphs(int n) {
  num_glyphs_ = std::clamp(n, 1, 4);
  Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout layout) {
  layout_ = layout;
  Invalidate();
}

void TBitBtn::SetSpacing(int spacing) {
  spacing_ = spacing;
  Invalidate();
}

void TBitBtn::SetMargin(int margin) {
  margin_ = margin;
  Invalidate();
}

void TBitBtn::Click() {
  // A Close button on a form closes it and returns, so neither the modal result nor the inherited
  // Click comes into play. Without a form it acts like any other button.
  if (kind_ == bkClose)
    if (TCustomForm* form = GetParentForm()) {
      form->Close();
      return;
    }
  TButton::Click();
}

// The button's own glyph goes before the kind's picture, and the size is that of one image, not of
// the whole strip. A zero size tells PaintContent that there is nothing to draw.
TSize TBitBtn::GlyphSize() const {
  if (!glyph_->Empty()) return TSize{glyph_->Width() / num_glyphs_, glyph_->Height()};
  if (kind_ != bkCustom) return TSize{kKindGlyph, kKindGlyph};
  return TSize{};
}

void TBitBtn::DrawGlyph(TCanvas& c, int x, int y, bool pressed) {
  if (glyph_->Empty()) {
    DrawKind(c, kind_, x, y, Enabled());
    return;
  }
  // Images: normal, disabled, pushed, down.
  int index = !Enabled() && num_glyphs_ >= 2 ? 1 : pressed && num_glyphs_ >= 3 ? 2 : 0;
  TSize s = GlyphSize();
  TBitmap image;
  image.SetSize(s.cx, s.cy);
  image.Canvas()->CopyRect(TRect(0, 0, s.cx, s.cy), glyph_->Canvas(),
                           TRect(index * s.cx, 0, (index + 1) * s.cx, s.cy));
  // Taken from the whole strip, so one colour serves each of its images: by default that is the
  // bottom left pixel of the first.
  TColor key = ColorToRGB(glyph_->TransparentColor());
  if (!Enabled() && num_glyphs_ < 2) {
    // No disabled image: the picture's shape in the shadow colour.
    TColor shade = ColorToRGB(clBtnShadow);
    for (int row = 0; row < s.cy; ++row) {
      // The loop takes 4 bytes a pixel, blue first, so image must stay in a format whose rows
      // ScanLine returns with 32 bits.
      uint8_t* p = image.ScanLine(row);
      for (int col = 0; col < s.cx; ++col, p += 4)
        if (RGB(p[2], p[1], p[0]) != key) {
          p[0] = static_cast<uint8_t>(GetBValue(shade));
          p[1] = static_cast<uint8_t>(GetGValue(shade));
          p[2] = static_cast<uint8_t>(GetRValue(shade));
        }
    }
  }
  // Given explicitly, because the bottom left pixel of the cut image may belong to the picture, or
  // have just been shaded, and would then be the wrong key.
  image.SetTransparentColor(key);
  image.SetTransparent(true);
  c.Draw(x, y, &image);
}

void TBitBtn::PaintContent(TCanvas& c, const TRect& inside, bool pressed) {
  c.SetFont(Font());
  TSize glyph = GlyphSize();
  TSize text = Caption().IsEmpty() ? TSize{} : HotkeyTextExtent(c, Caption());
  bool across = layout_ == blGlyphLeft || layout_ == blGlyphRight;
  // The layout is worked out along one axis, room, g and t being widths for left and right layouts
  // and heights for top and bottom ones.
  int room = across ? inside.Width() : inside.Height();
  int g = across ? glyph.cx : glyph.cy, t = across ? text.cx : text.cy;
  // Spacing means nothing without both a picture and a caption.
  int spacing = g == 0 || t == 0 ? 0 : spacing_;
  int margin = margin_;
  // A margin or spacing of -1 is worked out from the room. With room 71, glyph 18 and text 30,
  // both at -1 give gaps of (71 - 48) / 3 = 7. A spacing of 4 gives a margin of (71 - 18 - 4 - 30
  // + 1) / 2 = 10, which centres the pair.
  if (margin == -1) {
    if (spacing == -1) {
      margin = (room - g - t) / 3;
      spacing = margin;
    } else {
      margin = (room - g - spacing - t + 1) / 2;
    }
  } else if (spacing == -1) {
    // With a fixed margin the caption is centred in what the glyph leaves: room 71, margin 4,
    // glyph 18 and text 30 give a spacing of 9.
    spacing = (room - margin - g - t) / 2;
  }
  TPoint gp, tp;
  if (across) {
    gp.y = (inside.Height() - glyph.cy + 1) / 2;
    tp.y = (inside.Height() - text.cy + 1) / 2;
    // The margin is measured from the side the glyph is on, and the caption follows towards the
    // other. With room 71, margin 10, spacing 4, glyph 18 and text 30, a left glyph is at 10 and
    // its text at 32; a right one is at 43 and its text at 9.
    gp.x = layout_ == blGlyphLeft ? margin : room - margin - glyph.cx;
    tp.x = layout_ == blGlyphLeft ? gp.x + glyph.cx + spacing : gp.x - spacing - text.cx;
  } else {
    gp.x = (inside.Width() - glyph.cx + 1) / 2;
    tp.x = (inside.Width() - text.cx + 1) / 2;
    gp.y = layout_ == blGlyphTop ? margin : room - margin - glyph.cy;
    tp.y = layout_ == blGlyphTop ? gp.y + glyph.cy + spacing : gp.y - spacing - text.cy;
  }
  int shift = pressed ? 1 : 0;
  int ox = inside.Left + shift, oy = inside.Top + shift;
  if (g > 0) DrawGlyph(c, ox + gp.x, oy + gp.y, pressed);
  if (t > 0) PaintCaption(c, ox + tp.x, oy + tp.y);
}

}  // namespace vcl
