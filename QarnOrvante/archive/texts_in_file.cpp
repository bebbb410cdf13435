// The long texts an archive load left in its file, read back on demand.
#include "QarnOrvante/archive/texts_in_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "QarnBase/scramble.h"
#include "QarnOrvante/archive/row_set.h"

namespace orvante {

namespace {

bool SameFile(FILE* a, FILE* b) {
  struct stat sa {
  }, sb{};
  return a && b && ::fstat(::fileno(a), &sa) == 0 && ::fstat(::fileno(b), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool clsTextsInFile::Open(const qarnbase::clsString& path, const qarnbase::clsFile& read, std::string& why) {
  if (!file_.Open(path, "rb")) {
    why = std::strerror(errno);
    return false;
  }
  // Opened by name a moment after the load's own open: another file renamed
  // there meanwhile would be read back as if it were this one.
  if (!SameFile(file_.Handle(), read.Handle())) {
    file_.Close();
    why = "the file was replaced while it was read";
    return false;
  }
  return true;
}

void clsTextsInFile::Left(long long at, int length, uint32_t crc) {
  pending_.push_back({Field(), at, length, crc});
}

void clsTextsInFile::RowStart() {
  pending_.clear();
  SetField(-1);
}

void clsTextsInFile::RowTaken(const clsRowSet& table, int id, long long key) {
  const int fields = table.GetColCount();
  // A later record of the row replaces the whole row: texts of the older one
  // are no longer the row's, whether or not the new one left any.
  if (!texts_.empty())
    for (int f = 0; f < fields; ++f) texts_.erase(KeyOf(id, f));
  if (pending_.empty()) return;
  const qarnbase::clsString name = table.GetName();
  int index = 0;
  while (index < static_cast<int>(tables_.size()) && tables_[index].Compare(name) != 0) ++index;
  if (index == static_cast<int>(tables_.size())) tables_.push_back(name);
  for (const tagPending& p : pending_)
    if (p.field >= 0 && p.field < fields)
      texts_[KeyOf(id, p.field)] = tagText{p.at, key, p.length, p.crc, index};
  pending_.clear();
}

bool clsTextsInFile::Holds(const qarnbase::clsString& tableName, int id, int field) const {
  const auto found = texts_.find(KeyOf(id, field));
  return found != texts_.end() && tables_[found->second.table].Compare(tableName) == 0;
}

bool clsTextsInFile::Read(const qarnbase::clsString& tableName, int id, int field, qarnbase::clsString& text,
                          std::string& why) {
  text.Clear(true);
  const auto found = texts_.find(KeyOf(id, field));
  if (found == texts_.end() || tables_[found->second.table].Compare(tableName) != 0) {
    why = "the text is not one left in the file";
    return false;
  }
  const tagText& where = found->second;
  // Read past the stream's buffer: bytes it kept from an earlier read would
  // hide a change made to the file since.
  text.SetLength(where.length, /*keep=*/false);
  long long got = 0;
  const int fd = file_.Handle() ? ::fileno(file_.Handle()) : -1;
  while (fd >= 0 && text.Length() == where.length && got < where.length) {
    const ssize_t n = ::pread(fd, text.Data() + got, static_cast<size_t>(where.length - got), where.at + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  if (text.Length() != where.length || got != where.length) {
    text.Clear(true);
    why = "the file no longer holds the text the load read";
    return false;
  }
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.Data()),
                          static_cast<uInt>(text.Length()));
  if (static_cast<uint32_t>(crc) != where.crc) {
    text.Clear(true);
    why = "the text no longer matches its checksum: the file changed since it was loaded";
    return false;
  }
  if (where.key != 0) qarnbase::UnscrambleBytes(where.key, text.Data(), text.Length());
  return true;
}

long long clsTextsInFile::IndexBytes() const {
  // A node of the map (its links, key and value) and its bucket.
  constexpr long long kNodeBytes = sizeof(void*) * 2 + sizeof(unsigned long long) + sizeof(tagText);
  return static_cast<long long>(texts_.size()) * kNodeBytes +
         static_cast<long long>(texts_.bucket_count()) * static_cast<long long>(sizeof(void*));
}

}  // namespace orvante
