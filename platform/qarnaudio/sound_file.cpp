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
#include "platform/text/file_replace.h"

namespace qarnaudio {
namespace {

// A failed open, read or write of path, with the system's reason.
[[noreturn]] void FileFailed(const char* doing, clsAudioError::Kind kind, const std::string& path) {
  const int error = errno;
  throw clsAudioError(std::string(doing) + " " + path + ": " + std::strerror(error), kind, path, error);
}

}  // namespace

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
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) FileFailed("Cannot open", clsAudioError::kCannotOpen, path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(f);
  const int error = errno;
  std::fclose(f);
  errno = error;
  if (failed) FileFailed("Cannot read", clsAudioError::kCannotRead, path);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!qarntext::WriteFileAtomic(path, bytes.data(), bytes.size()))
    FileFailed("Cannot write", clsAudioError::kCannotWrite, path);
}

clsSound ReadSoundFile(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  try {
    return DecodeSound(bytes.data(), bytes.size());
  } catch (const clsAudioError& e) {
    throw clsAudioError(path + ": " + e.what(), e.kind(), path, e.error());
  }
}

std::unique_ptr<clsWavFile> clsWavFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FileFailed("Cannot open", clsAudioError::kCannotOpen, path);
  std::unique_ptr<clsWavFile> file(new clsWavFile(fd, path));
  struct stat status {};
  if (::fstat(fd, &status) != 0) FileFailed("Cannot read", clsAudioError::kCannotRead, path);
  const auto size = static_cast<uint64_t>(status.st_size);
  uint8_t head[12] = {};
  const size_t headSize = static_cast<size_t>(std::min<uint64_t>(size, sizeof head));
  file->ReadAt(0, head, headSize);
  if (SniffSound(head, headSize) != SoundKind::Wav) return nullptr;
  try {
    file->layout_ = ReadWavLayout(
        size,
        [](void* context, uint64_t offset, uint8_t* out, size_t n) {
          static_cast<clsWavFile*>(context)->ReadAt(offset, out, n);
        },
        file.get());
  } catch (const clsAudioError& e) {
    if (e.kind() == clsAudioError::kCannotRead) throw;
    throw clsAudioError(path + ": " + e.what(), e.kind(), path, e.error());
  }
  return file;
}

clsWavFile::~clsWavFile() { ::close(fd_); }

void clsWavFile::ReadAt(uint64_t offset, uint8_t* out, size_t n) {
  while (n > 0) {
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
  n = from < frames ? std::min(n, frames - from) : 0;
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
  for (size_t at = 0; at < Frames(); at += 65536) {
    Read(at, 65536, piece);
    sound.samples.insert(sound.samples.end(), piece.begin(), piece.end());
  }
  return sound;
}

SoundFileType TypeOfName(const std::string& path) {
  if (path.size() < 4) return SoundFileType::Wav;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".mp3" ? SoundFileType::Mp3 : SoundFileType::Wav;
}

void WriteSoundFile(const std::string& path, const clsSound& sound, SoundFileType type, int kbps) {
  WriteFileBytes(path, type == SoundFileType::Mp3 ? EncodeMp3(sound, kbps) : MakeWav(sound));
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
