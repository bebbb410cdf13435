// clsDateTime: a date and time of day to the ms, packed in eight bytes.
//
//   bytes 0-1 year (1..9999, most significant byte first), 2 month, 3 day,
//   4 hour, 5 minute, 6-7 ms within the minute (0..59999, MSB first).
//
// Comparing the bytes in order compares the moments; the same eight bytes are
// the stored form in files and packets. All eight bytes zero is the empty
// date (no date at all); every operation that finds the value invalid turns
// it into the empty date, so a value is always valid or empty.
//
// Day numbers count whole days from 1 January of year 0 (day 0; year 0 has
// 365 days): 0001-01-01 is 365, 2021-07-17 is 738352. The day-fraction form
// adds the ms of the day / 86400000.
//
// A plain value; nothing throws. Now() may be called from any thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "QarnBase/string.h"

namespace qarnbase {

class clsCurrency;

class clsDateTime {
 public:
  // The empty date.
  clsDateTime() = default;
  // Copies and validates (an invalid source gives the empty date).
  clsDateTime(const clsDateTime& other);
  clsDateTime& operator=(const clsDateTime& other);
  clsDateTime(int year, int month, int day, int hour = 0, int minute = 0, int msOfMinute = 0);
  explicit clsDateTime(double dayFraction);
  explicit clsDateTime(long long raw);
  // The int widened with its sign, as a raw value (0 gives the empty date).
  explicit clsDateTime(int raw);
  explicit clsDateTime(const clsString& text);
  // The amount's value as a day-fraction form.
  explicit clsDateTime(const clsCurrency& amount);

  // Validating setters: true when the result is a valid date, false when it
  // became the empty date.
  bool Set(int year, int month, int day, int hour, int minute, int msOfMinute);
  // The eight bytes read as one 64-bit integer, byte 0 least significant.
  // Not ordered by time.
  bool SetRaw(long long raw);
  long long GetRaw() const;
  void Clear();
  bool IsValid() const;
  // IsValid; an invalid value becomes the empty date.
  bool Validate();

  int GetYear() const { return (b_[0] << 8) | b_[1]; }
  int GetMonth() const { return b_[2]; }
  int GetDay() const { return b_[3]; }
  int GetHour() const { return b_[4]; }
  int GetMinute() const { return b_[5]; }
  int GetMsOfMinute() const { return (b_[6] << 8) | b_[7]; }
  int GetSecond() const { return GetMsOfMinute() / 1000; }
  // Store one field in its width (low 8 or 16 bits) without validation.
  void SetYear(int v) {
    b_[0] = static_cast<uint8_t>(v >> 8);
    b_[1] = static_cast<uint8_t>(v);
  }
  void SetMonth(int v) { b_[2] = static_cast<uint8_t>(v); }
  void SetDay(int v) { b_[3] = static_cast<uint8_t>(v); }
  void SetHour(int v) { b_[4] = static_cast<uint8_t>(v); }
  void SetMinute(int v) { b_[5] = static_cast<uint8_t>(v); }
  void SetMsOfMinute(int v) {
    b_[6] = static_cast<uint8_t>(v >> 8);
    b_[7] = static_cast<uint8_t>(v);
  }

  bool IsTimeZero() const { return b_[4] == 0 && b_[5] == 0 && b_[6] == 0 && b_[7] == 0; }
  // Year 0 is not a leap year; others follow the Gregorian rule.
  static bool IsLeapYear(int year);
  bool IsLeap() const { return IsLeapYear(GetYear()); }
  // 0 for a month outside 1..12.
  static int DaysInMonth(int year, int month);
  int DaysInMonth() const { return DaysInMonth(GetYear(), GetMonth()); }
  // Days since 1 January of the date's year (0 on 1 January; -1 when empty).
  int GetDayOfYear() const;
  // -1 for the empty date.
  int GetDayNumber() const;
  // The date of day n at 00:00; empty for n below 365 or past 9999-12-31.
  bool SetDayNumber(int n);
  // Day number + ms of the day / 86400000; -1.0 for the empty date.
  double GetDouble() const;
  bool SetDouble(double dayFraction);

  // Reads "yyyy-mm-ddThh:mm:ss[.mmm]" (or a blank in place of the 'T'),
  // "dd/mm/yyyy hh:mm:ss ms" with '-' for '/' and '.' for ':', "ddmmyyyy",
  // "ddmmyy", two-digit years (below 40: 20xx, else 19xx) and a bare day
  // number. False (and the empty date) when the text is no valid date.
  bool Parse(const clsString& text);

  // "dd/mm/yyyy", plus a blank and GetTimeText() unless the time is 00:00;
  // "" when empty.
  clsString GetText() const;
  // "dd/mm/yyyy" or "dd/mm/yy"; "" when empty.
  clsString GetDateText(bool twoDigitYear = false) const;
  // "hh:mm:ss", plus ".mmm" when the ms are not zero; "" when empty.
  clsString GetTimeText() const;
  // "yyyy-mm-dd hh:mm:ss[.mmm]" ("0000-00-00" when empty); compact: the
  // same without the characters that are not digits ("00000000" when empty).
  clsString GetIsoText(bool compact) const;
  // "yyyymmddhhmmss"; "" when empty.
  clsString GetCompactText() const;

  // The eight bytes; an empty string when the day field is 0.
  clsString ToBytes() const;
  // Clears, copies at most the first eight bytes (a shorter string leaves
  // the rest zero), then validates.
  bool FromBytes(const clsString& bytes);

  // Byte-wise: negative, 0 or positive. The empty date sorts first.
  int Compare(const clsDateTime& other) const;
  bool operator==(const clsDateTime& o) const { return Compare(o) == 0; }
  bool operator>(const clsDateTime& o) const { return Compare(o) > 0; }
  bool operator<(const clsDateTime& o) const { return Compare(o) < 0; }
  bool operator>=(const clsDateTime& o) const { return Compare(o) >= 0; }
  bool operator<=(const clsDateTime& o) const { return Compare(o) <= 0; }

  // The current local date and time in whole seconds; the empty date when
  // the process-wide lock cannot be taken.
  static clsDateTime Now();
  clsDateTime& SetNow();
  // Clears; a null pointer leaves the empty date (false).
  bool SetFromTm(const struct tm* t);

  // The packed bytes, read only (files and packets write them as they are).
  const uint8_t* Bytes() const { return b_; }

 private:
  uint8_t b_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

}  // namespace qarnbase
