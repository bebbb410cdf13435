// clsString: XML entities, URL percent escapes, backslash escapes, base64
// and UTF-8.
//
// Every converter sizes its result before writing it, so a text is allocated
// once whatever its length; none of them reads outside the text, whatever
// bytes it holds.
#include <cstring>

#include "QarnBase/ascii.h"
#include "QarnBase/exception.h"
#include "QarnBase/string.h"

namespace qarnbase {

namespace {

bool IsContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// The bytes UrlEncode writes as "%XX" besides controls and bytes from 128.
struct UrlTable {
  bool escape[256];
};
constexpr UrlTable MakeUrlTable() {
  UrlTable t{};
  for (int c = 0; c < 256; ++c) t.escape[c] = c < 32 || c >= 128;
  for (const char* p = " \"#$%&'+,/:;<=>?@[\\]^`{|}~"; *p; ++p)
    t.escape[static_cast<unsigned char>(*p)] = true;
  return t;
}
constexpr UrlTable kUrl = MakeUrlTable();

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

// Room for n bytes of a result that the caller writes; null when n is 0 or
// memory cannot be had. A result past the length a string can hold throws.
char* MakeRoom(clsString& s, long long n) {
  if (n > 0x7FFFFFF0LL) throw clsException("clsString: length overflow!");
  if (n <= 0 || !s.Reserve(static_cast<int>(n) + 2, /*keep=*/false, /*zero=*/false)) return nullptr;
  return s.Data();
}

}  // namespace

clsString clsString::XmlEscape(bool enclose, bool numericReferences) const {
  long long size = enclose ? 2 : 0;
  for (int i = 0; i < length_; ++i) {
    const unsigned char b = static_cast<unsigned char>(data_[i]);
    switch (b) {
      case '&': size += 5; break;
      case '\'':
      case '"': size += 6; break;
      case '<':
      case '>': size += 4; break;
      default: size += (numericReferences && b >= 128) ? 6 : 1;
    }
  }
  clsString out;
  char* o = MakeRoom(out, size);
  if (!o) return out;
  char* const begin = o;
  auto put = [&](const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(o, text, n);
    o += n;
  };
  if (enclose) *o++ = '"';
  for (int i = 0; i < length_; ++i) {
    const unsigned char b = static_cast<unsigned char>(data_[i]);
    switch (b) {
      case '&': put("&amp;"); break;
      case '\'': put("&apos;"); break;
      case '"': put("&quot;"); break;
      case '<': put("&lt;"); break;
      case '>': put("&gt;"); break;
      default:
        if (numericReferences && b >= 128) {
          const char ref[7] = {'&',
                               '#',
                               static_cast<char>('0' + b / 100),
                               static_cast<char>('0' + b / 10 % 10),
                               static_cast<char>('0' + b % 10),
                               ';',
                               0};
          put(ref);
        } else {
          *o++ = static_cast<char>(b);
        }
    }
  }
  if (enclose) *o++ = '"';
  out.SetLength(static_cast<int>(o - begin), /*keep=*/true);
  return out;
}

clsString clsString::XmlUnescape() const {
  static const struct {
    const char* name;
    int len;
    char byte;
  } kEntities[] = {
      {"&amp;", 5, '&'}, {"&apos;", 6, '\''}, {"&quot;", 6, '"'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}};
  clsString out;
  char* o = MakeRoom(out, length_);  // unescaping never grows the text
  if (!o) return out;
  char* const begin = o;
  const char* d = data_;
  const int n = length_;
  int i = 0;
  while (i < n) {
    if (d[i] != '&') {
      *o++ = d[i++];
      continue;
    }
    bool done = false;
    for (const auto& e : kEntities) {
      if (i + e.len <= n && std::memcmp(d + i, e.name, static_cast<size_t>(e.len)) == 0) {
        *o++ = e.byte;
        i += e.len;
        done = true;
        break;
      }
    }
    if (done) continue;
    if (i + 1 < n && d[i + 1] == '#') {
      i += 2;
      unsigned value = 0;
      while (i < n && IsAsciiDigit(d[i])) value = (value * 10u + static_cast<unsigned>(d[i++] - '0')) & 0xFFu;
      if (i < n && d[i] == ';') ++i;
      *o++ = static_cast<char>(value);
      continue;
    }
    ++i;  // a '&' that begins no entity is dropped
  }
  out.SetLength(static_cast<int>(o - begin), /*keep=*/true);
  return out;
}

clsString clsString::UrlEncode() const {
  long long size = 0;
  for (int i = 0; i < length_; ++i) size += kUrl.escape[static_cast<unsigned char>(data_[i])] ? 3 : 1;
  clsString out;
  char* o = MakeRoom(out, size);
  if (!o) return out;
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < length_; ++i) {
    const unsigned char b = static_cast<unsigned char>(data_[i]);
    if (kUrl.escape[b]) {
      *o++ = '%';
      *o++ = kHex[b >> 4];
      *o++ = kHex[b & 15];
    } else {
      *o++ = static_cast<char>(b);
    }
  }
  out.SetLength(static_cast<int>(size), /*keep=*/true);
  return out;
}

clsString clsString::UrlDecode() const {
  clsString out;
  char* o = MakeRoom(out, length_);
  if (!o) return out;
  char* const begin = o;
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : AsciiUpper(c) - 55; };
  for (int i = 0; i < length_;) {
    if (data_[i] != '%') {
      *o++ = data_[i++];
      continue;
    }
    if (i + 2 >= length_) break;  // a cut-off escape ends the text
    *o++ = static_cast<char>(hex(data_[i + 1]) * 16 + hex(data_[i + 2]));
    i += 3;
  }
  out.SetLength(static_cast<int>(o - begin), /*keep=*/true);
  return out;
}

clsString clsString::UnescapeC() const {
  clsString out;
  char* o = MakeRoom(out, length_);
  if (!o) return out;
  char* const begin = o;
  const char* d = data_;
  const int n = length_;
  int i = 0;
  while (i < n) {
    if (d[i] != '\\') {
      *o++ = d[i++];
      continue;
    }
    if (i + 1 >= n) {  // a backslash at the very end
      *o++ = 0;
      break;
    }
    const char c = d[i + 1];
    i += 2;
    switch (c) {
      case 'n': *o++ = '\n'; break;
      case 'r': *o++ = '\r'; break;
      case 't': *o++ = '\t'; break;
      case 'v': *o++ = '\v'; break;
      case 'b': *o++ = '\b'; break;
      case 'f': *o++ = '\f'; break;
      case '0': *o++ = 0; break;
      default:
        if (c >= '1' && c <= '7') {
          // Three octal digits; the two after the first are taken as they
          // stand, as far as the text lasts.
          int value = c - '0';
          for (int k = 0; k < 2 && i < n; ++k) value = value * 8 + (d[i++] - '0');
          *o++ = static_cast<char>(value & 0xFF);
        } else {
          *o++ = c;  // backslash, quotes and any other byte stand for themselves
        }
    }
  }
  out.SetLength(static_cast<int>(o - begin), /*keep=*/true);
  return out;
}

clsString& clsString::DecodeBase64() {
  if (!data_) return *this;
  char* d = data_;
  int chars = 0;
  for (int i = 0; i < length_; ++i) {
    const char c = d[i];
    if (c != '\r' && c != '\n' && c != '=' && c != ' ' && c != '\t') d[chars++] = c;
  }
  // Three bytes from every four characters, written over the text behind the
  // reading position.
  int o = 0;
  int i = 0;
  for (; i + 4 <= chars; i += 4) {
    const unsigned v =
        static_cast<unsigned>(Base64Value(d[i])) << 18 | static_cast<unsigned>(Base64Value(d[i + 1])) << 12 |
        static_cast<unsigned>(Base64Value(d[i + 2])) << 6 | static_cast<unsigned>(Base64Value(d[i + 3]));
    d[o++] = static_cast<char>(v >> 16);
    d[o++] = static_cast<char>(v >> 8);
    d[o++] = static_cast<char>(v);
  }
  const int rest = chars - i;
  if (rest > 0) {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) v = v << 6 | (k < rest ? static_cast<unsigned>(Base64Value(d[i + k])) : 0u);
    const int bytes = rest * 6 / 8;
    for (int k = 0; k < bytes; ++k) d[o++] = static_cast<char>(v >> (16 - 8 * k));
  }
  SetLength(o, /*keep=*/true);
  return *this;
}

int clsString::CodePointAt(int pos) const {
  if (pos < 0 || pos >= length_) return 0;
  const unsigned char lead = static_cast<unsigned char>(data_[pos]);
  if (lead < 0x80) return lead;
  int need;
  int value;
  if (lead < 0xC0) {
    return 0;
  } else if (lead < 0xE0) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead < 0xF0) {
    need = 2;
    value = lead & 0x0F;
  } else if (lead < 0xF8) {
    need = 3;
    value = lead & 0x07;
  } else {
    return 0;
  }
  for (int k = 1; k <= need && pos + k < length_; ++k) {
    const unsigned char b = static_cast<unsigned char>(data_[pos + k]);
    if (b & 0x40) break;  // not a continuation: the sequence was cut short
    value = value * 64 + (b & 0x3F);
  }
  return value;
}

int clsString::NextCharPos(int pos, int n) const {
  const bool forward = n > 0;
  // A cursor that is not inside the text moves by one byte, whatever n is.
  if (!data_ || pos < 0 || pos > length_) {
    if (forward) return pos == INT32_MAX ? pos : pos + 1;
    return pos == INT32_MIN ? pos : pos - 1;
  }
  if (!forward) {
    --pos;
    while (pos > 0 && IsContinuation(static_cast<unsigned char>(data_[pos]))) --pos;
    return pos;
  }
  for (int steps = n; steps > 0; --steps) {
    if (pos >= length_) {
      // Past the end every remaining step is one byte.
      const long long moved = static_cast<long long>(pos) + steps;
      return moved > INT32_MAX ? INT32_MAX : static_cast<int>(moved);
    }
    ++pos;
    while (pos < length_ && IsContinuation(static_cast<unsigned char>(data_[pos]))) ++pos;
  }
  return pos;
}

int clsString::NextCodePoint(int& pos) const {
  const int code = CodePointAt(pos);
  pos = NextCharPos(pos, 1);
  return code;
}

clsString clsString::DecodeUTF8() const {
  clsString out;
  char* o = MakeRoom(out, length_);  // one byte per character at most
  if (!o) return out;
  char* const begin = o;
  for (int pos = 0; pos < length_;) {
    const int code = CodePointAt(pos);
    pos = NextCharPos(pos, 1);
    if (code == 0) continue;  // undecodable bytes and U+0000 are dropped
    if (code < 128) {
      *o++ = static_cast<char>(code);
    } else {
      *o++ = static_cast<char>((code & 0xFF) | (((code >> 8) & 3) << 6));
    }
  }
  out.SetLength(static_cast<int>(o - begin), /*keep=*/true);
  return out;
}

clsString& clsString::RemoveBOM() {
  const CheckOnExit checked(*this);
  if (length_ >= 3 && static_cast<unsigned char>(data_[0]) == 0xEF &&
      static_cast<unsigned char>(data_[1]) == 0xBB && static_cast<unsigned char>(data_[2]) == 0xBF)
    CutLeft(3);
  return *this;
}

}  // namespace qarnbase
