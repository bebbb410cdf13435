// The first picture of a long lesson shows before the lesson is read whole:
// the bytes read from its file until that picture is painted do not grow
// with the lesson, whether it was saved whole or appended a block at a time
// as a recording writes it. A lesson damaged past its start still does not
// play: it is refused whole and nothing of it stays on screen.
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "app/tests/kestro_play.h"
#include "app/tests/kestro_support.h"
#include "platform/vcl/headless.h"

namespace qarnapp::test {
namespace {

using namespace vcl;

// The bytes this process has read so far through read calls (its rchar).
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// The player, telling how many bytes the process had read when the
// lesson's first picture (known by its colour) was first painted.
class TWatchedKestro : public TQarnKestro {
 public:
  using TQarnKestro::TQarnKestro;
  long long from = -1, readAtPicture = -1;
  // Whether the window had answered (answered, when set) by the time the
  // first picture was painted.
  const bool* answered = nullptr;
  bool answeredAtPicture = false;

 protected:
  void Paint() override {
    TQarnKestro::Paint();
    if (readAtPicture < 0 && from >= 0 && Near(Canvas()->Pixel(20, 20), clRed)) {
      readAtPicture = BytesRead() - from;
      answeredAtPicture = answered && *answered;
    }
  }
};

class KestroOpening : public KestroPlay {
 protected:
  void SetUp() override {
    KestroPlay::SetUp();
    auto made = std::make_unique<TWatchedKestro>(nullptr);
    watched = made.get();
    kestro = std::move(made);
    kestro->SetParent(&viewer);
    kestro->SetBounds(0, 0, 400, 300);
    kestro->SetFrame(nullptr);
    // Playing ends at the first row: the lesson was read whole by then.
    kestro->OnShowFrame = [this](TObject*, int, int) {
      if (readAtFirstRow < 0) readAtFirstRow = BytesRead() - watched->from;
      kestro->SetMode(kqStop);
    };
    std::mt19937 random(3);
    filler.resize(kFillerBytes);
    for (char& c : filler) c = static_cast<char>(random());
  }

  // The lesson's opening rows (its sound, its first picture and a first
  // stretch of lesson), then pieces more of kFillerBytes each.
  std::vector<std::vector<FrameRow>> Blocks(int pieces) {
    std::vector<std::vector<FrameRow>> blocks = {
        {{.timer = 0, .type = "wav", .bytes = tone, .packed = true, .linked = -1},
         {.timer = 100, .type = "jpg", .bytes = red, .packed = true, .linked = 1},
         {.timer = 200, .type = "wav+", .bytes = filler, .linked = -1}}};
    for (int i = 0; i < pieces; ++i)
      blocks.push_back({{.timer = 300 + i, .type = "wav+", .bytes = filler, .linked = -1}});
    return blocks;
  }

  void Write(const std::string& name, bool appended, int pieces) {
    std::vector<std::vector<FrameRow>> blocks = Blocks(pieces);
    if (appended) {
      WriteAppendedLesson(dir.LibPath(name), blocks);
      return;
    }
    std::vector<FrameRow> rows;
    for (const auto& block : blocks) rows.insert(rows.end(), block.begin(), block.end());
    WriteLesson(dir.LibPath(name), rows);
  }

  void PlayFromTheKey(const std::string& name) {
    kestro->SetArchive(ClsPath(name));
    viewer.Show();
    readAtFirstRow = watched->readAtPicture = -1;
    watched->from = BytesRead();
    kestro->SetMode(kqPlaying);
  }

  static constexpr size_t kFillerBytes = 3u << 20;
  TWatchedKestro* watched = nullptr;
  long long readAtFirstRow = -1;
  std::string filler;
};

TEST_F(KestroOpening, TheFirstPictureShowsHavingReadAsMuchOfAShortLessonAsOfALongOne) {
  ASSERT_GE(BytesRead(), 0) << "no /proc/self/io";
  for (const bool appended : {false, true}) {
    SCOPED_TRACE(appended ? "appended" : "saved whole");
    long long read[2] = {-1, -1}, size[2] = {0, 0};
    for (const int i : {0, 1}) {
      const int pieces = i == 0 ? 1 : 16;
      const std::string name = "long" + std::to_string(pieces) + (appended ? "a" : "w") + ".dat";
      Write(name, appended, pieces);
      size[i] = static_cast<long long>(std::filesystem::file_size(dir.Path(name)));
      PlayFromTheKey(name);
      EXPECT_TRUE(errors.empty()) << errors.front();
      ASSERT_GE(watched->readAtPicture, 0) << "the first picture was not painted";
      read[i] = watched->readAtPicture;
      // The playback's first row comes after the lesson was read whole.
      EXPECT_GE(readAtFirstRow, size[i]);
    }
    // The start of the file alone: what the look reads (its bound, the
    // first stretch read whole, a block checked before it is taken) is the
    // same for a lesson many times as long, and a small part of it.
    EXPECT_NEAR(read[1], read[0], 1 << 20);
    EXPECT_LT(read[1], size[1] / 3);
  }
}

// The first picture is read and unpacked beside the window, not in its
// stead: what the person did before it (a key, a click, queued here as a
// call) is handled before that picture is painted, whether the lesson is
// small or long.
TEST_F(KestroOpening, TheWindowAnswersBeforeTheFirstPictureIsPainted) {
  for (const int pieces : {0, 4}) {
    SCOPED_TRACE(pieces);
    const std::string name = "answer" + std::to_string(pieces) + ".dat";
    Write(name, /*appended=*/true, pieces);
    bool answered = false;
    watched->answered = &answered;
    Application->Post([&answered] { answered = true; });
    PlayFromTheKey(name);
    ASSERT_GE(watched->readAtPicture, 0) << "the first picture was not painted";
    EXPECT_TRUE(watched->answeredAtPicture);
    EXPECT_TRUE(errors.empty());
    watched->answered = nullptr;
  }
}

// A row shows the picture of the row it links to, and a recording links
// every row to the last picture that changed: most rows show the picture on
// screen already, which is neither read from the file again nor decoded.
TEST_F(KestroOpening, ARowOfThePictureOnScreenDoesNotReadItAgain) {
  TBitmap noise;
  noise.SetSize(320, 240);
  std::mt19937 random(5);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) noise.Canvas()->SetPixel(x, y, static_cast<TColor>(random() & 0xFFFFFF));
  const std::string picture = JpegBytes(noise, 95);
  WriteLesson(dir.LibPath("still.dat"),
              {{.timer = 0, .type = "jpg", .bytes = picture, .packed = true, .linked = 0},
               {.timer = 100, .type = "jpg", .linked = 0, .mouseX = 10, .mouseY = 10},
               {.timer = 200, .type = "jpg", .linked = 0, .mouseX = 20, .mouseY = 20},
               {.timer = 300, .type = "jpg", .bytes = red, .packed = true, .linked = 3}});
  std::map<int, long long> readAt;
  kestro->OnShowFrame = [&](TObject*, int row, int) { readAt[row] = BytesRead(); };
  PlayFromTheKey("still.dat");
  ASSERT_EQ(readAt.size(), 4u);
  EXPECT_TRUE(errors.empty());
  // Rows 100 and 200 show between the events of 100 and 300.
  EXPECT_LT(readAt[300] - readAt[100], static_cast<long long>(picture.size()) / 4)
      << "the picture on screen was read again (" << picture.size() << " bytes)";
  // The next picture is read and shown all the same (clear of the pointer).
  EXPECT_TRUE(Near(headless::Snapshot(viewer)->Canvas()->Pixel(70, 50), clRed));
}

// Rows are told apart within a lesson: another lesson of the same rows,
// reached by a seek (no first picture read before it), shows its own.
TEST_F(KestroOpening, AnotherLessonOfTheSameRowsShowsItsOwnPicture) {
  const std::string blue = JpegOf(80, 60, clBlue);
  WriteLesson(dir.LibPath("red.dat"), {{.timer = 0, .type = "jpg", .bytes = red, .packed = true, .linked = 0},
                                       {.timer = 100, .type = "jpg", .linked = 0}});
  WriteLesson(dir.LibPath("blue.dat"),
              {{.timer = 0, .type = "jpg", .bytes = blue, .packed = true, .linked = 0},
               {.timer = 100, .type = "jpg", .linked = 0}});
  kestro->OnShowFrame = nullptr;
  PlayFromTheKey("red.dat");
  ASSERT_TRUE(Near(headless::Snapshot(viewer)->Canvas()->Pixel(70, 50), clRed));
  kestro->SetArchive(ClsPath("blue.dat"));
  kestro->SetTickPosition(50);
  EXPECT_TRUE(Near(headless::Snapshot(viewer)->Canvas()->Pixel(70, 50), clBlue));
  EXPECT_TRUE(errors.empty());
}

TEST_F(KestroOpening, ALessonDamagedPastItsStartIsRefusedWholeAndLeavesNoPicture) {
  Write("damaged.dat", /*appended=*/true, 4);
  // A byte of the last block changed: its checksum fails.
  const std::string path = dir.Path("damaged.dat");
  std::string bytes = FileBytes(path);
  bytes[bytes.size() - 100] ^= 0x55;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  PlayFromTheKey("damaged.dat");
  EXPECT_EQ(readAtFirstRow, -1) << "no row of it played";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("danneggiato"), std::string::npos) << errors[0];
  std::unique_ptr<TBitmap> seen = headless::Snapshot(viewer);
  EXPECT_FALSE(Near(seen->Canvas()->Pixel(20, 20), clRed)) << "its first picture does not stay";
}

// A first picture whose header reads but whose picture does not (a JPEG
// that ends after its frame header) is damage: nothing is shown before the
// lesson is read, not even the picture the lesson before left behind.
TEST_F(KestroOpening, AFirstPictureThatDoesNotDecodeShowsNothing) {
  WriteLesson(dir.LibPath("red.dat"), Blocks(0)[0]);
  PlayFromTheKey("red.dat");
  ASSERT_GE(watched->readAtPicture, 0) << "the first lesson's picture was painted";
  // The JPEG up to its frame header's end, then its end marker.
  size_t sof = red.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const size_t length =
      (static_cast<unsigned char>(red[sof + 2]) << 8) | static_cast<unsigned char>(red[sof + 3]);
  const std::string headOnly = red.substr(0, sof + 2 + length) + "\xFF\xD9";
  std::vector<FrameRow> rows;
  for (const auto& block : Blocks(2)) rows.insert(rows.end(), block.begin(), block.end());
  rows[1].bytes = headOnly;
  WriteLesson(dir.LibPath("broken.dat"), rows);
  PlayFromTheKey("broken.dat");
  // What the playback shows of it, once read, is the playback's to say.
  const long long size = static_cast<long long>(std::filesystem::file_size(dir.Path("broken.dat")));
  EXPECT_TRUE(watched->readAtPicture < 0 || watched->readAtPicture >= size)
      << "a picture was painted having read " << watched->readAtPicture << " bytes of " << size;
}

}  // namespace
}  // namespace qarnapp::test
