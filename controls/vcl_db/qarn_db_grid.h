// TQarnDBGrid: a dataset grid that can stripe every other data row and
// column in colours of its own, draws each cell's text aligned by its
// field's type, raises OnScroll after its rows scrolled, and lets
// Backspace empty a lookup field.
//
// Row stripes count the rows the grid scrolled since it was made, so a
// striped record stays striped while the grid scrolls.
//
// GUI thread only.
#pragma once

#include "QarnBase/mutex.h"
#include "platform/db/dbgrids.h"

class TQarnDBGrid : public vcl::TDBGrid {
 public:
  explicit TQarnDBGrid(vcl::TComponent* owner);

  vcl::TColor ColorDefault() const { return color_default_; }
  void SetColorDefault(vcl::TColor c) { Store(color_default_, c); }
  vcl::TColor ColorHighlight() const { return color_highlight_; }
  void SetColorHighlight(vcl::TColor c) { Store(color_highlight_, c); }
  vcl::TColor ColorHighlightText() const { return color_highlight_text_; }
  void SetColorHighlightText(vcl::TColor c) { Store(color_highlight_text_, c); }
  vcl::TColor ColorColumns() const { return color_columns_; }
  void SetColorColumns(vcl::TColor c) { Store(color_columns_, c); }
  vcl::TColor ColorRows() const { return color_rows_; }
  void SetColorRows(vcl::TColor c) { Store(color_rows_, c); }
  vcl::TColor ColorColumnsRows() const { return color_columns_rows_; }
  void SetColorColumnsRows(vcl::TColor c) { Store(color_columns_rows_, c); }
  bool PaintColumns() const { return paint_columns_; }
  void SetPaintColumns(bool v) { Store(paint_columns_, v); }
  bool PaintRows() const { return paint_rows_; }
  void SetPaintRows(bool v) { Store(paint_rows_, v); }

  // Raised after each scroll of the rows.
  vcl::TNotifyEvent OnScroll;

 protected:
  void DrawCell(int ACol, int ARow, const vcl::TRect& rect, vcl::TGridDrawState state) override;
  // A scroll that arrives while another thread scrolls is dropped; on the
  // GUI thread the lock is re-entrant, so an OnScroll handler may scroll.
  void Scroll(int distance) override;
  void KeyPress(char& key) override;

 private:
  template <class T>
  void Store(T& member, T value) {
    if (member == value) return;
    member = value;
    Invalidate();
  }

  vcl::TColor color_default_ = 0;
  vcl::TColor color_highlight_ = 0;
  vcl::TColor color_highlight_text_ = 0;
  vcl::TColor color_columns_ = 0;
  vcl::TColor color_rows_ = 0;
  vcl::TColor color_columns_rows_ = 0;
  bool paint_columns_ = false;
  bool paint_rows_ = false;
  qarnbase::clsMutex scroll_mutex_;
  int scroll_total_ = 0;
};
