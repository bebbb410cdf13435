// TQarnDbComboBox: a drop-down list filled from a dataset, one item per
// record (ListField's text, KeyField's whole-number key in the item's
// object slot). Choosing an item moves the dataset to its record and then
// refreshes the LinkedTo box, so a chain of boxes follows a chain of
// master and detail datasets. Typing a text that names an item selects it.
//
// Nothing is reloaded until RefreshList. The box owns neither its data
// source nor its linked box. GUI thread only.
#pragma once

#include "platform/db/db.h"
#include "platform/vcl/combo_box.h"

class TQarnDbComboBox : public vcl::TComboBox {
 public:
  explicit TQarnDbComboBox(vcl::TComponent* owner);

  vcl::TDataSource* DataSource() const { return data_source_; }
  void SetDataSource(vcl::TDataSource* source) { data_source_ = source; }
  const vcl::AnsiString& ListField() const { return list_field_; }
  void SetListField(const vcl::AnsiString& name) { list_field_ = name; }
  const vcl::AnsiString& KeyField() const { return key_field_; }
  void SetKeyField(const vcl::AnsiString& name) { key_field_ = name; }
  TQarnDbComboBox* LinkedTo() const { return linked_to_; }
  void SetLinkedTo(TQarnDbComboBox* box) { linked_to_ = box; }

  // Reloads the items from the dataset (read again from the database),
  // keeping the selection on the same key (else the first item), then runs
  // Click. The database layer's errors reach the caller after the clean-up.
  void RefreshList();
  // Moves the dataset to the selected item's record (clearing the selection
  // when no record has its key), then refreshes the linked box and raises
  // OnClick.
  void Click() override;

  // The key of the item at index; 0 outside the list.
  int ItemKey(int index) const;

 protected:
  void Change() override;

 private:
  vcl::TDataSet* DataSet() const { return data_source_ ? data_source_->DataSet() : nullptr; }

  vcl::TDataSource* data_source_ = nullptr;
  vcl::AnsiString list_field_;
  vcl::AnsiString key_field_;
  TQarnDbComboBox* linked_to_ = nullptr;
  // Set while Click positions the dataset.
  bool busy_ = false;
};
