// The archive programs' shared pieces: a table made from typed field names,
// and orvanteform's row form showing the fields it is given.
#include <string>

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "controls/tools/archive_tools.h"
#include "platform/vcl/headless.h"

namespace {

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
  TOrvanteDataSet data(nullptr);
  data.SetSql("select * from People");
  data.SetOrvanteArchive(&archive);
  data.SetConnected(true);
  TOrvanteDataSource source(nullptr);
  vcl::TForm form(nullptr);
  orvantetools::RowForm rows = orvantetools::BuildRowForm(&form, data, source);
  form.Show();
  rows.edits[0]->SetFocus();
  vcl::headless::Type(form, "anna");
  ASSERT_TRUE(rows.SaveOnClose(archive));
  archive.SetConnected(false);
  archive.SetConnected(true);
  EXPECT_EQ(std::string(archive.QueryStr("select Name from People", "none", false).c_str()), "anna");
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

}  // namespace
