// Texts read as field values, or refused with the reason.
#include "QarnOrvante/record/field_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "QarnOrvante/record/value_convert.h"

namespace orvante {

namespace {

using qarnbase::clsCurrency;
using qarnbase::clsString;

bool Digit(char c) { return c >= '0' && c <= '9'; }

// A number as written: its sign, its digits (whole part and fraction run
// together, leading zeros dropped) and the power of ten of the last one.
struct Decimal {
  bool negative = false;
  std::string digits;  // empty for zero
  long long scale = 0;
  bool fraction = false;  // written with a '.'
  bool exponent = false;  // written with an exponent
};

// Reads text whole: a sign ('+' only where plus allows), digits, '.' and
// digits (one digit at least in all), and an exponent: 'e' or 'E', an
// optional sign and digits ("1e3" is 1000, "2.5E-3" 0.0025). False when
// the text has anything else.
bool ReadDecimal(const std::string& text, bool plus, Decimal& out) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '-' || (plus && text[i] == '+'))) out.negative = text[i++] == '-';
  std::string all;
  size_t any = 0;
  for (; i < n && Digit(text[i]); ++i, ++any) all += text[i];
  long long decimals = 0;
  if (i < n && text[i] == '.') {
    out.fraction = true;
    for (++i; i < n && Digit(text[i]); ++i, ++any, ++decimals) all += text[i];
  }
  if (any == 0) return false;
  long long power = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    out.exponent = true;
    ++i;
    const bool down = i < n && text[i] == '-';
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    size_t exponentDigits = 0;
    // Far beyond any field's range, where the count stops growing.
    for (; i < n && Digit(text[i]); ++i, ++exponentDigits)
      if (power < 100000) power = power * 10 + (text[i] - '0');
    if (exponentDigits == 0) return false;
    if (down) power = -power;
  }
  if (i != n) return false;
  const size_t first = all.find_first_not_of('0');
  out.digits = first == std::string::npos ? std::string() : all.substr(first);
  // Trailing zeros change no value.
  while (!out.digits.empty() && out.digits.back() == '0') {
    out.digits.pop_back();
    ++power;
  }
  out.scale = power - decimals;
  return true;
}

// The whole part of a number: its fraction dropped (toward zero).
Decimal WholePart(const Decimal& d) {
  Decimal whole = d;
  if (d.scale < 0) {
    const size_t cut = static_cast<size_t>(-d.scale);
    whole.digits = cut >= d.digits.size() ? std::string() : d.digits.substr(0, d.digits.size() - cut);
    whole.scale = 0;
    while (!whole.digits.empty() && whole.digits.back() == '0') {
      whole.digits.pop_back();
      ++whole.scale;
    }
  }
  if (whole.digits.empty()) whole.negative = false;
  return whole;
}

// The number's value times 10^shift when that is whole and its magnitude
// at most limit; false otherwise (whole tells which). Every step is held
// to the limit, so no number of digits wraps the sum.
bool Scaled(const Decimal& d, int shift, unsigned __int128 limit, unsigned __int128& magnitude, bool& whole) {
  const long long scale = d.scale + shift;
  whole = scale >= 0 || d.digits.empty();
  if (!whole) return false;
  magnitude = 0;
  if (d.digits.empty()) return true;
  // More digits than the largest limit has (2^128 has 39): past it at once.
  if (static_cast<long long>(d.digits.size()) + scale > 39) return false;
  unsigned __int128 value = 0;
  for (char c : d.digits) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (limit < digit || value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  for (long long k = 0; k < scale; ++k) {
    if (value > limit / 10) return false;
    value *= 10;
  }
  magnitude = value;
  return true;
}

// Whether a floating-point field (float or double) gives back the number
// text names: 0 when it does, -1 when the number lies outside its range
// (too large), 1 when the field keeps fewer digits than it has (its
// reader, or its text form read back, gives another; a number so small it
// would be 0 included). Without digits, only the range counts: 0 for any
// number the type holds, rounded or not.
template <class T>
int Fits(const std::string& text, const Decimal& d, const clsString& plain, bool digits) {
  T exact = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), exact);
  // Digits before the point: a magnitude of 1 or more that the type cannot
  // hold is too large, a smaller one too small.
  const bool large = !d.digits.empty() && static_cast<long long>(d.digits.size()) + d.scale > 0;
  if (read.ec != std::errc() || !std::isfinite(exact) || (exact == 0 && !d.digits.empty()))
    return large ? -1 : 1;
  if (!digits) return 0;
  const T stored = convert::FromText<T>(plain);
  return stored == exact && static_cast<T>(convert::DoubleThroughText(stored)) == stored ? 0 : 1;
}

// The text a decimal field's own reader reads as the number text names:
// that reader sees an exponent only after a fraction, and no '+' in it.
std::string ReaderText(const std::string& text, const Decimal& d) {
  if (!d.exponent) return text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e' || c == 'E') {
      if (!d.fraction) out += ".0";
      out += 'e';
      if (i + 1 < text.size() && text[i + 1] == '+') ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// The fraction of a second a date's text ends with (":ss.f..."), cut or
// padded to the milliseconds a date keeps: false when a digit past the
// third is not 0, which the field cannot keep.
bool Milliseconds(std::string& text) {
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot < 3 || text[dot - 3] != ':' || !Digit(text[dot - 2]) ||
      !Digit(text[dot - 1]) || dot + 1 == text.size())
    return true;
  for (size_t i = dot + 1; i < text.size(); ++i)
    if (!Digit(text[i])) return true;
  if (text.find_first_not_of('0', std::min(dot + 4, text.size())) != std::string::npos) return false;
  text.resize(std::min(text.size(), dot + 4));
  text.append(dot + 4 - text.size(), '0');
  return true;
}

// Texts a number's reader might take for a value no field holds.
bool Unbounded(const std::string& lower) {
  for (const char* word :
       {"inf", "-inf", "+inf", "infinity", "-infinity", "+infinity", "nan", "-nan", "+nan"})
    if (lower == word) return true;
  return false;
}

// The range of a number field, as its refusal names it.
const char* RangeOf(char type) {
  switch (type) {
    case 'L': return "from -2147483648 to 2147483647";
    case 'I': return "from -32768 to 32767";
    case 'U': return "from 0 to 18446744073709551615";
    case 'S': return "from -3.4028235e38 to 3.4028235e38";
    case 'F': return "from -1.7976931348623157e308 to 1.7976931348623157e308";
    default: return "from -92233720368547758.08 to 92233720368547758.07";
  }
}

// A date in its own text form (clsDateTime::GetText: "dd/mm/yyyy", then
// " hh:mm:ss" and ".mmm" where they are not zero), read exactly: the general
// reader would take a year below 100 for 19xx or 20xx and drop the
// milliseconds. 1 when text is that form and a valid date, 0 when it is the
// form but no date, -1 when it is another form.
int ReadDateText(const std::string& text, qarnbase::clsDateTime& out) {
  const size_t n = text.size();
  if (n != 10 && n != 19 && n != 23) return -1;
  // The separators at their places, digits everywhere else.
  for (size_t i = 0; i < n; ++i) {
    const char c = i == 2 || i == 5 ? '/' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : '0';
    if (c == '0' ? !Digit(text[i]) : text[i] != c) return -1;
  }
  auto number = [&](size_t at, size_t digits) {
    int v = 0;
    for (size_t i = at; i < at + digits && i < n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int seconds = n > 10 ? number(17, 2) : 0;
  if (seconds > 59) return 0;
  out = qarnbase::clsDateTime(number(6, 4), number(3, 2), number(0, 2), n > 10 ? number(11, 2) : 0,
                              n > 10 ? number(14, 2) : 0, seconds * 1000 + (n > 19 ? number(20, 3) : 0));
  return out.IsValid() ? 1 : 0;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(const std::string& text) {
  std::string out;
  for (char c : text) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

}  // namespace

clsFieldText ReadFieldText(char type, const clsString& given, bool literal) {
  clsFieldText out;
  // An array's element is read as a scalar of its type.
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
  const std::string raw(given.Data() ? given.Data() : "", static_cast<size_t>(given.Length()));
  // A long text is named by its start: the reason must stay readable. A
  // NUL is shown as \0, since the reason is a text that would end there.
  constexpr size_t kQuoted = 40;
  auto shown = [](const std::string& part) {
    std::string s;
    for (char c : part) s += c == '\0' ? std::string("\\0") : std::string(1, c);
    return s;
  };
  const std::string quoted = raw.size() <= kQuoted ? "'" + shown(raw) + "'"
                                                   : "'" + shown(raw.substr(0, kQuoted)) + "...' (" +
                                                         std::to_string(raw.size()) + " characters)";
  auto refuse = [&](std::string fault) {
    out.text = clsString();
    out.fault = std::move(fault);
    out.why = quoted + " " + out.fault;
    return out;
  };
  const auto outside = [&](char t) {
    return std::string("lies outside the range of its field (") + RangeOf(t) + ")";
  };
  const std::string digits = "has more digits than its field keeps";
  // A NUL ends a text wherever the system reads one as such (a line of an
  // import, a token, a statement), so no field would keep it whole.
  if (raw.find('\0') != std::string::npos) return refuse("holds a NUL character, which no field keeps");
  switch (type) {
    case 'L':
    case 'I':
    case 'U':
    case 'S':
    case 'F':
    case 'C':
    case 'D':
    case 'B': break;
    case 'H':
      // The field holds one character: a longer text, given or computed,
      // would lose the rest.
      if (given.Length() > 1) return refuse("is not one character");
      out.text = given;
      return out;
    default: out.text = given; return out;
  }
  std::string text = Trim(raw);
  if (text.empty()) return out;
  const std::string lower = Lower(text);
  switch (type) {
    case 'D': {
      // A date keeps milliseconds: more decimals of a second are refused,
      // not cut.
      if (!Milliseconds(text)) return refuse(digits + " (a time keeps milliseconds)");
      // The field takes the ISO form, which its reader reads exactly.
      qarnbase::clsDateTime date;
      const int form = ReadDateText(text, date);
      if (form == 0 || (form < 0 && !date.Parse(clsString(text.c_str()))))
        return refuse("is not a valid date");
      out.text = date.GetIsoText(/*compact=*/false);
      return out;
    }
    case 'B': {
      for (const char* yes : {"1", "true", "yes", "si", "s\xEC", "vero"})
        if (lower == yes) out.text = "1";
      for (const char* no : {"0", "false", "no", "falso"})
        if (lower == no) out.text = "0";
      if (!out.text.IsEmpty()) return out;
      // A formula's result is yes when it is a number other than 0.
      Decimal d;
      if (!literal && ReadDecimal(text, /*plus=*/true, d)) {
        out.text = d.digits.empty() ? "0" : "1";
        return out;
      }
      return refuse("is not a yes/no value");
    }
    default: break;
  }
  if (Unbounded(lower)) return refuse(outside(type));
  Decimal d;
  const bool whole = type == 'L' || type == 'I' || type == 'U';
  if (!ReadDecimal(text, /*plus=*/whole, d))
    return refuse(whole ? "is not a whole number" : "is not a number");
  if (whole) {
    // A formula's result goes in as its whole part; a value given must
    // be whole.
    const Decimal part = WholePart(d);
    if (literal && d.scale < 0) return refuse("is not a whole number");
    const unsigned __int128 high = type == 'L' ? INT32_MAX : type == 'I' ? INT16_MAX : UINT64_MAX;
    const unsigned __int128 low = type == 'L' ? 1ULL + INT32_MAX : type == 'I' ? 1ULL + INT16_MAX : 0;
    unsigned __int128 magnitude = 0;
    bool exact = false;
    if (!Scaled(part, 0, part.negative ? low : high, magnitude, exact)) return refuse(outside(type));
    // In range, so its digits are few.
    std::string number =
        part.digits.empty() ? "0" : part.digits + std::string(static_cast<size_t>(part.scale), '0');
    out.text = clsString(((part.negative ? "-" : "") + number).c_str());
    return out;
  }
  // The decimal kinds.
  const clsString plain(ReaderText(text, d).c_str());
  if (type == 'C') {
    // Two decimals, and a mantissa of 64 bits.
    unsigned __int128 magnitude = 0;
    bool cents = false;
    const unsigned __int128 limit = d.negative ? 1ULL + INT64_MAX : INT64_MAX;
    if (!literal) {
      // A formula's result is rounded to its cents by the field: only its
      // range counts.
      Decimal hundredfold = d;
      hundredfold.scale += 2;
      if (!Scaled(WholePart(hundredfold), 0, limit, magnitude, cents)) return refuse(outside(type));
      out.text = plain;
      return out;
    }
    if (!Scaled(d, 2, limit, magnitude, cents)) return refuse(cents ? outside(type) : digits);
    const auto mantissa = d.negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(magnitude))
                                     : static_cast<int64_t>(magnitude);
    // The amount's text form must name the same amount: it goes through
    // a double, which keeps 15 digits.
    const clsCurrency stored = convert::FromText<clsCurrency>(plain);
    const clsString back = convert::TextOf(stored);
    Decimal read;
    unsigned __int128 backMagnitude = 0;
    bool backWhole = false;
    if (stored.GetMantissa() != mantissa ||
        !ReadDecimal(std::string(back.c_str(), static_cast<size_t>(back.Length())), false, read) ||
        !Scaled(read, 2, limit, backMagnitude, backWhole) || backMagnitude != magnitude ||
        (read.negative != d.negative && magnitude != 0))
      return refuse(digits);
    out.text = plain;
    return out;
  }
  const int fits = type == 'S' ? Fits<float>(text, d, plain, literal) : Fits<double>(text, d, plain, literal);
  // A formula's result goes to the nearest number the field holds; a
  // value given must be one it holds.
  if (fits < 0 || (literal && fits > 0)) return refuse(fits < 0 ? outside(type) : digits);
  out.text = plain;
  return out;
}

clsFieldText ReadFieldLine(char type, const clsString& token, const clsString& lineBreak) {
  if (!(type >= 'a' && type <= 'z') || type == 't') return ReadFieldText(type, token, /*literal=*/true);
  // The pieces as the array's FromText cuts them (the empty text is one
  // piece, and a separator at the end starts none), put back together.
  clsFieldText out;
  if (token.IsEmpty()) return ReadFieldText(type, token, /*literal=*/true);
  const char separator = lineBreak.FirstChar();
  int pos = 0;
  for (int index = 0; pos >= 0; ++index) {
    clsFieldText piece = ReadFieldText(
        type, token.GetToken(separator, pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\''), true);
    if (!piece.why.empty()) {
      out.why = "element " + std::to_string(index) + ": " + piece.why;
      return out;
    }
    if (index > 0) out.text.Append(separator);
    out.text.Append(piece.text);
  }
  return out;
}

}  // namespace orvante
