// Choosing the sound device: the file device's settings and the devices opened for output and input.
#include "platform/qarnaudio/device.h"

#include <cstdlib>
#include <mutex>

namespace qarnaudio {
namespace {

// The mutex guards both paths, which may be set and read from different threads.
struct Setting {
  std::mutex mutex;
  std::string input;
  std::string output;
};
Setting& TheSetting() {
  static Setting s;
  return s;
}

std::string Choose(std::string Setting::*field, const char* variable) {
  // Returns a copy made under the lock, so a later SetFileDevice cannot change it. The environment
  // is consulted at each call, and a variable set to nothing counts as unset.
  Setting& s = TheSetting();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!(s.*field).empty()) return s.*field;
  }
  const char* env = std::getenv(variable);
  return env ? env : "";
}

}  // namespace

void SetFileDevice(std::string input, std::string output) {
  Setting& s = TheSetting();
  // Both paths change under one lock; an empty one clears an earlier setting.
  std::lock_guard<std::mutex> lock(s.mutex);
  s.input = std::move(input);
  s.output = std::move(output);
}

std::string FileDeviceOutput() { return Choose(&Setting::output, "QARN_AUDIO_OUTPUT"); }
std::string FileDeviceInput() { return Choose(&Setting::input, "QARN_AUDIO_INPUT"); }

std::unique_ptr<clsSoundOutput> OpenOutput(const clsSoundFormat& format) {
  // Looked up once, so the test and the opening use the same path.
  std::string file = FileDeviceOutput();
  return file.empty() ? OpenAlsaOutput(format) : OpenFileOutput(file, format);
}

std::unique_ptr<clsSoundInput> OpenInput(const clsSoundFormat& format) {
  std::string file = FileDeviceInput();
  return file.empty() ? OpenAlsaInput(format) : OpenFileInput(file, format);
}

}  // namespace qarnaudio
