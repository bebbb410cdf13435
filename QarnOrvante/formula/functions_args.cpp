// Argument, text and number-list functions: FP FN FE FQ FS FSS FSORT FSUBST
// FMID FMUL FSUM.
#include <algorithm>
#include <optional>
#include <vector>

#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

// Replaces what by with in place, for FSUBST here and the template of FANY. On false the text is
// left as it was and the caller reports the error; an empty text or an empty what changes nothing
// and counts as success.
bool ReplaceCapped(clsString& text, const clsString& what, const clsString& with) {
  if (text.IsEmpty() || what.IsEmpty()) return true;
  if (with.Length() > what.Length()) {
    // Count first: only a replacement that grows the text can pass the limit.
    int64_t hits = 0;
    for (int pos = text.FindUnquoted(what, 0, 0, 0); pos >= 0;
         pos = text.FindUnquoted(what, pos + what.Length(), 0, 0))
      ++hits;
    // Two hits that each grow 3 characters into 5 add 4 to the length. The product is taken in 64
    // bits because hits is an int64_t.
    if (text.Length() + hits * (with.Length() - what.Length()) > kMaxBuiltText) return false;
  }
  text.ReplaceInPlace(what, with);
  return true;
}

// The selector in argument 1 counts from the argument after it: FP(2, a, b) has Count 3 and reads
// argument 3, b. A selector below 1 or past the last argument gives the empty text, not an error.
int FnFP(clsCall& call) {
  const int n = call.Count > 0 ? call.Arg(1).AsInt() : 0;
  const clsString text = n >= 1 && n < call.Count ? call.Arg(n + 1).GetText() : clsString();
  call.Result().SetText(text);
  return 0;
}

int FnFN(clsCall& call) {
  call.Result().SetDouble(call.Count > 0 ? call.Arg(1).AsDouble() : 0.0);
  return 0;
}

// Looks up the variable whose name is FE_ followed by the text of argument 1. The value lands in a
// local operand first, so the result slot, which is also argument 1, is written only after the
// look-up succeeds.
int FnFE(clsCall& call) {
  if (call.Count != 1) return call.Fail(feBadFE);
  clsString name("FE_");
  name.Append(call.Arg(1).GetText());
  clsOperando value;
  if (!call.Parser.GetVariable(name, value)) return call.Fail(feErrorInFE);
  call.Result() = value;
  return 0;
}

int FnFQ(clsCall& call) {
  if (call.Count != 1) return call.Fail(feBadFE);
  call.Result().SetText(call.Arg(1).GetText().Quote('\''));
  return 0;
}

namespace {

// The text forms of arguments from..Count, sep between every two.
int JoinArgs(clsCall& call, int from, const clsString& sep) {
  clsTextBuilder out;
  for (int i = from; i <= call.Count; ++i) {
    if (i > from) out.Add(sep);
    out.Add(call.Arg(i).GetText());
  }
  if (out.Over()) return call.Fail(clsParser::peGeneric);
  // Written last: the result shares its slot with argument 1, which the loop may still have to
  // read.
  call.Result().SetText(out.Text());
  return 0;
}

}  // namespace

int FnFS(clsCall& call) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  return JoinArgs(call, 1, clsString());
}

int FnFSS(clsCall& call) {
  if (call.Count < 2) return call.Fail(clsParser::peParameters);
  return JoinArgs(call, 2, call.Arg(1).GetText());
}

int FnFSORT(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString list = call.Arg(1).GetText();
  const char sep = call.Arg(2).GetText().FirstChar();
  std::vector<clsString> items;
  // GetToken moves pos on and makes it negative after the last item, so even an empty list yields
  // one item.
  for (int pos = 0; pos >= 0;) items.push_back(list.GetToken(sep, pos));
  // Stable, so items that compare equal keep their order in the list.
  std::stable_sort(items.begin(), items.end(),
                   [](const clsString& a, const clsString& b) { return a.Compare(b) < 0; });
  call.Result().SetText(JoinItems(items, sep));
  return 0;
}

int FnFSUBST(clsCall& call) {
  if (call.Count != 3) return call.Fail(clsParser::peParameters);
  clsString text = call.Arg(1).GetText();
  if (!ReplaceCapped(text, call.Arg(2).GetText(), call.Arg(3).GetText()))
    return call.Fail(clsParser::peGeneric);
  call.Result().SetText(text);
  return 0;
}

// Positions count from 1: with the text abcdef, start 3 and count 2 give cd, and without a count
// the rest, cdef. A start below 1 or past the end gives the empty text.
int FnFMID(clsCall& call) {
  if (call.Count != 2 && call.Count != 3) return call.Fail(clsParser::peParameters);
  const clsString text = call.Arg(1).GetText();
  // In 64 bits: a start of -2^31 must not wrap when moved to count from 0.
  const int64_t start = int64_t{call.Arg(2).AsInt()} - 1;
  clsString out;
  if (start >= 0 && start < text.Length()) {
    const int count = call.Count == 3 ? call.Arg(3).AsInt() : text.Length() - static_cast<int>(start);
    if (count != 0) out = text.Mid(static_cast<int>(start), count);
  }
  call.Result().SetText(out);
  return 0;
}

namespace {

// The items of one list of FMUL or FSUM: an empty item has no value.
// Returns false for a list that is empty once its trailing blanks go.
bool ReadItems(clsString list, char sep, std::vector<std::optional<double>>& items, size_t limit) {
  list.TrimRight(' ');
  if (list.IsEmpty()) return false;
  // The limit lets a caller ignore items it has no partner for.
  for (int pos = 0; pos >= 0 && items.size() < limit;) {
    clsString item = list.GetToken(sep, pos);
    item.TrimRight(' ');
    if (item.IsEmpty())
      items.emplace_back();
    else
      items.emplace_back(item.ToDouble(0.0));
  }
  return true;
}

clsString NumberText(double value) {
  clsString text;
  text.SetDouble(value);
  return text;
}

// With two arguments the one list is folded into a single number; with more, the lists are
// combined position by position. With comma and semicolon as separators, FMUL of 2,3 and 4,5 gives
// 8;15.
int ListArithmetic(clsCall& call, bool multiply) {
  if (call.Count < 1) return call.Fail(clsParser::peParameters);
  const char sep = call.Arg(1).GetText().FirstChar();
  const auto combine = [multiply](double a, double b) { return multiply ? a * b : a + b; };
  if (call.Count == 2) {
    std::vector<std::optional<double>> items;
    if (!ReadItems(call.Arg(2).GetText(), sep, items, SIZE_MAX)) return call.Fail(feEmptyList);
    double acc = multiply ? 1.0 : 0.0;
    for (const auto& item : items) {
      // One empty item makes the whole outcome 0, for a sum as well as a product.
      if (!item) {
        acc = 0.0;
        break;
      }
      acc = combine(acc, *item);
    }
    call.Result().SetText(NumberText(acc));
    return 0;
  }
  if (call.Count == 1) {
    call.Result().SetText(clsString());
    return 0;
  }
  const clsString joiner = call.Arg(2).GetText();
  std::vector<std::optional<double>> elements;
  if (!ReadItems(call.Arg(3).GetText(), sep, elements, SIZE_MAX)) return call.Fail(feEmptyList);
  // Argument 3 has already filled elements and fixes how many there are; with no further list it
  // is just joined anew.
  for (int i = 4; i <= call.Count; ++i) {
    std::vector<std::optional<double>> items;
    if (!ReadItems(call.Arg(i).GetText(), sep, items, elements.size())) return call.Fail(feEmptyList);
    for (size_t j = 0; j < elements.size(); ++j) {
      // A position without a value in one list stays empty whatever later lists hold.
      if (j >= items.size() || !items[j] || !elements[j])
        elements[j].reset();
      else
        elements[j] = combine(*elements[j], *items[j]);
    }
  }
  clsTextBuilder out;
  for (size_t j = 0; j < elements.size(); ++j) {
    if (j > 0) out.Add(joiner);
    // An empty element still gets its joiner, so the positions after it do not shift.
    if (elements[j]) out.Add(NumberText(*elements[j]));
  }
  if (out.Over()) return call.Fail(clsParser::peGeneric);
  call.Result().SetText(out.Text());
  return 0;
}

}  // namespace

int FnFMUL(clsCall& call) { return ListArithmetic(call, /*multiply=*/true); }
int FnFSUM(clsCall& call) { return ListArithmetic(call, /*multiply=*/false); }

}  // namespace orvante
