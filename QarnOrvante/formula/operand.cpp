// Operand values of the formula language, their arithmetic and comparisons, and the operand stack.
#include "QarnOrvante/formula/operand.h"

#include <cmath>
#include <limits>

namespace orvante {

namespace {

// Truncation toward zero that never leaves the target's range.
template <class T>
T ClampToward0(double value) {
  // Casting NaN or an out-of-range double to an integer is undefined in C++, so these tests must
  // come before the cast. For int32_t, 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // The int64_t maximum rounds up to 2^63 as a double, so the test needs >= to catch 2^63 itself.
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

// Copies only the fields the kind uses and resets the others, so no stale text or number survives
// a change of kind.
clsOperando& clsOperando::operator=(const clsOperando& other) {
  if (this == &other) return *this;
  Type = other.Type;
  ErrorPos = other.ErrorPos;
  if (Type == otText || Type == otReference) {
    Text = other.Text;
    Number = 0.0;
    Integer = 0;
  } else {
    Text.Clear();
    Number = other.Number;
    Integer = other.Integer;
  }
  return *this;
}

// ErrorPos is left alone here, as in the other setters except SetError, because a later division
// by this operand reports its error there.
void clsOperando::SetText(const clsString& text) {
  Type = otText;
  Text = text;
  Number = 0.0;
  Integer = 0;
}

void clsOperando::SetDouble(double value) {
  Type = otNumber;
  Number = value;
  Integer = ClampToward0<int64_t>(value);
  Text.Clear();
}

// The value is unsigned but is kept in the signed field, so 2^64-1 is stored as -1. Readers must
// cast Integer back to uint64_t before using its size.
void clsOperando::SetInteger(uint64_t value) {
  Type = otInteger;
  Integer = static_cast<int64_t>(value);
  Number = static_cast<double>(value);
  Text.Clear();
}

// The kind is otNumber, not otInteger, so a negative value keeps its sign in later arithmetic and
// text.
void clsOperando::SetInt(int32_t value) {
  Type = otNumber;
  Number = value;
  Integer = value;
  Text.Clear();
}

// Number and Integer are not reset; the conversions read a reference through Text.
void clsOperando::SetReference(const clsString& text) {
  Type = otReference;
  Text = text;
}

void clsOperando::SetError(int32_t position) {
  Type = otError;
  ErrorPos = position;
  Number = 0.0;
  Integer = 0;
  Text.Clear();
}

// An error gives empty text, since SetError clears Text. An integer prints unsigned.
clsString clsOperando::GetText() const {
  clsString out;
  if (Type == otNumber) {
    out.SetDouble(Number, -1);
  } else if (Type == otInteger) {
    out.FormatInteger(static_cast<uint64_t>(Integer), /*negative=*/false, 10, 0, /*letters=*/false);
  } else {
    out = Text;
  }
  return out;
}

double clsOperando::AsDouble() const {
  switch (Type) {
    case otText:
    case otReference: return Text.ToDouble(0.0, /*dotIsThousands=*/false);
    case otNumber: return Number;
    case otInteger: return static_cast<double>(static_cast<uint64_t>(Integer));
    default: return 0.0;
  }
}

// A negative number wraps to its two's complement form: -1.5 is cut to -1 and returned as 2^64-1.
// Numbers from 2^63 up give 2^63-1.
uint64_t clsOperando::AsInt64() const {
  switch (Type) {
    case otText:
    case otReference: return Text.ToUInt64(0ull);
    case otNumber: return static_cast<uint64_t>(ClampToward0<int64_t>(Number));
    case otInteger: return static_cast<uint64_t>(Integer);
    default: return 0;
  }
}

// Goes through double, so an integer with its top bit set clamps to the int32_t maximum instead of
// turning negative.
int32_t clsOperando::AsInt() const { return ClampToward0<int32_t>(AsDouble()); }

// Text is measured directly; other kinds are measured as they would print, so the integer 120 has
// length 3.
int clsOperando::GetLength() const {
  if (Type == otText) return Text.Length();
  if (Type == otError) return 0;
  return GetText().Length();
}

// True means this operand now holds an error and the caller must stop. An error already on the
// left wins over one on the right.
bool clsOperando::TakeError(const clsOperando& right) {
  if (IsError()) return true;
  if (right.IsError()) {
    SetError(right.ErrorPos);
    return true;
  }
  return false;
}

// Two integers add modulo 2^64, so 2^64-1 plus 1 gives 0. Any other pairing, two texts included,
// is added as doubles and becomes a number.
clsOperando& clsOperando::operator+=(const clsOperando& right) {
  if (TakeError(right)) return *this;
  if (Type == otInteger && right.Type == otInteger)
    SetInteger(static_cast<uint64_t>(Integer) + static_cast<uint64_t>(right.Integer));
  else
    SetDouble(AsDouble() + right.AsDouble());
  return *this;
}

// Between integers a negative difference wraps: 3 - 5 gives 2^64-2. As numbers it gives -2.
clsOperando& clsOperando::operator-=(const clsOperando& right) {
  if (TakeError(right)) return *this;
  if (Type == otInteger && right.Type == otInteger)
    SetInteger(static_cast<uint64_t>(Integer) - static_cast<uint64_t>(right.Integer));
  else
    SetDouble(AsDouble() - right.AsDouble());
  return *this;
}

clsOperando& clsOperando::operator*=(const clsOperando& right) {
  if (TakeError(right)) return *this;
  if (Type == otInteger && right.Type == otInteger)
    SetInteger(static_cast<uint64_t>(Integer) * static_cast<uint64_t>(right.Integer));
  else
    SetDouble(AsDouble() * right.AsDouble());
  return *this;
}

// Integers divide without a remainder, so 7 / 2 is 3, while numbers give 3.5. A zero divisor, or a
// NaN one, makes the result an error at the divisor's position.
clsOperando& clsOperando::operator/=(const clsOperando& right) {
  if (TakeError(right)) return *this;
  if (Type == otInteger && right.Type == otInteger) {
    if (right.Integer == 0)
      SetError(right.ErrorPos);
    else
      SetInteger(static_cast<uint64_t>(Integer) / static_cast<uint64_t>(right.Integer));
    return *this;
  }
  const double divisor = right.AsDouble();
  if (divisor == 0.0 || std::isnan(divisor))
    SetError(right.ErrorPos);
  else
    SetDouble(AsDouble() / divisor);
  return *this;
}

clsOperando clsOperando::Difference(const clsOperando& left, const clsOperando& right) {
  clsOperando result(left);
  result -= right;
  return result;
}

// Returns the joined length, -1 when it would pass limit, or 0 when this operand is an error. This
// operand becomes text even when the limit refuses the join; an error on the right joins as empty
// text.
int64_t clsOperando::Concat(const clsOperando& right, int64_t limit) {
  if (IsError()) return 0;
  const clsString converted = right.Type == otText ? clsString() : right.GetText();
  const clsString& tail = right.Type == otText ? right.Text : converted;
  if (Type != otText) SetText(GetText());
  // Widened before adding, so two int lengths cannot overflow.
  const int64_t length = int64_t{Text.Length()} + tail.Length();
  if (length > limit) return -1;
  // Appended in place: a chain of joins copies each text once.
  Text.Append(tail);
  return Text.Length() == length ? length : -1;
}

// Rounds down, so -2.5 gives -3, and turns text into a number. Integers are skipped, which also
// spares them the rounding of a double.
void clsOperando::Floor() {
  if (Type == otError || Type == otInteger) return;
  SetDouble(std::floor(AsDouble()));
}

// The left kind decides how both sides are read, so swapping them need not flip the sign. Integer
// 5 against number -1 gives -1, because -1 reads as 2^64-1; number -1 against integer 5 also gives
// -1.
int clsOperando::Compare(const clsOperando& right) const {
  switch (Type) {
    case otText: return Sign(Text.Compare(right.GetText()));
    case otInteger: {
      const uint64_t a = static_cast<uint64_t>(Integer);
      const uint64_t b = right.AsInt64();
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case otError: return -1;
    default: {
      const double a = AsDouble();
      const double b = right.AsDouble();
      if (a > b) return 1;
      if (a == b) return 0;
      return -1;  // less, or a NaN on either side
    }
  }
}

bool clsOperando::Equal(const clsOperando& right) const {
  return !IsError() && !right.IsError() && Compare(right) == 0;
}
// Not the negation of Equal: with an error on either side both are false.
bool clsOperando::NotEqual(const clsOperando& right) const {
  return !IsError() && !right.IsError() && Compare(right) != 0;
}
bool clsOperando::Greater(const clsOperando& right) const {
  return !IsError() && !right.IsError() && Compare(right) > 0;
}
bool clsOperando::GreaterEqual(const clsOperando& right) const {
  return !IsError() && !right.IsError() && Compare(right) >= 0;
}
// A NaN on either side makes Compare return -1, so Less is true there.
bool clsOperando::Less(const clsOperando& right) const {
  return !IsError() && !right.IsError() && Compare(right) < 0;
}
bool clsOperando::LessEqual(const clsOperando& right) const {
  return !IsError() && !right.IsError() && Compare(right) <= 0;
}

namespace {

// NaN counts as zero: it is not "non-zero" in a truth test.
bool NonZero(double value) { return value != 0.0 && !std::isnan(value); }

}  // namespace

// A left integer makes the right side be read as an integer too: integer 1 with number 0.5 is
// false, as 0.5 is cut to 0, while number 1 with 0.5 is true.
bool clsOperando::LogicalAnd(const clsOperando& right) const {
  if (IsError() || right.IsError()) return false;
  if (Type == otInteger) return Integer != 0 && right.AsInt64() != 0;
  return NonZero(AsDouble()) && NonZero(right.AsDouble());
}

// An error on either side gives false, even when the other side is non-zero.
bool clsOperando::LogicalOr(const clsOperando& right) const {
  if (IsError() || right.IsError()) return false;
  if (Type == otInteger) return Integer != 0 || right.AsInt64() != 0;
  return NonZero(AsDouble()) || NonZero(right.AsDouble());
}

// With kMaxCount items held, the operand is dropped and Count stays within the array.
void clsStack::Push(const clsOperando& operand) {
  if (Count < kMaxCount) Items[Count++] = operand;
}

// The reference points into the stack's own slot, which the next Push overwrites, so use or copy
// it before pushing. An empty stack gives the text "?", set anew each time because the caller can
// change the shared operand.
clsOperando& clsStack::Pop() {
  if (Count > 0) return Items[--Count];
  empty_.SetText(clsString("?"));
  return empty_;
}

}  // namespace orvante
