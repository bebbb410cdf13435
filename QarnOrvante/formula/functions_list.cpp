// List functions: FNOREP FANY FONLYONE FMIX. A list is a text whose items
// a one-character separator ends; quotes mean nothing, a final separator
// starts no further item.
#include <string>
#include <unordered_map>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

namespace {

// The leading integer of an item's count part: blanks, a sign, digits.
int64_t LeadingCount(const clsString& part) {
  int i = 0;
  while (i < part.Length() && part[i] == ' ') ++i;
  bool negative = false;
  if (i < part.Length() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
  int64_t value = 0;
  for (; i < part.Length() && part[i] >= '0' && part[i] <= '9'; ++i)
    if (value <= INT32_MAX) value = value * 10 + (part[i] - '0');
  if (value > INT32_MAX) value = negative ? int64_t{INT32_MAX} + 1 : INT32_MAX;  // a 32-bit count
  return negative ? -value : value;
}

// A key folded as names compare: letter case ignored.
std::string Folded(const clsString& key) {
  std::string folded(key.c_str(), static_cast<size_t>(key.Length()));
  for (char& c : folded) c = qarnbase::AsciiUpper(c);
  return folded;
}

}  // namespace

int FnFNOREP(clsCall& call) {
  if (call.Count != 2 && call.Count != 3) return call.Fail(clsParser::peParameters);
  const clsString sepText = call.Arg(2).GetText();
  if (sepText.Length() != 1) return call.Fail(feBadParameter2);
  char countSep = 0;
  if (call.Count == 3) {
    const clsString text = call.Arg(3).GetText();
    if (text.Length() != 1) return call.Fail(feBadParameter3);
    countSep = text[0];
  }
  const char sep = sepText[0];
  const clsString list = call.Arg(1).GetText();
  if (list.IsEmpty()) {
    call.Result().SetText(clsString());
    return 0;
  }
  std::vector<clsString> items;
  // The first entry of every key: a hash, so that a long list stays linear.
  std::unordered_map<std::string, size_t> first;
  for (int pos = 0; pos >= 0;) {
    const clsString item = list.GetToken(sep, pos);
    const int at = countSep ? item.Find(countSep) : -1;
    const clsString key = !countSep ? item : (at < 0 ? clsString() : item.Mid(at + 1));
    const auto [found, isNew] = first.try_emplace(Folded(key), items.size());
    if (isNew) {
      items.push_back(item);
      continue;
    }
    if (countSep) {
      clsString& stored = items[found->second];
      const int storedAt = stored.Find(countSep);
      const int64_t sum = LeadingCount(at < 0 ? item : item.Left(at)) +
                          LeadingCount(storedAt < 0 ? stored : stored.Left(storedAt));
      clsString merged;
      merged.SetInt64(sum);
      merged.Append(countSep);
      merged.Append(key);
      stored = merged;
    }
    items.emplace_back();
  }
  call.Result().SetText(JoinItems(items, sep));
  return 0;
}

int FnFONLYONE(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  clsString text = call.Arg(1).GetText();
  const clsString piece = call.Arg(2).GetText();
  if (!piece.IsEmpty()) {
    clsString doubled = piece;
    doubled.Append(piece);
    // Every pass shortens the text or ends the loop.
    for (int length = -1; text.Length() != length;) {
      length = text.Length();
      text.ReplaceInPlace(doubled, piece);
    }
  }
  call.Result().SetText(text);
  return 0;
}

namespace {

// A separator argument of FMIX and FANY: one character, not NUL.
bool Separator(const clsOperando& arg, char& sep) {
  const clsString text = arg.GetText();
  if (text.Length() != 1 || text[0] == 0) return false;
  sep = text[0];
  return true;
}

}  // namespace

int FnFMIX(clsCall& call) {
  char sep1 = 0;
  char sep2 = 0;
  if (call.Count != 6 || !Separator(call.Arg(2), sep1) || !Separator(call.Arg(4), sep2))
    return call.Fail(clsParser::peParameters);
  const clsString list1 = call.Arg(1).GetText();
  const clsString list2 = call.Arg(3).GetText();
  const clsString middle = call.Arg(5).GetText();
  const clsString joiner = call.Arg(6).GetText();
  clsTextBuilder out;
  if (!list1.IsEmpty() || !list2.IsEmpty()) {
    int pos1 = 0;
    int pos2 = 0;
    for (bool firstStep = true; (pos1 >= 0 || pos2 >= 0) && !out.Over(); firstStep = false) {
      const clsString a = pos1 >= 0 ? list1.GetToken(sep1, pos1) : clsString();
      const clsString b = pos2 >= 0 ? list2.GetToken(sep2, pos2) : clsString();
      if (!firstStep) out.Add(joiner);
      out.Add(a);
      out.Add(middle);
      out.Add(b);
    }
  }
  if (out.Over()) return call.Fail(clsParser::peGeneric);
  call.Result().SetText(out.Text());
  return 0;
}

int FnFANY(clsCall& call) {
  char sep = 0;
  if (call.Count != 4 || !Separator(call.Arg(2), sep)) return call.Fail(clsParser::peParameters);
  const clsString list = call.Arg(1).GetText();
  clsString model = call.Arg(3).GetText();
  // Bars stand for double quotes, so a template can hold text constants.
  for (int i = 0; i < model.Length(); ++i)
    if (model[i] == '|') model.Data()[i] = '"';
  const clsString joiner = call.Arg(4).GetText();
  clsParser& parser = call.Parser;
  clsTextBuilder out;
  if (!list.IsEmpty()) {
    for (int pos = 0, item = 0; pos >= 0 && !out.Over(); ++item) {
      clsString formula = model;
      if (!ReplaceCapped(formula, clsString("#ANY#"), list.GetToken(sep, pos)))
        return call.Fail(clsParser::peGeneric);
      // A state of its own, so that this evaluation's stack stays as it is;
      // at the nesting limit none is pushed and the item fails.
      const bool pushed = parser.PushState() >= 0;
      clsString result;
      const int code = parser.Solve(formula, result, call.Substitute, /*newState=*/false);
      if (pushed) parser.PopState();
      if (code != 0) return call.Fail(code > 0 ? code : clsParser::peGeneric);
      if (item > 0) out.Add(joiner);
      out.Add(result);
    }
  }
  if (out.Over()) return call.Fail(clsParser::peGeneric);
  call.Result().SetText(out.Text());
  return 0;
}

}  // namespace orvante
