// A sheet on a real X server, typed into with synthesised input: a value
// typed into a cell reaches the archive, and the formula cell that depends
// on it shows the new result once the sheets are computed.
#include <string>

#include <gtest/gtest.h>

#include "controls/orvante_sheet.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/x11_support.h"

namespace vcl {
namespace {

using qarnbase::clsString;

class SheetX11Test : public X11Fixture, public qarntest::BoundArchive {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    OpenArchive("sheet.qrn");
    for (const char* sql : {"insert into ZSYST_SHEETS (idSheet,Code) values (1,'S')",
                            "insert into ZSYST_CELLS (idSheet,Row,Column,Value) values (1,1,1,'2')",
                            "insert into ZSYST_CELLS (idSheet,Row,Column,Formula) values (1,2,1,'$S.A1*10')"})
      ASSERT_EQ(archive.SqlExecute(clsString(sql)), 1) << sql;
    Bind("select * from ZSYST_CELLS where idSheet=1 order by Row,Column");
    form = NewForm(80, 60, 420, 260, clBtnFace);
    sheet = new TOrvanteSheet(form);
    sheet->SetParent(form);
    sheet->SetBounds(10, 10, 400, 240);
    sheet->SetOptions(sheet->Options() + TGridOptions{goEditing});
    sheet->SetOrvanteDataSource(&src);
    ds.SetConnected(true);
    ASSERT_TRUE(sheet->Compute());
    ShowAndSettle(form);
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  void ClickCell(int col, int row) {
    const TRect window = WindowScreenRect(*form);
    const TRect cell = sheet->CellRect(col, row);
    const TPoint at = sheet->FormOrigin();
    ClickAt(window.Left + at.x + (cell.Left + cell.Right) / 2,
            window.Top + at.y + (cell.Top + cell.Bottom) / 2);
    Settle();
  }

  TForm* form = nullptr;
  TOrvanteSheet* sheet = nullptr;
};

TEST_F(SheetX11Test, ATypedValueFeedsTheFormulaThatShowsIt) {
  EXPECT_EQ(sheet->GetCellText(1, 2).str(), "20");
  ClickCell(1, 1);
  sheet->ShowEditor();
  Settle();
  ASSERT_TRUE(sheet->EditorMode());
  xt::Key(display, "BackSpace");
  xt::Key(display, "7");
  xt::Key(display, "Return");
  Settle();
  EXPECT_EQ(qarntest::S(ds.GetTextFieldByName("Value", 0, -1)), "7");
  // Enter wrote the cell and went down a row; typing there starts editing
  // it, and the next Enter goes down again.
  EXPECT_FALSE(sheet->EditorMode());
  EXPECT_EQ(std::make_pair(sheet->Col(), sheet->Row()), std::make_pair(1, 2));
  xt::Key(display, "Return");
  Settle();
  EXPECT_EQ(std::make_pair(sheet->Col(), sheet->Row()), std::make_pair(1, 3));
  ASSERT_TRUE(sheet->Compute());
  Settle();
  EXPECT_EQ(sheet->GetCellText(1, 2).str(), "70");
}

// orvantesheet's window over a new archive: forty rows by eight columns to
// type into. A sheet without stored sizes once had every column hidden by
// its first paint, leaving only the row numbers.
class SheetWindowX11Test : public X11Fixture, public qarntest::BoundArchive {};

TEST_F(SheetWindowX11Test, ANewSheetShowsItsColumns) {
  if (IsSkipped()) return;
  OpenArchive("new.qrn");
  Bind("select * from ZSYST_CELLS where idSheet=1 order by Row,Column");
  TForm* form = NewForm(80, 60, 720, 480, clBtnFace);
  auto* sheet = new TOrvanteSheet(form);
  sheet->SetParent(form);
  sheet->SetBounds(10, 46, 700, 424);
  sheet->SetOptions(sheet->Options() + TGridOptions{goEditing, goColSizing, goRowSizing});
  sheet->SetOrvanteDataSource(&src);
  ds.SetConnected(true);
  sheet->SetMinimumSize(40, 8);
  ShowAndSettle(form);
  EXPECT_EQ(sheet->ColCount(), 9);
  EXPECT_EQ(sheet->RowCount(), 41);
  for (int c = 1; c < sheet->ColCount(); ++c) EXPECT_GT(sheet->ColWidths(c), 0) << c;
  EXPECT_GT(sheet->Width(), 600);
}

}  // namespace
}  // namespace vcl

// The synthesised-input helpers, compiled into this test alone.
#include "platform/vcl/tests/x11_support_impl.h"
