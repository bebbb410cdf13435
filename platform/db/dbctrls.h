// Controls that show and edit one field of a dataset's current row.
//
// TDBEdit shows the field's text (its display text while it does not have
// the focus), puts the dataset into edit state when the user starts typing
// (through the data source, when it allows it) and writes the typed text
// into the field when the focus leaves or the dataset posts. Escape gives
// the typing up.
//
// TDBLookupComboBox shows, for the field's value, the ListField of the
// row of a list dataset whose KeyField has that value, and offers every
// row's ListField to choose from; choosing writes the row's key into the
// field. For a lookup field the list, key and shown fields are the field's
// own.
//
// GUI thread only.
#pragma once

#include <vector>

#include "platform/db/db.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/edit.h"

namespace vcl {

class TDBEdit : public TCustomEdit {
 public:
  explicit TDBEdit(TComponent* owner);
  ~TDBEdit() override;

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const AnsiString& DataField() const { return link_.FieldName(); }
  void SetDataField(const AnsiString& name);
  TField* Field() const { return link_.Field(); }

 protected:
  void Change() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoEnter() override;
  void DoExit() override;

 private:
  void DataChange();
  void EditingChange();
  void UpdateData();

  TFieldDataLink link_;
  // Set while the field's value is being shown, so it is not written back.
  bool loading_ = false;
};

class TDBLookupComboBox : public TCustomComboBox {
 public:
  explicit TDBLookupComboBox(TComponent* owner);
  ~TDBLookupComboBox() override;

  TDataSource* DataSource() const { return data_link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const AnsiString& DataField() const { return data_link_.FieldName(); }
  void SetDataField(const AnsiString& name);
  TField* Field() const { return data_link_.Field(); }
  TDataSource* ListSource() const { return list_link_.DataSource(); }
  void SetListSource(TDataSource* source);
  const AnsiString& KeyField() const { return key_field_; }
  void SetKeyField(const AnsiString& name);
  const AnsiString& ListField() const { return list_field_; }
  void SetListField(const AnsiString& name);
  // The key shown (null for none); setting it changes no field.
  Variant KeyValue() const;
  void SetKeyValue(const Variant& key);
  int DropDownRows() const { return DropDownCount(); }
  void SetDropDownRows(int rows) { SetDropDownCount(rows); }
  bool ListVisible() const { return DroppedDown(); }

 protected:
  // Choosing a row writes its key into the field.
  void Select(int index) override;
  void DefaultKeyDown(Word& key, TShiftState shift) override;
  void DefaultKeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  class TListLink : public TDataLink {
   public:
    explicit TListLink(TDBLookupComboBox* box) : box_(box) {}

   protected:
    void ActiveChanged() override { box_->ReloadList(); }
    void DataSetChanged() override { box_->ReloadList(); }

   private:
    TDBLookupComboBox* box_;
  };
  TDataSet* ListDataSet() const;
  void ReloadList();
  void DataChange();
  // The field's current key (the key fields' values for a lookup field).
  Variant FieldKey() const;
  // The control may change the field now (puts the dataset into edit state).
  bool EditField();

  TFieldDataLink data_link_;
  TListLink list_link_{this};
  AnsiString key_field_;
  AnsiString list_field_;
  std::vector<Variant> keys_;
  Variant key_;
};

}  // namespace vcl
