// Which arguments of the archive component's operations name tables.
//
// A session that may not see the login and ODBC tables (a remote one, or any
// session of an archive loaded as untrusted) must not reach them through an
// operation that names a table directly, just as its statements and formulas
// cannot. Each operation listed here has every table it names checked
// against the engine (clsArchivio::MayUseTable) before it runs; a refused
// operation changes nothing, writes a line to the engine log and gives the
// result listed (or a value-initialised result).
//
// Operations that reach tables only through statements, formulas, linked
// field definitions or query results are checked where those resolve a
// table, not here.
#pragma once

#include <cstddef>

namespace orvante {

enum class enTableArgument : unsigned char {
  None,         // names no table
  Name,         // clsString: one table name
  List,         // clsString: names separated by commas
  Info,         // clsTableInfo: its TableName
  Definitions,  // clsStrings: groups of seven entries, each opened by a name
  Entries,      // clsCStrings: "table,key,unique" entries
};

struct clsTableOperation {
  const char* operation;
  // The result of a refused operation that returns int; others give R{}.
  int refused;
  // The kind of each argument, by position.
  enTableArgument arguments[6];
};

namespace table_arguments {
constexpr enTableArgument kNone = enTableArgument::None;
constexpr enTableArgument kName = enTableArgument::Name;
constexpr enTableArgument kList = enTableArgument::List;
constexpr enTableArgument kInfo = enTableArgument::Info;
constexpr enTableArgument kDefinitions = enTableArgument::Definitions;
constexpr enTableArgument kEntries = enTableArgument::Entries;

// The refused results follow what each operation gives for a table that
// does not exist, where that is a failure; RemoveTable, which reports a
// missing table as removed, gives 0 (nothing was removed).
constexpr clsTableOperation kTableOperations[] = {
    {"FindRowSet", 0, {kName}},
    {"AddRow", 0, {kName}},
    {"ImportArchive", 0, {kNone, kEntries}},
    {"AddRecord", 0, {kName}},
    {"AddRecordFromStrings", 0, {kName}},
    {"AddRecords", 0, {kName}},
    {"SetConstantsFromTable", 0, {kName}},
    {"ExportArchive", 0, {kNone, kList}},
    {"GetTableInfo", 0, {kName}},
    {"SetTableInfo", 0, {kInfo}},
    {"CreateTable", 0, {kInfo}},
    {"CreateUserTables", 0, {kList}},
    {"CreateTables", 0, {kDefinitions}},
    {"SqlGetTableInfo", 0, {kNone, kInfo}},
    {"SqlSetTableInfo", 0, {kNone, kInfo}},
    {"SqlGetSourceTableInfo", 0, {kNone, kInfo}},
    {"SqlSetSourceTableInfo", 0, {kNone, kInfo}},
    {"NewAutoincValue", -1, {kName}},
    {"FoldersContains", 0, {kNone, kName}},
    {"RenameTable", 0, {kName, kName}},
    {"RemoveTable", 0, {kName}},
    {"DuplicateTable", 0, {kName, kName}},
    {"MoveTable", 0, {kName}},
    {"GetTableId", 0, {kName}},
    {"GetLinkedFields", 0, {kName}},
    {"SetLinkedFields", 0, {kName}},
    {"SetOrderBy", 0, {kName}},
    {"SetIntFields", 0, {kName}},
    {"SetTextFields", 0, {kName}},
    {"SetTextFieldsByPrimaryKey", 0, {kName}},
    {"ListRecords", 0, {kName}},
    {"DuplicateRecord", -1, {kName}},
    {"DuplicateRecords", 0, {kName}},
    {"SqlJoin", -1, {kNone, kNone, kNone, kNone, kNone, kName}},
    {"AddField", -1, {kName}},
    {"UpdateField", 0, {kName}},
    {"SplitColumn", 0, {kName}},
    {"MergeColumn", 0, {kName}},
    {"RemoveField", 0, {kName}},
    {"RenameField", 0, {kName}},
    {"SetAutoInc", 0, {kName}},
    {"SetAutoIncIndex", 0, {kName}},
    {"SetAutoIncValue", 0, {kName}},
    {"MoveRow", 0, {kName}},
    {"ExchangeFields", 0, {kName}},
};
}  // namespace table_arguments

constexpr int kTableOperationCount =
    static_cast<int>(sizeof table_arguments::kTableOperations / sizeof table_arguments::kTableOperations[0]);

// The entry of operation in kTableOperations; -1 when it names no table.
constexpr int TableOperation(const char* operation) {
  for (int i = 0; i < kTableOperationCount; ++i) {
    const char* a = table_arguments::kTableOperations[i].operation;
    const char* b = operation;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return i;
  }
  return -1;
}

// The kind of argument index of entry (None outside the entry).
constexpr enTableArgument TableArgument(int entry, std::size_t index) {
  if (entry < 0 || entry >= kTableOperationCount || index >= 6) return enTableArgument::None;
  return table_arguments::kTableOperations[entry].arguments[index];
}

}  // namespace orvante
