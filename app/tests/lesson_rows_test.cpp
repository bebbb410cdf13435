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

// A JPEG start and frame header: width x height, one sampling byte
// (horizontal << 4 | vertical) per component.
std::string FrameHeader(int width, int height, const std::vector<int>& sampling) {
  std::string h = "\xFF\xD8\xFF\xC0";
  const size_t length = 8 + 3 * sampling.size();
  for (const int byte : {int(length >> 8), int(length & 255), 8, height >> 8, height & 255, width >> 8,
                         width & 255, int(sampling.size())})
    h.push_back(char(byte));
  for (size_t c = 0; c < sampling.size(); ++c)
    for (const int byte : {int(c + 1), sampling[c], 0}) h.push_back(char(byte));
  return h;
}

// A side of 32767 pixels is a picture the player can show, one more is not,
// wide or tall, from a JPEG's frame header or a BMP's info header.
TEST(LessonRows, TheLargestSideIsShownAndOneMoreIsNot) {
  const auto bound = [](bool bmp, const std::string& h) {
    return LessonPictureBound(bmp, Head(h), h.size());
  };
  const auto bmpOf = [](int width, int height) {
    std::string h = BmpOf(1, 1);
    for (int i = 0; i < 4; ++i) {
      h[18 + i] = char(uint32_t(width) >> (8 * i));
      h[22 + i] = char(uint32_t(height) >> (8 * i));
    }
    return h;
  };
  for (const auto& [width, height] : {std::pair{32767, 1}, std::pair{1, 32767}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    EXPECT_GT(bound(false, FrameHeader(width, height, {0x11})), 0u);
    EXPECT_GT(bound(true, bmpOf(width, height)), 0u);
    const int widthOver = width + (width > 1), heightOver = height + (height > 1);
    EXPECT_EQ(bound(false, FrameHeader(widthOver, heightOver, {0x11})), 0u);
    EXPECT_EQ(bound(true, bmpOf(widthOver, heightOver)), 0u);
  }
}

// The bound follows the blocks the header really needs: the components a
// decoder shows (1 to 4), sampling of 1 to 4, at most 10 blocks a unit.
TEST(LessonRows, JpegBoundFollowsTheBlocksTheHeaderNeeds) {
  const auto bound = [](const std::string& h) { return LessonPictureBound(false, Head(h), h.size()); };
  const uint64_t grey = bound(FrameHeader(800, 600, {0x11}));
  const uint64_t colour = bound(FrameHeader(800, 600, {0x11, 0x11, 0x11}));
  const uint64_t halved = bound(FrameHeader(800, 600, {0x22, 0x11, 0x11}));  // 6 blocks a 16 x 16 unit
  ASSERT_GT(grey, 100u * 75 * 1024);
  // The same room for what surrounds the blocks, then a block each: 100 x
  // 75 grey, three times as many in colour, 50 x 38 units of 6 with the
  // colour sampled at half.
  const uint64_t head = grey - 100 * 75 * 1024;
  EXPECT_EQ(colour, head + 3 * 100 * 75 * 1024);
  EXPECT_EQ(halved, head + 50 * 38 * 6 * 1024);
  const std::vector<int> five(5, 0x11), fifteen{0xFF, 0x11, 0x11};
  for (const auto& sampling : {five, fifteen, std::vector<int>{0x01}, std::vector<int>{0x50},
                               std::vector<int>{0x44, 0x11, 0x11}})  // 18 blocks a unit
    EXPECT_EQ(bound(FrameHeader(800, 600, sampling)), 0u) << sampling.size() << " " << sampling[0];
  EXPECT_GT(bound(FrameHeader(800, 600, {0x22, 0x21, 0x12, 0x11})), 0u);  // 4 + 2 + 2 + 1 blocks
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
  // A picture past the row's limit asks for no room either.
  size_t asked = 0, size = 0;
  std::vector<char> held(jpeg.size() + 64);
  EXPECT_FALSE(UnpackLessonPicture(
      Packed(jpeg), false,
      [&](size_t n) {
        asked = n;
        return held.data();
      },
      size, jpeg.size() - 1));
  EXPECT_EQ(asked, 0u);
  EXPECT_TRUE(UnpackLessonPicture(
      Packed(jpeg), false, [&](size_t) { return held.data(); }, size, jpeg.size()));

  // Room refused: no picture.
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
