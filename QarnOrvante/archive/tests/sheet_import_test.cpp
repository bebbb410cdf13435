// Delimited lines merged into sheets, and XML instance documents imported as
// variables that fill reference cells.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "QarnOrvante/archive/tests/sheet_fixture.h"
#include "QarnOrvante/archive/user.h"

using orvante::clsParser;
using qarnbase::clsCStrings;
using qarnbase::clsString;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

// GoogleTest makes a new object for each test, so cells and session variables start afresh every
// time.
class SheetImport : public ::testing::Test, public SheetFixture {
 protected:
  static clsCStrings Lines(std::initializer_list<const char*> lines) {
    clsCStrings out;
    for (const char* line : lines) out.AddCopy(clsString(line));
    return out;
  }
  // Gives "absent" for a variable that was not set, which keeps it apart from one set to empty
  // text.
  std::string Variable(const char* name) {
    orvante::clsOperando value;
    if (!archive.GetCurrentUser()->GetVariable(clsString(name), value)) return "absent";
    return S(value.GetText());
  }
};

TEST_F(SheetImport, CsvLinesBecomeValuesAndFormulas) {
  const int s = Sheet("S");
  Cell(s, 1, 2, "$S.A1", "old");  // a value replaces a stored formula
  Cell(s, 2, 1, "", "old");       // and a formula a stored value
  // Line and piece positions count on from the given row and column: "1;2" fills A1 and B1, and
  // the second line goes to A2. A piece that starts with = is stored as a formula, with the sign
  // kept.
  EXPECT_TRUE(archive.MergeSheetFromCSV(s, 1, 1, Lines({"1;2", "=$S.A1+$S.B1"}), ';', '\''));
  EXPECT_EQ("1", Get(s, 1, 1));
  EXPECT_EQ("2", Get(s, 1, 2));
  EXPECT_EQ("", Get(s, 1, 2, "Formula"));
  EXPECT_EQ("=$S.A1+$S.B1", Get(s, 2, 1, "Formula"));
  EXPECT_EQ("", Get(s, 2, 1));

  // The merge stores the formula without computing it, so A2 has no value until this call makes it
  // 1 + 2.
  archive.ComputeSheets();
  EXPECT_EQ("3", Get(s, 2, 1));
}

TEST_F(SheetImport, CsvQuotesDoNotProtectTheSeparatorAndNothingIsTrimmed) {
  const int s = Sheet("S");
  // The first line splits at both separators into 'a and b' and c, and each piece then loses its
  // quote. A doubled quote inside a piece stands for one, so 'it''s' becomes it's. The empty third
  // line makes no cell in row 5.
  EXPECT_TRUE(archive.MergeSheetFromCSV(s, 3, 2, Lines({"'a;b';c", "' x ';'it''s';", ""}), ';', '\''));
  EXPECT_EQ("a", Get(s, 3, 2));
  EXPECT_EQ("b", Get(s, 3, 3));
  EXPECT_EQ("c", Get(s, 3, 4));
  EXPECT_EQ(" x ", Get(s, 4, 2));
  EXPECT_EQ("it's", Get(s, 4, 3));
  EXPECT_EQ("missing", Get(s, 4, 4));  // a trailing separator adds no piece
  EXPECT_EQ("missing", Get(s, 5, 2));
}

TEST_F(SheetImport, CsvOutsideTheSheetChangesNothing) {
  const int s = Sheet("S");
  const int cells = Table("ZSYST_CELLS")->GetRowCount();
  // Rows and columns count from 1, and a start outside the sheet is skipped quietly: the call
  // still gives true.
  EXPECT_TRUE(archive.MergeSheetFromCSV(s, 0, 1, Lines({"1"}), ';', '\''));
  EXPECT_TRUE(archive.MergeSheetFromCSV(s, 1, 0, Lines({"1"}), ';', '\''));
  EXPECT_TRUE(archive.MergeSheetFromCSV(-1, 1, 1, Lines({"1"}), ';', '\''));
  EXPECT_EQ(cells, Table("ZSYST_CELLS")->GetRowCount());

  // Rows past the largest int are not made.
  EXPECT_TRUE(archive.MergeSheetFromCSV(s, 2147483647, 2147483647, Lines({"1;2", "3"}), ';', '\''));
  // Only "1" fits, at the last row and column. "2" would need a further column and "3" a further
  // row.
  EXPECT_EQ(cells + 1, Table("ZSYST_CELLS")->GetRowCount());
}

TEST_F(SheetImport, CsvFormulasCannotReadFiles) {
  TempDir dir;
  std::ofstream(dir.Path("secret.txt")) << "secret";
  // The file exists and the user's file base points at its folder, so the empty value below comes
  // from the formula being denied the read, not from a path that leads nowhere.
  archive.GetCurrentUser()->SetFileBase(C(dir.String()));
  const int s = Sheet("S");
  archive.MergeSheetFromCSV(s, 1, 1, Lines({"=FTEXT('secret.txt')"}), ';', '\'');
  archive.ComputeSheets();
  EXPECT_EQ("", Get(s, 1, 1));
}

TEST_F(SheetImport, XmlFactsBecomeVariablesAndFillReferenceCells) {
  const int s = Sheet("S");
  // Cell gives back the table row, which is needed here because its parameters don't include the
  // Reference field.
  const int revenue = Cell(s, 1, 1, "", "");
  const int unknown = Cell(s, 2, 1, "", "");
  Cell(s, 3, 1, "", "untouched");
  orvante::clsRowSet* cells = Table("ZSYST_CELLS");
  cells->SetTextField("Reference", clsString("FVAR('Revenue:c2020')"), revenue);
  cells->SetTextField("Reference", clsString("FV('Cost:c2021')"), unknown);

  const char* xml =
      "<xbrl><us-gaap:Revenue contextRef=\"c2020\" unitRef=\"usd\">1000</us-gaap:Revenue>"
      "<Plain>7</Plain><group><Cost contextRef=\"c2020\">5</Cost></group></xbrl>";
  // A variable is named by the element without its prefix, a colon and the contextRef, so
  // us-gaap:Revenue in c2020 becomes Revenue:c2020. Without a contextRef the colon stays, as in
  // "Plain:", and nested elements such as Cost count too. The cell asking for Cost:c2021 finds no
  // such variable and ends up empty; the one without a Reference keeps its value.
  EXPECT_EQ(1, archive.SheetImportXML(clsString(xml)));
  EXPECT_EQ("1000", Variable("Revenue:c2020"));
  EXPECT_EQ("7", Variable("Plain:"));
  EXPECT_EQ("5", Variable("Cost:c2020"));
  EXPECT_EQ("1000", Get(s, 1, 1));
  EXPECT_EQ("", Get(s, 2, 1));
  EXPECT_EQ("untouched", Get(s, 3, 1));
}

TEST_F(SheetImport, XmlReadsNoIncludedFilesAndItsFormulasNoFiles) {
  TempDir dir;
  std::ofstream(dir.Path("facts.xml")) << "<Secret contextRef=\"c\">42</Secret>";
  std::ofstream(dir.Path("secret.txt")) << "secret";
  archive.GetCurrentUser()->SetFileBase(C(dir.String()));
  const int s = Sheet("S");
  const int cell = Cell(s, 1, 1, "", "");
  Table("ZSYST_CELLS")->SetTextField("Reference", clsString("FTEXT('secret.txt')"), cell);

  // The include is tried with a full path and with a name relative to the file base; neither may
  // bring in the fact from facts.xml.
  const std::string xml =
      "<x><a vk:include=\"" + dir.Path("facts.xml") + "\"/><b vk:include=\"facts.xml\"/></x>";
  EXPECT_EQ(1, archive.SheetImportXML(C(xml)));
  EXPECT_EQ("absent", Variable("Secret:c"));
  EXPECT_EQ("", Get(s, 1, 1));
  // The limits on formulas last only as long as the import: the session's user has every
  // capability again afterwards.
  EXPECT_EQ(clsParser::pcAll, archive.GetCurrentUser()->GetCapabilities());
}

// A document is read whole before anything changes: one that breaks off
// sets no variable and computes no cell, and the archive says where.
TEST_F(SheetImport, BrokenXmlChangesNothingAndAnImportNeedsASession) {
  const int s = Sheet("S");
  const int cell = Cell(s, 1, 1, "", "kept");
  Table("ZSYST_CELLS")->SetTextField("Reference", clsString("FVAR('b:x')"), cell);
  const struct {
    const char* xml;
    const char* why;
  } broken[] = {
      {"<a><b contextRef='x'>1</b><c>", "not well-formed XML"},
      {"<a>\n<b contextRef='x'>1</b>\n<c", "(it breaks at line 3"},
      {"<a><b contextRef='x'>1</d></a>", "not well-formed XML"},
      {"", "(it is empty)"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.xml);
    EXPECT_EQ(0, archive.SheetImportXML(clsString(b.xml)));
    EXPECT_EQ("absent", Variable("b:x"));
    EXPECT_EQ("kept", Get(s, 1, 1));
    EXPECT_NE(S(archive.GetLastFailure()).find(b.why), std::string::npos) << S(archive.GetLastFailure());
  }
  // Imported variables belong to the current user, so with no session even well-formed XML is
  // refused with 0. Merging an empty list of lines needs no user and still gives true.
  archive.ClearSessions();
  EXPECT_EQ(0, archive.SheetImportXML(clsString("<b>1</b>")));
  qarnbase::clsCStrings none;
  EXPECT_TRUE(archive.MergeSheetFromCSV(1, 1, 1, none, ';', '\''));
}

}  // namespace
