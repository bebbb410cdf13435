// Feeds arbitrary bytes to the block readers: a damaged or hostile block must
// fail cleanly, never read outside itself or allocate what it claims, and get
// the same answer from every compressor. The same bytes, taken as plain data,
// must pack and restore unchanged by both methods.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QarnBase/compress.h"
#include "QarnBase/string.h"

using qarnbase::clsCompress;
using qarnbase::clsCompressLZ;
using qarnbase::clsString;

namespace {

std::string Result(const clsCompress& c) { return std::string(c.Output(), size_t(c.OutputSize())); }

// Restores a block on a fresh compressor and on one that keeps a large buffer
// from earlier work: the answers must agree.
void ReadBlock(const void* block, int n) {
  clsCompressLZ fresh(9);
  fresh.SetMaxOutput(64u << 20);
  // Kept over all inputs: its buffer only grows.
  static clsCompressLZ& used = *[] {
    auto* c = new clsCompressLZ(9);
    c->SetMaxOutput(64u << 20);
    const std::string big(300000, 'q');
    if (!c->Compress({big.data(), int(big.size())})) std::abort();
    const std::string packed = Result(*c);
    if (!c->Decompress({packed.data(), int(packed.size())})) std::abort();
    return c;
  }();
  const bool ok = fresh.Decompress({block, n});
  if (used.Decompress({block, n}) != ok) std::abort();
  if (!ok) {
    if (fresh.OutputSize() != 0) std::abort();
  } else {
    if (fresh.OutputSize() < 0 || Result(fresh) != Result(used)) std::abort();
    // Whatever restores must pack and restore to the same bytes.
    const std::string restored = Result(fresh);
    clsCompressLZ again(1);
    if (!again.Compress({restored.data(), int(restored.size())})) std::abort();
    clsCompressLZ back(9);
    if (!back.Decompress({again.Output(), again.OutputSize()}) || Result(back) != restored) std::abort();
  }

  clsCompress stored;
  if (stored.Decompress({block, n}) && stored.OutputSize() > n) std::abort();

  // The same block cut into inputs (their size taken from its last byte,
  // each copied to its own allocation): the same answer, the same bytes.
  const auto* bytes = static_cast<const char*>(block);
  const int cut = n > 0 ? 1 + static_cast<unsigned char>(bytes[n - 1]) % 23 : 1;
  int at = 0;
  std::string held, pieces;
  clsCompressLZ inputs(9);
  inputs.SetMaxOutput(64u << 20);
  const bool cutOk = inputs.DecompressInputs(
      [&](qarnbase::tagCompressInput& input) {
        if (at >= n) return false;
        held.assign(bytes + at, size_t(std::min(cut, n - at)));
        at += int(held.size());
        input = {held.data(), int(held.size())};
        return true;
      },
      [&](const char* piece, int count) {
        pieces.append(piece, size_t(count));
        return true;
      });
  if (cutOk != ok || (ok && pieces != Result(fresh))) std::abort();
}

// The input as data: both methods, the level taken from its size.
void PackData(const void* data, int n) {
  const std::string original(static_cast<const char*>(data), size_t(n));
  clsCompressLZ lz(n % 11 - 1);  // -1..9: out-of-range levels are clamped
  clsCompress stored;
  for (clsCompress* c : {static_cast<clsCompress*>(&lz), &stored}) {
    if (!c->Compress({data, n})) std::abort();
    const std::string block = Result(*c);
    if (!c->Decompress({block.data(), int(block.size())}) || Result(*c) != original) std::abort();
  }
  clsString text;
  text.Assign(n, static_cast<const char*>(data));
  const int length = text.Length();
  text.Compress(lz, /*onlyIfShorter=*/true);
  if (text.Length() > length) std::abort();
  if (text.Length() < length &&
      (!text.Decompress(lz) || std::string(text.c_str(), size_t(text.Length())) != original))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int n = static_cast<int>(size);

  // Exact-size copy so that reading past the block is caught.
  void* block = std::malloc(size ? size : 1);
  if (size) std::memcpy(block, data, size);
  ReadBlock(block, n);
  PackData(block, n);
  std::free(block);
  return 0;
}
