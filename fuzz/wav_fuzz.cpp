// Feeds arbitrary bytes to the WAV reader: a damaged or hostile file (a
// replaced lesson track) must be refused with clsAudioError, never read
// outside itself; what it accepts must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/qarnaudio/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reading past the file is caught.
  std::vector<uint8_t> file(data, data + size);
  qarnaudio::clsSound sound;
  try {
    sound = qarnaudio::ParseWav(file.data(), file.size());
  } catch (const qarnaudio::clsAudioError&) {
    return 0;
  }
  // 8-bit samples become 16 bits: no more than two bytes out per byte in.
  if (sound.samples.size() > size) std::abort();
  std::vector<uint8_t> again = qarnaudio::MakeWav(sound);
  qarnaudio::clsSound back = qarnaudio::ParseWav(again.data(), again.size());
  if (!(back.format == sound.format) || back.samples != sound.samples) std::abort();
  return 0;
}
