// An archive with small tables registered as stored tables, for statements.
#pragma once

#include <initializer_list>
#include <memory>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"

// One column's texts of a row set, row by row, joined with ",".
inline qarnbase::clsString ColumnTexts(const orvante::clsRowSet* set, const char* field) {
  qarnbase::clsString out;
  for (int i = 0; i < set->GetRowCount(); ++i) {
    if (i) out.Append(",");
    out.Append(set->GetTextField(qarnbase::clsString(field), i, 0));
  }
  return out;
}

struct SqlFixture {
  // Without the system tables a new archive makes, so a test's tables are all there is.
  SqlFixture() { archive.Clear(); }

  // A stored table; rows are lists of texts, one per field in order.
  orvante::clsRowSet* Table(const char* name, const char* fields, const char* types,
                            std::initializer_list<std::initializer_list<const char*>> rows = {}) {
    auto rs = std::make_unique<orvante::clsRowSet>(&archive);
    rs->GetTableInfo() = orvante::clsTableInfo(rs.get(), name, fields, types);
    orvante::clsRowSet* table = rs.get();
    if (archive.RegisterRowSet(name, table, 0) < 0) return nullptr;
    rs.release();
    for (const auto& row : rows) {
      const int index = table->NewDataRow(false);
      int column = 0;
      for (const char* text : row) table->SetTextField(column++, qarnbase::clsString(text), index, 0);
    }
    return table;
  }

  // The texts of a column of a query result, row by row, joined with ",".
  qarnbase::clsString Column(int query, int column) {
    qarnbase::clsString out;
    for (int row = 0; row < archive.SqlGetRowCount(query); ++row) {
      if (row) out.Append(",");
      out.Append(archive.SqlGetTextFieldByColumnRow(query, row, column, 0));
    }
    return out;
  }

  // Runs a select and returns one column of its result; "fail" when the
  // statement fails.
  qarnbase::clsString Select(const char* sql, int column = 0) {
    const int q = archive.SqlQuery(qarnbase::clsString(sql), 0, qarnbase::clsString());
    if (q < 0) return qarnbase::clsString("fail");
    qarnbase::clsString out = Column(q, column);
    archive.SqlClose(q);
    return out;
  }

  orvante::clsArchivio archive;
};
