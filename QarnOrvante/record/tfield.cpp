// clsTField<T>: scalar fields, their conversions between types and text.
#include "QarnOrvante/record/tfield.h"

#include <type_traits>

#include "QarnOrvante/record/field_variant.h"
#include "QarnOrvante/record/value_convert.h"

namespace orvante {

// Moves one value between its own type, other types, text and the binary forms. Incoming numbers
// are converted to T and stored through the virtual SetValue, with the char and date overloads
// first widening to int or unsigned 64-bit; currency goes in as text. Getters start from the
// virtual GetValuePtr, often by way of AsString, so a subclass that overrides it changes what they
// return. Cloning and the file and image forms bypass both hooks and use value_ directly.
template <class T>
clsField* clsTField<T>::Clone() const {
  // No pointer to the copy is kept here, so the caller owns it.
  auto* copy = new clsTField<T>;
  copy->value_ = value_;  // a date is validated by its assignment
  return copy;
}

template <class T>
void clsTField<T>::Set(const clsString& text, int) {
  value_ = convert::FromText<T>(text);
}

template <class T>
void clsTField<T>::Set(int value, int) {
  // The address of this local goes to a virtual method, so an override must copy the value before
  // returning. A short field given 70000 stores 4464, the low 16 bits.
  const T v = convert::FromInt<T>(value);
  SetValue(&v);
}

template <class T>
void clsTField<T>::Set(char value, int index) {
  // The signed step gives the same number where plain char is unsigned: byte 0xE9 becomes -23. A
  // text field given 'A' therefore holds "65", not "A".
  Set(static_cast<int>(static_cast<signed char>(value)), index);
}

template <class T>
void clsTField<T>::Set(unsigned char value, int index) {
  Set(static_cast<int>(value), index);
}

template <class T>
void clsTField<T>::Set(unsigned long long value, int) {
  const T v = convert::FromUInt64<T>(value);
  SetValue(&v);
}

template <class T>
void clsTField<T>::Set(double value, int) {
  // For integer kinds -2.9 becomes -2, and 300.7 in a char field leaves 44, the low 8 bits of 300.
  const T v = convert::FromDouble<T>(value);
  SetValue(&v);
}

template <class T>
void clsTField<T>::Set(const clsCurrency& value, int index) {
  // The plain form, with a decimal point and no grouping, suits the text parsers: an int field
  // given 12.75 stops at the point and stores 12.
  Set(value.GetText(/*decimalComma=*/false, /*groupThousands=*/false), index);
}

template <class T>
void clsTField<T>::Set(const clsDateTime& value, int index) {
  // The packed raw number is passed on, so a text field receives its decimal digits rather than a
  // readable date.
  Set(static_cast<unsigned long long>(value.GetRaw()), index);
}

template <class T>
void clsTField<T>::FromText(const clsString& text, const clsString& lineBreak) {
  if constexpr (std::is_same_v<T, clsString>) {
    clsString t = text;
    // Unquoting comes first because ToText quotes last; a lineBreak containing a double quote
    // matches again only once the doubled quotes are undone.
    t.Unquote(/*strip=*/true, 0);
    t.ReplaceInPlace(lineBreak, "\r\n", /*firstOnly=*/false, /*matchCase=*/false, /*wordStart=*/false);
    Set(t, 0);
  } else {
    Set(text, 0);
  }
}

template <class T>
clsString clsTField<T>::ToText(const clsString& lineBreak) const {
  clsString t = AsString(0);
  if constexpr (std::is_same_v<T, clsString>) {
    t.ReplaceInPlace("\r\n", lineBreak, /*firstOnly=*/false, /*matchCase=*/false, /*wordStart=*/false);
    return t.Quote('"');
  }
  return t;
}

template <class T>
clsVariant* clsTField<T>::AsVariant(int index) const {
  return convert::NewVariant<T>(*this, index);
}

template <class T>
clsString clsTField<T>::AsString(int) const {
  return convert::TextOf<T>(*GetValuePtr());
}

template <class T>
int clsTField<T>::AsInt(int index) const {
  // An integer's decimal text reads back as itself: no text is made.
  if constexpr (std::is_same_v<T, int> || std::is_same_v<T, short>) return *GetValuePtr();
  // Going through text can round before the fraction is cut: a double of 2.99999999999 has the
  // text "3" and answers 3, not 2.
  return convert::FromText<int>(AsString(index));
}

template <class T>
double clsTField<T>::AsDouble(int index) const {
  // The numeric kinds read back their text form without making it.
  if constexpr (convert::kDirectDouble<T>) return convert::DoubleOf(*GetValuePtr());
  return AsString(index).ToDouble(0.0, /*dotIsThousands=*/false);
}

template <class T>
clsCurrency clsTField<T>::AsCurrency(int index) const {
  return clsCurrency(AsString(index));
}

template <class T>
clsDateTime clsTField<T>::AsDateTime(int index) const {
  if constexpr (std::is_same_v<T, clsDateTime>) {
    return *GetValuePtr();
  } else {
    // Mirrors Set from a date-time: the 64-bit number is taken as the raw form.
    return clsDateTime(static_cast<long long>(AsUInt64(index)));
  }
}

template <class T>
long long clsTField<T>::AsInt64(int index) const {
  return AsString(index).ToInt64(0LL);
}

template <class T>
int clsTField<T>::Compare(const clsField* other) const {
  // A null other also fails the cast and gives 1. Fields of unrelated kinds answer 1 in both
  // directions, so this is no sort order across kinds.
  if (dynamic_cast<const clsTField<T>*>(other) == nullptr) return 1;
  return CompareValue(other);
}

template <class T>
int clsTField<T>::CompareValue(const clsField* other) const {
  // A field of another kind is outside the contract; answer 1 rather than
  // read it as the wrong type.
  const auto* same = dynamic_cast<const clsTField<T>*>(other);
  if (same == nullptr) return 1;
  return convert::Order<T>(*GetValuePtr(), *same->GetValuePtr());
}

template <class T>
void clsTField<T>::Read(long long key, clsFile& file) {
  ReadFileForm(file, key, value_);
}

template <class T>
void clsTField<T>::ReadStored(long long key, clsFile& file, qarnbase::clsStringStore* store) {
  ReadFileForm(file, key, value_, store);
}

template <class T>
int clsTField<T>::ReadImage(long long key, const void* data, int) {
  // The returned width, such as 4 for an int or 16 for a currency, tells the caller how far to
  // advance.
  return ReadImageOf(key, data, value_);
}

template <class T>
void clsTField<T>::Write(long long key, clsFile& file) const {
  WriteFileForm(file, key, value_);
}

template <class T>
void clsTField<T>::WriteImage(long long key, clsString& buffer) const {
  WriteImageOf(key, buffer, value_);
}

template <class T>
T* clsTField<T>::GetValuePtr() const {
  // Fields are heap objects of their row, never const objects, so handing
  // out a writable pointer from a const call is sound.
  return const_cast<T*>(&value_);
}

template <class T>
void clsTField<T>::SetValue(const T* value) {
  // Null leaves the held value as it was.
  if (value != nullptr) value_ = *value;
}

// The member bodies live in this file and the header declares these instances extern, so a new
// value type needs a line in both places to link.
template class clsTField<clsString>;
template class clsTField<int>;
template class clsTField<short>;
template class clsTField<char>;
template class clsTField<bool>;
template class clsTField<unsigned long long>;
template class clsTField<double>;
template class clsTField<float>;
template class clsTField<clsCurrency>;
template class clsTField<clsDateTime>;

}  // namespace orvante
