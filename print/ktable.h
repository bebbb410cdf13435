// The table model of the table printer TQarnGrid: columns, rows with their
// cells, and loose cells that the grid places at fixed spots on a page
// (free cells, header, footer, memo, pre-header).
//
// Every element belongs to one grid (not owned, may be absent), keeps its
// lengths in dmm, converts them to pixels through the grid's conversions,
// draws with a style of the grid's style list and marks the grid dirty when
// its geometry or content changes. A row owns its cells; the grid owns its
// columns, rows and free cells. A cell measures the height its text and
// picture need and draws itself (picture, text with frame and shadow,
// search mark) on a page, remembering where (Page, DrawnRect) for the hit
// test. GUI thread only.
#pragma once

#include <climits>
#include <memory>
#include <vector>

#include "QarnBase/strings.h"
#include "platform/vcl/graphics.h"
#include "print/cells.h"

namespace qarngrafica {

using qarnbase::clsString;

class TQarnGrid;
class TQarnStyle;
class KTableCell;

// A length or index not given yet.
constexpr int kNotSet = INT_MIN;
// What a width or height that was never given reads as: a column as wide
// as 180 dmm shows in a string grid, a row of one line of text.
constexpr int kDefaultWidthDmm = 180;
constexpr int kDefaultHeightDmm = 50;

class KTableElement {
 public:
  explicit KTableElement(TQarnGrid* grid) : Grid(grid) {}
  virtual ~KTableElement() = default;
  KTableElement(const KTableElement&) = delete;
  KTableElement& operator=(const KTableElement&) = delete;

  // A negative width is stored as 0; the grid is marked dirty.
  virtual void SetWidthDmm(int dmm);
  virtual void SetWidth(int pixels);
  // Pixels and dmm of the element's own width; a width never given reads
  // as kDefaultWidthDmm (and a height as kDefaultHeightDmm).
  virtual int GetWidth();
  virtual int GetWidthDmm();
  virtual int GetHeight();
  virtual int GetHeightDmm();
  // The index into the grid's style list; -1 none. No dirty mark.
  virtual void SetStyle(int index) { StyleIndex = index; }
  // Write the frame words of the element's own style, which every element
  // sharing that style sees; nothing without a style.
  virtual void SetFrame(int value);
  virtual void SetExtraFrame(int value);
  // The own style's frame words (0 without a style).
  virtual int GetFrame();
  virtual int GetExtraFrame();
  // The own style's drawing objects; null without a style.
  virtual vcl::TFont* GetFont();
  virtual vcl::TPen* GetPen();
  virtual vcl::TBrush* GetBrush();

  void SetHeightDmm(int dmm, bool fixed);
  void SetHeight(int pixels, bool fixed);
  // The grid's style at StyleIndex; null without a grid or out of range.
  TQarnStyle* GetStyle() const;
  clsString GetStyleName() const;
  // Assign the canvas font, pen and brush from GetFont/GetPen/GetBrush;
  // the canvas keeps its own where there is none.
  void ApplyFont(vcl::TCanvas* canvas);
  void ApplyPen(vcl::TCanvas* canvas);
  void ApplyBrush(vcl::TCanvas* canvas);
  // All three; errors of the drawing objects are absorbed.
  void ApplyStyle(vcl::TCanvas* canvas);

  TQarnGrid* Grid;
  int StyleIndex = -1;
  bool FixedHeight = false;
  int LeftDmm = kNotSet;
  int TopDmm = kNotSet;
  int WidthDmm = kNotSet;
  int HeightDmm = kNotSet;
  // Pixels added to the position when the element is drawn.
  int OffsetX = 0;
  int OffsetY = 0;
  // The page the element was last drawn on; -1 none yet.
  int Page = -1;
  // A search hit: drawn with a blue and white frame.
  bool Checked = false;
  // Marked in gray mode: drawn on light grey.
  bool Grayed = false;

 protected:
  void MarkDirty();
};

class KTableColumn : public KTableElement {
 public:
  explicit KTableColumn(TQarnGrid* grid) : KTableElement(grid) {}

  // Position in the grid's column list.
  int Index = kNotSet;
  // Left edge in page pixels, from the last layout.
  int LeftPx = 0;
  // The horizontal page slice that holds the column.
  int HorizontalPage = kNotSet;
};

class KTableRow : public KTableElement {
 public:
  explicit KTableRow(TQarnGrid* grid) : KTableElement(grid) {}

  // The cell at index, creating the missing cells up to it; null for a
  // negative index.
  KTableCell* Cell(int index);
  // Without FixedHeight, the largest height its cells need (stored);
  // with it, the row's own height. Pixels.
  int ComputeHeight(vcl::TCanvas* canvas);
  // Raises widths[i] to the text width of cell i where that is larger (the
  // list grows as needed); the number of cells.
  int MaxTextWidths(vcl::TCanvas* canvas, std::vector<int>& widths);
  // Moves a cell to another position and renumbers every cell's column;
  // an index out of range moves nothing. True.
  bool MoveCell(int from, int to);
  int CellCount() const { return static_cast<int>(Cells.size()); }

  std::vector<std::unique_ptr<KTableCell>> Cells;
  int Index = kNotSet;
  // Top edge in page pixels, from the last layout.
  int TopPx = 0;
  // The vertical page that holds the row.
  int VerticalPage = kNotSet;
  // The row asks to start a new page.
  bool NewPage = false;
};

class KTableCell : public KTableElement {
 public:
  explicit KTableCell(TQarnGrid* grid) : KTableElement(grid) {}

  // A cell in a column takes the column's width, a cell in a row the
  // row's height; a free cell its own.
  int GetWidth() override;
  int GetWidthDmm() override;
  int GetHeight() override;
  int GetHeightDmm() override;
  // The effective style's frame word; kNotSet without one.
  int GetFrame() override;
  vcl::TFont* GetFont() override;
  vcl::TPen* GetPen() override;
  vcl::TBrush* GetBrush() override;
  // The width of the columns the cell covers (its own for a free cell).
  virtual int GetSpanWidth();
  virtual int GetSpanWidthDmm();

  KTableRow* GetRow() const;
  KTableColumn* GetColumn() const;
  // The cell's own style, else its row's, else its column's; null.
  TQarnStyle* GetEffectiveStyle() const;
  // Sets the text and marks the grid dirty.
  void SetText(const clsString& text);
  // The height in pixels that the text and the picture need, stored as
  // the cell's height (unless FixedHeight, which returns the given one).
  int ComputeHeight(vcl::TCanvas* canvas);
  // The width of the text on one line, plus padding and margins; pixels.
  int GetTextWidth(vcl::TCanvas* canvas);
  // Draws the cell with its top left at (x, y) on page and remembers
  // where.
  void DrawAt(vcl::TCanvas* canvas, int x, int y, int page);
  // Draws a free cell at its own place.
  void DrawFree(vcl::TCanvas* canvas, int page);

  clsString Text;
  int RowIndex = kNotSet;
  // Not set (negative) for a free cell.
  int ColumnIndex = kNotSet;
  // Further columns the cell covers; negative = up to the last one.
  int ColumnSpan = 0;
  vcl::TRect DrawnRect;
  // Not owned: the printer's picture cache holds it.
  vcl::TGraphic* Picture = nullptr;
  enPicturePos PicturePos = ppStretch;
  int PictureInsetDmm = 0;
  // 0: the picture's own width.
  int PictureWidthDmm = 0;
  int FreeCellPage = 0;
  int DocumentNumber = 0;
  int UserValue = 0;

 private:
  // The picture's width and height in pixels on canvas.
  void PictureSize(vcl::TCanvas* canvas, int& pw, int& ph) const;
};

}  // namespace qarngrafica
