// Standard controls that the system's Parts use: the label.
// GUI thread only.
#pragma once

#include "platform/vcl/controls.h"

namespace vcl {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// A caption drawn in the label's font, placed by Alignment (horizontally)
// and Layout (vertically), over the label's Color unless Transparent. With
// AutoSize the label takes the size of its caption. One line; '&' is drawn
// as it is.
class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool a);
  void SetCaption(const AnsiString& c) override;

 protected:
  // Fills the background unless transparent, draws the caption and leaves
  // the canvas brush clear.
  void Paint() override;
  void AdjustSize();

 private:
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool transparent_ = false;
  bool auto_size_ = true;
};

class TLabel : public TCustomLabel {
 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

}  // namespace vcl
