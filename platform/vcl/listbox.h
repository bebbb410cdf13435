// A list box: lines to choose one from. The chosen line (ItemIndex, -1 for
// none) follows a press of the left button or a drag over the lines, the
// arrow, page, Home and End keys, and a typed character (the next line
// starting with it, letter case ignored); the list scrolls with the wheel
// and with a scroll bar at its right while the lines do not fit. OnClick
// tells of every change the user makes; a double click on a line raises
// OnDblClick.
//
// GUI thread only.
#pragma once

#include <memory>

#include "platform/vcl/controls.h"
#include "platform/vcl/scroll_track.h"

namespace vcl {

class TCustomListBox : public TCustomControl {
 public:
  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;

  // The lines; the list follows every change of them.
  TStrings* Items() const { return items_.get(); }
  void SetItems(const TStrings* items) {
    if (items) items_->Assign(*items);
  }
  int Count() const { return items_->Count(); }
  void Clear() { items_->Clear(); }

  // From 0; -1 when no line is chosen. Setting it (kept in -1..Count-1)
  // scrolls the line into view and raises nothing.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  // The first line shown.
  int TopIndex() const { return top_index_; }
  void SetTopIndex(int index);
  // Height of one line in pixels, from the font.
  int ItemHeight();
  // The line under a point of the client area; -1 below the last line
  // unless existing is false, which gives Count() there.
  int ItemAtPos(TPoint p, bool existing);

  int DialogCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void Paint() override;
  void Click() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void DefaultKeyDown(Word& key, TShiftState shift) override;
  void DefaultKeyPress(char& key) override;
  void DoEnter() override;
  void DoExit() override;

 private:
  // Lines that fit in the client area, at least 1.
  int VisibleLines();
  // The area of the lines (inside the frame, left of the scroll bar).
  TRect LinesRect();
  // Places the scroll bar and keeps the top line and the choice in range.
  void Relayout();
  // A choice the user made: set, shown, and told through OnClick.
  void Choose(int index);

  std::unique_ptr<TStringList> items_;
  std::unique_ptr<TScrollTrack> bar_;
  int item_index_ = -1;
  int top_index_ = 0;
  bool selecting_ = false;
  bool bar_tracking_ = false;
};

class TListBox : public TCustomListBox {
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

}  // namespace vcl
