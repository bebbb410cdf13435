// ODBC connections and their statement pool.

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "QarnOrvante/archive/odbc/odbc.h"
#include "platform/text/text.h"

namespace kvodbc {

namespace {

std::string ToUtf8(const clsString& text) {
  return qarntext::Cp1252ToUtf8({text.c_str(), size_t(text.Length())});
}

// The value as a connection-string value: brace-quoted ('}' doubled) when it
// holds a character that would end it or start another keyword.
clsString QuoteValue(const clsString& value) {
  // Blanks inside a value are harmless and stay plain; only outer ones force quoting. For example
  // a;b} becomes {a;b}}}: the value's own brace is doubled, then the closing one follows.
  const std::string v(value.c_str(), size_t(value.Length()));
  const bool plain =
      v.find_first_of(";{}") == std::string::npos && (v.empty() || (v.front() != ' ' && v.back() != ' '));
  if (plain) return value;
  std::string quoted = "{";
  for (char c : v) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  quoted += '}';
  return clsString(quoted.c_str());
}

// An empty value adds nothing, not even its keyword, so the driver's own default applies.
void AddPart(clsString& out, const char* keyword, const clsString& value) {
  if (value.IsEmpty()) return;
  out.Append(keyword);
  out.Append(QuoteValue(value));
  out.Append(";");
}

}  // namespace

// ----- clsOdbc -----

bool clsOdbc::SetResult(short code) {
  result_ = code;
  return Succeeded();
}

// SQL_NO_DATA does not count as success, so a fetch past the last row gives false just as an error
// does; GetResult tells the two apart.
bool clsOdbc::Succeeded() const {
  return result_ == SQL_SUCCESS || result_ == SQL_SUCCESS_WITH_INFO || result_ == SQL_NEED_DATA;
}

clsString clsOdbc::GetDiagText(short handleType, tHandle handle) {
  clsString text;
  if (!handle) return text;
  // Records are numbered from 1 and the loop ends at the first code that is not a success,
  // normally SQL_NO_DATA. A message too long for the buffer is cut and reported as success with
  // information, so it is still appended. A record reads like "Login failed (28000,1,18456)".
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLGetDiagRec(handleType, handle, record, state, &native, message, sizeof message, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    clsString number;
    text.Append(qarntext::Utf8ToCp1252(reinterpret_cast<const char*>(message)).c_str());
    text.Append(" (");
    text.Append(reinterpret_cast<const char*>(state));
    text.Append(",");
    text.Append(number.SetInt(record));
    text.Append(",");
    text.Append(number.SetInt(static_cast<int>(native)));
    text.Append(")");
  }
  return text;
}

// ----- clsOdbcStatement -----

clsOdbcStatement::~clsOdbcStatement() { Disconnect(); }

bool clsOdbcStatement::Connect() {
  // An allocated handle is kept, so calling this again is harmless. Without a connection handle
  // the call fails and leaves result_ as it was.
  if (handle_) return ok_ = true;
  SQLHANDLE handle = SQL_NULL_HSTMT;
  tHandle dbc = connection_ ? connection_->GetConnectionHandle() : nullptr;
  ok_ = dbc && SetResult(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle));
  handle_ = ok_ ? handle : nullptr;
  return ok_;
}

// Freeing the handle also drops its cursor and prepared statement. The object itself stays in the
// pool, marked free, and AcquireStatement allocates a new handle when it hands the object out
// again.
short clsOdbcStatement::Disconnect() {
  short code = 0;
  if (handle_) code = SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  handle_ = nullptr;
  ok_ = false;
  free_ = true;
  return code;
}

bool clsOdbcStatement::SetCursorType(int kind) {
  static constexpr SQLULEN kCursorTypes[4] = {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC,
                                              SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_DYNAMIC};
  // A kind outside 0..3 would index past the table.
  if (!handle_ || kind < 0 || kind > 3) return false;
  result_ =
      SQLSetStmtAttr(handle_, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(kCursorTypes[kind]), 0);
  return true;
}

clsString clsOdbcStatement::GetErrorText() { return GetDiagText(SQL_HANDLE_STMT, handle_); }

// ----- clsOdbcConnection -----

clsOdbcConnection::~clsOdbcConnection() { clsOdbcConnection::Disconnect(); }

// The open connection is closed before the parts change. The empty text passed on at the end
// selects the string built from the parts.
bool clsOdbcConnection::Connect(const clsString& driver, const clsString& server, const clsString& options,
                                const clsString& dsn, const clsString& user, const clsString& password,
                                const clsString& database) {
  Disconnect();
  driver_ = driver;
  server_ = server;
  options_ = options;
  dsn_ = dsn;
  user_ = user;
  password_ = password;
  database_ = database;
  return Connect(clsString());
}

clsString clsOdbcConnection::BuildConnectionString() const {
  clsString out;
  if (!driver_.IsEmpty()) {
    // The driver name is always braced, as drivers with blanks need.
    clsString quoted = QuoteValue(driver_);
    out.Append("DRIVER=");
    // QuoteValue has already braced a name with special characters, so braces are added only to a
    // plain one: My Driver gives DRIVER={My Driver}; and is not braced twice.
    if (quoted.Length() > 0 && quoted[0] != '{') out.Append("{");
    out.Append(quoted);
    if (quoted.Length() > 0 && quoted[0] != '{') out.Append("}");
    out.Append(";");
  }
  AddPart(out, "SERVER=", server_);
  AddPart(out, "UID=", user_);
  AddPart(out, "PWD=", password_);
  AddPart(out, "DBQ=", database_);
  AddPart(out, "DSN=", dsn_);
  out.Append(options_);
  return out;
}

bool clsOdbcConnection::Connect(const clsString& connectionString) {
  Disconnect();
  connectionString_ = connectionString;
  connectionString_.Trim();
  if (connectionString_.IsEmpty()) connectionString_ = BuildConnectionString();
  // Puts one object into the emptied pool before there is a connection. It has no handle yet; the
  // first AcquireStatement after connecting allocates it.
  clsOdbcStatement* spare = AcquireStatement();
  if (!spare) return ok_ = false;
  spare->SetFree(true);

  SQLHANDLE env = SQL_NULL_HENV, dbc = SQL_NULL_HDBC;
  // Each step runs only if those before it succeeded. The order matters: ODBC wants the version
  // set before a connection handle is allocated, and the login timeout set before connecting.
  // Handles are stored as soon as they exist, so Disconnect can free them after a failure halfway.
  ok_ = SetResult(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
  if (ok_) env_ = env;
  ok_ = ok_ &&
        SetResult(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
  ok_ = ok_ && SetResult(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc));
  if (ok_) dbc_ = dbc;
  ok_ = ok_ && SetResult(SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0));
  // With autocommit off, changes last only once Commit runs, which is what lets a failed statement
  // be rolled back.
  ok_ = ok_ && SetResult(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  ok_ = ok_ && SetResult(SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION,
                                           reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0));
  // The handles stay allocated here, so GetErrorText can still read their diagnostics; the next
  // Disconnect frees them.
  if (!ok_) return false;
  std::string text = ToUtf8(connectionString_);
  SQLCHAR out[2048];
  SQLSMALLINT outLength = 0;
  // NOPROMPT makes an incomplete connection string fail instead of opening a dialog.
  ok_ = SetResult(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                   static_cast<SQLSMALLINT>(text.size()), out, sizeof out, &outLength,
                                   SQL_DRIVER_NOPROMPT));
  // The completed string may carry the password: it is not kept.
  std::fill(std::begin(out), std::end(out), 0);
  std::fill(text.begin(), text.end(), '\0');
  return ok_;
}

short clsOdbcConnection::Disconnect() {
  short code = 0;
  // Work that was not rolled back earlier is committed here. Commit's code goes to result_, while
  // the value returned is that of the last handle release.
  if (dbc_) Commit();
  // The statement objects free their handles as they are destroyed, so this must come before the
  // connection handle they belong to is released. Pointers given out by AcquireStatement end here.
  pool_.clear();
  if (dbc_) {
    // Only an established connection is disconnected; after a failed attempt there are just
    // handles to free. The environment goes last, since ODBC refuses to free it while a connection
    // handle exists.
    if (ok_) SQLDisconnect(dbc_);
    code = SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  }
  if (env_) code = SQLFreeHandle(SQL_HANDLE_ENV, env_);
  dbc_ = env_ = nullptr;
  ok_ = false;
  return code;
}

// Does nothing and gives false without a connection handle. The connected state in ok_ does not
// change, whatever the outcome.
bool clsOdbcConnection::Commit() { return dbc_ && SetResult(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)); }

bool clsOdbcConnection::Rollback() {
  return dbc_ && SetResult(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK));
}

clsOdbcStatement* clsOdbcConnection::AcquireStatement() {
  for (auto& statement : pool_) {
    // A free object whose handle cannot be allocated is passed over and stays free.
    if (statement->IsFree() && (statement->GetHandle() || statement->Connect())) {
      statement->SetFree(false);
      return statement.get();
    }
  }
  // All busy: a new object, with its handle at once when there is a
  // connection, so two queries of one connection can be open together.
  pool_.push_back(std::make_unique<clsOdbcStatement>(this));
  clsOdbcStatement* statement = pool_.back().get();
  // A failure here is not reported: the object is returned without a handle, so callers must test
  // GetHandle. Growing the pool moves only the owning pointers, so statements already handed out
  // stay valid.
  if (dbc_) statement->Connect();
  statement->SetFree(false);
  return statement;
}

clsString clsOdbcConnection::GetErrorText() {
  clsString text = GetDiagText(SQL_HANDLE_ENV, env_);
  text.Append(GetDiagText(SQL_HANDLE_DBC, dbc_));
  return text;
}

}  // namespace kvodbc
