// kvodbc: the ODBC driver manager (unixODBC) in six small classes.
//
// - clsOdbc: the common base, the return code of the last call and the
//   diagnostics text "message (STATE,record,native)" of a handle.
// - clsOdbcConnection: environment and connection handles, the connection
//   string built from its parts, and a pool of statement objects.
// - clsOdbcDatabase: a connection that runs statements for the archive; it
//   is the archive's ODBC link (orvante::clsOdbcLink).
// - clsOdbcSql: one executed query with its result columns.
// - clsOdbcStatement: one statement handle of a connection's pool.
// - clsOdbcColumn: one result column, its description and current value.
//
// Text crosses here between the library's code page (Windows-1252) and the
// drivers' UTF-8: statements and connection strings go out as UTF-8, text
// values come back in the library's code page. Every ODBC return code is
// kept; failures are false results, never exceptions.
//
// Ownership: a connection owns its statement objects; a query borrows one
// and owns its columns. Queries must be destroyed before their connection
// closes. Not thread-safe: one thread uses a connection and its queries.
#pragma once

#include <memory>
#include <vector>

#include "QarnBase/collection.h"
#include "QarnBase/string.h"
#include "QarnOrvante/archive/odbc_link.h"

namespace kvodbc {

using qarnbase::clsString;

// A handle of the driver manager (SQLHANDLE).
using tHandle = void*;

class clsOdbcStatement;

class clsOdbc {
 public:
  clsOdbc() = default;
  clsOdbc(const clsOdbc&) = delete;
  clsOdbc& operator=(const clsOdbc&) = delete;
  virtual ~clsOdbc() = default;

  // Opens: describes a column, connects, executes, allocates a handle.
  virtual bool Connect() = 0;
  // Closes; the return code of the last release (0 where there is none).
  virtual short Disconnect() = 0;
  virtual clsString GetErrorText() = 0;

  // Stores the code; true for success, success with information and need data.
  bool SetResult(short code);
  bool Succeeded() const;
  short GetResult() const { return result_; }
  bool IsOk() const { return ok_; }
  // Every diagnostic record of the handle, each "message (STATE,n,native)",
  // with no separator between records; empty when there is none.
  static clsString GetDiagText(short handleType, tHandle handle);

 protected:
  bool ok_ = false;
  short result_ = 0;
};

class clsOdbcConnection : public clsOdbc {
 public:
  clsOdbcConnection() = default;
  // Disconnect.
  ~clsOdbcConnection() override;

  // Stores the parts (closing an open connection) and connects with a
  // connection string built from them: "DRIVER={d};SERVER=s;UID=u;PWD=p;
  // DBQ=db;DSN=n;" for the non-empty parts, then options as written. A value
  // holding ';', '{', '}' or outer blanks is brace-quoted ('}' doubled), so a
  // value can never add a keyword of its own.
  bool Connect(const clsString& driver, const clsString& server, const clsString& options,
               const clsString& dsn, const clsString& user, const clsString& password,
               const clsString& database);
  // Closes, then connects with the text trimmed; an empty text means the
  // string built from the parts. True when connected.
  bool Connect(const clsString& connectionString);
  bool Connect() override { return Connect(clsString()); }
  // Commits, destroys the pool, disconnects, frees both handles.
  short Disconnect() override;
  bool Commit();
  bool Rollback();
  bool IsConnected() const { return ok_; }
  // The first free statement object of the pool (allocated on demand); a new
  // one when none is free. Its free flag is cleared. Null only when no
  // object can be made.
  clsOdbcStatement* AcquireStatement();
  tHandle GetConnectionHandle() const { return dbc_; }
  // The diagnostics of the environment handle, then the connection handle's.
  clsString GetErrorText() override;
  // The connection string built from the parts (passwords included: never
  // log or show it).
  clsString BuildConnectionString() const;

 protected:
  tHandle env_ = nullptr;
  tHandle dbc_ = nullptr;
  clsString driver_, server_, options_, dsn_, user_, password_, database_;
  clsString connectionString_;
  std::vector<std::unique_ptr<clsOdbcStatement>> pool_;
};

class clsOdbcSql;

class clsOdbcDatabase : public clsOdbcConnection, public orvante::clsOdbcLink {
 public:
  // An executed query owned by the caller, or null (GetLastError then holds
  // its diagnostics).
  clsOdbcSql* Query(const clsString& statement);
  // Runs a statement; commits when commit is set, rolls back when it fails.
  bool Execute(const clsString& statement, bool commit);
  const clsString& GetLastError() const { return lastError_; }

  clsString GetErrorText() override { return clsOdbcConnection::GetErrorText(); }

  // The archive's link: only a driver registered by name is accepted (a
  // ZSYSODBC row comes from a file that may come from anywhere, and a path
  // would load any library), and Options may not name DRIVER, DSN, FILEDSN,
  // SAVEFILE or LOADEXT for the same reason.
  bool OpenLink(const clsString& driver, const clsString& server, const clsString& options,
                const clsString& dsn, const clsString& user, const clsString& password,
                const clsString& database) override;
  void CloseLink() override { Disconnect(); }
  bool SelectRows(const clsString& statement,
                  const std::function<void(const qarnbase::clsCStrings&)>& onRow) override;
  long long ExecuteRows(const clsString& statement) override;

 private:
  clsString lastError_;
};

// Installs clsOdbcDatabase as the backend of the archive's links.
void InstallOdbcLinks();

class clsOdbcStatement : public clsOdbc {
 public:
  explicit clsOdbcStatement(clsOdbcConnection* connection) : connection_(connection) {}
  ~clsOdbcStatement() override;
  // Allocates the handle on the connection.
  bool Connect() override;
  // Frees the handle and marks the object free.
  short Disconnect() override;
  tHandle GetHandle() const { return handle_; }
  // Cursor kind 0..3: forward only, static, keyset driven, dynamic. The
  // return code is kept, not tested: drivers may substitute a cursor.
  bool SetCursorType(int kind);
  clsString GetErrorText() override;
  bool IsFree() const { return free_; }
  void SetFree(bool free) { free_ = free; }

 private:
  clsOdbcConnection* connection_;
  tHandle handle_ = nullptr;
  bool free_ = true;
};

class clsOdbcColumn : public clsOdbc {
 public:
  clsOdbcColumn() = default;
  ~clsOdbcColumn() override;
  bool Connect(clsOdbcStatement* statement, short number);
  // Describes the column and sizes its buffer.
  bool Connect() override;
  short Disconnect() override;
  // Reads the current row's value (SQLGetData, in column order): fixed-size
  // values into the buffer, text in full however long it is.
  bool Read();
  bool IsNull() const;
  // The value as text in the library's code page; empty when null.
  clsString GetText() const;
  const char* GetBuffer() const { return buffer_.get(); }
  clsString GetErrorText() override;

  const clsString& GetName() const { return name_; }
  short GetSqlType() const { return sqlType_; }
  unsigned long long GetColumnSize() const { return columnSize_; }
  // The C type the value is read as (the driver converts); 0 when the
  // column is not read.
  short GetCType() const;

 private:
  clsOdbcStatement* statement_ = nullptr;
  short number_ = 0;
  std::unique_ptr<char[]> buffer_;
  int bufferSize_ = 0;
  long long indicator_ = -1;
  clsString text_;
  clsString name_;
  short nameLength_ = 0;
  short sqlType_ = 0;
  unsigned long long columnSize_ = 0;
  short digits_ = 0;
  short nullable_ = 0;
};

class clsOdbcSql : public clsOdbc {
 public:
  explicit clsOdbcSql(clsOdbcConnection* connection) : connection_(connection) {}
  ~clsOdbcSql() override;
  // Stores the statement and executes it.
  bool Connect(const clsString& statement);
  // Prepares and executes the stored statement ("[ListTables]", any case,
  // lists the tables), then describes the result columns. An update or
  // delete that touched no row succeeds with no columns.
  bool Connect() override;
  bool Prepare(const clsString& statement);
  // True while a row was fetched; its values are read into the columns.
  bool Fetch();
  short Disconnect() override;
  clsString GetErrorText() override;
  int GetColumnCount() const { return columns_.Count(); }
  // The column at a position (column position + 1); null outside.
  clsOdbcColumn* GetColumn(int position) const { return columns_.GetItem(position); }
  // Rows changed by the executed statement; -1 when the driver does not say.
  long long GetRowCount() const { return rowCount_; }

 private:
  clsOdbcConnection* connection_;
  clsOdbcStatement* statement_ = nullptr;
  clsString text_;
  bool tableList_ = false;
  long long rowCount_ = -1;
  qarnbase::clsCollection<clsOdbcColumn> columns_;
};

}  // namespace kvodbc
