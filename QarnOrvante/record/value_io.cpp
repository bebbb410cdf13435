// The record model's values in their file and packet forms.
#include "QarnOrvante/record/value_io.h"

#include <exception>
#include <new>

namespace orvante {

void WriteTextImage(long long key, clsString& buffer, const clsString* value) {
  char bytes[kTextImageWidth];
  std::memcpy(bytes, static_cast<const void*>(value), sizeof bytes);
  qarnbase::ScrambleBytes(ImageKey(key), bytes, sizeof bytes);
  buffer.Append(bytes, sizeof bytes);
}

int ReadTextImage(long long /*key*/, const void* data, clsString* value) {
  // A packed record puts members end to end, so the object may be unaligned:
  // look at it through an aligned copy. The copy is never destroyed, so the
  // buffer it points to stays the caller's.
  alignas(clsString) unsigned char raw[sizeof(clsString)];
  std::memcpy(raw, data, sizeof raw);
  const clsString* text = std::launder(reinterpret_cast<const clsString*>(raw));
  value->SetBytes(text->Data(), text->Length());
  return kTextImageWidth;
}

int clsIntPair::Write(clsFile& file) const {
  return file.WriteVarInt(first) > 0 && file.WriteVarInt(second) > 0 ? 1 : 0;
}

int clsIntPair::Read(clsFile& file) {
  try {
    first = file.ReadVarInt();
    second = file.ReadVarInt();
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace orvante
