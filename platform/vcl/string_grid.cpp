// Draw grids (the grid's hooks as events) and string grids (a text and an object per cell).
#include <algorithm>

#include "platform/vcl/grids.h"

namespace vcl {

// ---- TDrawGrid ----

void TDrawGrid::DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, rect, state);
}

bool TDrawGrid::SelectCell(int ACol, int ARow) {
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

AnsiString TDrawGrid::GetEditText(int ACol, int ARow) {
  AnsiString value;
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TDrawGrid::SetEditText(int ACol, int ARow, const AnsiString& value) {
  if (OnSetEditText) OnSetEditText(this, ACol, ARow, value);
}

void TDrawGrid::ColumnMoved(int from, int to) {
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TDrawGrid::RowMoved(int from, int to) {
  if (OnRowMoved) OnRowMoved(this, from, to);
}

// ---- TStringGrid ----

AnsiString TStringGrid::Cells(int ACol, int ARow) const {
  // Rows and columns are stored only as far as something was written, so a cell past them reads as
  // empty text instead of failing.
  if (ARow < 0 || ARow >= static_cast<int>(cells_.size()) || ACol < 0 ||
      ACol >= static_cast<int>(cells_[ARow].size()))
    return {};
  return cells_[ARow][ACol].text;
}

void TStringGrid::SetCells(int ACol, int ARow, const AnsiString& text) {
  if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount()) return;
  // The store grows just far enough: writing column 3 of row 5 into an empty store makes six rows,
  // and only row 5 gets columns, four of them.
  if (ARow >= static_cast<int>(cells_.size())) cells_.resize(ARow + 1);
  if (ACol >= static_cast<int>(cells_[ARow].size())) cells_[ARow].resize(ACol + 1);
  cells_[ARow][ACol].text = text;
  InvalidateCell(ACol, ARow);
  if (EditorMode() && ACol == Col() && ARow == Row()) InvalidateEditor();
}

TObject* TStringGrid::Objects(int ACol, int ARow) const {
  if (ARow < 0 || ARow >= static_cast<int>(cells_.size()) || ACol < 0 ||
      ACol >= static_cast<int>(cells_[ARow].size()))
    return nullptr;
  return cells_[ARow][ACol].object;
}

void TStringGrid::SetObjects(int ACol, int ARow, TObject* object) {
  if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount()) return;
  if (ARow >= static_cast<int>(cells_.size())) cells_.resize(ARow + 1);
  if (ACol >= static_cast<int>(cells_[ARow].size())) cells_[ARow].resize(ACol + 1);
  cells_[ARow][ACol].object = object;
}

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) {
  // The text goes down first, so an OnDrawCell handler, called by the base, paints over it. With
  // DefaultDrawing off the handler has the cell to itself.
  if (DefaultDrawing()) Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(ACol, ARow));
  TDrawGrid::DrawCell(ACol, ARow, rect, state);
}

AnsiString TStringGrid::GetEditText(int ACol, int ARow) {
  // The handler starts from the stored text, where TDrawGrid's version would hand it an empty
  // value.
  AnsiString value = Cells(ACol, ARow);
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const AnsiString& value) {
  // Stored before the event is raised, so a handler that reads Cells sees the new text.
  SetCells(ACol, ARow, value);
  TDrawGrid::SetEditText(ACol, ARow, value);
}

void TStringGrid::ColumnMoved(int from, int to) {
  for (auto& row : cells_) {
    // Rows may be shorter than either index; padding makes the erase and the insert valid for each
    // of them.
    if (static_cast<int>(row.size()) <= std::max(from, to)) row.resize(std::max(from, to) + 1);
    Cell moved = row[from];
    // The target counts after the removal: from 1 to 3 turns A B C D into A C D B.
    row.erase(row.begin() + from);
    row.insert(row.begin() + to, moved);
  }
  TDrawGrid::ColumnMoved(from, to);
}

void TStringGrid::RowMoved(int from, int to) {
  // The same move on whole rows, texts and objects together, so both rows must exist first.
  if (static_cast<int>(cells_.size()) <= std::max(from, to)) cells_.resize(std::max(from, to) + 1);
  std::vector<Cell> moved = cells_[from];
  cells_.erase(cells_.begin() + from);
  cells_.insert(cells_.begin() + to, moved);
  TDrawGrid::RowMoved(from, to);
}

void TStringGrid::SizeChanged(int, int) {
  // This only shrinks: cells outside the new size are dropped for good and read as empty if the
  // grid grows again.
  if (static_cast<int>(cells_.size()) > RowCount()) cells_.resize(RowCount());
  for (auto& row : cells_)
    if (static_cast<int>(row.size()) > ColCount()) row.resize(ColCount());
}

}  // namespace vcl
