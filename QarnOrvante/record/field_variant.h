// The variant that AsVariant of scalar and array fields makes for a value
// type: the kinds with a variant of their own, null for char, short, float.
#pragma once

#include <type_traits>

#include "QarnBase/variant.h"

namespace orvante {
namespace convert {

// A new variant set from the field's matching getter at index; the caller
// owns it. Null for the character, short and float kinds.
template <class T, class F>
qarnbase::clsVariant* NewVariant(const F& field, int index) {
  using namespace qarnbase;
  if constexpr (std::is_same_v<T, clsString>) {
    return new clsVariantString(field.AsString(index));
  } else if constexpr (std::is_same_v<T, int>) {
    clsVariant* v = new clsVariantInt;
    v->Set(field.AsInt(index));
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    clsVariant* v = new clsVariantBool;
    v->Set(field.AsBool(index));
    return v;
  } else if constexpr (std::is_same_v<T, unsigned long long>) {
    clsVariant* v = new clsVariantUInt64;
    v->Set(field.AsUInt64(index));
    return v;
  } else if constexpr (std::is_same_v<T, double>) {
    clsVariant* v = new clsVariantDouble;
    v->Set(field.AsDouble(index));
    return v;
  } else if constexpr (std::is_same_v<T, clsCurrency>) {
    clsVariant* v = new clsVariantCurrency;
    v->Set(field.AsCurrency(index));
    return v;
  } else if constexpr (std::is_same_v<T, clsDateTime>) {
    clsVariant* v = new clsVariantDateTime;
    v->Set(field.AsDateTime(index));
    return v;
  } else {
    return nullptr;
  }
}

}  // namespace convert
}  // namespace orvante
