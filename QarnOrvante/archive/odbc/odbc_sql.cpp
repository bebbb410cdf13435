// ODBC queries and their result columns.

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "QarnBase/thread.h"
#include "QarnOrvante/archive/odbc/odbc.h"
#include "platform/text/text.h"

namespace kvodbc {

namespace {

bool IsText(short type) {
  // These types are fetched as characters, so the driver formats dates, times, GUIDs and
  // intervals. The interval codes form one contiguous run, which the range test relies on.
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_GUID: return true;
    default: return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND;
  }
}

// Binary columns are described but not read: GetCType gives 0 for them, Read returns false and
// GetText stays empty.
bool IsBinary(short type) { return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY; }

// The buffer size of a fixed-size value; 0 for text (read whole into a
// string) and for types that are not read.
int FixedSize(short type) {
  // The sizes must agree with the C types of GetCType and with the copies in GetText. SQL_INTEGER,
  // for instance, takes 4 bytes, is fetched as SQL_C_SLONG and copied into an int32_t; decimals
  // take 8 because they are fetched as double.
  switch (type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BIGINT: return 8;
    case SQL_INTEGER: return 4;
    case SQL_SMALLINT: return 2;
    case SQL_BIT:
    case SQL_TINYINT: return 1;
    default: return 0;
  }
}

}  // namespace

// ----- clsOdbcColumn -----

clsOdbcColumn::~clsOdbcColumn() { Disconnect(); }

// Numbers start at 1, as ODBC counts columns, while GetColumn of the query counts positions from
// 0.
bool clsOdbcColumn::Connect(clsOdbcStatement* statement, short number) {
  statement_ = statement;
  number_ = number;
  return Connect();
}

bool clsOdbcColumn::Connect() {
  if (!statement_ || !statement_->GetHandle()) return ok_ = false;
  // Cleared first so that a failed description does not leave the type of an earlier one behind.
  sqlType_ = 0;
  columnSize_ = 0;
  digits_ = 0;
  SQLCHAR name[256] = {};
  SQLULEN size = 0;
  ok_ = SetResult(SQLDescribeCol(statement_->GetHandle(), number_, name, sizeof name, &nameLength_, &sqlType_,
                                 &size, &digits_, &nullable_));
  if (!ok_) return false;
  columnSize_ = size;
  name_ = clsString(qarntext::Utf8ToCp1252(reinterpret_cast<const char*>(name)).c_str());
  bufferSize_ = FixedSize(sqlType_);
  // Text and unread types get no buffer; a fixed-size one starts zeroed, with one spare byte.
  buffer_.reset(bufferSize_ > 0 ? new char[bufferSize_ + 1]() : nullptr);
  return true;
}

short clsOdbcColumn::Disconnect() {
  buffer_.reset();
  bufferSize_ = 0;
  text_ = clsString();
  // A closed column reads as null until the next successful Read.
  indicator_ = SQL_NULL_DATA;
  return 0;
}

short clsOdbcColumn::GetCType() const {
  if (IsText(sqlType_)) return SQL_C_CHAR;
  switch (sqlType_) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_INTEGER: return SQL_C_SLONG;
    case SQL_SMALLINT: return SQL_C_SSHORT;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_STINYINT;
    case SQL_BIGINT: return SQL_C_SBIGINT;
    default: return 0;
  }
}

bool clsOdbcColumn::Read() {
  // Reset before anything can fail, so a failed read shows null and not the value of the previous
  // row. Call this once per fetched row: SQLGetData hands a text out only once.
  indicator_ = SQL_NULL_DATA;
  text_ = clsString();
  const short cType = GetCType();
  if (!ok_ || cType == 0 || !statement_ || !statement_->GetHandle()) return false;
  SQLLEN indicator = SQL_NULL_DATA;
  if (cType != SQL_C_CHAR) {
    if (!SetResult(
            SQLGetData(statement_->GetHandle(), number_, cType, buffer_.get(), bufferSize_, &indicator)))
      return false;
    // Holds the byte count or SQL_NULL_DATA, which is what IsNull tests. GetText asks IsNull
    // first, as the buffer says nothing about null.
    indicator_ = indicator;
    return true;
  }
  // Text in pieces until the driver has given all of it: a value longer
  // than any size the driver announced (01004, truncated) is still read in
  // full. Each piece ends with a NUL the driver adds.
  std::string bytes;
  char piece[4096];
  for (;;) {
    const SQLRETURN rc =
        SQLGetData(statement_->GetHandle(), number_, SQL_C_CHAR, piece, sizeof piece, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SetResult(rc)) return false;
    // Null is a successful read; indicator_ still holds the null mark set at the top.
    if (indicator == SQL_NULL_DATA) return true;
    // The indicator gives the bytes left before this call. A text of 10000 bytes comes as 4095,
    // 4095 and 1810, with indicators 10000, 5905 and 1810. At 4095 the text and its NUL just fit;
    // at 4096 a second call is needed. Success with information for another reason, with a smaller
    // indicator, ends the loop.
    const bool more =
        rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof piece));
    bytes.append(piece, more ? sizeof piece - 1 : std::strlen(piece));
    if (!more) break;
  }
  // The length in bytes before conversion. An empty text gives 0, which keeps it distinct from
  // null.
  indicator_ = static_cast<long long>(bytes.size());
  // Converted only once the pieces are joined, because a UTF-8 character may be split between two
  // of them.
  text_ = clsString(qarntext::Utf8ToCp1252(bytes).c_str());
  return true;
}

bool clsOdbcColumn::IsNull() const {
  // Text has no buffer, so only its indicator counts; for other types a missing buffer also means
  // there is no value.
  return indicator_ == SQL_NULL_DATA || (GetCType() != SQL_C_CHAR && !buffer_);
}

clsString clsOdbcColumn::GetText() const {
  clsString text;
  if (IsNull() || IsBinary(sqlType_)) return text;
  if (IsText(sqlType_)) return text_;
  const char* b = buffer_.get();
  switch (GetCType()) {
    case SQL_C_DOUBLE: {
      double value;
      // Copied out because a char buffer may not be read through a pointer to another type.
      std::memcpy(&value, b, sizeof value);
      return text.SetDouble(value);
    }
    case SQL_C_SLONG: {
      int32_t value;
      std::memcpy(&value, b, sizeof value);
      return text.SetInt(static_cast<int>(value));
    }
    case SQL_C_SSHORT: {
      int16_t value;
      std::memcpy(&value, b, sizeof value);
      return text.SetInt(static_cast<int>(value));
    }
    case SQL_C_SBIGINT: {
      long long value;
      std::memcpy(&value, b, sizeof value);
      return text.SetInt64(value);
    }
    case SQL_C_BIT: return text.SetInt(static_cast<unsigned char>(b[0]));
    // Read as signed, so the byte 0xFF gives -1, whereas a bit is taken as unsigned.
    case SQL_C_STINYINT: return text.SetInt(static_cast<signed char>(b[0]));
    default: return text;
  }
}

clsString clsOdbcColumn::GetErrorText() {
  // Diagnostics belong to the statement handle, so the columns of one query share them.
  return statement_ ? statement_->GetErrorText() : clsString("uncknow error");
}

// ----- clsOdbcSql -----

clsOdbcSql::~clsOdbcSql() { Disconnect(); }

bool clsOdbcSql::Connect(const clsString& statement) {
  text_ = statement;
  return Connect();
}

bool clsOdbcSql::Prepare(const clsString& statement) {
  // Gives back the statement and columns of an earlier run. It must leave text_ alone: Connect
  // passes text_ itself by reference, and clearing it would empty the statement about to be
  // prepared.
  Disconnect();
  text_ = statement;
  tableList_ = statement.Compare("[ListTables]") == 0;
  if (!connection_) return ok_ = false;
  statement_ = connection_->AcquireStatement();
  if (!statement_ || !statement_->GetHandle()) return ok_ = false;
  // Asks for a dynamic cursor. This has to come before SQLPrepare, since ODBC does not let the
  // cursor type change afterwards; the outcome is not tested.
  statement_->SetCursorType(3);
  if (tableList_) return ok_ = true;
  const std::string text = qarntext::Cp1252ToUtf8({text_.c_str(), size_t(text_.Length())});
  ok_ = SetResult(SQLPrepare(statement_->GetHandle(),
                             reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data())),
                             static_cast<SQLINTEGER>(text.size())));
  return ok_;
}

bool clsOdbcSql::Connect() {
  rowCount_ = -1;
  if (!Prepare(text_)) return false;
  SQLHSTMT handle = statement_->GetHandle();
  // Null names put no restriction on the listing. It answers with an ordinary result set, so the
  // columns below are built just as for a query.
  SQLRETURN rc = tableList_ ? SQLTables(handle, nullptr, 0, nullptr, SQL_NTS, nullptr, SQL_NTS, nullptr, 0)
                            : SQLExecute(handle);
  // A searched update or delete that matched no row answers "no data": the
  // statement did run, and changed nothing.
  if (rc == SQL_NO_DATA) {
    // The 0 also makes the SQLRowCount call below be skipped. The code is rewritten because
    // SetResult would treat "no data" as a failure, and clsOdbcDatabase::Execute would then roll
    // back.
    rowCount_ = 0;
    rc = SQL_SUCCESS;
  }
  ok_ = SetResult(rc);
  if (ok_) {
    SQLLEN rows = -1;
    if (rowCount_ < 0 && SQL_SUCCEEDED(SQLRowCount(handle, &rows))) rowCount_ = rows;
    SQLSMALLINT count = 0;
    // A statement without a result set reports 0 columns, and Fetch then returns false at once.
    if (SQL_SUCCEEDED(SQLNumResultCols(handle, &count))) {
      for (short number = 1; number <= count; ++number) {
        auto column = std::make_unique<clsOdbcColumn>();
        column->Connect(statement_, number);
        const clsString name = column->GetName();
        // Ownership passes to the collection only when it accepts the column; otherwise the
        // unique_ptr destroys it. A column that could not be described is offered too, and its
        // text stays empty.
        if (columns_.Add(name, column.get()) >= 0) column.release();
      }
    }
  } else {
    // The statement is still held after a failure, so its diagnostics can be read here and again
    // by clsOdbcDatabase::Query.
    clsString line("# clsOdbcSql::Connect: ");
    line.Append(GetErrorText());
    qarnbase::ConsoleOutput().Write(line, /*endLine=*/true);
  }
  return ok_;
}

bool clsOdbcSql::Fetch() {
  // Without result columns there is no cursor, and SQLFetch would report an error.
  if (!statement_ || !statement_->GetHandle() || columns_.Count() == 0) return false;
  if (!SetResult(SQLFetch(statement_->GetHandle()))) return false;
  // Columns are read in number order, which every driver allows.
  for (int i = 0; i < columns_.Count(); ++i)
    if (clsOdbcColumn* column = columns_.GetItem(i)) column->Read();
  return true;
}

short clsOdbcSql::Disconnect() {
  // The object belongs to the connection's pool and must still exist here, which is why a query
  // has to go before its connection closes. Dropping the pointer matters as well: once free, the
  // object may serve another query.
  if (statement_) {
    if (statement_->GetHandle()) SQLFreeStmt(statement_->GetHandle(), SQL_UNBIND);
    statement_->Disconnect();
    statement_ = nullptr;
  }
  columns_.Clear(true);
  return 0;
}

clsString clsOdbcSql::GetErrorText() {
  // The statement is asked first, as it holds the errors of preparing, executing and fetching; the
  // connection answers only when no statement was acquired.
  if (statement_) return statement_->GetErrorText();
  if (connection_) return connection_->GetErrorText();
  return clsString("??? error");
}

}  // namespace kvodbc
