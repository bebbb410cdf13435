// Values a text import gives the fields of every type: each reads back as
// the value its text names, or its line is refused with the reason and the
// line's number and nothing changes; and what the export writes, the import
// takes back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/tests/field_values.h"
#include "QarnOrvante/archive/tests/sql_fixture.h"

using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

// The table V(id, one field per scalar type named by its letter).
struct Values : SqlFixture {
  Values() {
    std::string fields = "id";
    std::string types = "L";
    for (const char* t = field_values::kTypes; *t; ++t) (fields += ",") += *t, types += *t;
    table = Table("V", fields.c_str(), types.c_str());
  }
  orvante::clsRowSet* Query() {
    return archive.GetQuery(archive.SqlQuery(clsString("select * from V"), 0, clsString()));
  }
  orvante::clsRowSet* table = nullptr;
};

std::string Export(orvante::clsRowSet* set) {
  clsStrings lines;
  set->SaveToList(lines, /*trim=*/false, 0, clsString("\n"), /*listed=*/false, clsCInts(), /*header=*/true);
  return lines.Join(clsString("|")).c_str();
}

}  // namespace

TEST(TextImportValues, AValueReadsBackAsGivenOrItsLineIsRefused) {
  Values f;
  orvante::clsRowSet* q = f.Query();
  int id = 0;
  field_values::ForEachValue([&](char type, const std::string& given, bool mustTake) {
    SCOPED_TRACE(std::string(1, type) + " '" + given + "'");
    // A good line first: a refusal must take none of the lines.
    clsCStrings lines;
    lines.AddCopy(clsString(("\"id\"\t\"" + std::string(1, type) + "\"").c_str()));
    lines.AddCopy(clsString("0\t"));
    lines.AddCopy(field_values::Text(std::to_string(++id) + "\t" + given));
    const int rows = f.table->GetRowCount();
    int bad = -1;
    if (q->MergeFromList(lines, /*trim=*/false, clsString("\n"), /*header=*/true, false, false, &bad) < 0) {
      const std::string why = f.archive.GetLastFailure().c_str();
      EXPECT_EQ(bad, 3);
      EXPECT_EQ(why.rfind("MergeFromList: malformed line 3: ", 0), 0u) << why;
      // A NUL is found in the line before its fields are cut.
      if (given.find('\0') != std::string::npos)
        EXPECT_EQ(why.substr(33), "it holds a NUL character at byte " +
                                      std::to_string(std::to_string(id).size() + 2 + given.find('\0')) +
                                      ", which no field keeps");
      else
        EXPECT_NE(why.find(" for the field " + std::string(1, type)), std::string::npos) << why;
      EXPECT_EQ(f.table->GetRowCount(), rows);
      EXPECT_FALSE(mustTake) << "refused: " << why;
      return;
    }
    EXPECT_EQ(f.table->GetRowCount(), rows + 2);
    const std::string back =
        f.Select(("select " + std::string(1, type) + " from V where id=" + std::to_string(id)).c_str())
            .c_str();
    EXPECT_TRUE(field_values::ReadsBackAsGiven(type, given, back)) << "read back '" << back << "'";
  });
}

// The current row's values given as texts are read the same way: one a
// field cannot take leaves the row as it was, with the reason.
TEST(TextImportValues, SettingTheCurrentRowRefusesAValueItsFieldCannotTake) {
  Values f;
  f.table->NewDataRow(false);
  orvante::clsRowSet* q = f.Query();
  q->SetCurrentRow(0);
  const std::string before = Export(f.table);
  q->SetAllFieldValues(clsCStrings(clsString("1|7|2.5|+3|0.5|0.25|1.5|01/02/2003|true|a|x"), '|'));
  EXPECT_EQ(qarnbase::test::S(f.archive.GetLastFailure()),
            "SetAllFieldValues: '2.5' is not a whole number for the field I");
  EXPECT_EQ(Export(f.table), before);
  q->SetAllFieldValues(clsCStrings(clsString("1|7|-2|+3|0.5|0.25|1.5|01/02/2003|true|a|x"), '|'));
  EXPECT_EQ(Export(f.table),
            "\"id\"\t\"L\"\t\"I\"\t\"U\"\t\"S\"\t\"F\"\t\"C\"\t\"D\"\t\"B\"\t\"H\"\t\"T\"|"
            "1\t7\t-2\t3\t0.5\t0.25\t1.5\t01/02/2003\t1\ta\t\"x\"");
}

// A column filled with a text given (UpdateField with quote) takes it as
// an insert does: read back as given, or the update is refused with the
// reason and no row changes.
TEST(TextImportValues, AColumnFilledWithATextTakesItAsGivenOrRefusesIt) {
  Values f;
  f.table->NewDataRow(false);
  field_values::ForEachValue([&](char type, const std::string& given, bool mustTake) {
    SCOPED_TRACE(std::string(1, type) + " '" + given + "'");
    const std::string before = Export(f.table);
    if (f.table->UpdateField(clsString(std::string(1, type).c_str()), field_values::Text(given), true,
                             /*quote=*/true, false, clsCInts()) != 1) {
      const std::string why = f.archive.GetLastFailure().c_str();
      EXPECT_EQ(why.rfind("UpdateField: ", 0), 0u) << why;
      EXPECT_NE(why.find(" for the field " + std::string(1, type)), std::string::npos) << why;
      EXPECT_EQ(Export(f.table), before);
      EXPECT_FALSE(mustTake) << "refused: " << why;
      return;
    }
    const std::string back = f.table->GetTextField(clsString(std::string(1, type).c_str()), 0, 0).c_str();
    EXPECT_TRUE(field_values::ReadsBackAsGiven(type, given, back)) << "read back '" << back << "'";
  });
}

// A computed column takes its formula's result as a formula update does:
// an unsigned field the whole part of a fraction, not what its reader made
// of the text.
TEST(TextImportValues, AComputedColumnTakesTheWholePartOfAFraction) {
  Values f;
  f.table->NewDataRow(false);
  ASSERT_GE(f.table->AddField(clsString("Half"), 'U', clsString("5/2"), false), 0);
  EXPECT_EQ(qarnbase::test::S(f.table->GetTextField(clsString("Half"), 0, 0)), "2");
}

// Whatever the export writes of any value of any type, arrays included,
// the import takes back: exporting what it read gives the same lines.
TEST(TextImportValues, WhatTheExportWritesTheImportTakesBack) {
  SqlFixture f;
  const char* types = "LIUSFCDBHTlfdcbt";
  std::string fields = "k";
  for (const char* t = types; *t; ++t) (fields += ",") += std::string(*t >= 'a' ? "a" : "") + *t;
  orvante::clsRowSet* table = f.Table("R", fields.c_str(), (std::string("L") + types).c_str());
  std::mt19937_64 random(20261217);
  auto bits = [&](auto zero) {
    decltype(zero) v;
    do {
      const unsigned long long r = random();
      std::memcpy(&v, &r, sizeof v);
    } while (!std::isfinite(static_cast<double>(v)));
    return v;
  };
  auto date = [&] {
    // Every year a date may hold, times and milliseconds included.
    return qarnbase::clsDateTime(static_cast<int>(1 + random() % 9999), static_cast<int>(1 + random() % 12),
                                 static_cast<int>(1 + random() % 28), static_cast<int>(random() % 24),
                                 static_cast<int>(random() % 60), static_cast<int>(random() % 60000));
  };
  // Amounts whose text names them exactly: at most 15 digits.
  auto amount = [&] {
    return qarnbase::clsCurrency::FromMantissa(
        static_cast<long long>(random() % 1999999999999999ULL) - 999999999999999LL, 2);
  };
  const char kText[] = "a\"b\r\nc\td ';";
  for (int r = 0; r < 300; ++r) {
    orvante::clsRowData* row = table->GetRow(table->NewDataRow(false))->GetRowData();
    int c = 0;
    row->SetField(c++, r + 1);
    row->SetField(c++, static_cast<int>(static_cast<int32_t>(random())));
    row->SetField(c++, static_cast<int>(static_cast<int16_t>(random())));
    row->SetField(c++, static_cast<unsigned long long>(random()));
    row->SetField(c++, static_cast<double>(bits(0.0f)));
    row->SetField(c++, r % 2 ? bits(0.0) : static_cast<double>(random() % 100000) / 64);
    row->SetField(c++, amount());
    row->SetField(c++, date());
    row->SetField(c++, static_cast<int>(random() % 2));
    row->SetField(c++, static_cast<char>(' ' + random() % 95));
    row->SetField(c++, clsString(std::string(kText, random() % sizeof kText).c_str()));
    for (int e = 0; e < 3; ++e) {
      c = 11;
      row->SetField(c++, static_cast<int>(static_cast<int32_t>(random())), e);
      row->SetField(c++, bits(0.0), e);
      row->SetField(c++, date(), e);
      row->SetField(c++, amount(), e);
      row->SetField(c++, static_cast<int>(random() % 2), e);
      row->SetField(c++, clsString(e == 2 ? "z" : "y'\"x"), e);
    }
  }
  clsStrings written;
  table->SaveToList(written, false, 0, clsString("\n"), false, clsCInts(), true);
  clsCStrings lines;
  for (int i = 0; i < written.Count(); ++i) lines.AddCopy(written.GetString(i));
  orvante::clsRowSet* q =
      f.archive.GetQuery(f.archive.SqlQuery(clsString("select * from R"), 0, clsString()));
  int bad = -1;
  ASSERT_EQ(
      q->MergeFromList(lines, false, clsString("\n"), /*header=*/true, /*clearFirst=*/true, false, &bad), 300)
      << "line " << bad << ": " << f.archive.GetLastFailure().c_str();
  // Line by line, field by field: a difference names its place.
  clsStrings again;
  table->SaveToList(again, false, 0, clsString("\n"), false, clsCInts(), true);
  ASSERT_EQ(again.Count(), written.Count());
  for (int i = 0; i < written.Count(); ++i) {
    const clsCStrings a(written.GetString(i), '\t', false, 0), b(again.GetString(i), '\t', false, 0);
    for (int k = 0; k < std::max(a.Count(), b.Count()); ++k)
      EXPECT_EQ(qarnbase::test::S(b.GetValue(k)), qarnbase::test::S(a.GetValue(k)))
          << "line " << i + 1 << ", field " << k;
  }
}
