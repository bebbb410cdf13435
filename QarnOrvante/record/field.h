// clsField: the one interface of every value of a row.
//
// Scalar fields (clsTField<T>), array fields (clsFieldCollection<T>) and the
// formula field all answer it, so rows, the archive engine, the formula
// language, the controls and the packet codec handle any column without
// knowing its kind. Every typed getter works through the value's text form:
// a field writes its value as text (AsString) and parses that text into the
// requested type, so the text forms decide every conversion between kinds.
//
// Every Set... and As... operation takes a trailing element index: array
// fields address one element with it, scalar fields ignore it.
//
// The virtual operations are declared in a fixed order (the order of the
// class's table of virtual operations); subclasses override entries of this
// same order and append their own after it. Do not reorder.
//
// Ownership: a row owns its fields. Clone and AsVariant return new objects
// the caller owns. Fields never throw (array Clone aside) and take no locks:
// one thread uses a field at a time.
#pragma once

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/file.h"
#include "QarnBase/string.h"
#include "QarnBase/variant.h"
#include "QarnOrvante/record/value_io.h"

namespace orvante {

using qarnbase::clsVariant;

class clsField {
 public:
  clsField() = default;
  clsField(const clsField&) = delete;
  clsField& operator=(const clsField&) = delete;
  // Destroys the field and its value.
  virtual ~clsField() = default;

  // A new field of the same kind holding a copy of the value.
  virtual clsField* Clone() const = 0;

  // Setters: the value is converted into the field's own type.
  virtual void Set(const clsString& text, int index = 0) = 0;
  virtual void Set(int value, int index = 0) = 0;
  // Scalars: Set(int) of the value sign-extended.
  virtual void Set(char value, int index = 0) = 0;
  // Set(int) of the value zero-extended.
  virtual void Set(unsigned char value, int index = 0) = 0;
  virtual void Set(unsigned long long value, int index = 0) = 0;
  virtual void Set(double value, int index = 0) = 0;
  // Set(text) of the amount's GetText(false, false) ("1234.50").
  virtual void Set(const clsCurrency& value, int index = 0) = 0;
  // Set(unsigned 64-bit) of the packed form (GetRaw).
  virtual void Set(const clsDateTime& value, int index = 0) = 0;

  // The value from / to the form of a delimited text line. Scalar text
  // fields quote and turn CR LF into lineBreak; array fields take lineBreak
  // as their element separator.
  virtual void FromText(const clsString& text, const clsString& lineBreak) = 0;
  virtual clsString ToText(const clsString& lineBreak) const = 0;

  // A new variant of the matching kind, owned by the caller; null for the
  // character, short and float kinds (and outside an array).
  virtual clsVariant* AsVariant(int index = 0) const = 0;
  // The text form of the value.
  virtual clsString AsString(int index = 0) const = 0;
  // The typed getters parse AsString(index); the three defined here do so
  // for every kind of field.
  virtual int AsInt(int index = 0) const = 0;
  virtual char AsChar(int index = 0) const { return AsString(index).FirstChar(); }
  virtual bool AsBool(int index = 0) const { return AsString(index).ToBool(false); }
  virtual unsigned long long AsUInt64(int index = 0) const {
    return AsString(index).ToUInt64(10, /*letters=*/false);
  }
  virtual double AsDouble(int index = 0) const = 0;
  // Always 2 decimals.
  virtual clsCurrency AsCurrency(int index = 0) const = 0;
  virtual clsDateTime AsDateTime(int index = 0) const = 0;

  // Three-way (-1, 0, 1) against a field of any kind: 1 for null or a field
  // of another kind, in either direction of the call.
  virtual int Compare(const clsField* other) const = 0;
  // Three-way against a field known to be of the same kind (rows compare
  // one column); 1 for null. Another kind is outside the contract.
  virtual int CompareValue(const clsField* other) const = 0;

  // The file form under the scramble key (0 = plain). Results of the
  // individual reads are not reported: a damaged row record shows in its
  // closing byte.
  virtual void Read(long long key, clsFile& file) = 0;
  // Copies the value out of a record image at data; returns the bytes taken.
  // The key and length are not used.
  virtual int ReadImage(long long key, const void* data, int length) = 0;
  virtual void Write(long long key, clsFile& file) const = 0;
  // Appends the value's record image to buffer.
  virtual void WriteImage(long long key, clsString& buffer) const = 0;

  // Number of values held: 1 for scalar fields.
  virtual int GetCount() const { return 1; }

  // Read, with the bytes of a text value placed in a buffer borrowed from
  // store, which outlives the field (a row's arena; null: the heap); every
  // other field reads as Read does.
  virtual void ReadStored(long long key, clsFile& file, qarnbase::clsStringStore* store) {
    static_cast<void>(store);
    Read(key, file);
  }

  // Asks the processor to fetch what the value keeps outside the field (a
  // text's bytes) without waiting for it (see clsRow::Prefetch).
  virtual void PrefetchValue() const {}
};

}  // namespace orvante
