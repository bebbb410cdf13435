#include "platform/vcl/sysutils.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vcl {

char DateSeparator = '/';
char TimeSeparator = ':';

namespace {

// 1899-12-30, day 0 of a TDateTime, is day 693594 counting 0001-01-01 as 1.
constexpr int kDaysTo1899 = 693594;

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(static_cast<Word>(year)) ? 29 : kDays[month - 1];
}

// Whole days and ms of the day, the ms rounded so 0.99999999 of a day is not
// shown as 23:59:59.999 when it stands for midnight.
void Split(TDateTime value, long long& days, int& ms) {
  long long total = std::llround(value * 86400000.0);
  // Negative values count the day backwards but the time forwards, as the
  // class library does: -1.25 is 29 December 1899, 06:00.
  days = static_cast<long long>(std::trunc(value));
  long long frac = std::llabs(total - days * 86400000LL);
  if (frac >= 86400000LL) {
    days += value < 0 ? -1 : 1;
    frac -= 86400000LL;
  }
  ms = static_cast<int>(frac);
}

}  // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

TDateTime EncodeDate(Word year, Word month, Word day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  long long days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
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
  if (n < 0 || n >= 3652059) {
    year = month = day = 0;
    return;
  }
  long long y400 = n / 146097, r = n % 146097;
  long long y100 = r / 36524;
  if (y100 == 4) y100 = 3;
  r -= y100 * 36524;
  long long y4 = r / 1461;
  r %= 1461;
  long long y1 = r / 365;
  if (y1 == 4) y1 = 3;
  r -= y1 * 365;
  int y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  int m = 1;
  while (r >= DaysInMonth(y, m)) r -= DaysInMonth(y, m++);
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  day = static_cast<Word>(r + 1);
}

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
  auto put = [&](int v, int digits) {
    std::snprintf(buf, sizeof buf, "%0*d", digits, v);
    out += buf;
  };
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    char lc = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    size_t run = 1;
    while (i + run < f.size() && (f[i + run] == c || f[i + run] == (c ^ 0x20)) && ((lc >= 'a' && lc <= 'z')))
      ++run;
    switch (lc) {
      case 'd': put(d, run >= 2 ? 2 : 1); break;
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

}  // namespace vcl
