// Bitmaps, PNG and JPEG pictures and TPicture: files, streams, and hostile input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/tests/fixture.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/metafile.h"

namespace vcl {
namespace {

// A bitmap with four coloured quarters, large enough for JPEG blocks.
void Quarters(TBitmap& b, int w = 32, int h = 16) {
  // With the default 32 x 16 a quarter is 16 x 8 and covers whole 8 x 8 JPEG blocks. Odd sizes
  // also work, since the halves are rounded down and the right and lower parts take the rest: 7 x
  // 5 splits into 3 and 4 columns, 2 and 3 rows.
  b.SetSize(w, h);
  TCanvas& c = *b.Canvas();
  c.Brush()->SetColor(clRed);
  c.FillRect(TRect(0, 0, w / 2, h / 2));
  c.Brush()->SetColor(clLime);
  c.FillRect(TRect(w / 2, 0, w, h / 2));
  c.Brush()->SetColor(clBlue);
  c.FillRect(TRect(0, h / 2, w / 2, h));
  c.Brush()->SetColor(clBlack);
  c.FillRect(TRect(w / 2, h / 2, w, h));
}

bool SamePixels(TBitmap& a, TBitmap& b) {
  // Sizes are compared first, so the loops never ask either bitmap for a pixel outside it.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Canvas()->Pixel(x, y) != b.Canvas()->Pixel(x, y)) return false;
  return true;
}

// Adds the differences of the three channels: 0 for equal colours, 765 between black and white.
// JPEG tests need it because that format does not keep colours exactly.
int Distance(TColor a, TColor b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
         std::abs(GetBValue(a) - GetBValue(b));
}

// The first byte of entropy-coded data after the (single) scan header.
size_t ScanDataStart(const std::vector<uint8_t>& f) {
  // Starts after the two-byte start marker and looks for FF DA. The big-endian length behind that
  // marker counts its own two bytes, so i + 2 + length is the first byte after the header: a
  // marker at 600 with length 12 gives 614. Without a scan the file size is returned.
  for (size_t i = 2; i + 3 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0xDA) return i + 2 + ((f[i + 2] << 8) | f[i + 3]);
  return f.size();
}

// The JPEG with its frame header (SOF0) claiming width x height.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> f, int width, int height) {
  for (size_t i = 0; i + 8 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0xC0) {
      // After the marker come two bytes of length and one of precision, then height before width,
      // both big-endian. A side of 16384 is written as 40 00. The compressed data stays as it was,
      // so it no longer matches the size claimed.
      f[i + 5] = static_cast<uint8_t>(height >> 8);
      f[i + 6] = static_cast<uint8_t>(height);
      f[i + 7] = static_cast<uint8_t>(width >> 8);
      f[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  return f;
}

// Writes the lowest byte first, as BMP headers need: 54 in four bytes becomes 36 00 00 00. The
// vector must already reach to at + bytes, since nothing grows here.
void PutLe(std::vector<uint8_t>& f, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A whole 24-bit BMP of the given size, every pixel black.
std::vector<uint8_t> Bmp24OfSize(uint32_t width, uint32_t height) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 1 needs 3 bytes and takes 4, a width
  // of 7 needs 21 and takes 24.
  uint32_t row = (width * 3 + 3) & ~3u;
  // 54 is the file header of 14 bytes plus the info header of 40. The vector starts as zeros,
  // which makes the pixels black and leaves just the header fields to fill in. The cast keeps the
  // product from wrapping at 32 bits.
  std::vector<uint8_t> f(54 + static_cast<size_t>(row) * height);
  f[0] = 'B';
  f[1] = 'M';
  PutLe(f, 2, static_cast<uint32_t>(f.size()), 4);
  PutLe(f, 10, 54, 4);
  PutLe(f, 14, 40, 4);
  PutLe(f, 18, width, 4);
  PutLe(f, 22, height, 4);
  PutLe(f, 26, 1, 2);
  PutLe(f, 28, 24, 2);
  return f;
}

// The checksum PNG asks for, worked out bit by bit. 0 - (c & 1) is all ones when the lowest bit is
// set and zero otherwise, so the polynomial is applied exactly when a one is shifted out.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
  }
  return ~c;
}

// A PNG whose header (with a right checksum) claims width x height, 8-bit
// RGBA, followed by a few bytes of image data and the end chunk.
std::vector<uint8_t> PngOfSize(uint32_t width, uint32_t height) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: length, type, data, checksum. The length counts the data alone, while the
  // checksum covers type and data, which is why start is taken after the length has been written.
  auto chunk = [&](const char* type, std::vector<uint8_t> data) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(data.size() >> s));
    size_t start = f.size();
    f.insert(f.end(), type, type + 4);
    f.insert(f.end(), data.begin(), data.end());
    uint32_t crc = Crc32(f.data() + start, f.size() - start);
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(crc >> s));
  };
  std::vector<uint8_t> header;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<uint8_t>(v >> s));
  // 8 bits per channel, colour type 6 (RGBA), then the standard compression and filter methods and
  // no interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  chunk("IEND", {});
  return f;
}

std::vector<uint8_t> Bytes(TMemoryStream& m) {
  // Copies the whole stream from its beginning, wherever its position stands, so no rewind is
  // needed first.
  return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
}

TEST(TBitmap, NewPixelsAreWhiteAndResizeKeepsWhatFits) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  b.SetSize(3, 2);
  EXPECT_EQ(b.Canvas()->Pixel(2, 1), clWhite);
  b.Canvas()->SetPixel(1, 1, clRed);
  b.SetSize(5, 5);
  EXPECT_EQ(b.Canvas()->Pixel(1, 1), clRed);
  EXPECT_EQ(b.Canvas()->Pixel(4, 4), clWhite);
  // A refused size throws and leaves the bitmap as it was, 5 pixels wide.
  EXPECT_THROW(b.SetSize(40000, 10), EInvalidGraphicOperation);
  EXPECT_EQ(b.Width(), 5);
}

TEST(TBitmap, BmpRoundTripsInEveryWrittenFormat) {
  for (TPixelFormat f : {pfDevice, pf24bit, pf32bit}) {
    SCOPED_TRACE(static_cast<int>(f));
    TBitmap a;
    a.SetPixelFormat(f);
    Quarters(a, 7, 5);  // odd width: rows need padding
    TMemoryStream m;
    a.SaveToStream(m);
    EXPECT_EQ(m.Memory()[0], 'B');
    // Saving leaves the stream at its end, so it is rewound before the load.
    m.SetPosition(0);
    TBitmap b;
    b.LoadFromStream(m);
    EXPECT_TRUE(SamePixels(a, b));
  }
}

TEST(TBitmap, MonochromeScanLinesAreBitsAndSurviveAFile) {
  TBitmap a;
  a.SetSize(10, 2);
  a.SetPixelFormat(pf1bit);
  uint8_t* row = a.ScanLine(0);
  // The highest bit is the leftmost pixel, and a set bit is white. 0x0F is 00001111: pixels 0 to 3
  // black, 4 to 7 white.
  row[0] = 0x0F;  // first four pixels black, next four white
  row[1] = 0x40;  // pixel 9 white, pixel 8 black
  EXPECT_EQ(a.Canvas()->Pixel(0, 0), clBlack);
  EXPECT_EQ(a.Canvas()->Pixel(4, 0), clWhite);
  EXPECT_EQ(a.Canvas()->Pixel(8, 0), clBlack);
  EXPECT_EQ(a.Canvas()->Pixel(9, 0), clWhite);
  TMemoryStream m;
  a.SaveToStream(m);
  m.SetPosition(0);
  TBitmap b;
  b.LoadFromStream(m);
  EXPECT_EQ(b.PixelFormat(), pf1bit);
  EXPECT_EQ(b.ScanLine(0)[0], 0x0F);
  // Ten pixels use only the two highest bits of the second byte. The mask leaves out the other
  // six, which belong to no pixel.
  EXPECT_EQ(b.ScanLine(0)[1] & 0xC0, 0x40);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
}

TEST(TBitmap, ScanLineOf24BitRowsIsBlueGreenRed) {
  TBitmap a;
  a.SetPixelFormat(pf24bit);
  a.SetSize(2, 1);
  a.Canvas()->SetPixel(1, 0, RGB(1, 2, 3));
  uint8_t* p = a.ScanLine(0);
  // Pixel 1 begins at byte 3 and blue comes first, so RGB(1, 2, 3) reads 3, 2, 1.
  EXPECT_EQ(p[3], 3);
  EXPECT_EQ(p[4], 2);
  EXPECT_EQ(p[5], 1);
  // A write through the row pointer shows in the canvas: the pixel was white, and its blue channel
  // alone drops to 200.
  p[0] = 200;
  EXPECT_EQ(a.Canvas()->Pixel(0, 0), RGB(255, 255, 200));
}

TEST(TBitmap, CorruptBmpIsRejectedAndTheBitmapKept) {
  TBitmap good;
  Quarters(good, 4, 4);
  TMemoryStream m;
  good.SaveToStream(m);
  std::vector<uint8_t> file = Bytes(m);
  // Returns a copy of the valid file with some bytes replaced, so that a case has one fault and
  // the rejection can be put down to it. The offsets are those of the BMP headers: 10 is where the
  // pixel data starts, 14 the info header's size, 18 and 22 the sides, 28 the bits per pixel, 30
  // the compression.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = file;
    for (size_t i = 0; i < bytes.size(); ++i) f[at + i] = bytes[i];
    return f;
  };
  std::vector<std::vector<uint8_t>> cases = {
      {},                                                     // empty
      std::vector<uint8_t>(file.begin(), file.begin() + 20),  // header cut
      patched(0, {'X', 'M'}),                                 // magic
      patched(14, {99, 0, 0, 0}),                             // header size
      patched(18, {0, 0, 0, 0}),                              // width 0
      patched(18, {0xFF, 0xFF, 0, 0}),                        // width 65535: too wide
      patched(22, {0, 0, 0, 0x40}),                           // height 2^30
      patched(28, {7, 0}),                                    // 7 bits per pixel
      patched(30, {1, 0, 0, 0}),                              // RLE compression
      patched(10, {20, 0, 0, 0}),                             // pixel data inside the headers
      patched(10, {0xFF, 0xFF, 0, 0}),                        // pixel data past the end
      std::vector<uint8_t>(file.begin(), file.end() - 5),     // pixel data cut
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TMemoryStream in;
    if (!cases[i].empty()) in.WriteBuffer(cases[i].data(), static_cast<int>(cases[i].size()));
    in.SetPosition(0);
    TBitmap b;
    // The target starts with the same picture as good; after the failed load it must still match
    // it pixel for pixel.
    Quarters(b, 4, 4);
    EXPECT_THROW(b.LoadFromStream(in), EInvalidGraphic);
    EXPECT_TRUE(SamePixels(b, good));
  }
}

TEST(TBitmap, ReadsPalettedBottomUpAndTopDownFiles) {
  // 2 x 2, 8 bits per pixel, two palette entries (red, blue), top-down.
  // clang-format off
  std::vector<uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
                            40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 8, 0, 0, 0, 0, 0,
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 255, 0, 255, 0, 0, 0,  // palette: red, blue (B, G, R, x)
                            0, 1, 0, 0, 1, 1, 0, 0};     // rows padded to 4 bytes
  // clang-format on
  TMemoryStream m;
  m.WriteBuffer(f.data(), static_cast<int>(f.size()));
  m.SetPosition(0);
  TBitmap b;
  b.LoadFromStream(m);
  // The height is stored as -2, which marks the rows as top-down, and the pixel data starts at 62
  // = 14 + 40 + 8 bytes of palette. The upper row holds entries 0 and 1, the lower 1 and 1. Read
  // in the wrong order, the picture would have blue at 0, 0.
  EXPECT_EQ(b.Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(b.Canvas()->Pixel(1, 0), clBlue);
  EXPECT_EQ(b.Canvas()->Pixel(0, 1), clBlue);
}

TEST(TJPEGImage, RoundTripKeepsSizeAndColours) {
  TBitmap src;
  Quarters(src);
  TJPEGImage jpg;
  jpg.SetCompressionQuality(90);
  jpg.Assign(src);
  EXPECT_EQ(jpg.Width(), 32);
  EXPECT_EQ(jpg.Height(), 16);
  TMemoryStream m;
  jpg.SaveToStream(m);
  EXPECT_EQ(m.Memory()[0], 0xFF);
  EXPECT_EQ(m.Memory()[1], 0xD8);
  m.SetPosition(0);
  TJPEGImage back;
  back.LoadFromStream(m);
  TBitmap out;
  out.Assign(back);
  ASSERT_EQ(out.Width(), 32);
  // The points lie inside the quarters, away from the borders where JPEG mixes neighbouring
  // colours. 40 is the allowed sum over three channels.
  EXPECT_LT(Distance(out.Canvas()->Pixel(3, 3), clRed), 40);
  EXPECT_LT(Distance(out.Canvas()->Pixel(28, 3), clLime), 40);
  EXPECT_LT(Distance(out.Canvas()->Pixel(3, 12), clBlue), 40);
  EXPECT_LT(Distance(out.Canvas()->Pixel(28, 12), clBlack), 40);
}

TEST(TJPEGImage, QualityChangesTheSize) {
  TBitmap src;
  src.SetSize(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src.Canvas()->SetPixel(x, y, RGB(x * 4, y * 4, (x * y) & 255));
  auto size = [&](int q) {
    TJPEGImage j;
    j.SetCompressionQuality(q);
    j.Assign(src);
    TMemoryStream m;
    j.SaveToStream(m);
    return m.Size();
  };
  EXPECT_LT(size(10), size(95));
}

TEST(TJPEGImage, CorruptDataIsAnExceptionAndKeepsThePicture) {
  TBitmap src;
  Quarters(src);
  TJPEGImage jpg;
  jpg.Assign(src);
  TMemoryStream m;
  jpg.SaveToStream(m);
  std::vector<uint8_t> file = Bytes(m);
  std::vector<uint8_t> garbage = file;
  // Changes one byte in seven from offset 20 on. The opening bytes stay, so the data still starts
  // like a JPEG.
  for (size_t i = 20; i < garbage.size(); i += 7) garbage[i] ^= 0x5A;
  // libjpeg only warns about these and fills what it cannot read with grey.
  const size_t scan = ScanDataStart(file);
  // Keeps the headers and four bytes of the scan, then closes with a proper end marker: the data
  // runs out though the file looks finished.
  std::vector<uint8_t> cutScan(file.begin(), file.begin() + static_cast<long>(scan) + 4);
  cutScan.insert(cutScan.end(), {0xFF, 0xD9});
  // Takes off the end marker, adds 16 surplus bytes and puts the marker back, so the picture
  // itself is complete and only the surplus is wrong.
  std::vector<uint8_t> extraneous(file.begin(), file.end() - 2);
  extraneous.insert(extraneous.end(), 16, 0x55);
  extraneous.insert(extraneous.end(), {0xFF, 0xD9});
  std::vector<uint8_t> badCode = file;
  for (size_t i = 0; i < 8; i += 2) {
    badCode[scan + i] = 0xFF;  // a stuffed 0xFF: eight one bits, no code is that long
    badCode[scan + i + 1] = 0x00;
  }
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {0xFF, 0xD8},
      std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2),  // truncated
      garbage,
      {'B', 'M', 0, 0},
      cutScan,     // premature end of data segment
      extraneous,  // extraneous bytes before a marker
      badCode,     // bad Huffman code
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TMemoryStream in;
    if (!cases[i].empty()) in.WriteBuffer(cases[i].data(), static_cast<int>(cases[i].size()));
    in.SetPosition(0);
    TJPEGImage j;
    j.Assign(src);
    // Data that libjpeg merely warns about must also end in EJPEG, and the picture assigned before
    // must survive the failure.
    EXPECT_THROW(j.LoadFromStream(in), EJPEG);
    EXPECT_EQ(j.Width(), 32);
  }
}

TEST(TJPEGImage, HugeDimensionsAreRefusedBeforeAllocating) {
  TBitmap src;
  Quarters(src);
  TJPEGImage jpg;
  jpg.Assign(src);
  TMemoryStream m;
  jpg.SaveToStream(m);
  std::vector<uint8_t> f = Bytes(m);
  // Patch the frame header (SOF0) to 65000 x 65000.
  for (size_t i = 0; i + 8 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0xC0) {
      // FD E8 is 65000, for the height and then for the width. The size must be refused on the
      // header's word alone.
      f[i + 5] = 0xFD;
      f[i + 6] = 0xE8;
      f[i + 7] = 0xFD;
      f[i + 8] = 0xE8;
      break;
    }
  TMemoryStream in;
  in.WriteBuffer(f.data(), static_cast<int>(f.size()));
  in.SetPosition(0);
  TJPEGImage j;
  EXPECT_THROW(j.LoadFromStream(in), EJPEG);
}

// A header that claims more than the data holds must cost no more than the
// rows the data reaches: no zero-filled gigabyte before the failure.
TEST(TJPEGImage, ShortDataUnderAHugeHeaderFailsCheaply) {
  TBitmap src;
  Quarters(src);
  TJPEGImage jpg;
  jpg.Assign(src);
  TMemoryStream m;
  jpg.SaveToStream(m);
  rusage before{};
  // ru_maxrss is the highest memory use the process has reached so far, in kilobytes on Linux, so
  // the difference taken at the end is the growth of that peak during the two loads.
  getrusage(RUSAGE_SELF, &before);
  struct Case {
    int width, height;
    bool truncate;
  };
  // At 4 bytes a pixel, 16384 x 16384 would take 1 GiB, against the 64 MiB allowed below. Both
  // cases carry the data of a 32 x 16 picture; the second also loses its last 40 bytes, the end
  // marker among them.
  for (Case c : {Case{16384, 16384, false}, Case{16384, 16384, true}}) {
    SCOPED_TRACE(c.width);
    std::vector<uint8_t> f = WithFrameSize(Bytes(m), c.width, c.height);
    if (c.truncate) f.resize(f.size() - 40);
    TMemoryStream in;
    in.WriteBuffer(f.data(), static_cast<int>(f.size()));
    in.SetPosition(0);
    TJPEGImage j;
    EXPECT_THROW(j.LoadFromStream(in), EJPEG);
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

// Each file is whole and well formed but for its size; cairo's side limit
// is 32767, and PNG's size is refused from the header, before decoding.
TEST(TBitmap, PicturesLargerThanABitmapAreInvalidFiles) {
  struct Case {
    bool png;
    uint32_t width, height;
    const char* message;
  };
  // 32767 x 16383 is refused although both sides are within the limit: the total of about 537
  // million pixels is too large. A side of 0 gets a different message, as a file that is not valid
  // rather than one too big.
  const Case cases[] = {
      {false, 32768, 1, "Bitmap image is not valid"}, {false, 1, 32768, "Bitmap image is not valid"},
      {true, 32767, 16383, "PNG image too large"},    {true, 32768, 1, "PNG image too large"},
      {true, 1, 32768, "PNG image too large"},        {true, 0, 1, "PNG image is not valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<uint8_t> f = c.png ? PngOfSize(c.width, c.height) : Bmp24OfSize(c.width, c.height);
    TMemoryStream in;
    in.WriteBuffer(f.data(), static_cast<int>(f.size()));
    in.SetPosition(0);
    TBitmap b;
    try {
      if (c.png)
        b.LoadFromPngStream(in);
      else
        b.LoadFromStream(in);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message, c.message);
    }
    // A refused file leaves the new bitmap empty, with no partial picture in it.
    EXPECT_TRUE(b.Empty());
  }
  // A whole JPEG one pixel wider (or taller) than a bitmap: the same blocks
  // as 32767.
  for (const auto& [width, height] : {std::pair{32767, 8}, std::pair{8, 32767}}) {
    TBitmap large;
    large.SetSize(width, height);
    TJPEGImage jpg;
    jpg.Assign(large);
    TMemoryStream m;
    jpg.SaveToStream(m);
    // The comparison adds 1 to the long side alone: 32767 becomes 32768 and 8 stays 8. Both
    // lengths need 4096 blocks of 8 pixels, so the compressed data still fits the changed header
    // and the size is the only reason to refuse it.
    std::vector<uint8_t> f = WithFrameSize(Bytes(m), width + (width > 8), height + (height > 8));
    TMemoryStream in;
    in.WriteBuffer(f.data(), static_cast<int>(f.size()));
    in.SetPosition(0);
    EXPECT_THROW(jpg.LoadFromStream(in), EJPEG) << width;
    // The failed load went into the image that wrote the file, and it keeps its former size.
    EXPECT_EQ(jpg.Width(), width);
  }
}

// A side of exactly 32767 pixels is a bitmap's own, in every file form,
// wide or tall; a bitmap one pixel larger cannot be made.
TEST(TBitmap, PicturesOfTheLargestSideLoadInEveryForm) {
  for (const auto& [width, height] : {std::pair{32767, 1}, std::pair{1, 32767}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TBitmap src;
    src.SetSize(width, height);
    TPngImage png;
    png.Assign(src);
    TJPEGImage jpg;
    jpg.Assign(src);
    TBitmap readBmp;
    TPngImage readPng;
    TJPEGImage readJpg;
    // Pairs a written picture with an empty one of the same kind, so the three forms go through
    // one loop by way of TGraphic.
    const std::pair<TGraphic*, TGraphic*> forms[] = {{&src, &readBmp}, {&png, &readPng}, {&jpg, &readJpg}};
    for (const auto& [written, read] : forms) {
      TMemoryStream m;
      written->SaveToStream(m);
      m.SetPosition(0);
      read->LoadFromStream(m);
      EXPECT_EQ(read->Width(), width);
      EXPECT_EQ(read->Height(), height);
    }
    // Refused for its size, before any memory is asked for.
    TBitmap over;
    // Grows only the long side: 32767 x 1 becomes 32768 x 1, and 1 x 32767 becomes 1 x 32768.
    const int overWidth = width + (width > 1), overHeight = height + (height > 1);
    try {
      over.SetSize(overWidth, overHeight);
      ADD_FAILURE() << "made";
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_EQ(e.Message,
                "Bitmap too large (" + std::to_string(overWidth) + " x " + std::to_string(overHeight) + ")");
    }
    EXPECT_TRUE(over.Empty());
  }
}

class PictureFiles : public ::testing::Test {
 protected:
  AnsiString Path(const char* name) { return AnsiString(dir.Path(name)); }
  qarntext::test::TempDir dir{"vcl_picture"};
};

TEST_F(PictureFiles, PictureLoadsByExtension) {
  TBitmap src;
  Quarters(src);
  src.SaveToFile(Path("a.bmp"));
  TJPEGImage j;
  j.Assign(src);
  // The capital letters are deliberate: the kind must be found whatever the case of the extension.
  j.SaveToFile(Path("b.JPG"));
  TPngImage png;
  png.Assign(src);
  png.SaveToFile(Path("c.png"));

  TPicture p;
  p.LoadFromFile(Path("a.bmp"));
  EXPECT_TRUE(dynamic_cast<TBitmap*>(p.Graphic()));
  p.LoadFromFile(Path("b.JPG"));
  EXPECT_TRUE(dynamic_cast<TJPEGImage*>(p.Graphic()));
  EXPECT_EQ(p.Width(), 32);
  p.LoadFromFile(Path("c.png"));
  ASSERT_TRUE(dynamic_cast<TPngImage*>(p.Graphic()));
  // PNG loses nothing, so the pixels must match exactly, unlike those of the JPEG.
  EXPECT_TRUE(SamePixels(*p.Bitmap(), src));
  // Neither d.gif nor missing.bmp exists, yet the errors differ: an unknown extension is refused
  // before the file is looked for, while a known one fails on opening.
  EXPECT_THROW(p.LoadFromFile(Path("d.gif")), EInvalidGraphic);
  EXPECT_THROW(p.LoadFromFile(Path("missing.bmp")), EFOpenError);
  // The two failed loads leave the PNG picture in place.
  EXPECT_EQ(p.Width(), 32);
}

// Each kind is found by its first bytes, and a copy keeps the kind: a PNG
// image is also a bitmap, so the order of the kinds is part of the test.
TEST(TPicture, StreamsAreReadByTheirFirstBytesAndCopiesKeepTheKind) {
  TBitmap src;
  Quarters(src);
  TJPEGImage jpg;
  jpg.Assign(src);
  TPngImage png;
  png.Assign(src);
  struct Case {
    TGraphic* graphic;
    // Judges the kind by dynamic_cast. The bitmap's test must also rule out TPngImage, since a PNG
    // image passes as a TBitmap too.
    bool (*isKind)(TGraphic*);
  };
  const Case cases[] = {
      {&src, [](TGraphic* g) { return dynamic_cast<TBitmap*>(g) && !dynamic_cast<TPngImage*>(g); }},
      {&jpg, [](TGraphic* g) { return dynamic_cast<TJPEGImage*>(g) != nullptr; }},
      {&png, [](TGraphic* g) { return dynamic_cast<TPngImage*>(g) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphic->ClassName().c_str());
    TMemoryStream m;
    c.graphic->SaveToStream(m);
    m.SetPosition(0);
    TPicture p;
    p.LoadFromStream(m);
    EXPECT_TRUE(c.isKind(p.Graphic()));
    EXPECT_EQ(p.Width(), 32);
    TPicture copy;
    copy.SetGraphic(c.graphic);
    EXPECT_TRUE(c.isKind(copy.Graphic()));
  }
  TPicture p;
  p.SetGraphic(&src);
  // An unknown signature, a first byte that could begin a BMP but stops there, and no data at all:
  // none of them names a kind, and the picture set before stays.
  for (const char* head : {"GIF89a", "B", ""}) {
    TMemoryStream m;
    m.WriteBuffer(head, static_cast<int>(std::strlen(head)));
    m.SetPosition(0);
    EXPECT_THROW(p.LoadFromStream(m), EInvalidGraphic);
  }
  EXPECT_EQ(p.Width(), 32);
}

TEST(TPicture, AMetafileStaysAMetafileAndMetafileReplacesOtherKinds) {
  TMetafile drawing;
  drawing.SetWidth(40);
  drawing.SetHeight(20);
  drawing.SetMMWidth(1234);
  { TMetafileCanvas(&drawing, nullptr).FillRect(TRect(0, 0, 40, 20)); }
  TPicture p;
  p.SetGraphic(&drawing);
  // The picture holds a metafile of its own; the size in hundredths of a millimetre, set by hand
  // above, and the recorded drawing must both have come across.
  auto* copy = dynamic_cast<TMetafile*>(p.Graphic());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->MMWidth(), 1234);
  EXPECT_FALSE(copy->Empty());
  EXPECT_EQ(p.Metafile(), copy) << "a metafile is handed out as it is";

  TBitmap bitmap;
  bitmap.SetSize(8, 8);
  p.SetGraphic(&bitmap);
  // Asking for the metafile changes the picture: the bitmap it held is given up for a new, empty
  // metafile, which is then what Graphic returns. Code that merely wants to know the kind should
  // look at Graphic instead.
  TMetafile* fresh = p.Metafile();
  EXPECT_TRUE(fresh->Empty()) << "any other kind is replaced by an empty metafile";
  EXPECT_EQ(p.Graphic(), fresh);
}

}  // namespace
}  // namespace vcl
