// The field class of each type letter, for the row's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "QarnOrvante/record/field_collection.h"
#include "QarnOrvante/record/formula_field.h"
#include "QarnOrvante/record/tfield.h"

namespace orvante {
namespace row_kinds {

// A field class. A new scalar field already holds what the empty text reads
// (zero, the empty amount, the empty date), which the factory promises.
template <class F>
struct Kind {
  using Field = F;
};

// Calls use with the Kind a type letter stands for: upper-case letters are
// scalar fields, lower-case ones arrays, "=" the formula field, any other
// letter a text field.
template <class Use>
decltype(auto) ForKind(char letter, Use&& use) {
  switch (letter) {
    case 'B': return use(Kind<clsTField<bool>>{});
    case 'C': return use(Kind<clsTField<clsCurrency>>{});
    case 'D': return use(Kind<clsTField<clsDateTime>>{});
    case 'F': return use(Kind<clsTField<double>>{});
    case 'H': return use(Kind<clsTField<char>>{});
    case 'I': return use(Kind<clsTField<short>>{});
    case 'L': return use(Kind<clsTField<int>>{});
    case 'S': return use(Kind<clsTField<float>>{});
    case 'U': return use(Kind<clsTField<unsigned long long>>{});
    case 'b': return use(Kind<clsFieldCollection<bool>>{});
    case 'c': return use(Kind<clsFieldCollection<clsCurrency>>{});
    case 'd': return use(Kind<clsFieldCollection<clsDateTime>>{});
    case 'f': return use(Kind<clsFieldCollection<double>>{});
    case 'h': return use(Kind<clsFieldCollection<char>>{});
    case 'i': return use(Kind<clsFieldCollection<short>>{});
    case 'l': return use(Kind<clsFieldCollection<int>>{});
    case 's': return use(Kind<clsFieldCollection<float>>{});
    case 't': return use(Kind<clsFieldCollection<clsString>>{});
    case 'u': return use(Kind<clsFieldCollection<unsigned long long>>{});
    case '=': return use(Kind<clsTFormulaField<clsString>>{});
    default: return use(Kind<clsTField<clsString>>{});
  }
}

// A bare value: a scalar field's value kept in a row's block without its
// field object. Texts keep the place and length of their bytes (BareText);
// the other kinds whose value is plain bytes keep those. Bare values lie
// unaligned, end to end, and are read and written with memcpy.
template <class F>
struct Bare {
  static constexpr bool kHas = false;
  static constexpr bool kText = false;
  static constexpr size_t kBytes = 0;
};

struct BareText {
  char* data;  // length bytes and a NUL; null for the empty text
  int32_t length;
};

template <class T>
struct Bare<clsTField<T>> {
  static constexpr bool kText = std::is_same_v<T, clsString>;
  static constexpr bool kHas =
      kText || (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static constexpr size_t kBytes = kText ? sizeof(char*) + sizeof(int32_t) : sizeof(T);
};

inline BareText LoadText(const char* at) {
  BareText text;
  std::memcpy(&text.data, at, sizeof(text.data));
  std::memcpy(&text.length, at + sizeof(text.data), sizeof(text.length));
  return text;
}

inline void StoreText(char* at, BareText text) {
  std::memcpy(at, &text.data, sizeof(text.data));
  std::memcpy(at + sizeof(text.data), &text.length, sizeof(text.length));
}

// Bytes of the bare value of the letter; 0 when its kind has none.
inline size_t BareBytes(char letter) {
  return ForKind(letter, [](auto kind) {
    using F = typename decltype(kind)::Field;
    return Bare<F>::kHas ? Bare<F>::kBytes : size_t{0};
  });
}

// Whether the letter's bare value is a text.
inline bool IsBareText(char letter) {
  return ForKind(letter, [](auto kind) { return Bare<typename decltype(kind)::Field>::kText; });
}

}  // namespace row_kinds
}  // namespace orvante
