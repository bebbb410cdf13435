// TQarnWord: the page printer whose pages are made of free-positioned
// cells: headers and footers anchored to the page edges, blocks of text
// placed in dmm, and chains of body cells that flow from one page to the
// next. Compute lays every cell out in the order of addition (which decides
// the number of pages); DrawCustomPage draws the cells of one page, in as
// many shifted copies as the printer variable "copia" asks for. A click on
// a cell of the preview raises OnClickCell.
//
// The component owns its cells; cells hold plain pointers to the cells they
// link to, so removing a cell drops the links to it. GUI thread only.
#pragma once

#include <functional>

#include "QarnBase/pcollection.h"
#include "print/cells.h"
#include "print/qarn_printer.h"

namespace qarngrafica {

using TClickCellEvent = std::function<void(vcl::TObject* sender, clsCell* cell)>;

class TQarnWord : public TQarnPrinter {
 public:
  explicit TQarnWord(vcl::TComponent* owner);
  ~TQarnWord() override;

  // Raised for every cell of the shown page under a click of the preview.
  TClickCellEvent OnClickCell;

  // A new cell at the end of Cells. A picture name is looked up in the
  // printer's picture cache and placed by the three picture arguments;
  // with an empty name they are ignored.
  clsCell* AddCell(const AnsiString& text, int styleIndex, const TRect& rectDmm, int page,
                   ccWichPage whichPage, int tag = 0, const AnsiString& pictureName = AnsiString(),
                   enPicturePos picturePos = ppStretch, int pictureWidthDmm = 0, int documentNumber = 0,
                   int copyNumber = 0, int pictureInsetDmm = 0);
  // A body cell on its own page that continues a chain: below previous
  // (gapDmm lower, same left and right edges), level with sameRowAs, below
  // below, and flowing within bodyArea's band onto the next page when it
  // does not fit. previous becomes the new cell, which is returned. Null
  // targets are skipped; the last argument is not used.
  clsCell* LinkBodyCell(const AnsiString& text, clsCell* bodyArea, clsCell*& previous,
                        const clsCell* sameRowAs, const clsCell* below, int styleIndex, int page, int gapDmm,
                        int spare = 0);
  // Deletes the cell and every link to it from the other cells; with
  // shift the later cells move down one index, else its entry stays
  // empty. Empty entries at the end are dropped. The layout is out of date
  // afterwards. False when the cell is not one of this component's.
  bool RemoveCell(clsCell* cell, bool shift);
  // Deletes every cell.
  void DestroyCells();

  // All cells in the order of addition; an entry is empty after
  // RemoveCell without shift.
  qarnbase::clsPCollection<clsCell>& Cells() { return cells_; }
  // For each page index, the indexes into Cells of the cells laid out on
  // it; rebuilt by Compute.
  qarnbase::clsPCollection<clsCInts>& PageCells() { return page_cells_; }

  // Lays every cell out on the prepared drawing target; the page count is
  // the highest page used plus one.
  void Compute(TCanvas* canvas) override;
  // Draws the cells of page (and those kept on page 0) in every copy,
  // laying the cells out again first when the canvas's resolution is not
  // the one they were laid out at (their rectangles are in its pixels); 1,
  // or 0 when it drew nothing because this component was already drawing,
  // the printer was laying out, or a drawing object failed.
  int DrawCustomPage(TCanvas* canvas, int page) override;

 protected:
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

 private:
  qarnbase::clsPCollection<clsCInts> page_cells_;
  qarnbase::clsPCollection<clsCell> cells_;
  // A page drawn from inside its own drawing (through a picture of a
  // cell, say) draws nothing; other components draw freely.
  bool drawing_ = false;
  // The resolution of the last layout.
  int layout_dpi_x_ = 0;
  int layout_dpi_y_ = 0;
};

}  // namespace qarngrafica
