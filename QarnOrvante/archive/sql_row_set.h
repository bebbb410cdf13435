// clsSqlRowSet: the row set in which one statement of the SQL dialect runs.
//
// clsArchivio::SqlQuery makes one per statement and keeps it as the query's
// result when the statement succeeds. Not thread-safe.
#pragma once

#include "QarnBase/string.h"
#include "QarnOrvante/archive/row_set.h"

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

// The value as a quoted literal of the dialect ('it''s'), for operations
// that build statements from outside values: a value is never spliced into
// statement text unquoted.
clsString SqlQuote(const clsString& value);

// The value as one literal of a condition: a value that the condition's own
// tokenizer reads as one number or one whole quoted text goes in as that
// literal (a quoted text in the form SqlQuote gives); anything else is
// quoted with SqlQuote, so it can never add to the condition.
clsString SqlLiteral(const clsString& value);

}  // namespace orvante
