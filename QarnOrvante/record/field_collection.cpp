// clsFieldCollection<T>: array fields, their growth, text and binary forms.
#include "QarnOrvante/record/field_collection.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "QarnOrvante/record/field_variant.h"
#include "QarnOrvante/record/value_convert.h"

namespace orvante {

template <class T>
T* clsFieldCollection<T>::Slot(int index) {
  if (index < 0 || index > kMaxIndex) return nullptr;
  while (items_.Count() <= index) {
    // Fillers appended before a failure stay, as the element rule allows.
    auto filler = std::make_unique<T>();
    if (items_.Add(filler.get()) < 0) return nullptr;
    filler.release();
  }
  return items_.GetItem(index);
}

template <class T>
clsString clsFieldCollection<T>::ElementText(int index) const {
  const T* item = items_.GetItem(index);
  return item ? convert::TextOf<T>(*item) : clsString();
}

template <class T>
clsField* clsFieldCollection<T>::Clone() const {
  auto copy = std::make_unique<clsFieldCollection<T>>();
  copy->items_.Assign(items_);
  return copy.release();
}

template <class T>
void clsFieldCollection<T>::Set(const clsString& text, int index) {
  if (T* slot = Slot(index)) *slot = convert::FromText<T>(text);
}

template <class T>
void clsFieldCollection<T>::Set(int value, int index) {
  if (T* slot = Slot(index)) *slot = convert::FromInt<T>(value);
}

template <class T>
void clsFieldCollection<T>::Set(char value, int index) {
  if constexpr (std::is_same_v<T, clsString>) {
    // A text element holds the character itself, unlike a scalar text field.
    if (T* slot = Slot(index)) *slot = value;
  } else {
    Set(static_cast<int>(static_cast<signed char>(value)), index);
  }
}

template <class T>
void clsFieldCollection<T>::Set(unsigned char value, int index) {
  Set(static_cast<int>(value), index);
}

template <class T>
void clsFieldCollection<T>::Set(unsigned long long value, int index) {
  if (T* slot = Slot(index)) *slot = convert::FromUInt64<T>(value);
}

template <class T>
void clsFieldCollection<T>::Set(double value, int index) {
  if (T* slot = Slot(index)) *slot = convert::FromDouble<T>(value);
}

template <class T>
void clsFieldCollection<T>::Set(const clsCurrency& value, int index) {
  Set(value.GetText(/*decimalComma=*/false, /*groupThousands=*/false), index);
}

template <class T>
void clsFieldCollection<T>::Set(const clsDateTime& value, int index) {
  // Every element type takes the packed value; a date element gets a
  // validated copy through it.
  Set(static_cast<unsigned long long>(value.GetRaw()), index);
}

template <class T>
void clsFieldCollection<T>::FromText(const clsString& text, const clsString& separator) {
  if (text.IsEmpty()) {
    Set(clsString(), 0);
    return;
  }
  const char sep = separator.FirstChar();
  int pos = 0;
  for (int index = 0; pos >= 0 && index <= kMaxIndex; ++index)
    Set(text.GetToken(sep, pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\''), index);
}

template <class T>
clsString clsFieldCollection<T>::ToText(const clsString& separator) const {
  clsString out;
  for (int i = 0; i < items_.Count(); ++i) {
    if (i > 0) out.Append(separator);
    out.Append(ElementText(i));
  }
  return out;
}

template <class T>
clsVariant* clsFieldCollection<T>::AsVariant(int index) const {
  if (items_.GetItem(index) == nullptr) return nullptr;
  return convert::NewVariant<T>(*this, index);
}

// Outside the list the element text is empty, and every parser below gives
// the getter's default for the empty text.
template <class T>
clsString clsFieldCollection<T>::AsString(int index) const {
  return ElementText(index);
}

template <class T>
int clsFieldCollection<T>::AsInt(int index) const {
  return convert::FromText<int>(ElementText(index));
}

template <class T>
double clsFieldCollection<T>::AsDouble(int index) const {
  if constexpr (convert::kDirectDouble<T>) {
    // The numeric elements read back their text form without making it.
    const T* item = items_.GetItem(index);
    return item ? convert::DoubleOf(*item) : 0.0;
  }
  return ElementText(index).ToDouble(0.0, /*dotIsThousands=*/false);
}

template <class T>
clsCurrency clsFieldCollection<T>::AsCurrency(int index) const {
  return clsCurrency(ElementText(index));
}

template <class T>
clsDateTime clsFieldCollection<T>::AsDateTime(int index) const {
  return clsDateTime(ElementText(index));
}

template <class T>
long long clsFieldCollection<T>::AsInt64(int index) const {
  return ElementText(index).ToInt64(10, /*letters=*/false);
}

template <class T>
int clsFieldCollection<T>::Compare(const clsField* other) const {
  const auto* same = dynamic_cast<const clsFieldCollection<T>*>(other);
  if (same == nullptr) return 1;
  return items_.Compare(same->items_, /*prefixOnly=*/false);
}

template <class T>
int clsFieldCollection<T>::CompareValue(const clsField* other) const {
  // Another kind is outside the contract; answer 1 rather than misread it.
  return Compare(other);
}

template <class T>
void clsFieldCollection<T>::Read(long long key, clsFile& file) {
  if (file.Handle() == nullptr) return;
  const int count = file.ReadVarInt();
  // The count comes from the file: it sizes nothing. Elements are read one
  // by one until the count, the end of the data or the array's bound.
  for (int i = 0; i < count; ++i) {
    if (items_.Count() > kMaxIndex) {
      file.SetFormatError();
      return;
    }
    auto item = std::make_unique<T>();
    // An empty text or date reads as "fine" at the very end of the file; the
    // stream's end indicator tells an element that was cut off.
    if (!ReadFileForm(file, key, *item) || file.AtEnd()) {
      file.SetFormatError();
      return;
    }
    if (items_.Add(item.get()) < 0) return;
    item.release();
  }
}

template <class T>
int clsFieldCollection<T>::ReadImage(long long key, const void* data, int) {
  T* first = items_.GetItem(0);
  return first != nullptr ? ReadImageOf(key, data, *first) : 0;
}

template <class T>
void clsFieldCollection<T>::Write(long long key, clsFile& file) const {
  const int count = items_.Count();
  file.WriteVarInt(count);
  for (int i = 0; i < count; ++i) WriteFileForm(file, key, *items_.GetItem(i));
}

template <class T>
void clsFieldCollection<T>::WriteImage(long long key, clsString& buffer) const {
  const int count = items_.Count();
  const long long want = static_cast<long long>(buffer.Length()) + 9LL * count;
  if (want < INT_MAX - 16) buffer.Reserve(static_cast<int>(want), /*keep=*/true);
  buffer.AppendVarInt(static_cast<unsigned>(count));
  for (int i = 0; i < count; ++i) WriteImageOf(key, buffer, *items_.GetItem(i));
}

template class clsFieldCollection<clsString>;
template class clsFieldCollection<int>;
template class clsFieldCollection<short>;
template class clsFieldCollection<char>;
template class clsFieldCollection<bool>;
template class clsFieldCollection<unsigned long long>;
template class clsFieldCollection<double>;
template class clsFieldCollection<float>;
template class clsFieldCollection<clsCurrency>;
template class clsFieldCollection<clsDateTime>;

}  // namespace orvante
