// The row record (file form and in-memory form) and the record images.
#include <cstdio>
#include <exception>
#include <new>

#include "QarnOrvante/record/row.h"
#include "QarnOrvante/record/row_arena.h"

namespace orvante {

namespace {

// Record kind bytes and markers of the row record.
constexpr int kKindRow = 0x54;        // 'T': a row with its id
constexpr int kKindDeleted = 0x45;    // 'E': a deleted row, id only
constexpr int kKindWithoutId = 0x55;  // 'U': a row without id (read only)
constexpr int kTagMarker = 0xB0;      // the row's tag follows as a varint
constexpr int kEndOfRecord = 0xAA;
constexpr unsigned kMaxRowId = 0x7FFFFFFF;

}  // namespace

bool clsRowData::Write(long long key, clsFile& file, bool writeDeleted) const {
  if (IsDeleted()) {
    if (!writeDeleted) return true;
    file.PutByte(kKindDeleted);
    return file.WriteVarInt(rowId_) > 0;
  }
  try {
    file.PutByte(kKindRow);
    file.WriteVarInt(rowId_);
    for (int i = 0; i < fieldCount_; ++i) {
      clsFieldView view;
      if (const clsField* f = ViewField(i, view)) f->Write(key, file);
    }
    if (tag_ > 0) {
      file.PutByte(kTagMarker);
      file.WriteVarInt(tag_);
    }
    return file.PutByte(kEndOfRecord);
  } catch (const std::exception&) {
    return false;
  }
}

bool clsRowData::Read(long long key, clsFile& file, bool statusByte) {
  // Any failure inside a record, a field's included, fails the record: a load
  // that went on would keep rows whose values were read out of step.
  try {
    return ReadRecord(key, file, statusByte);
  } catch (const std::bad_alloc&) {
    // Memory that runs out is no fault of the file: the reader above says
    // which it was.
    throw;
  } catch (const std::exception&) {
    // A reader that throws has met data it refuses (a text longer than any
    // writer makes): corruption, reported like every other.
    file.SetFormatError();
    return false;
  }
}

bool clsRowData::ReadRecord(long long key, clsFile& file, bool statusByte) {
  SetModified();
  const int kind = file.GetByte();
  if (kind == kKindRow || kind == kKindDeleted) {
    const unsigned id = static_cast<unsigned>(file.ReadVarInt());
    // A record cut inside its id is damaged, not a row with id 0.
    if (file.AtEnd() || file.HasFormatError()) return false;
    // Ids come from the archive's counter and are non-negative 32-bit signed
    // values. A larger one is damage, and raising the counter to it would
    // make the next ids wrap round onto ids already stored.
    if (id > kMaxRowId) {
      file.SetFormatError();
      return false;
    }
    rowId_ = static_cast<int>(id);
    if (owner_) owner_->RaiseNextId(id);
    if (kind == kKindDeleted) {
      SetDeleted();
      return true;
    }
  } else if (kind != kKindWithoutId) {
    return false;
  }
  if (statusByte && file.GetByte() >= 2) SetDeleted();
  // The texts of a row from an arena lie in the arena beside it.
  {
    // A file that leaves long texts is told whose value each text is; texts
    // outside the fields (a table's header) are always read.
    qarnbase::clsLongTexts* left = file.LongTexts();
    struct OutsideFields {
      qarnbase::clsLongTexts* left;
      ~OutsideFields() {
        if (left) left->SetField(-1);
      }
    } outside{left};
    if (Compact())
      ReadValues(key, file);
    else
      for (int i = 0; i < fieldCount_; ++i) {
        if (left) left->SetField(i);
        if (clsField* f = FieldItem(i)) f->ReadStored(key, file, arena_);
      }
  }
  // Fields report damage through the file; only then is the closing byte
  // worth a look.
  if (!file.IsOk()) return false;
  int last = file.GetByte();
  if (last == kTagMarker) {
    tag_ = file.ReadVarInt();
    if (!file.IsOk()) return false;
    last = file.GetByte();
  } else {
    tag_ = 0;
  }
  return last == kEndOfRecord;
}

bool clsRowData::WriteImage(clsString& buffer, long long key) const {
  buffer.Append(static_cast<char>(kKindRow));
  buffer.AppendVarInt(static_cast<unsigned>(rowId_));
  for (int i = 0; i < fieldCount_; ++i) {
    clsFieldView view;
    if (const clsField* f = ViewField(i, view)) f->WriteImage(key, buffer);
  }
  if (tag_ > 0) {
    buffer.Append(static_cast<char>(kTagMarker));
    buffer.AppendVarInt(static_cast<unsigned>(tag_));
  }
  buffer.Append(static_cast<char>(kEndOfRecord));
  return true;
}

bool clsRowData::ReadImage(long long key, const char* data) {
  SetModified();
  tag_ = 0;
  if (Compact() && !Expand(0)) return false;
  const char* p = data;
  for (int i = 0; i < fieldCount_; ++i)
    if (clsField* f = FieldItem(i)) p += f->ReadImage(key, p, 0);
  return true;
}

const char* clsRowData::FieldImageAddress(const char* image, int index, int count) const {
  if (!image || index < 0) return nullptr;
  if (index == 0) return image + 2 * count;
  const unsigned char* entry = reinterpret_cast<const unsigned char*>(image) + 2 * (index - 1);
  const auto offset = static_cast<int16_t>(entry[0] | (entry[1] << 8));
  return image + offset;
}

bool clsRowData::ReadOffsetImage(const char* image) {
  const int n = fieldCount_;
  if (Compact() && !Expand(0)) return false;
  try {
    for (int i = 0; i < n; ++i) {
      const char* start = FieldImageAddress(image, i, n);
      const char* end = FieldImageAddress(image, i + 1, n);
      clsField* f = FieldItem(i);
      if (!f || !start || !end || start == end) continue;
      f->ReadImage(0, start, static_cast<int>(end - start));
    }
  } catch (const std::exception&) {
    return false;
  }
  return image != nullptr;
}

}  // namespace orvante
