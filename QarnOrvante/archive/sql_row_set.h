// clsSqlRowSet: the row set in which one statement of the SQL dialect runs.
//
// clsArchivio::SqlQuery makes one per statement and keeps it as the query's
// result when the statement succeeds. Not thread-safe.
#pragma once

#include "QarnBase/string.h"
#include "QarnOrvante/archive/row_set.h"
// SqlQuote and SqlLiteral, for the operations that build statements.
#include "QarnOrvante/formula/statement_text.h"

namespace orvante {

class clsSqlRowSet : public clsRowSet {
 public:
  explicit clsSqlRowSet(clsArchivio* archive) : clsRowSet(archive) {}
  ~clsSqlRowSet() override = default;

  // Normalises the statement's blanks and runs it by its first letter:
  // select, insert, update or delete. -1 for an empty statement or another
  // first letter; otherwise the statement's result. firstOnly reaches the
  // select only.
  int ExecSql(const clsString& sql, bool firstOnly);
};

}  // namespace orvante
