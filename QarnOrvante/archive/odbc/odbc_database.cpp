// The archive's ODBC links: a connection that runs queries for the archive.

#include <sql.h>
#include <sqlext.h>

#include <strings.h>

#include <cctype>
#include <memory>
#include <string>

#include "QarnOrvante/archive/odbc/odbc.h"
#include "platform/text/text.h"

namespace kvodbc {

namespace {

// True when the options name a keyword that chooses what the driver manager
// or the driver loads. Keywords are the texts before '=' of the ';'-separated pairs; a
// braced value is skipped whole.
bool NamesLoaderKeyword(const clsString& options) {
  const std::string o(options.c_str(), size_t(options.Length()));
  size_t at = 0;
  while (at < o.size()) {
    const size_t eq = o.find('=', at);
    std::string key = o.substr(at, eq == std::string::npos ? std::string::npos : eq - at);
    while (!key.empty() && (key.front() == ' ' || key.front() == ';')) key.erase(0, 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // LOADEXT makes the SQLite driver load a library of the text's naming.
    if (key == "DRIVER" || key == "DSN" || key == "FILEDSN" || key == "SAVEFILE" || key == "LOADEXT")
      return true;
    if (eq == std::string::npos) break;
    size_t end = eq + 1;
    while (end < o.size() && o[end] == ' ') ++end;
    if (end < o.size() && o[end] == '{') {
      ++end;
      while (end < o.size() && !(o[end] == '}' && (end + 1 >= o.size() || o[end + 1] != '}')))
        end += o[end] == '}' ? 2 : 1;
    }
    end = o.find(';', end);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

// True when the driver manager lists a driver of that name (letter case
// ignored). unixODBC opens an unlisted name as a library file name, so a
// name must be checked, not merely free of '/'.
bool IsRegisteredDriver(const clsString& name) {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
  bool found = false;
  if (SQL_SUCCEEDED(
          SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
    const std::string wanted = qarntext::Cp1252ToUtf8({name.c_str(), size_t(name.Length())});
    SQLCHAR description[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (!found &&
           SQL_SUCCEEDED(SQLDrivers(env, direction, description, sizeof description, &descriptionLength,
                                    attributes, sizeof attributes, &attributesLength))) {
      found = ::strcasecmp(reinterpret_cast<const char*>(description), wanted.c_str()) == 0;
      direction = SQL_FETCH_NEXT;
    }
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return found;
}

}  // namespace

// ----- clsOdbcDatabase -----

clsOdbcSql* clsOdbcDatabase::Query(const clsString& statement) {
  lastError_ = clsString();
  auto query = std::make_unique<clsOdbcSql>(this);
  if (query->Connect(statement)) return query.release();
  lastError_ = query->GetErrorText();
  return nullptr;
}

bool clsOdbcDatabase::Execute(const clsString& statement, bool commit) {
  std::unique_ptr<clsOdbcSql> query(Query(statement));
  if (!query) {
    Rollback();
    return false;
  }
  query.reset();
  if (commit) Commit();
  return true;
}

bool clsOdbcDatabase::OpenLink(const clsString& driver, const clsString& server, const clsString& options,
                               const clsString& dsn, const clsString& user, const clsString& password,
                               const clsString& database) {
  Disconnect();
  if (NamesLoaderKeyword(options)) return false;
  if (!driver.IsEmpty() && (driver.Find('/') >= 0 || driver.Find('\\') >= 0 || !IsRegisteredDriver(driver)))
    return false;
  return Connect(driver, server, options, dsn, user, password, database);
}

bool clsOdbcDatabase::SelectRows(const clsString& statement,
                                 const std::function<void(const qarnbase::clsCStrings&)>& onRow) {
  std::unique_ptr<clsOdbcSql> query(Query(statement));
  if (!query) return false;
  qarnbase::clsCStrings values;
  while (query->Fetch()) {
    values.Clear();
    for (int i = 0; i < query->GetColumnCount(); ++i) {
      clsOdbcColumn* column = query->GetColumn(i);
      values.AddCopy(column ? column->GetText() : clsString());
    }
    onRow(values);
  }
  return true;
}

long long clsOdbcDatabase::ExecuteRows(const clsString& statement) {
  std::unique_ptr<clsOdbcSql> query(Query(statement));
  if (!query) {
    Rollback();
    return orvante::kOdbcFailed;
  }
  const long long rows = query->GetRowCount();
  query.reset();
  return Commit() ? rows : orvante::kOdbcFailed;
}

namespace {
orvante::clsOdbcLink* MakeLink() { return new clsOdbcDatabase(); }
}  // namespace

void InstallOdbcLinks() { orvante::SetOdbcLinkFactory(&MakeLink); }

}  // namespace kvodbc
