// The binding of the audio library libQarnAudio.so (platform/qarnaudio):
// one audio stream at a time through the library's seven entries.
//
// The application object holds one clsAudio for its whole life; it belongs
// to the GUI thread and takes no locks.
#pragma once

#include <string>

#include "platform/qarnaudio/qarnaudio_dll.h"

namespace qarnaudio {

// The stream operations of the binding, without data.
class clsAudioInterface {
 public:
  virtual bool CreateStream() = 0;
  virtual bool RemoveStream() = 0;
  virtual bool SaveStream(int value, bool flag) = 0;
  virtual bool RecordStream(int value) = 0;
  virtual bool PlayStream() = 0;
  virtual int GetStream(int value, bool flag1, bool flag2) = 0;
  virtual int SetStream(int value1, int value2, bool flag1, bool flag2) = 0;
  virtual ~clsAudioInterface() = default;
};

// Loads the audio library when constructed and unloads it when destroyed.
// Without the library, or without one of its entries, the operations that
// need it answer false or 0. The int and bool arguments pass through
// unchanged; their meaning is the library's (qarnaudio_dll.h).
class clsAudio : public clsAudioInterface {
 public:
  // Looks for the library, in this order, and takes the first that loads:
  // the file named by the environment variable QARN_AUDIO_LIBRARY (and
  // nothing else when it is set); "libQarnAudio.so" in the executable's
  // folder; the library where this build put it; "libQarnAudio.so" in the
  // system's search path.
  clsAudio();
  // Loads the library at path and nowhere else.
  explicit clsAudio(const std::string& path);
  // Removes the stream (the library is asked even when none exists) and
  // unloads the library.
  ~clsAudio() override;
  clsAudio(const clsAudio&) = delete;
  clsAudio& operator=(const clsAudio&) = delete;

  // True when the library is loaded.
  bool Loaded() const { return module != nullptr; }
  // The current stream's handle; -1 when none.
  int Stream() const { return stream; }

  // A new stream when the library is loaded, none exists and the entry is
  // there; true when the library gave a handle of 0 or more.
  bool CreateStream() override;
  // Removes the stream through the library when the entry is there; there
  // is no stream afterwards. Always true.
  bool RemoveStream() override;
  // False when the entry is missing; otherwise the library's answer.
  bool SaveStream(int value, bool flag) override;
  bool RecordStream(int value) override;
  bool PlayStream() override;
  // 0 when the entry is missing; otherwise the library's answer.
  int GetStream(int value, bool flag1, bool flag2) override;
  int SetStream(int value1, int value2, bool flag1, bool flag2) override;

  // The library's entries, null when it lacks them.
  CreateAudioStreamFn CreateAudioStream = nullptr;
  RemoveAudioStreamFn RemoveAudioStream = nullptr;
  RecordAudioStreamFn RecordAudioStream = nullptr;
  PlayAudioStreamFn PlayAudioStream = nullptr;
  SaveAudioStreamFn SaveAudioStream = nullptr;
  GetAudioStreamFn GetAudioStream = nullptr;
  SetAudioStreamFn SetAudioStream = nullptr;

 private:
  bool Load(const std::string& path);

  void* module = nullptr;
  int stream = -1;
};

// A class with nothing but a virtual destructor; one instance lives from
// program start to program end, and nothing uses it.
class clsPackage {
 public:
  virtual ~clsPackage() = default;
};

}  // namespace qarnaudio
