// The statements of the SQL dialect beside select: insert, update, delete,
// and the dispatch that normalises a statement and picks its kind.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/datetime.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/compiled_formula.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/archive/statement_list.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/formula/statement_text.h"
#include "QarnOrvante/record/field_text.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

bool BlankOrBreak(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// Whether formula is one value written as it stands: a text in single or
// double quotes (a doubled quote one quote), or a number ('-', digits, '.',
// digits and an exponent). value is then that value as written, which a
// field must take as given, as an insert's: the formula's own result would
// have the number rounded to ten decimals or cut at a fraction.
bool LiteralOf(const clsString& formula, clsString& value) {
  const char* w = formula.Data();
  const int n = formula.Length();
  if (n == 0) return false;
  if (n >= 2 && (w[0] == '\'' || w[0] == '"') && w[n - 1] == w[0]) {
    const char quote = w[0];
    std::string text;
    for (int i = 1; i < n - 1; ++i) {
      if (w[i] == quote) {
        if (i + 1 >= n - 1 || w[i + 1] != quote) return false;
        ++i;
      }
      text += w[i];
    }
    value.Assign(static_cast<int>(text.size()), text.data());
    return true;
  }
  int i = w[0] == '-' ? 1 : 0;
  int digits = 0;
  for (; i < n && std::isdigit(static_cast<unsigned char>(w[i])); ++i) ++digits;
  if (i < n && w[i] == '.')
    for (++i; i < n && std::isdigit(static_cast<unsigned char>(w[i])); ++i) ++digits;
  if (digits == 0) return false;
  if (i < n && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    if (i < n && (w[i] == '-' || w[i] == '+')) ++i;
    const int start = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
    if (i == start) return false;
  }
  if (i != n) return false;
  value = formula;
  return true;
}

// Blanks outside single quotes kept only between two letters or digits,
// line breaks turned into blanks, both ends trimmed. With a reader, a long
// text is cleaned in slices, each ending outside quotes between two bytes
// that are neither blanks nor line breaks, where the clean-up of one slice
// does not depend on the next: the slices joined are the text cleaned
// whole.
clsString Normalised(const clsString& text, clsArchivio* reader = nullptr) {
  clsString out;
  if (!reader || text.Length() <= kStatementReadSlice) {
    out.Assign(text, 7);
    return out;
  }
  const char* data = text.Data();
  const int length = text.Length();
  // The cleaned text is never longer than the text: held at once, it is not
  // moved to a larger buffer slice after slice (a copy of both each time).
  out.Reserve(length + 3);
  clsString slice;
  bool quoted = false;
  for (int from = 0; from < length;) {
    int end = length;
    for (int at = from; at < length; ++at) {
      if (quoted) {
        // No slice ends inside quotes: a quoted stretch (a literal may be
        // megabytes long) is passed over in one search for its end.
        const void* close = std::memchr(data + at, '\'', static_cast<size_t>(length - at));
        if (!close) break;
        at = static_cast<int>(static_cast<const char*>(close) - data);
      } else if (at - from >= kStatementReadSlice && !BlankOrBreak(data[at - 1]) && !BlankOrBreak(data[at])) {
        end = at;
        break;
      }
      if (data[at] == '\'') quoted = !quoted;
    }
    if (from == 0 && end == length) {
      // One slice (a literal of megabytes is never cut): cleaned into the
      // text's own buffer, with no slice beside it.
      out.Assign(length, data, 7);
    } else {
      slice.Assign(end - from, data + from, 7);
      out.Append(slice);
    }
    reader->Spend(0, 0);
    from = end;
  }
  return out;
}

clsString TrimmedText(clsString text) {
  text.Trim();
  return text;
}

// Normalising drops the blank between a clause keyword and a condition that
// starts with a symbol ("where {x}=1" would become "where{x}=1"), and the
// clause would then go unseen: a delete would flag every row. The blank is
// put back after each such keyword that starts a word. The places are found
// in one pass (the budget spent every kStatementReadSlice bytes) and the text is
// built once: rebuilding it at each one would make a long statement
// quadratic.
void KeepClauseBlanks(clsString& text, clsArchivio* reader) {
  std::vector<int> places;
  const char* data = text.Data();
  const int length = text.Length();
  char open = 0;  // the quote of the quoted stretch the search is in
  for (int at = 0; at < length; ++at) {
    if (reader && at > 0 && at % kStatementReadSlice == 0) reader->Spend(0, 0);
    const char c = data[at];
    if (open) {
      if (c == open) open = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      open = c;
      continue;
    }
    for (const std::string_view word : {std::string_view("where"), std::string_view("having")}) {
      const int after = at + static_cast<int>(word.size());
      if (after > length ||
          !qarnbase::AsciiEqualNoCase(data + at, word.data(), static_cast<int>(word.size())))
        continue;
      if (after >= length || (at > 0 && data[at - 1] != ' ')) continue;
      const char next = data[after];
      if (next == ' ' || std::isalnum(static_cast<unsigned char>(next))) continue;
      places.push_back(after);
    }
  }
  if (places.empty()) return;
  clsString out;
  int from = 0;
  for (const int at : places) {
    out.Append(data + from, at - from);
    out.Append(" ");
    from = at;
  }
  out.Append(data + from, length - from);
  text = std::move(out);
}

// The first occurrence of keyword outside quotes at or after from; -1.
int FindKeyword(const clsString& text, const char* keyword, int from) {
  return text.FindUnquoted(clsString(keyword), from);
}

// An insert value: NULL is empty text; surrounding quotes go and doubled
// quotes become one.
clsString InsertValue(const clsString& token) {
  clsString value = TrimmedText(token);
  if (value.Lower().Compare("null") == 0) return clsString();
  const int n = value.Length();
  if (n >= 2 && (value[0] == '\'' || value[0] == '"') && value[n - 1] == value[0]) {
    const char quote = value[0];
    clsString out;
    for (int i = 1; i < n - 1; ++i) {
      out.Append(value[i]);
      if (value[i] == quote && i + 1 < n - 1 && value[i + 1] == quote) ++i;
    }
    return out;
  }
  return value;
}

// Texts one after another in one buffer, with where each ends: the values
// of an insert's rows, millions of them, each a few bytes.
class clsValueTexts {
 public:
  void Add(const clsString& text) {
    if (text.Length() > 0) bytes_.append(text.Data(), static_cast<size_t>(text.Length()));
    if (bytes_.size() > UINT32_MAX) throw std::length_error("the insert's values take more than 4 GB");
    ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  }
  size_t Count() const { return ends_.size(); }
  clsString Get(size_t i) const {
    const uint32_t from = i > 0 ? ends_[i - 1] : 0;
    clsString text;
    text.Assign(static_cast<int>(ends_[i] - from), bytes_.data() + from);
    return text;
  }
  // What the texts from the first'th on take.
  long long BytesFrom(size_t first) const {
    const uint32_t from = first > 0 && first <= ends_.size() ? ends_[first - 1] : 0;
    return static_cast<long long>((ends_.size() - first) * sizeof(uint32_t) + (bytes_.size() - from));
  }

 private:
  std::string bytes_;
  std::deque<uint32_t> ends_;
};

// Runs a statement of an ODBC-attached table on its link, committed: 1 when
// it ran (also when it changed no row), -1 when it failed or there is no
// link.
int RunOnLink(clsArchivio& archive, const clsRowSet& table, const clsString& statement) {
  return PassToLink(archive, table.GetTableInfo().ExternalDB, statement) == kOdbcFailed ? -1 : 1;
}

}  // namespace

int clsSqlRowSet::ExecSql(const clsString& sql, bool firstOnly) {
  if (sql.IsEmpty()) return Fail("the statement is empty");
  // A NUL would end a value where the statement is cut into values (an
  // insert read more values than it was given): refused whole.
  if (const std::string fault = NulFault(sql, "the statement"); !fault.empty()) return Fail(fault.c_str());
  clsString text;
  try {
    // Read under the caller's lock, as the rows are: the reading spends
    // the budget as it goes, and stops where a row would.
    clsArchivio* reader = GetArchive();
    // The statement keeps its cleaned text, a copy of a text that may be 32
    // MiB, a statement's work as its rows are; all but an insert take their
    // clauses from it too (counted below, once its kind is known).
    if (reader && reader->BudgetActive()) reader->Spend(0, sql.Length());
    text = Normalised(sql, reader);
    KeepClauseBlanks(text, reader);
    // The star between blanks again; the keyword keeps its letters, since
    // a reload tells a statement by its first one.
    if (text.Length() >= 7 && text.Left(7).Lower().Compare("select*") == 0)
      text = text.Left(6).Append(" * ").Append(text.Mid(7));
    if (reader) reader->Spend(0, 0);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (text.IsEmpty()) return Fail("the statement is empty");
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (kind != 's' && GetArchive() && GetArchive()->WritesRefused()) return Fail(clsArchivio::kWritesRefused);
  // The clauses, a second copy (a literal's constant and the condition's
  // terms count as read); an insert reads its rows where they stand.
  if (kind != 'i' && GetArchive() && GetArchive()->BudgetActive()) {
    try {
      GetArchive()->Spend(0, sql.Length());
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  switch (kind) {
    case 'd': return Delete(text);
    case 'i': return Insert(text);
    case 's': return Select(std::move(text), /*deleteMode=*/false, firstOnly);
    case 'u': return Update(text);
    default: return Fail("the statements are select, insert, update and delete");
  }
}

bool clsRowSet::PassToOdbc(const clsString& statement, int wordIndex, int& result) {
  if (!archive_) return false;
  int pos = 0;
  clsString word;
  for (int i = 0; i <= wordIndex && pos >= 0; ++i)
    word = statement.GetToken(' ', pos, /*honourQuotes=*/true, /*skipEmpty=*/true);
  word = word.BeforeFirst('(');
  clsRowSet* table = archive_->FindRowSetFor(word);
  if (!table || table == this) return false;
  const clsString& link = table->GetTableInfo().ExternalDB;
  if (link.IsEmpty()) return false;
  parent_ = table;
  ++slotChanges_;
  rows_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  if (!archive_->FindODBC(link)) return false;
  result = RunOnLink(*archive_, *table, statement);
  return true;
}

int clsRowSet::Insert(const clsString& statement) {
  try {
    if (int passed = 0; PassToOdbc(statement, 2, passed)) return passed;
    // insert into T(fields) values(values)[,(values)...]
    static const char* const kForm =
        "an insert reads: insert into TABLE (FIELDS) values (VALUES)[,(VALUES)...]";
    const int into = FindKeyword(statement, "insert into ", 0);
    const int open = into < 0 ? -1 : FindKeyword(statement, "(", into + 12);
    const int close = open < 0 ? -1 : FindKeyword(statement, ")", open + 1);
    const int valuesAt = close < 0 ? -1 : FindKeyword(statement, "values(", close + 1);
    if (valuesAt < 0 || !TrimmedText(statement.Mid(close + 1, valuesAt - close - 1)).IsEmpty())
      return Fail(kForm);
    const clsString table = TrimmedText(statement.Mid(into + 12, open - into - 12));
    const clsString fields = statement.Mid(open + 1, close - open - 1);
    // Each row's values up to its ")"; only a further "(" may follow a ",":
    // text left over would be a row or a statement silently not run. One
    // pass over the statement, whatever the number of rows: a long insert
    // must cost what its size does, and under a budget each row counts
    // (with the bytes kept for it) as it is read.
    const char* text = statement.Data();
    const int length = statement.Length();
    auto skipBlanks = [&](int at) {
      while (at < length && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
      return at;
    };
    // Each row's values are kept as where they stand, and cleaned as they
    // are read; kept in blocks, never moved to a larger array.
    std::deque<std::pair<int, int>> rows;
    for (int at = valuesAt + 7;;) {
      const int end = FindKeyword(statement, ")", at);
      if (end < 0) return Fail("the values are not closed with \")\"");
      rows.emplace_back(at, end);
      if (archive_) archive_->Spend(1, static_cast<long long>(sizeof(rows.back())));
      const int after = skipBlanks(end + 1);
      if (after >= length) break;
      const int next = text[after] == ',' ? skipBlanks(after + 1) : length;
      if (next >= length || text[next] != '(')
        return Fail("the insert ends after its values, not with: " + TrimmedText(statement.Mid(after)));
      at = next + 1;
    }
    // What the rows will keep until they are added (each value's text and
    // where it ends, each row's place) and make in the table is held now:
    // a statement that could never fit stops before its work is made.
    if (archive_ && archive_->BudgetActive()) {
      long long texts = 0;
      for (const auto& [from, to] : rows) texts += to - from;
      archive_->ExpectBytes(
          ExpectedInsertBytes(table, Normalised(fields), static_cast<long long>(rows.size()), texts));
    }
    // Each row's values as one copy, cleaned as the statement was.
    clsString read;
    return InsertRows(table, Normalised(fields), rows.size(), [&](size_t r) -> const clsString& {
      read.Assign(rows[r].second - rows[r].first, text + rows[r].first, 7);
      return read;
    });
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

int clsRowSet::Insert(const clsString& tableName, const clsString& fieldList, const clsString& valueList) {
  try {
    return InsertRows(tableName, fieldList, 1, [&](size_t) -> const clsString& { return valueList; });
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

long long clsRowSet::ExpectedInsertBytes(const clsString& tableName, const clsString& fields, long long rows,
                                         long long texts) {
  clsRowSet* table = archive_ ? archive_->FindRowSetFor(TrimmedText(tableName)) : nullptr;
  if (!table || table == this || rows <= 0) return 0;
  clsRowSet* root = table->GetRoot();
  long long width = 1;
  if (fields.IsEmpty()) {
    width = std::max(1, root->GetColCount());
  } else {
    for (int i = 0; i < fields.Length(); ++i) width += fields[i] == ',';
  }
  const long long values = texts + rows * width * static_cast<long long>(sizeof(uint32_t));
  return values + rows * 2 * static_cast<long long>(sizeof(int));
}

int clsRowSet::InsertRows(const clsString& tableName, const clsString& fieldList, const size_t rowCount,
                          const std::function<const clsString&(size_t)>& valueLists) {
  clsRowSet* table = archive_ ? archive_->FindRowSetFor(TrimmedText(tableName)) : nullptr;
  if (!table || table == this) return Fail("the archive has no table " + TrimmedText(tableName));
  const clsString fields = fieldList.IsEmpty() ? table->GetFields() : fieldList;
  // An ODBC-attached table takes the rows through its link.
  if (!table->GetTableInfo().ExternalDB.IsEmpty()) {
    clsString statement("insert into ");
    statement.Append(TrimmedText(tableName)).Append("(").Append(fields).Append(") values");
    for (size_t r = 0; r < rowCount; ++r) statement.Append(r ? ",(" : "(").Append(valueLists(r)).Append(")");
    return RunOnLink(*archive_, *table, statement);
  }
  clsRowSet* root = table->GetRoot();
  // Every name and every row is checked before the first row is added: a
  // statement adds all its rows or none.
  constexpr int kRowId = -2;
  // A row may name a column any number of times: its values are read and
  // set with the budget looked at as often as a list's items.
  clsBudgetSteps valueSteps(archive_, clsStatementList::kItemsPerLook);
  std::vector<int> columns;
  clsStatementList names(fields, archive_, static_cast<long long>(sizeof(int)));
  for (clsString read; names.Next(read);) {
    const clsString name = TrimmedText(read);
    const int column = name.Lower().Compare("dummyrowid") == 0 ? kRowId : root->GetFieldIndex(name);
    if (column == -1) return Fail("the table " + TrimmedText(tableName) + " has no field " + name);
    columns.push_back(column);
  }
  // Every row's values, columns.size() a row, as the field takes them,
  // one after another in one text with where each ends: a statement may
  // carry millions of rows or a row millions of values, and a text object
  // of its own for each took many times the statement's memory (the budget
  // counts what is kept). Values past the fields are a mistake told below:
  // they are counted, not kept.
  clsValueTexts values;
  const size_t width = columns.size();
  for (size_t r = 0; r < rowCount; ++r) {
    const clsString& valueList = valueLists(r);
    const size_t first = values.Count();
    // The field's reader would skip what it does not understand: it gets
    // the value given, or the statement stops with the reason (once the
    // row's values are counted, which is told first).
    std::string unread;
    auto keep = [&](size_t k, const clsString& given) {
      valueSteps.Add();
      if (columns[k] == kRowId) return values.Add(given);
      clsFieldText read = ReadFieldText(root->GetFieldType(columns[k]), given, /*literal=*/true);
      if (!read.why.empty() && unread.empty()) {
        unread = read.why + " for the field " + std::string(root->GetFieldName(columns[k]).c_str());
        if (rowCount > 1) unread += " in the insert's row " + std::to_string(r + 1);
      }
      values.Add(read.text);
    };
    // An item is read and gone: what stays of it is its value's text,
    // counted below; the budget is looked at as the items are read.
    size_t given = 0;
    clsStatementList items(valueList, /*reader=*/nullptr, 0);
    for (clsString read; !valueList.IsEmpty() && items.Next(read); ++given) {
      if (given < width && unread.empty())
        keep(given, InsertValue(read));
      else
        valueSteps.Add();
    }
    // Without a list of fields, the ones left over stay empty; a value
    // beyond the fields, or a field named without its value, is a mistake.
    if (given > width || (given < width && !fieldList.IsEmpty())) {
      std::string why =
          "the insert gives " + std::to_string(given) + " values for " + std::to_string(width) + " fields";
      if (rowCount > 1) why += " in its row " + std::to_string(r + 1);
      return Fail(why.c_str());
    }
    for (size_t k = values.Count() - first; k < width && unread.empty(); ++k) keep(k, clsString());
    if (!unread.empty()) return Fail(unread.c_str());
    if (archive_) archive_->Spend(0, values.BytesFrom(first));
  }
  // Where each row went in the table, for taking them back.
  std::vector<int> added;
  added.reserve(rowCount);
  // The rows made count as the statement's work: what the table's rows
  // took of its arena meanwhile (the archive's once the statement is done),
  // and each row's place until it ends.
  const bool counted = archive_ && archive_->BudgetActive();
  long long arenaCharged = counted ? static_cast<long long>(root->RowArena()->HeldBytes()) : 0;
  try {
    for (size_t first = 0; first < values.Count(); first += width) {
      if (counted) {
        const long long arena = static_cast<long long>(root->RowArena()->HeldBytes());
        archive_->SpendKept(std::max(0LL, arena - arenaCharged));
        archive_->Spend(0, static_cast<long long>(sizeof(int)));
        arenaCharged = std::max(arena, arenaCharged);
      } else if (archive_) {
        archive_->Spend(0, 0);
      }
      clsRowData* row = table->NewRow();
      if (!row) throw std::bad_alloc();
      added.push_back(root->cursor_);
      for (size_t k = 0; k < width; ++k) {
        valueSteps.Add();
        const clsString value = values.Get(first + k);
        if (columns[k] != kRowId) {
          row->SetField(columns[k], value, 0);
          continue;
        }
        // Ids are positive: a negative one would raise the counter past its
        // top and be read back from the file as damage.
        if (const int id = value.ToInt(); id > 0) row->SetRowId(id);
      }
    }
  } catch (const std::exception& e) {
    // The rows added before the failure go again, at once.
    root->RemoveRows(added);
    return Fail(e.what());
  }
  if (archive_) archive_->SetModified();
  return 1;
}

int clsRowSet::Update(const clsString& statement) {
  try {
    if (int passed = 0; PassToOdbc(statement, 1, passed)) return passed;
    const int updateAt = FindKeyword(statement, "update ", 0);
    const int setAt = updateAt < 0 ? -1 : FindKeyword(statement, "set ", updateAt + 7);
    if (setAt < 0) return Fail("an update reads: update TABLE set FIELD=FORMULA,... [where CONDITION]");
    const clsString tableName = TrimmedText(statement.Mid(updateAt + 7, setAt - updateAt - 7));
    // The where and order by clauses may come in either order: a condition
    // must never be lost to the clause before it.
    const int body = setAt + 4;
    const int whereAt = FindKeyword(statement, "where ", body);
    const int orderAt = FindKeyword(statement, "order by ", body);
    auto clauseEnd = [&](int at) {
      int end = statement.Length();
      if (whereAt > at && whereAt < end) end = whereAt;
      if (orderAt > at && orderAt < end) end = orderAt;
      return end;
    };
    const clsString assignments = TrimmedText(statement.Mid(body, clauseEnd(body - 1) - body));
    const clsString condition =
        whereAt < 0 ? clsString() : TrimmedText(statement.Mid(whereAt + 6, clauseEnd(whereAt) - whereAt - 6));
    const clsString ordering =
        orderAt < 0 ? clsString() : TrimmedText(statement.Mid(orderAt + 9, clauseEnd(orderAt) - orderAt - 9));
    if (archive_) archive_->Spend(0, 0);

    clsRowSet* table = archive_ ? archive_->FindRowSetFor(tableName) : nullptr;
    if (!table || table == this) return Fail("the archive has no table " + tableName);
    if (!table->GetTableInfo().ExternalDB.IsEmpty()) {
      clsString linked("update ");
      linked.Append(tableName).Append(" set ").Append(assignments);
      if (!condition.IsEmpty()) linked.Append(" where ").Append(condition);
      return RunOnLink(*archive_, *table, linked);
    }
    clsUser* user = archive_->GetCurrentUser();
    if (!user) return Fail("the archive has no session to compute the update in");
    // The assignments of a ZSYSODBC row carry connection texts, passwords
    // among them: the formula log does not see them.
    struct RestoreLog {
      clsArchivio* archive;
      int mask;
      ~RestoreLog() { archive->SetDebugLog(mask); }
    } restoreLog{archive_, archive_->GetDebugLog()};
    if (table->GetRoot() == archive_->FindRowSet("ZSYSODBC"))
      archive_->SetDebugLog(restoreLog.mask & ~clsArchivio::kLogFormulas);

    clsStrings clauses;
    clauses.AddValue("select ", clsString("*"));
    clauses.AddValue("from ", tableName);
    if (!condition.IsEmpty()) clauses.AddValue("where ", condition);
    if (!ordering.IsEmpty()) clauses.AddValue("order by ", ordering);
    if (SelectTable(clauses, /*deleteMode=*/false, /*firstOnly=*/false) < 0) return -1;

    // An assignment is kept with its compiled formula, and a row's values
    // are computed before any is written.
    clsAssignments pairs;
    clsStatementList items(assignments, archive_,
                           static_cast<long long>(sizeof(clsAssignment) + sizeof(clsCompiledFormula)),
                           clsStatementList::enCut::kCommasOutsideParentheses);
    for (clsString item; items.Next(item);) {
      const int eq = item.Find('=');
      if (eq < 0) return Fail("an assignment reads FIELD=FORMULA, not " + TrimmedText(item));
      clsAssignment a{TrimmedText(item.Left(eq)), TrimmedText(item.Mid(eq + 1)), -1, false, clsString()};
      a.column = GetFieldIndex(a.name);
      // A name the table lacks would be computed and written nowhere.
      if (a.column < 0) return Fail("the table " + tableName + " has no field " + a.name);
      // (A session's substitutions may turn a text into another: its
      // formulas are computed.)
      if (clsString value; user->GetSubstitutions().Count() == 0 && LiteralOf(a.formula, value)) {
        clsFieldText read = ReadFieldText(GetFieldType(a.column), value, /*literal=*/true);
        if (!read.why.empty())
          return Fail(clsString((read.why + " for the field " + std::string(a.name.c_str())).c_str()));
        a.literal = true;
        a.stored = std::move(read.text);
      }
      pairs.push_back(a);
    }
    if (pairs.empty()) return Fail("an update assigns at least one field: update TABLE set FIELD=FORMULA");

    const std::vector<char> written = WrittenAssignments(pairs);
    if (std::string refused; UpdateCompiled(pairs, written, *user, refused))
      return refused.empty() ? GetRowCount() : Fail(clsString(refused.c_str()));

    // Every formula is computed before any row changes: a formula that fails
    // leaves the table as it was. The writes are kept in blocks, as the
    // assignments are.
    struct Write {
      int row;
      int column;
      clsString text;
    };
    std::deque<Write> writes;
    for (int row = cursor_ < 0 ? 0 : cursor_; row >= 0 && !Eof(); row = Next()) {
      if (!GetRow(row)) continue;
      // Under a budget each row written counts, with the bytes kept for it
      // until the writes (and the time, looked at on every row).
      archive_->Spend(1, 0);
      AddVariables(clsString(), row);
      for (size_t k = 0; k < pairs.size(); ++k) {
        const clsAssignment& a = pairs[k];
        clsString text;
        if (user->Solve(a.formula, text, /*substitute=*/true, /*newState=*/true) != 0) {
          clsString error;
          user->GetError(error);
          return Fail("the formula of " + a.name + " cannot be computed: " + error);
        }
        // A formula's result, which a whole field takes as its whole part
        // (a value written as it stands was read as given); the session's
        // variable keeps the result itself.
        clsString stored = a.literal ? a.stored : text;
        if (a.column >= 0 && !a.literal) {
          clsFieldText read = ReadFieldText(GetFieldType(a.column), text, /*literal=*/false);
          if (!read.why.empty())
            return Fail(clsString((read.why + " for the field " + std::string(a.name.c_str())).c_str()));
          stored = std::move(read.text);
        }
        user->AddVariable2(a.name, clsOperando(text));
        if (!written[k]) {
          archive_->Spend(0, 0);
          continue;
        }
        archive_->Spend(0, static_cast<long long>(sizeof(Write)) + stored.Length());
        writes.push_back({row, a.column, stored});
      }
    }
    for (const Write& w : writes)
      if (w.column >= 0) SetTextField(w.column, w.text, w.row, GetFieldArrayIndex(w.column));
    if (!writes.empty()) archive_->SetModified();
    return GetRowCount();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

std::vector<char> clsRowSet::WrittenAssignments(const clsAssignments& pairs) const {
  std::vector<char> written(pairs.size());
  std::vector<char> seen(static_cast<size_t>(std::max(GetColCount(), 0)));
  clsBudgetSteps steps(archive_, clsStatementList::kItemsPerLook);
  for (size_t k = pairs.size(); k-- > 0;) {
    steps.Add();
    const int column = pairs[k].column;
    if (column < 0 || column >= GetColCount() || seen[static_cast<size_t>(column)]) continue;
    seen[static_cast<size_t>(column)] = 1;
    written[k] = 1;
  }
  return written;
}

bool clsRowSet::UpdateCompiled(const clsAssignments& pairs, const std::vector<char>& written, clsUser& user,
                               std::string& refused) {
  // Where a formula run through the session would do more than compute its
  // value, it runs there: the formula log records each one, a smart
  // expression or a substitution may change its result, a nested run spends
  // the work budget by each formula, and a bound level reads another row.
  if (!archive_ || (archive_->GetDebugLog() & clsArchivio::kLogFormulas) || user.GetSmartExpression() ||
      user.GetSubstitutions().Count() > 0 || user.IsRunning() || user.GetDepth() != 0 || !user.GetArchive())
    return false;
  const clsVariabili* level = user.GetVariables(user.GetLevel());
  if (!level || level->GetRowSet()) return false;
  // A later formula that names an earlier assignment reads its new value.
  // A list of millions of assignments is compiled, and each row computed,
  // with the budget looked at every kItemsPerLook formulas, as its reading
  // did.
  clsBudgetSteps steps(archive_, clsStatementList::kItemsPerLook);
  std::deque<clsCompiledFormula> formulas(pairs.size());
  std::unordered_set<std::string> assigned;
  for (size_t k = 0; k < pairs.size(); ++k) {
    steps.Add();
    if (!formulas[k].Compile(pairs[k].formula, *this, assigned)) return false;
    assigned.insert(pairs[k].name.Lower().c_str());
  }

  const int start = cursor_ < 0 ? 0 : cursor_;
  int last = -1;
  for (int i = rows_.Count() - 1; i >= start && last < 0; --i)
    if (GetRow(i)) last = i;
  if (last < 0) return true;
  // Every value is computed before the first write, each row counted under
  // a budget as it is: a budget passed leaves the table as it was, and while
  // the statement stands aside the others read the table unchanged. A
  // compiled formula never reads a column assigned before it, so the values
  // are those of writing row by row.
  std::vector<int> targets;
  std::vector<double> values;
  for (int row = start; row >= 0 && !Eof(); row = Next()) {
    if (!GetRow(row)) continue;
    archive_->Spend(1, static_cast<long long>(pairs.size() * sizeof(double) + sizeof(int)));
    targets.push_back(row);
    for (size_t k = 0; k < formulas.size(); ++k) {
      steps.Add();
      values.push_back(formulas[k].Evaluate(*this, row));
    }
  }
  // Each written target's element and whether it holds whole numbers, read
  // once.
  std::vector<int> elements(pairs.size());
  std::vector<bool> whole(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) {
    steps.Add();
    if (!written[k]) continue;
    elements[k] = GetFieldArrayIndex(pairs[k].column);
    whole[k] = GetFieldType(pairs[k].column) == 'L';
  }
  // A whole number in range is the value an 'L' field reads from the
  // formula's text; anything else goes through that text, which must be
  // one its field takes, before any row changes.
  auto fast = [&](size_t k, double value) {
    return whole[k] && value >= INT32_MIN && value <= INT32_MAX &&
           value == static_cast<double>(static_cast<int>(value));
  };
  for (size_t v = 0; v < values.size(); ++v) {
    const size_t k = v % pairs.size();
    if (!written[k] || pairs[k].literal || fast(k, values[v])) continue;
    steps.Add();
    const clsFieldText read =
        ReadFieldText(GetFieldType(pairs[k].column), FormulaNumberText(values[v]), /*literal=*/false);
    if (!read.why.empty()) {
      refused = read.why + " for the field " + std::string(pairs[k].name.c_str());
      return true;
    }
  }
  // The session is left as the formulas would leave it: the last row's
  // values as variables, each assigned name holding its last result. The
  // row's values are read, and the variables set, before any row changes:
  // nothing after the first write looks at the budget, which may stop the
  // statement.
  AddVariables(clsString(), last);
  const bool lastComputed = !targets.empty() && targets.back() == last;
  const double* lastValues = lastComputed ? values.data() + values.size() - pairs.size() : nullptr;
  for (size_t k = 0; k < pairs.size(); ++k) {
    steps.Add();
    user.AddVariable2(pairs[k].name, clsOperando(FormulaNumberText(lastValues ? lastValues[k] : 0.0)));
  }
  const double* value = values.data();
  for (const int row : targets) {
    for (size_t k = 0; k < pairs.size(); ++k, ++value) {
      const int column = pairs[k].column;
      if (!written[k]) continue;
      const int element = elements[k];
      if (pairs[k].literal)
        SetTextField(column, pairs[k].stored, row, element);
      else if (fast(k, *value))
        SetIntField(column, static_cast<int>(*value), row, element);
      else
        SetTextField(column,
                     ReadFieldText(GetFieldType(column), FormulaNumberText(*value), /*literal=*/false).text,
                     row, element);
    }
  }
  archive_->SetModified();
  return true;
}

int clsRowSet::Delete(const clsString& statement) {
  try {
    if (int passed = 0; PassToOdbc(statement, 2, passed)) return passed;
    clsString text = statement;
    if (text.Length() >= 12 && text.Left(12).Lower().Compare("delete from ") == 0)
      text = clsString("select * from ").Append(text.Mid(12));
    const int result = Select(std::move(text), /*deleteMode=*/true, /*firstOnly=*/false);
    if (result >= 0 && archive_) archive_->SetModified();
    return result;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace orvante
