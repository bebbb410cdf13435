// The rows of a lesson as the player reads them: captions, and pictures
// held to what their own header says they can need before they unpack.
#include "app/lesson_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The largest picture the drawing layer decodes; a header naming a larger
// one belongs to no picture the player could show.
constexpr uint64_t kMaxSide = 32767;
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Room for what surrounds the coded picture: markers, tables, comments,
// a colour profile; a BMP's headers, masks and palette. The start of a
// block is unpacked this far to find the picture's header.
constexpr size_t kHeadBytes = size_t(1) << 20;

// A JPEG 8 x 8 block of any precision, coded by Huffman or arithmetic
// coding, in one scan or refined over several, with every 0xFF byte
// stuffed: well under this many bytes.
constexpr uint64_t kJpegBlockBytes = 1024;

// What a frame header may ask of a decoder: grey, colour or four-ink
// pictures, and the most blocks one unit of an interleaved picture holds.
constexpr unsigned kJpegMaxComponents = 4;
constexpr unsigned kJpegMaxUnitBlocks = 10;

bool FitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

uint32_t Be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

bool ShowableSize(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// A frame header (SOF0 to SOF15 but DHT, JPG and DAC) in the markers that
// follow the start of image: the blocks of every component, at the most
// bytes a block can take.
uint64_t JpegBound(const unsigned char* p, size_t n) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return 0;
  size_t i = 2;
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return 0;
    const unsigned marker = p[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      i += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 0;  // scan or end before the frame
    const size_t length = Be16(p + i + 2);
    if (length < 2) return 0;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!frame) {
      i += 2 + length;
      continue;
    }
    const unsigned char* f = p + i + 4;
    if (i + 2 + length > n || length < 8) return 0;
    const uint64_t height = Be16(f + 1), width = Be16(f + 3);
    const unsigned components = f[5];
    if (!ShowableSize(width, height) || components == 0 || components > kJpegMaxComponents ||
        length < 8 + 3 * size_t(components))
      return 0;
    // Sampling factors are 1 to 4, and a unit of the picture (one of each
    // component's blocks per factor) holds at most 10 blocks: a header
    // outside that is no picture a decoder reads.
    unsigned hMax = 1, vMax = 1, unitBlocks = 0;
    for (unsigned c = 0; c < components; ++c) {
      const unsigned h = f[7 + 3 * c] >> 4, v = f[7 + 3 * c] & 15;
      if (h < 1 || h > 4 || v < 1 || v > 4) return 0;
      hMax = std::max(hMax, h);
      vMax = std::max(vMax, v);
      unitBlocks += h * v;
    }
    if (components > 1 && unitBlocks > kJpegMaxUnitBlocks) return 0;
    const uint64_t mcuColumns = (width + 8 * hMax - 1) / (8 * hMax);
    const uint64_t mcuRows = (height + 8 * vMax - 1) / (8 * vMax);
    return kHeadBytes + mcuColumns * mcuRows * unitBlocks * kJpegBlockBytes;
  }
  return 0;
}

// The file header and an info header of a size the drawing layer reads,
// then the rows of pixels, each padded to four bytes.
uint64_t BmpBound(const unsigned char* p, size_t n) {
  if (n < 18 || p[0] != 'B' || p[1] != 'M') return 0;
  const uint32_t headerSize = Le32(p + 14);
  uint64_t width = 0, height = 0, bits = 0;
  if (headerSize == 12 && n >= 26) {
    width = uint64_t(int16_t(Le16(p + 18)) < 0 ? 0 : Le16(p + 18));
    const int16_t h = int16_t(Le16(p + 20));
    height = uint64_t(h < 0 ? -int32_t(h) : h);
    bits = Le16(p + 24);
  } else if (headerSize >= 40 && headerSize <= 124 && n >= 30) {
    const int32_t w = int32_t(Le32(p + 18)), h = int32_t(Le32(p + 22));
    width = w < 0 ? 0 : uint64_t(w);
    height = h < 0 ? uint64_t(0) - uint64_t(int64_t(h)) : uint64_t(h);
    bits = Le16(p + 28);
  } else {
    return 0;
  }
  if (!ShowableSize(width, height) || bits == 0 || bits > 32) return 0;
  const uint64_t stride = (width * bits + 31) / 32 * 4;
  return kHeadBytes + stride * height;
}

}  // namespace

bool LessonCaption(int x, int y, int w, int h, int txtStart, int txtTicks, tagLessonCaption& caption) {
  const long long right = static_cast<long long>(x) + w, bottom = static_cast<long long>(y) + h;
  const long long to = static_cast<long long>(txtStart) + txtTicks;
  if (!FitsInt(right) || !FitsInt(bottom) || !FitsInt(to)) return false;
  caption.left = x;
  caption.top = y;
  caption.right = static_cast<int>(right);
  caption.bottom = static_cast<int>(bottom);
  caption.from = txtStart;
  caption.to = static_cast<int>(to);
  return true;
}

uint64_t LessonPictureBound(bool bmp, const unsigned char* head, size_t length) {
  if (!head) return 0;
  return bmp ? BmpBound(head, length) : JpegBound(head, length);
}

namespace lesson_rows_detail {

bool UnpackPicture(const qarnbase::clsString& block, bool bmp, uint64_t maxBytes, tagRoom room, void* context,
                   size_t& size) {
  size = 0;
  const qarnbase::tagCompressInput input{block.Data(), block.Length()};
  const long long claimed = qarnbase::clsCompressLZ::ClaimedLength(input);
  if (claimed <= 0 || static_cast<uint64_t>(claimed) > maxBytes) return false;
  // The start of the picture, until its header can be judged; then the
  // room for the whole, which the rest goes to directly.
  const size_t headWanted = std::min(kHeadBytes, static_cast<size_t>(claimed));
  std::vector<char> head;
  char* out = nullptr;
  size_t capacity = 0;
  auto admit = [&]() {
    const uint64_t bound =
        LessonPictureBound(bmp, reinterpret_cast<const unsigned char*>(head.data()), head.size());
    if (bound == 0 || static_cast<uint64_t>(claimed) > bound) return false;
    // As much as the block may restore to: its claim, or what came already.
    capacity = std::max(static_cast<size_t>(claimed) + 64, head.size());
    out = room(context, capacity);
    if (!out) return false;
    std::memcpy(out, head.data(), head.size());
    size = head.size();
    head = std::vector<char>();
    return true;
  };
  qarnbase::clsCompressLZ lz;
  const bool whole = lz.DecompressPieces(input, [&](const char* bytes, int count) {
    if (out) {
      if (size + static_cast<size_t>(count) > capacity) return false;
      std::memcpy(out + size, bytes, static_cast<size_t>(count));
      size += static_cast<size_t>(count);
      return true;
    }
    head.insert(head.end(), bytes, bytes + count);
    return head.size() < headWanted || admit();
  });
  if (!whole) return false;
  // A block that restored to less than its claim has no room yet.
  return out != nullptr || (!head.empty() && admit());
}

}  // namespace lesson_rows_detail
