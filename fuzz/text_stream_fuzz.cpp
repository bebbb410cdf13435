// Feeds arbitrary bytes, cut into pieces where the input says, to the
// receiving end of a text-protocol connection: a hostile peer must get a
// refusal, never a read outside the buffer, a hang or a body larger than the
// limit; and a body whose receiver gives it room as it arrives (as the file
// server does) never takes more than it was given.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/text_protocol.h"

using qsockets::clsTextStream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte sets the size of the pieces the rest arrives in, and
  // whether unknown text closes (the server) or is skipped (the client),
  // and whether a body is given its room as it arrives.
  const size_t piece = data[0] % 16 + 1;
  const bool skips = (data[0] & 0x80) != 0;
  const bool counts = (data[0] & 0x40) != 0;
  clsTextStream stream(1000);
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = at + piece <= size ? piece : size - at;
    stream.Append(reinterpret_cast<const char*>(data + at), static_cast<int>(n));
    for (int items = 0; items < 10000; ++items) {
      size_t held = 0;
      if (counts) {
        const size_t needed = stream.BodyNeeded();
        if (needed > stream.BodyHeld()) stream.GrowBody(std::bit_ceil(needed));
        held = stream.BodyHeld();
        if (held < needed) std::abort();
      }
      const auto item = stream.Next();
      if (counts && stream.BodyHeld() != held) std::abort();
      if (item == clsTextStream::itNone) break;
      if (item == clsTextStream::itBad) {
        if (!skips || stream.InBody()) return 0;
        stream.SkipText();
        continue;
      }
      if (item == clsTextStream::itCommand && stream.Is("UPLOAD")) stream.ExpectBody();
      if (item == clsTextStream::itBody && stream.Body().size() > 1000) std::abort();
      if (item == clsTextStream::itCommand && stream.Command().Count() < 1) std::abort();
    }
    // What waits is never more than a command's limit and one piece.
    if (stream.Buffered() > clsTextStream::kMaxCommand + piece) std::abort();
  }
  return 0;
}
