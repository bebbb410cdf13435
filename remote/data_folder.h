// The files a remote session may name: only beneath the server's data
// folder, reached without following any symbolic link, and never one of the
// server's own files or a file in one of their folders.
//
// One check serves every operation that names a file (exports, text
// exports and imports, sheet imports): it opens the file itself, with the
// data folder and then the file's folder held open, and hands the operation
// a name that reaches exactly what it opened:
// - a file read is opened at once (O_NOFOLLOW under its folder's
//   descriptor) and the operation reads /proc/self/fd/N, that very file;
// - a file written whole is written by the operation into a private folder
//   made beside it (/proc/self/fd/S/file), and Commit then renames it over
//   the name in the held folder: a rename replaces the name itself, never
//   what a link there would point to.
// Nothing is checked by name and then opened by name again, so a link
// placed in the data folder, dangling, to a folder or chained, leads
// nowhere.
//
// The server's own files are known by identity (device and inode): the
// files themselves (a hard link to one is refused too) and the folders that
// hold them (their copies, ledgers, temporaries and claims live beside
// them).
//
// One object per named file of one request; not thread-safe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qsockets {

// A file or folder of the server's own, by identity.
struct clsFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const clsFileIdentity&) const = default;
};

// The identities of the server's own files and of the folders that hold
// them, from their OS paths: each path's file, its folder, and where it is a
// link, the folder of the file it names, with every plain file in those
// folders (what saves leave beside a file: copies, ledgers, temporaries,
// claims). A path of folders (the blob folder) counts as a folder. Paths
// that are not there are left out.
std::vector<clsFileIdentity> OwnIdentities(const std::vector<std::string>& files,
                                           const std::vector<std::string>& folders);

// The folders of the server's own files, resolved (realpath), for the start's
// look at the data folder: each path's folder, the folder of the file it
// names when it is a link, and each folder of folders itself.
std::vector<std::string> OwnFolders(const std::vector<std::string>& files,
                                    const std::vector<std::string>& folders);

enum class enFileUse { Read, Write };

class clsDataFolderFile {
 public:
  clsDataFolderFile() = default;
  clsDataFolderFile(const clsDataFolderFile&) = delete;
  clsDataFolderFile& operator=(const clsDataFolderFile&) = delete;
  // Closes what it holds and removes the private folder of a write, with
  // whatever the operation left in it.
  ~clsDataFolderFile();

  // Opens the file that path (an OS path, absolute or relative to the
  // working folder) names beneath folder (an OS path) for use. nullptr when
  // done, else why it is refused (one of the reasons below).
  const char* Open(const std::string& folder, const std::string& path, enFileUse use,
                   const std::vector<clsFileIdentity>& own);
  // The name the operation is to use, as the library writes paths: it
  // reaches only what Open opened.
  const std::string& OperationPath() const { return operationPath_; }
  // After an operation that wrote the file: puts it under its name in the
  // held folder, durably. False (errno set) when the operation left no file
  // or it could not be renamed; the name keeps what it held.
  bool Commit();

  static constexpr const char* kOutside = "the path lies outside the server's data folder";
  static constexpr const char* kLink =
      "the path is or passes through a symbolic link: the server follows none for remote sessions";
  static constexpr const char* kOwnFile =
      "the path names a file of the server's own or a file in their folder (its archive, copies, log, "
      "settings): remote sessions may not reach them";
  static constexpr const char* kNoFile = "the path names no file in the server's data folder";
  static constexpr const char* kNotPlainFile = "the path names a folder or a special file, not a plain file";
  static constexpr const char* kNoFolder = "the folder the path names is not in the server's data folder";
  static constexpr const char* kNotWritable = "the data folder cannot be written to";

 private:
  const char* Refused(const char* why);

  int folder_ = -1;  // the folder that holds the file
  int file_ = -1;    // a read: the file
  int stage_ = -1;   // a write: the private folder the operation writes in
  std::string name_;
  std::string stageName_;
  std::string operationPath_;
};

}  // namespace qsockets
