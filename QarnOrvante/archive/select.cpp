// The select statement: single-table results that refer to their table's
// rows, and joined results that hold copies.
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "QarnBase/compact_blanks.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/statement_list.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

const char* const kSelect = "select ";
const char* const kFrom = "from ";
const char* const kWhere = "where ";
const char* const kOrderBy = "order by ";
const char* const kHaving = "having ";

clsString Trimmed(clsString text) {
  text.Trim();
  return text;
}

// The first blank-separated word and the rest after it.
clsString FirstWord(const clsString& text, clsString* rest = nullptr) {
  const int blank = text.Find(' ');
  if (blank < 0) {
    if (rest) *rest = clsString();
    return text;
  }
  if (rest) *rest = Trimmed(text.Mid(blank + 1));
  return text.Left(blank);
}

// What a join keeps for each key pair besides its text: the two lists of
// names and the two columns it is compared in.
constexpr long long kJoinKeyBytes = 2 * static_cast<long long>(sizeof(clsString) + sizeof(int));

// An absent clause.
const clsString kNothing;

bool IsJoinWord(const clsString& word) {
  const clsString lower = word.Lower();
  return lower.Compare("left") == 0 || lower.Compare("right") == 0 || lower.Compare("inner") == 0;
}

}  // namespace

void clsRowSet::SplitSelect(clsString& sql, clsStrings& clauses) const {
  // Each pass goes over the whole text, under the caller's lock as the rows
  // are: the budget is spent after each, so that a statement of megabytes
  // gives way (or stops) while it is read. Quoted stretches, where a long
  // statement's bytes mostly are, are passed over in single searches. The
  // text is compacted and its clauses trimmed where they stand: the clauses
  // are the one copy of it made here.
  qarnbase::CompactBlanksInPlace(sql);
  if (archive_) archive_->Spend(0, 0);
  qarnbase::clsCStrings keywords;
  for (const char* keyword : {kSelect, kFrom, kWhere, kOrderBy, kHaving})
    keywords.AddCopy(clsString(keyword));
  clauses.Clear(true);
  sql.SplitByKeywords(keywords, clauses);
  if (archive_) archive_->Spend(0, 0);
  for (int i = 0; i < clauses.Count(); ++i) {
    if (clsString* clause = clauses.GetItem(i)) clause->Trim();
    if (archive_) archive_->Spend(0, 0);
  }
}

int clsRowSet::Select(clsString sql, bool deleteMode, bool firstOnly) {
  try {
    clsStrings clauses;
    SplitSelect(sql, clauses);
    query_ = std::move(sql);
    if (clauses.Count() < 2) return Fail("a select names its fields and its table: select FIELDS from TABLE");
    clsString joins;
    const clsString first = FirstWord(clauses.GetValue(kFrom), &joins);
    if (const clsRowSet* table = archive_ ? archive_->FindRowSet(first) : nullptr;
        table && !table->GetTableInfo().ExternalDB.IsEmpty())
      joins = clsString();
    if (joins.IsEmpty()) return SelectTable(clauses, deleteMode, firstOnly);

    const clsString where = clauses.GetValue(kWhere);
    const clsString orderBy = clauses.GetValue(kOrderBy);
    const clsString having = clauses.GetValue(kHaving);
    const clsString selectList = clauses.GetValue(kSelect);
    clsStrings firstClauses;
    firstClauses.AddValue(kSelect, selectList);
    firstClauses.AddValue(kFrom, first);
    if (!having.IsEmpty()) firstClauses.AddValue(kWhere, having);
    // The joins run even when the first table gave no rows: a right join
    // keeps its right-hand rows.
    if (SelectTable(firstClauses, /*deleteMode=*/false, /*firstOnly=*/false) < 0) return -1;
    clsString prefix = first;
    prefix.Append(".");
    info_.AddFieldPrefix(prefix);

    // The join's words are read one at a time, as a list is: each key
    // pair is kept in the key lists and in the join's columns.
    clsStatementList words(joins, archive_, kJoinKeyBytes, clsStatementList::enCut::kBlanks);
    clsString word;
    auto advance = [&] {
      if (!words.Next(word)) return false;
      word.Trim();
      return true;
    };
    bool more = advance();
    while (more) {
      if (!IsJoinWord(word)) {
        more = advance();
        continue;
      }
      const clsString kindWord = word.Lower();
      const int kind = kindWord[0] == 'l' ? 1 : kindWord[0] == 'r' ? 2 : 3;
      more = advance();
      if (more && word.Lower().Compare("join") == 0) more = advance();
      clsString table;
      if (more) {
        table = word;
        more = advance();
      }
      if (!more || word.Lower().Compare("on") != 0) {
        Clear();
        Fail("a join reads: JOIN TABLE on FIELD=FIELD");
        return -3;
      }
      clsString left, right;
      for (more = advance(); more && !IsJoinWord(word); more = advance()) {
        if (word.Find('=') < 0) continue;
        if (!left.IsEmpty()) {
          left.Append(",");
          right.Append(",");
        }
        left.Append(word.BeforeFirst('='));
        right.Append(word.AfterFirst('=', /*emptyIfAbsent=*/true));
      }
      if (Join(kind, selectList, left, right, table) < 0) {
        Clear();
        return failure_.IsEmpty() ? Fail("the join with " + table + " failed") : -1;
      }
    }
    if (!where.IsEmpty() && Filter(where, /*deleteMode=*/false, /*firstOnly=*/false, /*inPlace=*/true) == 0)
      return Fail("the condition cannot be evaluated: " + where);
    if (!Sort(orderBy)) return Fail("the rows cannot be ordered by " + orderBy);
    return GetRowCount();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

int clsRowSet::SelectTable(const clsStrings& clauses, bool deleteMode, bool firstOnly) {
  Clear();
  const clsString name = FirstWord(clauses.GetValue(kFrom));
  // The list and the condition are read where they stand: each may be
  // megabytes.
  const clsString* const listed = clauses.Find(kSelect);
  const clsString* const condition = clauses.Find(kWhere);
  const clsString& where = condition ? *condition : kNothing;
  const clsString orderBy = clauses.GetValue(kOrderBy);
  if (!orderBy.IsEmpty()) firstOnly = false;

  clsRowSet* table = archive_ ? archive_->FindRowSetFor(name) : nullptr;
  if (!table || table == this) return Fail("the archive has no table " + name);
  const bool all = listed && listed->Compare("*") == 0;
  const clsString every = all ? table->GetFields() : clsString();
  const clsString& selectList = all ? every : listed ? *listed : kNothing;
  // The table's name before a column goes, item by item (a list of
  // megabytes is not passed over once more for it).
  clsString qualifier = table->GetName();
  qualifier.Append(".");

  // The one place a result's columns are taken: the description is built
  // as the list is read, each column charged to the statement's budget
  // with what it is kept in (a list of megabytes names millions).
  info_.owner = this;
  info_.OrderBy = orderBy;
  clsCInts map;
  clsStatementList items(selectList, archive_, kColumnBytes);
  for (clsString read; items.Next(read);) {
    read.ReplaceInPlace(qualifier, clsString());
    clsString item = Trimmed(read);
    if (item.Length() >= 10 && item.Left(10).Lower().Compare("count(*)as") == 0)
      item = Trimmed(item.AfterFirst(' ', /*emptyIfAbsent=*/true));
    const clsString column = Trimmed(item.BeforeFirst('['));
    int element = 0;
    if (item.Find('[') >= 0) {
      int at = 0;
      element = item.Between('[', ']', at).ToInt();
    }
    const int index = table->GetFieldIndex(column);
    // A function over the rows (count(*), sum(x)) is no field of any table:
    // the reason is the dialect, not the table.
    if (index < 0 && column.Find('(') >= 0)
      return Fail(
          "a select lists fields only: " + column +
          " is not supported (the dialect has no functions over rows such as count, sum, min or max)");
    if (index < 0) return Fail("the table " + name + " has no field " + column);
    const clsString field = table->GetFieldName(index);
    info_.Fields.AddValue(field, field);
    info_.FieldTypes.Append(table->GetFieldType(index));
    map.AddCopy(table->GetRootColumn(index));
    arrayIndexes_.AddCopy(element);
  }
  clsRowSet* root = table->GetRoot();
  if (!SetParent(root, map)) return Fail("the result cannot stand over the table " + name);

  // An ordered select sorts the table's rows first and references them in
  // order; a linked table fills the rows itself and is sorted after.
  std::vector<clsRow*> selected;
  const bool ordered = !orderBy.IsEmpty() && !deleteMode;
  const unsigned epoch = clsRow::DeletionEpoch();
  if (archive_) archive_->Spend(0, 0);
  if (FilterSource(table, where, deleteMode, firstOnly, /*inPlace=*/false, ordered ? &selected : nullptr) ==
      0)
    return Fail("the condition cannot be evaluated: " + where);
  if (!selected.empty()) {
    if (!AddOrdered(orderBy, selected)) return Fail("the rows cannot be ordered by " + orderBy);
    // The select took only rows not deleted, and ordering them deleted
    // none: the first delete through the result drops its row alone, as in
    // a result in the table's order.
    if (clsRow::DeletionEpoch() == epoch) drop_ = clsDropState{true, epoch, slotChanges_, -1};
  } else if (rows_.Count() > 0 && !Sort(orderBy)) {
    return Fail("the rows cannot be ordered by " + orderBy);
  }
  // Lookups load their pairs on first use, so a result nobody asks costs
  // only the parsing of the link texts.
  BuildLinkedFields();
  CheckInvariants();
  return GetRowCount();
}

int clsRowSet::SelectOdbc(clsRowSet* table, const clsString& where) {
  ++slotChanges_;
  rows_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  cursor_ = kBeforeFirst;
  if (!archive_ || !table) return -1;
  // The rows are copies of what the link sends: the linked table itself
  // holds none to refer to.
  clsStrings names;
  for (int c = 0; c < GetColCount(); ++c) names.Add(GetFieldName(c));
  std::vector<clsRow*> rows;
  struct Owner {
    std::vector<clsRow*>& rows;
    ~Owner() {
      for (clsRow* row : rows) delete row;
    }
  } owner{rows};
  const bool ok = SelectLinkedRows(*archive_, *table, names, query_, where, [&](const clsCStrings& values) {
    auto row = std::make_unique<clsRowData>(this, true);
    for (int c = 0; c < values.Count() && c < GetColCount(); ++c) row->SetField(c, values.GetValue(c), 0);
    rows.push_back(row.release());
  });
  if (!ok) return -1;
  // The set holds values, not references: like a joined result it is no
  // longer a view of its table, so sorting and writing use its own columns.
  parent_ = nullptr;
  columnMap_.Clear();
  ReplaceRows(rows);
  rows.clear();
  return GetRowCount();
}

int clsRowSet::Join(int kind, const clsString& selectList, const clsString& leftFields,
                    const clsString& rightFields, const clsString& table) {
  if (!archive_) return Fail("a join needs an archive");
  // The key lists are read as lists, a key at a time (a join may name
  // millions): counted first, and looked up once the columns are known.
  auto count = [&](const clsString& keys) {
    clsStatementList items(keys, archive_, 0);
    long long n = 0;
    for (clsString key; items.Next(key);) ++n;
    return n;
  };
  if (count(leftFields) != count(rightFields))
    return Fail("the join with " + table + " has not as many keys on each side: on FIELD=FIELD,...");
  if (!Sort(leftFields)) return Fail("the rows cannot be ordered by the join's keys " + leftFields);

  clsString qualifier = table;
  qualifier.Append(".");
  clsString query = "select ";
  query.Append(selectList.Replace(qualifier, clsString()));
  query.Append(" from ");
  query.Append(table);
  query.Append(" order by ");
  query.Append(rightFields.Replace(qualifier, clsString()));
  const int index = archive_->SqlQuery(query, 0, clsString());
  clsRowSet* right = archive_->GetQuery(index);
  if (!right) return Fail("the join's table cannot be read: " + archive_->GetLastFailure());
  struct Closer {
    clsArchivio* archive;
    int index;
    ~Closer() { archive->SqlClose(index); }
  } closer{archive_, index};
  right->info_.AddFieldPrefix(qualifier);

  const int leftCount = GetColCount();
  for (int c = 0; c < right->GetColCount(); ++c)
    if (info_.AddField(right->GetFieldName(c), right->GetFieldType(c)) < 0)
      return Fail("the join cannot add the field " + right->GetFieldName(c));
  // The left keys are looked up once the right columns are in the
  // description: a set without columns of its own (the new result of
  // clsArchivio::SqlJoin) keys on the right table's prefixed names. A left
  // row has no field there and compares as empty.
  std::vector<int> leftColumns, rightColumns;
  clsStatementList leftKeys(leftFields, archive_, static_cast<long long>(sizeof(int)));
  clsStatementList rightKeys(rightFields, archive_, static_cast<long long>(sizeof(int)));
  for (clsString leftKey, rightKey; leftKeys.Next(leftKey) && rightKeys.Next(rightKey);) {
    leftColumns.push_back(GetFieldIndex(leftKey.Trim()));
    rightColumns.push_back(right->GetFieldIndex(rightKey.Trim()));
    if (leftColumns.back() < 0) return Fail("the join's left side has no field " + leftKey);
    if (rightColumns.back() < 0) return Fail("the table " + table + " has no field " + rightKey);
  }

  std::vector<clsRow*> lefts, rights;
  for (int i = 0; i < rows_.Count(); ++i)
    if (clsRow* row = rows_.GetItem(i)) lefts.push_back(row);
  for (int i = 0; i < right->GetRowCount(); ++i)
    if (clsRow* row = right->GetRow(i)) rights.push_back(row);
  // A comparison may go through every key (a join may name millions): the
  // keys it may compare count toward the next look at the budget.
  clsBudgetSteps compared(archive_, clsStatementList::kItemsPerLook);
  auto compare = [&](const clsRow* l, const clsRow* r) {
    compared.Add(static_cast<long long>(leftColumns.size()));
    for (size_t k = 0; k < leftColumns.size(); ++k)
      if (const int c = l->CompareField(leftColumns[k], r, rightColumns[k]); c != 0) return c;
    return 0;
  };

  // Joined rows are copies, and a few keys shared by many rows make their
  // count the product of the sides': under a budget each is counted with an
  // estimate of its bytes, taken once per source row.
  const bool counted = archive_->BudgetActive();
  std::vector<long long> leftBytes, rightBytes;
  if (counted) {
    for (const clsRow* l : lefts) leftBytes.push_back(RowBytes(*l));
    for (const clsRow* r : rights) rightBytes.push_back(right->RowBytes(*r));
  }
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<clsRow*> out;
  auto emit = [&](size_t li, size_t ri) {
    if (counted) archive_->Spend(1, (li != kNone ? leftBytes[li] : 0) + (ri != kNone ? rightBytes[ri] : 0));
    auto row = std::make_unique<clsRowData>(this, true);
    if (li != kNone) row->CopyFrom(lefts[li], 0, /*copyId=*/false);
    if (ri != kNone) row->CopyFrom(rights[ri], leftCount, /*copyId=*/false);
    out.push_back(row.release());
  };
  try {
    if (kind == 2) {
      // Each right row meets the group of left rows with its key.
      size_t i = 0;
      for (size_t ri = 0; ri < rights.size(); ++ri) {
        const clsRow* r = rights[ri];
        while (i < lefts.size() && compare(lefts[i], r) < 0) ++i;
        bool matched = false;
        for (size_t k = i; k < lefts.size() && compare(lefts[k], r) == 0; ++k) {
          emit(k, ri);
          matched = true;
        }
        if (!matched) emit(kNone, ri);
      }
    } else {
      size_t j = 0;
      for (size_t li = 0; li < lefts.size(); ++li) {
        const clsRow* l = lefts[li];
        while (j < rights.size() && compare(l, rights[j]) > 0) ++j;
        bool matched = false;
        for (size_t k = j; k < rights.size() && compare(l, rights[k]) == 0; ++k) {
          emit(li, k);
          matched = true;
        }
        if (!matched && kind == 1) emit(li, kNone);
      }
    }
  } catch (...) {
    for (clsRow* row : out) delete row;
    throw;
  }
  // The result holds its own rows now: it is no longer a view of the first
  // table, so new rows and widths stay in the result.
  ++slotChanges_;
  rows_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  parent_ = nullptr;
  columnMap_.Clear();
  while (arrayIndexes_.Count() < GetColCount()) arrayIndexes_.AddCopy(0);
  ReplaceRows(out);
  cursor_ = kBeforeFirst;
  First();
  CheckInvariants();
  return GetRowCount();
}

long long clsRowSet::RowBytes(const clsRow& row) const {
  // A row object with its slots, and a field object per column.
  constexpr long long kRow = 96;
  constexpr long long kField = 48;
  long long bytes = kRow;
  for (int c = 0; c < row.GetColCount(); ++c) {
    bytes += kField;
    const char type = GetFieldType(c);
    if (type == 'T' || type == 't') bytes += row.AsString(c, 0).Length();
  }
  return bytes;
}

int clsRowSet::Reload() {
  cursor_ = kBeforeFirst;
  if (query_.IsEmpty() || query_[0] != 's') return -1;
  try {
    return Select(query_, /*deleteMode=*/false, /*firstOnly=*/false);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace orvante
