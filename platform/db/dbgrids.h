// TDBGrid: a grid over the rows of a dataset, reached through a data
// source. Each column shows one field (Columns: one per visible field unless
// the program gives its own), the title row their captions and the
// indicator column the current row; the grid shows the window of rows that
// its data link keeps around the dataset's cursor, and its vertical scroll
// bar is the dataset's position. Moving between rows moves the dataset
// (posting what was changed), typing into a cell edits the field, a lookup
// field or a column with a pick list edits through a drop-down list,
// Down on the last row appends one, Insert inserts, Ctrl+Delete deletes
// after a question, Escape cancels the row's changes.
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/db.h"
#include "platform/vcl/grids.h"

namespace vcl {

enum TDBGridOption {
  dgEditing,
  dgAlwaysShowEditor,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgCancelOnExit,
  dgMultiSelect
};
using TDBGridOptions = Set<TDBGridOption>;

class TCustomDBGrid;

// One column of a dataset grid.
class TColumn {
 public:
  const AnsiString& FieldName() const { return field_name_; }
  void SetFieldName(const AnsiString& name);
  // The field of that name in the open dataset, or null.
  TField* Field() const { return field_; }
  // The caption; the field's display label unless set.
  AnsiString Title() const;
  void SetTitle(const AnsiString& caption);
  int Width() const;
  void SetWidth(int width);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  // The field's alignment unless set.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment a) {
    alignment_ = a;
    alignment_set_ = true;
  }
  // Texts the cell's editor offers in a drop-down list.
  TStrings* PickList() const { return pick_list_.get(); }

 private:
  friend class TCustomDBGrid;
  friend class TDBGridColumns;
  TCustomDBGrid* grid_ = nullptr;
  AnsiString field_name_;
  AnsiString title_;
  TField* field_ = nullptr;
  int width_ = -1;
  bool read_only_ = false;
  TAlignment alignment_ = taLeftJustify;
  bool alignment_set_ = false;
  std::unique_ptr<TStrings> pick_list_ = std::make_unique<TStringList>();
};

class TDBGridColumns {
 public:
  int Count() const { return static_cast<int>(columns_.size()); }
  TColumn* Items(int index) const { return columns_.at(index).get(); }
  // A column the program gives: from then on the grid makes none itself.
  TColumn* Add();
  // Back to one column for each visible field.
  void Clear();
  // Whether the grid made the columns itself.
  bool Default() const { return default_; }

 private:
  friend class TCustomDBGrid;
  TCustomDBGrid* grid_ = nullptr;
  std::vector<std::unique_ptr<TColumn>> columns_;
  bool default_ = true;
};

class TCustomDBGrid : public TCustomGrid {
 public:
  explicit TCustomDBGrid(TComponent* owner);
  ~TCustomDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDBGridColumns* Columns() { return &columns_; }
  TDBGridOptions Options() const { return db_options_; }
  void SetOptions(TDBGridOptions options);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  // The column of the current cell (from 0), and its field.
  int SelectedIndex() const;
  void SetSelectedIndex(int index);
  TField* SelectedField() const;
  // Data rows the grid shows at once.
  int VisibleDataRows() const;
  // Writes the text of the open cell editor into its field and posts the
  // row, as leaving the row does: what a window that closes calls. Raises
  // what the field or the database refuses; a refused text stays in the
  // open editor.
  void PostEditor();

  // Called after a data cell is drawn, the dataset's fields reading its row;
  // dataCol counts the columns from 0.
  std::function<void(TObject* sender, const TRect& rect, int dataCol, TColumn* column, TGridDrawState state)>
      OnDrawColumnCell;

 protected:
  TDataLink* DataLink() const;
  // The rows in view moved by distance (towards the end when positive)
  // because the dataset's cursor left the window.
  virtual void Scroll(int distance);
  // Draws the column's field of the row the fields read, in the column's
  // alignment.
  void DefaultDrawColumnCell(const TRect& rect, int dataCol, TColumn* column, TGridDrawState state);
  // The first grid column that shows a field (after the indicator).
  int IndicatorOffset() const { return db_options_.Contains(dgIndicator) ? 1 : 0; }
  int TitleOffset() const { return db_options_.Contains(dgTitles) ? 1 : 0; }

  void DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int ACol, int ARow) override;
  AnsiString GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const AnsiString& value) override;
  int GetEditLimit() override;
  bool CanEditShow() override;
  TEditStyle GetEditStyle(int ACol, int ARow) override;
  TInplaceEdit* CreateEditor() override;
  void ColWidthsChanged() override;
  void ColumnMoved(int from, int to) override;
  bool VerticalScrollRange(int& min, int& max, int& page, int& position) const override;
  void VerticalScrolled(int position) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void DoExit() override;
  void Resize() override;

 private:
  class TGridDataLink;
  friend class TGridDataLink;
  friend class TColumn;
  friend class TDBGridColumns;
  TColumn* ColumnOf(int gridCol) const;
  // Columns, counts and widths from the dataset's fields.
  void LayoutChanged();
  // Rows in view and the current row from the data link's window.
  void UpdateRows();
  void SyncRow();
  void ApplyOptions();
  int DefaultWidth(TColumn* column);
  void PickListItems(int ACol, TStrings* items);

  std::unique_ptr<TGridDataLink> link_;
  TDBGridColumns columns_;
  TDBGridOptions db_options_{dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                             dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
  bool read_only_ = false;
  // Set while the grid follows the dataset, so its moves go nowhere back.
  bool syncing_ = false;
  bool laying_out_ = false;
};

class TDBGrid : public TCustomDBGrid {
 public:
  explicit TDBGrid(TComponent* owner) : TCustomDBGrid(owner) {}
};

}  // namespace vcl
