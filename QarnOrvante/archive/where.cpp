// The engine's own condition language: comparisons between columns and
// constants chained left to right with and / or / xor, the short forms that
// repeat the last comparison, and formula constants evaluated per row.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sql_row_set.h"
#include "QarnOrvante/formula/user.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

enum : int { kAnd = 2, kOr = 4, kXor = 8 };

// The bytes that cut a condition into tokens (each also a token of its own,
// but the blank), and its two quotes.
constexpr const char* kConditionSeparators = " =#%<>!/:;^{}|";

void Tokenize(const clsString& condition, clsPCollection<clsString>& tokens) {
  condition.Tokenize(kConditionSeparators, tokens, /*keepQuoted=*/true, '\'', '"', 0);
}

// A condition parsed once and tested against every row.
struct ParsedCondition {
  // Column index, or -k for the k-th constant (1-based).
  std::vector<int> operands;
  std::vector<uint16_t> flags;
  std::vector<int> connectors;
  clsPCollection<clsField> constants{1};
  // The formula of each constant; empty for a plain one.
  std::vector<clsString> formulas;
  bool hasFormula = false;

  // The operand as clsRow::Match takes it: a constant k as ~(k - 1); a
  // comparison without its operand names no field and tests false.
  int Operand(size_t i) const {
    if (i >= operands.size()) return INT_MAX;
    const int op = operands[i];
    return op >= 0 ? op : ~(-op - 1);
  }
};

// A new constant field of the type letter, holding text.
clsField* MakeConstant(char letter, const clsString& text) {
  // The record model's field factory lives behind clsRowData::AddField.
  clsRowData scratch(/*owner=*/nullptr);
  clsField* field = scratch.AddField(letter, clsString());
  if (!field) return nullptr;
  field->Set(text, 0);
  return field->Clone();
}

clsString Unquote(const clsString& token) {
  const char quote = token[0];
  clsString out;
  int end = token.Length();
  if (end >= 2 && token[end - 1] == quote) --end;
  for (int i = 1; i < end; ++i) {
    out.Append(token[i]);
    if (token[i] == quote && i + 1 < end && token[i + 1] == quote) ++i;
  }
  return out;
}

// Parses the condition against the source's columns; false when it is not
// valid (an absent column, = with # or %, a dangling connector).
bool Parse(const clsString& condition, const clsRowSet& source, ParsedCondition& out) {
  clsPCollection<clsString> tokens(1);
  Tokenize(condition, tokens);
  uint16_t pending = 0;
  char typeLetter = 'T';
  auto addConstant = [&](char letter, const clsString& text, const clsString& formula) {
    clsField* field = MakeConstant(letter, text);
    if (!field || out.constants.Add(field) < 0) {
      delete field;
      return false;
    }
    out.formulas.push_back(formula);
    out.operands.push_back(-out.constants.Count());
    return true;
  };
  const int n = tokens.Count();
  for (int t = 0; t < n; ++t) {
    clsString token = *tokens.GetItem(t);
    token.Trim();
    if (token.IsEmpty()) continue;
    const char c = static_cast<char>(token.Lower()[0]);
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
    const clsString lower = token.Lower();
    if (lower.Compare("and") == 0 || lower.Compare("or") == 0 || lower.Compare("xor") == 0) {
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
      for (++t; t < n; ++t) {
        const clsString* part = tokens.GetItem(t);
        if (part->Compare("}") == 0) break;
        clsString piece = *part;
        formula.Append(piece.Trim());
      }
      out.hasFormula = true;
      // Typed like any constant, so that its per-row value compares as a
      // value of the column before it, not as text.
      if (!addConstant(typeLetter, clsString(), formula)) return false;
    } else if (c == '\'' || c == '"') {
      if (!addConstant(typeLetter, Unquote(token), clsString())) return false;
    } else {
      if (!addConstant(typeLetter, token, clsString())) return false;
    }
  }
  // Every comparison needs both its operands: a dangling operator fails.
  return !out.flags.empty() && out.flags.size() == out.connectors.size() + 1 &&
         out.operands.size() == 2 * out.flags.size();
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
                            bool inPlace) {
  if (!source) return 0;
  clsString text = condition;
  const clsTableInfo& info = source->GetTableInfo();
  clsUser* user = archive_ ? archive_->GetCurrentUser() : nullptr;
  if (info.Filtered && !info.Filter.IsEmpty() && user) {
    clsString filter;
    if (user->Solve(info.Filter, filter, /*substitute=*/true, /*newState=*/true) == 0 && !filter.IsEmpty()) {
      if (!text.IsEmpty()) filter.Append(" and ");
      filter.Append(text);
      text = filter;
    }
  }
  if (!info.ExternalDB.IsEmpty()) return SelectOdbc(source, text) < 0 ? 0 : 1;

  auto live = [](const clsRow* row) { return row && !row->IsDeleted() && !row->IsTemporary(); };
  if (text.IsEmpty()) {
    if (inPlace) return 1;
    for (int i = 0; i < source->rows_.Count(); ++i) {
      clsRow* row = source->rows_.GetItem(i);
      if (deleteMode) {
        if (row) source->DeleteRow(i);
        continue;
      }
      if (!live(row)) continue;
      AddReference(row->GetRowData());
      if (firstOnly) break;
    }
    return 1;
  }

  ParsedCondition parsed;
  if (!Parse(text, *source, parsed)) return 0;
  VariableLevel level;
  if (parsed.hasFormula && user) {
    user->PushVariables();
    level.user = user;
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
    if (level.user) level.user->SetVariablesRow(source, i);
    clsRow* row = source->rows_.GetItem(i);
    if (!live(row)) continue;
    if (level.user) {
      // Bound variables read the source's current row; bare field names are
      // the row's values as well, as in an update.
      source->cursor_ = i;
      source->AddVariables(clsString(), i);
      for (size_t k = 0; k < parsed.formulas.size(); ++k) {
        if (parsed.formulas[k].IsEmpty()) continue;
        // A formula that fails is no empty value: the condition cannot be
        // decided, and the statement fails.
        clsString value;
        if (level.user->Solve(parsed.formulas[k], value, /*substitute=*/true, /*newState=*/true) != 0)
          return 0;
        parsed.constants.GetItem(static_cast<int>(k))->Set(value, 0);
      }
    }
    const clsPCollection<clsField>* constants = &parsed.constants;
    bool r = row->Match(parsed.Operand(0), parsed.Operand(1), static_cast<short>(parsed.flags[0]), constants);
    for (size_t j = 1; j < parsed.flags.size(); ++j) {
      const int connector = parsed.connectors[j - 1];
      if ((connector == kAnd && !r) || (connector == kOr && r)) continue;
      const bool test = row->Match(parsed.Operand(2 * j), parsed.Operand(2 * j + 1),
                                   static_cast<short>(parsed.flags[j]), constants);
      r = connector == kXor ? r != test : test;
    }
    if (inPlace ? !r : r) {
      hits.push_back(i);
      if (!inPlace && !deleteMode && firstOnly) break;
    }
  }
  bool removed = false;
  for (const int i : hits) {
    if (inPlace) {
      // Emptied now, closed up below so indexes stay put.
      source->rows_.SetItem(i, /*item=*/nullptr, /*grow=*/false);
      removed = true;
    } else if (deleteMode) {
      source->DeleteRow(i);
    } else {
      AddReference(source->rows_.GetItem(i)->GetRowData());
    }
  }
  if (removed) {
    std::vector<clsRow*> rows;
    for (int i = 0; i < rows_.Count(); ++i)
      if (clsRow* row = rows_.GetItem(i)) rows.push_back(row);
    ReplaceRows(rows);
  }
  return 1;
}

namespace {

bool SameBytes(const clsString& a, const clsString& b) {
  return a.Length() == b.Length() && std::memcmp(a.Data(), b.Data(), static_cast<size_t>(a.Length())) == 0;
}

// A decimal number: sign, digits with one optional point, exponent. Its
// bytes are none of the condition's separators, quotes or blanks.
bool IsNumber(const clsString& t) {
  const int n = t.Length();
  int i = 0;
  auto digits = [&] {
    const int from = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    return i - from;
  };
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  int mantissa = digits();
  if (i < n && t[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

}  // namespace

clsString SqlLiteral(const clsString& value) {
  clsPCollection<clsString> tokens(1);
  Tokenize(value, tokens);
  // Blanks and the end of the text come as tokens too; the condition's
  // reader skips them, and so does this count.
  const clsString* token = nullptr;
  int count = 0;
  for (int i = 0; i < tokens.Count(); ++i)
    if (clsString* t = tokens.GetItem(i); t && !t->Trim().IsEmpty()) {
      token = t;
      ++count;
    }
  // The one token must be the whole text: the tokenizer drops a quote left
  // open at the end, which must not vanish from the value.
  clsString whole = value;
  if (count != 1 || !SameBytes(whole.Trim(), *token)) token = nullptr;
  if (token && IsNumber(*token)) return *token;
  // A whole token that opens with a quote closes with it, every quote inside
  // doubled: one quoted text, written again in the one form SqlQuote gives.
  if (token && (token->FirstChar() == '\'' || token->FirstChar() == '"')) return SqlQuote(Unquote(*token));
  return SqlQuote(value);
}

}  // namespace orvante
