// Texts read as field values, or refused with the reason.
#include "QarnOrvante/record/field_text.h"

#include <charconv>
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
};

// Reads text whole: a sign ('+' only where plus allows), digits, '.' and
// digits (one digit at least in all), and, where exponent allows, 'e' or
// 'E', an optional '-' and digits after a fraction. False when the text
// has anything else.
bool ReadDecimal(const std::string& text, bool plus, bool exponent, Decimal& out) {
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
  if (exponent && out.fraction && i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool down = i < n && text[i] == '-';
    if (down) ++i;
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

// The number's value times 10^shift when that is whole and its magnitude
// at most limit; false otherwise (whole tells which).
bool Scaled(const Decimal& d, int shift, unsigned __int128 limit, unsigned __int128& magnitude, bool& whole) {
  const long long scale = d.scale + shift;
  whole = scale >= 0 || d.digits.empty();
  if (!whole) return false;
  if (d.digits.empty()) {
    magnitude = 0;
    return true;
  }
  // More than 39 digits pass any limit an integer field has.
  if (static_cast<long long>(d.digits.size()) + scale > 39) return false;
  unsigned __int128 value = 0;
  for (char c : d.digits) value = value * 10 + static_cast<unsigned>(c - '0');
  for (long long k = 0; k < scale; ++k) value *= 10;
  magnitude = value;
  return value <= limit;
}

// Whether a floating-point field (float or double) gives back the number
// text names: 0 when it does, -1 when the number lies outside its range
// (too large, or so small it would be 0), 1 when the field keeps fewer
// digits than it has (its reader, or its text form read back, gives
// another).
template <class T>
int Fits(const std::string& text, const Decimal& d, const clsString& plain) {
  T exact = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), exact).ec != std::errc() ||
      !std::isfinite(exact) || (exact == 0 && !d.digits.empty()))
    return -1;
  const T stored = convert::FromText<T>(plain);
  return stored == exact && static_cast<T>(convert::DoubleThroughText(stored)) == stored ? 0 : 1;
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
  // A long text is named by its start: the reason must stay readable.
  constexpr size_t kQuoted = 40;
  const std::string quoted = raw.size() <= kQuoted ? "'" + raw + "'"
                                                   : "'" + raw.substr(0, kQuoted) + "...' (" +
                                                         std::to_string(raw.size()) + " characters)";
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
      if (literal && given.Length() > 1) out.why = quoted + " is not one character";
      out.text = given;
      return out;
    default: out.text = given; return out;
  }
  const std::string text = Trim(raw);
  if (text.empty()) return out;
  switch (type) {
    case 'D': {
      // The field takes the ISO form, which its reader reads exactly.
      qarnbase::clsDateTime date;
      const int form = ReadDateText(text, date);
      if (form == 0 || (form < 0 && !date.Parse(clsString(text.c_str()))))
        out.why = quoted + " is not a valid date";
      else
        out.text = date.GetIsoText(/*compact=*/false);
      return out;
    }
    case 'B': {
      if (!literal) {
        out.text = clsString(text.c_str());
        return out;
      }
      const std::string lower = Lower(text);
      for (const char* yes : {"1", "true", "yes", "si", "s\xEC", "vero"})
        if (lower == yes) out.text = "1";
      for (const char* no : {"0", "false", "no", "falso"})
        if (lower == no) out.text = "0";
      if (out.text.IsEmpty()) out.why = quoted + " is not a yes/no value";
      return out;
    }
    case 'L':
    case 'I':
    case 'U': {
      Decimal d;
      if (!ReadDecimal(text, /*plus=*/true, /*exponent=*/false, d)) {
        out.why = quoted + " is not a whole number";
        return out;
      }
      // The whole part, and whether a fraction is left.
      std::string whole = d.digits;
      bool fraction = false;
      if (d.scale < 0) {
        const size_t cut = static_cast<size_t>(-d.scale) >= whole.size() ? 0 : whole.size() + d.scale;
        fraction = true;
        whole = whole.substr(0, cut);
      } else {
        whole.append(static_cast<size_t>(d.scale), '0');
      }
      if (whole.empty()) whole = "0";
      const bool negative = d.negative && whole != "0";
      if (literal) {
        if (fraction) {
          out.why = quoted + " is not a whole number";
          return out;
        }
        const unsigned __int128 high = type == 'L' ? INT32_MAX : type == 'I' ? INT16_MAX : UINT64_MAX;
        const unsigned __int128 low = type == 'L' ? 1ULL + INT32_MAX : type == 'I' ? 1ULL + INT16_MAX : 0;
        unsigned __int128 magnitude = 0;
        bool exact = false;
        if (!Scaled(d, 0, negative ? low : high, magnitude, exact)) {
          out.why = quoted + " lies outside the range of its field";
          return out;
        }
      }
      out.text = clsString(((negative ? "-" : "") + whole).c_str());
      return out;
    }
    default: break;
  }
  // The decimal kinds.
  Decimal d;
  if (!ReadDecimal(text, /*plus=*/false, /*exponent=*/true, d)) {
    out.why = quoted + " is not a number";
    return out;
  }
  const clsString plain(text.c_str());
  if (literal) {
    const std::string outside = quoted + " lies outside the range of its field";
    const std::string digits = quoted + " has more digits than its field keeps";
    if (type == 'C') {
      // Two decimals, and a mantissa of 64 bits.
      unsigned __int128 magnitude = 0;
      bool whole = false;
      const unsigned __int128 limit = d.negative ? 1ULL + INT64_MAX : INT64_MAX;
      if (!Scaled(d, 2, limit, magnitude, whole)) {
        out.why = whole ? outside : digits;
        return out;
      }
      const auto mantissa = d.negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(magnitude))
                                       : static_cast<int64_t>(magnitude);
      // The amount's text form must name the same amount: it goes through
      // a double, which keeps 15 digits.
      const clsCurrency stored = convert::FromText<clsCurrency>(plain);
      const clsString shown = convert::TextOf(stored);
      Decimal back;
      unsigned __int128 backMagnitude = 0;
      bool backWhole = false;
      if (stored.GetMantissa() != mantissa ||
          !ReadDecimal(std::string(shown.c_str(), static_cast<size_t>(shown.Length())), false, true, back) ||
          !Scaled(back, 2, limit, backMagnitude, backWhole) || backMagnitude != magnitude ||
          (back.negative != d.negative && magnitude != 0)) {
        out.why = digits;
        return out;
      }
    } else {
      const int fits = type == 'S' ? Fits<float>(text, d, plain) : Fits<double>(text, d, plain);
      if (fits != 0) {
        out.why = fits < 0 ? outside : digits;
        return out;
      }
    }
  }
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
