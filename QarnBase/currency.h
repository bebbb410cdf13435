// clsCurrency: a fixed-point decimal amount.
//
// The value is mantissa / 10^decimals, with decimals 0..18, so sums and
// comparisons of stored amounts are exact. Conversions from double round half
// away from zero on the double product (1.005 with 2 decimals gives 100,
// because 1.005 × 100 lies just below 100.5). A plain value type, 16 bytes:
// the mantissa at offset 0 and the decimals at offset 8, the record image of
// currency fields. Nothing here throws.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"

namespace qarnbase {

class clsDateTime;

class clsCurrency {
 public:
  // decimals: a negative request gives 2, one above 18 gives 18.
  explicit clsCurrency(double value = 0.0, int decimals = 2);
  // 2 decimals; the value is the text read by clsString::ToDouble(0.0, false),
  // so ',' is skipped as a thousands separator ("1,5" is 15.00).
  explicit clsCurrency(const clsString& text);

  clsCurrency(const clsCurrency&) = default;
  clsCurrency& operator=(const clsCurrency&) = default;
  // As the text constructor, so the decimals become 2.
  clsCurrency& operator=(const clsString& text);
  // The date's whole day number (time ignored); the decimals stay. Defined
  // with the dates (datetime.cpp).
  clsCurrency& operator=(const clsDateTime& date);

  // An amount with exactly this mantissa and these decimals (clamped as in
  // the constructor): the form stored in files and packets.
  static clsCurrency FromMantissa(int64_t mantissa, int decimals);

  // mantissa / 10^decimals; 0.0 when decimals lie outside 0..18.
  double GetDouble() const;
  // Replaces the mantissa by value × 10^decimals rounded half away from
  // zero; decimals unchanged. Values whose scaled magnitude does not fit a
  // signed 64-bit integer (and NaN) saturate.
  clsCurrency& SetDouble(double value);
  // 1, 0 or -1 after rescaling to the larger count of decimals; 15 with 1
  // decimal equals 150 with 2. Rescaling that overflows compares by sign.
  int Compare(const clsCurrency& other) const;
  // The amount with all its decimals: '.' as decimal point and ',' between
  // thousands, or the reverse with decimalComma. 0 decimals still end with
  // the decimal character ("5.").
  clsString GetText(bool decimalComma, bool groupThousands) const;

  int64_t GetMantissa() const { return mantissa_; }
  int GetDecimals() const { return decimals_; }
  void SetMantissa(int64_t mantissa) { mantissa_ = mantissa; }

 private:
  int64_t mantissa_ = 0;
  int32_t decimals_ = 2;
};

}  // namespace qarnbase
