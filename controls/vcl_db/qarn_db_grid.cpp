// The striped dataset grid: cell colours, field-type alignment, the scroll count and Backspace on lookups.
#include "controls/vcl_db/qarn_db_grid.h"

#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "controls/vcl_db/utilitiesdb.h"

using namespace vcl;

namespace {

// TextDraw's horizontal alignment flags.
constexpr int kAlignLeft = 0x400;
constexpr int kAlignCentre = 0x800;
constexpr int kAlignRight = 0x1000;

// Any type not listed, text among them, falls to the default and goes left.
int AlignmentFlag(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftTimeStamp: return kAlignRight;
    case ftBoolean:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftFMTBcd: return kAlignCentre;
    default: return kAlignLeft;
  }
}

}  // namespace

// DrawCell paints a cell twice, first the default colour and then the text's background; buffering
// keeps the first pass from flickering.
TQarnDBGrid::TQarnDBGrid(TComponent* owner) : TDBGrid(owner) { SetDoubleBuffered(true); }

void TQarnDBGrid::DrawCell(int ACol, int ARow, const TRect& rect, TGridDrawState state) {
  // Grid coordinates count the indicator column and title row. With an offset of 1, ACol 0 gives
  // -1, and such fixed cells are left to the base class.
  int dataCol = ACol - IndicatorOffset();
  int dataRow = ARow - TitleOffset();
  if ((!paint_columns_ && !paint_rows_) || dataCol < 0 || dataRow < 0) {
    TDBGrid::DrawCell(ACol, ARow, rect, state);
    return;
  }
  TDataLink* link = DataLink();
  if (!link || !link->DataSet()) return;
  TCanvas* canvas = Canvas();
  TColor brush = canvas->Brush()->Color();
  try {
    TColor back = color_default_;
    TColor text = Font()->Color();
    if (state.Contains(gdSelected) || state.Contains(gdFocused)) {
      back = color_highlight_;
      text = color_highlight_text_;
    } else if (state.Empty()) {
      // Only a cell with no state flag at all is striped; one with some other flag keeps the
      // default colour.
      bool stripeColumn = paint_columns_ && dataCol % 2 != 0;
      // Scrolling by one row changes both terms by one, so a record's parity holds: total 4 with
      // row 3 becomes 5 with row 2, both 7. A negative odd sum gives -1, hence the test against 0.
      bool stripeRow = paint_rows_ && (scroll_total_ + dataRow) % 2 != 0;
      if (stripeColumn && stripeRow)
        back = color_columns_rows_;
      else if (stripeColumn)
        back = color_columns_;
      else if (stripeRow)
        back = color_rows_;
    }
    // The stripe or highlight colour is painted only by TextDraw below, so cells past the last
    // record or column stay in the default colour.
    canvas->Brush()->SetColor(color_default_);
    canvas->FillRect(rect);
    canvas->Font()->Assign(*Font());
    canvas->Font()->SetColor(text);
    if (dataCol < Columns()->Count() && dataRow < link->RecordCount()) {
      int active = link->ActiveRecord();
      // Fields read from the link's active record; without this switch each row would show the
      // current record's text.
      link->SetActiveRecord(dataRow);
      try {
        TField* field = Columns()->Items(dataCol)->Field();
        clsString shown = field ? AnsiToClsString(field->DisplayText()) : clsString();
        int align = field ? AlignmentFlag(field->DataType()) : kAlignLeft;
        TextDraw(canvas, shown, rect, align | 1, 0, 0, 3, 3, /*measureOnly=*/false, 30, 0xC0C0C0,
                 static_cast<int>(back), 0, 0, 0);
      } catch (...) {
        // The active record is put back on failure too, before the outer handler swallows the
        // error; otherwise the grid would take this row for the current one.
        link->SetActiveRecord(active);
        throw;
      }
      link->SetActiveRecord(active);
    }
  } catch (const std::exception&) {
    // A cell that cannot be drawn stays blank; the grid goes on.
  }
  // Cells share the canvas, so the brush colour is restored even after a swallowed error.
  canvas->Brush()->SetColor(brush);
}

void TQarnDBGrid::Scroll(int distance) {
  if (!scroll_mutex_.TryLock()) return;
  try {
    // Counted before the base class scrolls, so cells drawn during that call already use the new
    // parity.
    scroll_total_ += distance;
    TDBGrid::Scroll(distance);
    if (OnScroll) OnScroll(this);
  } catch (const std::exception&) {
    // The rows scrolled as far as they could.
  }
  scroll_mutex_.Unlock();
}

void TQarnDBGrid::KeyPress(char& key) {
  try {
    TField* field = SelectedField();
    if (key == 8 && field && field->Lookup() && !field->IsNull()) {
      TDataSet* dataSet = field->DataSet();
      dataSet->Edit();
      // A lookup field's value is derived from its key fields, so emptying it means clearing
      // those.
      ClearField(dataSet, field->KeyFields());
      dataSet->Post();
    }
    TDBGrid::KeyPress(key);
  } catch (const std::exception&) {
    // A refused edit leaves the row as it was.
  }
}
