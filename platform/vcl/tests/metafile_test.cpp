#include "platform/vcl/metafile.h"

#include <stdio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/tests/fixture.h"

namespace vcl {
namespace {

using qarntext::test::TempDir;

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
int32_t I32(const std::string& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }

std::string RunTool(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A 200 x 100 picture: a black frame, a red filled box and a caption.
void DrawSample(TMetafile& m) {
  m.SetWidth(200);
  m.SetHeight(100);
  TMetafileCanvas c(&m, /*referenceDevice=*/nullptr, "Qarn", "Sample");
  c.Brush()->SetStyle(bsClear);
  c.Rectangle(0, 0, 200, 100);
  c.Brush()->SetColor(clRed);
  c.FillRect(TRect(150, 60, 190, 90));
  c.Brush()->SetStyle(bsClear);
  c.Font()->SetSize(12);
  c.TextOut(10, 10, "Metafile caf\xE9");
}

TEST(TMetafile, RecordsAnEnhancedMetafileThatOthersRead) {
  TMetafile m;
  EXPECT_TRUE(m.Empty());
  DrawSample(m);
  EXPECT_FALSE(m.Empty());
  EXPECT_EQ(m.MMWidth(), 5292);  // 200 pixels at 96 per inch
  TempDir dir;
  m.SaveToFile(dir.String() + "/sample.emf");
  std::string b = dir.Read("sample.emf");
  ASSERT_GE(b.size(), 108u);
  EXPECT_EQ(U32(b, 0), 1u);            // the header record
  EXPECT_EQ(U32(b, 40), 0x464D4520u);  // " EMF"
  EXPECT_EQ(U32(b, 48), b.size());     // nBytes
  EXPECT_EQ(I32(b, 24 + 8), 5292);     // frame right, 0.01 mm
  EXPECT_EQ(I32(b, 72), 200);          // device size in pixels
  EXPECT_EQ(I32(b, 76), 100);
  // The records chain to the end record and their count is the header's.
  size_t at = 0;
  uint32_t records = 0, last = 0;
  while (at + 8 <= b.size()) {
    last = U32(b, at);
    uint32_t size = U32(b, at + 4);
    ASSERT_GE(size, 8u);
    ASSERT_EQ(size % 4, 0u);
    at += size;
    ++records;
  }
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(last, 14u);
  EXPECT_EQ(records, U32(b, 52));
  // The description holds the maker and the title, in UTF-16.
  uint32_t nDesc = U32(b, 60), offDesc = U32(b, 64);
  ASSERT_EQ(nDesc, 13u);
  EXPECT_EQ(b.substr(offDesc, 8), std::string("Q\0a\0r\0n\0", 8));
  // A reader written by others turns it into SVG with the text in it.
  std::string out =
      RunTool("emf2svg-conv -i '" + dir.Path("sample.emf") + "' -o '" + dir.Path("sample.svg") + "'");
  std::string svg = dir.Read("sample.svg");
  EXPECT_NE(svg.find("Metafile caf\u00E9"), std::string::npos) << out << svg.substr(0, 2000);
  EXPECT_NE(svg.find("#FF0000"), std::string::npos) << "the red box";
}

TEST(TMetafile, ReplaysAtAnyScale) {
  TMetafile m;
  DrawSample(m);
  TBitmap b;
  b.SetSize(400, 200);
  m.Draw(b.Canvas(), TRect(0, 0, 400, 200));
  // The red box (150..190, 60..90) lands at twice its place; the frame's
  // left edge at x = 0 and its bottom at y = 199.
  EXPECT_EQ(b.Canvas()->Pixel(340, 150), clRed);
  EXPECT_EQ(b.Canvas()->Pixel(290, 110), clWhite);
  EXPECT_NE(b.Canvas()->Pixel(0, 100), clWhite);
  EXPECT_NE(b.Canvas()->Pixel(200, 199), clWhite);
  TMetafile copy;
  copy.Assign(m);
  TBitmap small;
  small.SetSize(100, 50);
  copy.Draw(small.Canvas(), TRect(0, 0, 100, 50));
  EXPECT_EQ(small.Canvas()->Pixel(85, 37), clRed);
  TMemoryStream s;
  EXPECT_THROW(m.LoadFromStream(s), EInvalidGraphic);
}

TEST(TMetafile, AnEmptyMetafileStillWritesAValidFile) {
  TMetafile m;
  m.SetWidth(10);
  m.SetHeight(10);
  TMemoryStream s;
  m.SaveToStream(s);
  std::string b(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
  ASSERT_GE(b.size(), 108u + 20u);
  EXPECT_EQ(U32(b, 48), b.size());
  EXPECT_EQ(U32(b, 52), 2u);
  EXPECT_EQ(U32(b, b.size() - 20), 14u);
}

}  // namespace
}  // namespace vcl
