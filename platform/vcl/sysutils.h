// Dates and times as the class library keeps them: a TDateTime is a double
// counting whole days since 30 December 1899 plus the time of day as a
// fraction. Encoding checks its arguments and raises EConvertError, so an
// impossible date never becomes a number silently.
//
// The separators and patterns are the user's settings, process-wide, set on
// the GUI thread before other threads use them (tests set them freely). The
// functions are otherwise pure.
#pragma once

#include "platform/vcl/system.h"

namespace vcl {

using TDateTime = double;

// The user's date and time separators ('/' and ':' by default).
extern char DateSeparator;
extern char TimeSeparator;
// The user's decimal and thousands separators ('.' and ',' by default).
extern char DecimalSeparator;
extern char ThousandSeparator;
// How dates and times are shown and read: FormatDateTime patterns,
// "dd/mm/yyyy" and "hh:nn:ss" by default.
extern AnsiString ShortDateFormat;
extern AnsiString LongTimeFormat;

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

// ShortDateFormat, LongTimeFormat, and both with a blank between (the time
// left out at midnight).
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value);
// Reads a date with its day, month and year in the order of ShortDateFormat
// and DateSeparator between them; a year of one or two digits lies in
// 1950..2049, a missing year is this year. Then, for StrToDateTime, an
// optional time: hours, minutes and optional seconds with TimeSeparator.
// Blanks around are ignored. EConvertError "'text' is not a valid date",
// "... time", "... date and time".
TDateTime StrToDate(const AnsiString& text);
TDateTime StrToTime(const AnsiString& text);
TDateTime StrToDateTime(const AnsiString& text);
bool TryStrToDate(const AnsiString& text, TDateTime& value);
bool TryStrToTime(const AnsiString& text, TDateTime& value);
bool TryStrToDateTime(const AnsiString& text, TDateTime& value);

// Up to 15 significant digits with DecimalSeparator, without thousands
// separators, an exponent only for very large or small values ("1E20").
AnsiString FloatToStr(double value);
// digits decimals, with ThousandSeparator between the thousands when
// thousands is set ("1,234.50").
AnsiString FormatFixed(double value, int digits, bool thousands);
// Reads a number written with DecimalSeparator (an optional sign, digits,
// an optional exponent; blanks around ignored). EConvertError "'text' is
// not a valid floating point value".
double StrToFloat(const AnsiString& text);
bool TryStrToFloat(const AnsiString& text, double& value);

}  // namespace vcl
