// Reading and writing sound files, WAV or MP3 whatever their names say.
#include "platform/qarnaudio/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/qarnaudio/mp3.h"
#include "platform/qarnaudio/wav.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"

namespace qarnaudio {
namespace {

// A failed open, read or write of path, with the system's reason.
[[noreturn]] void FileFailed(const char* doing, clsAudioError::Kind kind, const std::string& path) {
  // errno is taken first, because building the message below may change it.
  const int error = errno;
  throw clsAudioError(std::string(doing) + " " + path + ": " + qarntext::ReadFailureReason(path, error), kind,
                      path, error);
}

}  // namespace

// An empty input fails every length test in SniffSound before a byte is looked at, so data may be
// null when size is 0. It comes back as Unknown, and the size then picks between the "empty" and
// the "not a sound" error.
clsSound DecodeSound(const uint8_t* data, size_t size) {
  switch (SniffSound(data, size)) {
    case SoundKind::Wav: return ParseWav(data, size);
    case SoundKind::Mp3: return DecodeMp3(data, size);
    case SoundKind::Unknown: break;
  }
  if (size == 0) throw clsAudioError("The sound file is empty", clsAudioError::kEmpty);
  throw clsAudioError("The file is neither a WAV nor an MP3 sound", clsAudioError::kNotASound);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  FILE* f = qarntext::OpenStreamToRead(path);
  if (!f) FileFailed("Cannot open", clsAudioError::kCannotOpen, path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(f);
  // fclose may overwrite errno, so the value left by the reading is kept across it and put back
  // for FileFailed, which takes its reason from there.
  const int error = errno;
  std::fclose(f);
  errno = error;
  if (failed) FileFailed("Cannot read", clsAudioError::kCannotRead, path);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The reason in the message is whatever errno holds when WriteFileAtomic returns, so nothing may
  // come between the two calls.
  if (!qarntext::WriteFileAtomic(path, bytes.data(), bytes.size()))
    FileFailed("Cannot write", clsAudioError::kCannotWrite, path);
}

clsSound ReadSoundFile(const std::string& path) {
  // Stays outside the try: its errors already name the path and would otherwise name it twice.
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  try {
    return DecodeSound(bytes.data(), bytes.size());
  } catch (const clsAudioError& e) {
    // The decoders see only bytes, so the path is put in front here, while kind and error number
    // pass through unchanged.
    throw clsAudioError(path + ": " + e.what(), e.kind(), path, e.error());
  }
}

std::unique_ptr<clsWavFile> clsWavFile::Open(const std::string& path) {
  const int fd = qarntext::OpenToRead(path);
  if (fd < 0) FileFailed("Cannot open", clsAudioError::kCannotOpen, path);
  // From here the object owns fd, and its destructor closes it on every return and throw below.
  std::unique_ptr<clsWavFile> file(new clsWavFile(fd, path));
  struct stat status {};
  if (::fstat(fd, &status) != 0) FileFailed("Cannot read", clsAudioError::kCannotRead, path);
  const auto size = static_cast<uint64_t>(status.st_size);
  uint8_t head[12] = {};
  // ReadAt treats missing bytes as a failure, so a 5-byte file must be asked for 5, not 12. It
  // then sniffs as no WAV and gives null instead of an error.
  const size_t headSize = static_cast<size_t>(std::min<uint64_t>(size, sizeof head));
  file->ReadAt(0, head, headSize);
  if (SniffSound(head, headSize) != SoundKind::Wav) return nullptr;
  try {
    // The lambda captures nothing, so the object reaches it through the context argument,
    // file.get().
    file->layout_ = ReadWavLayout(
        size,
        [](void* context, uint64_t offset, uint8_t* out, size_t n) {
          static_cast<clsWavFile*>(context)->ReadAt(offset, out, n);
        },
        file.get());
  } catch (const clsAudioError& e) {
    // A failure from ReadAt already carries the path; only complaints about the layout get it
    // added.
    if (e.kind() == clsAudioError::kCannotRead) throw;
    throw clsAudioError(path + ": " + e.what(), e.kind(), path, e.error());
  }
  return file;
}

clsWavFile::~clsWavFile() { ::close(fd_); }

void clsWavFile::ReadAt(uint64_t offset, uint8_t* out, size_t n) {
  while (n > 0) {
    // pread may return fewer bytes than asked, so the loop goes on with the rest; a call
    // interrupted by a signal is simply repeated.
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A file cut short under us reads as the system's "no data".
      if (got == 0) errno = ENODATA;
      FileFailed("Cannot read", clsAudioError::kCannotRead, path_);
    }
    out += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
}

void clsWavFile::Read(size_t from, size_t n, std::vector<int16_t>& out) {
  const size_t frames = Frames();
  // Clamped to what is left: of 150000 frames, asking for 65536 from 131072 gives 18928. From the
  // end on, n is 0, nothing is read and out comes back empty.
  n = from < frames ? std::min(n, frames - from) : 0;
  // raw_ is shared by successive calls to save allocations, which is why two threads may not read
  // through one object.
  raw_.resize(n * layout_.blockAlign);
  ReadAt(layout_.dataOffset + uint64_t{from} * layout_.blockAlign, raw_.data(), raw_.size());
  out.resize(n * layout_.format.channels);
  DecodeWavFrames(layout_, raw_.data(), n, out.data());
}

clsSound clsWavFile::ReadAll() {
  clsSound sound;
  sound.format = Format();
  sound.samples.reserve(Frames() * sound.format.channels);
  std::vector<int16_t> piece;
  // The last Read is cut short by its own clamp, so the loop needs no special case for the
  // remainder.
  for (size_t at = 0; at < Frames(); at += 65536) {
    Read(at, 65536, piece);
    sound.samples.insert(sound.samples.end(), piece.begin(), piece.end());
  }
  return sound;
}

SoundFileType TypeOfName(const std::string& path) {
  // Without this test the subtraction below would wrap around for short names.
  if (path.size() < 4) return SoundFileType::Wav;
  std::string ext = path.substr(path.size() - 4);
  // Only A to Z are lowered, so the result does not depend on the locale.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".mp3" ? SoundFileType::Mp3 : SoundFileType::Wav;
}

void WriteSoundFile(const std::string& path, const clsSound& sound, SoundFileType type, int kbps) {
  // The whole output is built before WriteFileBytes is called, so a failed encoding leaves the
  // file at path alone.
  WriteFileBytes(path, type == SoundFileType::Mp3 ? EncodeMp3(sound, kbps) : MakeWav(sound));
}

namespace {

// A whole-file write through the safe replacement, a piece at a time.
class clsPieceWriter {
 public:
  explicit clsPieceWriter(const std::string& path) : path_(path) {
    if (!replacement_.Begin(path)) FileFailed("Cannot write", clsAudioError::kCannotWrite, path_);
  }
  void Write(const void* bytes, size_t n) {
    if (!replacement_.Write(bytes, n)) FileFailed("Cannot write", clsAudioError::kCannotWrite, path_);
  }
  // Writes bytes over the file's first bytes, written before.
  void WriteAtStart(const std::vector<uint8_t>& bytes) {
    if (::lseek(replacement_.Descriptor(), 0, SEEK_SET) != 0)
      FileFailed("Cannot write", clsAudioError::kCannotWrite, path_);
    Write(bytes.data(), bytes.size());
  }
  void Finish() {
    // The order matters: Replace is not tried when finishing the new content failed.
    if (!replacement_.Finish() || !replacement_.Replace())
      FileFailed("Cannot write", clsAudioError::kCannotWrite, path_);
  }

 private:
  std::string path_;
  qarntext::clsFileReplacement replacement_;
};

}  // namespace

void ExportSoundFile(const std::string& from, const std::string& path) {
  const SoundFileType want = TypeOfName(path);
  // Null for anything but a WAV, which then goes on below. A WAV with bad headers throws here,
  // before any output is begun, even if it would only be copied.
  const std::unique_ptr<clsWavFile> wav = clsWavFile::Open(from);
  if (wav && want == SoundFileType::Mp3) {
    clsMp3Encoder encoder(wav->Format(), 0);
    clsPieceWriter out(path);
    std::vector<int16_t> samples;
    std::vector<uint8_t> bytes;
    size_t total = 0;
    for (size_t at = 0; at < wav->Frames(); at += 65536) {
      wav->Read(at, 65536, samples);
      bytes.clear();
      // samples holds interleaved values, while Add is given a count of frames: 65536 stereo
      // frames are 131072 values.
      encoder.Add(samples.data(), samples.size() / wav->Format().channels, bytes);
      out.Write(bytes.data(), bytes.size());
      total += bytes.size();
    }
    bytes.clear();
    encoder.Flush(bytes);
    out.Write(bytes.data(), bytes.size());
    total += bytes.size();
    // The first frame was kept for the tag, known now that the totals are.
    const std::vector<uint8_t> tag = encoder.Tag();
    // The tag overwrites bytes already written, so it must fit within total, and it goes last
    // because WriteAtStart moves the file offset.
    if (!tag.empty() && tag.size() <= total) out.WriteAtStart(tag);
    out.Finish();
    return;
  }
  uint8_t head[12] = {};
  FILE* f = qarntext::OpenStreamToRead(from);
  if (!f) FileFailed("Cannot open", clsAudioError::kCannotOpen, from);
  const size_t headSize = std::fread(head, 1, sizeof head, f);
  const SoundKind have = SniffSound(head, headSize);
  if ((want == SoundFileType::Wav && have == SoundKind::Wav) ||
      (want == SoundFileType::Mp3 && have == SoundKind::Mp3)) {
    // The same kind: the bytes as they are.
    try {
      clsPieceWriter out(path);
      // These bytes were already taken from the stream by the sniffing, so they go out before the
      // rest.
      out.Write(head, headSize);
      uint8_t buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.Write(buffer, n);
      // fread returns 0 at the end and on an error alike; without this test a partly read track
      // would replace the target.
      if (std::ferror(f)) FileFailed("Cannot read", clsAudioError::kCannotRead, from);
      out.Finish();
    } catch (...) {
      // f is a plain FILE pointer that no destructor closes.
      std::fclose(f);
      throw;
    }
    std::fclose(f);
    return;
  }
  std::fclose(f);
  // Reached by an MP3 wanted as a WAV, and by bytes of neither kind, which DecodeSound refuses
  // before anything is written.
  ExportSound(ReadFileBytes(from), path);
}

void ExportSound(const std::vector<uint8_t>& bytes, const std::string& path) {
  SoundFileType want = TypeOfName(path);
  SoundKind have = SniffSound(bytes.data(), bytes.size());
  bool same = (want == SoundFileType::Mp3 && have == SoundKind::Mp3) ||
              (want == SoundFileType::Wav && have == SoundKind::Wav);
  if (same) {
    WriteFileBytes(path, bytes);
    return;
  }
  WriteSoundFile(path, DecodeSound(bytes.data(), bytes.size()), want);
}

}  // namespace qarnaudio
