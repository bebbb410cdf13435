// Runs arbitrary bytes as a statement of the SQL dialect against a small
// archive: every failure must come back as a result code, never as a crash
// or a hang. The archive is rebuilt every run so that deletes and updates
// cannot make later inputs meaningless.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

using namespace orvante;
using qarnbase::clsString;

namespace {

void AddTable(clsArchivio& archive, const char* name, const char* fields, const char* types, int rows) {
  auto rs = std::make_unique<clsRowSet>(&archive);
  rs->GetTableInfo() = clsTableInfo(rs.get(), name, fields, types);
  clsRowSet* table = rs.get();
  if (archive.RegisterRowSet(name, table, 0) < 0) return;
  rs.release();
  table->SetAutoInc(0, 0);
  for (int i = 0; i < rows; ++i) {
    const int row = table->NewDataRow(false);
    for (int c = 1; c < table->GetColCount(); ++c) table->SetIntField(c, (i * 7 + c) % 5, row, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clsArchivio archive;
  AddTable(archive, "A", "k,x,Name", "LLT", 6);
  AddTable(archive, "B", "k,y,v", "LLl", 4);
  // Every scalar type whose values a statement checks before it stores them.
  AddTable(archive, "C", "k,d,f,c,u,i,s,b,h", "LDFCUISBH", 3);
  clsString sql;
  sql.SetBytes(data, static_cast<int>(size));
  const int q = archive.SqlQuery(sql, size > 0 ? data[0] % 3 : 0, clsString());
  if (q < -1) __builtin_trap();
  if (q >= 0) {
    for (int row = archive.SqlFirst(q); row >= 0; row = archive.SqlNext(q))
      for (int c = 0; c < archive.SqlGetColCount(q); ++c) archive.SqlGetTextFieldByColumn(q, c, -1);
    archive.SqlReload(q);
    archive.SqlClose(q);
  }
  return 0;
}
