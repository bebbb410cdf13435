// clsCompress and clsCompressLZ: the block header, zlib compression, and the string's compressed form.
#include "QarnBase/compress.h"

#include "QarnBase/string.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace qarnbase {

namespace {

uint32_t ReadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Deflate cannot expand more than 1032 to 1: its cheapest symbol, a
// 258-byte match at distance 1, still costs two bits. A block claiming more
// than that from its stream is damaged or hostile, and sizing the buffer from
// its claim would allocate what the stream can never fill.
constexpr uint64_t kMaxDeflateRatio = 1032;

}  // namespace

clsBuffer::~clsBuffer() { std::free(data_); }

char* clsBuffer::Reserve(unsigned n) {
  if (data_ != nullptr && size_ >= n) return data_;
  std::free(data_);
  // malloc(0) may give null; one byte keeps "no allocation" and "empty" apart.
  data_ = static_cast<char*>(std::malloc(n != 0 ? n : 1));
  size_ = data_ != nullptr ? n : 0;
  return data_;
}

void clsCompress::WriteHeader(char* out, uint8_t method, uint32_t length) {
  std::memset(out, 0, kHeaderSize);
  out[0] = static_cast<char>(method);
  out[8] = static_cast<char>(length);
  out[9] = static_cast<char>(length >> 8);
  out[10] = static_cast<char>(length >> 16);
  out[11] = static_cast<char>(length >> 24);
}

bool clsCompress::Compress(const tagCompressInput& input) {
  if (input.bytes == nullptr || input.count < 0 || input.count > INT_MAX - kHeaderSize) return Fail();
  const unsigned total = unsigned(input.count) + kHeaderSize;
  char* out = output_.Reserve(total);
  if (out == nullptr) return Fail();
  WriteHeader(out, METHOD_STORED, uint32_t(input.count));
  if (input.count > 0) std::memcpy(out + kHeaderSize, input.bytes, size_t(input.count));
  outputSize_ = int(total);
  return true;
}

bool clsCompress::Decompress(const tagCompressInput& input) {
  const auto* block = static_cast<const unsigned char*>(input.bytes);
  if (block == nullptr || input.count < kHeaderSize || block[0] != METHOD_STORED) return Fail();
  // The stored length must lie inside the block: a damaged header must not
  // make us copy bytes from beyond it.
  const uint32_t length = ReadU32(block + 8);
  if (length > uint32_t(input.count - kHeaderSize)) return Fail();
  char* out = output_.Reserve(length);
  if (out == nullptr) return Fail();
  if (length > 0) std::memcpy(out, block + kHeaderSize, length);
  outputSize_ = int(length);
  return true;
}

bool clsCompressLZ::Compress(const tagCompressInput& input) {
  if (input.bytes == nullptr || input.count < 0) return Fail();
  // compressBound is zlib's own worst case, computed in size_t: a 32-bit
  // estimate overflows for inputs of some 40 MB, the size of a long sound track.
  const size_t need = size_t(compressBound(uLong(input.count))) + kHeaderSize;
  if (need > UINT32_MAX) return Fail();
  char* out = output_.Reserve(unsigned(need));
  if (out == nullptr) return Fail();
  WriteHeader(out, METHOD_LZ, uint32_t(input.count));
  const int level = level_ < 0 ? 0 : level_ > 9 ? 9 : level_;
  // A buffer kept from an earlier, larger block offers all its room.
  uLongf streamLength = uLongf(output_.Size() - kHeaderSize);
  if (compress2(reinterpret_cast<Bytef*>(out + kHeaderSize), &streamLength,
                static_cast<const Bytef*>(input.bytes), uLong(input.count), level) != Z_OK)
    return Fail();
  if (streamLength > uLongf(INT_MAX - kHeaderSize)) return Fail();
  outputSize_ = int(streamLength) + kHeaderSize;
  return true;
}

namespace {

// Where an LZ block's stream starts and what it claims to restore to; false
// for a block the LZ compressor does not read.
bool ReadLZHeader(const tagCompressInput& input, int& headerSize, uint32_t& claimed) {
  const auto* block = static_cast<const unsigned char*>(input.bytes);
  if (block == nullptr || input.count < 1) return false;
  headerSize = clsCompress::kHeaderSize;
  int lengthAt = 8;
  if (block[0] == clsCompress::METHOD_LZ_OLD) {
    // The older form is told apart by a non-zero byte among offsets 1..7;
    // those bytes must exist before we look at them.
    if (input.count < 8) return false;
    for (int i = 1; i < 8; ++i) {
      if (block[i] != 0) {
        headerSize = 8;
        lengthAt = 4;
        break;
      }
    }
  } else if (block[0] != clsCompress::METHOD_LZ) {
    return false;
  }
  if (input.count < headerSize) return false;
  claimed = ReadU32(block + lengthAt);
  return true;
}

}  // namespace

long long clsCompressLZ::ClaimedLength(const tagCompressInput& input) {
  int headerSize = 0;
  uint32_t claimed = 0;
  return ReadLZHeader(input, headerSize, claimed) ? static_cast<long long>(claimed) : -1;
}

bool clsCompressLZ::Decompress(const tagCompressInput& input) {
  int headerSize = 0;
  uint32_t claimed = 0;
  if (!ReadLZHeader(input, headerSize, claimed)) return Fail();
  const auto* block = static_cast<const unsigned char*>(input.bytes);
  const uint64_t streamLength = uint64_t(input.count - headerSize);
  if (claimed > maxOutput_ || claimed > streamLength * kMaxDeflateRatio) return Fail();
  // 64 bytes to spare: a header that understates its stream a little still
  // restores.
  const uint64_t room = uint64_t(claimed) + 64;
  if (room > UINT32_MAX || room > uint64_t(INT_MAX)) return Fail();
  char* out = output_.Reserve(unsigned(room));
  if (out == nullptr) return Fail();
  // The room is the block's claim, never the buffer kept from an earlier,
  // larger block: the same block must give the same answer on any compressor.
  uLongf restored = uLongf(room);
  if (uncompress(reinterpret_cast<Bytef*>(out), &restored, block + headerSize, uLong(streamLength)) != Z_OK)
    return Fail();
  outputSize_ = int(restored);
  return true;
}

bool clsCompressLZ::DecompressPieces(const tagCompressInput& input, tagPieceSink sink, void* context) {
  int headerSize = 0;
  uint32_t claimed = 0;
  // A claim the stream cannot hold is refused before anything is restored.
  if (!ReadLZHeader(input, headerSize, claimed) ||
      claimed > uint64_t(input.count - headerSize) * kMaxDeflateRatio)
    return false;
  bool given = false;
  auto one = [&](tagCompressInput& in) {
    if (given) return false;
    in = input;
    return given = true;
  };
  return DecompressInputs(&CallNext<decltype(one)>, &one, sink, context);
}

bool clsCompressLZ::DecompressInputs(tagNextInput next, void* nextContext, tagPieceSink sink, void* context) {
  tagCompressInput in{nullptr, 0};
  uint64_t total = 0;
  auto fetch = [&]() {
    while (next(nextContext, in)) {
      if (in.count < 0 || (in.count > 0 && in.bytes == nullptr)) return false;
      total += uint64_t(in.count);
      if (in.count > 0) return true;
    }
    return false;
  };
  // The header, gathered across the first inputs.
  unsigned char head[kHeaderSize];
  int have = 0, used = 0;
  bool more = true;
  while (have < kHeaderSize) {
    if (used == in.count) {
      if (!(more = fetch())) break;
      used = 0;
    }
    const int n = std::min(kHeaderSize - have, in.count - used);
    std::memcpy(head + have, static_cast<const char*>(in.bytes) + used, size_t(n));
    have += n;
    used += n;
  }
  int headerSize = 0;
  uint32_t claimed = 0;
  if (!ReadLZHeader({head, have}, headerSize, claimed)) return false;
  if (claimed > maxOutput_) return false;
  // The same bound as Decompress: the claim and 64 bytes to spare.
  const uint64_t room = uint64_t(claimed) + 64;
  if (room > uint64_t(INT_MAX)) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // The stream starts with what the header read took past its end (the
  // older, shorter header), then the rest of the input it was in.
  bool restOfInput = more;
  z.next_in = head + headerSize;
  z.avail_in = uInt(have - headerSize);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPieceSize]);
  if (!buffer) {
    inflateEnd(&z);
    return false;
  }
  char* piece = buffer.get();
  uint64_t restored = 0;
  bool ok = false;
  for (;;) {
    if (z.avail_in == 0 && restOfInput) {
      restOfInput = false;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<void*>(in.bytes)) + used;
      z.avail_in = uInt(in.count - used);
    }
    if (z.avail_in == 0 && more && (more = fetch())) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<void*>(in.bytes));
      z.avail_in = uInt(in.count);
    }
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = kPieceSize;
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
    const int count = kPieceSize - int(z.avail_out);
    restored += uint64_t(count);
    if (restored > room) break;
    if (count > 0 && !sink(context, piece, count)) break;
    if (status == Z_STREAM_END) {
      ok = true;
      break;
    }
    // No progress with no input left means a stream cut short.
    if (count == 0 && z.avail_in == 0 && !restOfInput && !more) break;
  }
  inflateEnd(&z);
  if (!ok) return false;
  // Judged as the inputs joined: what follows the stream counts too.
  while (more && (more = fetch())) {
  }
  return claimed <= (total - uint64_t(headerSize)) * kMaxDeflateRatio;
}

// ---- clsString members ----

clsString& clsString::Compress(clsCompress& compressor, bool onlyIfShorter) {
  // An empty text stays empty: callers store "no picture" and "no payload"
  // as empty texts and expect them back as such.
  if (IsEmpty()) return *this;
  if (compressor.Compress({Data(), Length()}) && (!onlyIfShorter || compressor.OutputSize() < Length()))
    Assign(compressor.OutputSize(), compressor.Output());
  return *this;
}

clsString& clsString::Compress(bool onlyIfShorter) {
  clsCompressLZ compressor(9);
  return Compress(compressor, onlyIfShorter);
}

bool clsString::Decompress(clsCompress& compressor) {
  if (!compressor.Decompress({Data(), Length()})) return false;
  Assign(compressor.OutputSize(), compressor.Output());
  return true;
}

bool clsString::Decompress() {
  clsCompressLZ compressor(9);
  return Decompress(compressor);
}

}  // namespace qarnbase
