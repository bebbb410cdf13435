// The field kinds by type letter, as a row makes them: upper-case letters
// give scalar fields set from the empty text, lower-case letters empty array
// fields, any other letter a text field.
#pragma once

#include <memory>

#include "QarnOrvante/record/field_collection.h"
#include "QarnOrvante/record/tfield.h"

// Scalar letters leave the switch with a new field and pass through the Set at the end, while
// array letters return from inside it. The caller owns the result.
inline std::unique_ptr<orvante::clsField> MakeField(char letter) {
  using namespace orvante;
  using qarnbase::clsCurrency;
  using qarnbase::clsDateTime;
  using qarnbase::clsString;
  std::unique_ptr<clsField> f;
  switch (letter) {
    case 'L': f.reset(new clsTField<int>); break;
    case 'I': f.reset(new clsTField<short>); break;
    case 'H': f.reset(new clsTField<char>); break;
    case 'B': f.reset(new clsTField<bool>); break;
    case 'U': f.reset(new clsTField<unsigned long long>); break;
    case 'F': f.reset(new clsTField<double>); break;
    case 'S': f.reset(new clsTField<float>); break;
    case 'C': f.reset(new clsTField<clsCurrency>); break;
    case 'D': f.reset(new clsTField<clsDateTime>); break;
    // The array cases must return before the Set below, which would grow them to one element;
    // tests such as RecordImages rely on a count of 0.
    case 'l': return std::make_unique<clsFieldCollection<int>>();
    case 'i': return std::make_unique<clsFieldCollection<short>>();
    case 'h': return std::make_unique<clsFieldCollection<char>>();
    case 'b': return std::make_unique<clsFieldCollection<bool>>();
    case 'u': return std::make_unique<clsFieldCollection<unsigned long long>>();
    case 'f': return std::make_unique<clsFieldCollection<double>>();
    case 's': return std::make_unique<clsFieldCollection<float>>();
    case 'c': return std::make_unique<clsFieldCollection<clsCurrency>>();
    case 'd': return std::make_unique<clsFieldCollection<clsDateTime>>();
    case 't': return std::make_unique<clsFieldCollection<clsString>>();
    // 'T' has no case of its own and lands here with the unknown letters.
    default: f.reset(new clsTField<clsString>); break;
  }
  // Converting the empty text gives each scalar a defined start: numbers and bool read "0", while
  // text, char and date read as empty.
  f->Set(clsString(), 0);
  return f;
}
