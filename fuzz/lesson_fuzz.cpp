// Loads arbitrary bytes as a lesson file, whole and as the player does with
// its long texts left in the file (which must read back as the whole load
// holds them) and its rows taken into its index (which must give every row
// of the frame query, in its order, as the whole load holds it), and reads every row as the player does:
// captions must fit in 32 bits or be refused, a picture unpacks only into room its own header can need, and a
// sound never past its limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "app/lesson_index.h"
#include "app/lesson_rows.h"
#include "fuzz/fuzz_input_file.h"

using qarnbase::clsString;

namespace {

// The key published lessons are written with.
constexpr int kLessonKey = 1739264851;
// The fuzzer's own sound limit, small enough that a seed can pass it.
constexpr uint64_t kSoundLimit = 1u << 20;
// And its picture limit: no room past it is ever asked for.
constexpr uint64_t kPictureLimit = 4u << 20;

void ReadRow(orvante::clsArchivio& archive, int q) {
  const clsString kind = archive.SqlGetTextFieldByName(q, "Type", -1);
  const clsString frame = archive.SqlGetTextFieldByName(q, "Frame", -1);
  if (kind.Compare("txt") == 0) {
    const int x = archive.SqlGetIntFieldByName(q, "X", -1), w = archive.SqlGetIntFieldByName(q, "W", -1);
    const int start = archive.SqlGetIntFieldByName(q, "TxtStart", -1);
    const int ticks = archive.SqlGetIntFieldByName(q, "TxtTicks", -1);
    tagLessonCaption caption;
    if (LessonCaption(x, archive.SqlGetIntFieldByName(q, "Y", -1), w,
                      archive.SqlGetIntFieldByName(q, "H", -1), start, ticks, caption) &&
        (static_cast<long long>(caption.right) != static_cast<long long>(x) + w ||
         static_cast<long long>(caption.to) != static_cast<long long>(start) + ticks))
      std::abort();
  } else if (kind.Compare("jpg") == 0 || kind.Compare("bmp") == 0) {
    const bool bmp = kind.Compare("bmp") == 0;
    std::vector<char> room;
    size_t size = 0;
    auto give = [&room](size_t n) {
      room.resize(n);
      return room.data();
    };
    if (UnpackLessonPicture(frame, bmp, give, size, kPictureLimit)) {
      const uint64_t bound =
          LessonPictureBound(bmp, reinterpret_cast<const unsigned char*>(room.data()), size);
      if (size > room.size() || bound == 0 || room.size() > bound + 64) std::abort();
    }
    if (room.size() > kPictureLimit + 64) std::abort();
  } else if (kind.Compare("wav") == 0) {
    uint64_t heard = 0;
    UnpackLessonSound(frame, kSoundLimit, [&heard](const char*, int n) {
      heard += static_cast<uint64_t>(n);
      return true;
    });
    if (heard > kSoundLimit) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(qarnfuzz::InputPath().c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  orvante::clsArchivio archive, played;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = kLessonKey;
  options.Untrusted = true;
  const int whole = archive.LoadArchive(qarnfuzz::InputPath(), &options);
  // As the player loads it, its long texts left in the file: the same
  // outcome, and every text read back is the one the whole load holds.
  options.LeaveTextsOver = 64;
  const int left = played.LoadArchive(qarnfuzz::InputPath(), &options);
  if (whole != left || archive.IsCorrupted() != played.IsCorrupted()) std::abort();
  if (whole != 1 || archive.IsCorrupted()) return 0;
  const char* query = "select * from Frames order by Timer,idFrame";
  const int q = archive.SqlQuery(query, 0, clsString());
  const int p = played.SqlQuery(query, 0, clsString());
  if ((q < 0) != (p < 0)) std::abort();
  if (q < 0) return 0;
  if (archive.SqlGetRowCount(q) != played.SqlGetRowCount(p)) std::abort();
  for (int row = 0; row < archive.SqlGetRowCount(q); ++row)
    for (const char* field : {"Frame", "Text"}) {
      clsString text;
      const clsString held = archive.SqlGetTextFieldByNameRow(q, row, field, -1);
      if (!played.SqlReadTextFieldByNameRow(p, row, field, text) || text.Length() != held.Length() ||
          (held.Length() > 0 &&
           std::memcmp(text.Data(), held.Data(), static_cast<size_t>(held.Length())) != 0))
        std::abort();
    }
  // As the player keeps it: the rows taken into its index as they are read.
  orvante::clsArchivio indexed;
  clsLessonIndex index;
  options.TakeRow = [&index](const orvante::clsRowSet& table, const orvante::clsRow& row, bool change) {
    return index.Take(table, row, change);
  };
  if (indexed.LoadArchive(qarnfuzz::InputPath(), &options) != 1 || indexed.IsCorrupted()) std::abort();
  index.Finish();
  if (index.Count() != archive.SqlGetRowCount(q)) std::abort();
  for (int row = 0; row < index.Count(); ++row) {
    if (index.Time(row) != archive.SqlGetIntFieldByNameRow(q, row, "Timer", -1)) std::abort();
    // Past its room for kinds the index says none for kinds it does not know.
    const clsString kind = archive.SqlGetTextFieldByNameRow(q, row, "Type", -1);
    if (index.Kind(row).Compare(kind) != 0) {
      if (!index.Kind(row).IsEmpty()) std::abort();
      for (const char* known : {"jpg", "bmp", "mou", "wav", "wav+", "txt"})
        if (kind.Compare(known) == 0) std::abort();
    }
    for (int f = clsLessonIndex::kMouseX; f <= clsLessonIndex::kTxtTicks; ++f) {
      const auto field = static_cast<clsLessonIndex::tagField>(f);
      int wanted = archive.SqlGetIntFieldByNameRow(q, row, clsLessonIndex::FieldName(field), -1);
      if (field == clsLessonIndex::kMouseFlags) wanted &= 0xFF;
      // Only captions and rows with short texts of their own keep the rest.
      if (field >= clsLessonIndex::kX && index.Kind(row).Compare("txt") != 0) continue;
      if (index.IntAt(row, field) != wanted) std::abort();
    }
    for (const char* field : {"Frame", "Text"}) {
      const clsString held = archive.SqlGetTextFieldByNameRow(q, row, field, -1);
      clsString text = index.HeldText(row, std::strcmp(field, "Frame") == 0);
      if (indexed.TextLeftInFile("Frames", index.Id(row), field) &&
          !indexed.ReadTextLeftInFile("Frames", index.Id(row), field, text))
        std::abort();
      if (text.Length() != held.Length() ||
          (held.Length() > 0 &&
           std::memcmp(text.Data(), held.Data(), static_cast<size_t>(held.Length())) != 0))
        std::abort();
    }
  }
  for (archive.SqlFirst(q); !archive.SqlEof(q); archive.SqlNext(q)) ReadRow(archive, q);
  return 0;
}
