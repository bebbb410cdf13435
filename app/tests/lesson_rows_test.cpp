// The rows of a lesson as the player reads them: captions that must fit in
// 32 bits, pictures held to their own header's size before they unpack,
// sounds held to a limit.
#include "app/lesson_rows.h"

#include <climits>
#include <string>
#include <vector>

#include "app/tests/kestro_support.h"

namespace qarnapp::test {
namespace {

using qarnbase::clsString;

clsString Packed(const std::string& bytes) {
  clsString s;
  s.Assign(static_cast<int>(bytes.size()), bytes.data(), 0);
  return s.Compress();
}

const unsigned char* Head(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

std::string BmpOf(int width, int height) {
  vcl::TBitmap bitmap;
  bitmap.SetSize(width, height);
  vcl::TMemoryStream stream;
  bitmap.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(LessonRows, CaptionSumsMustFitIn32Bits) {
  struct Case {
    int x, y, w, h, start, ticks;
    bool ok;
  };
  const Case cases[] = {
      {10, 10, 300, 60, 0, 5000, true}, {INT_MAX - 1, 0, 1, 0, INT_MAX - 1, 1, true},
      {INT_MAX, 0, 1, 0, 0, 0, false},  {0, INT_MAX, 0, 1, 0, 0, false},
      {0, 0, 0, 0, INT_MAX, 1, false},  {INT_MIN, 0, -1, 0, 0, 0, false},
      {0, 0, 0, 0, INT_MIN, -1, false}, {-5, -5, 10, 10, -100, 50, true},
  };
  for (const Case& c : cases) {
    tagLessonCaption caption;
    caption.left = 7;
    EXPECT_EQ(LessonCaption(c.x, c.y, c.w, c.h, c.start, c.ticks, caption), c.ok) << c.x << " " << c.start;
    if (!c.ok) {
      EXPECT_EQ(caption.left, 7) << "a refused row changes nothing";
      continue;
    }
    EXPECT_EQ(caption.right, c.x + c.w);
    EXPECT_EQ(caption.bottom, c.y + c.h);
    EXPECT_EQ(caption.to, c.start + c.ticks);
  }
}

TEST(LessonRows, PicturesAreBoundByTheSizeTheirHeaderGives) {
  const std::string jpeg = JpegOf(80, 60, vcl::clRed), big = JpegOf(800, 600, vcl::clRed);
  const std::string bmp = BmpOf(40, 30);
  EXPECT_GE(LessonPictureBound(false, Head(jpeg), jpeg.size()), jpeg.size());
  EXPECT_LT(LessonPictureBound(false, Head(jpeg), jpeg.size()),
            LessonPictureBound(false, Head(big), big.size()));
  EXPECT_LT(LessonPictureBound(false, Head(big), big.size()), uint64_t(64) << 20);
  EXPECT_GE(LessonPictureBound(true, Head(bmp), bmp.size()), bmp.size());
  EXPECT_LT(LessonPictureBound(true, Head(bmp), bmp.size()), uint64_t(2) << 20);

  // No header of the row's kind, a header cut short, a size the player
  // cannot show: no picture at all.
  std::string huge = bmp;
  huge[18] = huge[19] = huge[22] = huge[23] = 0;
  huge[20] = huge[24] = 1;  // 65536 x 65536
  std::string wide = jpeg;
  for (size_t i = 2; i + 9 < wide.size(); ++i)
    if (uint8_t(wide[i]) == 0xFF && uint8_t(wide[i + 1]) == 0xC0) wide[i + 7] = char(0x90);  // 36944 wide
  const std::string zeros(4096, '\0');
  struct Case {
    bool bmp;
    std::string head;
  };
  for (const Case& c : {Case{false, zeros}, Case{true, zeros}, Case{true, jpeg}, Case{false, bmp},
                        Case{false, jpeg.substr(0, 20)}, Case{true, bmp.substr(0, 20)}, Case{true, huge},
                        Case{false, wide}, Case{false, ""}})
    EXPECT_EQ(LessonPictureBound(c.bmp, Head(c.head), c.head.size()), 0u) << c.head.size();
}

TEST(LessonRows, PicturesPastTheirBoundAskForNoRoom) {
  const std::string jpeg = JpegOf(80, 60, vcl::clBlue);
  const std::string padded = jpeg + std::string(8u << 20, '\0');
  struct Case {
    std::string name;
    clsString block;
    bool ok;
  };
  clsString understated = Packed(jpeg);
  understated.Data()[8] = 10;
  understated.Data()[9] = understated.Data()[10] = understated.Data()[11] = 0;
  const Case cases[] = {
      {"picture", Packed(jpeg), true},
      {"zeros", Packed(std::string(8u << 20, '\0')), false},
      {"picture and zeros", Packed(padded), false},
      {"not packed", clsString(jpeg.c_str()), false},
      {"understated", understated, false},
  };
  for (const Case& c : cases) {
    std::vector<char> room;
    size_t asked = 0, size = 0;
    const bool ok = UnpackLessonPicture(
        c.block, false,
        [&](size_t n) {
          asked = n;
          room.resize(n);
          return room.data();
        },
        size);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::string(room.data(), size), jpeg);
      EXPECT_LE(asked, jpeg.size() + 64);
    } else {
      EXPECT_LE(asked, jpeg.size() + 64) << c.name << ": nothing beyond the picture is held";
    }
  }
  // Room refused: no picture.
  size_t size = 0;
  EXPECT_FALSE(UnpackLessonPicture(
      Packed(jpeg), false, [](size_t) -> char* { return nullptr; }, size));
}

TEST(LessonRows, SoundsPastTheLimitReachNothing) {
  const std::string sound(3u << 20, 'w');
  const clsString block = Packed(sound);
  std::string heard;
  auto sink = [&](const char* bytes, int n) {
    heard.append(bytes, static_cast<size_t>(n));
    return true;
  };
  EXPECT_FALSE(UnpackLessonSound(block, sound.size() - 1, sink));
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(UnpackLessonSound(block, sound.size(), sink));
  EXPECT_EQ(heard, sound);
  EXPECT_FALSE(UnpackLessonSound(block, sound.size(), [](const char*, int) { return false; }));
  EXPECT_FALSE(UnpackLessonSound(clsString("plain"), sound.size(), sink));
}

}  // namespace
}  // namespace qarnapp::test
