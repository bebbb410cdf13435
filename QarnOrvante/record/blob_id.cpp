// clsBlobWritable and clsBlobID: the blob identifier's fields, text and binary forms.
#include "QarnOrvante/record/blob_id.h"

#include "QarnOrvante/record/value_io.h"

namespace orvante {

// Moves the identifier between value_ and a file as 8 little-endian bytes. Without an open handle
// both directions return false and leave value_ alone, whereas a short read resets it to 0 so no
// partial number remains.
bool clsBlobID::Read(qarnbase::clsFile& file) {
  if (file.Handle() == nullptr) return false;
  unsigned char bytes[8];
  if (file.Read(reinterpret_cast<char*>(bytes), 8) != 8) {
    value_ = 0;
    return false;
  }
  value_ = value_detail::LoadLE<uint64_t>(bytes);
  return true;
}

bool clsBlobID::Write(qarnbase::clsFile& file) {
  if (file.Handle() == nullptr) return false;
  unsigned char bytes[8];
  value_detail::StoreLE(value_, bytes);
  file.WriteRaw(reinterpret_cast<const char*>(bytes), 8);
  return file.IsOk();
}

}  // namespace orvante
