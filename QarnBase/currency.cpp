// clsCurrency: fixed-point amounts, their rounding, rescaling, arithmetic and text.
#include "QarnBase/currency.h"

#include <algorithm>

#include "QarnBase/numeric.h"

namespace qarnbase {
namespace {

const auto& kPow10 = kPow10Int64Table;

int ClampDecimals(int decimals) { return decimals < 0 ? 2 : std::min(decimals, 18); }

}  // namespace

clsCurrency::clsCurrency(double value, int decimals) : decimals_(ClampDecimals(decimals)) {
  SetDouble(value);
}

clsCurrency::clsCurrency(const clsString& text) : decimals_(2) {
  SetDouble(text.ToDouble(0.0, /*dotIsThousands=*/false));
}

clsCurrency& clsCurrency::operator=(const clsString& text) {
  *this = clsCurrency(text);
  return *this;
}

clsCurrency clsCurrency::FromMantissa(int64_t mantissa, int decimals) {
  clsCurrency amount(0.0, decimals);
  amount.mantissa_ = mantissa;
  return amount;
}

double clsCurrency::GetDouble() const {
  if (decimals_ < 0 || decimals_ > 18) return 0.0;
  return static_cast<double>(static_cast<long double>(mantissa_) /
                             static_cast<long double>(kPow10[decimals_]));
}

clsCurrency& clsCurrency::SetDouble(double value) {
  // Round half away from zero on the double product, as stored amounts have
  // always been rounded: 2.675 × 100 is exactly 267.5 and gives 268, while
  // 1.005 × 100 lies just below 100.5 and gives 100.
  double x = static_cast<double>(kPow10[decimals_]) * value;
  x += x > 0 ? 0.5 : -0.5;
  // Beyond the 64-bit range the conversion would be undefined: saturate.
  if (x != x) {
    mantissa_ = 0;
  } else if (x >= 9223372036854775807.0) {
    mantissa_ = INT64_MAX;
  } else if (x <= -9223372036854775808.0) {
    mantissa_ = INT64_MIN;
  } else {
    mantissa_ = static_cast<int64_t>(x);
  }
  return *this;
}

int clsCurrency::Compare(const clsCurrency& other) const {
  if (&other == this) return 0;
  int64_t a = mantissa_, b = other.mantissa_;
  int diff = decimals_ - other.decimals_;
  // A rescaled value that overflows is larger in magnitude than any other
  // 64-bit mantissa, so its sign decides.
  if (diff > 0 && __builtin_mul_overflow(b, kPow10[std::min(diff, 18)], &b))
    return other.mantissa_ > 0 ? -1 : 1;
  if (diff < 0 && __builtin_mul_overflow(a, kPow10[std::min(-diff, 18)], &a)) return mantissa_ > 0 ? 1 : -1;
  return a == b ? 0 : (a > b ? 1 : -1);
}

clsString clsCurrency::GetText(bool decimalComma, bool groupThousands) const {
  const char point = decimalComma ? ',' : '.';
  const char group = decimalComma ? '.' : ',';
  // Built backwards from the least significant digit.
  char buffer[80];
  char* out = buffer + sizeof buffer;
  uint64_t magnitude =
      mantissa_ < 0 ? 0 - static_cast<uint64_t>(mantissa_) : static_cast<uint64_t>(mantissa_);
  for (int i = -decimals_; magnitude != 0 || i <= 0; ++i) {
    if (i == 0) {
      *--out = point;
    } else if (groupThousands && i > 0 && i % 3 == 0) {
      *--out = group;
    }
    *--out = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (mantissa_ < 0) *--out = '-';
  clsString text;
  text.SetBytes(out, static_cast<int>(buffer + sizeof buffer - out));
  return text;
}

// ----- clsString: amounts as text -----

// The general text of an amount is the number formatter's, not GetText.
clsString::clsString(const clsCurrency& amount) : clsString() {
  SetDouble(amount.GetDouble(), -1, /*decimalComma=*/false, /*groupThousands=*/false);
}

void clsString::GetValue(clsCurrency& out) const { out = clsCurrency(*this); }

}  // namespace qarnbase
