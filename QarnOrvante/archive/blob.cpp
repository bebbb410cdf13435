// Blobs: byte strings kept in files beside the archive, one ZSYSBLOBS row each.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "platform/text/file_replace.h"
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

// The size of the file at the library path; 0 when there is none.
long long FileBytes(const clsString& path) {
  struct stat st {};
  if (path.IsEmpty() || ::stat(qarntext::OsPath(path.c_str()).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  return static_cast<long long>(st.st_size);
}

constexpr const char* kNotStored = "The blob was not stored: ";

}  // namespace

clsString clsArchivio::BlobFolderPath() const {
  if (!blobFolder_.IsEmpty()) return blobFolder_;
  if (filePath_.IsEmpty()) return clsString();
  // A library path, as the archive's own: the callers turn it into the
  // system's form.
  return filePath_ + ".blobs";
}

long long clsArchivio::BlobBytes() {
  const clsString folder = BlobFolderPath();
  const std::string of = std::string(folder.c_str()) + "|" + archiveIdText_.c_str();
  if (of == blobBytesOf_) return blobBytes_;
  // Only this archive's files count: a folder may hold several archives'.
  long long total = 0;
  const std::string prefix = std::string(archiveIdText_.c_str()) + "_";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(qarntext::OsPath(folder.c_str()), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".blb") != 0)
      continue;
    std::error_code sizeError;
    const auto size = entry.is_regular_file(sizeError) ? entry.file_size(sizeError) : 0;
    if (!sizeError) total += static_cast<long long>(size);
  }
  blobBytes_ = total;
  blobBytesOf_ = of;
  return blobBytes_;
}

clsString clsArchivio::GetBlobPath(int id) {
  const clsString folder = BlobFolderPath();
  if (folder.IsEmpty()) return clsString();
  clsString name = archiveIdText_;
  clsString digits;
  name.Append("_");
  name.Append(digits.SetHex(static_cast<unsigned>(id), /*dropZeros=*/false, 8));
  name.Append(".blb");
  return clsString::CombinePath(folder, name);
}

int clsArchivio::SetBlob(qarnbase::clsOrvoBlob* blob) {
  clsRowSet* table = BlobTable(*this);
  if (!blob || !table) return 0;
  const clsString folder = BlobFolderPath();
  if (folder.IsEmpty()) {
    Fail(clsString(kNotStored) + "the archive has no file and no blob folder");
    return 0;
  }
  const bool existing = blob->identifier > 0 && FindBlobRow(table, blob->identifier);
  // Counted before anything is made: a blob past the quota leaves no row
  // and no file. A scrambled blob is written as hexadecimal, twice its size.
  const long long replaced = existing ? FileBytes(GetBlobPath(blob->identifier)) : 0;
  const long long size = static_cast<long long>(blob->data.Length()) *
                         (existing && table->GetIntField("CryptCode") != 0 ? 2 : 1);
  const long long after = BlobBytes() - replaced + size;
  if (blobQuota_ > 0 && after > blobQuota_) {
    Fail(clsString(kNotStored) + "the archive's blobs would take " + clsString().SetInt64(after) +
         " bytes, past their quota of " + clsString().SetInt64(blobQuota_) + " (BlobQuotaMB)");
    return 0;
  }
  // The folder beside the archive is the archive's own, made on first use;
  // a folder that was named must exist.
  if (blobFolder_.IsEmpty()) ::mkdir(qarntext::OsPath(folder.c_str()).c_str(), 0700);
  int added = -1;
  if (!existing && (added = table->NewDataRow()) < 0) return 0;
  const int id = table->GetIntField("idBlob");
  const int asked = blob->identifier;
  blob->identifier = id;
  if (!WriteBlob(table, blob)) {
    const int error = errno;
    // The caller must learn that nothing was stored; a row for a file that
    // does not exist would name a blob that cannot be read.
    blob->identifier = asked;
    if (added >= 0) table->RemoveRow(added);
    Fail(clsString(kNotStored) + qarntext::OsPath(GetBlobPath(id).c_str()).c_str() + ": " +
         std::strerror(error));
    return 0;
  }
  blobBytes_ += FileBytes(GetBlobPath(id)) - replaced;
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
  // Written like an archive: a crash or a full disk leaves the old blob or
  // the new one, never half of one. Blob files are private to the user.
  return qarntext::WriteFileAtomic(qarntext::OsPath(GetBlobPath(blob->identifier).c_str()), bytes.c_str(),
                                   static_cast<size_t>(bytes.Length()), 0600);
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
  const long long size = FileBytes(path);
  // A file that is already gone is removed as far as the caller is
  // concerned; any other failure keeps the row, so the blob stays reachable.
  if (!path.IsEmpty() && ::unlink(qarntext::OsPath(path.c_str()).c_str()) != 0 && errno != ENOENT)
    return false;
  blobBytes_ -= size;
  table->DeleteRow(clsRowSet::kCurrentRow);
  SetModified();
  return true;
}

}  // namespace orvante
