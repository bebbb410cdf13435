// The archive programs' shared pieces: a table made from typed field names,
// and orvanteform's row form showing the fields it is given.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "controls/orvo_grid_tcp.h"
#include "controls/tools/archive_tools.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/language.h"
#include "platform/vcl/headless.h"

namespace {

// The archive programs speak English, the reasons they pass on included:
// their tests see the boxes as those programs show them.
struct EnglishProgram {
  EnglishProgram() { vcl::SetLanguage(vcl::TLanguage::kEnglish); }
  ~EnglishProgram() { vcl::SetLanguage(vcl::TLanguage::kItalian); }
};

using orvantetools::MakeTable;

struct NewArchive : testing::Test {
  NewArchive() {
    archive.SetArchive(vcl::AnsiString(dir.LibPath("people.qrn").c_str()));
    archive.Engine()->SetLogFolder(qarnbase::clsString(dir.String().c_str()));
    archive.SetConnected(true);
  }
  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
};

// orvanteform's window over the table People, shown.
struct PeopleForm {
  explicit PeopleForm(TOrvanteArchive& archive) {
    data.SetSql("select * from People");
    data.SetOrvanteArchive(&archive);
    data.SetConnected(true);
    rows = orvantetools::BuildRowForm(&form, data, source);
    form.Show();
  }
  TOrvanteDataSet data{nullptr};
  TOrvanteDataSource source{nullptr};
  vcl::TForm form{nullptr};
  orvantetools::RowForm rows;
};

TEST_F(NewArchive, FieldNamesMakeTheTableOnceAndBadOnesSayWhy) {
  ASSERT_TRUE(archive.Connected());
  EXPECT_EQ(MakeTable(archive, "People", {}), "the archive has no table People");
  EXPECT_EQ(MakeTable(archive, "People", {"Name", "Age:L", "Born:D"}), "");
  orvante::clsTableInfo info;
  ASSERT_TRUE(archive.GetTableInfo("People", info));
  EXPECT_EQ(std::string(info.GetFields().c_str()), "Name,Age,Born");
  EXPECT_EQ(std::string(info.FieldTypes.c_str()), "TLD");
  // A table that exists stays as it is.
  EXPECT_EQ(MakeTable(archive, "People", {"Other:F"}), "");
  ASSERT_TRUE(archive.GetTableInfo("People", info));
  EXPECT_EQ(std::string(info.FieldTypes.c_str()), "TLD");
  EXPECT_EQ(archive.SqlExecute("insert into People (Name,Age) values ('anna',30)"), 1);
  // Saved and opened again, the table and its row are there.
  ASSERT_TRUE(archive.Save(false));
  archive.SetConnected(false);
  archive.SetConnected(true);
  EXPECT_EQ(archive.SqlExecuteCount("select * from People"), 1);

  struct Case {
    const char* table;
    std::vector<std::string> fields;
    const char* error;
  };
  const Case cases[] = {
      {"Bad name", {"a"}, "Bad name is not a table name"},
      {"T", {"a b"}, "a b is not a field name"},
      {"T", {"a:X"}, "the type of a is one letter of L, T, F, D, U, C, B, H, I, S"},
      {"T", {"a:LL"}, "the type of a is one letter of L, T, F, D, U, C, B, H, I, S"},
      {"T", {":L"}, " is not a field name"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeTable(archive, c.table, c.fields), c.error) << c.table;
  EXPECT_EQ(archive.FindRowSet("T"), nullptr);
}

TEST_F(NewArchive, TheRowFormShowsTheFieldsOfATableConnectedBeforeTheFormWasMade) {
  // The system table every archive has: six folders.
  TOrvanteDataSet data(nullptr);
  data.SetSql("select * from ZSYSFOLDERS");
  data.SetOrvanteArchive(&archive);
  data.SetConnected(true);
  ASSERT_TRUE(data.GetConnected());
  TOrvanteDataSource source(nullptr);
  vcl::TForm form(nullptr);
  orvantetools::RowForm rows = orvantetools::BuildRowForm(&form, data, source);
  ASSERT_EQ(rows.edits.size(), 4u);
  auto shown = [&] {
    std::string all;
    for (TOrvanteEdit* edit : rows.edits) all += std::string(edit->Text().c_str()) + "|";
    return all;
  };
  EXPECT_EQ(shown(), "1|Tables|0|0|");
  EXPECT_EQ(std::string(rows.position->Caption().c_str()), "row 1 of 6");
  rows.Command(2);
  EXPECT_EQ(shown(), "2|User|1|0|");
  rows.Command(3);
  EXPECT_EQ(shown(), "6|ZSYSTRASH|4|0|");
  EXPECT_EQ(std::string(rows.position->Caption().c_str()), "row 6 of 6");
  rows.Command(0);
  EXPECT_EQ(shown(), "1|Tables|0|0|");
}

TEST_F(NewArchive, TextTypedLastIsWrittenWhenTheWindowCloses) {
  ASSERT_EQ(MakeTable(archive, "People", {"Name", "City"}), "");
  PeopleForm people(archive);
  TOrvanteDataSet& data = people.data;
  vcl::TForm& form = people.form;
  orvantetools::RowForm& rows = people.rows;
  rows.edits[0]->SetFocus();
  vcl::headless::Type(form, "anna");
  // The row the typing made is counted as soon as it is written; the next
  // one as soon as it is added, and no more once left untouched.
  vcl::headless::Key(form, vcl::VK_TAB);
  EXPECT_EQ(std::string(rows.position->Caption().c_str()), "row 1 of 1");
  rows.Command(4);
  EXPECT_EQ(std::string(rows.position->Caption().c_str()), "row 2 of 2");
  rows.Command(0);
  EXPECT_EQ(std::string(rows.position->Caption().c_str()), "row 1 of 1");
  ASSERT_TRUE(rows.SaveOnClose(archive));
  archive.SetConnected(false);
  archive.SetConnected(true);
  EXPECT_EQ(std::string(archive.QueryStr("select Name from People", "none", false).c_str()), "anna");
}

// "+" as a person clicks it: the new row's first field takes the focus, so
// what is typed next goes there. A new row nothing was typed into is no row:
// it goes when the person moves away from it or closes the window, and a
// second "+" on it makes no other.
TEST_F(NewArchive, PlusPutsTheTypingInTheNewRowAndAnUntouchedOneIsNotKept) {
  ASSERT_EQ(MakeTable(archive, "People", {"Name", "City"}), "");
  ASSERT_EQ(archive.SqlExecute("insert into People (Name,City) values ('anna','Roma')"), 1);
  ASSERT_EQ(archive.SqlExecute("insert into People (Name,City) values ('bruno','Pisa')"), 1);
  PeopleForm people(archive);
  vcl::TForm& form = people.form;
  orvantetools::RowForm& rows = people.rows;
  auto click = [&](int button) { vcl::headless::Click(form, 10 + 44 * button + 20, 23); };
  auto at = [&] { return std::string(rows.position->Caption().c_str()); };
  auto name = [&] { return std::string(rows.edits[0]->Text().c_str()); };

  click(4);
  EXPECT_EQ(at(), "row 3 of 3");
  EXPECT_EQ(form.ActiveControl(), rows.edits[0]);
  vcl::headless::Type(form, "carla");
  click(1);
  EXPECT_EQ(at(), "row 2 of 3");
  EXPECT_EQ(name(), "bruno");

  // Untouched, left with "<": gone, and "<" lands on the row before it.
  click(4);
  EXPECT_EQ(at(), "row 4 of 4");
  click(1);
  EXPECT_EQ(at(), "row 3 of 3");
  EXPECT_EQ(name(), "carla");
  // Twice "+", then closing: one row made, and none kept.
  click(4);
  click(4);
  EXPECT_EQ(at(), "row 4 of 4");
  ASSERT_TRUE(rows.SaveOnClose(archive));
  archive.SetConnected(false);
  archive.SetConnected(true);
  const int q = archive.SqlQuery("select Name from People", "");
  ASSERT_GE(q, 0);
  EXPECT_EQ(archive.SqlGetRowCount(q), 3);
  archive.SqlClose(q);
  EXPECT_EQ(
      std::string(archive.QueryStr("select Name from People where Name='carla'", "none", false).c_str()),
      "carla");
}

// A value that does not read as its field's type is refused with the
// reason wherever the typing would be written (leaving the edit, a row
// button, closing): the edit keeps the focus and the typing, the cursor
// stays, and the stored value is untouched.
TEST_F(NewArchive, ARefusedValueStaysTypedAndNothingIsWritten) {
  ASSERT_EQ(MakeTable(archive, "People", {"Name", "Born:D", "Pay:C"}), "");
  ASSERT_EQ(archive.SqlExecute("insert into People (Name,Born,Pay) values ('anna','2003-02-01',10)"), 1);
  ASSERT_EQ(archive.SqlExecute("insert into People (Name,Born,Pay) values ('bruno','2004-03-02',20)"), 1);
  PeopleForm people(archive);
  TOrvanteDataSet& data = people.data;
  vcl::TForm& form = people.form;
  orvantetools::RowForm& rows = people.rows;
  TOrvanteEdit* born = rows.edits[1];
  TOrvanteEdit* pay = rows.edits[2];
  auto stored = [&](const char* field) { return std::string(data.GetTextFieldByName(field, 0, -1).c_str()); };
  const EnglishProgram english;
  struct Case {
    TOrvanteEdit* edit;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {born, "99/99/2020", "'99/99/2020' is not a valid date."},
      {born, "31/02/2003", "'31/02/2003' is not a valid date."},
      {born, "ieri", "'ieri' is not a valid date."},
      {pay, "1234,50", "'1234,50' is not a valid amount."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string before = stored(c.edit == born ? "Born" : "Pay");
    vcl::ScriptedDialogs().Clear();
    c.edit->SetFocus();
    c.edit->SelectAll();
    vcl::headless::Type(form, c.typed);
    // Tab, the next-row button and closing each try to write it.
    vcl::headless::Type(form, "\t");
    rows.Command(2);
    EXPECT_FALSE(rows.SaveOnClose(archive));
    ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 3u);
    for (const auto& asked : vcl::ScriptedDialogs().asked) {
      EXPECT_EQ(std::string(asked.text.c_str()), c.message);
      EXPECT_EQ(asked.flags & vcl::MB_ICONSTOP, vcl::MB_ICONSTOP);
    }
    EXPECT_TRUE(c.edit->Focused());
    EXPECT_EQ(std::string(c.edit->Text().c_str()), c.typed);
    EXPECT_EQ(data.GetCurrentRow(), 0);
    EXPECT_EQ(stored(c.edit == born ? "Born" : "Pay"), before);
    // Given up: the stored value shows again.
    c.edit->ShowData();
    c.edit->SetModified(false);
  }
  EXPECT_EQ(stored("Born"), "01/02/2003");
  // Mended, it is written, and the move goes on.
  vcl::ScriptedDialogs().Clear();
  pay->SetFocus();
  pay->SelectAll();
  vcl::headless::Type(form, "1,234.50");
  rows.Command(2);
  EXPECT_TRUE(vcl::ScriptedDialogs().asked.empty());
  EXPECT_EQ(data.GetCurrentRow(), 1);
  EXPECT_EQ(data.GetCurrFieldByName("Pay", 0, -1).GetMantissa(), 123450);
}

// A save that fails says why and where, and lets the person close without
// it or keep the window.
TEST_F(NewArchive, AFailedSaveOnClosingSaysWhyAndAsks) {
  std::ofstream(dir.Path("file")) << "x";
  TOrvanteArchive stuck(nullptr);
  stuck.SetArchive(vcl::AnsiString(dir.LibPath("file/people.qrn").c_str()));
  stuck.Engine()->SetLogFolder(qarnbase::clsString(dir.String().c_str()));
  stuck.SetConnected(true);
  ASSERT_TRUE(stuck.Connected());
  ASSERT_EQ(MakeTable(stuck, "People", {"Name"}), "");
  ASSERT_TRUE(stuck.Modified());
  const EnglishProgram english;
  for (int answer : {vcl::IDNO, vcl::IDYES}) {
    vcl::ScriptedDialogs().Clear();
    vcl::ScriptedDialogs().Answer(answer);
    EXPECT_EQ(orvantetools::SaveToClose(stuck), answer == vcl::IDYES);
    // Closed without the changes, the program ends with status 1.
    EXPECT_EQ(orvantetools::ExitStatus(), answer == vcl::IDYES ? 1 : 0);
    ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
    const std::string text = vcl::ScriptedDialogs().asked[0].text.c_str();
    EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
    EXPECT_NE(text.find(dir.Path("file/people.qrn")), std::string::npos) << text;
    EXPECT_NE(text.find("Close without saving?"), std::string::npos) << text;
  }
  // Nothing to save closes without a word.
  ASSERT_TRUE(archive.Save(false));
  vcl::ScriptedDialogs().Clear();
  EXPECT_TRUE(orvantetools::SaveToClose(archive));
  EXPECT_TRUE(vcl::ScriptedDialogs().asked.empty());
  EXPECT_EQ(orvantetools::ExitStatus(), 0) << "the last save worked";
}

// orvogrid's close with a value the cell refuses in its editor: the person
// is told why, then asked; No keeps the window and the typing, Yes closes
// without it and the cell keeps its value.
TEST_F(NewArchive, ARefusedValueNeverKeepsTheGridsWindow) {
  const EnglishProgram english;
  ASSERT_EQ(MakeTable(archive, "Pay", {"id:L"}), "");
  ASSERT_EQ(archive.SqlExecute("insert into Pay (id) values (7)"), 1);
  TOrvanteDataSet data(nullptr);
  data.SetSql("select * from Pay");
  data.SetOrvanteArchive(&archive);
  TOrvanteDataSource source(nullptr);
  source.SetOrvanteDataSet(&data);
  vcl::TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* grid = new TOrvoGridTcp(&form);
  grid->SetParent(&form);
  grid->SetAlign(vcl::alClient);
  grid->SetOptions(grid->GetOptions() + TOrvoGridOptions{ogEditing, ogRowHeadersStartFromOne});
  grid->SetOrvanteDataSource(&source);
  data.SetConnected(true);
  form.Show();
  vcl::headless::Snapshot(form);
  ASSERT_TRUE(grid->SetCellFocus(0, 0));
  vcl::headless::Type(form, "7X");
  for (int answer : {vcl::IDNO, vcl::IDYES}) {
    SCOPED_TRACE(answer == vcl::IDYES ? "Yes" : "No");
    vcl::ScriptedDialogs().Clear();
    vcl::ScriptedDialogs().Answer(answer);
    EXPECT_EQ(orvantetools::GridToClose(*grid), answer == vcl::IDYES);
    // One question, which says why the value was refused.
    ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
    EXPECT_EQ(std::string(vcl::ScriptedDialogs().asked[0].text.c_str()),
              "Row 1, id: '7X' is not a valid whole number.\n\nThe value typed was not stored. Close without "
              "it?");
    EXPECT_EQ(std::string(grid->Editor()->Text().c_str()), answer == vcl::IDYES ? "7" : "7X");
  }
  EXPECT_EQ(std::string(data.GetTextFieldByName("id", 0, -1).c_str()), "7");
}

TEST_F(NewArchive, ImportedFactsShowInTheSheetOfANewArchive) {
  TOrvanteDataSet data(nullptr);
  data.SetSql("select * from ZSYST_CELLS where idSheet=1 order by Row,Column");
  data.SetOrvanteArchive(&archive);
  TOrvanteDataSource source(nullptr);
  source.SetOrvanteDataSet(&data);
  vcl::TForm form(nullptr);
  auto* sheet = new TOrvanteSheet(&form);
  sheet->SetParent(&form);
  sheet->SetBounds(0, 0, 500, 300);
  sheet->SetOrvanteDataSource(&source);
  data.SetConnected(true);
  ASSERT_TRUE(data.GetConnected());
  const char* xml =
      "<xbrl xmlns:itcc-ci=\"http://example.org/itcc-ci\" xmlns:xbrli=\"http://www.xbrl.org/2003/instance\">"
      "<xbrli:context id=\"c\"><xbrli:period><xbrli:instant>2020-12-31</xbrli:instant></xbrli:period>"
      "</xbrli:context><itcc-ci:Capitale contextRef=\"c\" unitRef=\"EUR\">10000</itcc-ci:Capitale></xbrl>";
  ASSERT_TRUE(orvantetools::ImportXbrlAndShow(*sheet, data, qarnbase::clsString(xml)));
  // Row 2 lists the fact: context, name, value, unit, label.
  EXPECT_EQ(std::string(sheet->GetCellText(1, 2).c_str()), "c");
  EXPECT_EQ(std::string(sheet->GetCellText(3, 2).c_str()), "10000");
  EXPECT_EQ(std::string(sheet->GetCellText(4, 2).c_str()), "EUR");
}

// orvantesheet's import of a file: a file that is missing, empty or not a
// whole document imports nothing, and the person is told why in a box;
// the sheet shows what it showed.
TEST_F(NewArchive, AFileThatCannotBeImportedLeavesTheSheetAndSaysWhy) {
  const EnglishProgram english;
  TOrvanteDataSet data(nullptr);
  data.SetSql("select * from ZSYST_CELLS where idSheet=1 order by Row,Column");
  data.SetOrvanteArchive(&archive);
  TOrvanteDataSource source(nullptr);
  source.SetOrvanteDataSet(&data);
  vcl::TForm form(nullptr);
  auto* sheet = new TOrvanteSheet(&form);
  sheet->SetParent(&form);
  sheet->SetBounds(0, 0, 500, 300);
  sheet->SetOrvanteDataSource(&source);
  data.SetConnected(true);
  ASSERT_TRUE(data.GetConnected());
  const std::string good = dir.Path("good.xbrl");
  std::ofstream(good)
      << "<xbrl xmlns:itcc-ci=\"http://example.org/itcc-ci\"><context id=\"c\"><period><instant>"
         "2020-12-31</instant></period></context><itcc-ci:Uno contextRef=\"c\">1</itcc-ci:Uno>"
         "<itcc-ci:Due contextRef=\"c\">2</itcc-ci:Due></xbrl>";
  vcl::ScriptedDialogs().Clear();
  ASSERT_TRUE(orvantetools::ImportXbrlFile(*sheet, data, good.c_str(), "orvantesheet"));
  EXPECT_TRUE(vcl::ScriptedDialogs().asked.empty());
  std::ofstream(dir.Path("bad.xbrl")) << "<xbrl><context id=\"c1\"><bad";
  std::ofstream(dir.Path("empty.xbrl")).flush();
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {"nonesiste.xbrl", "No such file or directory"},
      {"bad.xbrl", "not well-formed XML (it breaks at line 1"},
      {"empty.xbrl", "the file is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    vcl::ScriptedDialogs().Clear();
    EXPECT_FALSE(orvantetools::ImportXbrlFile(*sheet, data, dir.Path(c.file).c_str(), "orvantesheet"));
    ASSERT_EQ(vcl::ScriptedDialogs().asked.size(), 1u);
    const std::string text = vcl::ScriptedDialogs().asked[0].text.c_str();
    EXPECT_NE(text.find(c.file + " could not be imported: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    EXPECT_EQ(std::string(sheet->GetCellText(2, 2).c_str()), "Uno");
    EXPECT_EQ(std::string(sheet->GetCellText(3, 3).c_str()), "2");
  }
}

}  // namespace
