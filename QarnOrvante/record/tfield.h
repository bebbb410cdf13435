// clsTField<T>: a scalar field, one value of one type T.
//
// Instances (type letter of a table description in brackets): clsString (T
// and every unknown letter), int (L), short (I), char (H), bool (B),
// unsigned long long (U), double (F), float (S), clsCurrency (C),
// clsDateTime (D). The formula field (=) derives from the clsString one.
//
// A field converts any incoming value into T when it is set; every typed
// getter writes the held value as text (AsString) and parses that text, so a
// double holding 1e-12 answers AsDouble with 0 (its text is "0"). Only the
// date-time kind answers AsDateTime from its value directly. (AsDouble of
// the numeric kinds computes that same double without making the text.)
//
// Every getter reads the value through GetValuePtr and the setters from int,
// unsigned 64-bit and double (so also char, unsigned char and date-time)
// store through SetValue, which lets the formula field substitute its result.
// Set from text and from currency store directly.
//
// Not thread-safe: callers serialise access to a row and its fields.
#pragma once

#include <type_traits>

#include "QarnOrvante/record/field.h"

namespace orvante {

template <class T>
class clsTField : public clsField {
 public:
  using ValueType = T;

  // The value of T(): empty text, 0, false, 0 with 2 decimals, the empty
  // date. A row's factory then sets every new field from the empty text.
  clsTField() = default;
  ~clsTField() override = default;

  // A plain clsTField<T> (never a subclass) holding a copy of the value.
  clsField* Clone() const override;

  void Set(const clsString& text, int index = 0) override;
  void Set(int value, int index = 0) override;
  void Set(char value, int index = 0) override;
  void Set(unsigned char value, int index = 0) override;
  void Set(unsigned long long value, int index = 0) override;
  void Set(double value, int index = 0) override;
  void Set(const clsCurrency& value, int index = 0) override;
  void Set(const clsDateTime& value, int index = 0) override;

  // Text kind: unquoted (both quote characters), then lineBreak (any letter
  // case) becomes CR LF. Other kinds take the text as it is, so "'12'" sets
  // an integer field to 0.
  void FromText(const clsString& text, const clsString& lineBreak) override;
  // Text kind: CR LF becomes lineBreak and the whole is enclosed in double
  // quotes, inner double quotes doubled. Other kinds: AsString(0).
  clsString ToText(const clsString& lineBreak) const override;

  clsVariant* AsVariant(int index = 0) const override;
  clsString AsString(int index = 0) const override;
  int AsInt(int index = 0) const override;
  double AsDouble(int index = 0) const override;
  clsCurrency AsCurrency(int index = 0) const override;
  clsDateTime AsDateTime(int index = 0) const override;

  // Same kind (a clsTField<T> or a subclass, so a formula field counts as a
  // text field): CompareValue; otherwise 1.
  int Compare(const clsField* other) const override;
  int CompareValue(const clsField* other) const override;

  void Read(long long key, clsFile& file) override;
  int ReadImage(long long key, const void* data, int length) override;
  void Write(long long key, clsFile& file) const override;
  void WriteImage(long long key, clsString& buffer) const override;
  // Text kind: the text's bytes go to the store.
  void ReadStored(long long key, clsFile& file, qarnbase::clsStringStore* store) override;
  // Text kind: the text's bytes.
  void PrefetchValue() const override {
    if constexpr (std::is_same_v<T, clsString>) __builtin_prefetch(value_.Data());
  }

  // ----- Added by scalar fields, after the clsField operations. -----

  // The held value; valid while the field lives. Const because every getter
  // reads through it; the value may be changed through the pointer.
  virtual T* GetValuePtr() const;
  // Copies a value in (a date is validated; an amount keeps its decimals).
  virtual void SetValue(const T* value);
  // clsString::ToInt64(0) of AsString: '-' negates, "0x"/"0b" select base.
  virtual long long AsInt64(int index = 0) const;

 protected:
  T value_{};
};

using clsTStringField = clsTField<clsString>;
using clsTIntField = clsTField<int>;
using clsTCharField = clsTField<char>;
using clsTBoolField = clsTField<bool>;

extern template class clsTField<clsString>;
extern template class clsTField<int>;
extern template class clsTField<short>;
extern template class clsTField<char>;
extern template class clsTField<bool>;
extern template class clsTField<unsigned long long>;
extern template class clsTField<double>;
extern template class clsTField<float>;
extern template class clsTField<clsCurrency>;
extern template class clsTField<clsDateTime>;

}  // namespace orvante
