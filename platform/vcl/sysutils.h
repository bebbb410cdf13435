// Dates and times as the class library keeps them: a TDateTime is a double
// counting whole days since 30 December 1899 plus the time of day as a
// fraction. Encoding checks its arguments and raises EConvertError, so an
// impossible date never becomes a number silently.
//
// The separators are the user's settings; one process-wide pair, set on the
// GUI thread before other threads use them. The functions are otherwise pure.
#pragma once

#include "platform/vcl/system.h"

namespace vcl {

using TDateTime = double;

// The user's date and time separators ('/' and ':' by default).
extern char DateSeparator;
extern char TimeSeparator;

bool IsLeapYear(Word year);
// Year 1..9999, month 1..12, day 1..days of that month; else EConvertError
// "Invalid argument to date encode".
TDateTime EncodeDate(Word year, Word month, Word day);
// Hour 0..23, minute 0..59, second 0..59, ms 0..999; else EConvertError
// "Invalid argument to time encode".
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
// The time of day rounded to the nearest ms.
void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec);
// The local date and time now.
TDateTime Now();

// The value formatted by a pattern of the class library: d dd m mm yy yyyy
// h hh n nn s ss z zzz, '/' and ':' standing for the user's separators, text
// in double or single quotes copied as it is; every other character is
// copied. Letters are read without regard to case.
AnsiString FormatDateTime(const AnsiString& format, TDateTime value);

}  // namespace vcl
