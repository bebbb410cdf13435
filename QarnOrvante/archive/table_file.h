// The table block of an archive file: how one table lies in it, between the
// codes of file_codes.h. clsTableFileWriter writes a row set as one block;
// clsTableFileReader reads blocks back into row sets, resynchronises after a
// broken one when asked, and reads the row change stream that may follow the
// tables. clsRowSet's SaveTable, LoadTable and LoadRowChanges, and the
// archive's load and save, go through these two.
//
// Damage is reported the one way of the base library (clsFile::Corrupt):
// the file keeps the first report (reason, offset and the reader's place in
// the code) until it is opened again.
//
// Not thread-safe: a reader or writer is used by the thread that made it,
// for as long as the file it was given.
#pragma once

#include <functional>
#include <unordered_map>

#include "QarnBase/file.h"
#include "QarnBase/string.h"

namespace orvante {

// Why a load stopped when memory ran out (a table's rows, or the table
// itself, could not be made).
inline constexpr const char* kAllocationError = "Allocation error loading archive!";

class clsRow;
class clsRowSet;
class clsTextsInFile;

class clsTableFileWriter {
 public:
  // Writes to file with texts scrambled under key (the archive's key; 0 for
  // plain texts). The file stays the caller's.
  clsTableFileWriter(qarnbase::clsFile& file, int key) : file_(file), key_(key) {}

  // Writes table as one table block: no rows when structureOnly; with
  // modifiedOnly only the modified rows (deleted ones as deleted-row
  // records), and the skip code alone when there are none. 1 when written; 0
  // for an empty table name (nothing written) or any failure (partial output
  // stays).
  int Write(const clsRowSet& table, bool structureOnly, bool modifiedOnly);

 private:
  qarnbase::clsFile& file_;
  long long key_;
};

class clsTableFileReader {
 public:
  // What the last block read held, kept for the invariant check: where it
  // began and ended in the file, how long the file was, and the rows it
  // declared and made.
  struct Block {
    long long start = -1;
    long long end = -1;
    long long fileSize = -1;  // -1 when not a regular file
    int rowsDeclared = 0;
    int rowsMade = 0;
  };

  // Reads from file with the archive's key (widened to 64 bits) in the given
  // format version. The file stays the caller's.
  clsTableFileReader(qarnbase::clsFile& file, long long key, int formatVersion)
      : file_(file), key_(key), version_(formatVersion) {}
  virtual ~clsTableFileReader() = default;

  // Replaces into's description and rows by the table block at the file's
  // position. kTableStart when a table was read; the first varint itself
  // when it is not the start code (skip or end of tables); after a failure
  // 0, or kTableEnd when recover (or an old ZSYSBLOBS block) made the reader
  // skip to the end of the broken block. Never throws.
  int Load(clsRowSet& into, bool recover);
  // The block reader without resynchronisation; throws clsCorruptData (or
  // "ARCHIVE TOO OLD!" for a format before 7) on failure.
  int Read(clsRowSet& into);
  // Reads into's part of a row change stream: records of byte 6, a row id
  // and a row record (the row of that id is read in place, or a new row
  // made), ended by byte 7. False on anything else, with the damage reported
  // on the file.
  // With index (row id to position in into, of the rows read so far; kept
  // up to date), each row is found through it: a stream of any length
  // reads in linear time.
  bool LoadRowChanges(clsRowSet& into, std::unordered_map<int, int>* index = nullptr);
  // Reads into's part of a row change stream as LoadRowChanges does, taking
  // nothing: true when every record reads whole, none is a deleted row, and
  // the stream ends. The table's id counter is left as it was.
  bool CheckRowChanges(clsRowSet& into);

  // Checks (QARN_DCHECK) what a block read successfully must hold: it lies
  // within the file, past where it began, and made as many rows as it
  // declared, each of at least two bytes.
  void CheckInvariants() const;
  // Above 0: Read stops taking rows once the file's position reaches this
  // many bytes, and returns the table with the rows read so far and the
  // rest of its block unread (Stopped()).
  void SetReadUpTo(long long bytes) { readUpTo_ = bytes; }
  // With texts (the one the file leaves its long texts to), each row record
  // read is told to it and each row taken is noted in it. Not owned.
  void SetTextsInFile(clsTextsInFile* texts) { texts_ = texts; }
  // With take (clsLoadArchive::TakeRow), each row read whole is offered to
  // it and, when taken, leaves its table at once. Not owned.
  using RowTaker = std::function<bool(const clsRowSet&, const clsRow&, bool change)>;
  void SetRowTaker(const RowTaker* take) { take_ = take && *take ? take : nullptr; }
  bool Stopped() const { return stopped_; }
  const Block& LastBlock() const { return last_; }
  // The first damage this reader met, kept when a resynchronisation opens
  // the file again (which forgets the file's own report).
  const qarnbase::clsDamage& Damage() const { return damage_; }

 protected:
  Block last_;

 private:
  // CheckRowChanges' reading, which raises the counter.
  bool CheckRowChangesOf(clsRowSet& into);
  qarnbase::clsDamage damage_;
  qarnbase::clsFile& file_;
  long long key_;
  int version_;
  long long readUpTo_ = 0;
  bool stopped_ = false;
  clsTextsInFile* texts_ = nullptr;
  const RowTaker* take_ = nullptr;
  // Offers the last row of into (just read, its texts noted; change: a
  // record of a change block) to take_; true when it was taken, and so
  // removed.
  bool Offered(clsRowSet& into, bool change);
};

}  // namespace orvante
