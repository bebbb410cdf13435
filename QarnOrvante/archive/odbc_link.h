// clsOdbcLink: one ODBC link of an archive, as the engine uses it.
//
// The engine keeps its links by name (clsArchivio::LinkODBC, FindODBC) and
// the row-set code runs the selects and statements of linked tables through
// this interface. The implementation over the ODBC driver manager lives in
// archive/odbc (kvodbc::clsOdbcDatabase) and is installed by the program with
// SetOdbcLinkFactory; the engine itself needs no ODBC library, so builds
// without one (the fuzzers) still link, and simply make no links.
//
// Not thread-safe: one link is used by one thread at a time.
#pragma once

#include <functional>

#include "QarnBase/string.h"
#include "QarnBase/strings.h"

namespace orvante {

using qarnbase::clsString;

class clsOdbcLink {
 public:
  virtual ~clsOdbcLink() = default;

  // Connects from the parts of a ZSYSODBC row. The driver must be a name
  // registered with the driver manager (no '/', so no library path); values
  // are brace-quoted in the connection string. True when connected.
  virtual bool OpenLink(const clsString& driver, const clsString& server, const clsString& options,
                        const clsString& dsn, const clsString& user, const clsString& password,
                        const clsString& database) = 0;
  // Commits and closes; the object stays usable for another OpenLink.
  virtual void CloseLink() = 0;
  // Runs a statement that yields rows and calls onRow once per row with the
  // column texts (position p holds column p + 1, converted to the library's
  // code page). False when the statement failed.
  virtual bool SelectRows(const clsString& statement,
                          const std::function<void(const qarnbase::clsCStrings&)>& onRow) = 0;
  // Runs a statement without rows and commits it (rolls it back when it
  // fails). The number of rows it changed (0 when it touched none, -1 when
  // the driver does not say), or -2 when it failed.
  virtual long long ExecuteRows(const clsString& statement) = 0;
  // The diagnostic text of the last failure.
  virtual clsString GetErrorText() = 0;
};

// Returns a new, unconnected link owned by the caller.
using tOdbcLinkFactory = clsOdbcLink* (*)();
// Installs the backend LinkODBC makes its links with; null removes it.
// Process-wide; set it once at start, before archives link.
void SetOdbcLinkFactory(tOdbcLinkFactory factory);
tOdbcLinkFactory GetOdbcLinkFactory();

// The result code of ExecuteRows for a failed statement.
inline constexpr long long kOdbcFailed = -2;

class clsArchivio;
class clsRowSet;

// The statement a select on the linked table sends: queryText as written
// when the table's OriginalQuery is set; otherwise "select " + its fields +
// " from " + its table name, and " where " + where when where is not empty.
clsString LinkedSelectStatement(const clsRowSet& table, const clsString& queryText, const clsString& where);

// Runs that statement on the table's link (its ExternalDB) and calls onRow
// once per fetched row with one value per name of resultFields: the link
// column at the position the name has among the table's fields, empty when
// the table lacks the name or the link has no such column. False when the
// link is missing or the statement failed (the select then fails).
bool SelectLinkedRows(clsArchivio& archive, const clsRowSet& table, const qarnbase::clsStrings& resultFields,
                      const clsString& queryText, const clsString& where,
                      const std::function<void(const qarnbase::clsCStrings&)>& onRow);

// Passes a statement of a linked table to the link named linkName and
// commits it: the rows it changed (0 when none, -1 when the driver does not
// say), or kOdbcFailed when it failed or there is no such link.
long long PassToLink(clsArchivio& archive, const clsString& linkName, const clsString& statement);

class clsRow;

// True when column of set shows the Password of ZSYSODBC: through the
// set's chain of parents (select results, named queries) or, in a set
// holding copies (a join), under the name "ZSYSODBC.Password".
bool IsOdbcPasswordColumn(const clsRowSet& set, int column);

// Blanks, in row (a row laid out as set's columns, normally a copy about to
// leave the process), every column IsOdbcPasswordColumn names. ODBC
// passwords never go to remote callers: the remote service passes every row
// it sends through here. Returns the number of columns blanked.
int BlankOdbcPasswords(const clsRowSet& set, clsRow& row);

}  // namespace orvante
