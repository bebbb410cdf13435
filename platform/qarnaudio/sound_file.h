// Sound files on disk: reading a WAV or MP3 whatever its name says, writing
// WAV or MP3, and exporting a stored track under the name a user chose.
//
// Paths are OS paths (UTF-8, '/'); callers holding library paths convert
// them with qarntext::OsPath first. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/qarnaudio/sound.h"
#include "platform/qarnaudio/wav.h"

namespace qarnaudio {

// Decodes a WAV or an MP3 held in memory, judged by its content. Throws
// clsAudioError for anything else, naming what is wrong.
clsSound DecodeSound(const uint8_t* data, size_t size);

// The whole file. Throws clsAudioError naming the path and the system's
// reason when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Writes bytes to path through a temporary file in the same folder and a
// rename, so a failed write leaves the old file as it was. Throws
// clsAudioError on failure.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a WAV or MP3, judged by its content (a lesson keeps its track in a
// file named ".wav" whatever it holds).
clsSound ReadSoundFile(const std::string& path);

// A WAV file played from the disk a piece at a time, for a sound too long
// to hold whole: opening it checks its chunk headers as ReadSoundFile
// would (the same failures, the same words); the samples are read when
// asked for. One thread uses it at a time.
class clsWavFile {
 public:
  // Null when the file's first bytes are not a WAV's (an MP3, say); throws
  // clsAudioError when it cannot be opened or read, or is a bad WAV.
  static std::unique_ptr<clsWavFile> Open(const std::string& path);
  clsWavFile(const clsWavFile&) = delete;
  clsWavFile& operator=(const clsWavFile&) = delete;
  ~clsWavFile();

  clsSoundFormat Format() const { return layout_.format; }
  size_t Frames() const { return layout_.Frames(); }
  // n frames from frame from on (fewer past the end) as 16-bit samples into
  // out, which is resized to them. Throws clsAudioError on a read failure.
  void Read(size_t from, size_t n, std::vector<int16_t>& out);
  // The whole sound.
  clsSound ReadAll();

 private:
  clsWavFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void ReadAt(uint64_t offset, uint8_t* out, size_t n);

  int fd_;
  std::string path_;
  clsWavLayout layout_;
  std::vector<uint8_t> raw_;
};

enum class SoundFileType { Wav, Mp3 };

// The type a file name asks for: ".mp3" (any letter case) is MP3, every
// other name WAV.
SoundFileType TypeOfName(const std::string& path);

// Writes sound to path as a WAV or an MP3 (kbps 0: 128).
void WriteSoundFile(const std::string& path, const clsSound& sound, SoundFileType type, int kbps = 0);

// Writes a stored track (the bytes of a WAV or an MP3) to path in the type
// its name asks for: bytes already of that type are written unchanged,
// others are decoded and encoded. Throws clsAudioError when the bytes are
// neither WAV nor MP3 and a conversion is needed, or the write fails.
void ExportSound(const std::vector<uint8_t>& bytes, const std::string& path);
// The same for a stored track in the file at from, never held whole where
// it need not be: a WAV written as a WAV is copied, and one written as an
// MP3 encoded, a piece at a time; an MP3 written as a WAV is decoded whole,
// as a player of it does.
void ExportSoundFile(const std::string& from, const std::string& path);

}  // namespace qarnaudio
