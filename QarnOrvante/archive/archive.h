// clsArchivio: one open archive.
//
// The archive owns every table and query result of one archive file, its
// user sessions, its ODBC links and the file through which it is saved and
// loaded. This header holds the archive's bookkeeping: the object-id counter
// from which every row and row set draws its id, the identifier of the
// archive, the release numbers, the list of deleted objects and the flags.
//
// The archive takes no locks: callers serialise access (the lesson program
// calls from one thread; the archive server holds its own lock).
#pragma once

#include <cstdint>

#include "QarnBase/string.h"
#include "QarnBase/vcollection.h"

namespace orvante {

using qarnbase::clsString;

class clsArchivio {
 public:
  // The archive format this engine writes.
  static constexpr int kFormatVersion = 37;

  // Draws a fresh archive identifier from the re-seeded shared random
  // generator; the object-id counter starts at 1.
  clsArchivio();
  clsArchivio(const clsArchivio&) = delete;
  clsArchivio& operator=(const clsArchivio&) = delete;
  virtual ~clsArchivio();

  // ----- Object ids -----
  // Advances the counter by one and returns the new value.
  unsigned NextId();
  // Raises the counter to id when id is greater (unsigned comparison: ids
  // read from a file are 32-bit unsigned values); false and no change
  // otherwise.
  bool RaiseNextId(unsigned id);
  // The id last handed out.
  unsigned GetNextIdCounter() const { return nextId_; }

  // ----- Identifier and releases -----
  unsigned GetArchiveId() const { return archiveId_; }
  // The identifier as 8 upper-case hexadecimal digits.
  const clsString& GetArchiveIdText() const { return archiveIdText_; }
  // Replaces the identifier (a load takes the stored one).
  void SetArchiveId(unsigned id);
  int GetOrvanteRelease() const { return formatVersion_; }
  // The user release; out receives the engine's build date and time
  // ("Mmm dd yyyy hh:mm:ss").
  int GetUserRelease(clsString& out) const;
  void SetUserRelease(int release) { userRelease_ = release; }
  int GetIncrementalRelease() const { return incrementalRelease_; }
  void SetIncrementalRelease(int release) { incrementalRelease_ = release; }

  // ----- Deleted objects -----
  // Records the id of a table removed from the archive.
  void AddDeletedObject(unsigned id) { deletedObjects_.Add(id); }
  const qarnbase::clsTArray<unsigned>& GetDeletedObjects() const { return deletedObjects_; }
  void CleanDeletedObjectsList() { deletedObjects_.Clear(); }

  // ----- Flags -----
  bool GetModified() const { return modified_; }
  void SetModified() { modified_ = true; }
  bool IsCorrupted() const { return corrupted_; }
  // The text between the elements of array fields in text forms.
  const clsString& GetArraySeparator() const { return arraySeparator_; }
  void SetArraySeparator(const clsString& separator) { arraySeparator_ = separator; }

 private:
  int formatVersion_ = kFormatVersion;
  int userRelease_ = 0;
  int incrementalRelease_ = 0;
  // Ids of removed tables, 10000 a page.
  qarnbase::clsTArray<unsigned> deletedObjects_{10000};
  unsigned archiveId_ = 0;
  clsString archiveIdText_;
  uint32_t nextId_ = 1;
  bool modified_ = false;
  bool corrupted_ = false;
  clsString arraySeparator_{"\n"};
};

}  // namespace orvante
