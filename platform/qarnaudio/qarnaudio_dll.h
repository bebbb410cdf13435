// The entries of the audio library libQarnAudio.so, a shared library loaded
// at run time (the binding clsAudio finds it), and the meaning of their int
// and bool arguments.
//
// A stream is one sound held by the library, 16-bit, by default 22050 Hz
// mono, with a file of its own: "QarnAudio<handle>.wav" (or ".mp3") in the
// folder named by the environment variable QARN_AUDIO_DIR, else in the
// current folder. Streams play and record on the sound devices of
// platform/qarnaudio/device.h, file-backed ones included. Every entry is
// thread-safe; handles are never reused within a process.
#pragma once

extern "C" {

// A new empty stream; its handle (0 or more), or -1 when none can be made.
int CreateAudioStream();
// Stops and frees the stream; nothing for an unknown handle (-1 included).
void RemoveAudioStream(int stream);
// Records into the stream from its position, from the input device. With
// milliseconds > 0 the recording ends by itself after that much sound.
// False for an unknown stream or without input device.
bool RecordAudioStream(int stream, int milliseconds);
// Plays the stream from its position, or resumes it when paused. False for
// an unknown stream or without output device.
bool PlayAudioStream(int stream);
// Writes the stream to its file: a WAV, or with mp3 an MP3 of kbps
// kilobits per second (0: 128). False for an unknown stream or when the
// write fails.
bool SaveAudioStream(int stream, int kbps, bool mp3);
// One value of the stream (what: one of kAudio*); with wait, first waits
// until a play or a limited recording has ended. -1 for an unknown stream
// or value. kAudioStreams answers for any handle.
int GetAudioStream(int stream, int what, bool wait, bool reserved);
// Changes one value of the stream (what: kAudioCommand with value one of
// kAudioStop, kAudioPause; kAudioPosition in ms; kAudioRate and
// kAudioChannels, which empty the stream; kAudioLoad, which reads the
// stream's file back, the MP3 one with mp3). Returns the value now in
// force (1 for a command or load that succeeded), -1 on failure.
int SetAudioStream(int stream, int what, int value, bool mp3, bool reserved);
}

namespace qarnaudio {

// Values of GetAudioStream and SetAudioStream.
enum : int {
  kAudioMode = 0,      // the player mode (PlayerMode numbers); get only
  kAudioPosition = 1,  // ms
  kAudioLength = 2,    // ms; get only
  kAudioRate = 3,      // frames per second
  kAudioChannels = 4,
  kAudioStreams = 5,  // streams alive in the library; get only
  kAudioCommand = 6,  // set only
  kAudioLoad = 7,     // set only
};
// Commands of kAudioCommand.
enum : int { kAudioStop = 0, kAudioPause = 1 };

// The entries' types, for the binding.
using CreateAudioStreamFn = int (*)();
using RemoveAudioStreamFn = void (*)(int);
using RecordAudioStreamFn = bool (*)(int, int);
using PlayAudioStreamFn = bool (*)(int);
using SaveAudioStreamFn = bool (*)(int, int, bool);
using GetAudioStreamFn = int (*)(int, int, bool, bool);
using SetAudioStreamFn = int (*)(int, int, int, bool, bool);

}  // namespace qarnaudio
