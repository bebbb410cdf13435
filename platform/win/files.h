// Files, folders and the process's surroundings: the private temporary
// folder, folder search, whole-file writes that never leave half a file, the
// program's own folder and environment variables.
//
// Paths given to these functions are library paths (Windows-1252, '\' or
// '/' as separator); they become OS paths through qarntext::OsPath. Paths
// returned are OS paths turned back into library text, with '/' separators.
//
// Thread-safe: no function keeps state beyond what the file system holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/file_replace.h"

namespace win {

// Win32 attribute bits, as a folder search reports them.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_HIDDEN = 0x02, FILE_ATTRIBUTE_SYSTEM = 0x04,
                   FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_ARCHIVE = 0x20;

// The user's private temporary folder: $TMPDIR (else /tmp) + "/qarn-<uid>",
// made 0700 when missing. A folder of that name that is not ours, not a real
// folder or open to others is refused: other users must not be able to read
// or plant our temporary files. Returns the folder ending with '/', or an
// empty text when it cannot be had.
std::string GetTempPath();

// Makes the folder and every missing parent (mode 0700 for new ones). True
// when the folder exists afterwards. A folder of the path that is a link
// leading nowhere is made where the link leads (its parent must be there);
// errno says why when it cannot be.
bool CreateFolderPath(std::string_view path);
// A folder of a path that is a symbolic link whose chain leads nowhere: the
// link and the name it leads to, in the library's text; both empty when no
// folder of the path is one.
struct DanglingLink {
  std::string link;
  std::string target;
};
// The first such link of path, from its top.
DanglingLink DanglingLinkIn(std::string_view path);
// Makes one folder, 0700, failing when it exists already.
bool CreateFolderExclusive(std::string_view path);
// Whether files can be made in the folder at path (a read-only disk, or no
// right to write there, says no); errno says why when not.
bool FolderWritable(std::string_view path);

// Creates a new file (O_EXCL, so an existing file or a planted link is never
// followed) with the given mode and writes data to it. False when the name is
// taken or the write fails; a failed write removes the file again.
bool CreateNewFile(std::string_view path, const void* data, size_t size, unsigned mode = 0600);

// Writes data (null: nothing) to path through a temporary file in the same
// folder that is renamed over path once complete and flushed, so a crash
// leaves either the old file or the new one, never half of one
// (qarntext::WriteFileAtomic). A new file gets mode, by default 0666 less
// the umask; a replaced file keeps its mode. False when any step fails (path
// is then unchanged).
bool WriteFileAtomic(std::string_view path, const void* data, size_t size,
                     unsigned mode = qarntext::kDefaultFileMode);

// One entry of a folder search.
struct FindEntry {
  std::string name;  // library text (Windows-1252)
  bool isFolder = false;
  // The entry is a symbolic link (to what isFolder and the rest describe).
  bool isLink = false;
  // What the entry (or the link's target) is on the disk: equal pairs name
  // the same file or folder, so a walk knows a link that leads back.
  uint64_t device = 0, inode = 0;
  // Last write time packed as DOS date (high word) and time (low word),
  // local time, as the Win32 folder search reports it.
  int32_t packedTime = 0;
  uint64_t size = 0;
  uint32_t attributes = 0;
};

// The entries of folder whose names match mask ('*' and '?', letter case
// ignored as the Win32 search does; "*.*" matches every name), in name order,
// "." and ".." included when the mask takes them. Folders are listed only
// when withFolders is set. False when the folder cannot be read.
bool FindFiles(std::string_view folder, std::string_view mask, bool withFolders, std::vector<FindEntry>& out);

// True when mask matches name under the rules of FindFiles.
bool MaskMatches(std::string_view mask, std::string_view name);

// The folder of the running program file (library text, ending with '/').
std::string GetExeFolder();
// The same folder as an OS path (UTF-8, ending with '/'); empty when it
// cannot be told. For what is handed to the system unchanged (dlopen).
std::string GetExeFolderOs();

// The value of an environment variable, or nullptr-like absent (found =
// false). APPDATA, which the program uses for its data, falls back to the
// XDG data folder ($XDG_DATA_HOME, else $HOME/.local/share) when unset or
// empty.
std::string GetEnvironmentVariable(std::string_view name, bool& found);

}  // namespace win
