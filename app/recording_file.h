// The working file of a recording ("<lesson>.recording" beside its lesson)
// belongs to the process that writes it: that process holds an OS lock
// (flock) on it from the moment the name is taken until the file is renamed
// over the lesson or removed, and the system drops the lock when the process
// dies. Another process (a second kestro on the same folder) finds the lock
// and leaves the file alone. A new working file never takes the name of one
// that exists: the next free name of the lesson is taken instead.
//
// One object per file, used by one thread.
#pragma once

#include <vector>

#include "QarnBase/string.h"

// A working file is made whole under its name and this suffix, then renamed
// into place by Install; only the holder of the name's lock writes it.
inline constexpr const char* kRecordingStagedSuffix = ".new";

class clsRecordingFile {
 public:
  clsRecordingFile() = default;
  ~clsRecordingFile() { Release(); }
  clsRecordingFile(const clsRecordingFile&) = delete;
  clsRecordingFile& operator=(const clsRecordingFile&) = delete;

  // Takes the first free working file name of lesson (created empty and
  // exclusively, so two processes never take the same) and locks it. False,
  // with errno set, when none can be made.
  bool Reserve(const qarnbase::clsString& lesson);
  // Puts the file at staged (made whole by the caller beside Path, under a
  // name no working file has) in the place of the reserved one, locked
  // before its rename: the name never shows an unlocked file. False, with
  // errno set, when it cannot.
  bool Install(const qarnbase::clsString& staged);
  // Takes the lock of the existing working file at path, once it is sure the
  // file locked is the one at path. False when another process holds it
  // (errno EWOULDBLOCK), another file took the name meanwhile (ESTALE), or
  // it cannot be opened.
  bool Hold(const qarnbase::clsString& path);
  // Gives the lock up (and closes the file). Nothing when none is held.
  void Release();

  // The descriptor of the file held, open for reading and writing; -1 when
  // none is.
  int Fd() const { return fd_; }
  const qarnbase::clsString& Path() const { return path_; }

 private:
  int fd_ = -1;
  qarnbase::clsString path_;
};

// The lesson whose working file path is ("a.dat" for "a.dat.recording" or
// "a.dat.2.recording"); empty when path names no working file.
qarnbase::clsString LessonOfWorkFile(const qarnbase::clsString& path);

// Every working file is noted in the settings (the value "WorkFiles" under
// settingsKey) as it is made, wherever it lies: the offer at the next start
// finds one made outside the lessons folder too. Not noted when the
// settings cannot be written (the file is made all the same).
void NoteWorkFile(const char* settingsKey, const qarnbase::clsString& path);
// The working files noted that are still on disk; the note drops the others.
std::vector<qarnbase::clsString> NotedWorkFiles(const char* settingsKey);
