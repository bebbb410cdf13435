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

std::string SystemReason() { return std::strerror(errno); }

}  // namespace

clsSound DecodeSound(const uint8_t* data, size_t size) {
  switch (SniffSound(data, size)) {
    case SoundKind::Wav: return ParseWav(data, size);
    case SoundKind::Mp3: return DecodeMp3(data, size);
    case SoundKind::Unknown: break;
  }
  throw clsAudioError(size == 0 ? "The sound file is empty" : "The file is neither a WAV nor an MP3 sound");
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw clsAudioError("Cannot open " + path + ": " + SystemReason());
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw clsAudioError("Cannot read " + path + ": " + SystemReason());
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!qarntext::WriteFileAtomic(path, bytes.data(), bytes.size()))
    throw clsAudioError("Cannot write " + path + ": " + SystemReason());
}

clsSound ReadSoundFile(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  try {
    return DecodeSound(bytes.data(), bytes.size());
  } catch (const clsAudioError& e) {
    throw clsAudioError(path + ": " + e.what());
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
