// Saving and loading an archive file beside SQLite writing and reading the
// same data in a database file: 2,000 rows of 30 KB texts (60 MB), and a
// million small rows (int, 20-byte text, double). SQLite writes in one
// transaction with synchronous=FULL, as the archive's save syncs its file.
// Both loads read every field of every row. Every case makes the file it
// reads, so the cases run in any order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/record/row.h"

namespace {

using orvante::clsArchivio;
using orvante::clsRowSet;
using qarnbase::clsString;

// Times saving and loading of one table in two shapes, through clsArchivio and through SQLite.
// Archive() builds the rows of a shape once and keeps them in memory, while WriteSqlite generates
// them as it inserts. The load cases write their file before the timed loop and then read it back
// in each iteration, checking the row count. All files lie in the one temporary folder that
// Folder() makes, named by the row count of their shape.
struct Shape {
  int rows;
  int textBytes;
};
// 2,000 x 30,720 bytes is about 61 MB of text. The row counts of the shapes must differ, as both
// the file names and the slot in Archive() are chosen by them.
constexpr Shape kBigTexts{2000, 30 * 1024};
constexpr Shape kSmallRows{1000000, 20};

const std::string& Folder() {
  static const std::string folder = [] {
    // mkdtemp writes the real name over the X's. The array is static because the exit handler
    // reads it long after this lambda has returned.
    static char name[] = "/tmp/qarn_archive_bench_XXXXXX";
    if (!mkdtemp(name)) std::abort();
    // The files are large: they go with the run.
    std::atexit([] { std::filesystem::remove_all(name); });
    return std::string(name);
  }();
  return folder;
}

// Fills the text with one letter, then prints the row number over its start. snprintf also writes
// its closing zero: row 27 at 20 bytes is "row 27 ", a zero byte, then twelve times 'b'. The text
// thus holds a zero inside, and callers must pass its length along.
std::string Text(int i, int bytes) {
  std::string text(static_cast<size_t>(bytes), 'a' + static_cast<char>(i % 26));
  std::snprintf(text.data(), text.size(), "row %d ", i);
  return text;
}

// An archive holding the table T(a L, b T, c F) of that shape.
clsArchivio& Archive(const Shape& shape) {
  static clsArchivio* made[2] = {nullptr, nullptr};
  // A shape whose row count is not that of kBigTexts lands in slot 1, so a third shape would need
  // a slot of its own.
  clsArchivio*& archive = made[shape.rows == kBigTexts.rows ? 0 : 1];
  if (!archive) {
    // Kept to the end of the process, so later cases of the same shape reuse it.
    archive = new clsArchivio;
    archive->CreateTable(orvante::clsTableInfo(nullptr, "T", "a,b,c", "LTF"));
    clsRowSet* t = archive->FindRowSet("T");
    clsString value;
    for (int i = 0; i < shape.rows; ++i) {
      orvante::clsRowData* row = t->NewRow();
      const std::string text = Text(i, shape.textBytes);
      value.Assign(static_cast<int>(text.size()), text.data());
      row->SetField(0, i, 0);
      row->SetField(1, value, 0);
      row->SetField(2, i * 0.5, 0);
    }
  }
  return *archive;
}

clsString ArchivePath(const Shape& shape) {
  return clsString((Folder() + "/a" + std::to_string(shape.rows) + ".qrn").c_str());
}

void ArchiveSave(benchmark::State& state, Shape shape) {
  // Fetched before the loop, so building the rows is not part of the measured time.
  clsArchivio& archive = Archive(shape);
  for (auto _ : state)
    if (!archive.SaveAs(ArchivePath(shape), 1, 0, false, false, false, clsString()))
      state.SkipWithError("save failed");
}

void ArchiveLoad(benchmark::State& state, Shape shape) {
  if (!Archive(shape).SaveAs(ArchivePath(shape), 1, 0, false, false, false, clsString()))
    state.SkipWithError("save failed");
  // One archive takes load after load. The row count below must match exactly, so it also fails if
  // a load added to the rows of the one before.
  clsArchivio archive;
  for (auto _ : state) {
    clsArchivio::clsLoadArchive options;
    if (archive.LoadArchive(ArchivePath(shape), &options) != 1) state.SkipWithError("load failed");
    const clsRowSet* t = archive.FindRowSet("T");
    if (!t || t->GetRowCount() != shape.rows) {
      state.SkipWithError("rows lost");
      break;
    }
    long long bytes = 0;
    for (int row = 0; row < shape.rows; ++row) {
      bytes += t->GetIntField(0, row);
      const clsString text = t->GetTextField(1, row);
      // Reads the first character as well as the length, so the text itself is touched.
      bytes += text.Length() + text[0];
      bytes += static_cast<long long>(t->GetDoubleField(2, row));
    }
    benchmark::DoNotOptimize(bytes);
  }
}

std::string SqlitePath(const Shape& shape) { return Folder() + "/s" + std::to_string(shape.rows) + ".db"; }

// Writes the database file of that shape anew; false when the commit fails.
bool WriteSqlite(const Shape& shape) {
  // The old file has to go first: in an existing database "create table T" would fail and the
  // inserts would add to the old rows.
  std::remove(SqlitePath(shape).c_str());
  sqlite3* db = nullptr;
  sqlite3_open(SqlitePath(shape).c_str(), &db);
  // Set before "begin", as SQLite does not let the level change inside a transaction.
  sqlite3_exec(db, "pragma synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "create table T(a integer, b text, c real)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into T values(?,?,?)", -1, &insert, nullptr);
  for (int i = 0; i < shape.rows; ++i) {
    const std::string text = Text(i, shape.textBytes);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, i * 0.5);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // With synchronous=FULL the commit waits for the file to be synced, so that cost falls inside
  // the measured time.
  const bool committed = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return committed;
}

void SqliteSave(benchmark::State& state, Shape shape) {
  for (auto _ : state)
    if (!WriteSqlite(shape)) state.SkipWithError("commit failed");
}

void SqliteLoad(benchmark::State& state, Shape shape) {
  if (!WriteSqlite(shape)) state.SkipWithError("commit failed");
  for (auto _ : state) {
    // A new connection each time starts with an empty SQLite page cache, though the operating
    // system may still hold the file in memory.
    sqlite3* db = nullptr;
    sqlite3_open(SqlitePath(shape).c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "select a,b,c from T", -1, &select, nullptr);
    long long bytes = 0;
    int rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      bytes += sqlite3_column_int(select, 0);
      const unsigned char* text = sqlite3_column_text(select, 1);
      // sqlite3_column_bytes gives the full length, where strlen would stop at the zero byte that
      // Text() leaves after the row number. The pointer is null for an SQL NULL, hence the test.
      bytes += sqlite3_column_bytes(select, 1) + (text ? text[0] : 0);
      bytes += static_cast<long long>(sqlite3_column_double(select, 2));
      ++rows;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
    if (rows != shape.rows) state.SkipWithError("rows lost");
  }
}

// The cases are registered in pairs, archive then SQLite, so the report shows the two results for
// a shape next to each other.
BENCHMARK_CAPTURE(ArchiveSave, big_texts, kBigTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteSave, big_texts, kBigTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ArchiveLoad, big_texts, kBigTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteLoad, big_texts, kBigTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ArchiveSave, small_rows, kSmallRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteSave, small_rows, kSmallRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ArchiveLoad, small_rows, kSmallRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteLoad, small_rows, kSmallRows)->Unit(benchmark::kMillisecond);

}  // namespace
