// The WAV file format: reading PCM and float files, writing 16-bit PCM.
#include "platform/qarnaudio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qarnaudio {
namespace {

// Put together from single bytes, so neither the alignment of p nor the byte order of the machine
// matters.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift: as a plain int, a high byte moved up by 24 would run into
// the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutId(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

// Reports a refusal by throwing, so the code after a check can count on the checked value. The
// common prefix tells the user which format was expected.
[[noreturn]] void Refuse(const std::string& why) { throw clsAudioError("Not a valid WAV file: " + why); }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The GUID tail shared by the extensible sub-formats (KSDATAFORMAT_SUBTYPE_*);
// the first two bytes carry the plain format tag.
constexpr uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The fields of a "fmt " chunk that decoding needs. ReadFmt returns it with the extensible tag
// already replaced by the plain one, so tag is then PCM or float.
struct Fmt {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
};

// Takes the chunk's true size along with p, and reads past byte 16 only when the format is
// extensible and the size reaches 40. The order of the checks decides which reason is given: 4-bit
// compressed sound is refused as compressed, not for its sample width.
Fmt ReadFmt(const uint8_t* p, uint32_t size) {
  if (size < 16) Refuse("its \"fmt \" chunk is shorter than 16 bytes");
  Fmt f;
  // The byte rate at offset 8 is passed over; it follows from the other fields and is not checked.
  f.tag = Le16(p);
  f.channels = Le16(p + 2);
  f.rate = Le32(p + 4);
  f.blockAlign = Le16(p + 12);
  f.bits = Le16(p + 14);
  if (f.tag == kFormatExtensible) {
    // cbSize (2), valid bits (2), channel mask (4), sub-format GUID (16).
    if (size < 40) Refuse("its extensible \"fmt \" chunk is shorter than 40 bytes");
    if (std::memcmp(p + 26, kSubtypeTail, sizeof kSubtypeTail) != 0)
      Refuse("its sub-format is not PCM or float");
    // From here on an extensible file is treated as a plain one: sub-format bytes 1, 0 make it
    // PCM, and the checks below apply to both kinds.
    f.tag = Le16(p + 24);
  }
  if (f.tag != kFormatPcm && f.tag != kFormatFloat)
    Refuse("its samples are compressed (format " + std::to_string(f.tag) + "); only PCM and float are read");
  if (f.channels == 0 || f.channels > kMaxChannels)
    Refuse("it has " + std::to_string(f.channels) + " channels (1 to " + std::to_string(kMaxChannels) +
           " allowed)");
  if (f.rate < kMinRate || f.rate > kMaxRate)
    Refuse("its sample rate " + std::to_string(f.rate) + " Hz is absurd");
  bool bitsOk =
      f.tag == kFormatFloat ? f.bits == 32 : (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  if (!bitsOk) Refuse(std::to_string(f.bits) + "-bit samples are not supported");
  // Samples must be packed with no gaps, since DecodeWavFrames steps by the sample width alone.
  // Two channels of 16 bits need blocks of 4 bytes; a file that says 2 is refused.
  if (f.blockAlign != f.channels * (f.bits / 8))
    Refuse("its block size " + std::to_string(f.blockAlign) + " does not match " +
           std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits");
  return f;
}

// Turns one sample of bits / 8 bytes into 16 bits. Wider integers lose their low bytes without
// rounding: the 24-bit bytes 99 34 12 give 0x1234.
int16_t Sample(const uint8_t* p, const Fmt& f) {
  switch (f.bits) {
    // 8-bit WAV samples are unsigned with silence at 128: 0x80 gives 0, 0xFF gives 32512 and 0
    // gives -32768.
    case 8: return static_cast<int16_t>((p[0] - 128) * 256);
    case 16: return static_cast<int16_t>(Le16(p));
    case 24: return static_cast<int16_t>(Le16(p + 1));
    default: break;
  }
  if (f.tag == kFormatFloat) {
    uint32_t bits = Le32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!(v == v)) return 0;  // NaN
    // Compared before rounding: an infinite or huge value must not reach lround.
    double scaled = static_cast<double>(v) * 32768.0;
    // Full scale, 1.0, becomes 32768, one more than int16_t holds, so it is clipped here.
    if (scaled >= 32767.0) return 32767;
    if (scaled <= -32768.0) return -32768;
    return static_cast<int16_t>(std::lround(scaled));
  }
  return static_cast<int16_t>(Le16(p + 2));
}

}  // namespace

// Walks the chunks and returns where the samples lie and how they are stored, without reading the
// samples. Each read it asks for lies inside the first size bytes, because sizes are checked
// before they are used; the callbacks may rely on that. Bytes after the end the RIFF header gives
// are ignored.
clsWavLayout ReadWavLayout(uint64_t size, tagWavRead read, void* context) {
  if (size < 12) Refuse("it is shorter than its 12-byte RIFF header");
  uint8_t data[12];
  read(context, 0, data, 12);
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    Refuse("it does not start with RIFF....WAVE");
  // Added in 64 bits: a size field close to 4 GiB would wrap to a small number in 32.
  uint64_t riffEnd = uint64_t{Le32(data + 4)} + 8;
  if (riffEnd > size)
    Refuse("its RIFF size says " + std::to_string(riffEnd) + " bytes but the file holds " +
           std::to_string(size));
  if (riffEnd < 12) Refuse("its RIFF size is smaller than its header");

  bool haveFmt = false, haveData = false;
  Fmt fmt;
  clsWavLayout layout;
  uint64_t pos = 12;
  // A last chunk without its pad byte leaves pos one past riffEnd. The loop has to end on that
  // before the unsigned subtraction below, which would wrap.
  while (pos < riffEnd) {
    if (riffEnd - pos < 8) Refuse("a chunk header is cut off at byte " + std::to_string(pos));
    uint8_t head[8];
    read(context, pos, head, 8);
    uint32_t chunkSize = Le32(head + 4);
    pos += 8;
    // Compared with what is left rather than added to pos, so a size of 0xFFFFFFFF is simply too
    // large.
    if (chunkSize > riffEnd - pos)
      Refuse("chunk \"" + std::string(reinterpret_cast<const char*>(head), 4) + "\" says " +
             std::to_string(chunkSize) + " bytes but only " + std::to_string(riffEnd - pos) + " follow");
    // The first "fmt " and the first "data" count; a repeated one is stepped over like an unknown
    // chunk.
    if (std::memcmp(head, "fmt ", 4) == 0 && !haveFmt) {
      // ReadFmt looks at no more than 40 bytes, and only at those the
      // chunk's size allows.
      uint8_t body[40] = {};
      read(context, pos, body, std::min<size_t>(chunkSize, sizeof body));
      fmt = ReadFmt(body, chunkSize);
      haveFmt = true;
    } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
      // The data may come before the format, so only its place and size are noted here.
      layout.dataOffset = pos;
      layout.dataBytes = chunkSize;
      haveData = true;
    }
    // Chunks are padded to an even size; the pad byte of the last chunk may
    // be missing in files written by careless tools.
    pos += chunkSize + (chunkSize & 1);
  }
  // Missing chunks can be told only after the whole walk, as the order is free. A data chunk of 0
  // bytes counts as present and gives an empty sound.
  if (!haveFmt) Refuse("it has no \"fmt \" chunk");
  if (!haveData) Refuse("it has no \"data\" chunk");
  layout.format = {fmt.rate, fmt.channels};
  layout.tag = fmt.tag;
  layout.bits = fmt.bits;
  layout.blockAlign = fmt.blockAlign;
  return layout;
}

// Needs frames * blockAlign bytes at bytes and room for frames * channels samples at out; it
// checks neither. Ten frames of 24-bit stereo take 60 bytes and give 20 samples. The layout must
// come from ReadWavLayout, which lets through only the widths that Sample knows.
void DecodeWavFrames(const clsWavLayout& layout, const uint8_t* bytes, size_t frames, int16_t* out) {
  Fmt fmt;
  fmt.tag = layout.tag;
  fmt.bits = layout.bits;
  const size_t width = fmt.bits / 8;
  const size_t count = frames * layout.format.channels;
  for (size_t i = 0; i < count; ++i) out[i] = Sample(bytes + i * width, fmt);
}

// Parses a file held whole in memory, through the same two steps that serve a reader working piece
// by piece: first the layout, then the frames.
clsSound ParseWav(const uint8_t* data, size_t size) {
  auto read = [](void* context, uint64_t offset, uint8_t* out, size_t n) {
    std::memcpy(out, static_cast<const uint8_t*>(context) + offset, n);
  };
  // The callback takes a plain void pointer, hence the cast; the lambda above only reads through
  // it.
  const clsWavLayout layout = ReadWavLayout(size, read, const_cast<uint8_t*>(data));
  clsSound sound;
  sound.format = layout.format;
  sound.samples.resize(layout.Frames() * layout.format.channels);
  DecodeWavFrames(layout, data + layout.dataOffset, layout.Frames(), sound.samples.data());
  return sound;
}

// Writes a header of 44 bytes with its sizes filled in, then the samples as 16-bit little-endian
// PCM, whatever width the sound was first read from.
std::vector<uint8_t> MakeWav(const clsSound& sound) {
  const clsSoundFormat& f = sound.format;
  // Counted in 64 bits so that a very long sound meets the limit below instead of wrapping. The
  // limit leaves room for the header, as the RIFF size covers most of it too.
  uint64_t dataBytes = uint64_t{sound.Frames()} * f.channels * 2;
  if (dataBytes > 0xFFFFFFFFull - kWavHeaderSize)
    throw clsAudioError("The sound is too long for a WAV file (" + std::to_string(sound.Milliseconds()) +
                        " ms)");
  std::vector<uint8_t> out;
  out.reserve(kWavHeaderSize + dataBytes);
  PutId(out, "RIFF");
  // For 1001 stereo frames the data is 4004 bytes and this field says 36 + 4004 = 4040.
  Put32(out, static_cast<uint32_t>(kWavHeaderSize - 8 + dataBytes));
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  Put32(out, 16);
  Put16(out, kFormatPcm);
  Put16(out, f.channels);
  Put32(out, f.rate);
  Put32(out, f.rate * f.channels * 2);
  Put16(out, f.channels * 2);
  Put16(out, 16);
  PutId(out, "data");
  Put32(out, static_cast<uint32_t>(dataBytes));
  // Written in place: growing the vector two bytes at a time costs many
  // times as much on a long recording.
  size_t count = sound.Frames() * f.channels;
  // The reserve above already covers this size, so nothing moves; p is still taken only
  // afterwards, as resizing may in general move the buffer.
  out.resize(kWavHeaderSize + 2 * count);
  uint8_t* p = out.data() + kWavHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    // The unsigned copy keeps the bit pattern, so -1 is written as FF FF and Sample reads it back
    // as -1.
    auto v = static_cast<uint16_t>(sound.samples[i]);
    p[2 * i] = static_cast<uint8_t>(v);
    p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return out;
}

}  // namespace qarnaudio
