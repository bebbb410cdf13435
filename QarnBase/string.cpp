// clsString storage and editing: the buffer and its growth rule, assignment
// with clean-up flags, appending, insertion and deletion, substrings,
// trimming, letter case, character filters, quoting, comparison and files.
#include "QarnBase/string.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QarnBase/ascii.h"
#include "QarnBase/pcollection.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace qarnbase {

namespace {

// Largest capacity whose buffer size still fits an int.
constexpr int kMaxCapacity = INT_MAX - 16;

// Decimal text of v into buf (at least 12 bytes); returns its length.
int IntText(int v, char* buf) {
  auto r = std::to_chars(buf, buf + 12, v);
  return static_cast<int>(r.ptr - buf);
}

int Strnlen(const char* s, int n) {
  const void* z = std::memchr(s, 0, static_cast<size_t>(n));
  return z ? static_cast<int>(static_cast<const char*>(z) - s) : n;
}

// Case-folded three-way comparison of n bytes, unsigned; stops at a common NUL.
int CompareFolded(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    int x = AsciiFold(a[i]);
    int y = AsciiFold(b[i]);
    if (x != y) return x - y;
    if (x == 0) break;
  }
  return 0;
}

// Whether needle (m > 0 bytes) occurs in hay (n bytes), letters folded.
// Candidates are found with memchr for both cases of the needle's first byte;
// each of the two cursors only moves forward, so the scan stays linear.
bool ContainsFoldedScalar(const char* hay, int n, const char* needle, int m) {
  if (m > n) return false;
  const char up = AsciiUpper(needle[0]);
  const char low = AsciiLower(needle[0]);
  const char* end = hay + (n - m + 1);  // one past the last possible start
  auto next = [end](const char* from, char c) {
    const void* p = std::memchr(from, c, static_cast<size_t>(end - from));
    return p ? static_cast<const char*>(p) : end;
  };
  const char* nu = next(hay, up);
  const char* nl = low != up ? next(hay, low) : end;
  for (;;) {
    const char* q = nu < nl ? nu : nl;
    if (q == end) return false;
    if (AsciiEqualNoCase(q + 1, needle + 1, m - 1)) return true;
    if (q == nu) nu = next(q + 1, up);
    if (q == nl) nl = next(q + 1, low);
  }
}

#if defined(__SSE2__)
// The same, sixteen starts at a time: a start is a candidate when both the
// needle's first and its last byte match there, and only candidates are
// compared whole. A letter matches in either case, which setting bit 0x20
// on both sides tests exactly (it pairs each letter with its other case and
// nothing else); any other byte must match as it is.
bool ContainsFolded(const char* hay, int n, const char* needle, int m) {
  if (m < 2 || n - m + 1 < 16) return ContainsFoldedScalar(hay, n, needle, m);
  const char first = needle[0];
  const char last = needle[m - 1];
  const __m128i firstCase = _mm_set1_epi8(IsAsciiAlpha(first) ? 0x20 : 0);
  const __m128i lastCase = _mm_set1_epi8(IsAsciiAlpha(last) ? 0x20 : 0);
  const __m128i firstWant = _mm_or_si128(_mm_set1_epi8(first), firstCase);
  const __m128i lastWant = _mm_or_si128(_mm_set1_epi8(last), lastCase);
  const int starts = n - m + 1;
  int i = 0;
  for (; i + 16 <= starts; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), firstWant),
                                      _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), lastWant));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      const int at = i + __builtin_ctz(mask);
      if (AsciiEqualNoCase(hay + at + 1, needle + 1, m - 2)) return true;
    }
  }
  // The last starts, fewer than sixteen, one by one.
  return ContainsFoldedScalar(hay + i, n - i, needle, m);
}
#else
bool ContainsFolded(const char* hay, int n, const char* needle, int m) {
  return ContainsFoldedScalar(hay, n, needle, m);
}
#endif

// The character filters: every byte that keep rejects is replaced by
// replacement, or removed when replacement is 0.
template <class Keep>
clsString& FilterBytes(clsString& s, Keep keep, char replacement) {
  char* d = s.Data();
  int o = 0;
  for (int i = 0; i < s.Length(); ++i) {
    const char b = d[i];
    if (keep(b))
      d[o++] = b;
    else if (replacement)
      d[o++] = replacement;
  }
  s.SetLength(o, /*keep=*/true);
  return s;
}

// Whether p points into the allocation [base, base + size).
bool PointsInto(const void* p, const char* base, int size) {
  if (!p || !base) return false;
  std::less_equal<const void*> le;
  std::less<const void*> lt;
  return le(base, p) && lt(p, base + size);
}

// A new string holding a followed by b.
clsString Concat(const char* a, int na, const char* b, int nb) {
  clsString r;
  if (na < 0) na = 0;
  if (nb < 0) nb = 0;
  if (na + nb == 0 || na > kMaxCapacity - nb) return r;
  if (!r.Reserve(na + nb)) return r;
  if (na) std::memcpy(r.Data(), a, static_cast<size_t>(na));
  if (nb) std::memcpy(r.Data() + na, b, static_cast<size_t>(nb));
  r.SetLength(na + nb);
  return r;
}

}  // namespace

// ----- construction and the buffer -----

clsString::clsString(const clsString& other) : clsString() { Assign(other.length_, other.data_, 0); }

clsString::clsString(clsString&& other) noexcept : clsString() { TakeFrom(other); }

void clsString::TakeFrom(clsString& other) noexcept {
  if (other.borrowed_) {
    // A store's buffer lives only as long as the store: the text moves on
    // as a copy of its own (empty when no memory can be had, as a copy is).
    Assign(other.length_, other.data_, 0);
  } else {
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    allocated_ = other.allocated_;
  }
  other.data_ = nullptr;
  other.length_ = other.capacity_ = other.allocated_ = 0;
  other.borrowed_ = false;
}

clsString::clsString(const char* text) : clsString() { Assign(-1, text, 0); }

clsString::clsString(char c, int n) : clsString() {
  if (n <= 0) return;
  SetLength(n, /*keep=*/false);
  if (data_) std::memset(data_, c, static_cast<size_t>(length_));
}

clsString::clsString(const clsPCollection<clsString>& items, int index) : clsString() {
  if (const clsString* item = items.GetItem(index)) Assign(item->length_, item->data_, 0);
}

clsString::~clsString() { FreeBuffer(); }

const clsString& clsString::Empty() {
  static const clsString empty;
  return empty;
}

void clsString::Release() {
  FreeBuffer();
  data_ = nullptr;
  length_ = capacity_ = allocated_ = 0;
  borrowed_ = false;
}

bool clsString::Reserve(int n, bool keep, bool zero) {
  const CheckOnExit checked(*this);
  if (n >= capacity_) {
    const int old_capacity = capacity_;
    if (n > kMaxCapacity) {
      Release();
      return false;
    }
    const int need = n + kSlack;
    if (data_ && need <= allocated_) {
      // The allocation already holds the new capacity: the text stays where it
      // is, which is what a copy into a new buffer would give.
    } else {
      int64_t size = need;
      // Grow geometrically beneath a text that is being extended, so that
      // appending byte by byte copies each byte O(1) times on average.
      if (keep && length_ > 0) size = std::max<int64_t>(size, int64_t{allocated_} * 3 / 2);
      size = std::min<int64_t>((size + 7) & ~int64_t{7}, INT_MAX);
      char* p;
      if (keep && data_ && !borrowed_) {
        p = static_cast<char*>(std::realloc(data_, static_cast<size_t>(size)));
      } else if (keep && data_) {
        // A borrowed buffer is never reallocated: the text moves to the heap.
        p = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        if (p) std::memcpy(p, data_, static_cast<size_t>(length_) + 1);
      } else {
        FreeBuffer();
        data_ = nullptr;
        length_ = 0;
        p = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
      }
      if (!p) {
        Release();
        return false;
      }
      borrowed_ = false;
      if (!data_) {
        p[0] = 0;
        length_ = 0;
      }
      data_ = p;
      allocated_ = static_cast<int>(size);
    }
    capacity_ = n;
    if (zero) {
      // A fresh buffer without the old text is zeroed whole: its old bytes
      // are meaningless anyway.
      int from = keep ? old_capacity : 0;
      if (n > from) std::memset(data_ + from, 0, static_cast<size_t>(n - from));
    }
  }
  if (!keep) {
    length_ = 0;
    if (data_) data_[0] = 0;
  }
  return data_ != nullptr;
}

void clsString::SetLength(int n, bool keep) {
  const CheckOnExit checked(*this);
  if (n < 0) n = 0;
  if (n > capacity_ || !data_) {
    if (!data_ && n == 0) return;
    if (!Reserve(n, keep)) return;
  }
  length_ = n;
  data_[n] = 0;
}

void clsString::Clear(bool release, bool wipe) {
  const CheckOnExit checked(*this);
  // The whole allocation is wiped, hidden headroom included: secrets must
  // not survive in bytes the caller cannot see.
  if (wipe && data_) std::memset(data_, 0, static_cast<size_t>(allocated_));
  if (release) {
    Release();
    return;
  }
  length_ = 0;
  if (data_) data_[0] = 0;
}

// ----- assignment -----

clsString& clsString::operator=(const clsString& other) {
  if (this != &other) Assign(other.length_, other.data_, 0);
  return *this;
}

clsString& clsString::operator=(clsString&& other) noexcept {
  const CheckOnExit checked(*this);
  if (this != &other) {
    Release();
    TakeFrom(other);
  }
  return *this;
}

clsString& clsString::operator=(const char* text) { return Assign(-1, text, 0); }

clsString& clsString::operator=(char c) {
  const CheckOnExit checked(*this);
  if (c == 0) {
    Clear(/*release=*/false, /*wipe=*/false);
    return *this;
  }
  return Assign(1, &c, 0);
}

clsString& clsString::operator=(int value) {
  char buf[16];
  return Assign(IntText(value, buf), buf, 0);
}

clsString& clsString::Assign(const clsString& other, int flags) {
  return Assign(other.length_, other.data_, flags);
}

void clsString::AssignPlain(int n, const char* text) {
  const CheckOnExit checked(*this);
  // The common case of a reused buffer skips the call into Reserve.
  if (!data_ || n >= capacity_ - 2) {
    if (n > kMaxCapacity - 2 || !Reserve(n + 2, /*keep=*/false)) return;
  }
  std::memcpy(data_, text, static_cast<size_t>(n));
  length_ = n;
  data_[n] = 0;
}

clsString& clsString::AssignSlow(int n, const char* text, int flags) {
  const CheckOnExit checked(*this);
  if (PointsInto(text, data_, allocated_)) {
    // The source lies in this very buffer, which emptying and reserving would
    // overwrite or free: copy it out first.
    int avail = allocated_ - static_cast<int>(text - data_);
    n = n < 0 ? Strnlen(text, avail) : std::min(n, avail);
    std::unique_ptr<char[]> copy(new char[static_cast<size_t>(n) + 1]);
    std::memcpy(copy.get(), text, static_cast<size_t>(n));
    return Assign(n, copy.get(), flags);
  }
  // Clear(false, false) without the virtual call: the buffer is kept.
  length_ = 0;
  if (data_) data_[0] = 0;
  if (!text) return *this;
  if (n < 0) {
    size_t len = std::strlen(text);
    if (len > static_cast<size_t>(kMaxCapacity)) return *this;
    n = static_cast<int>(len);
  }
  if (n == 0) return *this;
  if (flags == 0) {
    AssignPlain(n, text);
    return *this;
  }
  if (n > kMaxCapacity - 2 || !Reserve(n + 2, /*keep=*/false)) return *this;

  // The clean-up filter. The output never outgrows the source.
  const bool breaksToBlank = flags & 1;
  const bool trim = flags & 2;
  const bool squeeze = flags & 4;
  char* out = data_;
  int o = 0;
  int i = 0;
  bool quoted = false;
  if (trim)
    while (i < n && text[i] == ' ') ++i;
  for (; i < n; ++i) {
    if (quoted) {
      // Inside single quotes every byte is kept as it stands: the stretch
      // (a literal may be megabytes long) is copied up to its closing quote
      // in one move.
      const void* close = std::memchr(text + i, '\'', static_cast<size_t>(n - i));
      const int end = close ? static_cast<int>(static_cast<const char*>(close) - text) : n;
      std::memmove(out + o, text + i, static_cast<size_t>(end - i));
      o += end - i;
      i = end;
      if (i >= n) break;
    }
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (!breaksToBlank || quoted)
        out[o++] = c;
      else if (!(squeeze && o > 0 && out[o - 1] == ' '))
        out[o++] = ' ';
    } else if (c == ' ') {
      if (quoted || !squeeze || i == 0)
        out[o++] = c;
      else if (o > 0 && IsAsciiAlnum(out[o - 1]) && i + 1 < n && IsAsciiAlnum(text[i + 1]))
        out[o++] = c;
    } else {
      if (c == '\'') quoted = !quoted;
      out[o++] = c;
    }
  }
  if (trim)
    while (o > 0 && out[o - 1] == ' ') --o;
  length_ = o;
  data_[o] = 0;
  return *this;
}

void clsString::SetBytes(const void* bytes, int n) {
  const CheckOnExit checked(*this);
  if (n < 0 || !bytes) n = 0;
  // Bytes inside this buffer survive Reserve with keep, possibly moved.
  const bool inside = PointsInto(bytes, data_, allocated_);
  const ptrdiff_t offset = inside ? static_cast<const char*>(bytes) - data_ : 0;
  if (!Reserve(n, /*keep=*/true)) return;
  if (inside) bytes = data_ + offset;
  if (n) std::memmove(data_, bytes, static_cast<size_t>(n));
  length_ = n;
  data_[n] = 0;
}

clsString clsString::Copy() const { return *this; }

// ----- appending and concatenation -----

clsString& clsString::Append(const char* bytes, int n) {
  const CheckOnExit checked(*this);
  if (length_ == 0) return Assign(n, bytes, 0);
  if (n <= 0 || !bytes) return *this;
  if (n > kMaxCapacity - length_) {
    // Too long to hold: the same outcome as a failed allocation.
    Release();
    return *this;
  }
  const int need = length_ + n;
  if (need >= capacity_) {
    if (need + kSlack <= allocated_) {
      // What Reserve(need, keep) does when the allocation already holds it.
      capacity_ = need;
    } else {
      const bool inside = PointsInto(bytes, data_, allocated_);
      const ptrdiff_t offset = inside ? bytes - data_ : 0;
      if (!Reserve(need, /*keep=*/true)) return *this;
      if (inside) bytes = data_ + offset;
    }
  }
  std::memmove(data_ + length_, bytes, static_cast<size_t>(n));
  length_ += n;
  data_[length_] = 0;
  data_[length_ + 1] = 0;
  return *this;
}

clsString& clsString::Append(const clsString& other) { return Append(other.data_, other.length_); }

clsString& clsString::Append(char c) { return Append(&c, 1); }

clsString& clsString::AppendSeparated(const clsString& other, const char* separator) {
  const CheckOnExit checked(*this);
  if (&other == this) {
    clsString copy(other);
    return AppendSeparated(copy, separator);
  }
  if (length_ > 0 && separator && other.length_ > 0) {
    size_t len = std::strlen(separator);
    if (len > static_cast<size_t>(kMaxCapacity)) return *this;
    Append(separator, static_cast<int>(len));
  }
  return Append(other);
}

void clsString::Push(char c) {
  const CheckOnExit checked(*this);
  if (capacity_ - 4 < length_) {
    if (capacity_ > kMaxCapacity - 16 || !Reserve(capacity_ + 16, /*keep=*/true)) return;
  }
  data_[length_++] = c;
  data_[length_] = 0;
}

clsString clsString::operator+(const char* text) const {
  size_t len = text ? std::strlen(text) : 0;
  if (len > static_cast<size_t>(kMaxCapacity)) len = 0;
  return Concat(data_, length_, text, static_cast<int>(len));
}

clsString clsString::operator+(const clsString& other) const {
  return Concat(data_, length_, other.data_, other.length_);
}

clsString clsString::operator+(int value) const {
  char buf[16];
  return Concat(data_, length_, buf, IntText(value, buf));
}

clsString operator+(const char* text, const clsString& s) {
  size_t len = text ? std::strlen(text) : 0;
  if (len > static_cast<size_t>(INT_MAX)) len = 0;
  return Concat(text, static_cast<int>(len), s.Data(), s.Length());
}

clsString clsString::SuffixNonEmpty(const clsString& text, const char* suffix) {
  if (text.IsEmpty() || !suffix) return clsString();
  return text + suffix;
}

clsString clsString::PrefixNonEmpty(const char* prefix, const clsString& text) {
  if (!prefix || !*prefix || text.IsEmpty()) return clsString();
  return prefix + text;
}

// ----- insertion, deletion and fitting -----

clsString& clsString::Insert(int pos, const clsString& other) {
  const CheckOnExit checked(*this);
  const int m = other.length_;
  if (pos < 0 || pos > length_ || m == 0 || &other == this) return *this;
  if (m > kMaxCapacity - length_ || !Reserve(length_ + m, /*keep=*/true)) return *this;
  std::memmove(data_ + pos + m, data_ + pos, static_cast<size_t>(length_ - pos));
  std::memcpy(data_ + pos, other.data_, static_cast<size_t>(m));
  length_ += m;
  data_[length_] = 0;
  return *this;
}

char clsString::Insert(int pos, char c) {
  const CheckOnExit checked(*this);
  if (pos < 0 || pos > length_) return c;
  if (length_ >= kMaxCapacity || !Reserve(length_ + 1, /*keep=*/true)) return c;
  std::memmove(data_ + pos + 1, data_ + pos, static_cast<size_t>(length_ - pos));
  data_[pos] = c;
  ++length_;
  data_[length_] = 0;
  return c;
}

clsString& clsString::Delete(int pos, int count) {
  const CheckOnExit checked(*this);
  if (pos < 0 || pos >= length_ || count <= 0) return *this;
  if (count >= length_ - pos) {
    length_ = pos;
  } else {
    std::memmove(data_ + pos, data_ + pos + count, static_cast<size_t>(length_ - pos - count));
    length_ -= count;
  }
  data_[length_] = 0;
  return *this;
}

clsString& clsString::MoveChar(int from, int to) {
  const CheckOnExit checked(*this);
  if (from < 0 || from >= length_ || to < 0 || to >= length_ || from == to) return *this;
  const char c = data_[from];
  if (from < to)
    std::memmove(data_ + from, data_ + from + 1, static_cast<size_t>(to - from));
  else
    std::memmove(data_ + to + 1, data_ + to, static_cast<size_t>(from - to));
  data_[to] = c;
  return *this;
}

clsString& clsString::SetNullAt(int index) {
  const CheckOnExit checked(*this);
  if (data_ && index >= 0 && index < capacity_) data_[index] = 0;
  return *this;
}

bool clsString::WriteAt(int pos, int n, const void* bytes) {
  const CheckOnExit checked(*this);
  if (pos < 0 || n < 0 || int64_t{pos} + n > length_) return false;
  if (n == 0) return true;
  if (!bytes) return false;
  std::memmove(data_ + pos, bytes, static_cast<size_t>(n));
  return true;
}

clsString& clsString::Truncate(int n) {
  const CheckOnExit checked(*this);
  if (n < 0) n = 0;
  if (n >= length_) return *this;
  length_ = n;
  data_[n] = 0;
  return *this;
}

clsString& clsString::CutRight(int n) {
  const CheckOnExit checked(*this);
  if (n <= 0) return *this;
  return Truncate(n >= length_ ? 0 : length_ - n);
}

clsString& clsString::CutLeft(int n) {
  const CheckOnExit checked(*this);
  if (n == 0 || length_ == 0) return *this;
  if (n < 0) {
    Clear(/*release=*/true, /*wipe=*/false);
  } else if (n >= length_) {
    Clear(/*release=*/false, /*wipe=*/false);
  } else {
    std::memmove(data_, data_ + n, static_cast<size_t>(length_ - n));
    length_ -= n;
    data_[length_] = 0;
  }
  return *this;
}

clsString& clsString::PadRight(char c, int n) {
  const CheckOnExit checked(*this);
  if (n < 0) n = 0;
  if (n <= length_) return Truncate(n);
  const int old = length_;
  if (!Reserve(n, /*keep=*/true)) return *this;
  std::memset(data_ + old, c, static_cast<size_t>(n - old));
  length_ = n;
  data_[n] = 0;
  return *this;
}

clsString& clsString::PadLeft(char c, int n) {
  const CheckOnExit checked(*this);
  if (n < 0) n = 0;
  if (n < length_) return CutLeft(length_ - n);
  if (n == length_) return *this;
  const int old = length_;
  if (!Reserve(n, /*keep=*/true)) return *this;
  std::memmove(data_ + (n - old), data_, static_cast<size_t>(old));
  std::memset(data_, c, static_cast<size_t>(n - old));
  length_ = n;
  data_[n] = 0;
  return *this;
}

clsString& clsString::ReverseBlocks(int n) {
  const CheckOnExit checked(*this);
  if (n <= 0 || length_ / 2 < n) return *this;
  // Only whole blocks that do not overlap are swapped; a tail shorter than a
  // block (length not a multiple of n) stays in the middle.
  for (int front = 0; 2 * (int64_t{front} + n) <= length_; front += n) {
    char* a = data_ + front;
    char* b = data_ + length_ - n - front;
    for (int k = 0; k < n; ++k) std::swap(a[k], b[k]);
  }
  return *this;
}

// ----- substrings and byte access -----

clsString clsString::Left(int n) const {
  clsString r;
  if (n < 0) return r.Assign(-1, c_str(), 0);
  if (n > length_) n = length_;
  if (n > 0) r.Assign(n, data_, 0);
  return r;
}

clsString clsString::Right(int n) const {
  clsString r;
  if (n <= 0 || n > length_) return r;
  const char* p = data_ + length_ - n;
  r.Assign(Strnlen(p, n), p, 0);
  return r;
}

clsString clsString::Mid(int pos) const { return Mid(pos, -1); }

clsString clsString::Mid(int pos, int count) const {
  clsString r;
  if (pos < 0 || pos >= length_ || count == 0) return r;
  const int rest = length_ - pos;
  if (count < 0 || count > rest) count = rest;
  r.Assign(count, data_ + pos, 0);
  return r;
}

clsString clsString::Substr(int pos) const {
  clsString r;
  if (pos < 0 || pos >= length_) return r;
  r.Assign(Strnlen(data_ + pos, length_ - pos), data_ + pos, 0);
  return r;
}

char clsString::FirstChar() const { return length_ > 0 ? data_[0] : 0; }

int clsString::LastChar() const { return length_ > 0 ? static_cast<unsigned char>(data_[length_ - 1]) : 0; }

void clsString::ToBuffer(char* out, int size, bool terminate) const {
  if (!out || size < 0) return;
  int k = length_ > 0 ? std::min(length_ + (terminate ? 1 : 0), size) : 0;
  if (k > 0) std::memcpy(out, data_, static_cast<size_t>(k));
  std::memset(out + k, 0, static_cast<size_t>(size - k));
  if (terminate) out[size] = 0;
}

void clsString::ToBuffer(int pos, char* out) const {
  if (!out) return;
  if (pos < 0 || pos > length_ || !data_) {
    out[0] = 0;
    return;
  }
  std::memcpy(out, data_ + pos, static_cast<size_t>(length_ - pos) + 1);
}

// ----- trimming, case and character filters -----

clsString& clsString::Trim(char c, bool alsoRight, bool rightOnly) {
  const CheckOnExit checked(*this);
  if (length_ == 0) return *this;
  int end = length_;
  if (alsoRight || rightOnly)
    while (end > 0 && data_[end - 1] == c) --end;
  int start = 0;
  if (!rightOnly)
    while (start < end && data_[start] == c) ++start;
  if (start > 0) std::memmove(data_, data_ + start, static_cast<size_t>(end - start));
  length_ = end - start;
  data_[length_] = 0;
  return *this;
}

clsString& clsString::TrimRight(char c) { return Trim(c, /*alsoRight=*/false, /*rightOnly=*/true); }

clsString& clsString::RemoveChar(char c) {
  const CheckOnExit checked(*this);
  return FilterBytes(
      *this, [c](char b) { return b != c; }, 0);
}

clsString& clsString::KeepChars(const clsString& set, char replacement) {
  const CheckOnExit checked(*this);
  bool keep[256] = {};
  for (const char* p = set.c_str(); *p; ++p) keep[static_cast<unsigned char>(*p)] = true;
  return FilterBytes(
      *this, [&keep](char b) { return keep[static_cast<unsigned char>(b)]; }, replacement);
}

clsString& clsString::KeepAlnum(char replacement, char extra) {
  const CheckOnExit checked(*this);
  return FilterBytes(
      *this, [extra](char b) { return IsAsciiAlnum(b) || (extra && b == extra); }, replacement);
}

clsString clsString::ReplaceChar(char from, char to, bool bothCases) const {
  clsString r(*this);
  char other = from;
  if (bothCases) other = IsAsciiUpper(from) ? AsciiLower(from) : AsciiUpper(from);
  for (int i = 0; i < r.length_; ++i)
    if (r.data_[i] == from || r.data_[i] == other) r.data_[i] = to;
  return r;
}

clsString clsString::Upper() const {
  clsString r(*this);
  for (int i = 0; i < r.length_ && r.data_[i]; ++i) r.data_[i] = AsciiUpper(r.data_[i]);
  return r;
}

clsString clsString::Lower() const {
  clsString r(*this);
  for (int i = 0; i < r.length_ && r.data_[i]; ++i) r.data_[i] = AsciiLower(r.data_[i]);
  return r;
}

clsString clsString::Capitalize() const {
  clsString r(*this);
  bool inWord = false;
  for (int i = 0; i < r.length_ && r.data_[i]; ++i) {
    const char c = r.data_[i];
    const bool alnum = IsAsciiAlnum(c);
    r.data_[i] = alnum && !inWord ? AsciiUpper(c) : AsciiLower(c);
    inWord = alnum;
  }
  return r;
}

clsString clsString::UpperFirst() const {
  clsString r(*this);
  if (r.length_ > 0) r.data_[0] = AsciiUpper(r.data_[0]);
  return r;
}

bool clsString::IsBlank() const {
  if (!data_) return true;
  for (const char* p = data_; *p; ++p)
    if (*p != ' ') return false;
  return true;
}

// ----- quoting -----

clsString clsString::Quote(char q) const {
  if (q == 0) return *this;
  clsString r;
  if (length_ > (kMaxCapacity - 2) / 2 || !r.Reserve(2 * length_ + 2)) return r;
  char* out = r.data_;
  int o = 0;
  out[o++] = q;
  for (int i = 0; i < length_; ++i) {
    if (data_[i] == q) out[o++] = q;
    out[o++] = data_[i];
  }
  out[o++] = q;
  r.length_ = o;
  out[o] = 0;
  return r;
}

clsString& clsString::Unquote(bool strip, char q) {
  const CheckOnExit checked(*this);
  if (!data_) return *this;
  const int n = Strnlen(data_, length_);
  char q1 = q ? q : '\'';
  char q2 = q ? q : '"';
  int o = 0;
  for (int i = 0; i < n; ++i) {
    const char c = data_[i];
    if (c == q1 || c == q2) {
      if (strip && (i == 0 || i == n - 1)) {
        // An enclosing quote goes; from here on only the quote that opened
        // the text counts, so the other kind inside stays as it is.
        q1 = q2 = c;
        continue;
      }
      if (i + 1 < n && data_[i + 1] == c) ++i;
    }
    data_[o++] = c;
  }
  length_ = o;
  data_[o] = 0;
  return *this;
}

// ----- comparison -----

int clsString::Compare(const char* text) const { return Compare(0, text); }

int clsString::Compare(int pos, const char* text) const {
  if (pos < 0) return 1;
  if (!text && length_ > 0) return 1;
  if (pos >= length_ || data_[pos] == 0) return (text && *text) ? -1 : 0;
  if (!text || !*text) return 1;
  const unsigned char* a = reinterpret_cast<const unsigned char*>(data_ + pos);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
  for (;; ++a, ++b) {
    int x = AsciiFold(static_cast<char>(*a));
    int y = AsciiFold(static_cast<char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

int clsString::Compare(const clsString& other) const { return Compare(0, other); }

int clsString::Compare(int pos, const clsString& other) const {
  if (pos < 0) return 1;
  const int rest = pos < length_ ? length_ - pos : 0;
  if (rest == 0) return other.length_ > 0 ? -1 : 0;
  if (other.length_ == 0) return 1;
  int d = CompareFolded(data_ + pos, other.data_, std::min(rest, other.length_));
  return d != 0 ? d : rest - other.length_;
}

int clsString::Match(const clsString& other, tagStringCompare flags) const {
  return Match(other.data_, flags, other.length_);
}

bool clsString::Contains(const clsString& other) const { return Match(other, scContains) != 0; }
bool clsString::StartsWith(const clsString& other) const { return Match(other, scStartsWith) != 0; }
bool clsString::EndsWith(const clsString& other) const { return Match(other, scEndsWith) != 0; }

int clsString::Match(const char* text, tagStringCompare flags, int n) const {
  if (text && n < 0) {
    size_t len = std::strlen(text);
    n = len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
  }
  // An absent text (no buffer, null pointer) is told apart from an empty one.
  if (!data_ || !text) {
    if (flags & scCompare) return data_ ? 1 : (text ? -1 : 0);
    if (flags & (scStartsWith | scEndsWith | scLike)) return (!data_ && !text) ? 1 : 0;
    if (flags & scContains) return text ? 0 : 1;
    return 0;
  }
  if (flags & scExact)
    return length_ == n && (n == 0 || std::memcmp(data_, text, static_cast<size_t>(n)) == 0);

  int a = Strnlen(data_, length_);
  int b = Strnlen(text, n);
  if (flags & scIgnoreTrailingBlanks) {
    while (a > 0 && data_[a - 1] == ' ') --a;
    while (b > 0 && text[b - 1] == ' ') --b;
  }
  if (a == 0 || b == 0) {
    if (flags & scCompare) return a > 0 ? 1 : (b > 0 ? -1 : 0);
    if (flags & scLike) return a == 0 && b == 0;
    if (flags & scContains) return b == 0;
    return 0;
  }

  if (flags & (scCompare | scEqual)) {
    int d = CompareFolded(data_, text, std::min(a, b));
    if (d == 0) d = a - b;
    if (flags & scEqual) return d == 0;
    return d;
  }
  if (flags & scStartsWith) return a >= b && AsciiEqualNoCase(data_, text, b);
  if (flags & scEndsWith) return a >= b && AsciiEqualNoCase(data_ + a - b, text, b);
  if (flags & scContains) return ContainsFolded(data_, a, text, b);
  if (flags & scContainedIn) return ContainsFolded(text, b, data_, a);
  if (flags & scLike) {
    // Prefix before the first '%', the middle up to the next '%', the suffix
    // after the last '%'. Each part is tested as its own flag alone would test
    // it: against the subject up to its first NUL, trailing blanks included.
    const int whole = (flags & scIgnoreTrailingBlanks) ? Strnlen(data_, length_) : a;
    auto startsWith = [&](const char* p, int m) { return whole >= m && AsciiEqualNoCase(data_, p, m); };
    auto endsWith = [&](const char* p, int m) {
      return whole >= m && AsciiEqualNoCase(data_ + whole - m, p, m);
    };
    const char* pct = static_cast<const char*>(std::memchr(text, '%', static_cast<size_t>(b)));
    if (!pct) return startsWith(text, b) && endsWith(text, b);
    const int p1 = static_cast<int>(pct - text);
    const char* next = static_cast<const char*>(std::memchr(pct + 1, '%', static_cast<size_t>(b - p1 - 1)));
    const int midEnd = next ? static_cast<int>(next - text) : b;
    int last = b - 1;
    while (text[last] != '%') --last;
    const int midLen = midEnd - p1 - 1;
    const int sufLen = b - last - 1;
    if (p1 > 0 && !startsWith(text, p1)) return 0;
    if (midLen > 0 && !ContainsFolded(data_, whole, text + p1 + 1, midLen)) return 0;
    if (sufLen > 0 && !endsWith(text + last + 1, sufLen)) return 0;
    return 1;
  }
  return 0;
}

// ----- files -----

int clsString::LoadFromFile(const clsString& path) {
  const CheckOnExit checked(*this);
  Clear(/*release=*/true, /*wipe=*/false);
  if (path.IsEmpty()) return 0;
  const std::string osPath = qarntext::OsPath(std::string_view(path.c_str()));
  FILE* f = qarntext::OpenStreamToRead(osPath);
  if (!f) return 0;
  if (fseeko(f, 0, SEEK_END) == 0) {
    const off_t size = ftello(f);
    // A file too large for a string is an error like an unreadable one.
    if (size > 0 && size <= kMaxCapacity && fseeko(f, 0, SEEK_SET) == 0) {
      const int n = static_cast<int>(size);
      if (Reserve(n, /*keep=*/true) && std::fread(data_, 1, static_cast<size_t>(n), f) == size_t(n)) {
        length_ = n;
        data_[n] = 0;
      } else {
        Clear(/*release=*/true, /*wipe=*/false);
      }
    }
  }
  std::fclose(f);
  return length_;
}

bool clsString::SaveToFile(const clsString& path, bool overwrite) {
  const std::string osPath = qarntext::OsPath(std::string_view(path.c_str()));
  // A whole file is replaced safely: a full disk or a crash leaves the old
  // one whole.
  if (overwrite) return qarntext::WriteFileAtomic(osPath, data_, static_cast<size_t>(length_)) && length_ > 0;
  FILE* f = std::fopen(osPath.c_str(), "ab+");
  if (!f) return false;
  bool ok =
      length_ > 0 && std::fwrite(data_, 1, static_cast<size_t>(length_), f) == static_cast<size_t>(length_);
  // Buffered bytes reach the disk at close: a failed close is a failed save.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace qarnbase
