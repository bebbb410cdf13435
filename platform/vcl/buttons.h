// Push buttons. TButton shows a caption, answers a click, Space while it
// has the focus and its accelerator (the letter after '&' in the caption),
// and, as its form's default or cancel button, Enter or Esc; a click sets
// its form's ModalResult. TBitBtn adds a picture: one of the standard kinds
// (OK, Cancel, Yes, No, ...) with its caption and modal result, or a glyph
// of its own, laid out beside the caption by Layout, Margin and Spacing.
//
// GUI thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/hotkey.h"

namespace vcl {

class TButton : public TCustomControl {
 public:
  explicit TButton(TComponent* owner);

  // The default button answers Enter while no other button has the focus.
  bool Default() const { return default_; }
  void SetDefault(bool v);
  // The cancel button answers Esc.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // Given to the form's ModalResult by a click; mrNone gives nothing.
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult r) { modal_result_ = r; }

  // A button keeps neither arrows nor characters: the arrows move the focus
  // on, characters are accelerators.
  int DialogCode() const override { return 0; }
  bool DialogKey(Word key, TShiftState shift) override;
  bool DialogChar(char c) override;

 protected:
  // Sets the form's ModalResult, then raises OnClick.
  void Click() override;
  void Paint() override;
  // Draws what lies inside the frame: the caption, centred; pressed moves it
  // by a pixel, as a button pushed in.
  virtual void PaintContent(TCanvas& canvas, const TRect& inside, bool pressed);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void DefaultKeyDown(Word& key, TShiftState shift) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void DoEnter() override;
  void DoExit() override;
  // Draws the caption's text (grey when disabled) with its left top at (x, y).
  void PaintCaption(TCanvas& canvas, int x, int y);

 private:
  // Whether Enter would press this button now: it has the focus, or it is
  // the default and the focus is on no other button.
  bool IsActive() const;

  bool default_ = false;
  bool cancel_ = false;
  TModalResult modal_result_ = mrNone;
  // The left button went down on the button and is still down.
  bool mouse_down_ = false;
  // ... and the pointer is over the button.
  bool mouse_inside_ = false;
  // ... and the press was the second of a double click.
  bool second_press_ = false;
  bool space_down_ = false;
};

enum TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;

  TBitBtnKind Kind() const { return kind_; }
  // A kind other than bkCustom sets the caption, the modal result, Default
  // (OK, Yes) and Cancel (Cancel, No), and shows the kind's picture while
  // the button has no glyph of its own.
  void SetKind(TBitBtnKind kind);
  // The button's own picture: NumGlyphs images side by side (normal,
  // disabled, pushed, down); the colour of its bottom-left pixel is
  // transparent.
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(const TBitmap* glyph);
  int NumGlyphs() const { return num_glyphs_; }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  // Pixels between the picture and the caption; -1 spreads the free room
  // evenly around and between them.
  int Spacing() const { return spacing_; }
  void SetSpacing(int spacing);
  // Pixels from the edge to the picture; -1 centres picture and caption.
  int Margin() const { return margin_; }
  void SetMargin(int margin);
  // The size of the picture shown (one of the glyph's images, or the
  // kind's), empty without one.
  TSize GlyphSize() const;

 protected:
  // bkClose closes the form instead of raising OnClick.
  void Click() override;
  void PaintContent(TCanvas& canvas, const TRect& inside, bool pressed) override;

 private:
  void DrawGlyph(TCanvas& canvas, int x, int y, bool pressed);

  TBitBtnKind kind_ = bkCustom;
  std::unique_ptr<TBitmap> glyph_;
  int num_glyphs_ = 1;
  TButtonLayout layout_ = blGlyphLeft;
  int spacing_ = 4;
  int margin_ = -1;
};

}  // namespace vcl
