// The script interpreter: a thin statement layer over formulas and the
// archive's query operations. Statements never stop a script; what cannot
// be done is skipped. Every statement spends one unit of the parser's work
// budget, so a loop without end stops with error 18.
#include "QarnOrvante/formula/script.h"

#include <memory>
#include <utility>
#include <vector>

#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

clsScriptQuery::clsScriptQuery(clsFormulaHost* archive, const clsString& sql, bool withWrite)
    : Archive(archive) {
  ReadQuery = Archive->SqlQuery(sql, 0, clsString());
  // A statement other than a select must not run twice.
  if (withWrite && ReadQuery >= 0 && IsSelectStatement(sql))
    WriteQuery = Archive->SqlQuery(sql, 0, clsString());
}

clsScriptQuery::~clsScriptQuery() {
  Archive->SqlClose(WriteQuery);
  Archive->SqlClose(ReadQuery);
}

namespace {

// The row number a next or seek formula gives: an optional sign and the
// leading digits; 0 when there are none.
int RowNumber(const clsString& text) {
  int i = 0;
  bool negative = false;
  if (i < text.Length() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.Length() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < (1LL << 31)) value = value * 10 + (text[i] - '0');
  if (value >= (1LL << 31)) value = (1LL << 31) - 1;
  return static_cast<int>(negative ? -value : value);
}

// The text after the first n blank-separated words of line.
clsString AfterWords(const clsString& line, int n) {
  int pos = 0;
  for (int k = 0; k < n; ++k) {
    const int blank = line.Find(' ', pos);
    if (blank < 0) return clsString();
    pos = blank + 1;
  }
  return line.Mid(pos);
}

// Word k of line (words separated by single blanks; two blanks in a row
// make an empty word).
clsString Word(const clsString& line, int k) {
  int pos = 0;
  clsString word;
  for (int i = 0; i <= k; ++i) {
    if (pos < 0) return clsString();
    word = line.GetToken(' ', pos);
  }
  return word;
}

class clsScriptRun {
 public:
  clsScriptRun(clsParser& parser, clsStrings& output)
      : parser_(parser), archive_(parser.GetArchive()), out_(output) {}

  int Run(const clsStrings& lines) {
    for (int i = 0; i < lines.Count(); ++i) {
      clsString line = lines.GetString(i).ReplaceChar('\t', ' ');
      line.Trim();
      if (line.IsEmpty()) continue;
      if (!parser_.SpendWork()) return clsParser::peMacro;
      Statement(line, i);
    }
    return result_;
  }

 private:
  clsScriptQuery* Find(const clsString& name) {
    for (auto& entry : queries_)
      if (entry.second && entry.first.Compare(name) == 0) return entry.second.get();
    return nullptr;
  }

  int LoopStart(const clsString& name) const {
    for (const auto& entry : loops_)
      if (entry.first.Compare(name) == 0) return entry.second;
    return -1;
  }

  clsString Solve(const clsString& formula) {
    clsString text;
    result_ = parser_.Solve(formula, text, /*substitute=*/false, /*newState=*/true);
    if (result_ != 0) text.Clear();
    return text;
  }

  bool Writes() const { return parser_.Can(clsParser::pcWriteRows); }

  void Statement(const clsString& line, int& i) {
    const clsString keyword = Word(line, 0);
    const clsString name = Word(line, 1);
    if (keyword.Compare("print") == 0 || keyword.Compare("printl") == 0) {
      const clsString text = Solve(AfterWords(line, 1));
      if (keyword.Compare("print") == 0 || out_.Count() == 0) {
        out_.Add(text);
      } else {
        const int last = out_.Count() - 1;
        clsString joined = out_.GetString(last);
        out_.SetString(last, joined.Append(text));
      }
      return;
    }
    if (keyword.Compare("set") == 0) return Set(line);
    if (!archive_) return;
    if (keyword.Compare("query") == 0) {
      if (name.IsEmpty() || Word(line, 2).Compare("as") != 0) return;
      clsString sql;
      parser_.Solve(AfterWords(line, 3), sql, /*substitute=*/false, /*newState=*/true);
      if (sql.IsEmpty()) return;
      // A statement that writes runs only where writing is allowed.
      if (!IsSelectStatement(sql) && !Writes()) return;
      queries_.emplace_back(name, std::make_unique<clsScriptQuery>(archive_, sql, true));
      return;
    }
    if (keyword.Compare("close") == 0) {
      const clsString target = AfterWords(line, 1);
      for (auto& entry : queries_)
        if (entry.second && entry.first.Compare(target) == 0) {
          entry.second.reset();
          break;
        }
      return;
    }
    if (keyword.Compare("loop") == 0) {
      if (name.Compare("on") != 0) return;
      const clsString target = AfterWords(line, 2);
      clsScriptQuery* q = Find(target);
      if (!q) return;
      archive_->SqlFirst(q->ReadQuery);
      archive_->SqlAddVariables(q->ReadQuery, target);
      loops_.emplace_back(target, i);
      return;
    }
    if (keyword.Compare("next") == 0 || keyword.Compare("seek") == 0) {
      const int start = LoopStart(name);
      clsScriptQuery* q = Find(name);
      if (start < 0 || !q) return;
      const clsString formula = AfterWords(line, 2);
      if (!formula.IsEmpty()) {
        const clsString row = Solve(formula);
        if (!row.IsEmpty() && RowNumber(row) >= 0) archive_->SqlSetCurrentRow(q->ReadQuery, RowNumber(row));
      }
      if (keyword.Compare("next") == 0 && archive_->SqlNext(q->ReadQuery) < 0) return;
      i = start;
      archive_->SqlAddVariables(q->ReadQuery, name);
      return;
    }
    const bool copy = keyword.Compare("copy") == 0;
    const bool update = keyword.Compare("update") == 0;
    const bool add = keyword.Compare("new") == 0;
    if (!copy && !update && !add) return;
    clsScriptQuery* q = Find(name);
    if (!q || q->ReadQuery < 0 || q->WriteQuery < 0) return;
    const int row = archive_->SqlGetCurrentRow(q->ReadQuery);
    if (row < 0 || ((copy || add) && !Writes())) return;
    clsString previous = name;
    previous.Append("$");
    if (update) {
      archive_->SqlSetCurrentRow(q->WriteQuery, row);
      return;
    }
    if (copy) {
      archive_->SqlAddVariables(q->ReadQuery, previous);
      const int made = archive_->SqlDuplicateRow(q->WriteQuery, row, /*transient=*/false);
      if (made < 0) return;
      archive_->SqlSetCurrentRow(q->WriteQuery, made);
    } else {
      archive_->SqlAddVariables(q->WriteQuery, previous);
      if (archive_->SqlNewDataRow(q->WriteQuery, /*transient=*/false) < 0) return;
    }
    archive_->SetModified();
    archive_->SqlAddVariables(q->WriteQuery, name);
  }

  void Set(const clsString& line) {
    const int equal = line.Find('=');
    if (equal < 0) return;
    clsString target = line.Mid(3, equal - 3);
    target.Trim();
    clsString formula = line.Mid(equal + 1);
    formula.Trim();
    const int point = target.Find('.');
    if (target.IsEmpty() || point == 0) return;
    const clsString text = Solve(formula);
    if (point < 0) {
      parser_.AddVariable2(target, clsOperando(text));
      out_.AddValue(target, text);
      return;
    }
    clsScriptQuery* q = archive_ ? Find(target.Left(point)) : nullptr;
    if (!q || q->WriteQuery < 0 || archive_->SqlGetCurrentRow(q->WriteQuery) < 0 || !Writes()) return;
    archive_->SqlSetTextFieldByName(q->WriteQuery, target.Mid(point + 1), text, -1);
    out_.Add(text);
  }

  clsParser& parser_;
  clsFormulaHost* archive_;
  clsStrings& out_;
  int result_ = 0;
  // Named queries in the order opened; a closed one leaves an empty place.
  std::vector<std::pair<clsString, std::unique_ptr<clsScriptQuery>>> queries_;
  // Loop statements by query name; the first executed for a name counts.
  std::vector<std::pair<clsString, int>> loops_;
};

}  // namespace

int clsParser::ExecuteScript(const clsStrings& lines, clsStrings& output) {
  clsRunScope run(*this);
  clsScriptRun script(*this, output);
  return script.Run(lines);
}

}  // namespace orvante
