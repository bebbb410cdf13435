// Combo boxes: a text with a button that drops down a list of Items (each
// with an object), one of them chosen (ItemIndex). With csDropDown the text
// is an edit the user types into; with csDropDownList it is always the
// chosen item's text, and typed letters choose the next item that starts
// with them.
//
// Click is raised when the user chooses an item (by the list or the arrow
// keys), not by a mouse click on the box; OnChange after every change of the
// text that the user makes. Setting ItemIndex or Items raises neither.
//
// GUI thread only.
#pragma once

#include <memory>

#include "platform/vcl/drop_down.h"
#include "platform/vcl/edit.h"

namespace vcl {

enum TComboBoxStyle { csDropDown, csDropDownList };

class TCustomComboBox : public TCustomEdit {
 public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  TStrings* Items() const { return items_.get(); }
  void SetItems(const TStrings* items) {
    if (items) items_->Assign(*items);
  }
  // -1 for none. Setting it shows that item's text (the empty text for -1).
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  // With csDropDownList, a text that names no item chooses none.
  void SetCaption(const AnsiString& text) override;
  // Rows the list shows at most.
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int rows) { drop_down_count_ = std::max(1, rows); }
  bool DroppedDown() const;
  void SetDroppedDown(bool value);
  // Closes the list; with accept its highlighted item is chosen.
  void CloseUp(bool accept);

  // Raised when the list has dropped down and when it closes (by a choice,
  // Escape or a press outside it).
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

 protected:
  // The user chose the item at index: its text, then Click and Change.
  virtual void Select(int index);
  void Change() override;
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DefaultKeyDown(Word& key, TShiftState shift) override;
  void DefaultKeyPress(char& key) override;
  void DoExit() override;
  TRect ButtonRect() const;

 private:
  void DropDown();
  void ItemsChanged();

  TComboBoxStyle style_ = csDropDown;
  std::unique_ptr<TStrings> items_;
  int item_index_ = -1;
  int drop_down_count_ = 8;
  TDropDownList* list_ = nullptr;
  // Set while the box itself changes its text, so Change keeps ItemIndex.
  bool choosing_ = false;
};

class TComboBox : public TCustomComboBox {
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

}  // namespace vcl
