// The dataset grids. TOrvoGridOrvante binds the owner-drawn grid to a data
// source and through it to a query holder. TOrvoGridTcp shows the rows of
// that query: its columns are the query's fields less the HiddenColumns,
// its rows the query's rows; cell texts are read from and written to the
// query holder, and column widths, column order and row operations are
// passed on to it. The query holder may sit on a local archive or on the
// remote client: the grid sees no difference. While a cell of an array
// field is edited, an array index selector sits at the right end of the
// cell.
//
// The selector is owned by the grid. GUI thread only.
#pragma once

#include <vector>

#include "controls/orvante_data_set.h"
#include "controls/orvante_data_source.h"
#include "controls/orvo_array_index.h"
#include "controls/orvo_grid.h"

class TOrvoGridOrvante : public TOrvoGrid {
 public:
  explicit TOrvoGridOrvante(vcl::TComponent* owner);

  TOrvanteDataSource* GetOrvanteDataSource() const { return dataSource_; }
  // Subscribes to the new source; the connected state does not change.
  void SetOrvanteDataSource(TOrvanteDataSource* source);
  // The source's query holder, or null.
  TOrvanteDataSet* GetOrvanteDataSet() const {
    return dataSource_ ? dataSource_->GetOrvanteDataSet() : nullptr;
  }

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  TOrvanteDataSource* dataSource_ = nullptr;
};

class TOrvoGridTcp : public TOrvoGridOrvante {
 public:
  explicit TOrvoGridTcp(vcl::TComponent* owner);

  const vcl::AnsiString& GetHiddenColumns() const { return hiddenColumns_; }
  // Comma-separated field names not shown; taken by the next Reload.
  void SetHiddenColumns(const vcl::AnsiString& names) { hiddenColumns_ = names; }
  // The query column shown in grid column c; -1 outside the columns.
  int GetSourceCol(int c) const;
  TOrvoArrayIndex* ArrayIndex() const { return arrayIndex_; }

  // Whether grid column col shows an array field.
  virtual bool IsArray(int col);

  // Loads the columns, widths and row count from the query holder. False,
  // with no columns and no rows, without a connected query holder.
  bool Reload(const bool connect) override;
  void Loaded() override;
  void EditorResized(const vcl::TRect& frame) override;
  bool SetEditor(bool show, bool focus) override;
  bool ChangeColWidth(const int col, const int delta) override;
  bool SaveCellText(int col, int row, const clsString& text) override;
  // Writes what is typed when the query holder disconnects.
  bool NotifyMe(const clsNotifyMessage* message) override;
  void RowColChanged(int oldCol, int oldRow) override;
  void ExchangeColumns(int a, int b) override;
  void MoveColumn(int from, int to) override;
  clsString GetCellText(int col, int row) override;
  void SetCellText(int col, int row, const clsString& text) override;
  // Adds count rows to the query holder; RowCount follows on the next
  // Reload.
  bool AddRows(int count) override;
  int DuplicateRow(const int row) override;
  int DeleteRow(const int row) override;
  int DeleteRows(const clsCInts& rows) override;
  // Every field of the query, hidden ones included; deleted rows skipped.
  // A field holding a tab, a line break or a leading double quote is
  // written in double quotes (see QuoteCell), so a paste reads it back.
  int SaveToList(clsStrings& list, bool trim, int separator, bool selectedOnly, const clsCInts& rows,
                 bool header) override;
  int SaveToTxt(const clsString& path, bool trim, int separator, bool selectedOnly, const clsCInts& rows,
                bool header) const override;

 private:
  // The query holder when the grid and the query holder are connected.
  TOrvanteDataSet* Live() const;
  // Points the selector at the current column and decides its visibility.
  void FollowSelector();

  vcl::AnsiString hiddenColumns_;
  TOrvoArrayIndex* arrayIndex_ = nullptr;
  std::vector<int> sourceColumns_;
};
