// clsLzPacker: packet payloads packed into LZ blocks and back.
#include "remote/lz_packer.h"

#include <zlib.h>

#include <cstring>

#include "remote/byte_order.h"

namespace qsockets {

struct clsLzPacker::Stream {
  z_stream z{};
  bool ready = false;
  int level = 9;
};

clsLzPacker::clsLzPacker() : stream_(std::make_unique<Stream>()) {
  // The parameters of compress2 at level 9, so that the streams of small
  // payloads match.
  stream_->ready = deflateInit(&stream_->z, 9) == Z_OK;
}

clsLzPacker::~clsLzPacker() {
  if (stream_->ready) deflateEnd(&stream_->z);
}

bool clsLzPacker::PackSmaller(const char* data, int n) {
  outputSize_ = 0;
  constexpr int kHeader = qarnbase::clsCompress::kHeaderSize;
  if (!stream_->ready || !data || n <= kHeader) return false;
  // Room for a block one byte shorter than the payload: a stream that needs
  // more cannot win, and deflate stops when the room runs out.
  const int room = n - 1;
  char* out = output_.Reserve(static_cast<unsigned>(room));
  if (!out) return false;
  z_stream& z = stream_->z;
  if (deflateReset(&z) != Z_OK) return false;
  const int level = n >= kFastFrom ? 1 : 9;
  if (level != stream_->level) {
    if (deflateParams(&z, level, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    stream_->level = level;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(n);
  z.next_out = reinterpret_cast<Bytef*>(out + kHeader);
  z.avail_out = static_cast<uInt>(room - kHeader);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
  std::memset(out, 0, kHeader);
  out[0] = static_cast<char>(qarnbase::clsCompress::METHOD_LZ);
  StoreLE32(out + 8, static_cast<uint32_t>(n));
  outputSize_ = kHeader + static_cast<int>(z.total_out);
  return true;
}

}  // namespace qsockets
