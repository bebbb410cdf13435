// Statement text built from outside values: condition tokens and literals.
#include "QarnOrvante/formula/statement_text.h"

#include <cstring>

namespace orvante {

using qarnbase::clsPCollection;
using qarnbase::clsString;

namespace {

// The bytes that cut a condition into tokens (each also a token of its own,
// but the blank), and its two quotes.
constexpr const char* kConditionSeparators = " =#%<>!/:;^{}|";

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

void TokenizeCondition(const clsString& condition, clsPCollection<clsString>& tokens) {
  condition.Tokenize(kConditionSeparators, tokens, /*keepQuoted=*/true, '\'', '"', 0);
}

int TokenizeConditionPart(const clsString& condition, int from, int until,
                          clsPCollection<clsString>& tokens) {
  return condition.TokenizePart(from, until, kConditionSeparators, tokens, /*keepQuoted=*/true, '\'', '"', 0);
}

clsString UnquoteToken(const clsString& token) {
  const char quote = token[0];
  clsString out;
  int end = token.Length();
  if (end >= 2 && token[end - 1] == quote) --end;
  // Held at once: a literal with doubled quotes is not moved to a larger
  // buffer run after run.
  if (end > 1) out.Reserve(end + 3);
  // Copied in runs, each up to a doubled quote, which stays as one: a
  // literal may be megabytes long.
  const char* data = token.Data();
  int from = 1;
  for (int i = 1; i < end; ++i) {
    const void* next = std::memchr(data + i, quote, static_cast<size_t>(end - i));
    if (!next) break;
    i = static_cast<int>(static_cast<const char*>(next) - data);
    if (i + 1 >= end || data[i + 1] != quote) continue;
    out.Append(data + from, i + 1 - from);
    from = ++i + 1;
  }
  if (end > from) out.Append(data + from, end - from);
  return out;
}

clsString SqlQuote(const clsString& value) {
  clsString out("'");
  for (int i = 0; i < value.Length(); ++i) {
    out.Append(value[i]);
    if (value[i] == '\'') out.Append('\'');
  }
  out.Append('\'');
  return out;
}

clsString SqlLiteral(const clsString& value) {
  clsPCollection<clsString> tokens(1);
  TokenizeCondition(value, tokens);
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
  if (token && (token->FirstChar() == '\'' || token->FirstChar() == '"'))
    return SqlQuote(UnquoteToken(*token));
  return SqlQuote(value);
}

}  // namespace orvante
