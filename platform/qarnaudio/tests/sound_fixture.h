// Helpers of the sound tests: a private temporary folder, test tones, and
// reading back what the file-backed device wrote.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/qarnaudio/sound.h"
#include "platform/text/tests/fixture.h"

namespace qarnaudio::test {

using qarntext::test::TempDir;

// A sound whose every sample tells where it is: frame i of channel c holds
// (i * 7 + c * 1000) folded into 16 bits, so any cut, repeat or shift of
// frames shows.
inline clsSound Ramp(size_t frames, clsSoundFormat format = {22050, 1}) {
  clsSound s;
  s.format = format;
  s.samples.resize(frames * format.channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < format.channels; ++c)
      s.samples[i * format.channels + c] = static_cast<int16_t>(static_cast<uint16_t>(i * 7 + c * 1000));
  return s;
}

// A tone that survives lossy coding.
inline clsSound Tone(size_t frames, clsSoundFormat format = {44100, 1}, double hz = 440) {
  clsSound s;
  s.format = format;
  s.samples.resize(frames * format.channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < format.channels; ++c)
      s.samples[i * format.channels + c] =
          static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / format.rate));
  return s;
}

// One line of the file-backed device's log.
struct LogLine {
  long long deviceMs;
  std::string event;
  long long positionMs;
};

inline std::vector<LogLine> ReadLog(const std::string& path) {
  std::ifstream in(path);
  std::vector<LogLine> lines;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    LogLine l;
    fields >> l.deviceMs >> l.event >> l.positionMs;
    lines.push_back(l);
  }
  return lines;
}

inline std::string Events(const std::vector<LogLine>& log) {
  std::string out;
  for (const LogLine& l : log) out += (out.empty() ? "" : " ") + l.event;
  return out;
}

// What `sox --i` (Debian's sox) says of a file: one of its -r, -c, -s, -D
// answers, or "" when sox refuses the file.
inline std::string SoxInfo(const std::string& option, const std::string& path) {
  std::string command = "sox --i " + option + " '" + path + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  char buffer[256];
  std::string out;
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace qarnaudio::test
