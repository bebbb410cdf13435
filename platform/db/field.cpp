// Fields: their properties, the conversion of their values to and from text, and the column list.
#include <algorithm>
#include <cmath>

#include "platform/db/db.h"

namespace vcl {

// ---- TFieldDefs ----

void TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  defs_.push_back(d);
}

// Names match without regard to letter case, and the first match wins. The -1 for an unknown name
// is also what TSQLiteQuery::ReadRows waits for when it tries name_1, name_2 and so on for a
// repeated column.
int TFieldDefs::IndexOf(const AnsiString& name) const {
  AnsiString n = name.UpperCase();
  for (int i = 0; i < Count(); ++i)
    if (defs_[i].Name.UpperCase() == n) return i;
  return -1;
}

// ---- TField ----

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() { Destroying(); }

// Drops the pointers to a dataset that is going away, so that Value gives Null and CanModify false
// instead of reaching a dead object. The two tests are separate because one dataset can be both
// the field's own and its lookup dataset.
void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == lookup_dataset_) lookup_dataset_ = nullptr;
  if (component == dataset_) {
    dataset_ = nullptr;
    index_ = -1;
  }
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (dataSet == lookup_dataset_) return;
  // When the old lookup dataset is also the field's own, its notification stays: the field still
  // has to hear of that dataset's end to clear dataset_.
  if (lookup_dataset_ && lookup_dataset_ != dataset_) RemoveFreeNotification(lookup_dataset_);
  lookup_dataset_ = dataSet;
  if (dataSet) FreeNotification(dataSet);
}

bool TField::IsNumeric() const {
  switch (data_type_) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd: return true;
    default: return false;
  }
}

TAlignment TField::Alignment() const {
  if (alignment_set_) return alignment_;
  // A lookup field is left-aligned even when its own type is numeric.
  return IsNumeric() && !Lookup() ? taRightJustify : taLeftJustify;
}

int TField::DisplayWidth() const {
  if (display_width_ > 0) return display_width_;
  switch (data_type_) {
    case ftString: return size_ > 0 ? size_ : 20;
    case ftSmallint:
    case ftWord: return 6;
    case ftInteger:
    case ftAutoInc: return 10;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftDate:
    case ftTime: return 10;
    case ftDateTime:
    case ftTimeStamp: return 18;
    default: return 10;
  }
}

// The test of dataset_ must come before the call through it; a field without a dataset is simply
// not modifiable.
bool TField::CanModify() const { return !read_only_ && dataset_ && dataset_->CanModify(); }

Variant TField::Value() const { return dataset_ ? dataset_->FieldValue(this) : Null; }

// Unlike reading, which gives Null without a dataset, writing raises, so a value is not lost
// silently.
void TField::SetValue(const Variant& value) {
  if (!dataset_) throw EDatabaseError("Field '" + field_name_ + "' has no dataset");
  dataset_->SetFieldValue(this, value);
}

// Turns a value into the kind the field's type holds. Null passes through for every type, so
// whether a field may be empty is not decided here.
Variant TField::Coerce(const Variant& value) const {
  if (value.IsNull()) return Null;
  switch (data_type_) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
      // Held in 64 bits so that the range test sees the whole number: 40000 for an ftSmallint is
      // above 32767 and raises, where a narrower variable could have wrapped.
      long long v = value.AsInteger();
      long long lo = -2147483648LL, hi = 2147483647LL;
      if (data_type_ == ftSmallint) lo = -32768, hi = 32767;
      if (data_type_ == ftWord) lo = 0, hi = 65535;
      // Must return before the range test, since lo and hi still hold the 32-bit limits here.
      if (data_type_ == ftLargeint) return v;
      if (v < lo || v > hi)
        throw EDatabaseError("'" + AnsiString(std::to_string(v)) + "' is not a valid value for field '" +
                             field_name_ + "'. The allowed range is " + AnsiString(std::to_string(lo)) +
                             " to " + AnsiString(std::to_string(hi)));
      return v;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return value.AsDouble();
    case ftBoolean: return value.AsBoolean();
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      // Anything but a string is taken as the date's numeric value; a string is parsed below by
      // the field's type.
      if (value.Type() != varString) return Variant::Date(value.AsDouble());
      const AnsiString& t = value.AsString();
      TDateTime v = data_type_ == ftDate   ? StrToDate(t)
                    : data_type_ == ftTime ? StrToTime(t)
                                           : StrToDateTime(t);
      return Variant::Date(v);
    }
    default: return value.AsString();
  }
}

AnsiString TField::AsString() const { return Text(); }

void TField::SetAsString(const AnsiString& text) {
  // An empty text clears every field but a text.
  if (text.IsEmpty() && data_type_ != ftString && data_type_ != ftMemo) {
    SetValue(Null);
    return;
  }
  if (data_type_ == ftBoolean) {
    // Blanks around the word and its letter case don't matter, so the "True" and "False" that Text
    // gives are read back. A text of blanks alone is not empty and raises.
    AnsiString t = text.Trim().UpperCase();
    if (t == "TRUE" || t == "T" || t == "1") return SetValue(true);
    if (t == "FALSE" || t == "F" || t == "0") return SetValue(false);
    throw EConvertError("'" + text + "' is not a valid boolean value for field '" + field_name_ + "'");
  }
  SetValue(Variant(text));
}

int TField::AsInteger() const { return static_cast<int>(AsLargeInt()); }

long long TField::AsLargeInt() const {
  Variant v = Value();
  // A non-text field can still hold a string, as when SQLite keeps text in a numeric column;
  // Coerce converts it by the field's type first, with that type's range check.
  if (v.Type() == varString && data_type_ != ftString) v = Coerce(v);
  return v.AsInteger();
}

double TField::AsFloat() const { return Value().AsDouble(); }

TDateTime TField::AsDateTime() const { return Value().AsDateTime(); }

bool TField::AsBoolean() const { return Value().AsBoolean(); }

// The plain form of the value, which AsString returns too: currency has two decimals and no
// thousands separators, so 1234.5 gives the digits 1234 and 50 ungrouped. DisplayText groups them.
AnsiString TField::Text() const {
  Variant v = Value();
  if (v.IsNull()) return {};
  switch (data_type_) {
    case ftCurrency: return FormatFixed(v.AsDouble(), 2, /*thousands=*/false);
    case ftDate: return DateToStr(v.AsDateTime());
    case ftTime: return TimeToStr(v.AsDateTime());
    case ftDateTime:
    case ftTimeStamp: return DateTimeToStr(v.AsDateTime());
    case ftBoolean: return v.AsBoolean() ? "True" : "False";
    default: return v.AsString();
  }
}

AnsiString TField::DisplayText() const {
  // Answered before the value is read, so a null blob shows the placeholder too.
  if (data_type_ == ftBlob) return "(BLOB)";
  Variant v = Value();
  if (v.IsNull()) return {};
  if (data_type_ == ftCurrency) return FormatFixed(v.AsDouble(), 2, /*thousands=*/true);
  return Text();
}

}  // namespace vcl
