// Variants: conversions between the kinds of value and their comparison.
#include "platform/db/variant.h"

#include <cmath>
#include <limits>

namespace vcl {

namespace {

// The list Items() hands out by reference for a value that holds no array; it must outlive the
// call, so it cannot be a local there.
const std::vector<Variant> kNoItems;

bool EqualIgnoringCase(const AnsiString& a, const AnsiString& b) { return a.UpperCase() == b.UpperCase(); }

}  // namespace

// The reference lasts only as long as this variant, or a copy of it, keeps the array.
const std::vector<Variant>& Variant::Items() const { return items_ ? *items_ : kNoItems; }

// Fractions go to the nearest whole number, and halves to the even one under the default rounding
// mode: 2.5 gives 2, 3.5 gives 4.
long long Variant::AsInteger() const {
  switch (type_) {
    case varNull: return 0;
    case varInteger:
    case varBoolean: return i_;
    case varDouble:
    case varDate: {
      double r = std::nearbyint(d_);
      // Written as a negation so that NaN, which fails every comparison, is refused too. The bound
      // lies just under 2^63, which keeps the cast below defined.
      if (!(std::fabs(r) < 9.2e18)) throw EConvertError("Number out of range");
      return static_cast<long long>(r);
    }
    case varString: {
      AnsiString t = s_.Trim();
      long long v = 0;
      bool negative = false;
      int i = 1;
      if (i <= t.Length() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
      // Catches an empty or blank text and a sign standing alone.
      if (i > t.Length()) throw EConvertError("'" + s_ + "' is not a valid integer value");
      for (; i <= t.Length(); ++i) {
        char c = t[i];
        // Tested before the multiplication, so v * 10 + 9 cannot overflow; the largest magnitude
        // accepted is 9223372036854775799.
        if (c < '0' || c > '9' || v > (std::numeric_limits<long long>::max() - 9) / 10)
          throw EConvertError("'" + s_ + "' is not a valid integer value");
        v = v * 10 + (c - '0');
      }
      return negative ? -v : v;
    }
    case varArray: break;
  }
  throw EConvertError("Could not convert an array to a number");
}

double Variant::AsDouble() const {
  switch (type_) {
    case varNull: return 0;
    case varInteger:
    case varBoolean: return static_cast<double>(i_);
    case varDouble:
    case varDate: return d_;
    case varString: return StrToFloat(s_);
    case varArray: break;
  }
  throw EConvertError("Could not convert an array to a number");
}

// Besides the two words, in any case, a text counts by its number: "0" is false, "2" is true.
bool Variant::AsBoolean() const {
  switch (type_) {
    case varNull: return false;
    case varInteger:
    case varBoolean: return i_ != 0;
    case varDouble:
    case varDate: return d_ != 0;
    case varString: {
      AnsiString t = s_.Trim().UpperCase();
      if (t == "TRUE") return true;
      if (t == "FALSE") return false;
      return AsDouble() != 0;
    }
    case varArray: break;
  }
  throw EConvertError("Could not convert an array to a truth value");
}

AnsiString Variant::AsString() const {
  switch (type_) {
    case varNull: return {};
    case varInteger: return AnsiString(std::to_string(i_));
    case varBoolean: return i_ ? "True" : "False";
    case varDouble: return FloatToStr(d_);
    case varDate: return DateTimeToStr(d_);
    case varString: return s_;
    case varArray: break;
  }
  throw EConvertError("Could not convert an array to a text");
}

// A text is parsed as a date here, because AsDouble would read it as a plain number. Null gives 0,
// and an array raises in AsDouble.
TDateTime Variant::AsDateTime() const {
  if (type_ == varString) return StrToDateTime(s_);
  return AsDouble();
}

bool Variant::Equals(const Variant& other, bool caseInsensitive) const {
  // Settled first: as a text null is empty, and would otherwise equal an empty text.
  if (IsNull() || other.IsNull()) return IsNull() && other.IsNull();
  if (type_ == varArray || other.type_ == varArray) {
    if (type_ != other.type_ || Items().size() != other.Items().size()) return false;
    for (size_t i = 0; i < Items().size(); ++i)
      if (!Items()[i].Equals(other.Items()[i], caseInsensitive)) return false;
    return true;
  }
  auto numeric = [](TVarType t) {
    return t == varInteger || t == varDouble || t == varBoolean || t == varDate;
  };
  // Dates and truth values count as numbers, so True equals 1.
  if (numeric(type_) && numeric(other.type_)) {
    // Whole numbers are compared without going through double, which cannot tell 9007199254740993
    // from 9007199254740992.
    if ((type_ == varInteger || type_ == varBoolean) &&
        (other.type_ == varInteger || other.type_ == varBoolean))
      return i_ == other.i_;
    return AsDouble() == other.AsDouble();
  }
  // A text against a number: compare as texts of the same value.
  AnsiString a = AsString(), b = other.AsString();
  // The spelling counts: the text "5" equals the number 5, but "05" does not.
  return caseInsensitive ? EqualIgnoringCase(a, b) : a == b;
}

}  // namespace vcl
