// The audio library's entries over the player engine. Each stream is a
// clsPlayer; a registry keyed by handle owns them.
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/qarnaudio/player.h"
#include "platform/qarnaudio/qarnaudio_dll.h"

#define QARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace qarnaudio {
namespace {

struct Stream {
  std::mutex control;                // one control call at a time
  std::atomic<bool> limited{false};  // recording with an end of its own; read without the lock
  clsPlayer player;
  std::string wavPath;
  std::string mp3Path;
};

struct Registry {
  std::mutex mutex;
  std::map<int, std::shared_ptr<Stream>> streams;
  int next = 0;
};
Registry& TheRegistry() {
  static Registry r;
  return r;
}

// A stream stays alive while an entry works on it, even when another thread
// removes it meanwhile. Calls on one stream are serialised by its holder.
std::shared_ptr<Stream> Find(int handle) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.streams.find(handle);
  return it == r.streams.end() ? nullptr : it->second;
}

std::string StreamPath(int handle, const char* extension) {
  const char* dir = std::getenv("QARN_AUDIO_DIR");
  std::string path = dir && *dir ? std::string(dir) + "/" : std::string();
  return path + "QarnAudio" + std::to_string(handle) + extension;
}

// Every failure of the engine becomes the entry's failure value: a C caller
// cannot take exceptions.
template <class F, class R>
R Guarded(R failure, F&& f) {
  try {
    return f();
  } catch (const std::exception&) {
    return failure;
  }
}

}  // namespace
}  // namespace qarnaudio

using namespace qarnaudio;

QARN_EXPORT int CreateAudioStream() {
  return Guarded(-1, [] {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    int handle = r.next;
    auto stream = std::make_shared<Stream>();
    stream->wavPath = StreamPath(handle, ".wav");
    stream->mp3Path = StreamPath(handle, ".mp3");
    stream->player.Hold(stream->wavPath, clsSound{});
    r.streams.emplace(handle, std::move(stream));
    ++r.next;
    return handle;
  });
}

QARN_EXPORT void RemoveAudioStream(int stream) {
  std::shared_ptr<Stream> gone;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.streams.find(stream);
  if (it == r.streams.end()) return;
  gone = std::move(it->second);
  r.streams.erase(it);
}

QARN_EXPORT bool RecordAudioStream(int stream, int milliseconds) {
  std::shared_ptr<Stream> s = Find(stream);
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->control);
  s->limited = milliseconds > 0;
  return Guarded(false, [&] {
    s->player.Record(milliseconds);
    return true;
  });
}

QARN_EXPORT bool PlayAudioStream(int stream) {
  std::shared_ptr<Stream> s = Find(stream);
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->control);
  return Guarded(false, [&] {
    s->player.Play();
    return true;
  });
}

QARN_EXPORT bool SaveAudioStream(int stream, int kbps, bool mp3) {
  std::shared_ptr<Stream> s = Find(stream);
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->control);
  return Guarded(false, [&] {
    if (mp3)
      s->player.SaveTo(s->mp3Path, SoundFileType::Mp3, kbps);
    else
      s->player.Save();
    return true;
  });
}

QARN_EXPORT int GetAudioStream(int stream, int what, bool wait, bool) {
  if (what == kAudioStreams) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<int>(r.streams.size());
  }
  std::shared_ptr<Stream> s = Find(stream);
  if (!s) return -1;
  clsPlayer& p = s->player;
  // Waits without the control lock, so another thread may stop the sound.
  // An open-ended recording or a pause never ends by itself: no wait then.
  PlayerMode mode = p.Mode();
  if (wait && (mode == PlayerMode::Playing || (mode == PlayerMode::Recording && s->limited))) p.WaitForEnd();
  std::lock_guard<std::mutex> lock(s->control);
  switch (what) {
    case kAudioMode: return static_cast<int>(p.Mode());
    case kAudioPosition: return static_cast<int>(p.Position());
    case kAudioLength: return static_cast<int>(p.Length());
    case kAudioRate: return static_cast<int>(p.Format().rate);
    case kAudioChannels: return p.Format().channels;
    default: return -1;
  }
}

QARN_EXPORT int SetAudioStream(int stream, int what, int value, bool mp3, bool) {
  std::shared_ptr<Stream> s = Find(stream);
  if (!s) return -1;
  clsPlayer& p = s->player;
  std::lock_guard<std::mutex> lock(s->control);
  return Guarded(-1, [&] {
    switch (what) {
      case kAudioCommand:
        if (value == kAudioStop) {
          p.Stop();
          return 1;
        }
        if (value == kAudioPause) {
          p.Pause();
          return 1;
        }
        return -1;
      case kAudioPosition: p.Seek(value); return static_cast<int>(p.Position());
      case kAudioRate:
      case kAudioChannels: {
        clsSound empty;
        empty.format = p.Format();
        if (value <= 0 || (what == kAudioChannels && value > kMaxChannels)) return -1;
        if (what == kAudioRate)
          empty.format.rate = static_cast<uint32_t>(value);
        else
          empty.format.channels = static_cast<uint16_t>(value);
        p.Hold(s->wavPath, std::move(empty));
        return value;
      }
      case kAudioLoad: {
        // The file is read before the stream changes: a bad file leaves it.
        p.Hold(s->wavPath, ReadSoundFile(mp3 ? s->mp3Path : s->wavPath));
        return 1;
      }
      default: return -1;
    }
  });
}
