// clsFile: opening, positioning, byte and varint I/O, tagged records and strings in files.
#include "QarnBase/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "QarnBase/datetime.h"
#include "QarnBase/exception.h"
#include "QarnBase/scramble.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

// clsFile is used by one thread at a time (see file.h), so the byte-level
// calls skip the stream lock: varints are read and written a byte at a time
// on the main road of every archive load and save.

namespace qarnbase {

namespace {

std::string ToOsPath(const clsString& path) { return qarntext::OsPath(path.c_str()); }

FILE* OpenOs(const clsString& path, const char* mode) {
  if (path.IsEmpty()) return nullptr;
  // A file only read may be a person's: a FIFO or a device at its name
  // must not hold the open or the reads.
  if (std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "r") == 0)
    return qarntext::OpenStreamToRead(ToOsPath(path));
  FILE* f = std::fopen(ToOsPath(path).c_str(), mode);
  // Linux lets a folder be opened for reading; the system's callers ask
  // whether a file exists, and a folder of that name is not one.
  struct stat st;
  if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace

int EncodeVarInt(char* buffer, unsigned value) {
  int n = 0;
  while (value >= 0x80) {
    buffer[n++] = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  buffer[n++] = static_cast<char>(value);
  return n;
}

int EncodeInt64Field(char* buffer, long long value) {
  // The magnitude in unsigned arithmetic: the most negative value has no
  // positive counterpart as a signed number.
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  int count = 0;
  while (magnitude != 0) {
    buffer[1 + count++] = static_cast<char>(magnitude & 0xFF);
    magnitude >>= 8;
  }
  buffer[0] = static_cast<char>(value < 0 ? -count : count);
  return count + 1;
}

bool DecodeInt64Field(const char* bytes, int available, long long& value, int& size) {
  value = 0;
  if (bytes == nullptr || available < 1) return false;
  const int count = static_cast<signed char>(bytes[0]);
  const int magnitudeBytes = count < 0 ? -count : count;
  if (magnitudeBytes > 8 || magnitudeBytes + 1 > available) return false;
  unsigned long long magnitude = 0;
  for (int i = magnitudeBytes; i >= 1; --i)
    magnitude = (magnitude << 8) | static_cast<unsigned char>(bytes[i]);
  value = static_cast<long long>(count < 0 ? 0ULL - magnitude : magnitude);
  size = magnitudeBytes + 1;
  return true;
}

// ---- clsFile ----

clsFile::~clsFile() { Close(); }

bool clsFile::Open(const clsString& path, const char* mode) {
  Close();
  ownsFile_ = true;
  oldDateFormat_ = false;
  path_ = path;
  if (mode != nullptr) file_ = OpenOs(path, mode);
  // A large file opened only for reading is read through a large buffer: an
  // archive is read value by value, and the stream's own page-sized buffer
  // would cost a system call every few rows.
  constexpr off_t kLargeFile = off_t{1} << 20;
  constexpr size_t kReadBuffer = size_t{1} << 20;
  struct stat st;
  if (file_ != nullptr && std::strcmp(mode, "rb") == 0 && fstat(fileno(file_), &st) == 0 &&
      st.st_size >= kLargeFile) {
    readBuffer_.reset(new (std::nothrow) char[kReadBuffer]);
    if (readBuffer_ && std::setvbuf(file_, readBuffer_.get(), _IOFBF, kReadBuffer) != 0) readBuffer_.reset();
  }
  return IsOk();
}

bool clsFile::OpenDescriptor(int fd, const char* mode, const clsString& path) {
  Close();
  ownsFile_ = true;
  oldDateFormat_ = false;
  path_ = path;
  const int copy = fd >= 0 && mode ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (copy >= 0 && !(file_ = ::fdopen(copy, mode))) ::close(copy);
  return IsOk();
}

bool clsFile::Close() {
  if (file_ != nullptr && ownsFile_) std::fclose(file_);
  file_ = nullptr;
  readBuffer_.reset();
  damage_.Clear();
  return true;
}

void clsFile::SetFormatError(SourceLocation where) { damage_.Record(clsDamage(clsString(), Tell(), where)); }

void clsFile::Corrupt(const char* reason, SourceLocation where) {
  qarnbase::Corrupt(reason, Tell(), &damage_, where);
}

// The stream's indicators are read without its lock, as its bytes are: one
// thread uses a clsFile, and a reader asks after every row, where the lock
// costs more than the row once the process has a second thread.
bool clsFile::IsOk() const { return file_ != nullptr && !ferror_unlocked(file_) && !damage_.Found(); }

bool clsFile::AtEnd() const { return file_ == nullptr || feof_unlocked(file_); }

long long clsFile::Tell() const { return file_ != nullptr ? ftello(file_) : -1; }

bool clsFile::SeekBegin() { return file_ != nullptr && fseeko(file_, 0, SEEK_SET) == 0; }

bool clsFile::SeekEnd() { return file_ != nullptr && fseeko(file_, 0, SEEK_END) == 0; }

bool clsFile::Seek(long long position) {
  if (position < 0) return true;
  return file_ != nullptr && fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

long long clsFile::Remaining() const {
  if (file_ == nullptr) return -1;
  struct stat st;
  if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const long long at = ftello(file_);
  if (at < 0) return -1;
  return st.st_size > at ? st.st_size - at : 0;
}

void clsFile::MeetEnd() {
  if (file_ != nullptr && fseeko(file_, 0, SEEK_END) == 0) getc_unlocked(file_);
}

bool clsFile::PutByte(int byte) {
  return file_ != nullptr && putc_unlocked(static_cast<unsigned char>(byte), file_) != EOF;
}

int clsFile::GetByte() {
  if (file_ == nullptr) return -1;
  const int c = getc_unlocked(file_);
  return c == EOF ? -1 : c;
}

int clsFile::Read(char* buffer, int count) {
  if (file_ == nullptr || buffer == nullptr || count <= 0) return 0;
  // A field's value is a few bytes: taken straight from the stream's buffer
  // they cost a fraction of a call through fread, which a table's load makes
  // for every value.
  if (count <= kSmallRead) {
    int got = 0;
    for (int c; got < count && (c = getc_unlocked(file_)) != EOF; ++got) buffer[got] = static_cast<char>(c);
    return got;
  }
  return static_cast<int>(fread_unlocked(buffer, 1, static_cast<size_t>(count), file_));
}

bool clsFile::WriteRaw(const char* bytes, int n) {
  if (file_ == nullptr || n < 0 || (n > 0 && bytes == nullptr)) return false;
  if (n == 0) return true;
  return fwrite_unlocked(bytes, 1, static_cast<size_t>(n), file_) == static_cast<size_t>(n);
}

bool clsFile::Write(const clsString& text) {
  if (text.IsEmpty()) return false;
  return WriteRaw(text.Data(), text.Length());
}

int clsFile::WriteVarInt(int value) {
  char buffer[5];
  const int n = EncodeVarInt(buffer, static_cast<unsigned>(value));
  return WriteRaw(buffer, n) ? n : 0;
}

int clsFile::ReadVarInt() {
  if (file_ == nullptr) return 0;
  unsigned value = 0;
  for (int shift = 0; shift <= 28; shift += 7) {
    const int c = getc_unlocked(file_);
    if (c == EOF) return 0;  // truncated: the partial value is discarded
    value |= static_cast<unsigned>(c & 0x7F) << shift;
    if ((c & 0x80) == 0) {
      // The fifth byte holds the top 4 bits; anything above them would be
      // dropped, turning damage into a plausible small number.
      if (shift == 28 && (c & 0x70) != 0) break;
      return static_cast<int>(value);
    }
  }
  // No writer produces a sixth byte or a value beyond 32 bits: the data is
  // corrupt, not a large number.
  SetFormatError();
  return 0;
}

bool clsFile::WriteInt(int value) {
  if (!PutTag(TAG_INT)) return false;
  WriteVarInt(value);
  return IsOk();
}

bool clsFile::WriteData(const void* bytes, int n) {
  if (n == -1) n = bytes != nullptr ? static_cast<int>(std::strlen(static_cast<const char*>(bytes))) : 0;
  if (n < 0 || (n > 0 && bytes == nullptr)) return false;
  if (!PutTag(TAG_DATA) || !PutTag(TAG_DATA_BYTES)) return false;
  WriteVarInt(n);
  WriteRaw(static_cast<const char*>(bytes), n);
  return IsOk();
}

bool clsFile::WriteCounter() { return WriteInt(++counter_); }

bool clsFile::WriteString(long long key, const clsString& text) {
  const int n = text.Length();
  // Never write what ReadString refuses: the file would be saved whole and
  // never open again.
  if (n > kMaxStringLength) throw clsException(kTextTooLong);
  if (WriteVarInt(n) == 0) return false;
  if (n == 0) return IsOk();
  if (key == 0) return WriteRaw(text.Data(), n) && IsOk();
  // Scramble a copy: the caller's text stays as it is. Most field texts are
  // short, so the copy lives on the stack and a save allocates nothing per
  // field.
  char local[256];
  std::unique_ptr<char[]> heap;
  char* copy = local;
  if (n > static_cast<int>(sizeof local)) {
    heap.reset(new char[static_cast<size_t>(n)]);
    copy = heap.get();
  }
  std::memcpy(copy, text.Data(), static_cast<size_t>(n));
  ScrambleBytes(key, copy, n);
  return WriteRaw(copy, n) && IsOk();
}

bool clsFile::ReadString(long long key, clsString& text, clsStringStore* store) {
  if (file_ == nullptr) {
    text.Clear(true);
    return false;
  }
  // Whatever was read is unscrambled, also when the file already reports an
  // error: the result says so, and the text is not left in its stored form.
  const bool ok = text.Read(*this, store);
  if (key != 0 && text.Length() > 0) UnscrambleBytes(key, text.Data(), text.Length());
  return ok;
}

bool clsFile::WriteDateTime(long long key, const clsDateTime& date) {
  return WriteString(key, date.ToBytes());
}

bool clsFile::ReadDateTime(long long key, clsDateTime& date) {
  if (oldDateFormat_) {
    unsigned char b[4];
    date.Clear();
    if (!ReadInt32(key, b)) return false;
    const int32_t day = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                             uint32_t(b[3]) << 24);
    date.SetDayNumber(day);
    return true;
  }
  clsString bytes;
  const bool ok = ReadString(key, bytes);
  date.FromBytes(bytes);
  return ok;
}

bool clsFile::ReadInt32(long long key, void* value) {
  if (file_ == nullptr || value == nullptr) return false;
  char b[4];
  if (Read(b, 4) != 4) return false;
  if (key != 0) UnscrambleBytes(key, b, 4);
  std::memcpy(value, b, 4);
  return true;
}

bool clsFile::Exists(const clsString& path) {
  FILE* f = OpenOs(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

long long clsFile::GetSize(const clsString& path) {
  FILE* f = OpenOs(path, "rb");
  if (f == nullptr) return -1;
  long long size = -1;
  if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  std::fclose(f);
  return size;
}

bool clsFile::Remove(const clsString& path) {
  return !path.IsEmpty() && std::remove(ToOsPath(path).c_str()) == 0;
}

bool clsFile::Rename(const clsString& from, const clsString& to) {
  if (from.IsEmpty() || to.IsEmpty()) return false;
  // A finished file renamed into place (a lesson, a copy) keeps its new
  // name through a crash.
  return qarntext::RenameDurably(ToOsPath(from), ToOsPath(to));
}

// ---- Strings through a file ----

bool clsString::Read(clsFile& file, int n) { return ReadBody(file, n, nullptr); }

bool clsString::ReadBody(clsFile& file, int n, clsStringStore* store) {
  Clear(/*release=*/store == nullptr);
  if (n < 0 || file.Handle() == nullptr) return false;
  if (n == 0) return file.IsOk();
  const int bytes = n + kSlack;
  if (char* borrowed = store && !data_ ? store->TakeText(static_cast<size_t>(bytes)) : nullptr) {
    data_ = borrowed;
    data_[0] = 0;
    allocated_ = bytes;
    capacity_ = n;
    borrowed_ = true;
  } else if (!Reserve(n)) {
    return false;
  }
  const int got = file.Read(Data(), n);
  if (got <= 0) {
    Clear(true);
    return false;
  }
  // Zero the unused rest of the buffer: nothing of earlier heap use shows.
  std::memset(Data() + got, 0, static_cast<size_t>(n - got));
  SetLength(got);
  return file.IsOk();
}

bool clsString::Read(clsFile& file, clsStringStore* store) {
  Clear(/*release=*/store == nullptr);
  const int n = file.ReadVarInt();
  if (n > clsFile::kMaxStringLength) file.Corrupt(clsFile::kTextTooLong);
  // A negative length (a 5-byte varint above 0x7FFFFFFF) is no text a writer
  // makes: corruption, like a length beyond the end of the file.
  if (n < 0) {
    file.SetFormatError();
    return false;
  }
  // A length beyond the end of the file is damage: refuse it before sizing a
  // buffer from it (checked for long texts only, where it costs a stat).
  if (n > 65536) {
    const long long remaining = file.Remaining();
    if (remaining >= 0 && n > remaining) {
      file.SetFormatError();
      file.MeetEnd();
      return false;
    }
  }
  if (clsLongTexts* left = file.LongTexts(); left && left->Field() >= 0 && n > left->Longer()) {
    // Read through for its checksum and not kept: the text stays in the
    // file, and whoever asked for that knows where.
    const long long at = file.Tell();
    uLong crc = crc32(0L, Z_NULL, 0);
    char buffer[1 << 14];
    for (int rest = n; rest > 0;) {
      const int want = std::min(rest, static_cast<int>(sizeof buffer));
      if (file.Read(buffer, want) != want) {
        file.SetFormatError();
        return false;
      }
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(want));
      rest -= want;
    }
    left->Left(at, n, static_cast<uint32_t>(crc));
    return file.IsOk();
  }
  const bool ok = ReadBody(file, n, store);
  if (Length() != n) {
    Clear(true);
    file.SetFormatError();
    return false;
  }
  return ok;
}

int clsString::Write(clsFile& file, bool withLength) const {
  int written = 0;
  if (withLength) written += file.WriteVarInt(Length());
  if (Length() > 0 && file.WriteRaw(Data(), Length())) written += Length();
  return written;
}

// ---- In-memory binary fields ----

clsString& clsString::AppendVarInt(unsigned value) {
  char buffer[5];
  const int n = EncodeVarInt(buffer, value);
  if (Length() + 8 > Capacity()) Reserve(Length() + 8, true);
  Append(buffer, n);
  return *this;
}

bool clsString::WriteBytesAt(const void* bytes, int n, int& cursor) {
  if (n == 0) return true;
  if (n < 0 || cursor < 0 || bytes == nullptr) return false;
  const long long end = static_cast<long long>(cursor) + n;
  const long long need = end + 2 > Length() ? end + 2 : Length();
  if (need > INT_MAX - 3) return false;
  const int oldLength = Length();
  if (need > Capacity() && !Reserve(static_cast<int>(need), true)) return false;
  // A cursor past the end leaves a gap: fill it with zeros, not stale heap.
  if (cursor > oldLength) std::memset(Data() + oldLength, 0, static_cast<size_t>(cursor - oldLength));
  std::memcpy(Data() + cursor, bytes, static_cast<size_t>(n));
  if (end > oldLength) SetLength(static_cast<int>(end));
  cursor = static_cast<int>(end);
  return true;
}

bool clsString::ReadBytesAt(void* out, int n, int& cursor) const {
  if (n == 0) return true;
  if (n < 0 || cursor < 0 || out == nullptr) return false;
  if (static_cast<long long>(cursor) + n > Length()) return false;
  std::memcpy(out, Data() + cursor, static_cast<size_t>(n));
  cursor += n;
  return true;
}

bool clsString::AppendInt64Field(long long value, int& cursor) {
  char buffer[9];
  const int size = EncodeInt64Field(buffer, value);
  return WriteBytesAt(buffer, size, cursor);
}

bool clsString::ReadInt64Field(long long& value, int& cursor) const {
  value = 0;
  if (cursor < 0 || cursor >= Length()) return false;
  int size = 0;
  if (!DecodeInt64Field(Data() + cursor, Length() - cursor, value, size)) return false;
  cursor += size;
  return true;
}

}  // namespace qarnbase
