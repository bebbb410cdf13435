// The spreadsheet engine: computing the formula cells of every sheet,
// styles, row and column sizes, filling sheets, and inserting and removing
// rows and columns with the formulas that refer to them; and the archive's
// sheet operations, which run it.
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QarnBase/exception.h"
#include "QarnBase/pcollection.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/sheets.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/record/field_collection.h"

namespace orvante {

using qarnbase::clsCInts;

// ----- Shared helpers (sheets.h) -----

clsSheetCellIndex::clsSheetCellIndex(clsRowSet& query, int sheetColumn, int rowColumn, int columnColumn)
    : query_(query), sheetColumn_(sheetColumn), rowColumn_(rowColumn), columnColumn_(columnColumn) {
  rows_.reserve(static_cast<size_t>(query.GetRowCount()));
  for (int i = 0; i < query.GetRowCount(); ++i)
    if (query.GetRow(i))
      rows_.emplace(Key(query.GetIntField(rowColumn, i), query.GetIntField(columnColumn, i)), i);
}

int clsSheetCellIndex::Find(int row, int column) const {
  const auto it = rows_.find(Key(row, column));
  return it == rows_.end() ? -1 : it->second;
}

int clsSheetCellIndex::Add(int idSheet, int row, int column) {
  const int index = query_.NewDataRow(false);
  if (index < 0) return -1;
  query_.SetIntField(sheetColumn_, idSheet, index);
  query_.SetIntField(rowColumn_, row, index);
  query_.SetIntField(columnColumn_, column, index);
  rows_.emplace(Key(row, column), index);
  return index;
}

int clsSheetCellIndex::FindOrAdd(int idSheet, int row, int column, bool& newCell) {
  const int found = Find(row, column);
  newCell = found < 0;
  if (!newCell) {
    query_.SetCurrentRow(found);
    return found;
  }
  return Add(idSheet, row, column);
}

clsSheetCellKeys::clsSheetCellKeys(const clsRowSet& table) : table_(&table) {
  const int sheetColumn = table.GetFieldIndex("idSheet");
  const int rowColumn = table.GetFieldIndex("Row");
  const int columnColumn = table.GetFieldIndex("Column");
  keys_.resize(static_cast<size_t>(table.GetRowCount()));
  for (int i = 0; i < table.GetRowCount(); ++i) {
    if (!table.GetRow(i)) continue;
    keys_[i] = {table.GetIntField(sheetColumn, i), table.GetIntField(rowColumn, i),
                table.GetIntField(columnColumn, i), true, table.GetDeleted(i)};
    if (!keys_[i].deleted) places_.push_back({keys_[i].sheet, keys_[i].row, keys_[i].column, i});
  }
  std::sort(places_.begin(), places_.end());
}

void clsSheetCellKeys::SlotsIn(int sheet, int r1, int c1, int r2, int c2, std::vector<int>& slots) const {
  slots.clear();
  if (r1 > r2 || c1 > c2) return;
  // Row by row: a row's cells left of the range are skipped with one search,
  // and so are those right of it.
  auto it = std::lower_bound(places_.begin(), places_.end(), Place{sheet, r1, c1, INT32_MIN});
  while (it != places_.end() && it->sheet == sheet && it->row <= r2) {
    if (it->column < c1) {
      it = std::lower_bound(it, places_.end(), Place{sheet, it->row, c1, INT32_MIN});
    } else if (it->column > c2) {
      if (it->row == INT32_MAX) break;
      it = std::lower_bound(it, places_.end(), Place{sheet, it->row + 1, c1, INT32_MIN});
    } else {
      slots.push_back(it->slot);
      ++it;
    }
  }
  std::sort(slots.begin(), slots.end());
}

const int* clsSheetCellKeys::SheetOf(const clsString& code) const {
  const auto found = sheets_.find(std::string(code.c_str(), static_cast<size_t>(code.Length())));
  return found == sheets_.end() ? nullptr : &found->second;
}

void clsSheetCellKeys::RememberSheet(const clsString& code, int idSheet) const {
  sheets_.emplace(std::string(code.c_str(), static_cast<size_t>(code.Length())), idSheet);
}

clsScopedQuery::clsScopedQuery(clsArchivio& archive, const clsString& sql)
    : archive_(archive), index_(archive.SqlQuery(sql, 0, clsString())) {}

clsScopedQuery::~clsScopedQuery() {
  if (index_ >= 0) archive_.SqlClose(index_);
}

clsRowSet* clsScopedQuery::Rows() const { return archive_.GetQuery(index_); }

clsString SheetRegionQuery(int idSheet, int firstRow, int firstColumn) {
  clsString sql("select * from ZSYST_CELLS where idSheet=");
  sql.Append(clsString().SetInt(idSheet));
  sql.Append(" and Row>=").Append(clsString().SetInt(firstRow));
  sql.Append(" and Column>=").Append(clsString().SetInt(firstColumn));
  sql.Append(" order by Row,Column");
  return sql;
}

namespace {

const char* SizeField(bool columns) { return columns ? "ColumnWidths" : "RowHeights"; }

// The first live row of ZSYST_SHEETS with that identifier; -1 when none.
int FindSheetRow(const clsRowSet* sheets, int idSheet) {
  if (!sheets || idSheet < 0) return -1;
  const int column = sheets->GetFieldIndex("idSheet");
  if (column < 0) return -1;
  for (int i = 0; i < sheets->GetRowCount(); ++i)
    if (sheets->GetRow(i) && !sheets->GetDeleted(i) && sheets->GetIntField(column, i) == idSheet) return i;
  return -1;
}

// The flags of a ZSYST_STYLES row read through a row set.
int StyleFlags(const clsRowSet& styles, int row) {
  struct Flag {
    const char* field;
    int flag;
  };
  static constexpr Flag kFlags[] = {{"Bold", clsArchivio::kStyleBold},
                                    {"Italic", clsArchivio::kStyleItalic},
                                    {"Underline", clsArchivio::kStyleUnderline},
                                    {"Strikethrough", clsArchivio::kStyleStrikethrough}};
  static constexpr int kAlign[] = {0, clsArchivio::kStyleAlignLeft, clsArchivio::kStyleAlignCenter,
                                   clsArchivio::kStyleAlignRight};
  int flags = 0;
  for (const Flag& f : kFlags)
    if (styles.GetIntField(clsString(f.field), row) != 0) flags |= f.flag;
  const int align = styles.GetIntField(clsString("Align"), row);
  if (align >= 1 && align <= 3) flags |= kAlign[align];
  return flags;
}

// "where idSheet=<id>" for the queries over one sheet's cells.
clsString SheetCellsQuery(int idSheet) {
  clsString sql("select * from ZSYST_CELLS where idSheet=");
  sql.Append(clsString().SetInt(idSheet));
  return sql;
}

// A row or column number moved by delta, kept inside 0..INT_MAX so that no
// address, however odd, overflows.
int Shift(int value, int delta) {
  const long long moved = static_cast<long long>(value) + delta;
  return static_cast<int>(moved < 0 ? 0 : (moved > INT_MAX ? INT_MAX : moved));
}

// The separators that cut a sheet formula into tokens: a reference to a cell
// ("$K.B3") or a range ("$K.A1:B9") is one token.
constexpr const char* kFormulaSeparators = "+-*/~,()<>=#&[] \t\n\r";

void FormulaTokens(const clsString& formula, qarnbase::clsPCollection<clsString>& tokens) {
  formula.Tokenize(kFormulaSeparators, tokens, /*keepQuoted=*/true, '\'', '"');
}

// Where a formula cell sits.
struct CellPlace {
  int sheet;
  int row;
  int column;
};

uint64_t PlaceKey(int row, int column) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(column);
}

// The order in which ComputeSheets computes its formula cells: every cell
// after the formula cells its formula names, so that one pass computes
// them all; cells that wait for one another (a circle, or a cell that names
// itself) come together, in the cells' order, and are marked circular. The
// references are found as UpdateSheetFormula finds them, and so are the
// constant names that a variable reader is given (FV('$S.A1')); a formula
// that makes a cell's name while it runs is not seen here (clsComputeDemand
// takes that cell first while the pass runs). The walk (Tarjan's, with its
// own stack rather than recursion) is linear in the cells and the references
// found, so a chain of any length costs no more than its cells.
class clsComputeOrder {
 public:
  clsComputeOrder(const std::vector<clsString>& formulas, const std::vector<CellPlace>& places,
                  const std::map<int, clsString>& prefixes)
      : budget_(kMinLinks + kLinksPerCell * static_cast<long long>(formulas.size())),
        edges_(formulas.size()),
        circular_(formulas.size(), false) {
    for (const auto& [id, prefix] : prefixes) sheets_.emplace(prefix.Upper().c_str(), id);
    for (size_t i = 0; i < places.size(); ++i)
      cells_[places[i].sheet].emplace(PlaceKey(places[i].row, places[i].column), static_cast<int>(i));
    for (size_t i = 0; i < formulas.size(); ++i) Link(static_cast<int>(i), formulas[i]);
    Walk();
  }
  const std::vector<int>& Order() const { return order_; }
  bool Circular(int cell) const { return circular_[cell]; }

 private:
  void Link(int cell, const clsString& formula) {
    qarnbase::clsPCollection<clsString> tokens(1);
    FormulaTokens(formula, tokens);
    // The tokens that are not blanks: a call FV('$S.A1') is four of them.
    std::vector<const clsString*> words;
    words.reserve(static_cast<size_t>(tokens.Count()));
    for (int i = 0; i < tokens.Count(); ++i)
      if (const clsString* token = tokens.GetItem(i); token && !token->IsEmpty() && (*token)[0] != ' ')
        words.push_back(token);
    for (size_t i = 0; i < words.size(); ++i) {
      const clsString& word = *words[i];
      if (word[0] == '$') {
        LinkReference(cell, word);
      } else if (NamesCellByText(words, i)) {
        // A cell read by a constant name is a reference like any other.
        LinkReference(cell, word.Mid(1, word.Length() - 2));
      }
    }
  }

  // The functions that read a variable named by their one argument.
  static bool ReadsVariable(const clsString& name) {
    for (const char* reader : {"FV", "FVAR", "FVARN"})
      if (name.Compare(reader) == 0) return true;
    return false;
  }

  // Whether words[i] is a quoted constant that is the whole argument of a
  // variable reader: FV ( '$S.A1' ).
  static bool NamesCellByText(const std::vector<const clsString*>& words, size_t i) {
    const clsString& word = *words[i];
    const int n = word.Length();
    if (n < 3 || (word[0] != '\'' && word[0] != '"') || word[n - 1] != word[0] || word[1] != '$')
      return false;
    if (word.Mid(1, n - 2).Find(word[0]) >= 0) return false;  // a doubled quote inside
    return i >= 2 && i + 1 < words.size() && words[i - 1]->Compare("(") == 0 &&
           words[i + 1]->Compare(")") == 0 && ReadsVariable(*words[i - 2]);
  }

  // A reference "$K.B3" or "$K.A1:B9" to the cells of sheet K.
  void LinkReference(int cell, const clsString& token) {
    if (token.Length() < 2 || token[0] != '$') return;
    const int dot = token.Find('.');
    if (dot < 0) return;
    const auto sheet = sheets_.find(token.Left(dot + 1).Upper().c_str());
    if (sheet == sheets_.end()) return;
    const auto cells = cells_.find(sheet->second);
    if (cells == cells_.end()) return;
    const clsString addresses = token.Mid(dot + 1);
    const int colon = addresses.Find(':');
    int r1 = 0, c1 = 0;
    (colon < 0 ? addresses : addresses.Left(colon)).ParseCellAddress(r1, c1);
    int r2 = r1, c2 = c1;
    if (colon >= 0) addresses.Mid(colon + 1).ParseCellAddress(r2, c2);
    LinkRange(cell, cells->second, std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2));
  }

  // Every formula cell of the sheet inside the rectangle, row by row.
  void LinkRange(int cell, const std::map<uint64_t, int>& cells, int r1, int c1, int r2, int c2) {
    if (r2 < 1 || c2 < 1) return;
    r1 = std::max(r1, 1);
    c1 = std::max(c1, 1);
    auto it = cells.lower_bound(PlaceKey(r1, c1));
    while (it != cells.end()) {
      const int row = static_cast<int>(it->first >> 32);
      const int column = static_cast<int>(it->first & 0xFFFFFFFFu);
      if (row > r2) break;
      if (column < c1) {
        it = cells.lower_bound(PlaceKey(row, c1));
      } else if (column > c2) {
        if (row == INT_MAX) break;
        it = cells.lower_bound(PlaceKey(row + 1, c1));
      } else {
        // Past the budget the order misses some references: a cell that
        // reads one before it was computed is computed again after it, as
        // for a cell named by a made text (clsComputeDemand).
        if (links_ >= budget_) return;
        edges_[cell].push_back(it->second);
        ++links_;
        ++it;
      }
    }
  }

  void Walk() {
    const int count = static_cast<int>(edges_.size());
    std::vector<int> index(count, -1);
    std::vector<int> low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<int> stack;
    std::vector<std::pair<int, size_t>> calls;  // a cell and its next reference
    int next = 0;
    order_.reserve(count);
    for (int root = 0; root < count; ++root) {
      if (index[root] >= 0) continue;
      calls.emplace_back(root, 0);
      while (!calls.empty()) {
        auto& [v, at] = calls.back();
        if (at == 0 && index[v] < 0) {
          index[v] = low[v] = next++;
          stack.push_back(v);
          onStack[v] = true;
        }
        if (at < edges_[v].size()) {
          const int w = edges_[v][at++];
          if (index[w] < 0) {
            calls.emplace_back(w, 0);
          } else if (onStack[w]) {
            low[v] = std::min(low[v], index[w]);
          }
          continue;
        }
        const int done = v;
        calls.pop_back();
        if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
        if (low[done] != index[done]) continue;
        // done is the first cell of a group that waits for nothing after it.
        const size_t first = order_.size();
        int w = -1;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = false;
          order_.push_back(w);
        } while (w != done);
        std::sort(order_.begin() + static_cast<std::ptrdiff_t>(first), order_.end());
        const bool self = std::find(edges_[done].begin(), edges_[done].end(), done) != edges_[done].end();
        if (order_.size() - first > 1 || self)
          for (size_t k = first; k < order_.size(); ++k) circular_[order_[k]] = true;
      }
    }
  }

  // The references to the cells of ranges kept for the order: every cell
  // of a sheet summing a whole column of the one before would otherwise
  // hold a reference to every other cell.
  static constexpr long long kMinLinks = 1000000;
  static constexpr long long kLinksPerCell = 16;
  long long links_ = 0;
  long long budget_;
  std::unordered_map<std::string, int> sheets_;             // upper-case prefix: idSheet
  std::unordered_map<int, std::map<uint64_t, int>> cells_;  // idSheet: (row, column): cell
  std::vector<std::vector<int>> edges_;                     // the formula cells each names
  std::vector<bool> circular_;
  std::vector<int> order_;
};

// The formula cells that formulas ask for by name while a pass runs. A cell
// that reads one not yet computed in the pass (named by a text it made, so
// that no reference put it first) is computed again right after that one,
// rather than waiting for a later pass; each pass computes the cells in the
// order the one before finished them. A cell that asks for one waiting for
// it in turn closes a circle no reference showed, once every value its
// names were made from is computed: the cells from that one up are named
// circular on the spot, like the circles the references show, so a circle
// costs its cells once rather than a pass over the sheet per turn.
class clsComputeDemand final : public clsVariableReads {
 public:
  clsComputeDemand(const qarnbase::clsPCollection<clsComputeCell>& cells, const clsComputeOrder& order)
      : done_(static_cast<size_t>(cells.Count()), 0),
        started_(static_cast<size_t>(cells.Count()), false),
        circular_(static_cast<size_t>(cells.Count()), false) {
    byName_.reserve(static_cast<size_t>(cells.Count()));
    for (int i = 0; i < cells.Count(); ++i) {
      byName_.emplace(&cells.GetItem(i)->VarName, i);
      circular_[i] = order.Circular(i);
    }
  }

  bool Circular(int cell) const { return circular_[cell]; }

  void Reading(const clsString& name) override {
    if (current_ < 0 || circular_[current_]) return;
    const auto found = byName_.find(&name);
    if (found == byName_.end()) return;
    const int cell = found->second;
    if (circular_[cell] || done_[cell] == pass_) return;
    if (!started_[cell]) {
      wanted_.push_back(cell);
      return;
    }
    // The cells started on the stack each wait for the next one started
    // above them, the top for this one. A name may have been made from a
    // value not yet computed in this pass: one this cell asked for before
    // (still wanted), or one a cell of the would-be circle asked for and
    // that waits its turn above it (on the stack, not started). Then the
    // circle may not close once those are settled, so the read takes the
    // value there is and the cell is computed again later, as any cell
    // read too early; a circle that does close is found once they are.
    if (!wanted_.empty()) return;
    for (auto at = stack_.rbegin(); at != stack_.rend(); ++at) {
      if (!started_[*at] && done_[*at] != pass_) return;
      if (*at == cell) break;
    }
    // Nothing is pushed above a circular cell, so this walk meets only
    // cells not yet named.
    for (auto at = stack_.rbegin(); at != stack_.rend(); ++at) {
      if (!started_[*at]) continue;
      circular_[*at] = true;
      if (*at == cell) break;
    }
  }

  // One pass over sequence, which becomes the order in which the cells were
  // finished; evaluate(cell) computes one and tells whether its value
  // changed. Whether none did.
  template <class Evaluate>
  bool Pass(int pass, std::vector<int>& sequence, Evaluate&& evaluate) {
    pass_ = pass;
    bool settled = true;
    std::vector<int> finished;
    finished.reserve(sequence.size());
    for (const int root : sequence) {
      // A cell of a circle is computed in the pass that found it only.
      if (pass > 1 && circular_[root]) continue;
      stack_.push_back(root);
      while (!stack_.empty()) {
        const int cell = stack_.back();
        // Asked for again while it waited its turn lower down: done above.
        if (done_[cell] == pass) {
          stack_.pop_back();
          continue;
        }
        wanted_.clear();
        current_ = cell;
        started_[cell] = true;
        if (evaluate(cell)) settled = false;
        current_ = -1;
        if (!wanted_.empty()) {
          stack_.insert(stack_.end(), wanted_.begin(), wanted_.end());
          continue;  // computed again after those
        }
        stack_.pop_back();
        started_[cell] = false;
        done_[cell] = pass;
        finished.push_back(cell);
      }
    }
    sequence.swap(finished);
    return settled;
  }

 private:
  std::unordered_map<const clsString*, int, clsNameHash, clsNameEqual> byName_;  // the first cell of a name
  std::vector<int> done_;       // the last pass that finished it
  std::vector<bool> started_;   // computed and waiting, on the stack, for the cells above it
  std::vector<bool> circular_;  // in a circle, of references or found while computing
  std::vector<int> stack_;      // the cells waiting, the one being computed on top
  std::vector<int> wanted_;     // what the cell being computed asked for
  int current_ = -1;
  int pass_ = 0;
};

}  // namespace

// ----- Computing -----

int clsSheets::ComputeSheets() {
  clsUser* user = Archive().GetCurrentUser();
  if (!user) return 0;
  user->ClearVariables();
  clsUntrustedScope untrusted(*user);

  std::map<int, clsString> prefixes;
  {
    clsScopedQuery sheets(Archive(), clsString("select * from ZSYST_SHEETS"));
    if (clsRowSet* rows = sheets.Rows()) {
      const int idColumn = rows->GetFieldIndex("idSheet");
      const int codeColumn = rows->GetFieldIndex("Code");
      for (int i = 0; i < rows->GetRowCount(); ++i) {
        if (!rows->GetRow(i)) continue;
        clsString prefix("$");
        prefix.Append(rows->GetTextField(codeColumn, i));
        prefix.Append(".");
        prefixes[rows->GetIntField(idColumn, i)] = prefix;
      }
    }
  }

  clsScopedQuery query(Archive(), clsString("select * from ZSYST_CELLS order by idSheet,Row,Column"));
  clsRowSet* cells = query.Rows();
  if (!cells) {
    // A query that the caller's statement budget stopped stops the
    // computation with it, as an evaluation past the budget does.
    if (!Archive().BudgetExceeded().IsEmpty())
      throw qarnbase::clsException(Archive().BudgetExceeded().c_str());
    return 1;
  }
  const int idColumn = cells->GetFieldIndex("idCell");
  const int sheetColumn = cells->GetFieldIndex("idSheet");
  const int rowColumn = cells->GetFieldIndex("Row");
  const int columnColumn = cells->GetFieldIndex("Column");
  const int formulaColumn = cells->GetFieldIndex("Formula");
  const int valueColumn = cells->GetFieldIndex("Value");
  const int errorColumn = cells->GetFieldIndex("Error");
  // A variable per cell goes into the current level.
  if (clsVariabili* level = user->GetVariables(user->GetLevel())) level->Reserve(cells->GetRowCount());

  qarnbase::clsPCollection<clsComputeCell> computeCells;
  std::vector<clsString> formulas;
  std::vector<CellPlace> places;
  for (int i = 0; i < cells->GetRowCount(); ++i) {
    if (!cells->GetRow(i)) continue;
    const int row = cells->GetIntField(rowColumn, i);
    const int column = cells->GetIntField(columnColumn, i);
    if (row <= 0 || column <= 0) continue;
    const auto prefix = prefixes.find(cells->GetIntField(sheetColumn, i));
    clsString name = prefix == prefixes.end() ? clsString() : prefix->second;
    name.Append(clsString::CellAddress(row, column));
    const clsString formula = cells->GetTextField(formulaColumn, i);
    if (formula.IsEmpty()) {
      user->AddVariable2(name, clsOperando(cells->GetTextField(valueColumn, i)));
    } else {
      auto cell = std::make_unique<clsComputeCell>();
      cell->IdCell = cells->GetIntField(idColumn, i);
      cell->VarName = name;
      // A formula written as in other spreadsheets, "=A1+B1" (as delimited
      // text brings them), runs without its '=': the bare comparison would
      // only ever fail.
      cell->Formula = formula[0] == '=' ? formula.Mid(1) : formula;
      cell->Value = cells->GetTextField(valueColumn, i);
      cell->QueryRow = i;
      formulas.push_back(cell->Formula);
      places.push_back({cells->GetIntField(sheetColumn, i), row, column});
      if (computeCells.Add(cell.get()) < 0) throw qarnbase::clsException("not enough memory");
      cell.release();
    }
    // Only a cell that holds an error is written: the others keep their
    // modified flags, so a save of changes does not rewrite every cell.
    if (!cells->GetTextField(errorColumn, i).IsEmpty()) {
      cells->SetTextField(errorColumn, clsString(), i);
      Archive().SetModified();
    }
  }

  // Lent to sums over ranges for the passes, taken back on every way out.
  std::unique_ptr<clsSheetCellKeys> keys;
  if (const clsRowSet* table = Archive().FindRowSet("ZSYST_CELLS"))
    keys = std::make_unique<clsSheetCellKeys>(*table);
  struct Lend {
    const clsSheetCellKeys*& slot;
    ~Lend() { slot = nullptr; }
  } lend{Archive().sheetCellKeys_};
  Archive().sheetCellKeys_ = keys.get();

  const clsComputeOrder order(formulas, places, prefixes);
  formulas.clear();
  // One evaluation; true when it changed the cell's value. Each counts
  // against the caller's statement budget (a remote request's), which
  // stops a computation that would hold the archive too long.
  long long evaluations = 0;
  const auto evaluate = [&](clsComputeCell& cell, int pass) {
    ++evaluations;
    clsString result = user->SolveText(cell.Formula, /*substitute=*/false, /*newState=*/false);
    Archive().Spend(1, result.Length());
    bool changed = false;
    if (result.Compare(cell.Value) != 0) {
      cell.Value = result;
      cell.Changed = true;
      cell.LastChange = pass;
      changed = true;
      // Written now rather than after the passes: a range summed by a later
      // cell reads the stored values, not the variables.
      cells->SetTextField(valueColumn, cell.Value, cell.QueryRow);
      Archive().SetModified();
    }
    user->AddVariable2(cell.VarName, clsOperando(cell.Value));
    return changed;
  };

  // In that order the first pass computes every cell, and a cell of a
  // circle once: it is named circular and not computed again. A second pass
  // normally finds nothing changed. Past (formula cells + 1) passes, or when
  // a further pass would take the evaluations past the archive's limit,
  // formulas that change with every run keep the sheet changing and the
  // computation gives up.
  clsComputeDemand demand(computeCells, order);
  struct Watch {
    clsParser& parser;
    ~Watch() { parser.SetVariableReads(nullptr); }
  } watch{*user};
  user->SetVariableReads(&demand);
  const long long cellCount = computeCells.Count();
  const long long evaluationLimit = Archive().GetSheetEvaluationLimit();
  const long long maxPasses = cellCount + 1;
  std::vector<int> sequence = order.Order();
  int pass = 1;
  bool settled = false;
  for (; pass <= maxPasses && !settled; ++pass) {
    if (pass > 2 && evaluationLimit > 0 && evaluations + cellCount > evaluationLimit) break;
    settled = demand.Pass(pass, sequence, [&](int i) { return evaluate(*computeCells.GetItem(i), pass); });
  }
  const int lastPass = pass - 1;

  // Errors were emptied above; only the cells of a circle and those given
  // up need one now.
  for (int i = 0; i < computeCells.Count(); ++i) {
    clsComputeCell& cell = *computeCells.GetItem(i);
    if (!demand.Circular(i) && (settled || cell.LastChange != lastPass)) continue;
    cell.Error = demand.Circular(i) ? clsArchivio::kSheetCircular : clsArchivio::kSheetUnsettled;
    cells->SetTextField(errorColumn, cell.Error, cell.QueryRow);
  }
  return 1;
}

// ----- Styles -----

int clsSheets::GetSheetFontStyles(int idStyle) {
  if (!Archive().GetCurrentUser()) return 0;
  if (idStyle < 1) idStyle = 1;
  const clsRowSet* styles = Archive().FindRowSet("ZSYST_STYLES");
  if (!styles) return 0;
  const int column = styles->GetFieldIndex("idStyle");
  for (int i = 0; i < styles->GetRowCount(); ++i)
    if (styles->GetRow(i) && !styles->GetDeleted(i) && styles->GetIntField(column, i) == idStyle)
      return StyleFlags(*styles, i);
  return 0;
}

int clsSheets::SqlGetSheetFontStyles(int query) {
  const clsRowSet* styles = Archive().GetQuery(query);
  if (!Archive().GetCurrentUser() || !styles || !styles->GetRow(clsRowSet::kCurrentRow)) return 0;
  return StyleFlags(*styles, clsRowSet::kCurrentRow);
}

// ----- Sizes -----

int clsSheets::GetSheetColRowDims(int idSheet, clsCInts& sizes, bool columns, int defaultSize) {
  sizes.Clear(/*deleteItems=*/true, /*keepArray=*/true);
  if (!Archive().GetCurrentUser()) return 0;
  const clsRowSet* sheets = Archive().FindRowSet("ZSYST_SHEETS");
  const int row = FindSheetRow(sheets, idSheet);
  if (row < 0) return 0;
  const int column = sheets->GetFieldIndex(SizeField(columns));
  const int count = sheets->GetFieldArrayCount(column, row);
  for (int i = 0; i < count; ++i) {
    const int size = sheets->GetIntField(column, row, i);
    sizes.AddCopy(size == 0 ? defaultSize : size);
  }
  return sizes.Count();
}

void clsSheets::SetSheetColRowDims(int idSheet, const clsCInts& sizes, bool columns, bool keepHidden) {
  if (!Archive().GetCurrentUser()) return;
  clsRowSet* sheets = Archive().FindRowSet("ZSYST_SHEETS");
  const int row = FindSheetRow(sheets, idSheet);
  if (row < 0) return;
  const int column = sheets->GetFieldIndex(SizeField(columns));
  const int limit = sizes.Count() < clsFieldCollection<int>::kMaxIndex + 1
                        ? sizes.Count()
                        : clsFieldCollection<int>::kMaxIndex + 1;
  for (int i = 0; i < limit; ++i) {
    const int current = sheets->GetIntField(column, row, i);
    const int wanted = sizes.GetValue(i);
    if (current == wanted || (keepHidden && current < 0)) continue;
    sheets->SetIntField(column, wanted, row, i);
    Archive().SetModified();
  }
}

void clsSheets::DefaultSheetColRowDim(int idSheet, bool columns, int size) {
  clsCInts sizes;
  const int count = GetSheetColRowDims(idSheet, sizes, columns, 0);
  for (int i = 0; i < count; ++i) sizes.SetItemValue(i, size);
  SetSheetColRowDims(idSheet, sizes, columns, /*keepHidden=*/false);
}

bool clsSheets::HideShowSheetElements(int idSheet, int firstRow, int rowCount, int firstColumn,
                                      int columnCount) {
  if (!Archive().GetCurrentUser() || (rowCount == 0 && columnCount == 0)) return false;
  clsRowSet* sheets = Archive().FindRowSet("ZSYST_SHEETS");
  const int row = FindSheetRow(sheets, idSheet);
  if (row < 0) return true;
  // Only existing sizes are negated: a size past the array is the default,
  // which has no hidden form, and a huge count must not grow the array.
  const auto negate = [&](bool columns, int first, int count) {
    const int column = sheets->GetFieldIndex(SizeField(columns));
    const int size = sheets->GetFieldArrayCount(column, row);
    const long long end = static_cast<long long>(first) + count;
    for (int i = first < 0 ? 0 : first; i < size && i < end; ++i) {
      sheets->SetIntField(column, -sheets->GetIntField(column, row, i), row, i);
      Archive().SetModified();
    }
  };
  negate(true, firstColumn, columnCount);
  negate(false, firstRow, rowCount);
  return true;
}

int clsSheets::FillSheet(int idSheet, int rows, int columns) {
  if (!Archive().GetCurrentUser() || FindSheetRow(Archive().FindRowSet("ZSYST_SHEETS"), idSheet) < 0)
    return 0;
  clsScopedQuery query(Archive(), SheetCellsQuery(idSheet));
  clsRowSet* cells = query.Rows();
  if (!cells) return 0;
  const int rowColumn = cells->GetFieldIndex("Row");
  const int columnColumn = cells->GetFieldIndex("Column");
  for (int i = 0; i < cells->GetRowCount(); ++i) {
    if (!cells->GetRow(i)) continue;
    if (cells->GetIntField(rowColumn, i) > rows) rows = cells->GetIntField(rowColumn, i);
    if (cells->GetIntField(columnColumn, i) > columns) columns = cells->GetIntField(columnColumn, i);
  }
  constexpr int kMaxIndex = clsFieldCollection<int>::kMaxIndex;
  if (rows > kMaxIndex || columns > kMaxIndex ||
      (rows > 0 && columns > 0 && static_cast<long long>(rows) * columns > clsArchivio::kMaxSheetCells))
    return 0;

  clsSheetCellIndex index(*cells, cells->GetFieldIndex("idSheet"), rowColumn, columnColumn);
  int made = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      if (index.Find(r, c) >= 0) continue;
      if (index.Add(idSheet, r, c) >= 0) ++made;
    }
  if (made) Archive().SetModified();

  // Writing the last element with its own value makes each array reach it;
  // the elements added on the way are 0, the default size.
  clsRowSet* sheets = Archive().FindRowSet("ZSYST_SHEETS");
  const int sheet = FindSheetRow(sheets, idSheet);
  for (const auto& [field, last] : {std::pair{"RowHeights", rows}, std::pair{"ColumnWidths", columns}}) {
    const int column = sheets->GetFieldIndex(field);
    if (last >= 0) sheets->SetIntField(column, sheets->GetIntField(column, sheet, last), sheet, last);
  }
  Archive().SetModified();
  return made;
}

// ----- Inserting and removing rows and columns -----

namespace {

// Insert and remove share one procedure; these are its arguments.
struct SheetShift {
  int idSheet;
  int firstRow;
  int rowDelta;
  int firstColumn;
  int columnDelta;
  int rowHeight;
  int columnWidth;
};

// Opens count copies of size at index of sizes (0..count; nothing for an
// empty list).
void InsertSizes(clsCInts& sizes, int index, int count, int size) {
  if (sizes.Count() == 0 || index < 0 || index > sizes.Count()) return;
  sizes.InsertEmpty(index, count);
  for (int i = index; i < index + count; ++i) sizes.SetItem(i, new int(size), /*grow=*/false);
}

// Whether a removal of -delta rows (or columns) from first takes number.
bool Removed(int number, int first, int delta) {
  return delta < 0 && number >= first &&
         static_cast<long long>(number) < static_cast<long long>(first) - delta;
}

int ShiftSheet(clsSheets& engine, const SheetShift& s) {
  clsArchivio& archive = engine.Archive();
  if (!archive.GetCurrentUser() || s.idSheet < 0 || (s.rowDelta == 0 && s.columnDelta == 0)) return 0;
  clsRowSet* sheets = archive.FindRowSet("ZSYST_SHEETS");
  const int sheet = FindSheetRow(sheets, s.idSheet);
  if (sheet < 0) return 0;

  clsCInts rowSizes;
  clsCInts columnSizes;
  engine.GetSheetColRowDims(s.idSheet, rowSizes, /*columns=*/false, 0);
  engine.GetSheetColRowDims(s.idSheet, columnSizes, /*columns=*/true, 0);
  // Refused before anything moves: the arrays must stay inside the bound of
  // array fields.
  constexpr long long kLimit = clsFieldCollection<int>::kMaxIndex + 1LL;
  if ((s.rowDelta > 0 && rowSizes.Count() + static_cast<long long>(s.rowDelta) > kLimit) ||
      (s.columnDelta > 0 && columnSizes.Count() + static_cast<long long>(s.columnDelta) > kLimit))
    return 0;

  {
    clsScopedQuery query(archive, SheetRegionQuery(s.idSheet, s.firstRow, s.firstColumn));
    if (clsRowSet* cells = query.Rows()) {
      const int rowColumn = cells->GetFieldIndex("Row");
      const int columnColumn = cells->GetFieldIndex("Column");
      for (int i = 0; i < cells->GetRowCount(); ++i) {
        if (!cells->GetRow(i)) continue;
        const int row = cells->GetIntField(rowColumn, i);
        const int column = cells->GetIntField(columnColumn, i);
        if (row <= 0 && column <= 0) continue;
        // A removal deletes the cells it removes (here only, so they go
        // once): shifted, they would sit on the following cells' places.
        if (Removed(row, s.firstRow, s.rowDelta) || Removed(column, s.firstColumn, s.columnDelta)) {
          cells->DeleteRow(i);
          continue;
        }
        if (s.rowDelta) cells->SetIntField(rowColumn, Shift(row, s.rowDelta), i);
        if (s.columnDelta) cells->SetIntField(columnColumn, Shift(column, s.columnDelta), i);
      }
    }
  }

  if (s.rowDelta > 0) {
    InsertSizes(rowSizes, s.firstRow, s.rowDelta, s.rowHeight);
    engine.SetSheetColRowDims(s.idSheet, rowSizes, /*columns=*/false, /*keepHidden=*/false);
  }
  if (s.columnDelta > 0) {
    InsertSizes(columnSizes, s.firstColumn, s.columnDelta, s.columnWidth);
    engine.SetSheetColRowDims(s.idSheet, columnSizes, /*columns=*/true, /*keepHidden=*/false);
  }
  if (s.rowDelta > 0 || s.columnDelta > 0)
    engine.FillSheet(s.idSheet, rowSizes.Count() - 1, columnSizes.Count() - 1);

  clsString prefix("$");
  prefix.Append(sheets->GetTextField(clsString("Code"), sheet));
  prefix.Append(".");
  clsString formulas("select * from ZSYST_CELLS where Formula#");
  formulas.Append(prefix.Quote('\''));
  clsScopedQuery query(archive, formulas);
  if (clsRowSet* cells = query.Rows()) {
    const int formulaColumn = cells->GetFieldIndex("Formula");
    for (int i = 0; i < cells->GetRowCount(); ++i) {
      if (!cells->GetRow(i)) continue;
      const clsString formula = cells->GetTextField(formulaColumn, i);
      const clsString updated = clsSheets::UpdateSheetFormula(formula, prefix, s.firstRow, s.rowDelta,
                                                              s.firstColumn, s.columnDelta);
      if (updated.Compare(formula) != 0 || updated.Length() != formula.Length())
        cells->SetTextField(formulaColumn, updated, i);
    }
  }
  archive.SetModified();
  return 1;
}

}  // namespace

int clsSheets::InsertSheetElements(int idSheet, int firstRow, int rowCount, int firstColumn, int columnCount,
                                   int rowHeight, int columnWidth) {
  return ShiftSheet(*this, {idSheet, firstRow, rowCount > 0 ? rowCount : 0, firstColumn,
                            columnCount > 0 ? columnCount : 0, rowHeight, columnWidth});
}

int clsSheets::RemoveSheetElements(int idSheet, int firstRow, int rowCount, int firstColumn,
                                   int columnCount) {
  return ShiftSheet(*this, {idSheet, firstRow, rowCount > 0 ? -rowCount : 0, firstColumn,
                            columnCount > 0 ? -columnCount : 0, 50, 50});
}

clsString clsSheets::UpdateSheetFormula(const clsString& formula, const clsString& prefix, int firstRow,
                                        int rowDelta, int firstColumn, int columnDelta) {
  if (prefix.IsEmpty()) return clsString();
  qarnbase::clsPCollection<clsString> tokens(1);
  FormulaTokens(formula, tokens);

  // One address moved when it lies in the region, written without '$'. A
  // removal takes the cells of its rows and columns (inside the region, as
  // ShiftSheet deletes them): such an address is gone, and a range's
  // corner there moves to the nearest row or column that stays (end: the
  // one before the removed ones, start: the one after them); -1 in row for
  // a single address that is gone.
  enum Corner { kSingle, kStart, kEnd };
  const auto moveAddress = [&](const clsString& address, Corner corner, int& row, int& column) {
    const int flags = address.ParseCellAddress(row, column);
    if (row < firstRow || column < firstColumn) return false;
    const bool rowGone = Removed(row, firstRow, rowDelta);
    const bool columnGone = Removed(column, firstColumn, columnDelta);
    if ((rowGone || columnGone) && corner == kSingle) {
      row = -1;
      return true;
    }
    const auto move = [corner](int value, bool gone, bool absolute, int first, int delta) {
      if (gone) return corner == kStart ? first : first - 1;
      return absolute ? value : Shift(value, delta);
    };
    row = move(row, rowGone, flags & 1, firstRow, rowDelta);
    column = move(column, columnGone, flags & 2, firstColumn, columnDelta);
    return true;
  };

  clsString out;
  int consumed = 0;
  for (int i = 0; i < tokens.Count(); ++i) {
    const clsString* token = tokens.GetItem(i);
    if (!token) continue;
    consumed += token->Length();
    const char first = token->Length() > 0 ? (*token)[0] : '\0';
    if (token->Length() <= prefix.Length() || first == '\'' || first == '"' ||
        token->Left(prefix.Length()).Compare(prefix) != 0) {
      out.Append(*token);
      continue;
    }
    const clsString addresses = token->Mid(prefix.Length());
    const int colon = addresses.Find(':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (colon < 0) {
      const bool moved = moveAddress(addresses, kSingle, r1, c1);
      if (moved && r1 < 0) {
        out.Append(clsArchivio::kSheetBadReference);
        continue;
      }
      out.Append(prefix);
      out.Append(moved ? clsString::CellAddress(r1, c1) : addresses);
      continue;
    }
    const clsString start = addresses.Left(colon);
    const clsString end = addresses.Mid(colon + 1);
    const bool startMoved = moveAddress(start, kStart, r1, c1);
    const bool endMoved = moveAddress(end, kEnd, r2, c2);
    // A range whose rows or columns all went is gone as a whole.
    if (rowDelta < 0 || columnDelta < 0) {
      int s1 = 0, s2 = 0, e1 = 0, e2 = 0;
      start.ParseCellAddress(s1, s2);
      end.ParseCellAddress(e1, e2);
      if ((r1 > r2 && s1 <= e1) || (c1 > c2 && s2 <= e2)) {
        out.Append(clsArchivio::kSheetBadReference);
        continue;
      }
    }
    out.Append(prefix);
    out.Append(startMoved ? clsString::CellAddress(r1, c1) : start);
    out.Append(":");
    out.Append(endMoved ? clsString::CellAddress(r2, c2) : end);
  }
  // A quote left open makes the tokenizer drop the rest of the text, and
  // no empty token ends the list then: that rest is kept as it was, so a
  // rewrite never loses part of a formula.
  const clsString* last = tokens.GetItem(tokens.Count() - 1);
  if ((!last || !last->IsEmpty()) && consumed < formula.Length()) out.Append(formula.Mid(consumed));
  return out;
}

clsArchivio& clsSheets::Archive() { return static_cast<clsArchivio&>(*this); }

}  // namespace orvante
