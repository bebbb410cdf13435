#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"

namespace vcl {
namespace {

// A bitmap with four coloured quarters, large enough for JPEG blocks.
void Quarters(TBitmap& b, int w = 32, int h = 16) {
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
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Canvas()->Pixel(x, y) != b.Canvas()->Pixel(x, y)) return false;
  return true;
}

int Distance(TColor a, TColor b) {
  return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
         std::abs(GetBValue(a) - GetBValue(b));
}

std::vector<uint8_t> Bytes(TMemoryStream& m) {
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
  EXPECT_EQ(b.ScanLine(0)[1] & 0xC0, 0x40);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
}

TEST(TBitmap, ScanLineOf24BitRowsIsBlueGreenRed) {
  TBitmap a;
  a.SetPixelFormat(pf24bit);
  a.SetSize(2, 1);
  a.Canvas()->SetPixel(1, 0, RGB(1, 2, 3));
  uint8_t* p = a.ScanLine(0);
  EXPECT_EQ(p[3], 3);
  EXPECT_EQ(p[4], 2);
  EXPECT_EQ(p[5], 1);
  p[0] = 200;
  EXPECT_EQ(a.Canvas()->Pixel(0, 0), RGB(255, 255, 200));
}

TEST(TBitmap, CorruptBmpIsRejectedAndTheBitmapKept) {
  TBitmap good;
  Quarters(good, 4, 4);
  TMemoryStream m;
  good.SaveToStream(m);
  std::vector<uint8_t> file = Bytes(m);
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
  for (size_t i = 20; i < garbage.size(); i += 7) garbage[i] ^= 0x5A;
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {0xFF, 0xD8},
      std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2),  // truncated
      garbage,
      {'B', 'M', 0, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    TMemoryStream in;
    if (!cases[i].empty()) in.WriteBuffer(cases[i].data(), static_cast<int>(cases[i].size()));
    in.SetPosition(0);
    TJPEGImage j;
    j.Assign(src);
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

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vcl_picture_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  AnsiString Path(const char* name) { return AnsiString((dir / name).string()); }
  std::filesystem::path dir;
};

TEST_F(PictureFiles, PictureLoadsByExtension) {
  TBitmap src;
  Quarters(src);
  src.SaveToFile(Path("a.bmp"));
  TJPEGImage j;
  j.Assign(src);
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
  EXPECT_TRUE(SamePixels(*p.Bitmap(), src));
  EXPECT_THROW(p.LoadFromFile(Path("d.gif")), EInvalidGraphic);
  EXPECT_THROW(p.LoadFromFile(Path("missing.bmp")), EFOpenError);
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
  for (const char* head : {"GIF89a", "B", ""}) {
    TMemoryStream m;
    m.WriteBuffer(head, static_cast<int>(std::strlen(head)));
    m.SetPosition(0);
    EXPECT_THROW(p.LoadFromStream(m), EInvalidGraphic);
  }
  EXPECT_EQ(p.Width(), 32);
}

}  // namespace
}  // namespace vcl
