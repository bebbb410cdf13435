// clsLzPacker: packs packet payloads into LZ blocks (the 16-byte header of
// qarnbase::clsCompressLZ, then a zlib stream: level 9 below kFastFrom
// bytes, level 1 from there on).
//
// Below kFastFrom the blocks are byte for byte those clsCompressLZ makes;
// larger payloads (batches of rows, blobs) pack at zlib's fastest level,
// which on table text costs a fifth of level 9's time for a block some 15%
// longer: at level 9 packing, not reading or sending, was most of what a
// large result cost the server. Every zlib stream unpacks alike, so readers
// see no difference. The other difference is cost. One deflate state lives as long as the packer and is reset
// between payloads, so a small packet does not pay for setting up and tearing down some 256 KB of compressor
// state on every send. And since a block is only worth sending when it is shorter than the payload, packing
// stops as soon as the output reaches the payload's length.
//
// Not thread-safe: one packet, one thread.
#pragma once

#include <memory>

#include "QarnBase/compress.h"

namespace qsockets {

class clsLzPacker {
 public:
  clsLzPacker();
  ~clsLzPacker();
  clsLzPacker(const clsLzPacker&) = delete;
  clsLzPacker& operator=(const clsLzPacker&) = delete;

  // Packs n bytes. True when the block is shorter than n; Output() then
  // holds it. False when it would not be shorter, or packing failed.
  bool PackSmaller(const char* data, int n);
  // Payloads of at least this many bytes pack at zlib's fastest level.
  static constexpr int kFastFrom = 64 * 1024;
  const char* Output() const { return output_.Data(); }
  int OutputSize() const { return outputSize_; }

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  qarnbase::clsBuffer output_;
  int outputSize_ = 0;
};

}  // namespace qsockets
