// A long lesson as the recorder writes one, for the benchmarks: a picture
// row every 300 ms, a new picture every fourth, the sound packed a minute at
// a time in "wav+" rows among them. Saved whole, or appended a minute at a
// time as a recording's working file is; or left as a recording cut short
// (its sound row still the WAV head of its format, no tail).
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/lesson_sound.h"
#include "app/tests/kestro_support.h"

namespace qarnbench {

using qarnapp::test::FrameRow;

enum class LessonShape { kSavedWhole, kAppended, kCutShort };

struct tagLongLesson {
  int minutes = 25;
  LessonShape shape = LessonShape::kSavedWhole;
  // The first picture's bytes, when not empty (else a picture of noise,
  // as every other).
  std::string firstPicture;
  // Set by the writer: the sound's size unpacked, and the colour of the
  // first picture's corner.
  double soundMB = 0;
  vcl::TColor corner = 0;
};

inline std::string NoiseJpeg(std::mt19937& random) {
  vcl::TBitmap bitmap;
  bitmap.SetSize(320, 240);
  for (int y = 0; y < 240; y += 8)
    for (int x = 0; x < 320; x += 8) {
      bitmap.Canvas()->Brush()->SetColor(static_cast<vcl::TColor>(random() & 0xffffff));
      bitmap.Canvas()->FillRect(vcl::TRect(x, y, x + 8, y + 8));
    }
  return qarnapp::test::JpegBytes(bitmap, 80);
}

inline void WriteLongLesson(const qarnbase::clsString& path, tagLongLesson& lesson) {
  constexpr int kTick = 300, kRate = 22050;
  std::mt19937 random(7);
  clsLessonSoundPacker packer({kRate, 1});
  // A block a minute: the first begins with the sound row.
  std::vector<std::vector<FrameRow>> blocks(1, {{.timer = 0, .type = "wav", .linked = -1}});
  std::vector<int16_t> minute(static_cast<size_t>(kRate) * 60);
  const int ticks = lesson.minutes * 60000 / kTick;
  int picture = -1, position = 1;
  auto add = [&](FrameRow row) {
    blocks.back().push_back(std::move(row));
    ++position;
  };
  auto addSound = [&](const qarnbase::clsString& piece, int time) {
    for (int at = 0; at < piece.Length(); at += qarnbase::clsFile::kMaxStringLength)
      add({.timer = time,
           .type = "wav+",
           .bytes = std::string(piece.Data() + at,
                                std::min(qarnbase::clsFile::kMaxStringLength, piece.Length() - at)),
           .linked = -1});
  };
  for (int tick = 0; tick < ticks; ++tick) {
    const int time = tick * kTick;
    if (tick % 4 == 0) {
      picture = position;
      std::string bytes = tick == 0 && !lesson.firstPicture.empty() ? lesson.firstPicture : NoiseJpeg(random);
      add({.timer = time, .type = "jpg", .bytes = std::move(bytes), .packed = true, .linked = picture});
    } else {
      add({.timer = time, .type = "jpg", .linked = picture});
    }
    if ((tick + 1) % (60000 / kTick) == 0) {
      // A voice: a tone with some noise, which packs about as speech does.
      for (size_t i = 0; i < minute.size(); ++i)
        minute[i] =
            static_cast<int16_t>(((i % 100) * 300 - 15000) / 2 + static_cast<int>(random() % 4000) - 2000);
      addSound(packer.Add(minute.data(), minute.size()), time);
      blocks.emplace_back();
    }
  }
  lesson.soundMB = static_cast<double>(lesson.minutes) * 60 * kRate * 2 / 1048576.0;
  lesson.corner = qarnapp::test::JpegPixel(blocks[0][1].bytes, 4, 4);
  if (lesson.shape == LessonShape::kCutShort) {
    const qarnbase::clsString format = packer.Template();
    blocks[0][0] = {
        .timer = 0, .type = "mou", .bytes = std::string(format.Data(), format.Length()), .packed = true};
  } else {
    qarnbase::clsString head, tail;
    packer.HeadAndTail(head, tail);
    blocks[0][0].bytes.assign(head.Data(), head.Length());
    addSound(tail, (ticks - 1) * kTick);
  }
  if (lesson.shape == LessonShape::kAppended) {
    qarnapp::test::WriteAppendedLesson(path, blocks);
    return;
  }
  std::vector<FrameRow> rows;
  for (auto& block : blocks) rows.insert(rows.end(), block.begin(), block.end());
  qarnapp::test::WriteLesson(path, rows);
}

}  // namespace qarnbench
