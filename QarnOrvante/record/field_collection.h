// clsFieldCollection<T>: an array field, the value of a column whose type
// letter is lower case: an ordered list of values of one element type.
//
// Instances (type letter in brackets): clsString (t), int (l), short (i),
// char (h), bool (b), unsigned long long (u), float (s), double (f),
// clsCurrency (c), clsDateTime (d).
//
// The trailing index of every setter and getter selects the element.
//   - Setters (element rule): an index at or past the count first appends
//     filler elements (empty text, 0, false, 0 with 2 decimals, the empty
//     date) until the index exists; a negative index, or one above
//     kMaxIndex, changes nothing.
//   - Getters (read rule): outside 0..count-1 they give their default and
//     create nothing. Every getter but AsString parses the element's text
//     form; AsDateTime parses it for every element type.
// No operation removes an element: an array field only grows.
//
// File form: the element count as a varint, then each element in the file
// form of its type (Write / Read). Record image (WriteImage): the count as a
// varint, then each element's image; ReadImage takes one image into element
// 0 only, nothing for an empty array.
//
// The list owns its elements. Not thread-safe: callers serialise access.
#pragma once

#include "QarnBase/pcollection.h"
#include "QarnOrvante/record/field.h"

namespace orvante {

template <class T>
class clsFieldCollection : public clsField {
 public:
  using ValueType = T;

  // The largest element index a setter accepts. An index can come from a
  // formula, a statement or a remote call; without a bound one huge index
  // would exhaust memory. Reading a file never grows an array past
  // kMaxIndex + 1 elements either.
  static constexpr int kMaxIndex = (1 << 20) - 1;

  clsFieldCollection() = default;
  // Deletes every element.
  ~clsFieldCollection() override = default;

  // A new array field with copies of all elements in order; the caller owns
  // it. Throws qarnbase::clsException("not enough memory") when the room for
  // the copies cannot be had.
  clsField* Clone() const override;

  void Set(const clsString& text, int index = 0) override;
  void Set(int value, int index = 0) override;
  // A text element takes the character itself (empty for NUL); the other
  // types take the value sign-extended.
  void Set(char value, int index = 0) override;
  void Set(unsigned char value, int index = 0) override;
  void Set(unsigned long long value, int index = 0) override;
  void Set(double value, int index = 0) override;
  void Set(const clsCurrency& value, int index = 0) override;
  void Set(const clsDateTime& value, int index = 0) override;

  // Cuts the text at the first character of separator (none when it is
  // empty) and sets elements 0, 1, 2 ... from the pieces; quotes have no
  // meaning, the empty piece after a trailing separator is not used, the
  // empty text gives one empty piece. Elements past the last piece keep
  // their values.
  void FromText(const clsString& text, const clsString& separator) override;
  // The elements' text forms joined with the whole separator text; nothing
  // quoted or escaped.
  clsString ToText(const clsString& separator) const override;

  clsVariant* AsVariant(int index = 0) const override;
  clsString AsString(int index = 0) const override;
  int AsInt(int index = 0) const override;
  double AsDouble(int index = 0) const override;
  clsCurrency AsCurrency(int index = 0) const override;
  clsDateTime AsDateTime(int index = 0) const override;

  // List comparison: the first differing element decides (a missing right
  // element makes the left greater); all equal: -1 when the left is shorter,
  // else 0. A NaN element counts as the smaller. Compare gives 1 for null or
  // for a field that is not an array of the same element type.
  int Compare(const clsField* other) const override;
  int CompareValue(const clsField* other) const override;

  // Appends the elements read after those already held. Reading stops at
  // the end of the data (a count larger than what the file holds is a
  // format error of the file) and at kMaxIndex + 1 elements.
  void Read(long long key, clsFile& file) override;
  int ReadImage(long long key, const void* data, int length) override;
  void Write(long long key, clsFile& file) const override;
  void WriteImage(long long key, clsString& buffer) const override;

  int GetCount() const override { return items_.Count(); }

  // ----- Array fields only. -----

  // clsString::ToInt64(10, false) of the element's text form (digit rule);
  // 0 outside the list.
  virtual long long AsInt64(int index = 0) const;

 private:
  // The element at index, appending fillers first (element rule); null when
  // the index is negative, above kMaxIndex or the list cannot grow.
  T* Slot(int index);
  // The element's text form; empty outside the list.
  clsString ElementText(int index) const;

  qarnbase::clsPCollection<T> items_{1};
};

extern template class clsFieldCollection<clsString>;
extern template class clsFieldCollection<int>;
extern template class clsFieldCollection<short>;
extern template class clsFieldCollection<char>;
extern template class clsFieldCollection<bool>;
extern template class clsFieldCollection<unsigned long long>;
extern template class clsFieldCollection<double>;
extern template class clsFieldCollection<float>;
extern template class clsFieldCollection<clsCurrency>;
extern template class clsFieldCollection<clsDateTime>;

}  // namespace orvante
