// Values given to a field of each scalar type of the record model, and what
// reading one back must give: the value the given text names in that type,
// worked out here by plain means (exact decimals, the C library's strtod and
// strtof), never by the readers under test. A store that cannot give that
// back must refuse the value.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "QarnBase/datetime.h"
#include "QarnBase/string.h"

namespace field_values {

// Every scalar field type; a table of these fields, named by their letter.
inline constexpr const char* kTypes = "LIUSFCDBHT";

inline std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal text in one form: '-' only when not zero, no leading or
// trailing zeros, '.' only before a fraction ("-12.5", "0", "3"); nothing
// when the text is not a sign, digits, '.', digits and an exponent.
inline std::optional<std::string> Exact(const std::string& given) {
  const std::string t = Trim(given);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  std::string digits;
  long long point = -1;
  size_t any = 0;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++any) digits += t[i];
  if (i < t.size() && t[i] == '.') {
    point = static_cast<long long>(digits.size());
    for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++any) digits += t[i];
  }
  if (any == 0) return std::nullopt;
  if (point < 0) point = static_cast<long long>(digits.size());
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    int sign = 1;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) sign = t[i++] == '-' ? -1 : 1;
    long long e = 0;
    size_t n = 0;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++n)
      if (e < 100000) e = e * 10 + (t[i] - '0');
    if (n == 0) return std::nullopt;
    point += sign * e;
  }
  if (i != t.size()) return std::nullopt;
  // Place the point among the digits, padding with zeros either side.
  while (point < 0) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  while (point > static_cast<long long>(digits.size())) digits += '0';
  std::string whole = digits.substr(0, static_cast<size_t>(point));
  std::string fraction = digits.substr(static_cast<size_t>(point));
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (whole.empty()) whole = "0";
  std::string out = whole + (fraction.empty() ? "" : "." + fraction);
  if (negative && out != "0") out = "-" + out;
  return out;
}

// The finite number strtod (or strtof) reads from the whole text.
template <class T>
std::optional<T> Floating(const std::string& given) {
  const std::string t = Trim(given);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const T v = std::is_same_v<T, float> ? std::strtof(t.c_str(), &end) : std::strtod(t.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || errno == ERANGE) return std::nullopt;
  return v;
}

inline std::optional<std::string> YesNo(const std::string& given) {
  std::string lower;
  for (char c : Trim(given)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* yes : {"1", "true", "yes", "si", "s\xEC", "vero"})
    if (lower == yes) return std::string("1");
  for (const char* no : {"0", "false", "no", "falso"})
    if (lower == no) return std::string("0");
  return std::nullopt;
}

// The date a text names: the date's own text form ("dd/mm/yyyy" with
// " hh:mm:ss" and a fraction of a second where not zero, any year) as its
// digits say, any other as the date reader takes it. None (false) for a
// fraction of a second finer than a millisecond, which no date holds.
inline bool DateOf(const std::string& text, qarnbase::clsDateTime& out) {
  int ms = 0;
  std::string rest = text;
  if (const size_t dot = text.rfind('.');
      dot != std::string::npos && dot >= 3 && text[dot - 3] == ':' && dot + 1 < text.size() &&
      text.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
    const std::string fraction = text.substr(dot + 1);
    if (fraction.find_first_not_of('0', 3) != std::string::npos && fraction.size() > 3) return false;
    ms = std::stoi((fraction + "00").substr(0, 3));
    rest = text.substr(0, dot);
  }
  int d = 0, m = 0, y = 0, h = 0, n = 0, s = 0, used = 0;
  if (rest.size() >= 10 && rest[2] == '/' && rest[5] == '/' &&
      std::sscanf(rest.c_str(), "%2d/%2d/%4d%n", &d, &m, &y, &used) == 3 &&
      (used == static_cast<int>(rest.size()) ||
       (std::sscanf(rest.c_str() + used, " %2d:%2d:%2d%n", &h, &n, &s, &used) == 3 &&
        used == static_cast<int>(rest.size()) - 10))) {
    out = qarnbase::clsDateTime(y, m, d, h, n, s * 1000 + ms);
    return out.IsValid();
  }
  return out.Parse(qarnbase::clsString(text.c_str()));
}

// Whether back, as a field of type type gives it back, is the value given
// names. The empty text (or blanks) empties a field, which then gives back
// nothing or its type's zero.
inline bool ReadsBackAsGiven(char type, const std::string& given, const std::string& back) {
  if (type == 'T') return back == given;
  // Blanks in a character field are one blank, or the empty field (a form
  // takes blanks for the empty text).
  if (type == 'H') return (given.size() <= 1 && back == given) || (Trim(given).empty() && back.empty());
  if (Trim(given).empty())
    return back.empty() || back == "0" || Exact(back) == std::optional<std::string>("0");
  switch (type) {
    case 'L':
    case 'I':
    case 'U': {
      const auto v = Exact(given);
      return v && v->find('.') == std::string::npos && Exact(back) == v;
    }
    case 'C': return Exact(given) && Exact(back) == Exact(given);
    case 'F': return Floating<double>(given) && Floating<double>(back) == Floating<double>(given);
    case 'S': return Floating<float>(given) && Floating<float>(back) == Floating<float>(given);
    case 'B': return YesNo(given) && back == *YesNo(given);
    case 'D': {
      qarnbase::clsDateTime a, b;
      return DateOf(Trim(given), a) && DateOf(back, b) && a.Compare(b) == 0;
    }
    default: return back == given;
  }
}

// The values tried in every type: each type's edges and one past them,
// fractions, signs, blanks, exponents, a decimal comma, NaN and infinity,
// and very long digit strings.
inline std::vector<std::string> Given() {
  return {
      "0",
      "-0",
      "7",
      "+3",
      " 4 ",
      "007",
      "2.5",
      "7.9",
      "-0.5",
      "3.0",
      ".5",
      "5.",
      "1e3",
      "2.5e-3",
      "2.5E+3",
      "1.0e2",
      "1,5",
      "1234,50",
      "1.5.3",
      "abc",
      "--1",
      "",
      "  ",
      "nan",
      "NaN",
      "inf",
      "-inf",
      "1e400",
      "1.0e400",
      "1.0e-400",
      "0x10",
      "32767",
      "32768",
      "-32768",
      "-32769",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "18446744073709551615",
      "18446744073709551616",
      "-1",
      "3.4e38",
      "3.5e38",
      "340282366920938463463374607431768211456000",
      "99999999999999999999",
      "92233720368547758.07",
      "1000000.01",
      "1234.50",
      "1.005",
      "12.345",
      "0.1",
      "0.123456789012345",
      "1.23456789012345678",
      "1.0e300",
      std::string(400, '9'),
      "0." + std::string(300, '0') + "1",
      "1" + std::string(30, '0'),
      std::string(30, '0') + "42",
      "01/02/2003",
      "31/02/2003",
      "2003-02-01",
      "28/11/0065",
      "17/07/2021 10:20:30.250",
      "17/07/2021 10:20:30 250",
      "2021-07-17 10:20:30.025",
      "17/07/2021 10:00:00.9999",
      "17/07/2021 10:00:00.5",
      "17/07/2021 10:00:00.1230",
      "2021-07-17 10:20:30.0255",
      "1E3",
      "1e+3",
      "-1e3",
      "2.5e1",
      "1e-3",
      "1e39",
      "Infinity",
      "-nan",
      "65535",
      "65536",
      "4294967296",
      "-9223372036854775809",
      // 2^128 - 1, 2^128, 2^128 + 1 and + 5, 39 nines, 40 digits.
      "340282366920938463463374607431768211455",
      "340282366920938463463374607431768211456",
      "340282366920938463463374607431768211457",
      "340282366920938463463374607431768211461",
      "-340282366920938463463374607431768211457",
      std::string(39, '9'),
      "1" + std::string(39, '0'),
      "0.00" + std::string(39, '9'),
      std::string("a\0b", 3),
      std::string("1\0"
                  "2",
                  3),
      std::string(1, '\0'),
      "true",
      "no",
      "S\xEC",
      "forse",
      "a",
      "ab",
      " ",
  };
}

// What each type must take (so that refusing everything fails).
inline std::vector<std::string> MustTake(char type) {
  switch (type) {
    case 'L': return {"2147483647", "-2147483648", "+3", " 4 ", "007", "-0", "", "1e3"};
    case 'I': return {"32767", "-32768", "+3", " 4 ", "-1"};
    case 'U': return {"18446744073709551615", "0", "+3", " 4 ", std::string(30, '0') + "42"};
    case 'S': return {"0.1", "-0.5", "2.5e-3", "7", "3.4e38", "1e3"};
    case 'F':
      return {"0.1", "-0.5", "2.5e-3", "1.0e300", "12.345", "1" + std::string(30, '0'), "1e3", "1e+3"};
    case 'C': return {"1234.50", "-0.5", "1000000.01", "7", "9999999999999.99", "1e3"};
    case 'D': return {"01/02/2003", "", "17/07/2021 10:00:00.5", "17/07/2021 10:00:00.1230"};
    case 'B': return {"true", "no", "S\xEC", "1", "0"};
    case 'H': return {"a", " "};
    default: return {"abc", " 4 ", "1234,50"};
  }
}

// given as the library's text, NUL bytes and all.
inline qarnbase::clsString Text(const std::string& given) {
  qarnbase::clsString out;
  out.Assign(static_cast<int>(given.size()), given.data());
  return out;
}

// What a field of type type holds of a formula's result (the text the
// formula gives): a whole field its whole part, a float or a double the
// nearest, an amount within a cent, a yes/no field yes for a number not 0;
// nothing when the field cannot hold it (outside its range), and then the
// way in must refuse it. Types other than these are not asked.
inline std::optional<std::string> Computed(char type, const std::string& result) {
  const auto exact = Exact(result);
  if (!exact) return std::nullopt;
  std::string whole = exact->substr(0, exact->find('.'));
  if (whole == "-0") whole = "0";
  auto within = [&](const char* low, const char* high) {
    // Compared as decimal texts: sign, then length, then digits.
    auto less = [](const std::string& a, const std::string& b) {
      const bool na = a[0] == '-', nb = b[0] == '-';
      if (na != nb) return na;
      const std::string x = na ? a.substr(1) : a, y = nb ? b.substr(1) : b;
      const bool smaller = x.size() != y.size() ? x.size() < y.size() : x < y;
      return na ? (x != y && !smaller) : smaller;
    };
    return !less(whole, low) && !less(high, whole);
  };
  switch (type) {
    case 'L': return within("-2147483648", "2147483647") ? std::optional(whole) : std::nullopt;
    case 'I': return within("-32768", "32767") ? std::optional(whole) : std::nullopt;
    case 'U': return within("0", "18446744073709551615") ? std::optional(whole) : std::nullopt;
    case 'S': {
      const auto v = Floating<float>(result);
      return v ? std::optional(std::to_string(*v)) : std::nullopt;
    }
    case 'F': {
      const auto v = Floating<double>(result);
      return v ? std::optional(std::to_string(*v)) : std::nullopt;
    }
    case 'C': return within("-92233720368547758", "92233720368547758") ? exact : std::nullopt;
    case 'B': return std::string(*exact == "0" ? "0" : "1");
    default: return std::nullopt;
  }
}

// Whether back, as a field of type type gives it back, is what Computed
// says of the formula's result.
inline bool ReadsBackAsComputed(char type, const std::string& result, const std::string& back) {
  const auto held = Computed(type, result);
  if (!held) return false;
  switch (type) {
    case 'S': return Floating<float>(back) && *Floating<float>(back) == *Floating<float>(result);
    case 'F': return Floating<double>(back) && *Floating<double>(back) == *Floating<double>(result);
    case 'C': {
      const auto a = Floating<double>(back), b = Floating<double>(result);
      return a && b && std::fabs(*a - *b) <= 0.005 + 1e-9 * std::fabs(*b);
    }
    case 'B': return back == *held;
    default: return Exact(back) == held;
  }
}

// Calls check(type, given, mustTake) for every type and every value tried
// in it: those of Given(), then those of MustTake(type), which mustTake
// marks.
template <class Check>
void ForEachValue(Check&& check) {
  for (const char* t = kTypes; *t; ++t) {
    const std::vector<std::string> must = MustTake(*t);
    std::vector<std::string> values = Given();
    values.insert(values.end(), must.begin(), must.end());
    for (const std::string& given : values)
      check(*t, given, std::find(must.begin(), must.end(), given) != must.end());
  }
}

}  // namespace field_values
