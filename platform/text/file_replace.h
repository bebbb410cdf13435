// Whole-file replacement: new content goes to a temporary file beside the
// target, reaches the disk (fsync), and is then renamed over the target,
// whose folder entry is synced too. A crash, a full disk or a failed write at
// any moment leaves either the old file or the new one, never half of one.
//
// Every writer of whole files uses this (archives, blobs, settings, sound
// files, PDF and workbook exports, diagrams), so the steps and their order
// exist once; so does the sweep of what killed replacements left: the first
// replacement into a folder in a process removes the stale temporaries there.
//
// Every system call goes through FileCalls(), which a test can replace to
// make one step fail or to watch the steps.
//
// Paths are OS paths (UTF-8, '/'): callers holding library paths convert
// them with OsPath first. After a failure errno holds the reason of the step
// that failed. An object is used by one thread; distinct objects may work
// side by side.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qarntext {

// The system calls of a replacement and of the sweep, one table.
struct clsFileCalls {
  int (*MakeTemporary)(char* pattern, int flags);  // mkostemp
  int (*Open)(const char* path, int flags);
  ssize_t (*Write)(int fd, const void* data, size_t size);
  int (*Chmod)(int fd, unsigned mode);  // fchmod
  int (*Sync)(int fd);                  // fsync: the file's bytes, or a folder's entries
  int (*Close)(int fd);
  int (*Rename)(const char* from, const char* to);
  int (*Unlink)(const char* path);
  int (*Lock)(int fd, int operation);  // flock
  long long (*Now)();                  // seconds since the epoch
  int (*Link)(const char* from, const char* to);
};
// The calls in use: the system's own unless a test set others.
const clsFileCalls& FileCalls();
// The system's own calls.
const clsFileCalls& SystemFileCalls();
// Puts calls in use (nullptr: the system's own) and returns the ones before.
// For tests; calls must outlive their use.
const clsFileCalls* SetFileCalls(const clsFileCalls* calls);

// The mode argument asking for what creating a file normally gives: 0666
// less the process's umask.
inline constexpr unsigned kDefaultFileMode = ~0u;

class clsFileReplacement {
 public:
  clsFileReplacement() = default;
  clsFileReplacement(const clsFileReplacement&) = delete;
  clsFileReplacement& operator=(const clsFileReplacement&) = delete;
  // Discards the temporary file unless Replace succeeded.
  ~clsFileReplacement();

  // Creates the temporary file beside target, private while it is written.
  // A target that is a symbolic link is followed (LinkTarget): the file it
  // names is replaced and the link stays.
  // It will have target's mode when target exists (a file kept private stays
  // private), else mode. False when target names a folder or the temporary
  // file cannot be made.
  bool Begin(const std::string& target, unsigned mode = kDefaultFileMode);
  // The temporary file, open for writing: -1 outside Begin .. Finish. A
  // caller writing through a stream of its own flushes it before Finish.
  int Descriptor() const { return fd_; }
  // Appends bytes to the temporary file; false on a write error. A failed
  // write is remembered: later writes fail too, and so does Finish, so a
  // file with a hole never replaces the target whatever its writer says.
  bool Write(const void* data, size_t size);
  // Gives the temporary file its mode, flushes it to the disk and closes
  // it. False on any failure, a failed Write included (the target is
  // untouched).
  bool Finish();
  // Renames the finished temporary file over the target, then syncs the
  // folder. False when not finished or the rename fails; the temporary file
  // is then removed and the target is as it was.
  bool Replace();
  // Removes the temporary file, if any; errno is kept.
  void Discard();
  // Hands over the descriptor that holds the temporary file's lock (-1
  // outside Begin .. Replace): after Replace the lock it holds is on the
  // target, so an owner keeps its file locked across a save. The caller
  // closes it; the replacement no longer does.
  int TakeLock();
  // The temporary file's path while there is one (after Begin, until
  // Replace, Discard or KeepAs), else empty: a finished file can be read
  // back before it replaces the target, and a writer that can only write to
  // a name writes over the file Begin made, which Finish then syncs.
  const std::string& TemporaryPath() const { return temp_; }
  // Keeps the finished temporary file under path instead of replacing the
  // target with it (a file found damaged, kept for a look); the target is
  // untouched. False (errno set) when not finished or the rename fails; the
  // temporary file is then removed.
  bool KeepAs(const std::string& path);

 private:
  void ReleaseLock();
  // Renames the finished temporary file to path (see Replace and KeepAs).
  bool RenameTo(const std::string& path);

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  // A second descriptor of the temporary file that holds its lock until the
  // file is renamed or removed, after fd_ is closed.
  int lock_ = -1;
  unsigned mode_ = 0;
  bool finished_ = false;
  // The errno of the first failed Write since Begin, else 0.
  int writeError_ = 0;
};

// The prefix of the temporary files made for target: target's file name,
// then ".~tmp-" and six characters.
std::string TemporaryPrefix(const std::string& target);

// The file that path names once the symbolic links it is (its last part,
// link after link) are followed; path itself when it is no link. A link to
// a file not there yet gives the name that file will have.
std::string LinkTarget(const std::string& path);

// Removes the temporary files that replacements of target left when they
// were killed: only names made for target, and only files that no
// replacement holds (each holds a lock on its file from before its first
// byte until it is renamed or removed) and that are not empty or were
// last written over a minute ago (an empty one may be one just made, not
// locked yet). A temporary with bytes whose target is missing is never
// removed: it may be all that is left of the target. The count removed.
int RemoveStaleTemporaries(const std::string& target);
// The same for every target in target's folder, once per folder in a
// process (Begin calls it): a folder of many files written one by one (the
// blobs) is read once, not once a file. The count removed.
int RemoveStaleTemporariesOnce(const std::string& target);
// The files that mark a name in target's folder (any name + suffix: the
// claim of a name that has no file yet) which programs that died left
// behind: removed as stale temporaries are, when no process holds one
// locked and it is not empty or was last written over a minute ago. The
// count removed.
int RemoveStaleMarks(const std::string& target, const std::string& suffix);

// Flushes the folder that holds path to the disk, so that a rename, link or
// new name in it survives a crash; errno is kept. False when the folder
// cannot be opened or synced.
bool SyncFolderOf(const std::string& path);

// Renames from to to and syncs the folders of both; false (errno set) when
// the rename fails.
bool RenameDurably(const std::string& from, const std::string& to);

// Puts the finished file at from in target's place as Replace does: when
// target is a link (LinkTarget), the file it leads to is replaced and the
// link stays. Both folders are synced. False (errno set) when the rename
// fails (EXDEV when from lies on another disk than that file).
bool ReplaceWithFile(const std::string& from, const std::string& target);

// Writes all bytes to the descriptor, going on after interrupted or partial
// writes; false (errno set) on a write error.
bool WriteAllBytes(int fd, const void* data, size_t size);

// Begin, Write, Finish and Replace in one: true when path holds exactly the
// bytes afterwards; on false path is as it was and errno says why.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                     unsigned mode = kDefaultFileMode);

}  // namespace qarntext
