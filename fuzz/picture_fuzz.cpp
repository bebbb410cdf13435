// Reads arbitrary bytes as a picture of the kind its first bytes name (BMP,
// PNG, JPEG): the readers must refuse bad data with EInvalidGraphic, never
// crash or allocate what a header claims beyond the bitmap's limits.
#include <cstddef>
#include <cstdint>

#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int>(size));
  stream.SetPosition(0);
  vcl::TPicture picture;
  try {
    picture.LoadFromStream(stream);
  } catch (const vcl::EInvalidGraphic&) {
    return 0;
  }
  // A picture that loads can be drawn and written again.
  vcl::TBitmap target;
  target.SetSize(8, 8);
  target.Canvas()->Draw(0, 0, picture.Graphic());
  vcl::TMemoryStream out;
  picture.Graphic()->SaveToStream(out);
  return 0;
}
