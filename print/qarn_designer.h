// QarnDesigner: a surface on which a user lays a form out while the
// program runs. Controls dragged from elsewhere (a palette of prototype
// controls whose drag mode is automatic) are dropped onto it and become new
// controls of the same kind; controls already on it are moved by dragging
// them again; a left click on a control puts the sizing handle round it;
// dragging on empty space draws a rubber band, snapped to the grid, that
// becomes a rectangle shape. Placed controls are disabled, so that they do
// not react while the form is being designed.
//
// GUI thread only.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "print/qarn_sizer.h"

namespace qarngrafica {

class QarnDesigner : public vcl::TCustomControl {
 public:
  // The sizer is created with the surface's owner as its owner, parented
  // to the surface and hidden.
  explicit QarnDesigner(vcl::TComponent* owner);

  // Kept for the program; the surface does not use it.
  vcl::TColor PenColor() const { return pen_color_; }
  void SetPenColor(vcl::TColor c) { pen_color_ = c; }
  // The grid step of the rubber band in pixels (8 at first); the sizer
  // starts with the same.
  int GridSize() const { return grid_size_; }
  void SetGridSize(int v) { grid_size_ = v; }
  // An optional picture tiled under everything; not owned.
  vcl::TImage* Image() const { return image_; }
  void SetImage(vcl::TImage* image) {
    SetReference(image_, image);
    Invalidate();
  }
  // The sizing handle; not owned.
  TQarnSizer* GetSizer() const { return sizer_; }
  void SetSizer(TQarnSizer* sizer) { SetReference(sizer_, sizer); }

 protected:
  void Paint() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void DragOver(vcl::TObject* source, int x, int y, vcl::TDragState state, bool& accept) override;
  void DragDrop(vcl::TObject* source, int x, int y) override;
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  // The deepest control at p (client coordinates), disabled ones included,
  // the sizer left out; this surface when there is none.
  vcl::TControl* ControlAt(vcl::TPoint p) const;
  // A new control after source's class, or null for a class it does not
  // make.
  vcl::TControl* MakeLike(vcl::TControl* source, vcl::TWinControl* parent);
  void DrawDragRect();

  vcl::TColor pen_color_ = 0;
  int grid_size_ = 8;
  vcl::TImage* image_ = nullptr;
  TQarnSizer* sizer_ = nullptr;
  // 0 idle, 1 left button down on empty space, 2 rubber band drawn.
  int mouse_state_ = 0;
  vcl::TRect band_;
  vcl::TRect drag_rect_;
  bool drag_drawn_ = false;
};

}  // namespace qarngrafica
