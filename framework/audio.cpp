// The binding of the audio library libQarnAudio.so, loaded at run time, and its streams.
#include "framework/audio.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/win/files.h"

namespace qarnaudio {
namespace {

// Loads the audio library at run time and forwards each stream operation to the entry found under
// its name. The constructors go through Load, which fills the entry pointers; they stay null when
// nothing loads, and the operations test them before a call. The handle in stream is shared by all
// operations, and a negative one means that no stream exists.
constexpr const char* kLibraryName = "libQarnAudio.so";

template <class F>
void Entry(void* module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(module, name));
}

clsPackage ThePackage;

}  // namespace

clsAudio::clsAudio() {
  const char* chosen = std::getenv("QARN_AUDIO_LIBRARY");
  // A variable that is set but empty counts as not set, so the search below still runs.
  if (chosen && *chosen) {
    Load(chosen);
    return;
  }
  std::string folder = win::GetExeFolderOs();
  // The two parts are joined as they are, so the folder has to end with its separator.
  if (!folder.empty() && Load(folder + kLibraryName)) return;
#ifdef QARN_AUDIO_LIBRARY_PATH
  if (Load(QARN_AUDIO_LIBRARY_PATH)) return;
#endif
  Load(kLibraryName);
}

clsAudio::clsAudio(const std::string& path) { Load(path); }

bool clsAudio::Load(const std::string& path) {
  // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
  module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  Entry(module, "CreateAudioStream", CreateAudioStream);
  Entry(module, "RemoveAudioStream", RemoveAudioStream);
  Entry(module, "RecordAudioStream", RecordAudioStream);
  Entry(module, "PlayAudioStream", PlayAudioStream);
  Entry(module, "SaveAudioStream", SaveAudioStream);
  Entry(module, "GetAudioStream", GetAudioStream);
  Entry(module, "SetAudioStream", SetAudioStream);
  // A missing entry does not fail the load, so the constructor looks no further.
  return true;
}

clsAudio::~clsAudio() {
  // The stream goes first, because the entry's code is unmapped by dlclose.
  if (RemoveAudioStream) RemoveAudioStream(stream);
  if (module) dlclose(module);
}

bool clsAudio::CreateStream() {
  // An existing stream is refused, as its handle would be overwritten and lost.
  if (!module || stream >= 0 || !CreateAudioStream) return false;
  stream = CreateAudioStream();
  return stream >= 0;
}

bool clsAudio::RemoveStream() {
  if (RemoveAudioStream) RemoveAudioStream(stream);
  stream = -1;
  return true;
}

bool clsAudio::SaveStream(int value, bool flag) {
  return SaveAudioStream && SaveAudioStream(stream, value, flag);
}

bool clsAudio::RecordStream(int value) { return RecordAudioStream && RecordAudioStream(stream, value); }

bool clsAudio::PlayStream() { return PlayAudioStream && PlayAudioStream(stream); }

int clsAudio::GetStream(int value, bool flag1, bool flag2) {
  return GetAudioStream ? GetAudioStream(stream, value, flag1, flag2) : 0;
}

int clsAudio::SetStream(int value1, int value2, bool flag1, bool flag2) {
  return SetAudioStream ? SetAudioStream(stream, value1, value2, flag1, flag2) : 0;
}

}  // namespace qarnaudio
