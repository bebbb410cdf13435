// A test fixture: a private folder with a small SQLite database of cities
// and customers, Italian number settings, and a second connection that reads
// what really is in the file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/sqlite_query.h"
#include "platform/text/tests/fixture.h"

namespace vcl {

class ShopDb : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Path("shop.db");
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
    Run("BEGIN; CREATE TABLE city (idCity INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "CREATE TABLE customer (idCustomer INTEGER PRIMARY KEY, name VARCHAR(30) NOT NULL,"
        "  idCity INTEGER REFERENCES city, balance MONEY DEFAULT 0 CHECK (balance >= 0),"
        "  born DATE, active BOOLEAN DEFAULT 1, score REAL);"
        "INSERT INTO city VALUES (1, 'Roma'), (2, 'Milano'), (3, 'Citt\xC3\xA0 Alta');"
        "INSERT INTO customer VALUES (1, 'Anna', 1, 10.5, '1980-05-17', 1, 2.5),"
        "  (2, 'Bruno', 2, 0, NULL, 0, NULL), (3, 'Carla', 1, 1234.5, '1999-12-31', 1, 7); COMMIT;");
    DecimalSeparator = ',';
    ThousandSeparator = '.';
  }
  void TearDown() override {
    DecimalSeparator = '.';
    ThousandSeparator = ',';
    sqlite3_close(db_);
  }
  void Run(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  // The first column of the first row, as text ("NULL" for null).
  std::string Read(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
    std::string out = "(no row)";
    if (sqlite3_step(s) == SQLITE_ROW)
      out = sqlite3_column_type(s, 0) == SQLITE_NULL
                ? "NULL"
                : reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }
  std::unique_ptr<TSQLiteQuery> Query(const char* sql) {
    auto q = std::make_unique<TSQLiteQuery>(nullptr);
    q->SetDatabaseName(AnsiString(path_));
    q->SQL()->SetText(sql);
    return q;
  }

  // Makes field a lookup field of customers named name: the city's name
  // found by idCity in cities.
  static void CityLookup(TField& field, const char* name, TDataSet* customers, TDataSet* cities) {
    field.SetFieldName(name);
    field.SetFieldKind(fkLookup);
    field.SetDataType(ftString);
    field.SetKeyFields("idCity");
    field.SetLookupDataSet(cities);
    field.SetLookupKeyFields("idCity");
    field.SetLookupResultField("name");
    field.SetDataSet(customers);
  }

  qarntext::test::TempDir dir_{"qarn_db"};
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace vcl
