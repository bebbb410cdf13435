// TQarnWord: cells added, linked and removed, their layout into pages, the
// drawing of one page and clicks on cells.
#include "print/qarn_word.h"

#include <cxxabi.h>

#include <algorithm>
#include <set>

#include "framework/utilitiescomuni.h"

namespace qarngrafica {

using namespace vcl;

TQarnWord::TQarnWord(TComponent* owner) : TQarnPrinter(owner) {}

TQarnWord::~TQarnWord() = default;

clsCell* TQarnWord::AddCell(const AnsiString& text, int styleIndex, const TRect& rectDmm, int page,
                            ccWichPage whichPage, int tag, const AnsiString& pictureName,
                            enPicturePos picturePos, int pictureWidthDmm, int documentNumber, int copyNumber,
                            int pictureInsetDmm) {
  // The caller may use the returned pointer for links, but only until RemoveCell or DestroyCells
  // disposes of the cell.
  auto* cell = new clsCell(text, styleIndex, rectDmm, page, whichPage, tag, documentNumber, copyNumber);
  if (!pictureName.IsEmpty())
    cell->SetPicture(GetBackground(AnsiToClsString(pictureName)), picturePos, pictureWidthDmm,
                     pictureInsetDmm);
  cells_.Add(cell);
  SetNeedsCompute(true);
  return cell;
}

clsCell* TQarnWord::LinkBodyCell(const AnsiString& text, clsCell* bodyArea, clsCell*& previous,
                                 const clsCell* sameRowAs, const clsCell* below, int styleIndex, int page,
                                 int gapDmm, int) {
  // The small rectangle is only a starting value; the links added below tie the cell to its
  // neighbours.
  clsCell* cell = AddCell(text, styleIndex, TRect(0, 0, 10, 10), page, cwBodyPage);
  // A gap belongs to the vertical link alone. The left and right edges therefore get a link of
  // their own with distance 0, or the gap would apply to them too.
  if (gapDmm != 0)
    cell->AddLink(previous, lkBelow, gapDmm)->AddLink(previous, lkLeft | lkRight, 0);
  else
    cell->AddLink(previous, lkBelow | lkLeft | lkRight, 0);
  cell->AddLink(sameRowAs, lkSamePage | lkTop | lkBottom, 0)
      ->AddLink(below, lkBelow, 0)
      ->AddLink(bodyArea, lkFlow, 0);
  // Moved on last, since the links above need the old value. Passing the same variable to
  // successive calls chains each cell below the one before.
  previous = cell;
  return cell;
}

bool TQarnWord::RemoveCell(clsCell* cell, bool shift) {
  // A null cell and one that is not in the list both give -1, and nothing is changed.
  const int index = cell ? cells_.IndexOfItem(cell) : -1;
  if (index < 0) return false;
  // Cells keep plain pointers to their targets: none may outlive the cell.
  for (int i = 0; i < cells_.Count(); ++i)
    if (clsCell* other = cells_.GetItem(i); other && other != cell) other->RemoveLinksTo(cell);
  // Without shift the slot stays behind empty and later cells keep their indexes, which is why the
  // loops over cells_ test for null.
  cells_.Delete(index, /*removeSlot=*/shift);
  SetNeedsCompute(true);
  return true;
}

void TQarnWord::DestroyCells() {
  cells_.Clear();
  SetNeedsCompute(true);
}

void TQarnWord::Compute(TCanvas*) {
  int lastPage = 0;
  page_cells_.Clear();
  const int origin[2] = {0, 0};
  for (int i = 0; i < cells_.Count(); ++i) {
    clsCell* cell = cells_.GetItem(i);
    if (!cell) continue;
    bool visible = false;
    // The measuring pass works in list order and draws at no offset. The page is read from the
    // cell only afterwards, not taken from the number given to AddCell.
    cell->Draw(DrawTarget(), 0, /*measuring=*/true, NoFrames(), &visible, origin);
    const int page = cell->EffectivePage;
    // A page before the first has no list: the cell is laid out but
    // belongs to no page.
    if (page < 0) continue;
    while (page_cells_.Count() <= page) page_cells_.Add(new clsCInts);
    // The list holds the cell's index, not its pointer, so DrawCustomPage looks the cell up again.
    page_cells_.GetItem(page)->AddCopy(i);
    // A cell with document number 0 leaves the page's entry alone, so it cannot wipe out a number
    // stored by another cell.
    if (cell->DocumentNumber != 0) PageDocuments().SetItemValue(page, cell->DocumentNumber, 0);
    lastPage = std::max(lastPage, page);
  }
  // Pages are counted from 0 here: a highest page of 3 gives a count of 4, and a document without
  // cells still gives 1.
  SetPageCounts(1, lastPage + 1);
  // Kept so that DrawCustomPage can tell when the layout was made for another resolution.
  layout_dpi_x_ = DpiX();
  layout_dpi_y_ = DpiY();
}

int TQarnWord::DrawCustomPage(TCanvas* canvas, int page) {
  if (drawing_ || Computing() || !canvas) return 0;
  drawing_ = true;
  // The guard resets the flag on every way out, exceptions included; a flag left set would make
  // each later call return 0 at once.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{drawing_};
  try {
    // A preview shown at the window's size, a print or a metafile each
    // draw at their own resolution.
    if (DpiX() != layout_dpi_x_ || DpiY() != layout_dpi_y_) Compute(canvas);
    // Cells kept on page 0 (an every-page header, say) reach every page.
    std::set<int> merged;
    // The set drops repeats, so asking for page 0 draws its cells once. It also sorts: with cells
    // 0 and 4 on page 0 and cells 2 and 3 on the page asked for, the order is 0, 2, 3, 4.
    for (int p : {0, page})
      if (const clsCInts* list = page_cells_.GetItem(p))
        for (int k = 0; k < list->Count(); ++k) merged.insert(list->GetValue(k));
    if (merged.empty()) return 1;

    canvas->Brush()->SetColor(clWhite);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(DrawTarget()->ContentRect);
    const int copies = GetVarInt("copia", 0);
    const int stepX = GetVarInt("copia_x", 0);
    const int stepY = GetVarInt("copia_y", 0);
    // The variable counts the extra copies, so 2 gives three passes, each shifted one more step. A
    // cell with CopyNumber 2 is drawn only in the pass where k is 1, and one with 0 in every pass.
    for (int k = 0; k <= copies; ++k) {
      const int offset[2] = {stepX * k, stepY * k};
      for (int index : merged) {
        clsCell* cell = cells_.GetItem(index);
        if (!cell || (cell->CopyNumber != 0 && cell->CopyNumber != k + 1)) continue;
        bool visible = false;
        cell->Draw(DrawTarget(), page, /*measuring=*/false, NoFrames(), &visible, offset);
      }
    }
    return 1;
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation unwinds through this exception, which must be allowed to go on.
    throw;
  } catch (const std::exception&) {
    return 0;
  }
}

void TQarnWord::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TQarnPrinter::MouseDown(button, shift, x, y);
  if (!OnClickCell || PageZoomWidth() == 0 || PageZoomHeight() == 0) return;
  // Mouse positions are divided by the zoom to match RectPx: at a zoom of 0.5, x 150 becomes 300.
  // The test above rules out a zoom of 0.
  const int px = static_cast<int>(x / PageZoomWidth());
  const int py = static_cast<int>(y / PageZoomHeight());
  for (int i = 0; i < cells_.Count(); ++i) {
    clsCell* cell = cells_.GetItem(i);
    if (!cell || cell->EffectivePage != Page()) continue;
    const TRect& r = cell->RectPx;
    // The edges count as inside, and the search goes on after a hit, so overlapping cells each
    // raise the event in list order.
    if (r.Left <= px && px <= r.Right && r.Top <= py && py <= r.Bottom) OnClickCell(this, cell);
  }
}

}  // namespace qarngrafica
