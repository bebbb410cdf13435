// TOrvoScrolling: an in-place-editor control with two scroll bars of its own
// at its right and bottom edges. It scrolls nothing itself: a change of a bar
// is handed to the virtual HorizontalScrollBarChanged or
// VerticalScrollBarChanged of the descendant. The free area is the part of
// the client area left of the vertical bar and above the horizontal bar.
//
// The bars are owned by the control (component ownership). GUI thread only.
#pragma once

#include "controls/orvo_edit.h"
#include "platform/vcl/stdctrls.h"

class TOrvoScrolling : public TOrvoEdit {
 public:
  explicit TOrvoScrolling(vcl::TComponent* owner);

  vcl::TScrollBar* GetHorizontalScrollBar() const { return horizontal_; }
  vcl::TScrollBar* GetVerticalScrollBar() const { return vertical_; }
  // Both bars to 0 .. 100 at position 0.
  void ResetScrollBars();
  bool ShowScrollBars() const { return showScrollBars_; }
  // Shows the bars at their edges or moves them outside the control; then
  // invalidates. Nothing when unchanged.
  void SetShowScrollBars(bool show);
  // The free area: while the bars are shown, up to the vertical bar's Left
  // and the horizontal bar's Top less one; while hidden, the whole client
  // area less one, so that a grid keeps drawing.
  int FreeWidth() const;
  int FreeHeight() const;
  vcl::TRect FreeRect() const;

  // Called when a bar's position changes; nothing here.
  virtual void HorizontalScrollBarChanged(vcl::TObject* sender);
  virtual void VerticalScrollBarChanged(vcl::TObject* sender);

 private:
  vcl::TScrollBar* horizontal_ = nullptr;
  vcl::TScrollBar* vertical_ = nullptr;
  bool showScrollBars_ = true;
};
