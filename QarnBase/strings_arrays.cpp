// The delimited-text arrays clsCStrings, clsCInts and clsConfig, and the
// split at a character that clsStrings shares with them.
#include <cstring>
#include <memory>
#include <utility>

#include "QarnBase/exception.h"
#include "QarnBase/strings.h"

namespace qarnbase {
namespace {

// Calls piece(start, end) for every piece of text cut at each separator.
// Empty pieces between separators and before a leading one count; a trailing
// separator starts no further piece; an empty text has none. Stops early, with
// false, when piece returns false.
template <class F>
bool ForEachPiece(const clsString& text, char separator, F piece) {
  const char* data = text.Data();
  const int length = text.Length();
  int start = 0;
  while (start < length) {
    const void* hit = std::memchr(data + start, separator, length - start);
    const int end = hit ? static_cast<int>(static_cast<const char*>(hit) - data) : length;
    if (!piece(start, end)) return false;
    start = end + 1;
  }
  return true;
}

// One piece of SetText: the raw bytes, unquoted and trimmed as asked.
clsString Piece(const clsString& text, int start, int end, bool trim, char quote) {
  clsString piece;
  piece.Assign(end - start, text.Data() + start);
  if (quote) piece.Unquote(/*strip=*/true, quote);
  if (trim) piece.Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
  return piece;
}

// The index range of a GetText: from clipped at 0, to negative or beyond the
// count meaning the last.
void TextRange(int count, int from, int to, int& first, int& last) {
  first = from < 0 ? 0 : from;
  last = (to < 0 || to >= count) ? count - 1 : to;
}

}  // namespace

// ---------------------------------------------------------------------------

clsStrings::clsStrings(const clsString& text, char separator) : clsStrings() {
  ForEachPiece(text, separator, [&](int start, int end) {
    auto item = std::make_unique<clsString>();
    item->Assign(end - start, text.Data() + start);
    AppendOwned(/*key=*/nullptr, std::move(item));
    return true;
  });
}

// ---------------------------------------------------------------------------

clsCStrings::clsCStrings() = default;

clsCStrings::clsCStrings(const clsString& text, char separator, bool trim, char quote) {
  // Unlike SetText, GetToken gives an empty text one (empty) piece.
  int pos = 0;
  do {
    clsString piece = text.GetToken(separator, pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
    if (quote) piece.Unquote(/*strip=*/true, quote);
    if (trim) piece.Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
    if (AddCopy(piece, 1) < 0) throw clsException("memory error");
  } while (pos >= 0);
}

clsCStrings::~clsCStrings() = default;

int clsCStrings::SetText(const clsString& text, char separator, bool trim, char quote) {
  Clear(/*deleteItems=*/true, /*keepArray=*/true);
  const bool ok = ForEachPiece(text, separator, [&](int start, int end) {
    return AddCopy(Piece(text, start, end, trim, quote), 1) >= 0;
  });
  return ok ? Count() : -1;
}

clsString clsCStrings::GetText(const clsString& separator, char quote, int from, int to) const {
  (void)quote;  // texts are written as they are
  int first = 0;
  int last = 0;
  TextRange(Count(), from, to, first, last);
  clsString result;
  if (first > last) return result;
  long long size = 2;
  for (int i = first; i <= last; ++i)
    if (const clsString* item = GetItem(i)) size += separator.Length() + item->Length();
  if (size < 0x7FFFFFF0LL) result.Reserve(static_cast<int>(size));
  for (int i = first; i <= last; ++i) {
    const clsString* item = GetItem(i);
    if (!item) continue;
    if (i > first) result.Append(separator);
    result.Append(*item);
  }
  return result;
}

void clsCStrings::RemoveEmpty() {
  for (int i = Count() - 1; i >= 0; --i) {
    const clsString* item = GetItem(i);
    // Delete may also drop trailing empty slots, so recheck the index.
    if (i < Count() && (!item || item->IsBlank())) Delete(i, /*removeSlot=*/true);
  }
}

// ---------------------------------------------------------------------------

clsCInts::clsCInts() = default;

clsCInts::~clsCInts() = default;

int clsCInts::SetText(const clsString& text, char separator, bool trim, char quote) {
  Clear(/*deleteItems=*/true, /*keepArray=*/true);
  const bool ok = ForEachPiece(text, separator, [&](int start, int end) {
    int value = 0;
    Piece(text, start, end, trim, quote).GetValue(value);
    return AddCopy(value, 1) >= 0;
  });
  return ok ? Count() : -1;
}

clsString clsCInts::GetText(const clsString& separator, char quote, int from, int to) const {
  int first = 0;
  int last = 0;
  TextRange(Count(), from, to, first, last);
  clsString result;
  if (first > last) return result;
  long long size = 2 + static_cast<long long>(last - first + 1) * (separator.Length() + 13);
  if (size < 0x7FFFFFF0LL) result.Reserve(static_cast<int>(size));
  for (int i = first; i <= last; ++i) {
    const int* item = GetItem(i);
    if (!item) continue;
    if (i > first) result.Append(separator);
    clsString number;
    number = *item;
    result.Append(quote ? number.Quote(quote) : number);
  }
  return result;
}

// ---------------------------------------------------------------------------

clsConfig::clsConfig() : blockOpen_("{"), blockClose_("}") {}

clsConfig::~clsConfig() = default;

std::unique_ptr<clsConfig> clsConfig::GetBlock(int start) const {
  auto block = std::make_unique<clsConfig>();
  int depth = 0;
  for (int i = start; i >= 0 && i < Count(); ++i) {
    const clsString* line = GetItem(i);
    if (!line) break;
    block->AddCopy(*line, 1);
    if (line->Compare(blockOpen_) == 0)
      ++depth;
    else if (line->Compare(blockClose_) == 0)
      --depth;
    // Any line that leaves no block open ends the walk, the first one too.
    if (depth <= 0) break;
  }
  return block;
}

clsConfig& clsConfig::OpenBlock() {
  AddCopy(blockOpen_, 1);
  return *this;
}

clsConfig& clsConfig::CloseBlock() {
  AddCopy(blockClose_, 1);
  return *this;
}

}  // namespace qarnbase
