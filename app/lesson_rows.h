// What the lesson player reads from one row of a lesson: a caption's
// rectangle and time window, and the picture or sound packed in the row's
// LZ block. Lessons come from other people, so every value is checked
// before it takes part in arithmetic or sizes an allocation; a row that
// fails a check is damaged, and the player counts it and goes on without it.
//
// Plain functions over the base library, usable from any thread.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "QarnBase/compress.h"
#include "QarnBase/string.h"

// The most a sound row may unpack to when the setting "MaxSoundMB" under
// "Software\Qarn\Kestro" names no other size: some hours of speech.
constexpr int kDefaultMaxSoundMB = 512;
// The most a picture row may unpack to when the setting "MaxPictureMB"
// names no other size, whatever its header allows: a picture of a whole
// desktop at four bytes a pixel is far less.
constexpr int kDefaultMaxPictureMB = 256;

// A caption: its rectangle (left, top, right, bottom) and the lesson times
// in ms from which and up to which it shows.
struct tagLessonCaption {
  int left = 0, top = 0, right = 0, bottom = 0;
  int from = 0, to = 0;
};

// The caption of a "txt" row: (X, Y, X + W, Y + H), shown from TxtStart to
// TxtStart + TxtTicks. False, with caption unchanged, when a sum does not
// fit in 32 bits: no lesson the recorder makes holds such a row.
bool LessonCaption(int x, int y, int w, int h, int txtStart, int txtTicks, tagLessonCaption& caption);

// The most bytes a picture file whose first bytes are head (length of
// them) may take, judged by the size its own header gives: a JPEG's frame
// header ("jpg") or a BMP's info header (bmp). 0 when head holds no such
// header or its size is beyond what the player can show.
uint64_t LessonPictureBound(bool bmp, const unsigned char* head, size_t length);

// Unpacks a picture row's block. Before any room is asked for, the block's
// claimed length is held against maxBytes and LessonPictureBound of its
// first bytes; then room(n) must give n writable bytes (null refuses),
// which receive the picture, and size is set to the bytes written. False
// when the block is damaged, claims more than its picture can need or than
// maxBytes, or room refuses.
template <class Room>
bool UnpackLessonPicture(const qarnbase::clsString& block, bool bmp, Room&& room, size_t& size,
                         uint64_t maxBytes = static_cast<uint64_t>(kDefaultMaxPictureMB) << 20);

// Unpacks a sound row's block a piece at a time into sink(bytes, count),
// which returns false to stop. False, before anything reaches the sink,
// when the block claims more than maxBytes; false too when it is damaged
// or the sink stops.
template <class Sink>
bool UnpackLessonSound(const qarnbase::clsString& block, uint64_t maxBytes, Sink&& sink);
// The same for a block stored cut into pieces (the sound row, then its
// "wav+" rows), which are never joined: next(piece) sets the next piece and
// returns false after the last; only one piece is held at a time.
template <class Next, class Sink>
bool UnpackLessonSoundPieces(Next&& next, uint64_t maxBytes, Sink&& sink);

// ---- Implementation ----

namespace lesson_rows_detail {
// Room for the picture's n bytes, as the caller hands it out.
using tagRoom = char* (*)(void* context, size_t n);
bool UnpackPicture(const qarnbase::clsString& block, bool bmp, uint64_t maxBytes, tagRoom room, void* context,
                   size_t& size);
}  // namespace lesson_rows_detail

template <class Room>
bool UnpackLessonPicture(const qarnbase::clsString& block, bool bmp, Room&& room, size_t& size,
                         uint64_t maxBytes) {
  auto call = [](void* context, size_t n) {
    return (*static_cast<std::remove_reference_t<Room>*>(context))(n);
  };
  return lesson_rows_detail::UnpackPicture(block, bmp, maxBytes, call, &room, size);
}

namespace lesson_rows_detail {
// The sound block from inputs next(input) gives, as the two below take it.
template <class NextInput, class Sink>
bool UnpackSoundInputs(NextInput&& nextInput, uint64_t maxBytes, Sink&& sink) {
  qarnbase::clsCompressLZ lz;
  // A claim beyond the limit is refused before anything is unpacked.
  lz.SetMaxOutput(static_cast<unsigned>(std::min<uint64_t>(maxBytes, UINT32_MAX)));
  // The claim may be short of the stream by the few bytes Decompress
  // allows; past the limit nothing more is taken.
  uint64_t taken = 0;
  return lz.DecompressInputs(nextInput, [&](const char* bytes, int count) {
    taken += static_cast<uint64_t>(count);
    return taken <= maxBytes && sink(bytes, count);
  });
}
}  // namespace lesson_rows_detail

template <class Next, class Sink>
bool UnpackLessonSoundPieces(Next&& next, uint64_t maxBytes, Sink&& sink) {
  qarnbase::clsString piece;
  return lesson_rows_detail::UnpackSoundInputs(
      [&](qarnbase::tagCompressInput& input) {
        if (!next(piece)) return false;
        input = {piece.Data(), piece.Length()};
        return true;
      },
      maxBytes, sink);
}

template <class Sink>
bool UnpackLessonSound(const qarnbase::clsString& block, uint64_t maxBytes, Sink&& sink) {
  bool given = false;
  return lesson_rows_detail::UnpackSoundInputs(
      [&](qarnbase::tagCompressInput& input) {
        if (given) return false;
        input = {block.Data(), block.Length()};
        return given = true;
      },
      maxBytes, sink);
}
