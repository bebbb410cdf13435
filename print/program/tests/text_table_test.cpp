/*
 * Feeds TTextTable short separated texts and checks the rows, columns, page count, fitted widths
 * and text export that come out.
 */
#include "print/program/text_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using qarnbase::test::S;

TEST(TextTable, LinesBecomeRowsUnderARepeatedTitleRow) {
  TTextTable t(nullptr);
  t.SetText("Nome;Citt\xE0\r\nAnna;Roma\n\nBruno;Reggio nell'Emilia\n", "elenco");
  ASSERT_EQ(t.GetRows(), 3) << "empty lines are skipped";
  ASSERT_EQ(t.GetColumns(), 2);
  EXPECT_EQ(t.GetTitleRows(), 1);
  // SetText only asks for fitted columns and Compute measures them, so a layout has to run before
  // the widths below are read.
  t.Preview();
  EXPECT_EQ(t.TotalPages(), 1);
  EXPECT_GT(t.GetColumnWidthDmm(1), t.GetColumnWidthDmm(0)) << "columns fit their widest text";
  EXPECT_EQ(S(t.Export(false, "")), "Nome\tCitt\xE0\t\nAnna\tRoma\t\nBruno\tReggio nell'Emilia\t\n");

  // Tabs win over semicolons.
  t.SetText("a;b\tc\n", "x");
  EXPECT_EQ(t.GetColumns(), 2);
  EXPECT_EQ(S(t.Row(0)->Cell(0)->Text), "a;b");
}

}  // namespace
}  // namespace qarngrafica
