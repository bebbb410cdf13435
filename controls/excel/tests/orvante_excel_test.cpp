// The export of a query holder's rows into a workbook, read back with openpyxl.
#include "controls/excel/orvante_excel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "controls/orvante_data_set.h"
#include "platform/excel/tests/xlsx_reader.h"
#include "platform/vcl/clipbrd.h"

namespace {

const bool kHeadless = (setenv("QARN_BACKEND", "headless", 1), true);

using qarnbase::clsString;
using Lines = std::vector<std::string>;

// An archive with Prices (id, amount, day, note) of three rows, and a query
// holder on it.
class OrvanteExcelTest : public testing::Test {
 protected:
  OrvanteExcelTest() {
    archive.SetArchive(vcl::AnsiString(dir.LibPath("prices.qrn").c_str()));
    archive.SetBlobFolder(vcl::AnsiString(dir.LibPath("").c_str()));
    archive.SetConnected(true);
    EXPECT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Prices", "id,amount,day,note", "LFDT")));
    for (const char* sql : {"insert into Prices (id,amount,day,note) values (1,1234.5,'31/01/2024','a\tb')",
                            "insert into Prices (id,amount,day,note) values (2,-7,'01/02/2024','plain')",
                            "insert into Prices (id,amount,day,note) values (3,0.25,'29/02/2024','x')"})
      EXPECT_EQ(archive.SqlExecute(sql), 1) << sql;
    data.SetSql("select * from Prices order by id");
    data.SetOrvanteArchive(&archive);
    data.SetConnected(true);
    export_.SetOrvanteDataSet(&data);
  }
  std::string Book(const char* name) { return dir.Path(name); }

  qarnbase::test::TempDir dir;
  TOrvanteArchive archive{nullptr};
  TOrvanteDataSet data{nullptr};
  TOrvanteExcel export_{nullptr};
};

TEST_F(OrvanteExcelTest, Probe) {
  for (int r = 0; r < data.GetRowCount(); ++r)
    for (int c = 0; c < data.GetColCount(); ++c) printf("[%s]", data.GetTextFieldByColumn(c, r, -1).c_str());
  printf("\n");
}

}  // namespace
