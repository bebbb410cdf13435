// Compressed blocks: a 16-byte header naming the method and the uncompressed
// length, followed by the data (stored bytes, or a zlib stream).
//
//   offset 0   method: 0 stored, 2 zlib (1: the older zlib form, read only)
//   offset 1   seven zero bytes
//   offset 8   uncompressed length, unsigned 32-bit little-endian
//   offset 12  four zero bytes
//   offset 16  the data
//
// The older form (method 1 with a non-zero byte among offsets 1..7) holds the
// length at offset 4 and the zlib stream at offset 8.
//
// A compressor keeps its output buffer from call to call, so packing frame
// after frame allocates only when a block is larger than every earlier one.
// The result stays valid until the next call or the destructor. A compressor
// is not thread-safe: one thread uses it at a time.
#pragma once

#include <cstdint>
#include <type_traits>

namespace qarnbase {

// A grow-only byte buffer. It never shrinks and does not keep its content
// when it grows.
class clsBuffer {
 public:
  clsBuffer() = default;
  clsBuffer(const clsBuffer&) = delete;
  clsBuffer& operator=(const clsBuffer&) = delete;
  virtual ~clsBuffer();

  // Makes room for at least n bytes. When the buffer is smaller, its bytes are
  // dropped and a new buffer of exactly n bytes is allocated. Returns the
  // bytes, or null (size 0) when the allocation fails.
  char* Reserve(unsigned n);

  char* Data() { return data_; }
  const char* Data() const { return data_; }
  unsigned Size() const { return size_; }

 private:
  char* data_ = nullptr;
  uint32_t size_ = 0;
};

// The input of a compressor: a byte range.
struct tagCompressInput {
  const void* bytes;
  int32_t count;
};

// The stored method (0): a header followed by the bytes as they are.
class clsCompress {
 public:
  // The header that precedes the data of every block.
  static constexpr int kHeaderSize = 16;
  enum : uint8_t { METHOD_STORED = 0, METHOD_LZ_OLD = 1, METHOD_LZ = 2 };

  // The level is kept as given and clamped to 0..9 only when used.
  explicit clsCompress(int level = 9) : level_(level) {}
  clsCompress(const clsCompress&) = delete;
  clsCompress& operator=(const clsCompress&) = delete;
  virtual ~clsCompress() = default;

  // Makes a block of the input in the output buffer. False (output size 0)
  // when the bytes are null, the count negative or the buffer cannot be had.
  virtual bool Compress(const tagCompressInput& input);
  // Restores the bytes of a block into the output buffer. False (output
  // size 0) for a block this compressor does not read or that is damaged.
  virtual bool Decompress(const tagCompressInput& input);

  // The last result; valid until the next call.
  const char* Output() const { return output_.Data(); }
  int OutputSize() const { return outputSize_; }
  int Level() const { return level_; }

  // The largest uncompressed length a block may claim (default 1 GiB).
  // Decompress refuses larger claims rather than allocating them: the
  // length comes from the block, which may come from a damaged file or a
  // hostile peer.
  unsigned MaxOutput() const { return maxOutput_; }
  void SetMaxOutput(unsigned n) { maxOutput_ = n; }

 protected:
  // Writes the 16-byte header for a block of the given method and length.
  static void WriteHeader(char* out, uint8_t method, uint32_t length);
  // Fails the call: output size 0, result false.
  bool Fail() {
    outputSize_ = 0;
    return false;
  }

  int level_;
  int outputSize_ = 0;
  clsBuffer output_;
  uint32_t maxOutput_ = 1u << 30;
};

// zlib blocks (method 2; also reads the older method 1).
class clsCompressLZ : public clsCompress {
 public:
  // The most bytes DecompressPieces hands over at once.
  static constexpr int kPieceSize = 1 << 16;

  explicit clsCompressLZ(int level = 9) : clsCompress(level) {}

  bool Compress(const tagCompressInput& input) override;
  bool Decompress(const tagCompressInput& input) override;

  // The uncompressed length a block claims in its header; -1 for a block
  // this compressor does not read. Nothing is restored.
  static long long ClaimedLength(const tagCompressInput& input);
  // Restores a block a piece at a time, for callers that must look at its
  // start before committing to it or that pass it on without holding it
  // whole: sink receives the restored bytes in order, at most kPieceSize
  // at a time, and returns false to stop. True when the whole block was
  // restored and taken; false when Decompress would fail on the block or
  // the sink stopped. Neither the output buffer nor Output() is touched.
  template <class Sink>
  bool DecompressPieces(const tagCompressInput& input, Sink&& sink) {
    return DecompressPieces(input, &CallSink<Sink>, &sink);
  }
  // The same for a block kept cut into several inputs (a long block stored
  // a piece at a time), which are never joined: next(input) fills in the
  // next input and returns false when there is none; its bytes stay valid
  // until next is called again. The header may lie across inputs. The
  // block is judged as Decompress would judge the inputs joined, its
  // length against its claim only once every input was seen.
  template <class Next, class Sink>
  bool DecompressInputs(Next&& next, Sink&& sink) {
    return DecompressInputs(&CallNext<Next>, &next, &CallSink<Sink>, &sink);
  }

 private:
  using tagPieceSink = bool (*)(void* context, const char* bytes, int count);
  using tagNextInput = bool (*)(void* context, tagCompressInput& input);
  template <class Sink>
  static bool CallSink(void* context, const char* bytes, int count) {
    return (*static_cast<std::remove_reference_t<Sink>*>(context))(bytes, count);
  }
  template <class Next>
  static bool CallNext(void* context, tagCompressInput& input) {
    return (*static_cast<std::remove_reference_t<Next>*>(context))(input);
  }
  bool DecompressPieces(const tagCompressInput& input, tagPieceSink sink, void* context);
  bool DecompressInputs(tagNextInput next, void* nextContext, tagPieceSink sink, void* context);
};

}  // namespace qarnbase
