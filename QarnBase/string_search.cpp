// clsString: byte search, the token readers, the tokenizer, replacement,
// blank compaction and the syllable splitter.
//
// These are the primitives nearly every parser of the system stands on, so
// their corner cases (cursor -1, empty tokens, quote tracking) are part of the
// behaviour callers rely on, not accidents.
#include <cstring>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/compact_blanks.h"
#include "QarnBase/exception.h"
#include "QarnBase/numeric.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"

namespace qarnbase {

namespace {

// Index of the first byte equal to c or NUL in d[from, n); n when neither.
// Both are looked for in one pass, through windows that double: the cost is
// the distance to the stop, never the rest of the text (a text of many
// NUL-ended tokens would otherwise cost the square of its length).
int ScanToByteOrNul(const char* d, int from, int n, char c) {
  int window = 64;
  for (int at = from; at < n;) {
    const int end = n - at > window ? at + window : n;
    const void* hit = std::memchr(d + at, c, static_cast<size_t>(end - at));
    const int stop = hit ? static_cast<int>(static_cast<const char*>(hit) - d) : end;
    if (const void* nul = std::memchr(d + at, 0, static_cast<size_t>(stop - at)))
      return static_cast<int>(static_cast<const char*>(nul) - d);
    if (hit) return stop;
    at = end;
    if (window < (1 << 20)) window *= 2;
  }
  return n;
}

// The last index of c in d[0, n), searching from the end; the search gives up
// at a NUL inside the text.
int LastIndexBeforeNul(const char* d, int n, char c) {
  for (int i = n - 1; i >= 0; --i) {
    if (d[i] == c) return i;
    if (d[i] == 0) return -1;
  }
  return -1;
}

// Comparison of up to n bytes that ends early, as equal, at a common NUL.
bool MatchesAt(const char* text, const char* what, int n, bool matchCase) {
  for (int k = 0; k < n; ++k) {
    const char a = text[k];
    const char b = what[k];
    if (matchCase ? a != b : AsciiFold(a) != AsciiFold(b)) return false;
    if (a == 0) return true;
  }
  return true;
}

bool IsLineBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// ASCII punctuation as the C locale classifies it.
bool IsAsciiPunct(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u > 32 && u < 127 && !IsAsciiAlnum(c);
}

clsString Bytes(const char* p, int n) {
  clsString s;
  if (n > 0) s.Assign(n, p, 0);
  return s;
}

// Appends a new string to an owning token list; nothing leaks when the list
// cannot grow.
void AddToken(clsPCollection<clsString>& tokens, const char* p, int n) {
  clsString* token = new clsString(Bytes(p, n));
  if (tokens.Push(token) < 0) delete token;
}

// The tokenizer of Tokenize and TokenizePart over d[from, n] (d[n] is the
// text's final NUL): with until >= 0 it stops once it has added the token of
// the first separator cut at or past until, and returns where it stopped;
// -1 once it reached the end.
int TokenizeRange(const char* d, int n, int from, int until, const char* separators,
                  clsPCollection<clsString>& tokens, bool keepQuoted, char quote1, char quote2, char escape,
                  const clsString& openText, const clsString& closeText) {
  tokens.Clear(/*deleteItems=*/true, /*keepArray=*/false);
  bool isSeparator[256] = {};
  if (separators)
    for (const char* s = separators; *s; ++s) isSeparator[static_cast<unsigned char>(*s)] = true;
  isSeparator[0] = true;  // the end of the text cuts like a separator

  const int openLen = openText.Length();
  const int closeLen = closeText.Length();
  auto startsHere = [&](int i, const clsString& t, int len) {
    return i + len <= n && std::memcmp(d + i, t.Data(), static_cast<size_t>(len)) == 0;
  };

  int tokenStart = from;
  char open = 0;  // the byte that opened the current quoted stretch
  bool delimited = false;
  for (int i = from; i <= n; ++i) {
    if (delimited) {
      if (closeLen > 0 && startsHere(i, closeText, closeLen)) {
        AddToken(tokens, d + tokenStart, i - tokenStart);
        tokenStart = i + closeLen;
        i += closeLen - 1;
        delimited = false;
      }
      continue;
    }
    if (openLen > 0 && startsHere(i, openText, openLen)) {
      tokenStart = i + openLen;
      i += openLen - 1;
      delimited = true;
      continue;
    }
    // Without an escape byte, a quoted stretch (a literal may be megabytes
    // long) is passed over in one search for the byte that may end it.
    if (open && escape == 0 && openLen == 0) i = ScanToByteOrNul(d, i, n, open);
    const char b = d[i];
    if (open) {
      if (b != 0 && b != open && b != escape) continue;
      // The escape byte and a doubled quote take the next byte literally.
      // With escape 0 the final NUL counts as an escape, so a stretch still
      // open at the end adds nothing.
      if (b == escape || (b == open && d[i + 1] == open)) {
        ++i;
        continue;
      }
      if (keepQuoted) {
        // The final NUL of an unclosed stretch is not part of the token.
        const int end = i < n ? i + 1 : n;
        AddToken(tokens, d + tokenStart, end - tokenStart);
        tokenStart = i + 1;
      }
      open = 0;
      continue;
    }
    if (b != 0 && (b == quote1 || b == quote2)) {
      open = b;
      continue;
    }
    if (isSeparator[static_cast<unsigned char>(b)]) {
      if (i > tokenStart) {
        int first = tokenStart;
        int end = i;
        while (first < end && d[first] == ' ') ++first;
        while (end > first && d[end - 1] == ' ') --end;
        AddToken(tokens, d + first, end - first);
      }
      AddToken(tokens, d + i, b == 0 ? 0 : 1);
      tokenStart = i + 1;
      if (until >= 0 && i >= until && i < n) return i + 1;
    }
  }
  return -1;
}

}  // namespace

int clsString::Find(char c, int pos) const {
  if (!data_ || pos < 0 || pos >= length_) return -1;
  const int stop = ScanToByteOrNul(data_, pos, length_, c);
  if (stop >= length_) return -1;
  // stop is either c or the first NUL; for c = 0 that NUL is the answer.
  return data_[stop] == c ? stop : -1;
}

int clsString::FindUnquoted(const clsString& what, int pos, char quote1, char quote2) const {
  if (pos < 0 || pos >= length_) return -1;
  const int n = what.length_;
  if (n == 0) return pos;
  const char* d = data_;
  const char* w = what.data_;
  const int first = AsciiFold(w[0]);
  const int lastStart = length_ - n;
  char open = 0;  // the byte that opened the current quoted stretch
  for (int i = pos; i <= lastStart; ++i) {
    if (open) {
      // A quoted stretch (a literal may be megabytes long) is passed over
      // in one search for its closing byte.
      const void* close = std::memchr(d + i, open, static_cast<size_t>(lastStart + 1 - i));
      if (!close) return -1;
      i = static_cast<int>(static_cast<const char*>(close) - d);
    }
    const char b = d[i];
    if (open) {
      open = 0;  // the closing byte is outside again and may begin a match
    } else if ((quote1 && b == quote1) || (quote2 && b == quote2)) {
      open = b;
      continue;
    }
    if (AsciiFold(b) == first && AsciiEqualNoCase(d + i, w, n)) return i;
  }
  return -1;
}

int clsString::CountChar(char c, int mode, char quote) const {
  if (!data_ || mode < 0 || mode > 2) return 0;
  int count = 0;
  bool quoted = false;
  auto visit = [&](char b) {  // false ends a leading or trailing run
    if (quote && b == quote) {
      quoted = !quoted;
      return true;
    }
    if (quoted) return true;
    if (b == c) {
      ++count;
      return true;
    }
    return mode == 0;
  };
  if (mode == 2) {
    for (int i = length_ - 1; i >= 0; --i)
      if (!visit(data_[i])) break;
  } else {
    for (int i = 0; i < length_; ++i)
      if (!visit(data_[i])) break;
  }
  return count;
}

clsString clsString::GetToken(char separator, int& pos, bool honourQuotes, bool skipEmpty, char quote) const {
  for (;;) {
    const int start = pos;
    if (start < 0 || start >= length_) break;
    const char* d = data_;
    int p = start;
    if (!honourQuotes) {
      // Quote bytes only matter to a quote-honouring scan.
      p = ScanToByteOrNul(d, start, length_, separator);
    } else {
      const char tracked = d[start] == '"' ? '"' : quote;
      const int last = length_ - 1;
      bool quoted = false;
      for (; p < length_; ++p) {
        const char b = d[p];
        if (b == 0) break;
        // A separator that is the last byte always ends the token, so an
        // unbalanced quote cannot swallow it.
        if (b == separator && (!quoted || p == last)) break;
        if (b == tracked) quoted = !quoted;
      }
    }
    if (p > start) {
      clsString token = Bytes(d + start, p - start);
      pos = p + 1;
      if (pos >= length_) pos = -1;
      return token;
    }
    pos = start + 1;  // an empty token: a separator right at the cursor
    if (!skipEmpty) break;
  }
  if (pos >= length_) pos = -1;
  return clsString();
}

clsString clsString::NthToken(char separator, int& pos, int n) const {
  clsString token;
  for (int i = 0; i <= n; ++i)
    token = GetToken(separator, pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
  return token;
}

clsString clsString::Between(char open, char close, int& pos) const {
  const int at = Find(open, pos);
  if (at < 0) {
    pos = -1;
    return clsString();
  }
  pos = at + 1;
  return GetToken(close, pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
}

clsString clsString::Between(char c, int& pos) const { return Between(c, c, pos); }

clsString clsString::BeforeFirst(char c) const {
  int pos = 0;
  return GetToken(c, pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
}

clsString clsString::AfterFirst(char c, bool emptyIfAbsent) const {
  const int at = Find(c, 0);
  if (at < 0) return emptyIfAbsent ? clsString() : Copy();
  return Substr(at + 1);
}

clsString clsString::BeforeLast(char c, bool emptyIfAbsent) const {
  const int at = LastIndexBeforeNul(data_, length_, c);
  if (at < 0) return emptyIfAbsent ? clsString() : Copy();
  return Bytes(data_, at);
}

clsString clsString::AfterLast(char c) const {
  const int at = LastIndexBeforeNul(data_, length_, c);
  if (at < 0) return Copy();
  return Bytes(data_ + at + 1, length_ - at - 1);
}

int clsString::CutThroughFirst(char c) {
  const CheckOnExit checked(*this);
  const int at = Find(c, 0);
  if (at >= 0) CutLeft(at + 1);
  return length_;
}

clsString& clsString::KeepAfterLast(char c) {
  const CheckOnExit checked(*this);
  const int at = LastIndexBeforeNul(data_, length_, c);
  if (at < 0) return *this;
  if (at == length_ - 1) {
    Clear(/*release=*/true, /*wipe=*/false);
  } else {
    CutLeft(at + 1);
  }
  return *this;
}

clsString& clsString::CutAtLast(char c, bool emptyIfAbsent) {
  const CheckOnExit checked(*this);
  const int at = LastIndexBeforeNul(data_, length_, c);
  if (at >= 0) {
    Truncate(at);
  } else if (emptyIfAbsent) {
    Clear(/*release=*/true, /*wipe=*/false);
  }
  return *this;
}

int clsString::Tokenize(const char* separators, clsPCollection<clsString>& tokens, bool keepQuoted,
                        char quote1, char quote2, char escape, const clsString& openText,
                        const clsString& closeText) const {
  TokenizeRange(c_str(), length_, 0, -1, separators, tokens, keepQuoted, quote1, quote2, escape, openText,
                closeText);
  return tokens.Count();
}

int clsString::TokenizePart(int from, int until, const char* separators, clsPCollection<clsString>& tokens,
                            bool keepQuoted, char quote1, char quote2, char escape) const {
  if (from < 0 || from > length_) {
    tokens.Clear(/*deleteItems=*/true, /*keepArray=*/false);
    return -1;
  }
  return TokenizeRange(c_str(), length_, from, until < from ? from : until, separators, tokens, keepQuoted,
                       quote1, quote2, escape, clsString(), clsString());
}

clsString clsString::Replace(const clsString& what, const clsString& with, bool firstOnly, bool matchCase,
                             bool wordStart) const {
  clsString copy(*this);
  copy.ReplaceInPlace(what, with, firstOnly, matchCase, wordStart);
  return copy;
}

clsString& clsString::ReplaceInPlace(const clsString& what, const clsString& with, bool firstOnly,
                                     bool matchCase, bool wordStart) {
  const CheckOnExit checked(*this);
  const int whatLen = what.length_;
  if (length_ == 0 || whatLen == 0) return *this;

  // All positions first, so that every byte then moves once.
  std::vector<int> hits;
  const char* d = data_;
  for (int p = 0; p <= length_ - whatLen;) {
    if ((!wordStart || p == 0 || !IsAsciiAlnum(d[p - 1])) &&
        MatchesAt(d + p, what.data_, whatLen, matchCase)) {
      hits.push_back(p);
      if (firstOnly) break;
      p += whatLen;
    } else {
      ++p;
    }
  }
  if (hits.empty()) return *this;

  // The replacement may be this very string, which the rebuild overwrites.
  const clsString withCopy = (&with == this) ? clsString(with) : clsString();
  const clsString& repl = (&with == this) ? withCopy : with;
  const int withLen = repl.length_;
  const long long newLen =
      static_cast<long long>(length_) + static_cast<long long>(hits.size()) * (withLen - whatLen);
  if (newLen > 0x7FFFFFF0LL) throw clsException("clsString: length overflow!");
  const int total = static_cast<int>(newLen);

  auto rebuild = [&](char* out, const char* in) {
    int src = 0;
    int dst = 0;
    for (int h : hits) {
      std::memmove(out + dst, in + src, static_cast<size_t>(h - src));
      dst += h - src;
      if (withLen > 0) std::memcpy(out + dst, repl.data_, static_cast<size_t>(withLen));
      dst += withLen;
      src = h + whatLen;
    }
    std::memmove(out + dst, in + src, static_cast<size_t>(length_ - src));
  };

  if (withLen <= whatLen) {
    // The text does not grow: rebuild it left to right inside its own buffer
    // (the write position never passes the read position).
    rebuild(data_, data_);
    length_ = total;
    data_[total] = 0;
    data_[total + 1] = 0;
  } else {
    clsString grown;
    grown.Reserve(total + 2, /*keep=*/false, /*zero=*/false);
    if (!grown.data_) throw clsException("not enough memory");
    rebuild(grown.data_, data_);
    grown.SetLength(total, /*keep=*/true);
    *this = std::move(grown);
  }
  return *this;
}

clsString clsString::CompactBlanks(bool afterPunctuation) const {
  clsString out(*this);
  CompactBlanksInPlace(out, afterPunctuation);
  return out;
}

void CompactBlanksInPlace(clsString& text, bool afterPunctuation) {
  char* d = text.Data();
  if (!d) return;
  const int n = text.Length();
  int i = 0;
  int j = 0;
  while (i < n) {
    const char b = d[i];
    if (IsLineBlank(b)) {
      while (i < n && IsLineBlank(d[i])) ++i;
      d[j++] = ' ';
      continue;
    }
    if (b == '\'' || b == '"') {
      // A quoted stretch is copied as it stands, through its closing byte,
      // in one move: a literal may be megabytes long.
      const void* close = std::memchr(d + i + 1, b, static_cast<size_t>(n - i - 1));
      const int end = close ? static_cast<int>(static_cast<const char*>(close) - d) + 1 : n;
      std::memmove(d + j, d + i, static_cast<size_t>(end - i));
      j += end - i;
      i = end;
      continue;
    }
    d[j++] = b;
    ++i;
    if (afterPunctuation && b != '*' && IsAsciiPunct(b))
      while (i < n && IsLineBlank(d[i])) ++i;
  }
  // The one blank a leading run became is not trailing: it stays.
  while (j > 1 && d[j - 1] == ' ') --j;
  d[j] = 0;
  text.SetLength(static_cast<int>(std::strlen(d)), /*keep=*/true);
}

int clsString::SplitSyllables(clsPCollection<int>& starts) const {
  const int n = length_;
  const int before = starts.Count();
  auto ch = [&](int k) -> char { return k >= 0 && k < n ? data_[k] : 0; };
  auto lc = [&](int k) -> char { return AsciiLower(ch(k)); };
  auto add = [&](int v) { starts.AddCopy(v, 1); };

  int pos = 0;
  int last = 0;  // start of the current syllable
  while (pos < n) {
    const int start = pos;
    const char x0 = lc(pos), x1 = lc(pos + 1), x2 = lc(pos + 2), x3 = lc(pos + 3);
    if (x0 == 0) break;
    if (!IsAsciiAlnum(x0)) {
      // Every non-alphanumeric byte gets a position of its own.
      if (last == 0) add(0);
      do {
        add(pos);
        ++pos;
      } while (ch(pos) != 0 && !IsAsciiAlnum(ch(pos)));
      last = pos;
      continue;
    }
    const bool v0 = IsVowel(x0), v1 = IsVowel(x1), v2 = IsVowel(x2), v3 = IsVowel(x3);
    if (pos == 0 && v0 && !v1 && v2) {
      // a break at pos
    } else if (x0 == x1) {
      pos += 1;
    } else if (!v0 && v1) {
      pos += (x0 == 'q' || (!v2 && !v3)) ? 3 : 2;
    } else if (v0 && !v1 && !v2) {
      pos += 2;
    } else if (v0 && !v1 && IsVowel(ch(pos - 1))) {
      // a break at pos
    } else {
      ++pos;
      continue;
    }
    // A consonant followed by 'l' or 'r' stays together ("bl", "tr", ...).
    if ((lc(pos) == 'l' || lc(pos) == 'r') && std::strchr("bcdfgptv", lc(pos - 1)) && lc(pos - 1)) --pos;
    const char p = lc(pos - 1);
    const char q = lc(pos);
    if ((p == 'i' || p == 'u') && IsVowel(q) && pos != start) continue;
    if (p == 's' && q != 's' && !IsVowel(q) && pos > 1) --pos;  // 's' opens the next syllable
    if (p != 0 && (q == 'i' || q == 'u') && IsVowel(p) && pos != start) continue;
    if (last == pos) ++pos;
    add(last);
    last = pos;
  }

  const int added = starts.Count() - before;
  if (added == 1) {
    starts.Delete(starts.Count() - 1, /*removeSlot=*/true);
  } else if (added > 1) {
    add(n);
  }
  return starts.Count();
}

}  // namespace qarnbase
