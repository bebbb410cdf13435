// clsDateTime: the packed date and time, day numbers, calendar arithmetic and text.
#include "QarnBase/datetime.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "QarnBase/currency.h"
#include "QarnBase/mutex.h"

namespace qarnbase {
namespace {

constexpr bool Leap(int year) { return year != 0 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Day number of 1 January of every year 0..9999. Built at compile time, so it
// exists before the first date of any static initialiser is made.
constexpr std::array<int, 10000> MakeYearTable() {
  std::array<int, 10000> t{};
  int days = 0;
  for (int y = 0; y < 10000; ++y) {
    t[y] = days;
    days += Leap(y) ? 366 : 365;
  }
  return t;
}
constexpr std::array<int, 10000> kYearStart = MakeYearTable();

constexpr int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
constexpr int kDaysIn[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

constexpr int kMsPerDay = 86400000;

// Reads a piece the way the C library's atol does: leading white space, an
// optional sign, then digits up to the first other byte. Saturates at the
// int range instead of overflowing; validation then rejects the value.
int ReadNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > INT_MAX) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The token reader of the date texts: the piece from pos to the next
// separator, the end of the text or a NUL; pos moves past the separator and
// becomes -1 at the end. Several separators may end the piece.
std::string_view NextPiece(std::string_view s, int& pos, const char* separators) {
  int n = static_cast<int>(s.size());
  int start = pos;
  if (start < 0 || start >= n) {
    if (pos >= n) pos = -1;
    return {};
  }
  int i = start;
  while (i < n && s[i] != '\0' && !std::strchr(separators, s[i])) ++i;
  pos = i + 1;
  if (pos >= n) pos = -1;
  return s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start));
}

// seconds × 1000 + ms as the ms field takes it: Set keeps the low 16 bits,
// which the 64-bit product has too, without the overflow of an int product.
int MsOfMinute(int seconds, int ms) { return static_cast<int>(static_cast<long long>(seconds) * 1000 + ms); }

// The text forms are written digit by digit into one buffer: they are on the
// path of every date shown, exported or converted to another kind, and a
// formatted print per field cost ten times as much. Only valid dates are
// written, so every field fits its width.

// v as exactly width decimal digits, zero-padded; returns the end.
char* Digits(char* out, int v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return out + width;
}

// "dd/mm/yyyy", or "dd/mm/yy".
char* WriteDate(const clsDateTime& d, char* out, bool twoDigitYear) {
  out = Digits(out, d.GetDay(), 2);
  *out++ = '/';
  out = Digits(out, d.GetMonth(), 2);
  *out++ = '/';
  return twoDigitYear ? Digits(out, d.GetYear() % 100, 2) : Digits(out, d.GetYear(), 4);
}

// "hh:mm:ss" and ".mmm" when the ms are not zero; compact leaves out the
// ':' and the '.'.
char* WriteTime(const clsDateTime& d, char* out, bool compact) {
  const int fields[] = {d.GetHour(), d.GetMinute(), d.GetSecond()};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && !compact) *out++ = ':';
    out = Digits(out, fields[i], 2);
  }
  const int ms = d.GetMsOfMinute() % 1000;
  if (ms != 0) {
    if (!compact) *out++ = '.';
    out = Digits(out, ms, 3);
  }
  return out;
}

clsString Text(const char* begin, const char* end) {
  clsString text;
  text.SetBytes(begin, static_cast<int>(end - begin));
  return text;
}

}  // namespace

clsDateTime::clsDateTime(const clsDateTime& other) {
  std::memcpy(b_, other.b_, sizeof b_);
  Validate();
}

clsDateTime& clsDateTime::operator=(const clsDateTime& other) {
  std::memcpy(b_, other.b_, sizeof b_);
  Validate();
  return *this;
}

clsDateTime::clsDateTime(int year, int month, int day, int hour, int minute, int msOfMinute) {
  Set(year, month, day, hour, minute, msOfMinute);
}
clsDateTime::clsDateTime(double dayFraction) { SetDouble(dayFraction); }
clsDateTime::clsDateTime(long long raw) { SetRaw(raw); }
clsDateTime::clsDateTime(int raw) { SetRaw(static_cast<long long>(raw)); }
clsDateTime::clsDateTime(const clsString& text) { Parse(text); }
clsDateTime::clsDateTime(const clsCurrency& amount) { SetDouble(amount.GetDouble()); }

// The amount's side of the conversion lives here too: a date knows amounts,
// an amount knows nothing of dates.
clsCurrency& clsCurrency::operator=(const clsDateTime& date) {
  SetDouble(static_cast<double>(date.GetDayNumber()));
  return *this;
}

bool clsDateTime::Set(int year, int month, int day, int hour, int minute, int msOfMinute) {
  SetYear(year);
  SetMonth(month);
  SetDay(day);
  SetHour(hour);
  SetMinute(minute);
  SetMsOfMinute(msOfMinute);
  return Validate();
}

bool clsDateTime::SetRaw(long long raw) {
  uint64_t v = static_cast<uint64_t>(raw);
  for (int i = 0; i < 8; ++i) b_[i] = static_cast<uint8_t>(v >> (8 * i));
  return Validate();
}

long long clsDateTime::GetRaw() const {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b_[i];
  return static_cast<long long>(v);
}

void clsDateTime::Clear() { std::memset(b_, 0, sizeof b_); }

bool clsDateTime::IsValid() const {
  int year = GetYear(), month = GetMonth(), day = GetDay();
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && GetHour() <= 23 && GetMinute() <= 59 && GetMsOfMinute() <= 59999;
}

bool clsDateTime::Validate() {
  if (IsValid()) return true;
  Clear();
  return false;
}

bool clsDateTime::IsLeapYear(int year) { return Leap(year); }

int clsDateTime::DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kDaysIn[Leap(year)][month - 1];
}

int clsDateTime::GetDayOfYear() const {
  int month = GetMonth();
  int before = month >= 1 && month <= 12 ? kDaysBefore[IsLeap()][month - 1] : 0;
  return GetDay() + before - 1;
}

int clsDateTime::GetDayNumber() const {
  int year = GetYear();
  // Only a value changed field by field without validation can hold a year
  // past the table; it counts from the table's last year.
  int start = year < 10000 ? kYearStart[year] : kYearStart[9999] + (year - 9999) * 366;
  return start + GetDayOfYear();
}

bool clsDateTime::SetDayNumber(int n) {
  Clear();
  if (n < 0) return false;
  int y =
      static_cast<int>(std::upper_bound(kYearStart.begin(), kYearStart.end(), n) - kYearStart.begin()) - 1;
  int r = n - kYearStart[y];
  const int* before = kDaysBefore[Leap(y)];
  int m = static_cast<int>(std::upper_bound(before, before + 12, r) - before) - 1;
  // Past 9999-12-31 the day lands beyond December. It must be refused here:
  // Set keeps only the low 8 bits of the day, so day 273 of December would
  // come back as a valid 9999-12-17.
  const int day = r - before[m] + 1;
  if (day > kDaysIn[Leap(y)][m]) return false;
  return Set(y, m + 1, day, 0, 0, 0);
}

double clsDateTime::GetDouble() const {
  long double ms = (GetHour() * 60 + GetMinute()) * 60000 + GetMsOfMinute();
  return static_cast<double>(static_cast<long double>(GetDayNumber()) + ms / kMsPerDay);
}

bool clsDateTime::SetDouble(double x) {
  // Outside the int range (and NaN) no day number can be valid; the check
  // also keeps the conversions below defined.
  if (!(x > -2147483648.0 && x < 2147483648.0)) {
    Clear();
    return false;
  }
  int d = static_cast<int>(x);
  // The fraction is rounded to the nearest ms of the day. Truncating hour,
  // minute and ms one after the other loses a ms for about half of all
  // times (10:20:30 came back as 10:20:29.999), so a date could not survive
  // its own day-fraction form.
  long long ms = std::llround((x - d) * kMsPerDay);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++d;
  } else if (ms < 0) {
    ms = 0;
  }
  if (!SetDayNumber(d)) return false;
  int msOfDay = static_cast<int>(ms);
  SetHour(msOfDay / 3600000);
  SetMinute(msOfDay / 60000 % 60);
  SetMsOfMinute(msOfDay % 60000);
  return Validate();
}

bool clsDateTime::Parse(const clsString& text) {
  Clear();
  if (text.IsEmpty()) return false;
  std::string s(text.Data(), static_cast<size_t>(text.Length()));
  int pos = 0;
  if (s.size() > 7 && s[4] == '-' && s[7] == '-') {
    int year = ReadNumber(NextPiece(s, pos, "-"));
    int month = ReadNumber(NextPiece(s, pos, "-"));
    // A blank separates date and time as well as the 'T': that is the form
    // GetIsoText(false) writes and date literals use.
    int day = ReadNumber(NextPiece(s, pos, "T "));
    int hour = ReadNumber(NextPiece(s, pos, ":"));
    int minute = ReadNumber(NextPiece(s, pos, ":"));
    const std::string_view secondsPiece = NextPiece(s, pos, ":");
    // The milliseconds GetIsoText writes after the seconds (".250"): without
    // them the system's own ISO text would read back as another time.
    int ms = 0;
    if (const size_t dot = secondsPiece.find('.'); dot != std::string_view::npos) {
      int scale = 100;
      for (size_t i = dot + 1;
           i < secondsPiece.size() && scale > 0 && secondsPiece[i] >= '0' && secondsPiece[i] <= '9';
           ++i, scale /= 10)
        ms += (secondsPiece[i] - '0') * scale;
    }
    return Set(year, month, day, hour, minute, MsOfMinute(ReadNumber(secondsPiece), ms));
  }
  std::replace(s.begin(), s.end(), '-', '/');
  std::replace(s.begin(), s.end(), '.', ':');
  if ((s.size() == 8 || s.size() == 6) && s.find('/') == std::string::npos) {
    s.insert(4, 1, '/');
    s.insert(2, 1, '/');
  }
  int a = ReadNumber(NextPiece(s, pos, "/"));
  if (pos < 0) return SetDayNumber(a);
  int month = ReadNumber(NextPiece(s, pos, "/"));
  int year = ReadNumber(NextPiece(s, pos, " "));
  if (year < 40) {
    year += 2000;
  } else if (year <= 99) {
    year += 1900;
  }
  int hour = ReadNumber(NextPiece(s, pos, ":"));
  int minute = ReadNumber(NextPiece(s, pos, ":"));
  int seconds = ReadNumber(NextPiece(s, pos, " "));
  int extraMs = ReadNumber(NextPiece(s, pos, " "));
  return Set(year, month, a, hour, minute, MsOfMinute(seconds, extraMs));
}

clsString clsDateTime::GetText() const {
  if (!IsValid()) return clsString();
  char buffer[32];
  char* end = WriteDate(*this, buffer, /*twoDigitYear=*/false);
  if (!IsTimeZero()) {
    *end++ = ' ';
    end = WriteTime(*this, end, /*compact=*/false);
  }
  return Text(buffer, end);
}

clsString clsDateTime::GetDateText(bool twoDigitYear) const {
  if (!IsValid()) return clsString();
  char buffer[16];
  return Text(buffer, WriteDate(*this, buffer, twoDigitYear));
}

clsString clsDateTime::GetTimeText() const {
  if (!IsValid()) return clsString();
  char buffer[16];
  return Text(buffer, WriteTime(*this, buffer, /*compact=*/false));
}

clsString clsDateTime::GetIsoText(bool compact) const {
  if (!IsValid()) return clsString(compact ? "00000000" : "0000-00-00");
  char buffer[32];
  char* end = Digits(buffer, GetYear(), 4);
  if (!compact) *end++ = '-';
  end = Digits(end, GetMonth(), 2);
  if (!compact) *end++ = '-';
  end = Digits(end, GetDay(), 2);
  if (!compact) *end++ = ' ';
  return Text(buffer, WriteTime(*this, end, compact));
}

clsString clsDateTime::GetCompactText() const {
  if (!IsValid()) return clsString();
  char buffer[16];
  char* end = Digits(buffer, GetYear(), 4);
  for (int field : {GetMonth(), GetDay(), GetHour(), GetMinute(), GetSecond()}) end = Digits(end, field, 2);
  return Text(buffer, end);
}

clsString clsDateTime::ToBytes() const {
  clsString bytes;
  if (GetDay() != 0) bytes.SetBytes(b_, 8);
  return bytes;
}

bool clsDateTime::FromBytes(const clsString& bytes) {
  Clear();
  int n = std::min(bytes.Length(), 8);
  if (n > 0) std::memcpy(b_, bytes.Data(), static_cast<size_t>(n));
  return Validate();
}

int clsDateTime::Compare(const clsDateTime& other) const { return std::memcmp(b_, other.b_, sizeof b_); }

clsDateTime clsDateTime::Now() {
  // localtime_r needs no lock of its own; the process-wide mutex keeps the
  // conversion serialised with any other user of the C library's time zone
  // state, as every date routine of the library expects.
  // Created on the first call and never destroyed, so Now stays usable from
  // destructors of static objects that run at exit.
  static clsMutex* const lock = new clsMutex;
  clsDateTime now;
  time_t t = std::time(nullptr);
  if (!lock->Lock()) return now;
  struct tm broken;
  now.SetFromTm(localtime_r(&t, &broken));
  lock->Unlock();
  return now;
}

clsDateTime& clsDateTime::SetNow() {
  *this = Now();
  return *this;
}

bool clsDateTime::SetFromTm(const struct tm* t) {
  Clear();
  if (!t) return false;
  return Set(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec * 1000);
}

// ----- clsString: dates as text -----

clsString::clsString(const clsDateTime& date) : clsString(date.GetText()) {}

void clsString::GetValue(clsDateTime& out) const { out.Parse(*this); }

}  // namespace qarnbase
