// TOrvanteGrid: a grid that shows the rows of a query holder (reached through
// a data source), one row per grid row and one visible field per grid
// column, and edits them in place.
//
// Fields can be hidden by name; captions are made from the field names
// ("idCustomer" -> " Customer", "TaxCode" -> " Tax Code"); cells are aligned
// by field type; linked fields show the looked-up text of their stored key,
// in italics, and are edited through a pick list of the allowed texts. Enter
// and Down append rows, Ctrl+Delete deletes the current one; column widths
// (pixels) and row heights (dmm) are stored in the query holder; a double
// click on a header border sizes the column to its content. Text in the
// spreadsheet exchange form (rows by CR LF, cells by TAB) merges as new rows;
// dragging a column moves the field, dragging a row renumbers the field
// named by RowMovingField.
//
// Grid cell (FixedCols + k, FixedRows + d) shows visible field k of data row
// d. The data source is the caller's; the control owns its hub. Every
// operation swallows the exceptions of the query holder. GUI thread only.
#pragma once

#include <vector>

#include "QarnBase/pcollection.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "controls/orvante_data_source.h"
#include "controls/orvante_source_grid.h"

class TOrvanteGrid : public TOrvanteSourceGrid {
 public:
  using clsString = qarnbase::clsString;
  using clsStrings = qarnbase::clsStrings;
  using clsCInts = qarnbase::clsCInts;
  using clsCStrings = qarnbase::clsCStrings;

  explicit TOrvanteGrid(vcl::TComponent* owner);
  ~TOrvanteGrid() override;

  // Field names separated by ","; taken at the next reload.
  vcl::AnsiString GetHiddenColumns() const { return hiddenColumns_; }
  void SetHiddenColumns(const vcl::AnsiString& names) { hiddenColumns_ = names; }
  int DropDownRowCount() const { return dropDownRowCount_; }
  void SetDropDownRowCount(int rows) { dropDownRowCount_ = rows; }
  vcl::AnsiString RowMovingField() const { return rowMovingField_; }
  void SetRowMovingField(const vcl::AnsiString& name) { rowMovingField_ = name; }
  bool ShowRowNumber() const { return showRowNumber_; }
  void SetShowRowNumber(bool show) { showRowNumber_ = show; }

  // Rebuilds the grid from the query holder; notifications that arrive
  // meanwhile are dropped and size changes are not stored back.
  void ShowData() override;
  // Writes text into visible column `column` of data row `row`, a linked
  // field receiving the key of the text; false for a negative position or
  // when writing threw.
  bool SetLinkedFieldValue(TOrvanteDataSet* dataSet, int column, int row, const clsString& text);
  // Appends a data row and opens the editor on it; whether the grid's
  // current row then lies below the first data row.
  bool AppendDataRow();
  // Deletes the row under the grid's current row (the query holder's
  // handler may cancel); false when there is none.
  bool DeleteCurrentRow();
  // Sets whether notifications are handled; the previous value.
  bool EnableUpdates(bool enable);
  bool NotifyMe(const clsNotifyMessage* message);
  void Dispatch(void* message) override;

  // Merging text: one new data row per text row, cell i into visible column
  // i (or, with header, into the visible column its first-row name names).
  // The growth of RowCount across the merge; one reload for the whole.
  int MergeFromClipboard();
  int MergeFromText(const clsString& text, bool header);
  int MergeFromList(const qarnbase::clsPCollection<clsCStrings>& rows, bool header);

  // The texts the pick list of a cell offers.
  virtual void MyOnEditButtonClick(vcl::TObject* sender);
  virtual void MyOnGetPickListItems(int ACol, int ARow, vcl::TStrings* items);

  // Visible field k, its caption; empty outside.
  clsString VisibleField(int k) const;
  clsString Caption(int k) const;
  vcl::AnsiString GetCellText(int ACol, int ARow) { return GetEditText(ACol, ARow); }

 protected:
  vcl::TInplaceEdit* CreateEditor() override;
  void DrawCell(int ACol, int ARow, const vcl::TRect& rect, vcl::TGridDrawState state) override;
  bool SelectCell(int ACol, int ARow) override;
  vcl::AnsiString GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const vcl::AnsiString& value) override;
  vcl::TEditStyle GetEditStyle(int ACol, int ARow) override;
  void ColWidthsChanged() override;
  void RowHeightsChanged() override;
  void ColumnMoved(int fromIndex, int toIndex) override;
  void RowMoved(int fromIndex, int toIndex) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;
  void TopLeftChanged() override;
  void Resize() override;
  void KeyDown(vcl::Word& key, vcl::TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void DblClick() override;

 private:
  // The query holder when it is connected, else null.
  TOrvanteDataSet* ConnectedDataSet() const;
  // After rows were appended (deletedRow -1) or the grid row deletedRow
  // deleted: only the row count follows the data set, the columns and the
  // heights of the rows shown stay, and nothing is asked per row (each ask
  // is a round trip through the remote client).
  void ShowRowCount(int deletedRow);
  // Asks the stored heights of the rows in view not asked yet. A reload
  // asks no more: each ask is a round trip through the remote client, and
  // a table of a million rows would wait on a million of them.
  void AskHeightsInView();
  bool IsLinked(int k) const;
  // The query holder's column shown in visible column k; -1 outside.
  int DataColumn(int k) const { return k >= 0 && k < columnMap_.Count() ? columnMap_.GetValue(k) : -1; }

  vcl::AnsiString hiddenColumns_;
  int dropDownRowCount_ = 10;
  vcl::AnsiString rowMovingField_;
  bool showRowNumber_ = false;
  clsStrings visible_;
  clsStrings captions_;
  clsString fieldTypes_;
  clsCInts columnMap_;
  clsStrings linked_;
  int selectedCol_ = -1, selectedRow_ = -1;
  int mouseX_ = -1, mouseY_ = -1;
  bool loading_ = false;
  // One flag per data row: its stored height was asked, or it has none
  // (a row made here). Only these heights are written back, so a row never
  // seen keeps the height stored for it.
  std::vector<bool> heightKnown_;
};
