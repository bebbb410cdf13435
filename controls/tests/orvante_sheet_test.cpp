// The sheet grid over an archive's sheet tables: the shape and sizes a reload
// gives, formulas computed when shown, styles, typing into cells, sizes
// written back (and not written back by a reload or a paint), the sheet
// operations, and the import of an instance document.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/utilitiesgrafiche.h"
#include "controls/orvante_sheet.h"
#include "controls/tests/fixture.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace {

using qarnbase::clsString;
using qarntest::S;

class TProbeSheet : public TOrvanteSheet {
 public:
  using TOrvanteSheet::SelectCell;
  using TOrvanteSheet::SetEditText;
  using TOrvanteSheet::TOrvanteSheet;
};

// Sheet 1 with cells A1 = 2, B1 = A1 * 3, A2 = B1 + 1 (so A2 depends on B1,
// which depends on A1) and C3 = "x", the sheet shown in a form.
struct Sheet : qarntest::ArchiveFixture {
  Sheet() {
    Exec("insert into ZSYST_SHEETS (idSheet,Code) values (1,'S')");
    Cell(1, 1, "", "2");
    Cell(1, 2, "$S.A1*3", "");
    Cell(2, 1, "$S.B1+1", "");
    Cell(3, 3, "", "x");
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(0, 0, 600, 400);
    sheet = new TProbeSheet(form.get());
    sheet->SetParent(form.get());
    sheet->SetBounds(0, 0, 580, 380);
    ds.SetSql("select * from ZSYST_CELLS where idSheet=1 order by Row,Column");
    ds.SetOrvanteArchive(&archive);
    src->SetOrvanteDataSet(&ds);
    sheet->SetOrvanteDataSource(src.get());
  }
  void Exec(const std::string& sql) { EXPECT_EQ(archive.SqlExecute(clsString(sql.c_str())), 1) << sql; }
  void Cell(int row, int column, const char* formula, const char* value, int style = 0) {
    Exec("insert into ZSYST_CELLS (idSheet,Row,Column,Formula,Value,idStyle) values (1," +
         std::to_string(row) + "," + std::to_string(column) + ",'" + formula + "','" + value + "','" +
         std::to_string(style) + "')");
  }
  // A stored field of the cell at (row, column) of sheet 1; "missing".
  std::string Stored(int row, int column, const char* field = "Value") {
    const int q = archive.SqlQuery(clsString(("select * from ZSYST_CELLS where idSheet=1 and Row=" +
                                              std::to_string(row) + " and Column=" + std::to_string(column))
                                                 .c_str()),
                                   clsString());
    std::string out =
        archive.SqlEof(q) ? "missing" : S(archive.SqlGetTextFieldByName(q, clsString(field), -1));
    archive.SqlClose(q);
    return out;
  }
  std::string Sizes(bool columns) {
    qarnbase::clsCInts sizes;
    archive.GetSheetColRowDims(1, sizes, columns, 0);
    return S(sizes.GetText(","));
  }
  void SetSizes(const char* columns, const char* rows) {
    qarnbase::clsCInts c, r;
    c.SetText(clsString(columns), ',');
    r.SetText(clsString(rows), ',');
    archive.Engine()->SetSheetColRowDims(1, c, /*columns=*/true, /*keepHidden=*/false);
    archive.Engine()->SetSheetColRowDims(1, r, /*columns=*/false, /*keepHidden=*/false);
  }
  std::string Text(int col, int row) { return sheet->GetCellText(col, row).str(); }
  void Connect() {
    ds.SetConnected(true);
    form->Show();
  }
  int Dmm(int pixels) { return PixelsToDmm(sheet->Canvas(), pixels, 0); }

  TOrvanteDataSet ds{nullptr};
  std::unique_ptr<TOrvanteDataSource> src = std::make_unique<TOrvanteDataSource>(nullptr);
  std::unique_ptr<vcl::TForm> form;
  TProbeSheet* sheet = nullptr;
};

TEST_F(Sheet, ReloadGivesOneEmptyRowAndColumnBeyondTheUsedOnesAndNamesThem) {
  EXPECT_EQ(sheet->SheetID(), -1);
  Connect();
  EXPECT_EQ(sheet->SheetID(), 1);  // from "idSheet=1" of the statement
  EXPECT_EQ(sheet->RowCount(), 1 + 3 + 1);
  EXPECT_EQ(sheet->ColCount(), 1 + 3 + 1);
  EXPECT_EQ(Text(1, 0), "A");
  EXPECT_EQ(Text(4, 0), "D");
  EXPECT_EQ(Text(0, 1), "1");
  EXPECT_EQ(Text(0, 4), "4");
  EXPECT_EQ(Text(0, 0), "");
  EXPECT_EQ(Text(3, 3), "x");
  EXPECT_EQ(Text(2, 2), "");  // no cell row there
}

TEST_F(Sheet, FormulasThatDependOnEachOtherAreComputedAndStoredWhenShown) {
  Connect();
  ASSERT_TRUE(sheet->Compute());  // binds every cell of the sheets for the formulas
  EXPECT_EQ(Text(2, 1), "6");     // B1 = A1 * 3
  EXPECT_EQ(Text(1, 2), "7");     // A2 = B1 + 1
  EXPECT_EQ(Stored(1, 2), "6");
  EXPECT_EQ(Stored(2, 1), "7");
  EXPECT_EQ(Stored(1, 2, "Error"), "Ok");
  // Changing A1 changes what both dependents show.
  sheet->SetEditText(1, 1, "10");
  ASSERT_TRUE(sheet->Compute());
  EXPECT_EQ(Text(2, 1), "30");
  EXPECT_EQ(Text(1, 2), "31");
  // Typing into a formula cell changes only its value; showing it computes again.
  sheet->SetEditText(2, 1, "99");
  EXPECT_EQ(Stored(1, 2, "Formula"), "$S.A1*3");
  EXPECT_EQ(Text(2, 1), "30");
}

TEST_F(Sheet, TypingIntoAnEmptyPositionAppendsACellRow) {
  Connect();
  const int rows = ds.GetRowCount();
  sheet->SetEditText(2, 4, "new");
  EXPECT_EQ(ds.GetRowCount(), rows + 1);
  EXPECT_EQ(Stored(4, 2), "new");
  EXPECT_EQ(Stored(4, 2, "Formula"), "");
  sheet->SetEditText(0, 4, "header");  // fixed cells take no text
  EXPECT_EQ(ds.GetRowCount(), rows + 1);
}

TEST_F(Sheet, NothingShownOrWrittenWithoutAConnectedQuery) {
  form->Show();
  sheet->ShowData();
  EXPECT_EQ(sheet->RowCount(), 2);
  EXPECT_EQ(sheet->ColCount(), 2);
  EXPECT_EQ(Text(1, 1), "");
  sheet->SetEditText(1, 1, "lost");
  EXPECT_EQ(Stored(1, 1), "2");
}

TEST_F(Sheet, StoredSizesBecomePixelsHiddenOnesZeroUnlessShown) {
  SetSizes("0,0,-300,200", "0,0,-50");
  Connect();
  const int w200 = DmmToPixels(sheet->Canvas(), 200, 0);
  const int w300 = DmmToPixels(sheet->Canvas(), 300, 0);
  EXPECT_EQ(sheet->ColWidths(1), sheet->DefaultColWidth());  // stored 0
  EXPECT_EQ(sheet->ColWidths(2), 0);                         // hidden
  EXPECT_EQ(sheet->ColWidths(3), w200);
  EXPECT_EQ(sheet->RowHeights(2), 0);
  sheet->SetShowHidden(true);
  EXPECT_EQ(sheet->ColWidths(2), w300);
  EXPECT_EQ(sheet->ColWidths(1), sheet->DefaultColWidth());
  // Neither reload wrote anything back.
  EXPECT_EQ(Sizes(true), "0,0,-300,200");
  EXPECT_EQ(Sizes(false), "0,0,-50");
}

TEST_F(Sheet, PaintingHiddenColumnsKeepsStoredDefaults) {
  SetSizes("0,0,-300,0,0", "0,0,0,0,0");
  Connect();
  const std::string stored = Sizes(true);
  // A column the last reload did not size counts as hidden and is sized 0
  // when painted.
  const int added = sheet->ColCount();
  sheet->SetColCount(added + 1);
  EXPECT_EQ(Sizes(true), stored);
  vcl::headless::Snapshot(*form);
  EXPECT_EQ(sheet->ColWidths(added), 0);
  EXPECT_EQ(Sizes(true), stored);
}

TEST_F(Sheet, ResizingAColumnStoresEveryWidthInDmmAndKeepsHiddenOnes) {
  SetSizes("0,0,-300,0,0", "0,0,0,0,0");
  Connect();
  sheet->SetColWidths(1, 100);
  const std::string dflt = std::to_string(Dmm(sheet->DefaultColWidth()));
  EXPECT_EQ(Sizes(true), "0," + std::to_string(Dmm(100)) + ",-300," + dflt + "," + dflt);
  sheet->SetRowHeights(1, 40);
  EXPECT_EQ(Sizes(false).rfind("0," + std::to_string(Dmm(40)) + ",", 0), 0u);
}

TEST_F(Sheet, StylesColourTheCellAndDisplayFormulasSeeTheText) {
  Exec(
      "insert into ZSYST_STYLES (idStyle,Color,Size,BackColor,Bold,DrawFormula) values "
      "(3,255,12,65280,1,'\"<\"+#TEXT#+\">\"')");
  Exec("update ZSYST_CELLS set idStyle='3' where Row=3 and Column=3");
  Connect();
  archive.AddVariable2(clsString("kept"), clsString("yes"));
  auto snap = vcl::headless::Snapshot(*form);
  // Styled cell: green background; a position without a cell: silver; a cell without style: white.
  const vcl::TRect styled = sheet->CellRect(3, 3);
  EXPECT_EQ(vcl::headless::PixelAt(*form, styled.Left + 2, styled.Bottom - 3), vcl::TColor(65280));
  const vcl::TRect empty = sheet->CellRect(2, 2);
  EXPECT_EQ(vcl::headless::PixelAt(*form, empty.Left + 2, empty.Bottom - 3), vcl::clSilver);
  const vcl::TRect plain = sheet->CellRect(1, 1);
  EXPECT_EQ(vcl::headless::PixelAt(*form, plain.Left + 2, plain.Bottom - 3), vcl::clWhite);
  EXPECT_EQ(S(archive.Compute(clsString("kept"))), "yes");  // variables restored after the display formula
}

TEST_F(Sheet, SheetIdChangesReloadOnlyWhenDifferent) {
  Exec("insert into ZSYST_SHEETS (idSheet,Code) values (2,'T')");
  Connect();
  sheet->SetRowCount(9);
  sheet->SetSheetID(1);
  EXPECT_EQ(sheet->RowCount(), 9);
  sheet->SetSheetID(2);
  EXPECT_EQ(sheet->RowCount(), 2);  // sheet 2 has no cells
}

TEST_F(Sheet, SheetOperationsReachTheArchiveInSheetCoordinates) {
  SetSizes("0,100,100,100", "0,50,50,50");
  Connect();
  qarnbase::clsCStrings lines;
  lines.AddCopy(clsString("p;q"));
  EXPECT_TRUE(sheet->MergeSheetFromCSV(5, 2, lines, ';', 0));  // grid row 5, column 2 = sheet C5... B5
  EXPECT_EQ(Stored(5, 2), "p");
  EXPECT_EQ(Stored(5, 3), "q");
  EXPECT_TRUE(sheet->FillSheet());
  EXPECT_EQ(Stored(2, 2), "");                          // made by the fill
  EXPECT_TRUE(sheet->InsertSheetElements(1, 1, 1, 0));  // a row before sheet row 1
  EXPECT_EQ(Stored(2, 1), "2");
  EXPECT_TRUE(sheet->RemoveSheetElements(1, 1, 1, 0));
  EXPECT_EQ(Stored(1, 1), "2");
  EXPECT_TRUE(sheet->HideSheetElements(1, 0, 2, 1));  // column B hidden, and reloaded
  EXPECT_EQ(sheet->ColWidths(2), 0);
}

TEST_F(Sheet, RemovingARowDeletesItsCellsOnceAndMovesTheNextOnesUp) {
  Connect();
  ASSERT_TRUE(sheet->FillSheet());
  auto count = [this](const std::string& where) {
    const int q = archive.SqlQuery(clsString(("select * from ZSYST_CELLS where idSheet=1" + where).c_str()),
                                   clsString());
    const int rows = archive.SqlGetRowCount(q);
    archive.SqlClose(q);
    return rows;
  };
  const int perRow = count(" and Row=1");
  ASSERT_GE(perRow, 3);
  ASSERT_EQ(count(" and Row=3"), perRow);
  const int before = count("");
  EXPECT_TRUE(sheet->RemoveSheetElements(2, 1, 0, 0));  // sheet row 2
  EXPECT_EQ(count(""), before - perRow);
  for (int row = 1; row <= 2; ++row) EXPECT_EQ(count(" and Row=" + std::to_string(row)), perRow) << row;
  EXPECT_EQ(Stored(1, 1), "2");
  EXPECT_EQ(Stored(2, 3), "x");
}

TEST_F(Sheet, ACursorMoveSelectsTheCellOfTheNewRow) {
  Connect();
  const int row = ds.FindRowByStrName(clsString("Value"), clsString("x"), TOrvanteDataSet::dsLocateFirst);
  ds.SetCurrentRow(row);
  EXPECT_EQ(sheet->Row(), 3);
  EXPECT_EQ(sheet->Col(), 3);
  EXPECT_TRUE(sheet->SelectCell(1, 2));
  EXPECT_EQ(ds.GetTextFieldByName(clsString("Formula"), -3, -1).c_str(), std::string("$S.B1+1"));
}

// ----- Import of an instance document -----

const char kInstance[] = R"(<?xml version="1.0"?>
<xbrl xmlns:itcc-ci="http://example.org/itcc-ci" xmlns:xbrli="http://www.xbrl.org/2003/instance">
  <xbrli:context id="c2020"><xbrli:period><xbrli:instant>2020-12-31</xbrli:instant></xbrli:period></xbrli:context>
  <xbrli:context id="d2020"><xbrli:period><xbrli:startDate>2020-01-01</xbrli:startDate><xbrli:endDate>2020-12-31</xbrli:endDate></xbrli:period></xbrli:context>
  <xbrli:context id="c2019"><xbrli:period><xbrli:instant>2019-12-31</xbrli:instant></xbrli:period></xbrli:context>
  <itcc-ci:CapitaleSociale contextRef="c2019" unitRef="EUR">10000</itcc-ci:CapitaleSociale>
  <other:Skipped contextRef="c2019">1</other:Skipped>
  <itcc-ci:ABC contextRef="nowhere">=FILE('x')</itcc-ci:ABC>
</xbrl>
)";

TEST_F(Sheet, AnInstanceDocumentLabelsItsContextsAndListsItsFacts) {
  Cell(1, 4, "", "title");
  Cell(9, 1, "", "gone");
  Exec(
      "insert into ZSYST_CELLS (idSheet,Row,Column,Reference) values "
      "(1,1,5,'FVAR(''CapitaleSociale:c2019'')')");
  Connect();
  for (int pass = 0; pass < 2; ++pass) {  // twice: the same sheet
    ASSERT_TRUE(sheet->ImportXBRL(clsString(kInstance)));
    EXPECT_EQ(S(archive.Compute(clsString("i_1"))), "c2019");
    EXPECT_EQ(S(archive.Compute(clsString("i_2"))), "c2020");
    EXPECT_EQ(S(archive.Compute(clsString("d_1"))), "d2020");
    EXPECT_EQ(Stored(1, 4), "title");  // row 1 stays
    EXPECT_EQ(Stored(1, 5), "10000");  // reference cell computed from the facts
    EXPECT_EQ(Stored(9, 1), "missing");
    const char* row2[] = {"c2019", "Capitale Sociale", "10000", "EUR", "i_1"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Stored(2, c + 1), row2[c]) << c;
    EXPECT_EQ(Stored(3, 2), "A B C");
    EXPECT_EQ(Stored(3, 5), "");  // its context is not in the document
    // A fact's text is a value, never a formula.
    EXPECT_EQ(Stored(3, 3, "Formula"), "");
    EXPECT_EQ(Stored(3, 3), "=FILE('x')");
    EXPECT_EQ(Stored(4, 1), "missing");
  }
}

// The document's UTF-8 becomes the system's text once: a fact's text and
// its name keep their accented letters, never two characters each; a
// document that names another encoding is taken as it is.
TEST_F(Sheet, ADocumentsUtf8IsConvertedOnce) {
  Connect();
  struct Case {
    const char* declaration;
    const char* value;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "Societ\xC3\xA0"},
      {"<?xml version=\"1.0\"?>", "Societ\xC3\xA0"},
      {"<?xml version='1.0' encoding='windows-1252'?>", "Societ\xE0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    const std::string document = std::string(c.declaration) +
                                 "<xbrl xmlns:itcc-ci=\"http://example.org/itcc-ci\" "
                                 "xmlns:xbrli=\"http://www.xbrl.org/2003/instance\">"
                                 "<xbrli:context id=\"c1\"><xbrli:period><xbrli:instant>2020-12-31"
                                 "</xbrli:instant></xbrli:period></xbrli:context>"
                                 "<itcc-ci:Denominazione contextRef=\"c1\">" +
                                 c.value + "</itcc-ci:Denominazione></xbrl>";
    ASSERT_TRUE(sheet->ImportXBRL(clsString(document.c_str())));
    EXPECT_EQ(Stored(2, 3), "Societ\xE0");
  }
}

// A document is read whole before anything changes: one that breaks off
// (damaged, cut short) leaves the sheet's rows, the computed reference
// cells and the variables of the last import as they were, and says where
// it breaks.
TEST_F(Sheet, ADocumentNotReadWholeChangesNothingAndSaysWhere) {
  Exec(
      "insert into ZSYST_CELLS (idSheet,Row,Column,Reference) values "
      "(1,1,5,'FVAR(''CapitaleSociale:c2019'')')");
  Connect();
  ASSERT_TRUE(sheet->ImportXBRL(clsString(kInstance)));
  const std::string instance = kInstance;
  const struct {
    std::string text;
    const char* where;
  } damaged[] = {
      {"<xbrl><context id=\"c1\"><bad", "line 1"},
      {instance.substr(0, instance.find("<other:Skipped")), "line 7"},
      {"<xbrl>\n<itcc-ci:A contextRef=\"c2019\">1</itcc-ci:B>\n</xbrl>", "line 2"},
      {"", ""},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.text);
    EXPECT_FALSE(sheet->ImportXBRL(clsString(d.text.c_str())));
    EXPECT_NE(sheet->ImportFailure().find("not well-formed XML"), std::string::npos)
        << sheet->ImportFailure();
    EXPECT_NE(sheet->ImportFailure().find(d.where), std::string::npos) << sheet->ImportFailure();
    EXPECT_EQ(Stored(2, 1), "c2019");
    EXPECT_EQ(Stored(3, 2), "A B C");
    EXPECT_EQ(Stored(1, 5), "10000");
    EXPECT_EQ(S(archive.Compute(clsString("i_1"))), "c2019");
  }
  TOrvanteSheet unbound(nullptr);
  EXPECT_FALSE(unbound.ImportXBRL(clsString(kInstance)));
}

TEST_F(Sheet, AMinimumSizeGivesANewSheetCellsAndNeverHidesUsedOnes) {
  Connect();
  sheet->SetMinimumSize(20, 6);
  EXPECT_EQ(sheet->RowCount(), 1 + 20);
  EXPECT_EQ(sheet->ColCount(), 1 + 6);
  sheet->SetMinimumSize(2, 2);
  EXPECT_EQ(sheet->RowCount(), 1 + 3 + 1);
  EXPECT_EQ(sheet->ColCount(), 1 + 3 + 1);
}

}  // namespace

namespace {

// The dark pixels of the text in a cell's rectangle, as the form shows it.
int InkIn(vcl::TForm& form, const vcl::TRect& r) {
  int ink = 0;
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
    for (int x = r.Left + 1; x < r.Right - 1; ++x) {
      const unsigned c = static_cast<unsigned>(vcl::headless::PixelAt(form, x, y));
      if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128) ++ink;
    }
  return ink;
}

}  // namespace

// A cell without a style is drawn in normal weight wherever the selection
// is: the bold of a selected cell drawn before it must not carry over (on
// reopening a sheet the first cell is selected, and every plain cell after
// it showed bold).
TEST_F(Sheet, APlainCellIsDrawnInNormalWeightWhereverTheSelectionIs) {
  sheet->SetMinimumSize(6, 6);
  Connect();
  const vcl::TRect plain = sheet->CellRect(3, 3);  // C3 = "x", no style
  sheet->SetCol(5);
  sheet->SetRow(5);
  vcl::headless::Snapshot(*form);
  const int normal = InkIn(*form, plain);
  ASSERT_GT(normal, 0);
  sheet->SetCol(1);
  sheet->SetRow(1);
  vcl::headless::Snapshot(*form);
  EXPECT_EQ(InkIn(*form, plain), normal);
}
