// TQarnSizer: a hatched rectangle with eight grab squares that lies over
// another control (its linked control) and lets the user move it (grabbing
// the inside) or resize it (grabbing an edge or a corner) with the mouse,
// snapping to a grid. The design surface owns one and links it to the
// control the user clicks.
//
// GUI thread only.
#pragma once

#include "platform/vcl/controls.h"

namespace qarngrafica {

class TQarnSizer : public vcl::TCustomControl {
 public:
  explicit TQarnSizer(vcl::TComponent* owner);

  // Edge of the grab squares and width of the grab band, in pixels:
  // accepted when 0 < n < 100.
  int GetSize() const { return size_; }
  void SetSize(int n);
  // The grid the edges snap to; 8 after construction. A size below 1 is
  // refused (it would leave a grid that can never change again).
  int GetGridSize() const { return grid_size_; }
  void SetGridSize(int n);

  // The control moved and sized; not owned (the link clears itself when
  // the control is destroyed). Linking places the handle exactly over it.
  vcl::TControl* GetLinkedControl() const { return linked_; }
  void SetLinkedControl(vcl::TControl* c);
  // Gives the linked control the handle's rectangle.
  void ResizeLinkedControl();
  // Takes the linked control off its parent, frees it, clears the link and
  // hides the handle.
  void DeleteLinkedControl();

  // v snapped down (toward zero) to the grid; unchanged for a grid below 2.
  int Grid(int v) const;
  // The grab region under (x, y): 0 move, 1 top-left, 2 top, 3 top-right,
  // 4 right, 5 bottom-right, 6 bottom, 7 bottom-left, 8 left.
  int Direction(int x, int y) const;

 protected:
  void Paint() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  // After the handle's size changed, and at the start and end of a drag:
  // the event, then the linked control follows the handle.
  void Resize() override;
  void DoStartDrag(vcl::TDragObject*& dragObject) override;
  void DoEndDrag(vcl::TObject* target, int x, int y) override;
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  void Drag(int x, int y);

  int size_ = 5;
  int grid_size_ = 8;
  vcl::TControl* linked_ = nullptr;
  vcl::TPoint press_;
  int state_ = 0;
  int region_ = 0;
};

}  // namespace qarngrafica
