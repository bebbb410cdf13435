// The operation table of TOrvanteArchive: its order and numbering, and what
// every operation gives while the archive is not connected.
#include <cstdio>
#include <string>
#include <tuple>
#include <type_traits>

#include <gtest/gtest.h>

#include "QarnOrvante/archive/component/orvante_archive.h"

namespace {

// What a disconnected archive gives, as each result type prints (Text
// below), in the operations' order. "-" marks the operations that need only
// the engine archive, which a living component always has: they act while
// disconnected and are tested on their own.
struct Expected {
  // Numbers start at 1 and run without gaps, because CallAll reads a row as kOperations[no - 1]
  // and the last test reads a result as results[op.number - 1]. The number identifies an
  // operation, not the name: 63 and 64 are two overloads that share the name SqlGetLinkedFields.
  int number;
  const char* name;
  // Compared as exact text, so the form matters as much as the value: a string result carries its
  // own quotes, which keeps the string "-1" of operation 69 apart from the number -1 of operation
  // 73.
  const char* value;
};
// Rows stay in number order. Raw strings let quoted results be written without escapes: R"("")" is
// two quote characters, the print of an empty string. The largest value, 18446744073709551615 at
// 137 and 138, is -1 converted to an unsigned 64-bit integer.
const Expected kOperations[] = {
    {1, "Reload", R"(-)"},
    {2, "FindRowSet", R"(null)"},
    {3, "DiscardChanges", R"(-1)"},
    {4, "New", R"(-)"},
    {5, "SaveAs", R"(-)"},
    {6, "CopyToQrn", R"(-)"},
    {7, "AddRow", R"(-1)"},
    {8, "MergeArchive", R"(-)"},
    {9, "ImportArchive", R"(0)"},
    {10, "SetVariables", R"(-1)"},
    {11, "AddRecord", R"(-1)"},
    {12, "AddRecordFromStrings", R"(-1)"},
    {13, "AddRecords", R"(-1)"},
    {14, "PushVariables", R"(0)"},
    {15, "PopVariables", R"(0)"},
    {16, "AddVariable", R"(0)"},
    {17, "AddVariables", R"(0)"},
    {18, "AddVariable2", R"(0)"},
    {19, "SetConstantsFromTable", R"(0)"},
    {20, "ClearVariables", R"(void)"},
    {21, "SqlAddVariables", R"(0)"},
    {22, "EnableDebugLog", R"(-)"},
    {23, "Login", R"(-)"},
    {24, "Save", R"(-)"},
    {25, "ExportArchive", R"(-)"},
    {26, "TestForSave", R"(false)"},
    {27, "LinkODBC", R"(false)"},
    {28, "GetTableInfo", R"(true)"},
    {29, "SetTableInfo", R"(true)"},
    {30, "CreateTable", R"(true)"},
    {31, "CreateUserTables", R"(true)"},
    {32, "DeleteUserTables", R"(true)"},
    {33, "RemoveUser", R"(false)"},
    {34, "RemovePeerUser", R"(false)"},
    {35, "CreateTables", R"(true)"},
    {36, "CreateTablesFromStrings", R"(true)"},
    {37, "StoreMail", R"(0)"},
    {38, "SqlGetTableInfo", R"(false)"},
    {39, "SqlSetTableInfo", R"(false)"},
    {40, "SqlGetSourceTableInfo", R"(false)"},
    {41, "SqlSetSourceTableInfo", R"(false)"},
    {42, "SqlFindRowByIntColumn", R"(-1)"},
    {43, "SqlFindRowByStrColumn", R"(-1)"},
    {44, "SqlFindRowByIntName", R"(-1)"},
    {45, "SqlFindRowByStrName", R"(-1)"},
    {46, "SqlFindRowByColumns", R"(-1)"},
    {47, "IsCorrupted", R"(true)"},
    {48, "NewAutoincValue", R"(0)"},
    {49, "FoldersContains", R"(false)"},
    {50, "ListTables", R"(-1)"},
    {51, "SearchTablesByValues", R"(-1)"},
    {52, "RenameTable", R"(-1)"},
    {53, "RemoveTable", R"(-1)"},
    {54, "DuplicateTable", R"(true)"},
    {55, "MoveTable", R"(false)"},
    {56, "MoveTables", R"(0)"},
    {57, "GetFolderId", R"(-1)"},
    {58, "GetTableId", R"(0)"},
    {59, "SqlClose", R"(-1)"},
    {60, "SqlReload", R"(-1)"},
    {61, "SqlReloadFromMasterSources", R"(-1)"},
    {62, "SqlGetFields", R"(-1)"},
    {63, "SqlGetLinkedFields", R"(-1)"},
    {64, "SqlGetLinkedFields", R"("")"},
    {65, "SqlSetLinkedFields", R"(void)"},
    {66, "GetLinkedFields", R"("")"},
    {67, "SetLinkedFields", R"(void)"},
    {68, "SetOrderBy", R"(void)"},
    {69, "SqlGetLinkedFieldValue", R"("-1")"},
    {70, "SqlGetLinkedFieldKey", R"("-1")"},
    {71, "SqlGetQuery", R"("")"},
    {72, "SqlGetQueryWhere", R"("")"},
    {73, "SqlReloadLinkedField", R"(-1)"},
    {74, "SqlGetLinkedFieldValues", R"(-1)"},
    {75, "SqlMergeLinkedFields", R"(-1)"},
    {76, "SqlExecute", R"(-1)"},
    {77, "SqlExecuteCount", R"(-1)"},
    {78, "ExecuteScript", R"(-1)"},
    {79, "SqlQuery", R"(-1)"},
    {80, "QueryInt", R"(0)"},
    {81, "QueryDouble", R"(0)"},
    {82, "QueryStr", R"("")"},
    {83, "SqlGetRowIdObj", R"(0)"},
    {84, "SqlFindRowByIdObj", R"(-1)"},
    {85, "SqlSetCurrentRow", R"(-2)"},
    {86, "SqlGetCurrentRow", R"(-2)"},
    {87, "SqlSetTextFieldByColumn", R"(void)"},
    {88, "SqlSetTextFieldByName", R"(void)"},
    {89, "SqlSetIntFieldByColumn", R"(void)"},
    {90, "SqlSetIntFieldByName", R"(void)"},
    {91, "SqlSetU64FieldByColumn", R"(void)"},
    {92, "SqlSetU64FieldByName", R"(void)"},
    {93, "SqlSetDoubleFieldByColumn", R"(void)"},
    {94, "SqlSetDoubleFieldByName", R"(void)"},
    {95, "SqlSetCurrFieldByColumn", R"(void)"},
    {96, "SqlSetCurrFieldByName", R"(void)"},
    {97, "SqlSetDateFieldByColumn", R"(void)"},
    {98, "SqlSetDateFieldByName", R"(void)"},
    {99, "SqlSetIntFieldByNameRow", R"(void)"},
    {100, "SetIntFields", R"(void)"},
    {101, "SetTextFields", R"(void)"},
    {102, "SetTextFieldsByPrimaryKey", R"(void)"},
    {103, "SqlNewDataRow", R"(-1)"},
    {104, "SqlDeleteRow", R"(false)"},
    {105, "SqlDeleteRows", R"(false)"},
    {106, "SqlFilterRows", R"(0)"},
    {107, "SqlDistinctRows", R"(0)"},
    {108, "SqlGetDeleted", R"(false)"},
    {109, "SqlCopyRow", R"(-1)"},
    {110, "ListRecords", R"(0)"},
    {111, "SqlDuplicateRow", R"(-1)"},
    {112, "DuplicateRecord", R"(0)"},
    {113, "DuplicateRecords", R"(0)"},
    {114, "SqlJoin", R"(-1)"},
    {115, "SqlAddField", R"(-1)"},
    {116, "AddField", R"(-1)"},
    {117, "SqlUpdateField", R"(-1)"},
    {118, "SqlSplitColumn", R"(-1)"},
    {119, "SqlMergeColumn", R"(-1)"},
    {120, "UpdateField", R"(-1)"},
    {121, "SplitColumn", R"(-1)"},
    {122, "MergeColumn", R"(-1)"},
    {123, "RemoveField", R"(-1)"},
    {124, "RenameField", R"(-1)"},
    {125, "SetAutoInc", R"(true)"},
    {126, "SetAutoIncIndex", R"(true)"},
    {127, "SetAutoIncValue", R"(true)"},
    {128, "MoveRow", R"(true)"},
    {129, "SqlMoveRow", R"(false)"},
    {130, "SqlGetTextFieldByColumnRow", R"("")"},
    {131, "SqlGetTextFieldByColumn", R"("")"},
    {132, "SqlGetTextFieldByNameRow", R"("")"},
    {133, "SqlGetTextFieldByName", R"("")"},
    {134, "SqlGetIntFieldByColumn", R"(-1)"},
    {135, "SqlGetIntFieldByName", R"(-1)"},
    {136, "SqlGetIntFieldByNameRow", R"(-1)"},
    {137, "SqlGetU64FieldByColumn", R"(18446744073709551615)"},
    {138, "SqlGetU64FieldByName", R"(18446744073709551615)"},
    {139, "SqlGetDoubleFieldByColumn", R"(-1)"},
    {140, "SqlGetDoubleFieldByName", R"(-1)"},
    {141, "SqlGetCurrFieldByColumn", R"(-1.00)"},
    {142, "SqlGetCurrFieldByName", R"(-1.00)"},
    {143, "SqlGetDateFieldByColumn", R"(empty date)"},
    {144, "SqlGetDateFieldByName", R"(empty date)"},
    {145, "SqlGetMaxColumnWidth", R"(-1)"},
    {146, "SqlGetFieldTypeByColumn", R"(255)"},
    {147, "SqlGetFieldName", R"("-1")"},
    {148, "SqlGetFieldColumn", R"(-1)"},
    {149, "SqlGetRowCount", R"(-1)"},
    {150, "SqlGetColCount", R"(-1)"},
    {151, "SqlGetColWidth", R"(-1)"},
    {152, "SqlSetColWidth", R"(-1)"},
    {153, "SqlGetRowHeight", R"(-1)"},
    {154, "AddFolder", R"(-1)"},
    {155, "SqlSetRowHeight", R"(void)"},
    {156, "SetSmartExpression", R"(void)"},
    {157, "Compute", R"("")"},
    {158, "Solve", R"(-1)"},
    {159, "ComputeSheets", R"(true)"},
    {160, "FillSheet", R"(-1)"},
    {161, "DefaultSheetColRowDim", R"(void)"},
    {162, "InsertSheetElements", R"(true)"},
    {163, "RemoveSheetElements", R"(true)"},
    {164, "MergeSheetFromCSV", R"(true)"},
    {165, "UpdateSheetFormula", R"("")"},
    {166, "SetSheetColRowDims", R"(void)"},
    {167, "GetSheetColRowDims", R"(0)"},
    {168, "HideShowSheetElements", R"(true)"},
    {169, "SheetImportXML", R"(false)"},
    {170, "GetSheetFontStyles", R"(0)"},
    {171, "SqlGetSheetFontStyles", R"(0)"},
    {172, "GetError", R"(-1)"},
    {173, "GetOption", R"("0")"},
    {174, "SetOption", R"(void)"},
    {175, "SqlIsArray", R"(false)"},
    {176, "SqlClearMasterSources", R"(void)"},
    {177, "SqlAddMasterSource", R"(-1)"},
    {178, "SqlSetFieldArrayIndex", R"(-1)"},
    {179, "SqlGetFieldArrayIndex", R"(-1)"},
    {180, "SqlGetFieldArrayCount", R"(-1)"},
    {181, "SqlMergeFromTxt", R"(true)"},
    {182, "SqlMergeFromList", R"(true)"},
    {183, "SqlSaveToTxt", R"(true)"},
    {184, "SqlSaveToList", R"(true)"},
    {185, "SqlGetFieldValues", R"(-1)"},
    {186, "SqlGetRecords", R"(-1)"},
    {187, "SqlGetMasterDestFields", R"(0)"},
    {188, "SqlSetAllFieldValues", R"(void)"},
    {189, "SqlGetAllFieldValues", R"(void)"},
    {190, "SqlBof", R"(true)"},
    {191, "SqlEof", R"(true)"},
    {192, "SqlLast", R"(-1)"},
    {193, "SqlFirst", R"(-1)"},
    {194, "SqlNext", R"(-1)"},
    {195, "SqlPrevious", R"(-1)"},
    {196, "TrimAll", R"(true)"},
    {197, "ExchangeFields", R"(false)"},
    {198, "SqlExchangeFields", R"(false)"},
    {199, "SqlMoveField", R"(false)"},
    {200, "ListVariables", R"(0)"},
    {201, "CleanDeletedObjectsList", R"(-)"},
    {202, "GetBlob", R"("")"},
    {203, "GetBlobFileName", R"("")"},
    {204, "SetBlob", R"(0)"},
    {205, "DeleteBlob", R"(0)"},
    {206, "GetStatistic", R"(0)"},
    {207, "SqlGetRows", R"(-1)"},
    {208, "SqlDropDeleted", R"(-1)"},
};

// The overload is chosen by an operation's return type, so a changed type shows up as changed
// text: a failure that was "false" becomes "0" if bool turns into int. An arithmetic type without
// an exact match or a promotion, such as long, is ambiguous here and does not compile.
std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(int v) { return std::to_string(v); }
std::string Text(unsigned v) { return std::to_string(v); }
std::string Text(unsigned long long v) { return std::to_string(v); }
// Going through unsigned char makes the text independent of whether plain char is signed, and
// prints a code instead of a character: a char holding -1 gives "255".
std::string Text(char v) { return std::to_string(static_cast<unsigned char>(v)); }
// %g drops trailing zeros, so -1.0 prints as "-1" and 0.0 as "0", the same text as the integers.
// It keeps six significant digits, which fits well within the buffer.
std::string Text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
// The length is passed explicitly, so a zero byte inside the string would show up in the
// comparison instead of cutting it short.
std::string Text(const qarnbase::clsString& v) { return "\"" + std::string(v.c_str(), v.Length()) + "\""; }
std::string Text(const qarnbase::clsCurrency& v) {
  // Both flags are off to get one fixed form, with a decimal point and no grouping, as in the
  // "-1.00" expected for 141 and 142.
  const qarnbase::clsString text = v.GetText(/*decimalComma=*/false, /*groupThousands=*/false);
  return std::string(text.c_str(), text.Length());
}
std::string Text(const qarnbase::clsDateTime& v) {
  // A raw value of 0 counts as the empty date. Other dates print their raw number, so an
  // unexpected one can be read from the failure message.
  return v.GetRaw() == 0 ? "empty date" : "date " + std::to_string(v.GetRaw());
}
// Without this overload a row set pointer would convert to bool and print "false" instead of
// "null". The address is left out because it differs from run to run.
std::string Text(const orvante::clsRowSet* v) { return v ? "a table" : "null"; }

// The fallback, used when sizeof(T) is not valid. The answer for a type is settled the first time
// it is asked, so a type must not become complete between two uses in this file.
template <class T, class = void>
struct IsComplete : std::false_type {};
// Preferred whenever sizeof(T) compiles; for an incomplete type the substitution fails quietly and
// the fallback above remains.
template <class T>
struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

// One default argument of type T (a value, or an empty object for a
// reference). A type the engine does not define yet gets raw zeroed storage:
// a disconnected operation must not read its arguments.
template <class T, bool = IsComplete<std::decay_t<T>>::value>
struct Slot {
  // The braces zero plain types: a number becomes 0, a bool false, a pointer null. A class type
  // needs a default constructor. A pointer is itself complete, so pointers to undefined types are
  // handled here too.
  std::decay_t<T> value{};
  // Returns an lvalue, so one slot can serve a parameter taken by value, by const reference or by
  // non-const reference.
  std::decay_t<T>& Get() { return value; }
};
// Reached for reference parameters only, since a call cannot pass an incomplete type by value.
template <class T>
struct Slot<T, false> {
  // Size and alignment are fixed numbers because neither can be asked of an undefined type.
  alignas(16) unsigned char bytes[256] = {};
  // No constructor runs; the reference merely carries an address into the call.
  std::decay_t<T>& Get() { return *reinterpret_cast<std::decay_t<T>*>(bytes); }
};

// Calls op on archive with default arguments; the result as Text prints it.
template <class Op, class R, class... A>
std::string CallWithDefaults(TOrvanteArchive& archive, Op op) {
  // One slot per parameter, so two parameters of the same type get separate objects. They live
  // until the result has been turned into text.
  std::tuple<Slot<A>...> slots;
  return std::apply(
      [&](auto&... slot) -> std::string {
        // The branch has to be chosen at compile time: Text cannot take a void expression, so an
        // ordinary if would not compile for operations that return nothing.
        if constexpr (std::is_void_v<R>) {
          (archive.*op)(slot.Get()...);
          // Here "void" records only that the call returned; what it may have changed is checked
          // through Connected and Modified at the end of the last test.
          return "void";
        } else {
          return Text((archive.*op)(slot.Get()...));
        }
      },
      slots);
}
// Exists to deduce R and A from the member pointer, since CallWithDefaults cannot work them out
// from Op alone.
template <class R, class... A>
std::string Call(TOrvanteArchive& archive, R (TOrvanteArchive::*op)(A...)) {
  return CallWithDefaults<decltype(op), R, A...>(archive, op);
}
// A pointer to a const member has a different type, which the overload above does not match.
template <class R, class... A>
std::string Call(TOrvanteArchive& archive, R (TOrvanteArchive::*op)(A...) const) {
  return CallWithDefaults<decltype(op), R, A...>(archive, op);
}

// Every operation called with default arguments, in table order, except
// those whose expected value is "-" (New would connect the archive). A member
// of a derived class, where the table's type names are in scope, as they are
// for any subclass that walks the table (the remote client).
struct Walker : TOrvanteArchive {
  // Static, and handed the archive to use, so no Walker object is needed. The calls share one
  // archive and run in table order, so a state change left by one would be seen by those after it.
  static std::vector<std::string> CallAll(TOrvanteArchive& archive) {
    std::vector<std::string> results;
// The cast to the full signature selects the right overload where a name is shared. A "-" row
// pushes a placeholder, which keeps result n at index n - 1. Its call is skipped at run time but
// still compiled, so its parameters must fit Slot and its result must have a Text overload.
#define QARN_CALL(no, name, ret, params, cq, ...)   \
  results.push_back(                                \
      std::string(kOperations[no - 1].value) == "-" \
          ? "-"                                     \
          : Call(archive, static_cast<ret(TOrvanteArchive::*) params cq>(&TOrvanteArchive::name)));
    QARN_ARCHIVE_OPERATIONS(QARN_CALL)
#undef QARN_CALL
    return results;
  }
};

TEST(ArchiveOperations, OrderAndNamesAreTheProtocols) {
  // Checked first, so that an operation added to the archive without a row here stops the test at
  // once.
  ASSERT_EQ(std::size(kOperations), static_cast<size_t>(kArchiveOperationCount));
  for (const Expected& op : kOperations) {
    ASSERT_NE(TOrvanteArchive::OperationName(op.number), nullptr) << op.number;
    EXPECT_STREQ(TOrvanteArchive::OperationName(op.number), op.name) << op.number;
  }
  // 0 and 209 lie just outside the valid range 1 to 208; the 209 moves when an operation is added.
  EXPECT_EQ(TOrvanteArchive::OperationName(0), nullptr);
  EXPECT_EQ(TOrvanteArchive::OperationName(209), nullptr);
}

// In the sampled cases up to 35 the code is the number plus 2, and from 38 on it equals the
// number. The two operations without a code, 36 and 37, absorb the shift: 35 gives 37 and 38 gives
// 38.
TEST(ArchiveOperations, RemoteCommandCodes) {
  struct Case {
    int number, code;
  };
  // Reload is 3; the two operations that work through others have no code,
  // so CreateTables (35) is 37 and SqlGetTableInfo (38) is 38.
  for (const Case& c : {Case{1, 3}, Case{23, 25}, Case{34, 36}, Case{35, 37}, Case{36, -1}, Case{37, -1},
                        Case{38, 38}, Case{208, 208}, Case{0, -1}, Case{209, -1}})
    EXPECT_EQ(RemoteCommandCode(c.number), c.code) << c.number;
  // Every code is used once.
  std::vector<int> seen(kArchiveOperationCount + 3, 0);
  // The -1 of an operation without a code is skipped before it can serve as an index. The vector
  // has 211 entries, enough for the highest number with the shift of 2 (210), and at() throws for
  // anything larger.
  for (int n = 1; n <= kArchiveOperationCount; ++n)
    if (RemoteCommandCode(n) >= 0) ++seen.at(RemoteCommandCode(n));
  // Codes 3 to 208 are 206 values, matching the 208 operations less the two without a code.
  for (int code = 3; code <= kArchiveOperationCount; ++code) EXPECT_EQ(seen[code], 1) << code;
}

TEST(ArchiveOperations, DisconnectedArchiveGivesEachOperationsValue) {
  TOrvanteArchive archive(nullptr);
  // The expected values and the default arguments hold only for a disconnected archive, so the
  // test stops here otherwise.
  ASSERT_FALSE(archive.Connected());
  const std::vector<std::string> results = Walker::CallAll(archive);
  // Guards the indexing by number in the loop below.
  ASSERT_EQ(results.size(), std::size(kOperations));
  for (const Expected& op : kOperations) {
    // For a "-" row both sides are the placeholder, so the comparison passes without saying
    // anything about that operation.
    EXPECT_EQ(results[op.number - 1], op.value) << op.number << " " << op.name;
  }
  // After the whole walk the archive must still be disconnected and unmodified. For the setters
  // that return void this is the one visible check that they had no effect.
  EXPECT_FALSE(archive.Connected());
  EXPECT_FALSE(archive.Modified());
}

}  // namespace
