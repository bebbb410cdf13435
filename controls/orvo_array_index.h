// TOrvoArrayIndex: a strip of three buttons ("0", "<", ">") that moves the
// current element of one array field of the query behind a data source:
// to element 0, to the previous one, to the next one. It is shown (and
// connected) only while its column holds an array field.
//
// The buttons belong to the selector's owner; the selector only lists them.
// GUI thread only.
#pragma once

#include <vector>

#include "controls/orvante_data_set.h"
#include "controls/orvante_data_source.h"
#include "platform/vcl/buttons.h"

class TOrvoArrayIndex : public TOrvanteControl {
 public:
  explicit TOrvoArrayIndex(vcl::TComponent* owner);

  int GetColumn() const { return column_; }
  // A new column goes to element 0 and decides visibility again.
  void SetColumn(int column);
  // The column's current element; 0 when not ready.
  int GetIndex();
  void SetIndex(int index);
  TOrvanteDataSource* GetOrvanteDataSource() const { return dataSource_; }
  void SetOrvanteDataSource(TOrvanteDataSource* source);
  // Whether the column holds an array field of a connected selector.
  bool IsArray();
  // The query holder's answer, or 0 when not ready or index < 0.
  int SetFieldArrayIndex(int index);
  // Tag 0: element 0; 1: previous; 2: next.
  void ButtonClick(vcl::TObject* sender);
  const std::vector<vcl::TBitBtn*>& Buttons() const { return buttons_; }

  virtual void CreateButtons();
  // delta 0 goes to element 0, else moves by delta; a negative target
  // changes nothing.
  virtual void ChangeIndex(int delta);
  // Shown and connected exactly when connect and the column is an array.
  bool Reload(const bool connect) override;
  // The buttons share the width equally, 1 pixel in from top and bottom.
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  // The query holder when there is a connected one and a column.
  TOrvanteDataSet* Ready() const;

  int column_ = -1;
  TOrvanteDataSource* dataSource_ = nullptr;
  std::vector<vcl::TBitBtn*> buttons_;
};
