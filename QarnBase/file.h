// clsFile: the library's binary file, a thin owner of a C-library stream with
// typed reads and writes.
//
// Its variable-length integer (varint) is the number format of every binary
// file of the system: 7 bits a byte, least significant group first, bit 7 set
// when another byte follows; at most 5 bytes for 32 bits. Texts are a varint
// length followed by the bytes; keyed texts have their bytes scrambled under
// the archive's key (the length stays plain).
//
// Every path reaches the file system through qarntext::OsPath. The stream is
// buffered by the C library; clsFile buffers nothing itself. Not thread-safe:
// one thread uses a clsFile at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include "QarnBase/corruption.h"
#include "QarnBase/string.h"

namespace qarnbase {

class clsDateTime;

// What a reader that leaves long texts in their file is told (see
// clsFile::LeaveLongTexts). Texts of a record's fields (Field() at least 0,
// as the record's reader sets it) of more than Longer() bytes are read
// through once, their checksum taken, and not kept: the text read is empty,
// and Left says where its bytes lie (as stored, scrambled when keyed), how
// many there are and their CRC-32, so that they can be read again on demand
// and found changed if the file was.
class clsLongTexts {
 public:
  virtual int Longer() const = 0;
  virtual void Left(long long at, int length, uint32_t crc) = 0;
  // The field of a record whose value is being read, as the record's
  // reader tells it (-1 outside a record's fields).
  void SetField(int index) { field_ = index; }
  int Field() const { return field_; }

 protected:
  ~clsLongTexts() = default;

 private:
  int field_ = -1;
};

// Writes the varint of value into buffer (room for 5 bytes); returns its length.
int EncodeVarInt(char* buffer, unsigned value);

// The length-prefixed 64-bit field: a signed count byte c (magnitude bytes,
// negative for a negative value), then abs(c) bytes of the magnitude, least
// significant first, without high zero bytes. Zero is the single byte 00.
// Writes the field (at most 9 bytes) and returns its size.
int EncodeInt64Field(char* buffer, long long value);
// Decodes a field from at most available bytes; false when the count is above
// 8 or the field does not fit.
bool DecodeInt64Field(const char* bytes, int available, long long& value, int& size);

class clsFile {
 public:
  // Tags of the tagged records (the packet log of the remote service).
  enum : int { TAG_INT = 0x01, TAG_DATA = 0x06, TAG_DATA_BYTES = 0x04 };
  // Longest text clsString::Read(clsFile&) accepts: 10 MiB.
  static constexpr int kMaxStringLength = 0xA00000;
  // The reason a longer text is refused, in writing and in reading.
  static constexpr const char* kTextTooLong = "clsString: length overflow!";

  clsFile() = default;
  clsFile(const clsFile&) = delete;
  clsFile& operator=(const clsFile&) = delete;
  // Closes the file as Close does.
  virtual ~clsFile();

  // Closes any open file, stores the path and opens it with a C-library mode
  // ("rb", "wb", "w+b", "a+b" ...) when the path is not empty. Returns IsOk().
  bool Open(const clsString& path, const char* mode);
  // Closes any open file and opens a stream over a duplicate of the
  // descriptor (the caller keeps and closes its own), with a C-library mode
  // that fits how the descriptor was opened; the path becomes path. Returns
  // IsOk().
  bool OpenDescriptor(int fd, const char* mode, const clsString& path);
  // Closes the stream when one is open and owned; always true.
  bool Close();
  // True when a stream is open, its error indicator is clear and no corrupt
  // data was met (the end of the file is not an error).
  bool IsOk() const;
  // True when a read has met the end of the file, or no stream is open.
  bool AtEnd() const;
  // The path given to the last Open.
  const clsString& Path() const { return path_; }
  // The stream; null when none is open.
  FILE* Handle() const { return file_; }

  // Set when a read met data that cannot be right (a varint longer than 5
  // bytes or above 32 bits, a text length that is negative or beyond the end
  // of the file, a field or record a reader refuses); cleared by Open and
  // Close. Later reads still go on in step.
  bool HasFormatError() const { return damage_.Found(); }
  // The one way a reader reports corrupt data without stopping. The first
  // report is kept: the reader that found it (the caller's source location)
  // and the file's position at that moment, so a failed load can say where
  // it broke.
  void SetFormatError(SourceLocation where = SourceLocation::current());
  // The same report, then throws clsCorruptData with reason as its message:
  // the one way a reader of this file stops on damage.
  [[noreturn]] void Corrupt(const char* reason, SourceLocation where = SourceLocation::current());
  // The first report since Open (its reason is the first one a reader gave).
  const clsDamage& Damage() const { return damage_; }
  const SourceLocation& FormatErrorWhere() const { return damage_.Where(); }
  long long FormatErrorOffset() const { return damage_.Offset(); }
  // "corrupt data at offset N (function, file:line)"; empty without a report.
  clsString FormatErrorText() const { return damage_.Text(); }

  // Dates of archives older than format 26 are plain 4-byte day numbers: the
  // loader sets this on the file it reads, so archives of different versions
  // can be read side by side. False after Open.
  bool OldDateFormat() const { return oldDateFormat_; }
  void SetOldDateFormat(bool old) { oldDateFormat_ = old; }

  // Current position; -1 without a stream.
  long long Tell() const;
  bool SeekBegin();
  bool SeekEnd();
  // Moves to an absolute position; a negative position is ignored (true).
  bool Seek(long long position);
  // Bytes from the position to the end of the file; -1 when unknown (no
  // stream, or not a regular file).
  long long Remaining() const;
  // Moves to the end of the file and meets it (AtEnd): where a reader
  // refuses a length that runs past the end without reading it, the file is
  // left as reading it would have left it, so that a file cut short inside
  // a long text reads as cut short, as one cut inside a short text does.
  void MeetEnd();

  // Writes one byte; true when written.
  bool PutByte(int byte);
  bool PutTag(int tag) { return PutByte(tag); }
  // The next byte (0..255); -1 at the end or without a stream.
  int GetByte();
  // Reads up to count bytes; the number read (0 without a stream).
  int Read(char* buffer, int count);
  // Reads of up to this many bytes take the bytes one by one from the
  // stream's buffer.
  static constexpr int kSmallRead = 16;
  // Writes n bytes in one write; true on success.
  bool WriteRaw(const char* bytes, int n);
  // Writes the text's bytes without length; an empty text writes nothing and
  // gives false.
  bool Write(const clsString& text);

  // Writes a varint; the number of bytes written (1..5), 0 on failure.
  int WriteVarInt(int value);
  // Reads a varint. 0 when the file ends before its last byte, and 0 with
  // the format error set when it runs past 5 bytes or its fifth byte carries
  // bits above the 32 a writer can give.
  int ReadVarInt();

  // Tagged records: 0x01 + varint.
  bool WriteInt(int value);
  // 0x06 0x04 + varint n + the bytes (n = -1: up to the first NUL).
  bool WriteData(const void* bytes, int n);
  // Increments the record counter and writes it as an integer record.
  bool WriteCounter();

  // Keyed text: varint length, then the bytes scrambled under key (0 = plain).
  // The text itself is not changed.
  bool WriteString(long long key, const clsString& text);
  // Reads a keyed text; the result is clsString::Read's, and whatever was read
  // is unscrambled. Without a stream the text is emptied and freed.
  // Throws clsException kTextTooLong as clsString::Read.
  // With a store the text is placed in a buffer borrowed from it (see
  // clsString::Read).
  bool ReadString(long long key, clsString& text, clsStringStore* store = nullptr);
  // A date as a keyed text of its eight bytes (none for the empty date).
  bool WriteDateTime(long long key, const clsDateTime& date);
  // Reads a date; on a file marked OldDateFormat, a 4-byte day number instead.
  bool ReadDateTime(long long key, clsDateTime& date);
  // Reads 4 bytes into value, unscrambled under a non-zero key; true when 4
  // bytes were read.
  bool ReadInt32(long long key, void* value);
  // With texts, the texts clsString::Read takes from this file that are
  // longer than texts->Longer() are left in it (see clsLongTexts); null
  // reads every text whole again. The caller keeps ownership of texts.
  void LeaveLongTexts(clsLongTexts* texts) { longTexts_ = texts; }
  clsLongTexts* LongTexts() const { return longTexts_; }

  // Static helpers; a path without buffer counts as empty.
  // True when the file can be opened for binary reading.
  static bool Exists(const clsString& path);
  // Size in bytes; -1 when the file cannot be opened or measured.
  static long long GetSize(const clsString& path);
  static bool Remove(const clsString& path);
  // Renames or moves the file.
  static bool Rename(const clsString& from, const clsString& to);

  // The directory entry a folder walk found for this file: last write time
  // (packed date in the high word, time in the low word), size as two 32-bit
  // halves, attribute bits. All 0 for a file that no walk produced.
  int32_t EntryTime = 0;
  uint32_t EntrySizeLow = 0;
  uint32_t EntrySizeHigh = 0;
  uint32_t EntryAttributes = 0;

 private:
  FILE* file_ = nullptr;
  // The read buffer of a large file read from start to end (an archive);
  // freed after the stream is closed.
  std::unique_ptr<char[]> readBuffer_;
  bool ownsFile_ = true;
  bool oldDateFormat_ = false;
  clsDamage damage_;
  clsLongTexts* longTexts_ = nullptr;
  int32_t counter_ = 0;
  clsString path_;
};

}  // namespace qarnbase
