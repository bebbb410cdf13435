// A test fixture: a private folder with a SQLite file of items that hang
// under each other, and a second connection that reads the file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/db/sqlite_query.h"

class TreeDb : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under the temporary folder the system names (TMPDIR), like every test's.
    std::string folder = (std::filesystem::temp_directory_path() / "qarn_vcldb_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr) << folder;
    dir_ = folder;
    path_ = dir_ + "/items.db";
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
    // A, B and C at the top; A1..A4 under A, B1 under B.
    Run("CREATE TABLE node (id INTEGER PRIMARY KEY, name TEXT, parent INTEGER, ord INTEGER, icon INTEGER);"
        "INSERT INTO node VALUES (1, 'A', 0, 1, 0), (2, 'B', NULL, 2, 0), (3, 'C', 0, 3, 0),"
        "  (4, 'A1', 1, 1, 0), (5, 'A2', 1, 2, 0), (6, 'A3', 1, 3, 0), (7, 'A4', 1, 4, 0), (8, 'B1', 2, 1, "
        "0);");
  }
  void TearDown() override {
    sqlite3_close(db_);
    std::filesystem::remove_all(dir_);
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
  std::unique_ptr<vcl::TSQLiteQuery> Query(const char* sql) {
    auto q = std::make_unique<vcl::TSQLiteQuery>(nullptr);
    q->SetDatabaseName(vcl::AnsiString(path_));
    q->SQL()->SetText(sql);
    return q;
  }

  std::string dir_, path_;
  sqlite3* db_ = nullptr;
};
