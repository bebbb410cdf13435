// The caption label: a label that draws its caption again at the top, with a
// drop shadow, over an optional tiled background picture. The main window's
// title bars and the chess clock are made of it.
//
// GUI thread only.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

namespace qarnapp {

class TQarnLabel : public vcl::TLabel {
 public:
  explicit TQarnLabel(vcl::TComponent* owner);

  vcl::TColor GetShadowColor() const { return shadow_color_; }
  vcl::TColor ShadowColor() const { return shadow_color_; }
  // Stores the colour and repaints, even when it is unchanged.
  void SetShadowColor(vcl::TColor c);
  int GetShadowWidth() const { return shadow_width_; }
  int ShadowWidth() const { return shadow_width_; }
  // Stores the width and repaints, even when it is unchanged. 0 draws no shadow.
  void SetShadowWidth(int w);

  // The picture of this image, when set, tiles the whole label under the
  // custom caption. Not owned: the caller keeps the image alive.
  vcl::TImage* Image = nullptr;

 protected:
  // The label's own caption (placed by Layout), then the tiled picture, then
  // the shadow copies at offsets 1..ShadowWidth and the caption at the top of
  // the label, placed by Alignment only. Drawing errors are swallowed.
  void Paint() override;

 private:
  vcl::TColor shadow_color_ = vcl::clBlack;
  int shadow_width_ = 0;
};

}  // namespace qarnapp
