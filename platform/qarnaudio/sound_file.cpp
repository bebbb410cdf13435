#include "platform/qarnaudio/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/qarnaudio/mp3.h"
#include "platform/qarnaudio/wav.h"

namespace qarnaudio {
namespace {

std::string SystemReason() { return std::strerror(errno); }

// Permissions a newly created file gets; umask can only be read by setting it.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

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
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) throw clsAudioError("Cannot write " + path + ": " + SystemReason());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  int savedErrno = errno;
  // mkstemp makes the file private; a sound file is as readable as any other.
  bool ok = done == bytes.size() && fchmod(fd, NewFileMode()) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return;
  if (!ok && savedErrno) errno = savedErrno;
  std::string reason = SystemReason();
  std::remove(temp.c_str());
  throw clsAudioError("Cannot write " + path + ": " + reason);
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
