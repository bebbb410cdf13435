// Reading and writing sound files, WAV or MP3 whatever their names say.
#include "platform/qarnaudio/sound_file.h"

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
