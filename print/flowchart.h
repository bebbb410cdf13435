// TQarnFlowChart: a paint box that shows a box diagram and edits it with the
// mouse. A left drag on empty space creates a box of the kind BoxStyle names;
// a click selects a box, a drag inside it moves it and a drag on its border
// zones resizes it; with ConnectBoxes a right drag from the selected box to
// another links them. Double-clicking a group box edits its nested diagram,
// double-clicking empty space goes back up; a label can show where the
// editor is ("Main : G0 : G1 : "), and while a nested diagram is edited a
// scaled preview of the parent can be painted in a corner.
//
// All positions are the control's client pixels; the diagram's area is set
// to the control's size before every paint, so box frames are pixels too.
// The editor owns its root diagram with everything nested in it.
//
// GUI thread only.
#pragma once

#include <functional>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "print/box_diagram.h"

namespace qarngrafica {

enum InputStates {
  qfcNothing = 0,
  qfcCreateBox = 1,
  qfcMoveBox = 2,
  qfcResizeNW = 3,
  qfcResizeN = 4,
  qfcResizeNE = 5,
  qfcResizeE = 6,
  qfcResizeSE = 7,
  qfcResizeS = 8,
  qfcResizeSW = 9,
  qfcResizeW = 10,
  qfcConnect = 11
};

using TBoxCancelEvent = std::function<void(vcl::TObject* sender, clsBox* box, bool& cancel)>;
using TBoxEvent = std::function<void(vcl::TObject* sender, clsBox* box)>;

class TQarnFlowChart : public vcl::TPaintBox {
 public:
  explicit TQarnFlowChart(vcl::TComponent* owner);
  ~TQarnFlowChart() override;

  // ---- Properties ----
  bool GridShow() const { return grid_show_; }
  void SetGridShow(bool v);
  bool GridAlignTo() const { return grid_align_to_; }
  void SetGridAlignTo(bool v);
  vcl::TColor ShadowColor() const { return shadow_color_; }
  void SetShadowColor(vcl::TColor c) { shadow_color_ = c; }
  int ShadowWidth() const { return shadow_width_; }
  void SetShadowWidth(int w) { shadow_width_ = w; }
  // Counts the boxes CreateBox made.
  int BoxId() const { return box_id_; }
  void SetBoxId(int v) { box_id_ = v; }
  InputStates InputState() const { return input_state_; }
  vcl::TColor BoxFillColor() const { return box_fill_color_; }
  void SetBoxFillColor(vcl::TColor c) { box_fill_color_ = c; }
  vcl::TColor GridColor() const { return grid_color_; }
  void SetGridColor(vcl::TColor c);
  // The label that shows the breadcrumb; not owned.
  vcl::TLabel* Label() const { return label_; }
  void SetLabel(vcl::TLabel* label);
  int PreviewTop() const { return preview_top_; }
  void SetPreviewTop(int v) { SetAndRepaint(preview_top_, v); }
  int PreviewLeft() const { return preview_left_; }
  void SetPreviewLeft(int v) { SetAndRepaint(preview_left_, v); }
  // Right and bottom edge coordinates of the preview, not extents.
  int PreviewWidth() const { return preview_width_; }
  void SetPreviewWidth(int v) { SetAndRepaint(preview_width_, v); }
  int PreviewHeight() const { return preview_height_; }
  void SetPreviewHeight(int v) { SetAndRepaint(preview_height_, v); }
  // Type name of the boxes the mouse creates.
  const clsString& BoxStyle() const { return box_style_; }
  void SetBoxStyle(const clsString& s) { box_style_ = s; }
  // Read-only: drags still move and resize the selected box, but releasing
  // creates no box and makes no link.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool GridChar() const { return grid_char_; }
  void SetGridChar(bool v);
  int ResizeBorderWidth() const { return resize_border_width_; }
  void SetResizeBorderWidth(int v) { resize_border_width_ = v; }
  // A picture painted under the diagram; not owned.
  vcl::TImage* Image() const { return image_; }
  void SetImage(vcl::TImage* image);
  bool ShowBoxName() const { return show_box_name_; }
  void SetShowBoxName(bool v) { show_box_name_ = v; }
  bool ShowBoxText() const { return show_box_text_; }
  void SetShowBoxText(bool v) { show_box_text_ = v; }
  bool DrawFlags() const { return draw_flags_; }
  void SetDrawFlags(bool v) { draw_flags_ = v; }
  bool SelectOnMouseMove() const { return select_on_mouse_move_; }
  void SetSelectOnMouseMove(bool v) { select_on_mouse_move_ = v; }
  bool ConnectBoxes() const { return connect_boxes_; }
  void SetConnectBoxes(bool v) { connect_boxes_ = v; }
  int ImageLeft() const { return image_left_; }
  void SetImageLeft(int v) { image_left_ = v; }
  int ImageRight() const { return image_right_; }
  void SetImageRight(int v) { image_right_ = v; }
  int ImageTop() const { return image_top_; }
  void SetImageTop(int v) { image_top_ = v; }
  int ImageBottom() const { return image_bottom_; }
  void SetImageBottom(int v) { image_bottom_ = v; }
  // Grid columns and rows; 0 is a tenth of the width or height.
  int GridHorizontalChars() const { return grid_horizontal_chars_; }
  void SetGridHorizontalChars(int v) { grid_horizontal_chars_ = v; }
  int GridVerticalChars() const { return grid_vertical_chars_; }
  void SetGridVerticalChars(int v) { grid_vertical_chars_ = v; }

  // ---- Events ----
  // Before a new box joins the diagram: may name or change it, or cancel.
  TBoxCancelEvent OnAfterNewBox;
  TBoxEvent OnBoxClick;
  TBoxEvent OnBoxDblClick;
  // Stored; never raised.
  vcl::TNotifyEvent OnBoxRegister;
  // Before the selected box is removed: may cancel.
  TBoxCancelEvent OnRemoveBox;
  // After a drag that ends with a proper rectangle while a box is selected.
  TBoxEvent OnBoxFrameChanged;

  // ---- Operations ----
  // The zone of (x, y) in the selected box: a resize zone within
  // ResizeBorderWidth of an edge, qfcMoveBox inside, the current state
  // outside it or without a selection. Stores the offset from the corner.
  int CheckBoxMargin(int x, int y);
  // A box of the kind BoxStyle with name and frame (in grid cells when
  // inChars) added to the current diagram; null when the kind is unknown,
  // the frame is empty or OnAfterNewBox cancels. The box is not selected.
  clsBox* CreateBox(const clsString& name, const vcl::TRect& rect, bool inChars);
  // The rubber band in an inverting pen: drawing it twice restores the
  // screen.
  void Selezione();
  void RePaint();
  // Paints the editor on canvas: background picture, diagram, and the
  // parent's preview while a nested diagram is edited.
  void DrawOn(vcl::TCanvas* canvas);
  // Empties the current diagram.
  void ClearBoxes();
  // The current diagram's text form out and in.
  void DataTo(clsConfig& lines) const;
  void DataFrom(const clsConfig& lines);
  void SetSelectedBox(clsBox* box);
  clsBox* GetSelectedBox() const;
  // Removes the selected box unless OnRemoveBox cancels.
  void RemoveBox();
  // "Main : " and the names of the groups down to the current diagram,
  // each followed by " : ".
  clsString GetLabelCaption() const;
  void SetLabelCaption();
  // Back to the diagram that holds the current one (the root at the top).
  void PreviousGraf();
  int GetScripts(const clsString& typeName, clsCollection<clsStrings>& scripts) const;
  int GetNames(const clsString& typeName, qarnbase::clsCStrings& names) const;
  // The current diagram's compute walk, then a repaint; nonzero on success.
  virtual int Compute(const clsString& name, bool upstream, bool reset);
  int GetBoxCount() const;
  clsBox* GetBox(int index) const;
  clsBox* GetBox(const clsString& name) const;
  clsBox* FindBoxAt(int x, int y) const;
  int X2Chars(int x) const;
  int Y2Chars(int y) const;
  int Chars2X(int c) const;
  int Chars2Y(int r) const;
  // Snaps both coordinates to the grid of the current diagram.
  void AllineaXY(int& x, int& y) const;
  void SetUnlockAll(bool v);
  bool GetUnlockAll() const;

  clsGraf* CurrentGraf() const { return current_graf_; }
  clsGraf* RootGraf() const { return root_graf_; }
  const vcl::TRect& SelectionRect() const { return selection_rect_; }

 protected:
  void Paint() override;
  // For descendants: the selection changed.
  virtual void BoxSelected(clsBox* box);
  void Click() override;
  void DblClick() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  // Forgets the label or picture when it is destroyed.
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  void SetAndRepaint(int& field, int v);
  void DrawParentPreview(vcl::TCanvas* canvas);

  bool grid_show_ = false;
  bool grid_align_to_ = true;
  vcl::TColor shadow_color_ = vcl::clSilver;
  int shadow_width_ = 4;
  int box_id_ = 0;
  InputStates input_state_ = qfcNothing;
  vcl::TColor box_fill_color_ = vcl::clAqua;
  vcl::TColor grid_color_ = vcl::clSilver;
  vcl::TLabel* label_ = nullptr;
  int preview_top_ = 0;
  int preview_left_ = 0;
  int preview_width_ = 0;
  int preview_height_ = 0;
  clsString box_style_{"clsBoxRectangle"};
  bool read_only_ = false;
  bool grid_char_ = false;
  int resize_border_width_ = 6;
  vcl::TImage* image_ = nullptr;
  bool show_box_name_ = false;
  bool show_box_text_ = false;
  bool draw_flags_ = false;
  bool select_on_mouse_move_ = false;
  bool connect_boxes_ = false;
  int image_left_ = 0;
  int image_right_ = 0;
  int image_top_ = 0;
  int image_bottom_ = 0;
  int grid_horizontal_chars_ = 0;
  int grid_vertical_chars_ = 0;

  clsGraf* current_graf_ = nullptr;
  clsGraf* root_graf_ = nullptr;
  bool busy_ = false;
  // The rubber band or the frame being dragged: (x1, y1) to (x2, y2).
  vcl::TRect selection_rect_;
  // The pointer minus the selected box's top-left corner.
  vcl::TPoint mouse_offset_;
};

}  // namespace qarngrafica
