// Table lookup and archive search functions: FT FTY FMIN FMAX FINTER FGET
// FGETX FGETF FGETV FLIST FSEARCH FTSEARCH FRCOUNT.
//
// The lookups build a statement of the archive's dialect and run it as a
// query of the current session. Formulas come from archives and remote
// peers, so what they splice into a statement is held in check: every value
// is written as a quoted literal, and a table or field name must name an
// existing table or one of its fields before anything runs. The '?' form of
// the table name gives the statement text instead and runs nothing.
#include <cmath>
#include <limits>

#include "QarnBase/strings.h"
#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"
#include "QarnOrvante/formula/statement_text.h"
#include "QarnOrvante/record/tfield.h"

namespace orvante {

namespace {

// The argument counts each query function accepts.
bool CountAccepted(int code, int n) {
  if (code == fnFLIST) return n == 4 || n == 7;
  if (n == 2 || n == 3) return true;
  switch (code) {
    case fnFGET: return n >= 1;
    case fnFGETX:
    case fnFGETF: return n >= 3;
    case fnFGETV: return n >= 2;
    case fnFTY: return n == 3 || n == 4;
    default: return false;
  }
}

// One call of a query function: its table, its mode and the statement it
// builds.
struct clsLookup {
  clsCall& call;
  clsFormulaHost* archive = nullptr;
  clsString tableName;
  bool statementOnly = false;
  // The table; null in the '?' form, where nothing is checked or run.
  clsFormulaTable* table = nullptr;
  clsTextBuilder sql;

  explicit clsLookup(clsCall& c) : call(c), archive(c.Parser.GetArchive()) {}

  clsString Text(int i) { return i <= call.Count ? call.Arg(i).GetText() : clsString(); }

  // Steps 1 to 3 of every query function, and the table check: false for a
  // soft failure.
  bool Begin() {
    const int n = call.Count;
    if (!CountAccepted(call.Entry.Code, n)) return false;
    tableName = Text(1);
    if (!tableName.IsEmpty() && tableName[tableName.Length() - 1] == '?') {
      tableName = tableName.Left(tableName.Length() - 1);
      statementOnly = true;
    }
    if (tableName.IsEmpty()) return false;
    if (n >= 2 && call.Arg(2).IsError()) return false;
    if (n == 3 && call.Arg(3).IsError()) return false;
    if (n == 4 && call.Arg(4).IsError()) return false;
    if (statementOnly || !archive) return statementOnly;
    // FGET with one argument holds a whole statement; it is checked there.
    if (call.Entry.Code == fnFGET && n == 1) return true;
    table = archive->FindRowSetFor(tableName, &call.Parser);
    return table != nullptr;
  }

  // The value field ("FT_FIELD"); run against a table, the name of the
  // field it resolves to (so "@0" selects Valore).
  clsString ValueField() const {
    const clsString name = call.Parser.GetFtField();
    return table && table->HasField(name) ? table->GetFieldName(table->GetFieldIndex(name)) : name;
  }

  // Whether name is a field of the table (always, in the '?' form).
  bool Field(const clsString& name) const { return statementOnly || (table && table->HasField(name)); }

  void Add(const clsString& piece) { sql.Add(piece); }
  void Add(const char* piece) { sql.Add(clsString(piece)); }
  void AddQuoted(const clsString& value) { sql.Add(SqlQuote(value)); }
  // The head every field lookup shares: "select <fields> from <table>
  // where ", the conditions to follow.
  void SelectWhere(const clsString& fields) {
    Add("select ");
    Add(fields);
    Add(" from ");
    Add(tableName);
    Add(" where ");
  }
  // The table whose description names the lookup's fields: the one checked
  // by Begin, else (in the '?' form) the one of that name, if any.
  clsFormulaTable* Described() const {
    return table ? table : (archive ? archive->FindRowSetFor(tableName, &call.Parser) : nullptr);
  }

  // Steps 5 to 8 for a function that reads one text: the statement text in
  // the '?' form, else column 0 of the first row.
  int Finish(int mode) {
    if (sql.Over()) return call.SoftFail();
    if (statementOnly) {
      call.Result().SetText(sql.Text());
      return 0;
    }
    const int q = archive->SqlQuery(sql.Text(), mode, clsString());
    if (q < 0) return call.SoftFail();
    if (archive->SqlGetRowCount(q) <= 0) {
      archive->SqlClose(q);
      return call.SoftFail();
    }
    const clsString value = archive->SqlGetTextFieldByColumn(q, 0, -1);
    archive->SqlClose(q);
    call.Result().SetText(value);
    return 0;
  }
};

}  // namespace

bool IsSelectStatement(const clsString& statement) {
  int i = 0;
  const int n = statement.Length();
  while (i < n &&
         (statement[i] == ' ' || statement[i] == '\t' || statement[i] == '\r' || statement[i] == '\n'))
    ++i;
  int end = i;
  while (end < n && ((statement[end] | 0x20) >= 'a' && (statement[end] | 0x20) <= 'z')) ++end;
  return statement.Mid(i, end - i).Compare("select") == 0;
}

namespace {

// FT, FTY, FMIN, FMAX: the value field of the row keyed by x (and y).
int KeyedLookup(clsCall& call) {
  clsLookup l(call);
  if (!l.Begin()) return call.SoftFail();
  const int code = call.Entry.Code;
  // FTY reads an element: its index comes before the keys.
  const int first = code == fnFTY ? 3 : 2;
  if (call.Count < first) return call.SoftFail();
  const bool withY = call.Count > first;
  const clsString field = l.ValueField();
  if (field.IsEmpty() || !l.Field(field) || (!l.statementOnly && !l.table->HasField(clsString("X"))) ||
      (withY && !l.statementOnly && !l.table->HasField(clsString("Y"))))
    return call.SoftFail();
  l.Add("select ");
  l.Add(field);
  if (code == fnFTY) {
    clsString index;
    index.SetInt(static_cast<int>(call.Arg(2).AsInt64()), 10, 0, /*letters=*/false);
    l.Add("[");
    l.Add(index);
    l.Add("]");
  }
  l.Add(",X");
  if (withY) l.Add(",Y");
  l.Add(" from ");
  l.Add(l.tableName);
  const char* compare = code == fnFMAX ? ">=" : (code == fnFMIN ? "<=" : "=");
  l.Add(" where X");
  l.Add(compare);
  l.AddQuoted(l.Text(first));
  if (withY) {
    l.Add(" and Y");
    l.Add(compare);
    l.AddQuoted(l.Text(first + 1));
  }
  if (code == fnFMAX) l.Add(withY ? " order by X asc,Y asc" : " order by X asc");
  if (code == fnFMIN) l.Add(withY ? " order by X desc,Y desc" : " order by X desc");
  return l.Finish(code == fnFMAX || code == fnFMIN ? 0 : 1);
}

// The conditions of FGETX, FGETF and FGETV: heads (each carrying its own
// comparison) alternate with values; a head starting with "_" compares the
// previous value again. FGETV quotes every value; FGETX and FGETF take a
// value that is already one literal (a number, a quoted text, as stored
// formulas pass them) as it is and quote anything else, so no value ever
// adds to the condition.
void AddConditions(clsLookup& l, const clsStrings* heads, int firstValue, bool quoteAll) {
  int head = 0;
  int value = firstValue;
  bool expectHead = true;
  bool written = false;
  clsString previous;
  const auto headsLeft = [&] { return heads && head < heads->Count(); };
  while (headsLeft() || value <= l.call.Count) {
    if (expectHead) {
      clsString h;
      if (heads) {
        if (headsLeft()) h = heads->GetString(head++);
      } else {
        h = l.Text(value++);
      }
      if (h.FirstChar() == '_') {
        l.Add(" and ");
        l.Add(previous);
        l.Add(h.Mid(1));
        written = true;
        continue;
      }
      if (written) l.Add(" and ");
      l.Add(h);
      previous = h;
      written = true;
      expectHead = false;
    } else {
      const clsString text = l.Text(value++);
      const clsString v = quoteAll ? SqlQuote(text) : SqlLiteral(text);
      l.Add(v);
      previous = v;
      written = true;
      expectHead = true;
    }
  }
}

// A comma-separated head text split and trimmed.
clsStrings SplitHeads(const clsString& text) {
  clsStrings heads;
  for (int pos = 0; pos >= 0;) {
    clsString h = text.GetToken(',', pos);
    h.Trim();
    heads.Add(h);
  }
  return heads;
}

// Fields of an FLIST select list that the table has, joined with ",".
clsString KnownFields(const clsLookup& l, const clsString& list) {
  clsStrings kept;
  for (int pos = 0; pos >= 0;) {
    clsString f = list.GetToken(',', pos);
    f.Trim();
    if (!f.IsEmpty() && l.Field(f)) kept.Add(f);
  }
  return kept.Join(clsString(","));
}

// The tables of the current session and, when the base session is another
// one, those of the base session.
clsStrings ListTableNames(clsFormulaHost& archive) {
  clsStrings names;
  archive.ListTables(names, -1, /*skipCorrupted=*/false, /*includeSubfolders=*/false);
  return names;
}

// Whether a live row of the table holds value (letter case ignored) in the
// column, or in any column for -1.
bool TableHolds(const clsFormulaTable& table, int column, const clsString& value) {
  for (int i = 0; i < table.GetRowCount(); ++i) {
    if (!table.GetRow(i) || table.GetDeleted(i) || table.IsTransient(i)) continue;
    if (column >= 0) {
      if (table.GetTextField(column, i).Compare(value) == 0) return true;
      continue;
    }
    for (int c = 0; c < table.GetColCount(); ++c)
      if (table.GetTextField(c, i).Compare(value) == 0) return true;
  }
  return false;
}

// The base session's tables in which the field (every field when empty)
// holds each value; none without values.
clsString TablesWithValues(clsFormulaHost& archive, const clsParser& asker, const clsString& field,
                           const clsStrings& values) {
  clsStrings names;
  if (values.Count() == 0) return clsString();
  for (const clsFormulaTable* table : archive.StoredTables(asker)) {
    const int column = field.IsEmpty() ? -1 : table->GetFieldIndex(field);
    if (!field.IsEmpty() && column < 0) continue;
    bool all = true;
    for (int v = 0; v < values.Count() && all; ++v) all = TableHolds(*table, column, values.GetString(v));
    if (all) names.Add(table->GetName());
  }
  return names.Join(clsString(","));
}

// Whether the formula holds (a non-zero number) for a live row of the
// table. Each row's fields are variables of a level of their own, dropped
// afterwards, so nothing of one table is left for the next.
bool FormulaHoldsInTable(clsParser& parser, clsFormulaTable& table, const clsString& formula) {
  parser.PushVariables();
  bool holds = false;
  for (int i = 0; i < table.GetRowCount() && !holds; ++i) {
    if (!table.GetRow(i) || table.GetDeleted(i) || table.IsTransient(i)) continue;
    parser.SetVariablesRow(&table, i);
    for (int c = 0; c < table.GetColCount(); ++c)
      if (table.GetFieldType(c) != '=')
        parser.AddVariable2(table.GetFieldName(c), clsOperando(table.GetTextField(c, i)));
    clsString result;
    if (parser.Solve(formula, result, /*substitute=*/false, /*newState=*/true) == 0)
      holds = clsOperando(result).AsDouble() != 0.0;
  }
  parser.PopVariables();
  return holds;
}

}  // namespace

int FnFT(clsCall& call) { return KeyedLookup(call); }
int FnFTY(clsCall& call) { return KeyedLookup(call); }
int FnFMIN(clsCall& call) { return KeyedLookup(call); }
int FnFMAX(clsCall& call) { return KeyedLookup(call); }

int FnFGET(clsCall& call) {
  clsLookup l(call);
  if (!l.Begin()) return call.SoftFail();
  if (call.Count == 1) {
    // A read-only function runs nothing but a select.
    if (!l.statementOnly && !IsSelectStatement(l.tableName)) return call.SoftFail();
    l.Add(l.tableName);
    return l.Finish(1);
  }
  if (call.Count == 2) return call.SoftFail();
  clsString fields = l.Text(2);
  if (!l.Field(fields)) return call.SoftFail();
  if (call.Count >= 5) {
    const clsString extra = l.Text(5);
    if (!l.Field(extra)) return call.SoftFail();
    fields.Append(",").Append(extra);
  }
  l.SelectWhere(fields);
  l.Add(l.Text(3));
  return l.Finish(1);
}

int FnFGETX(clsCall& call) {
  clsLookup l(call);
  if (!l.Begin()) return call.SoftFail();
  const clsString field = l.Text(2);
  if (!l.Field(field)) return call.SoftFail();
  l.SelectWhere(field);
  AddConditions(l, /*heads=*/nullptr, 3, /*quoteAll=*/false);
  return l.Finish(1);
}

int FnFGETF(clsCall& call) {
  clsLookup l(call);
  if (!l.Begin()) return call.SoftFail();
  const clsString field = l.Text(2);
  if (!l.Field(field)) return call.SoftFail();
  const clsFormulaTable* described = l.Described();
  const clsStrings heads = described ? SplitHeads(described->GetTableInfo().FastGet) : clsStrings();
  l.SelectWhere(field);
  AddConditions(l, &heads, 3, /*quoteAll=*/false);
  return l.Finish(1);
}

int FnFGETV(clsCall& call) {
  clsLookup l(call);
  if (!l.Begin()) return call.SoftFail();
  const clsFormulaTable* described = l.Described();
  if (!described) return call.SoftFail();
  // The first m fields take the m values; the next one is read.
  const int m = call.Count - 1;
  if (m >= described->GetColCount()) return call.SoftFail();
  clsStrings heads;
  for (int c = 0; c < m; ++c) heads.Add(described->GetFieldName(c).Append("="));
  l.SelectWhere(described->GetFieldName(m));
  AddConditions(l, &heads, 2, /*quoteAll=*/true);
  return l.Finish(1);
}

int FnFLIST(clsCall& call) {
  clsLookup l(call);
  if (!l.Begin()) return call.SoftFail();
  const bool ranged = call.Count == 7;
  const clsString fields = l.statementOnly ? l.Text(2) : KnownFields(l, l.Text(2));
  const clsString key = ranged ? l.Text(5) : clsString();
  if (fields.IsEmpty() || (ranged && !l.Field(key))) return call.SoftFail();
  l.SelectWhere(ranged ? clsString(fields).Append(",").Append(key) : fields);
  l.Add(l.Text(3));
  if (l.sql.Over()) return call.SoftFail();
  if (l.statementOnly) {
    call.Result().SetText(l.sql.Text());
    return 0;
  }
  clsFormulaHost& archive = *l.archive;
  const int q = archive.SqlQuery(l.sql.Text(), 0, clsString());
  if (q < 0) return call.SoftFail();
  if (archive.SqlGetRowCount(q) <= 0) {
    archive.SqlClose(q);
    return call.SoftFail();
  }
  // The range query: the rows of the range table for the range key.
  int ranges = -1;
  if (ranged) {
    const clsString rangeTable = l.Text(6);
    const clsFormulaTable* rt = archive.FindRowSetFor(rangeTable, &call.Parser);
    const clsString ft = call.Parser.GetFtField();
    if (rt && rt->HasField(ft) && rt->HasField(clsString("X")) && rt->HasField(clsString("Y"))) {
      const clsString value = rt->GetFieldName(rt->GetFieldIndex(ft));
      clsString sql("select ");
      sql.Append(value).Append(",X,Y from ").Append(rangeTable).Append(" where ").Append(value).Append("=");
      sql.Append(SqlQuote(l.Text(7))).Append(" order by X,Y");
      ranges = archive.SqlQuery(sql, 0, clsString());
    }
  }
  std::vector<int> columns;
  for (int pos = 0; pos >= 0;) {
    clsString f = fields.GetToken(',', pos);
    if (const int c = archive.SqlGetFieldColumn(q, f); c >= 0) columns.push_back(c);
  }
  const clsString sep = l.Text(4);
  clsTextBuilder out;
  bool first = true;
  for (int row = archive.SqlGetCurrentRow(q); row >= 0; row = archive.SqlNext(q)) {
    if (ranges >= 0) {
      const clsString k = archive.SqlGetTextFieldByName(q, key, -1);
      if (!k.IsEmpty()) {
        clsTField<clsString> probe;
        probe.Set(k);
        if (archive.SqlFindRowByRange(ranges, clsString("X"), clsString("Y"), &probe, 0, /*move=*/false) < 0)
          continue;
      }
    }
    for (int c : columns) {
      if (!first) out.Add(sep);
      first = false;
      out.Add(archive.SqlGetTextFieldByColumn(q, c, -1));
    }
  }
  if (ranges >= 0) archive.SqlClose(ranges);
  archive.SqlClose(q);
  if (out.Over()) return call.SoftFail();
  call.Result().SetText(out.Text());
  return 0;
}

int FnFINTER(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  clsFormulaHost* archive = call.Parser.GetArchive();
  const clsString tableName = call.Arg(1).GetText();
  const clsFormulaTable* table = archive ? archive->FindRowSetFor(tableName, &call.Parser) : nullptr;
  if (!table || !table->HasField(call.Parser.GetFtField()) || !table->HasField(clsString("X")))
    return call.Fail(feErrorInFINTER);
  const clsString value = table->GetFieldName(table->GetFieldIndex(call.Parser.GetFtField()));
  const double x = call.Arg(2).AsDouble();
  const clsString xText = clsOperando(x).GetText();
  struct Neighbour {
    bool found = false;
    double x = 0;
    double y = 0;
  };
  auto read = [&](const char* compare, const char* order, Neighbour& n) {
    clsString sql("select X,");
    sql.Append(value).Append(" from ").Append(tableName).Append(" where X").Append(compare);
    sql.Append(SqlQuote(xText)).Append(" order by X ").Append(order);
    const int q = archive->SqlQuery(sql, 0, clsString());
    if (q < 0) return false;
    bool ok = true;
    if (archive->SqlGetRowCount(q) > 0) {
      const clsString xs = archive->SqlGetTextFieldByColumn(q, 0, -1);
      if (xs.Length() >= 8192) {
        ok = false;
      } else {
        n.found = true;
        n.x = xs.ToDouble(0.0);
        n.y = archive->SqlGetTextFieldByColumn(q, 1, -1).ToDouble(0.0);
      }
    }
    archive->SqlClose(q);
    return ok;
  };
  Neighbour low;
  Neighbour high;
  if (!read("<=", "desc", low) || !read(">=", "asc", high)) return call.Fail(feErrorInFINTER);
  if (!low.found) low = high;
  if (!high.found) high = low;
  if (high.y == low.y) {
    call.Result().SetDouble(low.y);
    return 0;
  }
  if (high.x == low.x) return call.Fail(feErrorInFINTER);
  const double y = (x - low.x) * (high.y - low.y) / (high.x - low.x) + low.y;
  // Truncated toward zero to a 32-bit integer; a value beyond it saturates.
  double whole = std::trunc(y);
  if (!std::isfinite(whole)) whole = 0;
  whole =
      std::fmax(std::fmin(whole, std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::min());
  call.Result().SetInt(static_cast<int32_t>(whole));
  return 0;
}

int FnFSEARCH(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  clsFormulaHost* archive = call.Parser.GetArchive();
  if (!archive) return call.Fail(clsParser::peParameters);
  const clsString mode = call.Arg(1).GetText();
  const int n = call.Count;
  if (mode.Compare("table") == 0) {
    if (n != 2) return call.Fail(clsParser::peParameters);
    call.Result().SetText(archive->GetFolderPath(call.Arg(2).GetText()));
    return 0;
  }
  if (mode.Compare("tables") == 0) {
    call.Result().SetText(ListTableNames(*archive).Join(clsString(",")));
    return 0;
  }
  if (mode.Compare("tables formula") == 0) {
    if (n != 2) return call.Fail(clsParser::peParameters);
    const clsString formula = call.Arg(2).GetText();
    const clsStrings names = ListTableNames(*archive);
    clsStrings kept;
    for (int i = 0; i < names.Count(); ++i) {
      clsFormulaTable* table = archive->FindRowSetFor(names.GetString(i), &call.Parser);
      if (table && FormulaHoldsInTable(call.Parser, *table, formula)) kept.Add(names.GetString(i));
    }
    call.Result().SetText(kept.Join(clsString(",")));
    return 0;
  }
  if (mode.Compare("folder") == 0) {
    clsString text("#");
    call.Result().SetText(text.Append(mode).Append("#"));
    return 0;
  }
  if (mode.Compare("value") == 0) {
    if (n < 3) return call.Fail(clsParser::peParameters);
    clsStrings values;
    for (int i = 3; i <= n; ++i) values.Add(call.Arg(i).GetText());
    call.Result().SetText(TablesWithValues(*archive, call.Parser, call.Arg(2).GetText(), values));
    return 0;
  }
  return call.Fail(clsParser::peParameters);
}

int FnFTSEARCH(clsCall& call) {
  if (call.Count < 1 || !call.Parser.GetArchive()) return call.Fail(clsParser::peParameters);
  clsStrings values;
  for (int i = 1; i <= call.Count; ++i) values.Add(call.Arg(i).GetText());
  call.Result().SetText(
      TablesWithValues(*call.Parser.GetArchive(), call.Parser, call.Parser.GetFtField(), values));
  return 0;
}

int FnFRCOUNT(clsCall& call) {
  if (call.Count != 2 || !call.Parser.GetArchive()) return call.Fail(clsParser::peParameters);
  clsFormulaHost& archive = *call.Parser.GetArchive();
  const clsString table = call.Arg(1).GetText();
  if (!archive.FindRowSetFor(table, &call.Parser)) return call.Fail(clsParser::peParameters);
  clsString sql("select * from ");
  sql.Append(table);
  const clsString condition = call.Arg(2).GetText();
  if (!condition.IsEmpty()) sql.Append(" where ").Append(condition);
  const int q = archive.SqlQuery(sql, 0, clsString());
  if (q < 0) return call.Fail(clsParser::peParameters);
  const int count = archive.SqlGetRowCount(q);
  archive.SqlClose(q);
  call.Result().SetInt(count);
  return 0;
}

}  // namespace orvante
