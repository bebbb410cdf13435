// A lesson's sound packed a piece at a time as it is recorded.
#include "app/lesson_sound.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "QarnBase/compress.h"
#include "platform/qarnaudio/wav.h"

namespace {

constexpr int kWavHeader = static_cast<int>(qarnaudio::kWavHeaderSize);
// The most sample bytes the block may hold: its header claims the whole WAV
// in 32 bits.
constexpr uint64_t kMostBytes = UINT32_MAX - qarnaudio::kWavHeaderSize;

void PutLe32(char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (8 * i));
}

// The head and the tail of a block whose samples are bytes long with the
// given check value (adler-32 of the samples alone).
void HeadAndTail(const qarnbase::clsString& templateWav, uint64_t bytes, unsigned long adler,
                 qarnbase::clsString& head, qarnbase::clsString& tail) {
  // The WAV header with its sizes: the RIFF chunk and the data chunk.
  std::vector<char> wav(templateWav.Data(), templateWav.Data() + kWavHeader);
  PutLe32(wav.data() + 4, static_cast<uint32_t>(36 + bytes));
  PutLe32(wav.data() + 40, static_cast<uint32_t>(bytes));
  char lz[qarnbase::clsCompress::kHeaderSize] = {};
  lz[0] = static_cast<char>(qarnbase::clsCompress::METHOD_LZ);
  PutLe32(lz + 8, static_cast<uint32_t>(kWavHeader + bytes));
  // The zlib header of the best compression, then the WAV header as a
  // stored block that is not the last: three bits and the padding to the
  // byte, its length and the length's complement.
  const char zlibAndStored[] = {
      '\x78', '\xDA', '\x00', static_cast<char>(kWavHeader), '\x00', static_cast<char>(~kWavHeader & 0xFF),
      '\xFF'};
  head = qarnbase::clsString();
  head.Append(lz, sizeof lz);
  head.Append(zlibAndStored, sizeof zlibAndStored);
  head.Append(wav.data(), kWavHeader);
  // An empty last block of fixed codes, then the check value of the whole
  // WAV, high byte first.
  const unsigned long headerAdler =
      adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(wav.data()), kWavHeader);
  const unsigned long check = adler32_combine(headerAdler, adler, static_cast<z_off_t>(bytes));
  const char end[] = {'\x03',
                      '\x00',
                      static_cast<char>(check >> 24),
                      static_cast<char>(check >> 16),
                      static_cast<char>(check >> 8),
                      static_cast<char>(check)};
  tail = qarnbase::clsString();
  tail.Append(end, sizeof end);
}

// Whether wav is the header a packer makes: 44 bytes, its samples 16-bit
// PCM, right after it, of a rate and channels the WAV reader (which plays
// and exports the sound) takes.
bool IsTemplate(const qarnbase::clsString& wav) {
  if (wav.Length() != kWavHeader || std::string(wav.Data(), 4) != "RIFF" ||
      std::string(wav.Data() + 8, 4) != "WAVE" || std::string(wav.Data() + 36, 4) != "data")
    return false;
  // The sizes a packer's template claims: no samples yet.
  std::vector<uint8_t> claimed(wav.Data(), wav.Data() + kWavHeader);
  PutLe32(reinterpret_cast<char*>(claimed.data()) + 4, 36);
  PutLe32(reinterpret_cast<char*>(claimed.data()) + 40, 0);
  try {
    const auto read = [](void* context, uint64_t offset, uint8_t* out, size_t n) {
      std::memcpy(out, static_cast<const uint8_t*>(context) + offset, n);
    };
    const qarnaudio::clsWavLayout layout = qarnaudio::ReadWavLayout(claimed.size(), read, claimed.data());
    return layout.tag == 1 && layout.bits == 16 && layout.dataOffset == qarnaudio::kWavHeaderSize;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

struct clsLessonSoundPacker::tagStream {
  z_stream z{};
  bool open = false;
  ~tagStream() {
    if (open) deflateEnd(&z);
  }
};

clsLessonSoundPacker::clsLessonSoundPacker(qarnaudio::clsSoundFormat format)
    : stream_(std::make_unique<tagStream>()) {
  qarnaudio::clsSound none;
  none.format = format;
  const std::vector<uint8_t> wav = qarnaudio::MakeWav(none);
  template_.SetBytes(wav.data(), kWavHeader);
  adler_ = adler32(0, Z_NULL, 0);
  // A raw stream: the zlib header and check value are the head's and the
  // tail's, made once the length is known.
  if (deflateInit2(&stream_->z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("il compressore dell'audio non si avvia");
  stream_->open = true;
}

clsLessonSoundPacker::~clsLessonSoundPacker() = default;

qarnbase::clsString clsLessonSoundPacker::Add(const int16_t* samples, size_t frames) {
  qarnbase::clsString piece;
  const size_t channels = static_cast<size_t>(template_.Data()[22]);
  const size_t count = frames * channels;
  if (count == 0) return piece;
  if (bytes_ + 2 * count > kMostBytes)
    throw std::runtime_error("l'audio \xE8 pi\xF9 lungo di quanto un file WAV contenga");
  // Samples are stored low byte first, whatever the machine.
  std::vector<unsigned char> in(2 * count);
  for (size_t i = 0; i < count; ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    in[2 * i] = static_cast<unsigned char>(v);
    in[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  adler_ = adler32(adler_, in.data(), static_cast<uInt>(in.size()));
  bytes_ += in.size();
  z_stream& z = stream_->z;
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  std::vector<char> out(1 << 16);
  do {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_SYNC_FLUSH) == Z_STREAM_ERROR)
      throw std::runtime_error("il compressore dell'audio non \xE8 riuscito");
    piece.Append(out.data(), static_cast<int>(out.size() - z.avail_out));
  } while (z.avail_out == 0);
  return piece;
}

void clsLessonSoundPacker::HeadAndTail(qarnbase::clsString& head, qarnbase::clsString& tail) const {
  ::HeadAndTail(template_, bytes_, adler_, head, tail);
}

qarnbase::clsString clsLessonSoundPacker::Template() const { return template_; }

size_t clsLessonSoundPacker::FrameBytes() const { return 2 * static_cast<size_t>(template_.Data()[22]); }

uint64_t clsLessonSoundPacker::BytesPerSecond() const {
  // The WAV header's byte rate.
  uint64_t rate = 0;
  for (int i = 3; i >= 0; --i) rate = (rate << 8) | static_cast<unsigned char>(template_.Data()[28 + i]);
  return rate;
}

bool RecoveredSound(const qarnbase::clsString& templateWav, const qarnbase::clsString& pieces,
                    qarnbase::clsString& head, qarnbase::clsString& tail) {
  return RecoveredSound(
      templateWav, 1,
      [&pieces](int, qarnbase::clsString& into) {
        into = pieces;
        return true;
      },
      head, tail);
}

bool RecoveredSound(const qarnbase::clsString& templateWav, int count,
                    const std::function<bool(int, qarnbase::clsString&)>& piece, qarnbase::clsString& head,
                    qarnbase::clsString& tail) {
  return count > 0 && RecoveredSoundPieces(templateWav, count, piece, head, tail) == count;
}

int RecoveredSoundPieces(const qarnbase::clsString& templateWav, int count,
                         const std::function<bool(int, qarnbase::clsString&)>& piece,
                         qarnbase::clsString& head, qarnbase::clsString& tail, uint64_t maxBytes,
                         tagSoundEnd* end) {
  tagSoundEnd ignored = tagSoundEnd::kWhole;
  tagSoundEnd& said = end ? *end : ignored;
  said = tagSoundEnd::kBadFormat;
  head = tail = qarnbase::clsString();
  if (!IsTemplate(templateWav)) return 0;
  said = tagSoundEnd::kDamaged;
  // The samples the player takes: its bound holds the WAV header too.
  const uint64_t most =
      std::min(kMostBytes, maxBytes > qarnaudio::kWavHeaderSize ? maxBytes - qarnaudio::kWavHeaderSize : 0);
  bool tooLong = false;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  std::vector<unsigned char> out(1 << 16);
  uint64_t bytes = 0;
  unsigned long adler = adler32(0, Z_NULL, 0);
  bool ended = false;
  // One inflate into out, counted and summed: its status and the bytes it
  // gave.
  const auto step = [&] {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_SYNC_FLUSH);
    const size_t got = out.size() - z.avail_out;
    adler = adler32(adler, out.data(), static_cast<uInt>(got));
    bytes += got;
    if (status == Z_STREAM_END) ended = true;
    return std::pair{status, got};
  };
  // The last whole place: after how many pieces a packer's flush ended, and
  // the samples up to there. A flush ends with an empty stored block (0, 0,
  // 0xFF, 0xFF), the last four bytes read, whichever pieces they lay in.
  int whole = 0;
  uint64_t wholeBytes = 0;
  unsigned long wholeAdler = adler;
  unsigned lastFour = 0xFFFFFFFFu;
  qarnbase::clsString bytesIn;
  for (int i = 0; i < count; ++i) {
    if (!piece(i, bytesIn)) break;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytesIn.Data()));
    z.avail_in = static_cast<uInt>(bytesIn.Length());
    bool ok = true;
    while (ok && z.avail_in > 0) {
      // A last block (a tail already there) is not a packer's piece, nor is
      // anything after it.
      if (ended) {
        ok = false;
        break;
      }
      const auto [status, got] = step();
      tooLong = tooLong || bytes > most;
      if ((status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) || tooLong ||
          (status == Z_BUF_ERROR && got == 0))
        ok = false;
    }
    // What is left inside the inflater is output the piece promised: drain it.
    while (ok && !ended) {
      const auto [status, got] = step();
      tooLong = tooLong || bytes > most;
      if ((status != Z_OK && status != Z_BUF_ERROR) || tooLong) ok = false;
      if (got < out.size()) break;
    }
    if (!ok || ended) break;
    for (int b = std::max(0, bytesIn.Length() - 4); b < bytesIn.Length(); ++b)
      lastFour = (lastFour << 8) | static_cast<unsigned char>(bytesIn.Data()[b]);
    // The samples are whole (two bytes each) where a flush ended.
    if (lastFour == 0x0000FFFFu && bytes % 2 == 0) {
      whole = i + 1;
      wholeBytes = bytes;
      wholeAdler = adler;
    }
  }
  inflateEnd(&z);
  if (whole > 0) HeadAndTail(templateWav, wholeBytes, wholeAdler, head, tail);
  said = whole == count ? tagSoundEnd::kWhole : tooLong ? tagSoundEnd::kTooLong : tagSoundEnd::kDamaged;
  return whole;
}
