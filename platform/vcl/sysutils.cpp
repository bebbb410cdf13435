// Dates and times, the user's separators and patterns, numbers as text.
#include "platform/vcl/sysutils.h"

#include <sys/time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace vcl {

// Converts TDateTime values to and from calendar fields and text, and does the same for plain
// floating point numbers. Decoding of dates and of times goes through Split, so both round to the
// same millisecond and agree on which day a value near midnight belongs to. The text functions
// read these process-wide settings at each call, so a change affects the next conversion. Reading
// text runs from a strict digit splitter through the range checks of encoding. The Try functions
// report failure as false, and their StrTo counterparts turn that into EConvertError.
char DateSeparator = '/';
char TimeSeparator = ':';
char DecimalSeparator = '.';
char ThousandSeparator = ',';
// The '/' in the pattern prints as DateSeparator, the character ParseDate also splits at. The
// order of the letters here decides how ParseDate assigns the numbers.
AnsiString ShortDateFormat = "dd/mm/yyyy";
AnsiString LongTimeFormat = "hh:nn:ss";

namespace {

// 1899-12-30, day 0 of a TDateTime, is day 693594 counting 0001-01-01 as 1.
constexpr int kDaysTo1899 = 693594;

// month must already be 1..12, since it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(static_cast<Word>(year)) ? 29 : kDays[month - 1];
}

// Whole days and ms of the day, the ms rounded so 0.99999999 of a day is not
// shown as 23:59:59.999 when it stands for midnight.
void Split(TDateTime value, long long& days, int& ms) {
  // Far outside years 1..9999 (or not a number at all): a day no date has,
  // which DecodeDate shows as zeros, at midnight.
  if (!(std::fabs(value) < 1e8)) {
    // The negated comparison above also catches NaN, which fails every ordering test. The limit
    // keeps the product below well inside 64 bits.
    days = 100000000;
    ms = 0;
    return;
  }
  long long total = std::llround(value * 86400000.0);
  // Negative values count the day backwards but the time forwards, as the
  // class library does: -1.25 is 29 December 1899, 06:00.
  days = static_cast<long long>(std::trunc(value));
  // For -1.25 the total is -108000000 ms and days is -1, which leaves 21600000 ms, or 06:00.
  long long frac = std::llabs(total - days * 86400000LL);
  // Rounding can fill up the whole day: 0.999999999 gives 86400000 ms with days 0, which becomes
  // day 1 at 0 ms. Negative values carry away from zero, to the next later day number in size.
  if (frac >= 86400000LL) {
    days += value < 0 ? -1 : 1;
    frac -= 86400000LL;
  }
  ms = static_cast<int>(frac);
}

}  // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

TDateTime EncodeDate(Word year, Word month, Word day) {
  // The order of the tests matters: DaysInMonth runs last, when month is known to be a valid
  // index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  long long days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  // Days of the completed years, with their leap days. For 1899-12-30, y is 1898 and gives 693230;
  // the 364 days within 1899 bring the sum to 693594, so the result is 0.
  long long y = year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  return static_cast<double>(days - kDaysTo1899);
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  if (hour > 23 || min > 59 || sec > 59 || msec > 999) throw EConvertError("Invalid argument to time encode");
  return (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
  long long days = 0;
  int ms = 0;
  Split(date, days, ms);
  long long n = days + kDaysTo1899 - 1;  // 0 = 0001-01-01
  // Years 1..9999 hold 3652059 days. Outside them all three fields become 0, which no real date
  // has, and nothing is thrown.
  if (n < 0 || n >= 3652059) {
    year = month = day = 0;
    return;
  }
  // Peels off cycles of 400, 100, 4 and 1 years, whose lengths in days are 146097, 36524, 1461 and
  // 365.
  long long y400 = n / 146097, r = n % 146097;
  long long y100 = r / 36524;
  // The last day of a 400-year cycle divides to 4 because its final century is one day longer.
  // 2000-12-31 leaves r = 146096, and without the clamp it would fall into the year 2001.
  if (y100 == 4) y100 = 3;
  r -= y100 * 36524;
  long long y4 = r / 1461;
  r %= 1461;
  long long y1 = r / 365;
  // The same clamp for day 366 of a leap year.
  if (y1 == 4) y1 = 3;
  r -= y1 * 365;
  int y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  // r is now the zero-based day of the year; the loop takes off whole months until the rest lies
  // within month m.
  int m = 1;
  while (r >= DaysInMonth(y, m)) r -= DaysInMonth(y, m++);
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  day = static_cast<Word>(r + 1);
}

// The day is dropped, so a time that rounds up to midnight decodes as 0:00:00.000, while
// DecodeDate moves the same value to the next day.
void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec) {
  long long days = 0;
  int ms = 0;
  Split(time, days, ms);
  hour = static_cast<Word>(ms / 3600000);
  min = static_cast<Word>(ms / 60000 % 60);
  sec = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}

TDateTime Now() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  time_t t = tv.tv_sec;
  struct tm tm {};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0. A leap second may arrive as 60, which EncodeTime
  // would reject, so it is held at 59.
  return EncodeDate(static_cast<Word>(tm.tm_year + 1900), static_cast<Word>(tm.tm_mon + 1),
                    static_cast<Word>(tm.tm_mday)) +
         EncodeTime(static_cast<Word>(tm.tm_hour), static_cast<Word>(tm.tm_min),
                    static_cast<Word>(tm.tm_sec > 59 ? 59 : tm.tm_sec), static_cast<Word>(tv.tv_usec / 1000));
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime value) {
  Word y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(value, y, mo, d);
  DecodeTime(value, h, mi, s, ms);
  const std::string& f = format.str();
  std::string out;
  char buf[16];
  // Pads with zeros to at least this many digits; a longer number is written in full.
  auto put = [&](int v, int digits) {
    std::snprintf(buf, sizeof buf, "%0*d", digits, v);
    out += buf;
  };
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    char lc = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    size_t run = 1;
    // Flipping bit 0x20 switches the case of a letter, so "Dd" is one run of two. Characters other
    // than letters are taken one at a time.
    while (i + run < f.size() && (f[i + run] == c || f[i + run] == (c ^ 0x20)) && ((lc >= 'a' && lc <= 'z')))
      ++run;
    switch (lc) {
      case 'd': put(d, run >= 2 ? 2 : 1); break;
      // 'm' is the month wherever it stands, even after 'h'; minutes are 'n'.
      case 'm': put(mo, run >= 2 ? 2 : 1); break;
      case 'y': run >= 3 ? put(y, 4) : put(y % 100, 2); break;
      case 'h': put(h, run >= 2 ? 2 : 1); break;
      case 'n': put(mi, run >= 2 ? 2 : 1); break;
      case 's': put(s, run >= 2 ? 2 : 1); break;
      case 'z': put(ms, run >= 3 ? 3 : 1); break;
      case '/': out += DateSeparator; break;
      case ':': out += TimeSeparator; break;
      case '"':
      case '\'': {
        // Without a closing quote the rest of the pattern is copied, and run then steps past the
        // end, which stops the loop.
        size_t end = f.find(c, i + 1);
        if (end == std::string::npos) end = f.size();
        out += f.substr(i + 1, end - i - 1);
        run = end - i + 1;
        break;
      }
      default: out.append(f, i, run); break;
    }
    i += run;
  }
  return AnsiString(out);
}

AnsiString DateToStr(TDateTime value) { return FormatDateTime(ShortDateFormat, value); }

AnsiString TimeToStr(TDateTime value) { return FormatDateTime(LongTimeFormat, value); }

AnsiString DateTimeToStr(TDateTime value) {
  Word h = 0, mi = 0, s = 0, ms = 0;
  DecodeTime(value, h, mi, s, ms);
  // Tested after rounding to the millisecond, so a value just short of midnight shows as the next
  // date alone.
  if (h == 0 && mi == 0 && s == 0 && ms == 0) return DateToStr(value);
  return DateToStr(value) + " " + TimeToStr(value);
}

namespace {

// The numbers of a text split at sep; false when anything else is in it.
// widths (when given) receives the digits each was written with.
bool Numbers(std::string_view text, char sep, std::vector<int>& out, std::vector<size_t>* widths = nullptr) {
  out.clear();
  if (widths) widths->clear();
  size_t i = 0;
  // The bound includes text.size(), so that a trailing separator, as in "12/", or an empty text
  // yields an empty part and is refused.
  while (i <= text.size()) {
    size_t end = text.find(sep, i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(i, end - i);
    // Four digits at most keeps each number within 9999, so the later casts to Word lose nothing.
    if (part.empty() || part.size() > 4) return false;
    int v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    out.push_back(v);
    if (widths) widths->push_back(part.size());
    i = end + 1;
  }
  return true;
}

// Returns a view into the caller's characters, which must outlive it.
std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

bool ParseDate(std::string_view text, TDateTime& value) {
  std::vector<int> n;
  std::vector<size_t> widths;
  if (!Numbers(Trimmed(text), DateSeparator, n, &widths) || n.size() < 2 || n.size() > 3) return false;
  // The order of day, month and year in the user's pattern.
  std::string order;
  for (char c : ShortDateFormat.str()) {
    char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
  }
  // A pattern that lacks one of the three letters falls back to day, month, year.
  if (order.size() != 3) order = "dmy";
  Word thisYear = 0, unusedM = 0, unusedD = 0;
  int d = 0, m = 0, y = -1;
  size_t k = 0, yearWidth = 0;
  for (char part : order) {
    // With two numbers the year's place is passed over without using one up: under "ymd", "3/4" is
    // 4 March.
    if (part == 'y' && n.size() == 2) continue;
    if (part == 'y') yearWidth = widths[k];
    int v = n[k++];
    if (part == 'd') d = v;
    if (part == 'm') m = v;
    if (part == 'y') y = v;
  }
  if (y < 0) {
    DecodeDate(Now(), thisYear, unusedM, unusedD);
    y = thisYear;
  } else if (yearWidth <= 2) {
    // Only a year written with two digits (or one) takes a century: "0065"
    // is the year 65.
    y += y < 50 ? 2000 : 1900;
  }
  try {
    // EncodeDate does the range check, so 31/2 ends as false, and value keeps its old content.
    value = EncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d));
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

bool ParseTime(std::string_view text, TDateTime& value) {
  std::vector<int> n;
  if (!Numbers(Trimmed(text), TimeSeparator, n) || n.size() < 2 || n.size() > 3) return false;
  // Checked here so that EncodeTime cannot throw.
  if (n[0] > 23 || n[1] > 59 || (n.size() == 3 && n[2] > 59)) return false;
  value = EncodeTime(static_cast<Word>(n[0]), static_cast<Word>(n[1]),
                     static_cast<Word>(n.size() == 3 ? n[2] : 0), 0);
  return true;
}

}  // namespace

bool TryStrToDate(const AnsiString& text, TDateTime& value) { return ParseDate(text.str(), value); }

bool TryStrToTime(const AnsiString& text, TDateTime& value) { return ParseTime(text.str(), value); }

bool TryStrToDateTime(const AnsiString& text, TDateTime& value) {
  std::string_view t = Trimmed(text.str());
  // Splits at the first blank; further blanks before the time are trimmed by ParseTime.
  size_t blank = t.find(' ');
  TDateTime date = 0, time = 0;
  if (blank == std::string_view::npos) {
    if (!ParseDate(t, date)) return false;
  } else if (!ParseDate(t.substr(0, blank), date) || !ParseTime(t.substr(blank + 1), time)) {
    return false;
  }
  // Before day 0 the time is subtracted, matching how Split reads negative values: 29 December
  // 1899, 06:00 is -1 - 0.25 = -1.25.
  value = date + (date < 0 ? -time : time);
  return true;
}

TDateTime StrToDate(const AnsiString& text) {
  TDateTime v = 0;
  if (!TryStrToDate(text, v)) throw EConvertError("'" + text + "' is not a valid date");
  return v;
}

TDateTime StrToTime(const AnsiString& text) {
  TDateTime v = 0;
  if (!TryStrToTime(text, v)) throw EConvertError("'" + text + "' is not a valid time");
  return v;
}

TDateTime StrToDateTime(const AnsiString& text) {
  TDateTime v = 0;
  if (!TryStrToDateTime(text, v)) throw EConvertError("'" + text + "' is not a valid date and time");
  return v;
}

AnsiString FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // 15 digits hide binary residue, so 0.1 + 0.2 shows as 0.3. %G drops trailing zeros and turns to
  // an exponent below 1E-4 or from 1E15 up.
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  // "1E+20" is written "1E20", "1E-05" is written "1E-5".
  size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    bool negative = s[e + 1] == '-';
    // The exponent's sign is always present, so its digits start at e + 2. The loop below keeps at
    // least the last digit.
    size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0') ++digits;
    s = mantissa + "E" + (negative ? "-" : "") + s.substr(digits);
  }
  for (char& c : s)
    if (c == '.') c = DecimalSeparator;
  return AnsiString(s);
}

AnsiString FormatFixed(double value, int digits, bool thousands) {
  // The largest double has 309 digits before the point; with sign, point and 18 decimals it still
  // fits in buf.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", std::max(0, std::min(digits, 18)), value);
  std::string s = buf;
  size_t point = s.find('.');
  std::string whole = s.substr(0, point), fraction = point == std::string::npos ? "" : s.substr(point + 1);
  // The sign is set aside so that grouping counts digits only; otherwise -123 would become
  // "-,123".
  bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  // Works from the right so the positions still to come stay valid: 1234567 becomes 1234,567, then
  // 1,234,567.
  if (thousands)
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
      whole.insert(static_cast<size_t>(i), 1, ThousandSeparator);
  std::string out = (negative ? "-" : "") + whole;
  if (!fraction.empty()) out += DecimalSeparator + fraction;
  return AnsiString(out);
}

bool TryStrToFloat(const AnsiString& text, double& value) {
  std::string_view t = Trimmed(text.str());
  // Checked by hand first: the number is written with the user's decimal
  // separator and nothing else, whatever the C library would also accept.
  std::string plain;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') plain += t[i++], ++digits;
  if (i < t.size() && t[i] == DecimalSeparator) {
    plain += '.';
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') plain += t[i++], ++digits;
  }
  // Digits on either side of the separator are enough: with '.' as the separator, ".5" and "5."
  // pass, "." alone does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    size_t exponent = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') plain += t[i++], ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over is refused, thousands separators included.
  if (i != t.size()) return false;
  // std::from_chars does not accept a leading '+', so it is skipped. It ignores the locale, which
  // is why plain always uses '.'.
  const char* begin = plain.c_str() + (plain[0] == '+' ? 1 : 0);
  auto [end, error] = std::from_chars(begin, plain.c_str() + plain.size(), value);
  // A number out of a double's range, such as 1e999, is an error here and gives false.
  return error == std::errc() && end == plain.c_str() + plain.size();
}

double StrToFloat(const AnsiString& text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

}  // namespace vcl
