// Text forms of clsStrings: splitting delimited text and URL parameters,
// joining, and the clause splitter clsString::SplitByKeywords.
#include <memory>
#include <utility>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/strings.h"

namespace qarnbase {

int clsStrings::SetText(const clsString& text, int mode, bool unquote) {
  if (text.IsEmpty()) {
    Clear(true);
    return 0;
  }
  const clsString lines =
      text.Replace("\r\n", "\n", /*firstOnly=*/false, /*matchCase=*/true, /*wordStart=*/false);
  return SetDelimitedText(lines, '\n', mode, /*trim=*/false, /*respectQuotes=*/false, unquote, 0,
                          /*keyPrefix=*/false);
}

int clsStrings::SetDelimitedText(const clsString& text, char separator, int mode, bool trim,
                                 bool respectQuotes, bool unquote, char quote, bool keyPrefix) {
  Clear(true);
  return AddDelimitedText(text, separator, mode, trim, respectQuotes, unquote, quote, keyPrefix,
                          /*urlDecode=*/false);
}

int clsStrings::AddDelimitedText(const clsString& text, char separator, int mode, bool trim,
                                 bool respectQuotes, bool unquote, char quote, bool keyPrefix,
                                 bool urlDecode) {
  const int length = text.Length();
  if (length == 0) return Count();
  const char* data = text.Data();
  const char quoteChar = quote ? quote : '\'';
  bool inQuotes = false;
  int start = 0;
  // One step past the last byte ends the last piece.
  for (int i = 0; i <= length; ++i) {
    if (trim && i == start && i < length && data[i] == ' ') {
      ++start;
      continue;
    }
    if (i < length) {
      if (data[i] == quoteChar) inQuotes = !inQuotes;
      if (data[i] != separator || (respectQuotes && inQuotes)) continue;
    }
    AddPiece(text.Mid(start, i - start), separator, mode, trim, unquote, quote, keyPrefix, urlDecode);
    start = i + 1;
    // A separator at the very end starts no further (empty) piece.
    if (start >= length) break;
  }
  return Count();
}

void clsStrings::AddPiece(clsString piece, char separator, int mode, bool trim, bool unquote, char quote,
                          bool keyPrefix, bool urlDecode) {
  if (unquote) piece.Unquote(/*strip=*/true, quote);
  if (trim) piece.Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
  // The key of modes 2 and 3: the text before the first "=".
  auto keyOf = [&](const clsString& text) {
    int pos = 0;
    clsString key = text.GetToken('=', pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
    if (unquote && mode == 2) key.Unquote(/*strip=*/true, 0);
    if (trim) key.Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
    if (keyPrefix) key = clsString(separator, 1) + key;
    return key;
  };
  switch (mode) {
    // The piece is this call's own copy: it moves into the list.
    case 0: AppendOwned(/*key=*/nullptr, std::make_unique<clsString>(std::move(piece))); break;
    case 1: {
      const clsVariantString key(piece);
      AppendOwned(&key, std::make_unique<clsString>(std::move(piece)));
      break;
    }
    case 2: {
      const int equals = piece.Find('=', 0);
      clsString value = equals >= 0 ? piece.Mid(equals + 1) : clsString();
      if (unquote) value.Unquote(/*strip=*/true, 0);
      if (urlDecode) value = value.UrlDecode();
      if (trim) value.Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
      const clsVariantString key(keyOf(piece));
      AppendOwned(&key, std::make_unique<clsString>(std::move(value)));
      break;
    }
    case 3: {
      const clsVariantString key(keyOf(piece));
      AppendOwned(&key, std::make_unique<clsString>(std::move(piece)));
      break;
    }
    default: break;
  }
}

clsString clsStrings::ParseUrl(const clsString& url, bool decode, bool keyPrefix) {
  const int question = url.Find('?', 0);
  if (question < 0) return url;
  AddDelimitedText(url.Mid(question + 1), '&', 2, /*trim=*/false, /*respectQuotes=*/false, /*unquote=*/false,
                   0, keyPrefix, decode);
  return url.Left(question);
}

clsString clsStrings::Join(const clsString& separator, bool useSeparator, bool withKeys,
                           const clsString& keySeparator, int from, int to, char quote) const {
  const int count = Count();
  const int first = from < 0 ? 0 : from;
  const int last = (to < 0 || to >= count) ? count - 1 : to;
  clsString result;
  if (first > last) return result;

  // Key texts are made once; the result is reserved once from the summed sizes.
  std::vector<clsString> keys;
  if (withKeys) keys.resize(last - first + 1);
  const int quoteFactor = quote ? 2 : 1;
  long long size = 2;
  for (int i = first; i <= last; ++i) {
    const clsString* item = GetItem(i);
    if (!item) continue;
    size += separator.Length() + static_cast<long long>(quoteFactor) * item->Length() + 2;
    if (withKeys) {
      if (const clsVariant* key = GetKey(i)) keys[i - first] = key->AsString();
      size += keySeparator.Length() + static_cast<long long>(quoteFactor) * keys[i - first].Length() + 2;
    }
  }
  if (size < 0x7FFFFFF0LL) result.Reserve(static_cast<int>(size));

  for (int i = first; i <= last; ++i) {
    const clsString* item = GetItem(i);
    if (!item) continue;
    if (i > first && useSeparator) result.Append(separator);
    if (withKeys) {
      if (GetKey(i)) result.Append(quote ? keys[i - first].Quote(quote) : keys[i - first]);
      result.Append(keySeparator);
    }
    result.Append(quote ? item->Quote(quote) : *item);
  }
  return result;
}

namespace {

// Whether byte c may stand inside a name: a letter or digit (8-bit letters
// included) or '_'.
bool IsNameByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return IsAsciiAlnum(c) || c == '_' || u >= 0x80;
}

// Appends a clause under its keyword, copied once from where it stands in
// the text (a clause may be megabytes: no piece is cut out first).
void AddClause(clsStrings& clauses, const clsString& keyword, const char* text, int length) {
  if (clsString* clause = clauses.GetItem(clauses.AddValue(keyword, clsString())))
    clause->Assign(length, text);
}

}  // namespace

int clsString::SplitByKeywords(const clsCStrings& keywords, clsStrings& clauses) const {
  int from = 0;
  const clsString* current = nullptr;
  for (int k = 0; k < keywords.Count(); ++k) {
    const clsString* keyword = keywords.GetItem(k);
    if (!keyword) continue;
    int found = FindUnquoted(*keyword, from, '\'', '"');
    // A keyword that ends a longer word is part of that word, a name such
    // as Nowhere or Datefrom: the search goes on after it.
    while (found > 0 && IsNameByte(Data()[found - 1])) found = FindUnquoted(*keyword, found + 1, '\'', '"');
    if (found < 0) continue;
    // Text before the first keyword found belongs to no clause.
    if (current) AddClause(clauses, *current, Data() + from, found - from);
    current = keyword;
    from = found + keyword->Length();
  }
  if (current) AddClause(clauses, *current, Data() + from, Length() - from);
  return clauses.Count();
}

}  // namespace qarnbase
