// clsLzPacker: packs packet payloads into LZ blocks (the 16-byte header of
// qarnbase::clsCompressLZ, then a zlib stream at level 9).
//
// The blocks are byte for byte those clsCompressLZ makes; the difference is
// cost. One deflate state lives as long as the packer and is reset between
// payloads, so a small packet does not pay for setting up and tearing down
// some 256 KB of compressor state on every send. And since a block is only
// worth sending when it is shorter than the payload, packing stops as soon
// as the output reaches the payload's length.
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
  const char* Output() const { return output_.Data(); }
  int OutputSize() const { return outputSize_; }

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  qarnbase::clsBuffer output_;
  int outputSize_ = 0;
};

}  // namespace qsockets
