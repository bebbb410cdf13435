// TQarnStyleEditor: a small control that shows how a drawing style looks:
// a sample text drawn with the style's font, frame and shadow on a cream
// ground. A page printer hands it the style and text of the cell that was
// double-clicked; a click lets the user choose a new font for the style.
//
// GUI thread only.
#pragma once

#include "platform/vcl/controls.h"
#include "print/qarn_style.h"

namespace qarngrafica {

class TQarnStyleEditor : public vcl::TGraphicControl {
 public:
  explicit TQarnStyleEditor(vcl::TComponent* owner);

  // The style shown; not owned (the caller keeps it alive while it is set).
  // Setting it does not repaint.
  TQarnStyle* GetQarnStyle() const { return style_; }
  void SetQarnStyle(TQarnStyle* style) { style_ = style; }
  const vcl::AnsiString& GetText() const { return text_; }
  // Repaints only when the text changes.
  void SetText(const vcl::AnsiString& text);

 protected:
  // The cream ground, then the sample in the style; a style without font,
  // pen or brush shows the ground alone.
  void Paint() override;
  // With a style, asks for a font and gives it to the style (no repaint);
  // then the control's own click.
  void Click() override;

 private:
  TQarnStyle* style_ = nullptr;
  vcl::AnsiString text_;
};

}  // namespace qarngrafica
