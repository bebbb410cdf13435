// Writing an archive file: the header, every stored table as a table block,
// the end code; the safe replacement of the previous file, its backups, and
// the check that reads a saved file back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/change_tail.h"
#include "QarnOrvante/archive/file_codes.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/table_file.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/record/row.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace orvante {

namespace {

std::string OsPathOf(const clsString& path) { return qarntext::OsPath(path.c_str()); }

constexpr unsigned kNewArchiveMode = 0600;

// The file a save replaces, as an OS path: path's own, or the one it names
// when it is a symbolic link (LinkTarget, which every claim, lock and
// replacement asks). The new file, its copies and their ledger go beside
// that file, and the link stays a link. It stays an OS path: the folder a
// link leads into may have a name that no library path can hold.
std::string RealFile(const clsString& path) { return qarntext::LinkTarget(OsPathOf(path)); }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void Probe(int stage) {
  if (SaveStageProbe) SaveStageProbe(stage);
}

// The path cut before the last '.' of its file name (the whole path when
// the name has none): what the backups' names start with.
std::string BackupBase(const std::string& path) {
  const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < nameStart ? path : path.substr(0, dot);
}

// The name the previous file takes when a save keeps a backup: the path cut
// before the last '.' of its file name, ".~", the release before the save,
// "_" and the first free number. Empty when there is no previous file.
std::string BackupName(const std::string& path, int release) {
  const std::string base = BackupBase(path);
  std::string candidate = path;
  for (int n = 1; PathExists(candidate); ++n)
    candidate = base + ".~" + std::to_string(release) + "_" + std::to_string(n);
  // Linux names are case-sensitive: only the very same name is the file.
  return candidate == path ? std::string() : candidate;
}

// Skips the variable-length integer at bytes[at]; false when it runs past
// the end.
bool SkipVarInt(const std::string& bytes, size_t& at) {
  for (int i = 0; i < 5 && at < bytes.size(); ++i)
    if ((static_cast<unsigned char>(bytes[at++]) & 0x80) == 0) return true;
  return false;
}

// The length of the archive file at path (an OS path, of size bytes)
// without the tables' checksum that ends a full save (a block of one
// checksum section, 8 bytes): the checksum covers the incremental release
// too, so two saves of the same tables differ there.
long long LengthBeforeTablesChecksum(const std::string& path, long long size) {
  constexpr long long kBlock = 8;
  std::ifstream in(path, std::ios::binary);
  unsigned char last[kBlock] = {};
  if (size < kBlock || !in.seekg(size - kBlock) || !in.read(reinterpret_cast<char*>(last), kBlock))
    return size;
  bool checksum = last[0] == kChangeBlockOpen && last[1] == kChangeTable && (last[6] & 0xF8) == 0x08 &&
                  last[7] == kChangeBlockClose;
  for (int i = 2; i < 6; ++i) checksum = checksum && (last[i] & 0x80) != 0;
  return checksum ? size - kBlock : size;
}

// Whether the archive files a and b (OS paths) hold the same archive: the
// same bytes but for the incremental release, which every full save counts
// up, and the tables' checksum that covers it. Read in blocks; false when
// either cannot be read.
bool SameArchiveContent(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  struct stat sa {
  }, sb{};
  if (!first || !second || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  long long leftX = LengthBeforeTablesChecksum(a, sa.st_size),
            leftY = LengthBeforeTablesChecksum(b, sb.st_size);
  constexpr size_t kBlock = 1 << 16;
  std::string x, y;
  // The next block of a stream, up to what is compared of it.
  const auto more = [&](std::ifstream& in, std::string& bytes, long long& left) {
    bytes.resize(static_cast<size_t>(std::min<long long>(left, kBlock)));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    left -= static_cast<long long>(bytes.size());
  };
  more(first, x, leftX);
  more(second, y, leftY);
  // Magic, format version and user release equal; the release skipped.
  size_t atX = 0, atY = 0;
  for (int field = 0; field < 3; ++field)
    if (!SkipVarInt(x, atX) || !SkipVarInt(y, atY)) return false;
  if (atX != atY || x.compare(0, atX, y, 0, atY) != 0) return false;
  if (!SkipVarInt(x, atX) || !SkipVarInt(y, atY)) return false;
  x.erase(0, atX);
  y.erase(0, atY);
  for (;;) {
    // Compare what both hold, then read on.
    const size_t common = std::min(x.size(), y.size());
    if (x.compare(0, common, y, 0, common) != 0) return false;
    x.erase(0, common);
    y.erase(0, common);
    if (x.empty()) more(first, x, leftX);
    if (y.empty()) more(second, y, leftY);
    if (x.empty() || y.empty()) return x.empty() && y.empty();
  }
}

// Adds name, a copy of path (an OS path) a save just kept, to path's
// ledger.
bool NoteBackupCopy(const std::string& path, const std::string& name);
// PruneBackups of an OS path.
int PruneCopies(const std::string& path, int keep);

// Whether a failed link says the file system makes no hard links here
// (rather than that the name is taken or the disk full).
bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK || error == EXDEV;
}

// Writes a whole copy of the file from to the new name to (OS paths), with
// from's permissions, through the safe replacement: to never holds part of
// it. False (errno set) when it could not be made.
bool CopyWhole(const std::string& from, const std::string& to) {
  const qarntext::clsFileCalls& sys = qarntext::FileCalls();
  const int in = sys.Open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  qarntext::clsFileReplacement copy;
  bool ok = ::fstat(in, &st) == 0 && copy.Begin(to, st.st_mode & 07777);
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = copy.Write(buffer.data(), static_cast<size_t>(n));
  }
  const int error = errno;
  sys.Close(in);
  errno = error;
  return ok && copy.Finish() && copy.Replace();
}

// The rows of a table that a full save writes, in file order.
bool SavedRow(const clsRow* r) { return r && !r->IsDeleted() && !r->IsTemporary(); }

// Whether the saved rows of mine equal the rows of theirs, position by
// position in file order, for every column of mine.
bool SameRows(const clsRowSet& mine, const clsRowSet& theirs) {
  int j = 0;
  for (int i = 0; i < mine.GetRowCount(); ++i) {
    const clsRow* a = mine.GetRow(i);
    if (!SavedRow(a)) continue;
    const clsRow* b = nullptr;
    while (j < theirs.GetRowCount() && !(b = theirs.GetRow(j))) ++j;
    ++j;
    if (!b) return true;  // only the positions where both have a row count
    for (int c = 0; c < mine.GetColCount(); ++c) {
      const int other = theirs.GetFieldIndex(mine.GetFieldName(c));
      if (other < 0 || a->CompareField(c, b, other) != 0) return false;
      if (a->GetFieldItemCount(c) != b->GetFieldItemCount(other)) return false;
    }
  }
  return true;
}

}  // namespace

bool clsArchivio::WriteArchiveTo(qarnbase::clsFile& file, int key, bool structureMode, bool changesOnly,
                                 const clsString& tables) {
  if (!base_) return false;
  bool ok = file.WriteVarInt(kArchiveMagic) > 0 && file.WriteVarInt(kFormatVersion) > 0 &&
            file.WriteVarInt(userRelease_) > 0 &&
            file.WriteVarInt(incrementalRelease_ + (changesOnly ? 0 : 1)) > 0 &&
            file.WriteVarInt(static_cast<int>(archiveId_)) > 0 &&
            file.WriteVarInt(deletedObjects_.Count()) > 0;
  for (int i = 0; ok && i < deletedObjects_.Count(); ++i)
    ok = file.WriteVarInt(static_cast<int>(*deletedObjects_.Get(i))) > 0;
  clsNamedRowSets& registry = base_->GetRowSets();
  if (!registry.IsSorted()) registry.Sort();
  ok = ok && file.WriteVarInt(registry.Count()) > 0 && file.WriteVarInt(keyFlag_) > 0;

  qarnbase::clsCStrings names;
  if (!tables.IsEmpty()) names.SetText(tables, ',');
  auto listed = [&](const clsString& name) {
    for (int i = 0; i < names.Count(); ++i)
      if (const clsString* n = names.GetItem(i); n && n->Compare(name) == 0) return true;
    return false;
  };
  clsTableFileWriter writer(file, key);
  for (int i = 0; ok && i < registry.Count(); ++i) {
    clsRowSet* table = registry.GetItem(i);
    bool skip = !table;
    bool withRows = true;
    if (table && structureMode) {
      const int folder = table->GetFolderId();
      skip = folder == 2 || folder == 5;
      withRows = folder == 0 || folder == 1 || folder == 4;
    } else if (table) {
      skip = table->IsCorrupted() || table->GetName().IsEmpty() ||
             (names.Count() > 0 && !listed(table->GetName()));
    }
    if (skip)
      ok = file.WriteVarInt(kTableSkip) > 0;
    else
      ok = writer.Write(*table, !withRows, changesOnly) == 1;
    Probe(kSaveTableWritten);
  }
  ok = ok && file.WriteVarInt(kTablesEnd) > 0;
  // The tables' checksum: a change block of one checksum section, whose
  // CRC-32 covers every byte of the file before the section, read back as
  // the bytes lie in the file. A reader that knows no checksum takes the
  // section for a table it does not have and reads on past the block.
  ok = ok && file.PutByte(kChangeBlockOpen) && file.IsOk() && std::fflush(file.Handle()) == 0;
  uint32_t crc = 0;
  ok = ok && ChecksumOfBytes(::fileno(file.Handle()), 0, file.Tell(), crc);
  ok = ok && file.PutByte(kChangeTable) &&
       file.WriteVarInt(static_cast<int>(kChangeChecksumBit | (crc & ~kChangeChecksumBit))) > 0 &&
       file.PutByte(kChangeBlockClose);
  return ok && file.IsOk();
}

bool clsArchivio::SaveFailed(const clsString& target, const char* reason) {
  const int error = errno;
  std::string text = OsPathOf(target) + ": ";
  text += reason ? reason : (error ? std::strerror(error) : "a write error");
  saveFailure_ = clsString(text.c_str());
  errno = error;
  return false;
}

bool clsArchivio::WriteSafely(const clsString& target, bool backup, int key, bool structureMode,
                              bool changesOnly, const clsString& tables, clsSaveCheck* check, int* lock) {
  // The new archive replaces the target only once it is wholly on disk: a
  // crash or a full disk at any moment leaves the previous archive intact.
  // The new file keeps the previous one's permissions, so an archive kept
  // private does not become readable by others through a save. A new
  // archive is private: it holds the login hashes and the ODBC passwords.
  const std::string osTarget = RealFile(target);
  const std::string backupName = backup ? BackupName(osTarget, incrementalRelease_) : std::string();
  // What earlier saves left when they were killed would fill the disk (the
  // sweep keeps them while the target is missing: one may be all that is
  // left of it).
  qarntext::RemoveStaleTemporaries(osTarget);
  qarntext::clsFileReplacement out;
  errno = 0;
  if (!out.Begin(osTarget, kNewArchiveMode) || !file_.OpenDescriptor(out.Descriptor(), "wb", target))
    return SaveFailed(target);
  errno = 0;
  bool ok = WriteArchiveTo(file_, key, structureMode, changesOnly, tables);
  ok = ok && std::fflush(file_.Handle()) == 0;
  const int writeError = errno;
  file_.Close();
  if (!ok) {
    errno = writeError;
    return SaveFailed(target);
  }
  if (!out.Finish()) return SaveFailed(target);
  Probe(kSaveWritten);
  if (check && check->verify) {
    // Read back through a descriptor of it: the folder a link leads into
    // may have a name that no library path can hold.
    const int held = ::open(out.TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
    const std::string name = held >= 0 ? "/proc/self/fd/" + std::to_string(held) : out.TemporaryPath();
    const int verified = VerifySave(clsString(name.c_str()), key);
    if (held >= 0) ::close(held);
    if (verified != 0) {
      // The target stays as it was; the damaged file is kept for a look.
      check->damaged = out.KeepAs(OsPathOf(check->badFile));
      const std::string why =
          "the written file did not read back the same" +
          (check->damaged ? "; it is kept as " + OsPathOf(check->badFile) : std::string());
      return SaveFailed(target, why.c_str());
    }
  }
  // A save that changes nothing keeps no copy of what it replaces: a
  // server stopped thirty times would otherwise keep thirty equal copies.
  const bool keepCopy = !backupName.empty() && !SameArchiveContent(osTarget, out.TemporaryPath());
  const std::string osBackup = keepCopy ? backupName : std::string();
  if (keepCopy) {
    // Every copy a save keeps is counted in the ledger beside its file, and
    // counted before it is made: a save killed at any later step leaves no
    // copy that the next prune cannot see. A name noted for a copy that was
    // never made is dropped by that prune.
    if (!NoteBackupCopy(osTarget, osBackup.substr(osBackup.rfind('/') + 1))) {
      if (errno != ELOOP && errno != EINVAL) return SaveFailed(target);
      const std::string why = "the ledger of its copies, " + osTarget + ".copies, is not a plain file";
      return SaveFailed(target, why.c_str());
    }
    // The previous file keeps its name throughout, so that a kill at any
    // step leaves the archive where its owner looks for it: the copy is a
    // second name of it (a hard link), or where the file system has no
    // hard links, a whole copy of its bytes. The rename below then replaces
    // the target atomically.
    if (qarntext::FileCalls().Link(osTarget.c_str(), osBackup.c_str()) != 0 &&
        !(NoHardLinks(errno) && CopyWhole(osTarget, osBackup)))
      return SaveFailed(target);
  }
  // The new file's lock passes to the owner with the rename, so no other
  // program can take the file between the save and the owner's next look.
  const int newLock = lock ? out.TakeLock() : -1;
  if (!out.Replace()) {
    const int error = errno;
    if (newLock >= 0) ::close(newLock);
    // The copy holds the target's own bytes under a second name: nothing
    // replaced the target, so it goes.
    if (keepCopy) qarntext::FileCalls().Unlink(osBackup.c_str());
    errno = error;
    return SaveFailed(target);
  }
  if (lock) *lock = newLock;
  // The oldest copies beyond the bound go: copies never fill the disk.
  if (keepCopy) PruneCopies(osTarget, backupKeep_);
  return true;
}

bool clsArchivio::MayWriteFile(const clsString& target) {
  if (partial_) return SaveFailed(target, kPartialArchive);
  // Its tables' rows went to the load's taker: a file written would lose them.
  if (rowsTaken_) return SaveFailed(target, kRowsTakenAtLoad);
  // Its long texts are only places in the file it loaded: any file it wrote
  // would hold them empty.
  if (textsInFile_) return SaveFailed(target, kTextsLeftInFile);
  if (unread_.why.empty()) return true;
  const std::string os = OsPathOf(target);
  bool same = os == unread_.path;
  if (!same && unread_.identity.present) {
    const clsFileIdentity now = IdentityOf(os);
    same = now.present && now.device == unread_.identity.device && now.inode == unread_.identity.inode;
  }
  if (!same) return true;
  const std::string why = "the archive did not read this file whole (" + unread_.why +
                          "), so it does not write over it; save the changes under another name";
  return SaveFailed(target, why.c_str());
}

bool clsArchivio::AppendRowChanges(const clsString& tableName, int heldFd) {
  saveFailure_ = clsString();
  if (filePath_.IsEmpty()) return SaveFailed(filePath_, "the archive has no file to append to");
  if (!MayWriteFile(filePath_)) return false;
  const clsRowSet* table = FindRowSet(tableName);
  if (!table) return SaveFailed(filePath_, "no such table");
  // A caller that gives the descriptor holds the file's lock on it: a lock
  // taken here on another descriptor would meet that one and be refused.
  if (!MayReplace(filePath_, /*own=*/true, /*lockHeld=*/heldFd >= 0)) return false;
  // A block names its table by the id a load of the file gives it.
  const int fileId = FileTableId(*table);
  if (fileId == 0) return false;
  const std::string os = OsPathOf(filePath_);
  if (heldFd >= 0) {
    // The file held open may have lost its name (removed, or another put in
    // its place): a block appended to it then would reach no reader.
    struct stat held, named;
    if (::fstat(heldFd, &held) != 0) return SaveFailed(filePath_);
    if (held.st_nlink == 0 || ::stat(os.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
      return SaveFailed(filePath_, "the file was removed or replaced while it was being written");
  }
  const int fd = heldFd >= 0 ? heldFd : ::open(os.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return SaveFailed(filePath_);
  const off_t before = ::lseek(fd, 0, SEEK_END);
  bool ok = before >= 0 && file_.OpenDescriptor(fd, "ab", filePath_);
  errno = 0;
  if (ok) {
    const long long wideKey = key_;
    ok = file_.PutByte(kChangeBlockOpen) && file_.PutByte(kChangeTable) && file_.WriteVarInt(fileId) > 0;
    for (int i = 0; ok && i < table->GetRowCount(); ++i) {
      const clsRow* r = table->GetRow(i);
      if (!SavedRow(r)) continue;
      ok = file_.PutByte(kChangeRow) && file_.WriteVarInt(r->GetRowId()) > 0 &&
           r->Write(wideKey, file_, /*writeDeleted=*/false);
    }
    ok = ok && file_.PutByte(kChangeRowsEnd) && file_.IsOk() && std::fflush(file_.Handle()) == 0;
    // The checksum of the block's bytes as they lie in the file, read back.
    uint32_t crc = 0;
    struct stat written {};
    ok = ok && ::fstat(fd, &written) == 0 && ChecksumOfBytes(fd, before, written.st_size, crc);
    ok = ok && file_.PutByte(kChangeTable) &&
         file_.WriteVarInt(static_cast<int>(kChangeChecksumBit | (crc & ~kChangeChecksumBit))) > 0 &&
         file_.PutByte(kChangeBlockClose) && file_.IsOk() && std::fflush(file_.Handle()) == 0;
  }
  ok = ok && ::fsync(fd) == 0;
  const int error = errno;
  file_.Close();
  if (!ok && before >= 0 && ::ftruncate(fd, before) == 0) ::fsync(fd);
  if (heldFd < 0) ::close(fd);
  // The file grew (or was cut back) by this archive's own hand: still the
  // one it holds.
  identity_ = IdentityOf(os);
  errno = error;
  return ok || SaveFailed(filePath_);
}

int clsArchivio::FileTableId(const clsRowSet& table) {
  if (!fileTableIdsKnown_) {
    // Read as any reader of the file would, without taking it over.
    clsArchivio reread;
    clsLoadArchive options;
    options.Key = key_;
    options.ReadOnly = true;
    if (reread.LoadArchive(filePath_, &options) != 1 || reread.IsCorrupted()) {
      SaveFailed(filePath_, "the file does not read back whole, so no change can be added to it");
      return 0;
    }
    fileTableIds_ = std::move(reread.fileTableIds_);
    fileTableIdsKnown_ = true;
  }
  const auto found = fileTableIds_.find(std::string(table.GetName().Lower().c_str()));
  if (found == fileTableIds_.end()) {
    SaveFailed(filePath_, "the file does not hold the table yet: save the archive first");
    return 0;
  }
  return found->second;
}

bool clsArchivio::SameFile(const clsString& a, const clsString& b) {
  const std::string osA = OsPathOf(a), osB = OsPathOf(b);
  if (osA == osB) return true;
  struct stat first, second;
  return ::stat(osA.c_str(), &first) == 0 && ::stat(osB.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool clsArchivio::SaveAs(const clsString& path, int userRelease, int key, bool backup, bool structureMode,
                         bool changesOnly, const clsString& tables, clsSaveCheck* check) {
  saveFailure_ = clsString();
  const clsString target = path.IsEmpty() ? filePath_ : path;
  if (target.IsEmpty()) return SaveFailed(target, "the archive has no file to be saved to");
  if (!MayWriteFile(target)) return false;
  const bool own = !filePath_.IsEmpty() && SameFile(target, filePath_);
  // A changes-only file holds only the modified rows: over the archive's
  // own file it would lose every other row. It goes to another file.
  if (changesOnly && !filePath_.IsEmpty() && SameFile(target, filePath_))
    return SaveFailed(target,
                      "a changes-only save goes to a file of its own; it would replace the archive's "
                      "file with only the changed rows");
  if (!MayReplace(target, own)) return false;
  // A failed save leaves the archive as it was: bound to its own file, with
  // its own release and key, still modified.
  const clsString ownPath = filePath_;
  const int ownRelease = userRelease_, ownKey = key_, ownKeyFlag = keyFlag_, ownFormat = formatVersion_;
  formatVersion_ = kFormatVersion;
  SetKey(key);
  if (!path.IsEmpty()) {
    filePath_ = path;
    userRelease_ = userRelease;
  }
  bool saved = false;
  int lock = -1;
  try {
    saved = WriteSafely(filePath_, backup, key, structureMode, changesOnly, tables, check, &lock);
  } catch (const std::exception& e) {
    file_.Close();
    SaveFailed(target, e.what());
  }
  if (!saved) {
    filePath_ = ownPath;
    userRelease_ = ownRelease;
    key_ = ownKey;
    keyFlag_ = ownKeyFlag;
    formatVersion_ = ownFormat;
    return false;
  }
  if (copying_ && !own) {
    if (lock >= 0) ::close(lock);
  } else {
    OwnWritten(OsPathOf(filePath_), lock);
  }
  // Only a save that reached the disk may clear the flag: a failed one
  // leaves the changes still to be saved.
  if (changesOnly) modified_ = false;
  return true;
}

bool clsArchivio::Save(bool backup, bool changesOnly) {
  if (filePath_.IsEmpty()) return false;
  return SaveAs(clsString(), userRelease_, key_, backup, /*structureMode=*/false, changesOnly, clsString());
}

int clsArchivio::CopyToQrn(const clsString& path, bool changesOnly) {
  return SaveCopy(path, userRelease_, key_, /*backup=*/true, changesOnly, clsString()) ? 1 : 0;
}

bool clsArchivio::SaveCopy(const clsString& path, int userRelease, int key, bool backup, bool changesOnly,
                           const clsString& tables) {
  const clsString ownPath = filePath_;
  const bool ownModified = modified_;
  bool result = false;
  copying_ = true;
  try {
    result = SaveAs(path, userRelease, key, backup, /*structureMode=*/false, changesOnly, tables);
  } catch (const std::exception&) {
    result = false;
  }
  copying_ = false;
  filePath_ = ownPath;
  modified_ = ownModified;
  return result;
}

int clsArchivio::WriteArchive(int key, bool structureMode, bool changesOnly, const clsString& tables) {
  if (filePath_.IsEmpty()) return 0;
  saveFailure_ = clsString();
  if (!MayWriteFile(filePath_)) return 0;
  if (changesOnly) {
    SaveFailed(filePath_, "a changes-only save goes to a file of its own");
    return 0;
  }
  if (!MayReplace(filePath_, /*own=*/true)) return 0;
  try {
    int lock = -1;
    if (!WriteSafely(filePath_, /*backup=*/false, key, structureMode, changesOnly, tables, nullptr, &lock))
      return 0;
    OwnWritten(OsPathOf(filePath_), lock);
    return 1;
  } catch (const std::exception& e) {
    file_.Close();
    SaveFailed(filePath_, e.what());
    return 0;
  }
}

bool clsArchivio::New(const clsString& path, const clsString& blobFolder, int key, bool backup) {
  SetFormulaCapabilities(clsParser::pcAll);
  Clear();
  // A new archive, not the one a load read: the file at path is the
  // person's to replace.
  unread_ = clsUnreadFile();
  textsInFile_.reset();
  rowsTaken_ = false;
  SetKey(key);
  keyFlag_ = 1;
  blobFolder_ = blobFolder;
  CreateSystemTables();
  return SaveAs(path, kFormatVersion, key, backup, /*structureMode=*/false, /*changesOnly=*/false,
                clsString());
}

int clsArchivio::VerifySave(const clsString& path, int key) {
  try {
    clsArchivio reread;
    clsLoadArchive options;
    options.Key = key;
    options.CreateSystemTables = true;
    options.ReadOnly = true;
    // Anything but a clean load is a failed save: a file that does not
    // begin with the magic, or one whose tables had to be skipped.
    if (reread.LoadArchive(path, &options) != 1 || reread.IsCorrupted() || !PathExists(OsPathOf(path)))
      return 1;
    const clsNamedRowSets& registry = base_->GetRowSets();
    for (int i = 0; i < registry.Count(); ++i) {
      const clsRowSet* table = registry.GetItem(i);
      if (!table || table->IsCorrupted()) continue;
      const clsRowSet* other = reread.FindRowSet(table->GetName());
      if (!other) continue;
      if (other->IsCorrupted() || !SameRows(*table, *other)) return 2;
    }
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

namespace {

namespace fs = std::filesystem;

// The folder of path (an OS path) and the start of its backup copies' names
// (base.~<release>_<n>, as BackupName makes them).
void BackupPlace(const std::string& path, fs::path& folder, std::string& prefix) {
  const fs::path base(BackupBase(path));
  prefix = base.filename().string() + ".~";
  folder = base.has_parent_path() ? base.parent_path() : fs::path(".");
}

// Whether name is one of those copies: the prefix, digits, "_", digits.
bool IsBackupCopy(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t bar = name.find('_', prefix.size());
  auto digits = [&](size_t from, size_t to) {
    if (to <= from || to - from > 10) return false;
    for (size_t i = from; i < to; ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  };
  return bar != std::string::npos && digits(prefix.size(), bar) && digits(bar + 1, name.size());
}

// The ledger of the copies that backups of path made: path + ".copies".
std::string LedgerOf(const std::string& path) { return path + ".copies"; }

// The names in path's ledger; false (errno set) when it is there but cannot
// be read or is not a plain file: a link is never followed (every save would
// rewrite the file it names), a pipe never waited on.
bool ReadLedger(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  const int fd = qarntext::OpenBeside(LedgerOf(path), O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) names.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

bool WriteLedger(const std::string& path, const std::vector<std::string>& names) {
  // The replacement renames over the ledger's own name: a link there is
  // refused rather than followed to the file it names.
  struct stat st {};
  if (::lstat(LedgerOf(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return false;
  }
  // A ledger cut by a crash would forget copies, which then pile up.
  std::string text;
  for (const std::string& name : names) text += name + '\n';
  return qarntext::WriteFileAtomic(LedgerOf(path), text.data(), text.size());
}

bool NoteBackupCopy(const std::string& path, const std::string& name) {
  std::vector<std::string> ledger;
  if (!ReadLedger(path, ledger)) return false;
  if (std::find(ledger.begin(), ledger.end(), name) != ledger.end()) return true;
  ledger.push_back(name);
  return WriteLedger(path, ledger);
}

// The copies of path (an OS path) there are now.
std::vector<std::string> CopiesOf(const std::string& path) {
  fs::path folder;
  std::string prefix;
  BackupPlace(path, folder, prefix);
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsBackupCopy(name, prefix) && it->is_regular_file(error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int PruneCopies(const std::string& path, int keep) {
  fs::path folder;
  std::string prefix;
  BackupPlace(path, folder, prefix);
  struct Copy {
    fs::file_time_type time;
    size_t noted;  // its place in the ledger: the order of equal times
    std::string name;
  };
  std::vector<Copy> copies;
  std::vector<std::string> ledger;
  if (!ReadLedger(path, ledger)) return 0;
  for (size_t i = 0; i < ledger.size(); ++i) {
    std::error_code error;
    const fs::path file = folder / ledger[i];
    // Only a copy of this very backup file, and only one still there.
    if (!IsBackupCopy(ledger[i], prefix) || !fs::is_regular_file(file, error)) continue;
    const fs::file_time_type time = fs::last_write_time(file, error);
    if (!error) copies.push_back({time, i, ledger[i]});
  }
  // Oldest first by the copy's own time: releases fall again after an older
  // archive is restored, so they tell nothing of age.
  std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
    return std::tie(a.time, a.noted) < std::tie(b.time, b.noted);
  });
  const size_t kept = static_cast<size_t>(std::max(keep, 0));
  const size_t drop = copies.size() > kept ? copies.size() - kept : 0;
  int removed = 0;
  std::vector<std::string> left;
  for (size_t i = 0; i < copies.size(); ++i) {
    std::error_code error;
    if (i < drop && fs::remove(folder / copies[i].name, error)) {
      ++removed;
      continue;
    }
    left.push_back(copies[i].name);
  }
  if (left.size() != ledger.size()) WriteLedger(path, left);
  return removed;
}

}  // namespace

std::vector<std::string> BackupCopies(const clsString& path) { return CopiesOf(OsPathOf(path)); }

int NoteBackupCopies(const clsString& path, const std::vector<std::string>& before) {
  const std::string os = OsPathOf(path);
  std::vector<std::string> ledger;
  if (!ReadLedger(os, ledger)) return 0;
  int noted = 0;
  for (const std::string& name : CopiesOf(os)) {
    if (std::binary_search(before.begin(), before.end(), name) ||
        std::find(ledger.begin(), ledger.end(), name) != ledger.end())
      continue;
    ledger.push_back(name);
    ++noted;
  }
  if (noted > 0 && !WriteLedger(os, ledger)) return 0;
  return noted;
}

int PruneBackups(const clsString& path, int keep) { return PruneCopies(OsPathOf(path), keep); }

std::vector<std::string> SavedRemains(const clsString& path, int key) {
  const std::string real = RealFile(path);
  std::vector<std::string> found;
  std::error_code error;
  const fs::path ledger = LedgerOf(real);
  if (fs::exists(fs::symlink_status(ledger, error))) found.push_back(ledger.string());
  fs::path folder;
  std::string prefix;
  BackupPlace(real, folder, prefix);
  for (const std::string& name : CopiesOf(real)) found.push_back((folder / name).string());
  // A temporary that reads back whole is a save killed before its last
  // rename: the newest whole archive there is.
  const fs::path temporary(qarntext::TemporaryPrefix(real));
  const std::string start = temporary.filename().string();
  const fs::path tempFolder = temporary.has_parent_path() ? temporary.parent_path() : fs::path(".");
  for (fs::directory_iterator it(tempFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (name.size() != start.size() + 6 || name.compare(0, start.size(), start) != 0 ||
        !it->is_regular_file(ignored))
      continue;
    clsArchivio reread;
    clsArchivio::clsLoadArchive options;
    options.Key = key;
    options.ReadOnly = true;
    // Read through a descriptor: the folder may have a name that no
    // library path can hold.
    const int held = qarntext::OpenBeside(it->path().string(), O_RDONLY);
    if (held < 0) continue;
    try {
      if (reread.LoadArchive(clsString(("/proc/self/fd/" + std::to_string(held)).c_str()), &options) == 1 &&
          !reread.IsCorrupted())
        found.push_back(it->path().string());
    } catch (const std::exception&) {
    }
    ::close(held);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace orvante
