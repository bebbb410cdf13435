// A lesson's sound packed as it is recorded. The sound row of a lesson holds
// one LZ block of a whole WAV file (its first piece in the "wav" row, the
// rest in "wav+" rows after it); a recording of any length makes that block
// a piece at a time, so the sound never has to be held whole:
//
//   the head    the block's 16-byte header (claiming the whole WAV), the
//               zlib header, and the WAV header as a stored deflate block;
//   the pieces  the samples, deflated and flushed to a byte boundary each
//               time some are added (so every piece written so far can be
//               read without the ones that would follow);
//   the tail    an empty last deflate block and the zlib check value.
//
// The head and the tail depend on the sound's length and are made last; a
// recording cut short has its pieces, and RecoveredSound makes the head and
// the tail from them. Plain code over zlib, usable from any thread, one
// thread per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "QarnBase/string.h"
#include "app/lesson_rows.h"
#include "platform/qarnaudio/sound.h"

class clsLessonSoundPacker {
 public:
  explicit clsLessonSoundPacker(qarnaudio::clsSoundFormat format);
  ~clsLessonSoundPacker();
  clsLessonSoundPacker(const clsLessonSoundPacker&) = delete;
  clsLessonSoundPacker& operator=(const clsLessonSoundPacker&) = delete;

  // Packs frames of samples (channels interleaved, in the packer's format)
  // and returns the piece they make, complete to a byte boundary; empty
  // when nothing was added. Throws std::runtime_error when the sound would
  // pass what a WAV file can hold.
  qarnbase::clsString Add(const int16_t* samples, size_t frames);
  // The head and the tail for the sound added so far.
  void HeadAndTail(qarnbase::clsString& head, qarnbase::clsString& tail) const;
  // The sample bytes added so far.
  uint64_t Bytes() const { return bytes_; }
  // The bytes of one frame (a sample of every channel), and of a second.
  size_t FrameBytes() const;
  uint64_t BytesPerSecond() const;
  // A WAV header of the packer's format claiming no samples: what a
  // recording keeps of its sound's format until the head is made.
  qarnbase::clsString Template() const;

 private:
  struct tagStream;
  std::unique_ptr<tagStream> stream_;
  qarnbase::clsString template_;
  uint64_t bytes_ = 0;
  unsigned long adler_ = 0;
};

// The head and the tail of a sound whose pieces (joined in order) came from
// a packer whose Template was templateWav, as a recording cut short left
// them. False when the template is no WAV header or the pieces do not
// inflate as a packer makes them.
bool RecoveredSound(const qarnbase::clsString& templateWav, const qarnbase::clsString& pieces,
                    qarnbase::clsString& head, qarnbase::clsString& tail);
// The same over count pieces that piece(i, into) gives one at a time, so a
// long sound is never joined into one text. piece false stops with false.
// False for no pieces.
bool RecoveredSound(const qarnbase::clsString& templateWav, int count,
                    const std::function<bool(int, qarnbase::clsString&)>& piece, qarnbase::clsString& head,
                    qarnbase::clsString& tail);
// Where the sound that pieces make ends, when it ends before their last.
enum class tagSoundEnd {
  kWhole,      // every piece is sound
  kDamaged,    // a piece does not inflate as a packer made it, or is missing
  kTooLong,    // the sound would pass the bound the player holds it to
  kBadFormat,  // the template is no WAV header of a packer's sound (16-bit
               // PCM of a rate and channels the player takes)
};
// The pieces as far as they are a packer's: how many of the count pieces
// piece(i, into) gives, from the first, inflate as a packer made them and
// end where one of its flushes ended, with the head and the tail of the
// sound they make. A piece that does not inflate, or piece false, ends them
// (a piece after a last block too), and so does one that takes the WAV
// (header and samples) past maxBytes: the player's bound (MaxSoundBytes),
// which it refuses a longer sound by, and no piece is inflated beyond it.
// 0, head and tail empty, when none are, or the template is no WAV header of
// a packer's. end, when given, says why the sound ends where it does.
int RecoveredSoundPieces(const qarnbase::clsString& templateWav, int count,
                         const std::function<bool(int, qarnbase::clsString&)>& piece,
                         qarnbase::clsString& head, qarnbase::clsString& tail,
                         uint64_t maxBytes = static_cast<uint64_t>(kDefaultMaxSoundMB) << 20,
                         tagSoundEnd* end = nullptr);
