// Variant: one value of a dataset field or a key to look for — null, a whole
// number, a floating-point number, a text (Windows-1252), a truth value, a
// date and time (a TDateTime), or an array of variants for keys of several
// fields. A small value type; copies are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/sysutils.h"

namespace vcl {

enum TVarType { varNull, varInteger, varDouble, varString, varBoolean, varDate, varArray };

class Variant {
 public:
  Variant() = default;
  Variant(int v) : type_(varInteger), i_(v) {}
  Variant(long v) : type_(varInteger), i_(v) {}
  Variant(long long v) : type_(varInteger), i_(v) {}
  Variant(double v) : type_(varDouble), d_(v) {}
  Variant(bool v) : type_(varBoolean), i_(v ? 1 : 0) {}
  Variant(const char* v) : type_(varString), s_(v) {}
  Variant(const AnsiString& v) : type_(varString), s_(v) {}
  static Variant Date(TDateTime v) {
    Variant r(v);
    r.type_ = varDate;
    return r;
  }
  static Variant Array(std::vector<Variant> items) {
    Variant r;
    r.type_ = varArray;
    r.items_ = std::make_shared<std::vector<Variant>>(std::move(items));
    return r;
  }

  TVarType Type() const { return type_; }
  bool IsNull() const { return type_ == varNull; }
  // The items of an array (empty for other kinds).
  const std::vector<Variant>& Items() const;

  // Conversions as the class library makes them: text by the user's
  // separators and patterns. A text that is no number, or an array, raises
  // EConvertError; null gives 0, false or the empty text.
  long long AsInteger() const;
  double AsDouble() const;
  bool AsBoolean() const;
  AnsiString AsString() const;
  TDateTime AsDateTime() const;

  // Equal kinds compare by value; a number compares with a number, a text
  // with a text (case-insensitive when caseInsensitive), and null only with
  // null.
  bool Equals(const Variant& other, bool caseInsensitive = false) const;
  friend bool operator==(const Variant& a, const Variant& b) { return a.Equals(b); }

 private:
  TVarType type_ = varNull;
  long long i_ = 0;
  double d_ = 0;
  AnsiString s_;
  std::shared_ptr<const std::vector<Variant>> items_;
};

// The one null value.
inline const Variant Null;

}  // namespace vcl
