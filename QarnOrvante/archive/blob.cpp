// Blobs: byte strings kept in files beside the archive, one ZSYSBLOBS row each.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "platform/text/text.h"

namespace orvante {

namespace {

// The suffix of every blob key text: 28 printable ASCII bytes and two Latin
// letters outside ASCII as UTF-8 (the bytes are what counts, so changing any
// of them makes every scrambled blob unreadable).
constexpr char kBlobKeySuffix[] = "Qv7#kB!lob*Orv@nte%Key_2x9Z&\xC3\xA9\xC3\xBC";
static_assert(sizeof(kBlobKeySuffix) - 1 == 32);

clsString BlobKeyText(int cryptCode) {
  clsString key;
  key.SetInt(cryptCode);
  key.Append(kBlobKeySuffix);
  return key;
}

clsRowSet* BlobTable(clsArchivio& archive) { return archive.FindRowSet("ZSYSBLOBS"); }

// Makes the first live row whose idBlob is id current; false when none.
bool FindBlobRow(clsRowSet* table, int id) {
  const int column = table->GetFieldIndex("idBlob");
  if (column < 0) return false;
  for (int row = 0; row < table->GetRowCount(); ++row) {
    if (!table->GetRow(row) || table->GetDeleted(row)) continue;
    if (table->GetIntField(column, row, 0) == id) return table->SetCurrentRow(row) == row;
  }
  return false;
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the whole file through a temporary file in the same folder, flushed
// and renamed over the target: a crash or a full disk leaves the old blob or
// the new one, never half of one.
bool WriteFileReplacing(const clsString& path, const clsString& bytes) {
  const std::string os = qarntext::OsPath(path.c_str());
  if (os.empty()) return false;
  std::string temp = os + ".~tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes.c_str(), static_cast<size_t>(bytes.Length())) && ::fchmod(fd, 0600) == 0 &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), os.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const size_t slash = os.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : os.substr(0, slash));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// The whole file; false (out empty) when it cannot be read.
bool ReadWholeFile(const clsString& path, clsString& out) {
  out = clsString();
  const int fd = ::open(qarntext::OsPath(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 0x7FFFFFFF;
  std::string bytes;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (bytes.size() + static_cast<size_t>(n) >= 0x7FFFFFFF) ok = false;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (ok) out.Assign(static_cast<int>(bytes.size()), bytes.data());
  return ok;
}

}  // namespace

clsString clsArchivio::GetBlobPath(int id) {
  clsString name = archiveIdText_;
  clsString digits;
  name.Append("_");
  name.Append(digits.SetHex(static_cast<unsigned>(id), false, 8));
  name.Append(".blb");
  return clsString::CombinePath(blobFolder_, name);
}

int clsArchivio::SetBlob(qarnbase::clsOrvoBlob* blob) {
  clsRowSet* table = BlobTable(*this);
  if (!blob || !table) return 0;
  const bool existing = blob->identifier > 0 && FindBlobRow(table, blob->identifier);
  int added = -1;
  if (!existing && (added = table->NewDataRow()) < 0) return 0;
  const int id = table->GetIntField("idBlob");
  const int asked = blob->identifier;
  blob->identifier = id;
  if (!WriteBlob(table, blob)) {
    // The caller must learn that nothing was stored; a row for a file that
    // does not exist would name a blob that cannot be read.
    blob->identifier = asked;
    if (added >= 0) table->RemoveRow(added);
    return 0;
  }
  table->SetIntField("Type", blob->type);
  table->SetTextField("FileName", blob->fileName);
  SetModified();
  return id;
}

bool clsArchivio::WriteBlob(clsRowSet* table, const qarnbase::clsOrvoBlob* blob) {
  const int cryptCode = table->GetIntField("CryptCode");
  // Scramble a copy: the caller's bytes stay the caller's.
  clsString bytes = blob->data;
  if (cryptCode != 0) bytes.ScrambleToHex(BlobKeyText(cryptCode));
  return WriteFileReplacing(GetBlobPath(blob->identifier), bytes);
}

qarnbase::clsOrvoBlob* clsArchivio::GetBlob(int id) {
  clsRowSet* table = BlobTable(*this);
  if (!table || !FindBlobRow(table, id)) return nullptr;
  auto* blob = new qarnbase::clsOrvoBlob();
  blob->identifier = id;
  blob->type = table->GetIntField("Type");
  blob->fileName = table->GetTextField("FileName");
  clsString data;
  ReadBlob(table, blob, data);
  blob->data = std::move(data);
  return blob;
}

bool clsArchivio::ReadBlob(clsRowSet* table, const qarnbase::clsOrvoBlob* blob, clsString& out) {
  if (!ReadWholeFile(GetBlobPath(blob->identifier), out)) return false;
  const int cryptCode = table->GetIntField("CryptCode");
  if (cryptCode != 0) out.UnscrambleFromHex(BlobKeyText(cryptCode));
  return true;
}

clsString clsArchivio::GetBlobFileName(int id) {
  clsRowSet* table = BlobTable(*this);
  if (!table || !FindBlobRow(table, id)) return clsString();
  return table->GetTextField("FileName");
}

int clsArchivio::DeleteBlob(int id) {
  clsRowSet* table = BlobTable(*this);
  if (!table || !FindBlobRow(table, id)) return 0;
  return DeleteBlobFile(table) ? 1 : 0;
}

bool clsArchivio::DeleteBlobFile(clsRowSet* table) {
  const clsString path = GetBlobPath(table->GetIntField("idBlob"));
  // A file that is already gone is removed as far as the caller is
  // concerned; any other failure keeps the row, so the blob stays reachable.
  if (::unlink(qarntext::OsPath(path.c_str()).c_str()) != 0 && errno != ENOENT) return false;
  table->DeleteRow(clsRowSet::kCurrentRow);
  SetModified();
  return true;
}

}  // namespace orvante
