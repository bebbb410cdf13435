// The engine's own condition language: comparisons between columns and
// constants chained left to right with and / or / xor, the short forms that
// repeat the last comparison, and formula constants evaluated per row.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <typeinfo>
#include <utility>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/formula/statement_text.h"
#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/tfield.h"
#include "QarnOrvante/record/value_convert.h"

namespace orvante {

namespace {

enum : int { kAnd = 2, kOr = 4, kXor = 8 };

// A condition parsed once and tested against every row.
struct ParsedCondition {
  // Column index, or -k for the k-th constant (1-based).
  std::vector<int> operands;
  std::vector<uint16_t> flags;
  std::vector<int> connectors;
  clsPCollection<clsField> constants{1};
  // The constants a formula gives, by index, in order, with their formulas:
  // a condition may hold millions of plain constants, none of which keeps
  // an empty formula.
  std::vector<std::pair<int, clsString>> formulas;
  bool hasFormula = false;
  // What the constants and formulas keep beyond the lists above: each
  // constant a field object (and a text's buffer), each formula its text.
  long long keptBytes = 0;

  // The bytes the condition keeps while it is tested: a condition of
  // millions of terms keeps about a hundred bytes for each term of twelve
  // bytes of text (32 MiB of terms kept some 250 MB), charged to the
  // statement's budget as it is read.
  long long Bytes() const {
    return static_cast<long long>(operands.capacity() * sizeof(int) + flags.capacity() * sizeof(uint16_t) +
                                  connectors.capacity() * sizeof(int) +
                                  formulas.capacity() * sizeof(formulas[0])) +
           static_cast<long long>(constants.Count()) * static_cast<long long>(sizeof(clsField*)) + keptBytes;
  }

  // The operand as clsRow::Match takes it: a constant k as ~(k - 1); a
  // comparison without its operand names no field and tests false.
  int Operand(size_t i) const {
    if (i >= operands.size()) return INT_MAX;
    const int op = operands[i];
    return op >= 0 ? op : ~(-op - 1);
  }
};

// What a heap block of bytes takes with the allocator's own header, rounded
// as it rounds: a condition's parts are many small blocks.
constexpr long long HeapBlock(long long bytes) { return std::max<long long>(32, (bytes + 8 + 15) / 16 * 16); }

// A new constant field of the type letter, holding text.
clsField* MakeConstant(char letter, const clsString& text) {
  // The record model's field factory lives behind clsRowData::AddField. The
  // empty field is cloned, then set: a literal may be megabytes, copied once.
  clsRowData scratch(/*owner=*/nullptr);
  const clsField* made = scratch.AddField(letter, clsString());
  clsField* field = made ? made->Clone() : nullptr;
  if (field) field->Set(text, 0);
  return field;
}

// The tokens of a condition in TokenizeCondition's order, cut kStatementReadSlice
// bytes of text at a time: a condition may hold megabytes of terms, read
// under the caller's lock as the rows are, and cut whole its tokens took
// seconds before any look at the budget and many times the text's memory.
// The reader's budget is spent before each part is cut, and after every
// kStatementReadSlice bytes of tokens handed out (a long literal is one token).
// At each look the budget is charged with what the condition keeps so far
// (kept) and the part's tokens, counted at the most they held at once:
// the tokens of one part are dropped before the next part is cut.
class ConditionTokens {
 public:
  ConditionTokens(const clsString& condition, clsArchivio* reader, const ParsedCondition& kept)
      : condition_(condition), reader_(reader), kept_(kept) {}
  // The next token, the caller's to take (moved from); null after the last.
  clsString* Next() {
    while (at_ >= tokens_.Count()) {
      if (next_ < 0) return nullptr;
      Spend();
      next_ = TokenizeConditionPart(condition_, next_, next_ + kStatementReadSlice, tokens_);
      at_ = 0;
      partBytes_ = 0;
      for (int i = 0; i < tokens_.Count(); ++i)
        partBytes_ += HeapBlock(sizeof(clsString)) + static_cast<long long>(sizeof(clsString*)) +
                      HeapBlock(tokens_.GetItem(i)->Length() + 3);
      if (reader_) Spend();
    }
    clsString* token = tokens_.GetItem(at_++);
    // Its text goes to the caller (kept in a constant, or dropped).
    partBytes_ -= HeapBlock(token->Length() + 3);
    read_ += token->Length();
    if (read_ >= kStatementReadSlice) Spend();
    return token;
  }
  // Charges what is due and looks at the budget (which may throw).
  void Spend() {
    read_ = 0;
    if (!reader_) return;
    const long long held = kept_.Bytes() + partBytes_;
    const long long due = held > charged_ ? held - charged_ : 0;
    charged_ += due;
    reader_->Spend(0, due);
  }

 private:
  const clsString& condition_;
  clsArchivio* reader_;
  const ParsedCondition& kept_;
  clsPCollection<clsString> tokens_{1};
  int at_ = 0;
  int next_ = 0;  // where the next part starts; -1 after the last
  long long read_ = 0;
  long long partBytes_ = 0;  // what the tokens of the part cut last still take
  long long charged_ = 0;    // the most charged so far
};

// Parses the condition against the source's columns; false when it is not
// valid (an absent column, = with # or %, a dangling connector). A
// condition may hold megabytes (a long literal, or many terms), read under
// the caller's lock as the rows are: its tokens are cut and read a part at
// a time, the reader's budget spent after each (ConditionTokens) and at
// the end.
bool Parse(const clsString& condition, const clsRowSet& source, ParsedCondition& out, clsArchivio* reader) {
  ConditionTokens tokens(condition, reader, out);
  uint16_t pending = 0;
  char typeLetter = 'T';
  auto addConstant = [&](char letter, const clsString& text, const clsString& formula) {
    clsField* field = MakeConstant(letter, text);
    if (!field || out.constants.Add(field) < 0) {
      delete field;
      return false;
    }
    if (typeid(*field) == typeid(clsTField<int>))
      out.keptBytes += HeapBlock(sizeof(clsTField<int>));
    else
      out.keptBytes += HeapBlock(sizeof(clsTField<clsString>));
    if (typeid(*field) == typeid(clsTField<clsString>)) out.keptBytes += HeapBlock(text.Length() + 3);
    if (!formula.IsEmpty()) {
      out.formulas.emplace_back(out.constants.Count() - 1, formula);
      out.keptBytes += HeapBlock(formula.Length() + 3);
    }
    out.operands.push_back(-out.constants.Count());
    return true;
  };
  while (clsString* next = tokens.Next()) {
    // Taken, not copied: a literal token may be megabytes.
    clsString token = std::move(*next);
    token.Trim();
    if (token.IsEmpty()) continue;
    // The first byte tells the token's kind: a literal may be megabytes
    // long, and is never lower-cased whole.
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(token[0])));
    switch (c) {
      case '!': pending |= rfNegate; continue;
      case '#': pending |= rfText; continue;
      case '%': pending |= rfPattern; continue;
      case '/': pending |= rfSwap; continue;
      case '<': pending |= rfLess; continue;
      case '>': pending |= rfGreater; continue;
      case '=': pending |= (pending & rfEqual) ? rfAlways : rfEqual; continue;
      case ':':
      case ';':
      case '^':
        // Repeat the last comparison's left operand and operator.
        // Operands and flags need not pair up yet ("a>1 b" has three
        // operands, one comparison): the left operand is looked up safely.
        if (const size_t left = 2 * (out.flags.size() - 1);
            out.operands.size() >= 2 && !out.flags.empty() && left < out.operands.size()) {
          const int operand = out.operands[left];
          out.connectors.push_back(c == ':' ? kAnd : c == ';' ? kOr : kXor);
          out.operands.push_back(operand);
          out.flags.push_back(out.flags.back());
        }
        continue;
      default: break;
    }
    if (const clsString lower = token.Length() <= 3 ? token.Lower() : clsString();
        lower.Compare("and") == 0 || lower.Compare("or") == 0 || lower.Compare("xor") == 0) {
      out.connectors.push_back(lower[0] == 'a' ? kAnd : lower[0] == 'o' ? kOr : kXor);
      continue;
    }
    // An operand.
    if ((pending & rfEqual) && (pending & (rfText | rfPattern))) return false;
    if (pending != 0) {
      out.flags.push_back(pending);
      pending = 0;
    }
    if ((c >= 'a' && c <= 'z') || c == '@' || c == '_') {
      const int column = source.GetFieldIndex(token);
      if (column < 0) return false;
      out.operands.push_back(column);
      typeLetter = source.GetFieldType(column);
    } else if (c == '{') {
      clsString formula;
      for (const clsString* part; (part = tokens.Next()) && part->Compare("}") != 0;) {
        clsString piece = *part;
        formula.Append(piece.Trim());
      }
      out.hasFormula = true;
      // Typed like any constant, so that its per-row value compares as a
      // value of the column before it, not as text.
      if (!addConstant(typeLetter, clsString(), formula)) return false;
    } else if (c == '\'' || c == '"') {
      // The quoted token goes before its value is stored: a literal of
      // megabytes is held twice at most.
      const clsString value = UnquoteToken(token);
      token.Clear(/*release=*/true);
      if (!addConstant(typeLetter, value, clsString())) return false;
    } else {
      if (!addConstant(typeLetter, token, clsString())) return false;
    }
  }
  tokens.Spend();
  // Every comparison needs both its operands: a dangling operator fails.
  return !out.flags.empty() && out.flags.size() == out.connectors.size() + 1 &&
         out.operands.size() == 2 * out.flags.size();
}

// A comparison of a column with a plain constant, tested on the row's field
// itself when the field is of the constant's exact kind: no text is copied
// and no kind is looked up through the field per row. Any other field goes
// through clsRow::Match, which gives the same answer slower.
struct DirectTest {
  enum Kind : uint8_t { kNone, kInt, kText } kind = kNone;
  int column = -1;
  uint16_t flags = 0;
  int number = 0;
  // The constant's text: the text field's own value where it is one (a
  // literal may be megabytes), else its copy as text in the texts the
  // tests keep (a condition may hold millions of tests, each kept small).
  const clsString* text = nullptr;
};

std::vector<DirectTest> DirectTests(const ParsedCondition& parsed, std::deque<clsString>& texts) {
  std::vector<DirectTest> tests(parsed.flags.size());
  for (size_t j = 0; j < parsed.flags.size(); ++j) {
    const int left = parsed.operands[2 * j];
    const int right = parsed.operands[2 * j + 1];
    const uint16_t flags = parsed.flags[j];
    if (left < 0 || right >= 0 || (flags & rfAlways)) continue;
    const int k = -right - 1;
    const clsField* constant = parsed.constants.GetItem(k);
    const auto formula = std::lower_bound(parsed.formulas.begin(), parsed.formulas.end(), k,
                                          [](const auto& f, int key) { return f.first < key; });
    if (!constant || (formula != parsed.formulas.end() && formula->first == k)) continue;
    DirectTest& test = tests[j];
    test.column = left;
    test.flags = flags;
    if (flags & rfText) {
      test.kind = DirectTest::kText;
      if (typeid(*constant) == typeid(clsTField<clsString>)) {
        test.text = static_cast<const clsTField<clsString>*>(constant)->GetValuePtr();
      } else {
        texts.push_back(constant->AsString(0));
        test.text = &texts.back();
      }
    } else if (typeid(*constant) == typeid(clsTField<int>)) {
      test.kind = DirectTest::kInt;
      test.number = *static_cast<const clsTField<int>*>(constant)->GetValuePtr();
    }
  }
  return tests;
}

// The outcome of the direct test on the row; -1 when the row's field is not
// of the kind it reads.
int RunDirect(const DirectTest& test, const clsRow& row) {
  clsFieldView view;
  const clsField* field = row.ViewField(test.column, view);
  if (!field) return -1;
  bool result;
  if (test.kind == DirectTest::kInt && typeid(*field) == typeid(clsTField<int>))
    result = MatchOrder(
        convert::Order<int>(*static_cast<const clsTField<int>*>(field)->GetValuePtr(), test.number),
        test.flags);
  else if (test.kind == DirectTest::kText && typeid(*field) == typeid(clsTField<clsString>))
    result =
        MatchTexts(*static_cast<const clsTField<clsString>*>(field)->GetValuePtr(), *test.text, test.flags);
  else
    return -1;
  return ((test.flags & rfNegate) ? !result : result) ? 1 : 0;
}

// Pops the variable level a formula condition pushed, however the walk ends.
struct VariableLevel {
  clsUser* user = nullptr;
  ~VariableLevel() {
    if (user) user->PopVariables();
  }
};

}  // namespace

int clsRowSet::Filter(const clsString& condition, bool deleteMode, bool firstOnly, bool inPlace) {
  return FilterSource(inPlace ? this : parent_, condition, deleteMode, firstOnly, inPlace);
}

int clsRowSet::FilterSource(clsRowSet* source, const clsString& condition, bool deleteMode, bool firstOnly,
                            bool inPlace, std::vector<clsRow*>* selected) {
  if (!source) return 0;
  // A result made here from an empty list holds only rows not deleted, as
  // long as no row is deleted meanwhile: a delete through it can then be
  // dropped alone (DropDeleted).
  const bool fresh = !selected && !inPlace && !deleteMode && rows_.Count() == 0;
  const unsigned epoch = clsRow::DeletionEpoch();
  auto listsNoDeleted = [&] {
    if (fresh) drop_ = clsDropState{true, epoch, slotChanges_, -1};
  };
  // The condition is read where it stands (it may be megabytes); only a
  // table's own filter makes a text of its own, the filter joined before it.
  clsString filtered;
  const clsString* read = &condition;
  const clsTableInfo& info = source->GetTableInfo();
  clsUser* user = archive_ ? archive_->GetCurrentUser() : nullptr;
  if (info.Filtered && !info.Filter.IsEmpty() && user) {
    clsString filter;
    if (user->Solve(info.Filter, filter, /*substitute=*/true, /*newState=*/true) == 0 && !filter.IsEmpty()) {
      if (!condition.IsEmpty()) filter.Append(" and ");
      filter.Append(condition);
      filtered = std::move(filter);
      read = &filtered;
    }
  }
  const clsString& text = *read;
  if (!info.ExternalDB.IsEmpty()) return SelectOdbc(source, text) < 0 ? 0 : 1;

  auto live = [](const clsRow* row) { return row && !row->IsDeleted() && !row->IsTemporary(); };
  // Under a budget every row a select takes counts, and every row a
  // condition is tested on spends time.
  const bool counted = archive_ && archive_->BudgetActive();
  auto take = [&](clsRow* row) {
    if (counted) archive_->Spend(1, static_cast<long long>(sizeof(clsRow*)));
    if (!selected) {
      AddReference(row->GetRowData());
    } else if (clsRowData* data = row->GetRowData()) {
      selected->push_back(data);
    }
  };
  auto reserve = [&](size_t rows) {
    if (selected)
      selected->reserve(rows);
    else
      ReserveRows(rows);
  };
  if (text.IsEmpty()) {
    if (inPlace) return 1;
    if (!deleteMode && !firstOnly) reserve(static_cast<size_t>(source->rows_.Count()));
    for (int i = 0; i < source->rows_.Count(); ++i) {
      clsRow* row = source->rows_.GetItem(i);
      if (deleteMode) {
        if (row) source->DeleteRow(i);
        continue;
      }
      if (!live(row)) continue;
      take(row);
      if (firstOnly) break;
    }
    listsNoDeleted();
    return 1;
  }

  ParsedCondition parsed;
  if (!Parse(text, *source, parsed, archive_)) return 0;
  VariableLevel level;
  if (parsed.hasFormula && user) {
    user->PushVariables();
    level.user = user;
  }
  std::deque<clsString> directTexts;
  const std::vector<DirectTest> direct = DirectTests(parsed, directTexts);
  if (counted) {
    // Kept beside the condition while the rows are tested.
    long long testBytes = static_cast<long long>(direct.capacity() * sizeof(DirectTest));
    for (const clsString& t : directTexts)
      testBytes += static_cast<long long>(sizeof(clsString)) + HeapBlock(t.Length() + 3);
    archive_->Spend(0, testBytes);
  }
  // The rows that match are only noted during the walk and changed after
  // it: a formula that fails on a later row fails the whole statement, and
  // must find nothing deleted or dropped yet.
  std::vector<int> hits;
  const int keptCursor = source->cursor_;
  struct RestoreCursor {
    clsRowSet* source;
    int cursor;
    bool active;
    ~RestoreCursor() {
      if (active) source->cursor_ = cursor;
    }
  } restoreCursor{source, keptCursor, level.user != nullptr};
  for (int i = 0; i < source->rows_.Count(); ++i) {
    if (counted) archive_->Spend(0, 0);
    if (level.user) level.user->SetVariablesRow(source, i);
    clsRow* row = source->rows_.GetItem(i);
    if (!live(row)) continue;
    if (level.user) {
      // Bound variables read the source's current row; bare field names are
      // the row's values as well, as in an update.
      source->cursor_ = i;
      source->AddVariables(clsString(), i);
      for (const auto& [k, formula] : parsed.formulas) {
        // A formula that fails is no empty value: the condition cannot be
        // decided, and the statement fails.
        clsString value;
        if (level.user->Solve(formula, value, /*substitute=*/true, /*newState=*/true) != 0) return 0;
        parsed.constants.GetItem(static_cast<int>(k))->Set(value, 0);
      }
    }
    auto match = [&](size_t j) {
      if (direct[j].kind != DirectTest::kNone)
        if (const int outcome = RunDirect(direct[j], *row); outcome >= 0) return outcome == 1;
      return row->Match(parsed.Operand(2 * j), parsed.Operand(2 * j + 1), static_cast<short>(parsed.flags[j]),
                        &parsed.constants);
    };
    bool r = match(0);
    for (size_t j = 1; j < parsed.flags.size(); ++j) {
      const int connector = parsed.connectors[j - 1];
      if ((connector == kAnd && !r) || (connector == kOr && r)) continue;
      const bool test = match(j);
      r = connector == kXor ? r != test : test;
    }
    if (inPlace ? !r : r) {
      hits.push_back(i);
      if (!inPlace && !deleteMode && firstOnly) break;
    }
  }
  bool removed = false;
  if (!inPlace && !deleteMode) reserve(hits.size());
  for (const int i : hits) {
    if (inPlace) {
      // Emptied now, closed up below so indexes stay put.
      source->rows_.SetItem(i, /*item=*/nullptr, /*grow=*/false);
      ++source->slotChanges_;
      removed = true;
    } else if (deleteMode) {
      source->DeleteRow(i);
    } else {
      take(source->rows_.GetItem(i));
    }
  }
  if (removed) {
    std::vector<clsRow*> rows;
    for (int i = 0; i < rows_.Count(); ++i)
      if (clsRow* row = rows_.GetItem(i)) rows.push_back(row);
    ReplaceRows(rows);
  }
  listsNoDeleted();
  return 1;
}

}  // namespace orvante
