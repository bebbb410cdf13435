// The role of each argument of the archive component's operations, read from
// the ROLES column of the one table that defines them (archive_operations.h).
//
// Every check made on an argument follows from its role, so a new operation
// is checked by naming its arguments' roles where it is defined:
// - the component: a session that may not see the login and ODBC tables (a
//   remote one, or any session of an archive loaded as untrusted) must not
//   reach them through an argument that names tables (the table roles):
//   each such table is checked against the engine (clsArchivio::MayUseTable)
//   before the operation runs; a refused operation changes nothing, writes a
//   line to the engine log and gives the table's refused result (ROLES: 0,
//   ROLES_REFUSED(value, ...): value, for an operation that gives an int;
//   others give a value-initialised result);
// - the archive server: every argument whose role is screened (statements,
//   formulas, values, link definitions, table names and descriptions, result
//   names) refuses a request that names the login or ODBC table; a path must
//   lie in the data folder, and is opened there by the server itself, to be
//   read or written whole as its role says; query indexes, sessions and peers must be the
//   connection's own; and what an operation reads back from a query (the
//   read roles) is blanked where it holds a secret column (see
//   orvante_server.cpp).
#pragma once

#include <cstddef>
#include <initializer_list>

#include "QarnOrvante/archive/component/archive_operations.h"

namespace orvante {

enum class enRole : unsigned char {
  Plain,             // data or a name the operation resolves no further
  Query,             // int: a query index of the current session
  ExportedQuery,     // int: a query whose whole result leaves the archive
  Master,            // clsMaster: a master source naming a query index
  Statement,         // a statement (or a script of them)
  Formula,           // a formula, condition, field list or search the engine computes
  Value,             // a value written into rows (a cell's or formula field's text, computed later)
  Links,             // linked-field definitions, naming the tables they look up
  ResultName,        // the name a new result takes (the operation opens a query)
  Table,             // clsString: one table name
  Tables,            // clsString: table names separated by commas
  TableEntries,      // clsCStrings: "table,key,unique" entries
  TableInfo,         // clsTableInfo: its table name, filter, links and formulas
  TableDefinitions,  // clsStrings: groups of seven entries, each opened by a table name
  Path,              // a file of the machine the archive runs on, which the operation reads
  OutPath,           // a file of the machine the archive runs on, which the operation writes whole
  Session,           // int: a login session
  Peer,              // clsString: the peer text of a login
  DebugMask,         // int: the engine's debug-log mask
  ParserOnly,        // bool: a setting kept in the session's parser only (else stored)
  // What the operation gives back from a query (the query is its first
  // argument): the value of this column or field, the values of a row by
  // column, the values of fields by name, records of such values.
  ReadColumn,
  ReadField,
  RowValuesOut,
  FieldValuesOut,
  RecordsOut,
  RowsOut,  // every column of each row, row after row
};

namespace roles {
constexpr enRole kPlain = enRole::Plain;
constexpr enRole kQuery = enRole::Query;
constexpr enRole kExportedQuery = enRole::ExportedQuery;
constexpr enRole kMaster = enRole::Master;
constexpr enRole kStatement = enRole::Statement;
constexpr enRole kFormula = enRole::Formula;
constexpr enRole kValue = enRole::Value;
constexpr enRole kLinks = enRole::Links;
constexpr enRole kResultName = enRole::ResultName;
constexpr enRole kTable = enRole::Table;
constexpr enRole kTables = enRole::Tables;
constexpr enRole kTableEntries = enRole::TableEntries;
constexpr enRole kTableInfo = enRole::TableInfo;
constexpr enRole kTableDefinitions = enRole::TableDefinitions;
constexpr enRole kPath = enRole::Path;
constexpr enRole kOutPath = enRole::OutPath;
constexpr enRole kSession = enRole::Session;
constexpr enRole kPeer = enRole::Peer;
constexpr enRole kDebugMask = enRole::DebugMask;
constexpr enRole kParserOnly = enRole::ParserOnly;
constexpr enRole kReadColumn = enRole::ReadColumn;
constexpr enRole kReadField = enRole::ReadField;
constexpr enRole kRowValuesOut = enRole::RowValuesOut;
constexpr enRole kFieldValuesOut = enRole::FieldValuesOut;
constexpr enRole kRecordsOut = enRole::RecordsOut;
constexpr enRole kRowsOut = enRole::RowsOut;
}  // namespace roles

// Whether an argument of the role names tables the component checks.
constexpr bool NamesTables(enRole role) {
  return role == enRole::Table || role == enRole::Tables || role == enRole::TableEntries ||
         role == enRole::TableInfo || role == enRole::TableDefinitions;
}

// The roles of one operation's arguments, in order.
struct clsRoles {
  static constexpr int kMaxArguments = 10;
  int refused = 0;
  int count = 0;
  enRole role[kMaxArguments] = {};

  constexpr clsRoles(int refusedResult, std::initializer_list<enRole> list) : refused(refusedResult) {
    for (enRole r : list) role[count++] = r;
  }
  // Plain outside the arguments.
  constexpr enRole operator[](std::size_t index) const {
    return index < static_cast<std::size_t>(count) ? role[index] : enRole::Plain;
  }
  constexpr bool Has(enRole wanted) const {
    for (int i = 0; i < count; ++i)
      if (role[i] == wanted) return true;
    return false;
  }
  constexpr bool NamesTables() const {
    for (int i = 0; i < count; ++i)
      if (orvante::NamesTables(role[i])) return true;
    return false;
  }
};

#define QARN_ROLES_ROLES(...)                     \
  [] {                                            \
    using namespace ::orvante::roles;             \
    return ::orvante::clsRoles(0, {__VA_ARGS__}); \
  }()
#define QARN_ROLES_ROLES_REFUSED(refused, ...)          \
  [] {                                                  \
    using namespace ::orvante::roles;                   \
    return ::orvante::clsRoles(refused, {__VA_ARGS__}); \
  }()
#define QARN_ROLES_OF(no, name, ret, params, cq, args, need, nc, log, notify, err, call, roles) \
  QARN_ROLES_##roles,
// The roles of every operation, by number less one.
inline constexpr clsRoles kOperationRoles[] = {QARN_ARCHIVE_OPERATIONS(QARN_ROLES_OF)};
#undef QARN_ROLES_OF
static_assert(sizeof kOperationRoles / sizeof kOperationRoles[0] == kArchiveOperationCount);

// The roles of operation number (1-based).
constexpr const clsRoles& OperationRoles(int number) { return kOperationRoles[number - 1]; }

}  // namespace orvante
