// TQarnImage: a vector picture (a metafile) shown through a zoom window. The
// zoom window is a rectangle in the picture's own units (0.01 mm) that is
// fitted, centred and with the control's aspect ratio, onto the whole
// control; around the picture lie a silver margin, a blue outline and a
// six-pixel shadow. Dragging with the left button zooms into the dragged
// rectangle; a plain click goes back to the whole picture. Two optional
// scroll bars placed elsewhere are kept in step with the zoom window (moving
// them does not zoom: wiring them back is the program's business).
//
// GUI thread only. Painting lets pending messages run (the wait cursor), so
// it can be re-entered; the inner call returns at once.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

namespace qarngrafica {

class TQarnImage : public vcl::TCustomControl {
 public:
  explicit TQarnImage(vcl::TComponent* owner);
  ~TQarnImage() override;

  // The zoom window in picture units. The setters only store: nothing
  // changes on screen until the next paint.
  int ZoomLeft() const { return zoom_left_; }
  int ZoomTop() const { return zoom_top_; }
  int ZoomRight() const { return zoom_right_; }
  int ZoomBottom() const { return zoom_bottom_; }
  void SetZoomLeft(int v) { zoom_left_ = v; }
  void SetZoomTop(int v) { zoom_top_ = v; }
  void SetZoomRight(int v) { zoom_right_ = v; }
  void SetZoomBottom(int v) { zoom_bottom_ = v; }
  // Sets the zoom window and paints at once.
  void Zoom(int left, int top, int right, int bottom);

  // The picture shown; owned. The setter copies picture into it and shows
  // the whole of it (Repaint).
  vcl::TPicture* GetOriginalPicture() const { return picture_.get(); }
  void SetOriginalPicture(const vcl::TPicture* picture);
  // The picture's size in 0.01 mm, taken by Repaint.
  int GetOriginalWidth() const { return original_width_; }
  int GetOriginalHeight() const { return original_height_; }

  // Optional scroll bars elsewhere on the form; not owned.
  vcl::TScrollBar* ScrollBarVertical() const { return scroll_vertical_; }
  vcl::TScrollBar* ScrollBarHorizontal() const { return scroll_horizontal_; }
  void SetScrollBarVertical(vcl::TScrollBar* bar) { scroll_vertical_ = bar; }
  void SetScrollBarHorizontal(vcl::TScrollBar* bar) { scroll_horizontal_ = bar; }

  // Resets the zoom window to the whole picture and paints. A picture that
  // is not a metafile is first turned into one of the same drawing (an
  // empty picture leaves everything as it is).
  void Repaint();

  // The rubber band in client pixels (x1, y1, x2, y2) and whether a zoom
  // drag is under way.
  vcl::TRect SelectionRect() const { return selection_; }
  bool Dragging() const { return dragging_; }

 protected:
  // Paints with the current zoom window, first fitting it to the control's
  // shape around its centre (the corrected window stays).
  void Paint() override;
  // The zoom protocol. They do not raise OnMouseDown, OnMouseMove or
  // OnMouseUp; clicks still raise OnClick and OnDblClick.
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  // Draws the rubber band in an inverting pen mode: drawing it twice
  // restores the pixels under it.
  void Selezione();

 private:
  void PaintPicture();
  void UpdateScrollBars();

  int zoom_top_ = 0, zoom_left_ = 0, zoom_bottom_ = 0, zoom_right_ = 0;
  std::unique_ptr<vcl::TPicture> picture_;
  int original_width_ = 0, original_height_ = 0;
  vcl::TScrollBar* scroll_vertical_ = nullptr;
  vcl::TScrollBar* scroll_horizontal_ = nullptr;
  vcl::TRect selection_;
  bool dragging_ = false;
  bool busy_ = false;
};

}  // namespace qarngrafica
