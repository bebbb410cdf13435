// clsArchivio: one open archive.
//
// The archive owns every table and query result of one archive file (one
// list of row sets, whose positions are the query indexes), the user
// sessions that work on it, and the bookkeeping that the file stores: the
// object-id counter from which every row and row set draws its id, the
// identifier of the archive, the release numbers, the list of deleted
// objects, the flags and the key. It also keeps the engine log.
//
// Sessions: after construction and after Reset there are two, session 0
// (the base session, whose registry holds the stored tables) and session 1,
// the current one, in which queries run.
//
// Ownership: the list of open row sets owns every row set; session
// registries only point into it. Sessions are owned by the session list and
// deleted before the row sets, since a session closes its queries.
//
// The archive takes no locks: callers serialise access (the lesson program
// calls from one thread; the archive server holds its own lock).
#pragma once

#include <cstdint>

#include "QarnBase/blob.h"
#include "QarnBase/collection.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnBase/vcollection.h"
#include "QarnOrvante/archive/odbc_link.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/formula/user.h"

namespace orvante {

using qarnbase::clsString;

class clsArchivio {
 public:
  // The archive format this engine writes.
  static constexpr int kFormatVersion = 37;
  // The log keeps at most this many lines.
  static constexpr int kLogLines = 101;
  // Bits of the debug-log mask.
  enum : int { kLogQueries = 1, kLogFormulas = 2 };

  // Draws a fresh archive identifier from the re-seeded shared random
  // generator, starts the object-id counter at 1 and makes the two sessions.
  clsArchivio();
  clsArchivio(const clsArchivio&) = delete;
  clsArchivio& operator=(const clsArchivio&) = delete;
  // Deletes the sessions (closing their queries), then every row set.
  virtual ~clsArchivio();

  // ----- Lifecycle -----
  // Deletes every session, clears the corrupted and modified flags, then
  // logs in the base session and a second, current session. Row sets stay.
  // Returns 1.
  int Reset();
  // Deletes every session; no base and no current session afterwards.
  void ClearSessions();
  // ClearSessions, deletes every row set, then Reset. Query indexes held by
  // callers from before name nothing afterwards.
  void Clear();

  // ----- Sessions -----
  // A new session numbered with the current session count, made current and
  // appended; its position, or -1 (no current session then).
  int Login();
  // Makes the session at that position current; false (and no current
  // session) for a position that holds none.
  bool SetUserId(int session);
  // -1: false. -2: deletes every session but the base one and leaves no
  // current session; true. The base session's position: false, no change.
  // Any other position holding a session: deletes it (the current session
  // becomes null when it was that one), its slot stays empty; true.
  bool RemoveUser(int session);
  // The current session; null when there is none.
  clsUser* GetCurrentUser() const { return current_; }
  clsUser* GetBaseUser() const { return base_; }
  // Number of session slots, empty ones included.
  int GetUserCount() const { return users_.Count(); }
  clsUser* GetUser(int session) const { return users_.GetItem(session); }

  // ----- Row sets -----
  // The table of that name (letter case ignored): the current session's
  // registry first, then the base session's. Null for an empty name or one
  // made only of carriage returns, or without a current session.
  clsRowSet* FindRowSet(const clsString& name);
  // The same; found receives the registry that held it (null when none), and
  // currentOnly restricts the search to the current session.
  clsRowSet* FindRowSet(const clsString& name, clsNamedRowSets** found, bool currentOnly);
  // The first row set with that object id; null for 0 or none.
  clsRowSet* FindRowSetById(int id) const;
  // The table's object id; 0 when there is no such table.
  int GetTableId(const clsString& table);
  // Advances the table's auto-increment counter; -1 without such a table.
  int NewAutoincValue(const clsString& table);
  // Adds rs under name to the current session's registry (mode 2) or the
  // base session's (other modes); an existing name keeps its entry. Then rs
  // joins the open row sets (which take ownership) and its query index is
  // returned. -1 when the registry or the list cannot grow, or the session
  // is missing: rs then stays the caller's.
  int RegisterRowSet(const clsString& name, clsRowSet* rs, int mode);
  // Appends rs to the open row sets, which take ownership; its index, or -1
  // (rs stays the caller's).
  int AddRowSet(clsRowSet* rs);
  // The row set at a position of the open list; null for an empty one.
  clsRowSet* GetRowSet(int index) const { return rowSets_.GetItem(index); }
  int GetRowSetCount() const { return rowSets_.Count(); }

  // ----- Query results by index -----
  // The query result at that index: null unless the position holds a row
  // set that was registered as a query result at that very index. A stale
  // index (closed, or from before Clear or a load) or one that holds a table
  // therefore names nothing, and a caller that kept it can never reach a
  // table through it.
  clsRowSet* GetQuery(int query) const;
  // Records rs, already in the open list at index, as a query result opened
  // by the current session. False without a current session.
  bool OpenQuery(int index);
  // Closes a query result: removes the index from the current session's
  // open queries, drops the result from every registry, deletes it and
  // empties its position. False when the index names no query result.
  bool SqlClose(int query);
  // The same on behalf of session (a session that is being deleted closes
  // its own queries, current or not).
  bool CloseQuery(int query, clsUser* session);

  // ----- Object ids -----
  // Object ids are int throughout the engine; the counter compares them as
  // the unsigned 32-bit values the file stores, so an id read as 0x80000000
  // or above still lies above every smaller id.
  // Advances the counter by one and returns the new value.
  int NextId();
  // Raises the counter to id when id is greater (unsigned comparison);
  // false and no change otherwise.
  bool RaiseNextId(int id);
  // The id last handed out.
  int GetNextIdCounter() const { return nextId_; }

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

  // ----- Log -----
  // Appends the message (secrets redacted, see RedactLogLine) to the log
  // lines, dropping the oldest beyond 101, and rewrites the log file whole,
  // each line ended by CR LF. A file that cannot be written is skipped.
  void Log(const clsString& message);
  const qarnbase::clsCStrings& GetLogLines() const { return logLines_; }
  // The folder of the log file "orvante_log.txt"; empty (the default) is the
  // current folder.
  void SetLogFolder(const clsString& folder) { logFolder_ = folder; }
  clsString GetLogPath() const;
  int GetDebugLog() const { return debugLog_; }
  void SetDebugLog(int mask) { debugLog_ = mask; }

  // ----- Blobs (blob.cpp) -----
  // A blob is one row of ZSYSBLOBS plus the file GetBlobPath names. Writes
  // and removals reach the file at once; the row changes reach the archive
  // file with the next save. Both changing operations set the modified flag.
  //
  // Stores blob->data under blob->identifier (a new row when it is 0 or less
  // or names no row), records type and file name, and writes the file (hex
  // scrambled when the row's CryptCode is not 0). Returns the id (also
  // written into blob->identifier); 0 when ZSYSBLOBS is missing or the file
  // could not be written: a new row is then taken back and an existing row
  // keeps its values. blob->data itself is never changed.
  int SetBlob(qarnbase::clsOrvoBlob* blob);
  // A new descriptor owned by the caller; null when ZSYSBLOBS or the row is
  // missing. An absent or unreadable file gives empty data.
  qarnbase::clsOrvoBlob* GetBlob(int id);
  // The row's FileName; empty when ZSYSBLOBS or the row is missing.
  clsString GetBlobFileName(int id);
  // Removes the file and flags the row deleted: 1. A file that is already
  // gone counts as removed. 0 when ZSYSBLOBS or the row is missing, or the
  // file exists and cannot be removed (the row then stays).
  int DeleteBlob(int id);
  // The blob folder joined with "<archive id>_<blob id>.blb" (8 upper-case
  // hexadecimal digits each); the bare name for an empty folder.
  clsString GetBlobPath(int id);

  // ----- ODBC links (odbc_link.cpp) -----
  // Closes every link made before (each stays in the list under the key
  // "BAD_DB_<position>"), then opens one link per ZSYSODBC row in Name order
  // and sets the row's Status to 1 when it connected, 0 otherwise (the
  // modified flag is set when there are rows). True when the list holds at
  // least one link afterwards. Links need a backend installed with
  // SetOdbcLinkFactory; without one no row connects. Only a driver
  // registered by name is accepted (see odbc_link.h).
  bool LinkODBC();
  // The newest link of that name (letter case ignored); null when none.
  clsOdbcLink* FindODBC(const clsString& name);
  // Whether a load links the ZSYSODBC rows (LinkAfterLoad). Off by default:
  // the rows come from the file, and a file from elsewhere must not make
  // this process connect anywhere unless the caller asks for it.
  void SetLinkOdbcOnLoad(bool on) { linkOdbcOnLoad_ = on; }
  bool GetLinkOdbcOnLoad() const { return linkOdbcOnLoad_; }
  // The last step of a load: LinkODBC when the caller asked for it. Returns
  // LinkODBC's result, false when not asked.
  bool LinkAfterLoad() { return linkOdbcOnLoad_ && LinkODBC(); }

  // ----- Flags and bookkeeping -----
  bool GetModified() const { return modified_; }
  void SetModified() { modified_ = true; }
  bool IsCorrupted() const { return corrupted_; }
  void SetCorrupted() { corrupted_ = true; }
  void SetBlobFolder(const clsString& folder) { blobFolder_ = folder; }
  const clsString& GetBlobFolder() const { return blobFolder_; }
  const clsString& GetFilePath() const { return filePath_; }
  void SetFilePath(const clsString& path) { filePath_ = path; }
  int GetKey() const { return key_; }
  int GetKeyFlag() const { return keyFlag_; }
  // Sets the key and the key flag (1 for a non-zero key).
  void SetKey(int key);
  bool GetUseTrash() const { return useTrash_; }
  void SetUseTrash(bool on) { useTrash_ = on; }
  // The text between the elements of array fields in text forms.
  const clsString& GetArraySeparator() const { return arraySeparator_; }
  void SetArraySeparator(const clsString& separator) { arraySeparator_ = separator; }
  // The current session's SolveText; empty without a current session.
  clsString SolveText(const clsString& formula, bool substitute, bool newState);
  // Kind 0: tables in the base registry; kind 1: the sum of their row slots
  // (empty ones included); otherwise, or without base session, 0.
  int GetStatistic(int kind) const;

 private:
  // Drops every registry entry that points at rs.
  void Unregister(const clsRowSet* rs);

 protected:
  // The three steps that touch blob files, on the current row of the blob
  // table. Each reports whether the file step succeeded.
  virtual bool WriteBlob(clsRowSet* table, const qarnbase::clsOrvoBlob* blob);
  virtual bool ReadBlob(clsRowSet* table, const qarnbase::clsOrvoBlob* blob, clsString& out);
  virtual bool DeleteBlobFile(clsRowSet* table);

 private:
  qarnbase::clsPCollection<clsRowSet> rowSets_{1};
  qarnbase::clsCStrings logLines_;
  int formatVersion_ = kFormatVersion;
  int userRelease_ = 0;
  int incrementalRelease_ = 0;
  // Ids of removed tables, 10000 a page.
  qarnbase::clsTArray<unsigned> deletedObjects_{10000};
  unsigned archiveId_ = 0;
  clsString archiveIdText_;
  int32_t nextId_ = 1;
  clsString blobFolder_;
  clsUser* base_ = nullptr;
  qarnbase::clsPCollection<clsUser> users_{1};
  bool modified_ = false;
  bool corrupted_ = false;
  clsUser* current_ = nullptr;
  clsString filePath_;
  int keyFlag_ = 0;
  int key_ = 0;
  int debugLog_ = 0;
  bool useTrash_ = false;
  clsString arraySeparator_{"\n"};
  clsString logFolder_;
  // The ODBC links by name, owned; closed ones stay under "BAD_DB_<i>".
  qarnbase::clsCollection<clsOdbcLink> odbcLinks_;
  bool linkOdbcOnLoad_ = false;
};

// The message as the log may keep it: a statement that writes the table
// ZSYSODBC (insert, update, delete, replace) keeps its text up to the table
// name and loses the rest, and a "set option" line whose option name
// contains PASSWORD loses its value. Everything else is unchanged.
clsString RedactLogLine(const clsString& message);

}  // namespace orvante
