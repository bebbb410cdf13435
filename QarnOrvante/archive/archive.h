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
// It is what the formula language reaches of an archive (clsFormulaHost):
// those operations are final here, so the engine's own calls stay direct.
//
// The archive takes no locks: callers serialise access (the lesson program
// calls from one thread; the archive server holds its own lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/blob.h"
#include "QarnBase/collection.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"
#include "QarnBase/vcollection.h"
#include "QarnOrvante/archive/odbc_link.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/sheets.h"
#include "QarnOrvante/archive/texts_in_file.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/formula/formula_host.h"

namespace orvante {

// The damage of a load whose last change block was cut short: the file
// ends inside it, and nothing after its start is what only a whole block
// leaves (a later block matching its checksum, a checksum section closing
// the file).
inline constexpr const char* kChangeBlockCutShort = "a change block cut short";
// Why an archive loaded only in part (clsLoadArchive::ReadUpTo) is never
// saved: the file would lose what was not read.
inline constexpr const char* kPartialArchive = "the archive was read only in part";
// Why an archive loaded with its long texts left in the file
// (clsLoadArchive::LeaveTextsOver) is never saved: it holds them only as
// places in that file.
inline constexpr const char* kTextsLeftInFile = "the archive left its long texts in the file";
inline constexpr const char* kRowsTakenAtLoad = "the archive's rows were taken from it as it was loaded";
// A change block that ends inside the file but fails a check (its framing,
// a table it names, a row, its checksum).
inline constexpr const char* kChangeBlockDamaged = "a damaged change block";
// Bytes after the last change block that do not begin another.
inline constexpr const char* kChangeBytesAfter = "bytes after the last change block";

using qarnbase::clsString;

// The kind of a stored mail message, kept as its int value; 0 marks a
// message still being written. Callers give the other values their meaning.
enum archivio_mailtypes : int { mtNone = 0 };
class clsSheetCellKeys;

class clsArchivio : public clsFormulaHost, public clsSheets {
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

  // Checks (QARN_DCHECK) the registry: every registry entry points at a row
  // set of the open list, which holds each set once with an id of its own;
  // a registry flagged sorted is in key order; every query index a session
  // lists as open names a query result.
  void CheckInvariants() const;
  // After a load, CheckInvariants and: no stored table is registered twice
  // in the base session, and the object-id counter is at or above every id
  // of a row set or row.
  void CheckLoaded() const;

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

  // ----- Files (archive_save.cpp, archive_load.cpp) -----
  // The options of a load.
  struct clsLoadArchive {
    // Table callback: the table just read, and whether to discard it.
    using TableCallback = void (*)(clsRowSet* table, bool* skip, void* userData);
    clsString BlobFolder;
    int Key = 0;
    int Unused1 = 0;
    int Unused2 = 0;
    // Skip a broken table block instead of ending the load there.
    bool Recover = false;
    bool CreateSystemTables = false;
    bool UseTrash = false;
    TableCallback OnTable = nullptr;
    void* UserData = nullptr;
    // The file was not created here: the formulas of every session lose
    // what clsParser::pcUntrusted names (file reading, writing rows,
    // scripts, macros) until the next load or New.
    bool Untrusted = false;
    // Read the file without becoming its owner (a copy compared or merged):
    // no owner lock is taken, and none held is given up.
    bool ReadOnly = false;
    // A look at the start of a long file: above 0, the rows of a table are
    // read until the file's position reaches this many bytes, and the change
    // blocks that start before it (each read whole and checked). What lies
    // after goes unread, so the archive holds the file only in part
    // (IsPartial) and refuses every save, an append too. Implies ReadOnly.
    long long ReadUpTo = 0;
    // Above 0, texts of more than this many bytes are left in the file: the
    // load reads each once, checked as always and its CRC-32 taken, and
    // keeps only where it lies; SqlReadTextFieldByNameRow reads it back on
    // demand, checked against that CRC, from the file the archive keeps
    // open. Such an archive writes no file at all (MayWriteFile).
    int LeaveTextsOver = 0;
    // When set, each row read is offered to it once whole (its texts left
    // in the file noted); a row it takes (true) is not kept by its table,
    // which then holds only its description. A caller keeping its own small
    // copy of a long table's rows (a player's index of them) so never holds
    // them twice: they pass through one at a time, in file order, a table's
    // rows first (change false), then the records of its change blocks
    // (change true), each of which replaces the first row of its id read
    // before, or else is a new row; the taker keeps them so. Such an archive
    // writes no file (MayWriteFile).
    std::function<bool(const clsRowSet& table, const clsRow& row, bool change)> TakeRow;
  };
  // Replaces the archive by the file at path, bringing older formats up to
  // date. The archive becomes the owner of the file (GetHeldBy): it holds
  // the file's owner lock until it is bound to another file or destroyed,
  // unless another process holds it already; the archive is then read-only
  // on it. 1: loaded, or the file does not exist (the archive is then empty
  // and bound to path). 7: the file does not begin with the archive magic.
  // 0: the file cannot be read, is of a newer format or is damaged beyond
  // what the options allow (the corrupted flag is set). A load that skipped a
  // damaged table also sets the corrupted flag. Never throws.
  int LoadArchive(const clsString& path, const clsLoadArchive* options);
  // The first damage the last load met (reason, offset in the file and the
  // reader that saw it); Found() false after a clean load.
  const qarnbase::clsDamage& GetLoadDamage() const { return loadDamage_; }
  // True when the last load was damaged in its change blocks alone: its
  // tables read whole, and so did every block before the damage.
  bool DamagedInChangesOnly() const { return corrupted_ && changeDamageOnly_; }
  // Reads one change block from the open archive file; true when it closed
  // properly and passed every check. A block is checked whole before any of
  // its rows is taken: its framing, the tables it names, every row record
  // (none a deleted row: no writer of blocks makes one), and its checksum (a
  // block without one is taken only while no earlier block of the file had
  // one). A block that fails takes none of its rows, nor their ids, and
  // makes the load damaged: kChangeBlockCutShort when the file ends inside
  // it and holds nothing written whole after its start, kChangeBlockDamaged
  // when its read ran into the end past such bytes, else its own reason; bytes that do not open a block give
  // kChangeBytesAfter. False without damage at the end of the file.
  bool ReadChangeBlock();
  // Empties the archive, makes the system tables and saves it to path.
  bool New(const clsString& path, const clsString& blobFolder, int key, bool backup);
  // What a save may check before its file replaces the target: with verify
  // the finished file is read back (VerifySave) first, and one that differs
  // is kept under badFile, damaged set, while the target stays as it was.
  struct clsSaveCheck {
    bool verify = false;
    clsString badFile;
    bool damaged = false;
  };
  // Writes the archive to path (its own path when empty; the archive is
  // bound to path afterwards). The file is replaced only once the new one is
  // wholly on disk: a crash or a full disk leaves the previous file as it
  // was. With backup the previous file is kept as base.~<release>_<n>
  // unless it holds the same archive (nothing changed since); the copies
  // kept are listed in the ledger beside the file (path + ".copies") and
  // the oldest beyond GetBackupKeep removed (PruneBackups). False
  // without a path, when the backup cannot be made, on any write error, when
  // the check finds the file damaged, and for a changes-only save to the
  // archive's own file (that would replace it with only the changed rows).
  // A failed save changes nothing the archive remembers (its path, release,
  // key, modified flag); GetSaveFailure says why it failed.
  bool SaveAs(const clsString& path, int userRelease, int key, bool backup, bool structureMode,
              bool changesOnly, const clsString& tables, clsSaveCheck* check = nullptr);
  // Every write of a file (SaveAs, Save, New, CopyToQrn, SaveCopy,
  // WriteArchive, AppendRowChanges) first asks MayWriteFile: an archive
  // whose last load did not read its file whole never writes that file.
  // Every save to the archive's own file is also refused, with the reason,
  // when another process
  // holds that file (GetHeldBy) or when the file is no longer the one the
  // archive last loaded or saved (another program replaced or changed it):
  // the archive keeps its changes, and a save under another name takes
  // them. A save to another file is refused while another process holds
  // that file. After a save the archive holds the lock of the file it is
  // bound to; CopyToQrn leaves the copy unheld.
  //
  // Why the last failed save failed: the file (as an OS path) and the
  // system's reason; empty after a save that succeeded.
  const clsString& GetSaveFailure() const { return saveFailure_; }
  // SaveAs to the archive's own path with its own release and key.
  bool Save(bool backup, bool changesOnly);
  // Saves a copy under path; the archive stays bound to its own file and
  // keeps its modified flag. 1 on success, else 0.
  int CopyToQrn(const clsString& path, bool changesOnly);
  // Alike with a release, key, backup and tables of its own (an export):
  // the archive keeps its own file, its owner lock on it and the file's
  // identity, so that its next save still replaces it. True on success.
  bool SaveCopy(const clsString& path, int userRelease, int key, bool backup, bool changesOnly,
                const clsString& tables);
  // Writes the archive's own file in place (safely, as SaveAs, without
  // backup). 1 when written, 0 otherwise.
  int WriteArchive(int key, bool structureMode, bool changesOnly, const clsString& tables);
  // Reloads path and compares it with this archive: 0 same tables, 1 the
  // file does not load cleanly, 2 a table differs.
  int VerifySave(const clsString& path, int key);
  // Appends to the archive's own file one change block holding every row of
  // the stored table name (deleted and temporary rows left out), and makes it
  // durable (fsync) before it returns: a file that grows as its rows come
  // (a recording). A load reads the block's rows after the table blocks; a
  // row with the id of one already read replaces it. The file must be one
  // this archive saved or loaded, so that a load gives the table the same
  // object id. A failed append (GetSaveFailure says why) cuts the file back
  // to its length before it, so no torn block hides later ones.
  // With fd (a descriptor of the archive's file, opened for writing, which
  // stays the caller's, e.g. to hold its lock), the block goes through it;
  // an append that finds the file removed or replaced under its name fails
  // with that reason and writes nothing. Every block ends with its checksum.
  bool AppendRowChanges(const clsString& table, int fd = -1);

  // ----- Merge (merge.cpp) -----
  // Brings the stored tables of another file of this same archive (a copy
  // made by saving it elsewhere) into this one: tables missing here are
  // created, each row goes into the row of the same object id or a new row,
  // fields are matched by name, and tables deleted in the copy are deleted
  // here. tableNames (comma-separated, empty for all) limits the tables
  // merged; the deleted tables are applied all the same. Corrupted tables of
  // the copy are skipped. 1 when done (also when the file is missing or not
  // an archive: nothing is merged). 0 when the file does not load, or when
  // it belongs to another archive (its identifier differs): rows and tables
  // are matched by object ids, which mean nothing across archives, so this
  // archive is left unchanged.
  int MergeArchive(const clsString& file, const clsString& tableNames);

  // ----- Import and stored mail (import.cpp, stored_mail.cpp) -----
  // Copies the rows of tables of source into this archive. Each entry is
  // "table,key field,unique field" (the last two may be empty). Every copied
  // row gets a new key here; a source row whose unique field's text names a
  // row here is linked to that row instead of copied. Fields named like the
  // key field of an earlier entry are translated from the source's keys to
  // the new ones, so links between the copied tables hold. A table missing
  // on either side, or whose source fields differ from the fields here, is
  // skipped. Nothing is saved. 1, or 0 without source.
  int ImportArchive(clsArchivio* source, const qarnbase::clsCStrings& entries);
  // Stores a mail message for later handling: one ZSYSMAILS row (idUser
  // userId, Date today, Type 0 while its attachments are stored, then type)
  // and, for each readable non-empty file of the "|"-separated attachment
  // list, its bytes as a blob (named by the path as listed) and a ZSYSMAILATT
  // row. Unreadable attachments are skipped. Nothing is saved. The message's
  // idMail, or 0 when ZSYSMAILS cannot be queried.
  int StoreMail(int userId, const clsString& to, const clsString& cc, const clsString& ccn,
                const clsString& subject, const clsString& text, const clsString& attachments,
                const clsString& extra, archivio_mailtypes type, int cryptCode,
                const qarnbase::clsDateTime& today);

  // ----- System tables (system_tables.cpp) -----
  // Makes every missing ZSYS table and seeds the ones it made.
  void CreateSystemTables();
  // Makes a table in the base session from the description. 0 when a table
  // of that name exists, or the description has no name or is refused
  // (nothing is registered then), else 1. Sets the modified flag in every
  // case.
  int CreateTable(const clsTableInfo& description);
  // Adds a row to ZSYSFOLDERS; a negative code becomes one more than the
  // largest. The code, or -1 without folder table.
  int AddFolder(const clsString& name, int code, int parent);

  // ----- Sessions -----
  // A new session numbered with the current session count, made current and
  // appended, with the archive's formula capabilities and the built-in and
  // stored variables; its position, or -1 (no current session then).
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

  // ----- What formulas may do (clsParser capability bits) -----
  // The mask every session has, new ones included; a load sets it from its
  // Untrusted option and New makes it whole again.
  void SetFormulaCapabilities(uint32_t mask);
  uint32_t GetFormulaCapabilities() const { return capabilities_; }
  // A session that serves a remote peer: its formulas lose what
  // clsParser::pcUntrusted names. False when the position holds no session.
  bool SetRemoteSession(int session);

  // ----- What formulas reach beyond the query facade (formula_host.cpp) -----
  // The base session's tables that asker may see (CanSee), in its registry's
  // order.
  std::vector<const clsFormulaTable*> StoredTables(const clsParser& asker) const final;
  // The sheet-cell sum of a formula's "Code.A1:C4" range, over ZSYST_CELLS
  // (with the sheets' cell keys when they match the table).
  double SumSheetCells(const clsString& code, int r1, int c1, int r2, int c2, long long count) final;
  // Log(formula) when the debug-log mask holds kLogFormulas.
  void LogFormula(const clsString& formula) final;

  // ----- Stored variables and substitutions (variables_store.cpp) -----
  // Defines CR, LF, CRLF, TAB and NULL, then every ZSYSVARS row (Name,
  // Value, by Name), in the current session's bottom variable level. 0
  // without a current session, else 1.
  int LoadVariables();
  // The same into one parser's bottom level.
  void LoadVariablesInto(clsParser& parser) final;
  // Adds every ZSYSSUBSTS row (Macro, Value, by Order) to the current
  // session's substitutions. 0 without a current session, else 1.
  int LoadMacros();
  // The current session's variable levels, level 0 first, lent to out (which
  // must not delete them); their count, 0 without a current session.
  int ListVariables(clsPCollection<clsVariabili>& out) const;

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
  // FindRowSet for a statement or a formula run by asker (may be null) in
  // the current session: the login table ZSYSUSERS and the ODBC table
  // ZSYSODBC, and every set over them, are not found when asker or the
  // current session lacks clsParser::pcSecretTables.
  clsRowSet* FindRowSetFor(const clsString& name, const clsParser* asker = nullptr) final;
  // Whether a statement or formula run by asker may use table (see
  // FindRowSetFor).
  bool CanSee(const clsRowSet& table, const clsParser* asker) const;
  // Whether the current session may see the login and ODBC tables: true
  // without a current session or when it has clsParser::pcSecretTables.
  bool SeesSecretTables() const;
  // Whether an operation of the current session may name the table name
  // (letter case and surrounding blanks ignored): false when the session
  // does not see the secret tables and the name is ZSYSUSERS or ZSYSODBC,
  // whether or not that table exists (so that none is made or renamed into
  // one), or finds a set over one of them.
  bool MayUseTable(const clsString& name);
  // The table's object id; 0 when there is no such table.
  int GetTableId(const clsString& table);
  // Advances the table's auto-increment counter; -1 without such a table.
  int NewAutoincValue(const clsString& table);
  // Adds rs under name to the current session's registry (mode 2) or the
  // base session's (other modes); an existing name keeps its entry. Then rs
  // joins the open row sets (which take ownership) and its position there
  // is returned (OpenQuery makes a query id of it). -1 when the registry or
  // the list cannot grow, or the session is missing: rs then stays the
  // caller's.
  int RegisterRowSet(const clsString& name, clsRowSet* rs, int mode);
  // Appends rs to the open row sets, which take ownership; its index, or -1
  // (rs stays the caller's). A position whose query ids are all spent is
  // passed over, left empty.
  int AddRowSet(clsRowSet* rs);
  // The row set at a position of the open list; null for an empty one.
  clsRowSet* GetRowSet(int index) const { return rowSets_.GetItem(index); }
  int GetRowSetCount() const { return rowSets_.Count(); }

  // ----- Query results by index -----
  // A query id is the result's position in the open list (its low
  // kQuerySlotBits bits) beside how many query results that position held
  // before in the archive's life (the bits above). Positions are reused once
  // emptied, and loads start the list again, but the count never goes back:
  // an id kept past its query's close, a Clear or a load never names a later
  // query, and a position whose count is spent is never given out again.
  static constexpr int kQuerySlotBits = 20;
  static constexpr int kQuerySlots = 1 << kQuerySlotBits;
  static constexpr int kQueryUsesPerSlot = 1 << (31 - kQuerySlotBits);
  static int QuerySlot(int query) { return query & (kQuerySlots - 1); }

  // The query result of that id: null unless the position the id names holds
  // a row set opened as a query result under that very id. A stale id
  // (closed, or from before Clear or a load) or one that holds a table
  // therefore names nothing, and a caller that kept it can never reach a
  // table or another query through it.
  clsRowSet* GetQuery(int query) const;
  // Records rs, already in the open list at index, as a query result opened
  // by the current session; its new query id. -1 (nothing recorded) without
  // a current session or when the position cannot carry a query id.
  int OpenQuery(int index);
  // Closes a query result: removes the index from the current session's
  // open queries, drops the result from every registry, deletes it and
  // empties its position. False when the index names no query result.
  bool SqlClose(int query) final;
  // The same on behalf of session (a session that is being deleted closes
  // its own queries, current or not).
  bool CloseQuery(int query, clsUser* session);

  // ----- Query facade (query_facade.cpp) -----
  // Runs a statement in a fresh clsSqlRowSet of the current session and
  // registers the result: its query index, -1 on failure (the set is then
  // deleted). mode 1 stops a select without "order by " at its first match;
  // mode 2 registers a named result in the current session, other modes in
  // the base session. An empty statement gives an empty result.
  int SqlQuery(const clsString& sql, int mode, const clsString& name) final;
  // Sets the modified flag, runs the statement and closes its result;
  // whether it ran.
  bool SqlExecute(const clsString& sql, int mode);
  // The same, giving the result's row count; -2 on failure.
  int SqlExecuteCount(const clsString& sql);
  // Column 0 of row 0 of the statement's result (0 or empty without a row);
  // value when the statement fails. With store, value is then written there.
  int QueryInt(const clsString& sql, int value, bool store);
  double QueryDouble(const clsString& sql, double value, bool store);
  clsString QueryStr(const clsString& sql, const clsString& value, bool store);

  // Options: the current session's cache, the base session's cache (filled
  // by LoadOptions, which every load runs), then ZSYSOPTIONS; empty when none
  // has it.
  clsString GetOption(const clsString& name);
  // Sets the option in the current session's parser and, unless parserOnly,
  // in ZSYSOPTIONS (a new row when absent) and in any cache that holds it.
  void SetOption(const clsString& name, const clsString& value, bool parserOnly);
  // Fills the base session's cache from ZSYSOPTIONS, with the defaults of
  // FT_FIELD and FT_FIELDS, sorted by name.
  void LoadOptions();

  // Forwarding operations: each answers an index that names no query result
  // with its neutral value and changes nothing.
  int SqlFirst(int q) final;
  int SqlNext(int q) final;
  int SqlPrevious(int q);
  int SqlLast(int q);
  bool SqlBof(int q) const;
  bool SqlEof(int q) const final;
  int SqlGetCurrentRow(int q) const final;
  int SqlSetCurrentRow(int q, int row) final;
  int SqlGetRowCount(int q) const final;
  int SqlGetColCount(int q) const;
  int SqlGetRowIdObj(int q, int row) const;
  int SqlFindRowByIdObj(int q, int id) const;
  int SqlNewDataRow(int q, bool transient) final;
  int SqlReload(int q);
  clsString SqlGetQuery(int q) const;
  clsString SqlGetQueryWhere(int q) const;
  int SqlAddVariables(int q, const clsString& prefix) final;
  int SqlGetFieldColumn(int q, const clsString& name) const final;
  clsString SqlGetFieldName(int q, int column) const;
  char SqlGetFieldTypeByColumn(int q, int column) const;
  int SqlGetFields(int q, clsStrings& names, clsString& types) const;
  // The longest text (element 0) of the column over the result's rows; 0
  // for a bad index or no rows.
  int SqlGetMaxColumnWidth(int q, int column) const;
  int SqlGetRowHeight(int q, int row) const;
  int SqlSetRowHeight(int q, int row, int height);
  bool SqlIsArray(int q, int column) const;
  int SqlSetFieldArrayIndex(int q, int column, int element);
  int SqlGetFieldArrayIndex(int q, int column) const;
  int SqlGetFieldArrayCount(int q, int column, int row) const;
  clsString SqlGetTextFieldByColumn(int q, int column, int element) const final;
  clsString SqlGetTextFieldByColumnRow(int q, int row, int column, int element) const;
  clsString SqlGetTextFieldByName(int q, const clsString& name, int element) const final;
  clsString SqlGetTextFieldByNameRow(int q, int row, const clsString& name, int element) const;
  int SqlGetIntFieldByColumn(int q, int column, int element) const;
  int SqlGetIntFieldByName(int q, const clsString& name, int element) const final;
  int SqlGetIntFieldByNameRow(int q, int row, const clsString& name, int element);
  unsigned long long SqlGetU64FieldByColumn(int q, int column, int element) const;
  unsigned long long SqlGetU64FieldByName(int q, const clsString& name, int element) const;
  double SqlGetDoubleFieldByColumn(int q, int column, int element) const;
  double SqlGetDoubleFieldByName(int q, const clsString& name, int element) const;
  qarnbase::clsCurrency SqlGetCurrFieldByColumn(int q, int column, int element) const;
  qarnbase::clsCurrency SqlGetCurrFieldByName(int q, const clsString& name, int element) const;
  qarnbase::clsDateTime SqlGetDateFieldByColumn(int q, int column, int element) const;
  qarnbase::clsDateTime SqlGetDateFieldByName(int q, const clsString& name, int element) const;
  // Setters: 0, -1 without a row (by name also for a field the result
  // lacks); the modified flag is set for a valid index.
  int SqlSetTextFieldByColumn(int q, int column, const clsString& value, int element);
  int SqlSetTextFieldByColumnRow(int q, int row, int column, const clsString& value, int element);
  void SqlSetTextFieldByName(int q, const clsString& name, const clsString& value, int element) final;
  int SqlSetIntFieldByColumn(int q, int column, int value, int element);
  void SqlSetIntFieldByName(int q, const clsString& name, int value, int element);
  int SqlSetIntFieldByNameRow(int q, int row, const clsString& name, int value, int element);
  int SqlSetU64FieldByColumn(int q, int column, unsigned long long value, int element);
  int SqlSetDoubleFieldByColumn(int q, int column, double value, int element);
  int SqlSetCurrFieldByColumn(int q, int column, const qarnbase::clsCurrency& value, int element);
  int SqlSetDateFieldByColumn(int q, int column, const qarnbase::clsDateTime& value, int element);
  int SqlSetU64FieldByName(int q, const clsString& name, unsigned long long value, int element);
  int SqlSetDoubleFieldByName(int q, const clsString& name, double value, int element);
  int SqlSetCurrFieldByName(int q, const clsString& name, const qarnbase::clsCurrency& value, int element);
  int SqlSetDateFieldByName(int q, const clsString& name, const qarnbase::clsDateTime& value, int element);

  // ----- Query row and column operations (query_rows.cpp) -----
  // Each looks the query index up and calls the row set's operation of the
  // same name; an index that names no query result gives the value after
  // "bad:" and changes nothing.
  int SqlGetColWidth(int q, int column) const;                // bad: 80
  int SqlSetColWidth(int q, int column, int width);           // bad: 0; else 0
  int SqlCopyRow(int q, int from, int to);                    // bad: -1
  int SqlDuplicateRow(int q, int row, bool transient) final;  // bad: -1
  bool SqlDeleteRow(int q, int row);                          // bad: false
  bool SqlDeleteRows(int q, const qarnbase::clsCInts& rows);  // bad: false
  int SqlDropDeleted(int q);                                  // bad: -1
  bool SqlGetDeleted(int q, int row) const;                   // bad: false
  int SqlDistinctRows(int q, const clsString& fields, const clsString& mergeField, const clsString& separator,
                      bool allRows, const qarnbase::clsCInts& rows);  // bad: 0
  // The searches give -1 for a bad query, else the row or -2.
  int SqlFindRowByRange(int q, const clsString& lowField, const clsString& highField, const clsField* value,
                        int unused, bool move) final;
  int SqlFindRowByIntColumn(int q, int column, int value, bool fromNext, bool move);
  int SqlFindRowByStrColumn(int q, int column, const clsString& text, bool fromNext, bool move);
  int SqlFindRowByIntName(int q, const clsString& field, int value, bool fromNext, bool move);
  int SqlFindRowByStrName(int q, const clsString& field, const clsString& text, bool fromNext, bool move);
  int SqlFindRowByColumns(int q, const qarnbase::clsCInts& columns, const qarnbase::clsCInts& values,
                          bool fromNext, bool move);
  // Removes the rows for which the formula is false; the remaining row
  // count. bad: 0.
  int SqlFilterRows(int q, const clsString& formula);
  // Text import and export of the result's rows with the archive's array
  // separator (see clsRowSet's text operations): true when the row set
  // reports more than 0. bad: false. The merges and SqlSetAllFieldValues set
  // the modified flag.
  bool SqlMergeFromTxt(int q, const clsString& file, bool trim, bool header, bool clearFirst,
                       bool crossTable);
  bool SqlMergeFromList(int q, const qarnbase::clsCStrings& lines, bool trim, bool header, bool clearFirst,
                        bool crossTable);
  // rows: the row indexes written when listed is set.
  bool SqlSaveToTxt(int q, const clsString& file, bool trim, int mode, bool listed,
                    const qarnbase::clsCInts& rows, bool header);
  bool SqlSaveToList(int q, clsStrings& lines, bool trim, int mode, bool listed,
                     const qarnbase::clsCInts& rows, bool header);
  // SqlSaveToList's lines handed to sink one at a time, none gathered: a
  // server writes them straight into its reply. False for a bad q.
  bool SqlSaveToLines(int q, const std::function<void(const clsString&)>& sink, bool trim, int mode,
                      bool listed, const qarnbase::clsCInts& rows, bool header);
  // The current row's fields from / as texts in column order; a bad index
  // does nothing.
  void SqlSetAllFieldValues(int q, const qarnbase::clsCStrings& values);
  void SqlGetAllFieldValues(int q, qarnbase::clsCStrings& out) const;
  // The current row's values of the comma-separated fields; bad: 0.
  int SqlGetFieldValues(int q, const clsString& fields, clsStrings& out);
  // One new clsStrings of the fields' values per row, from the first row to
  // the end (the cursor ends past the last row); out's count. bad: 0.
  int SqlGetRecords(int q, const clsString& fields, qarnbase::clsPCollection<clsStrings>& out);
  // SqlGetRecords' records handed to sink one at a time, none gathered;
  // their count, 0 for a bad q.
  int SqlEachRecord(int q, const clsString& fields, const std::function<void(const clsStrings&)>& sink);
  // A batch of rows of query q, for a reader that takes a large result a
  // piece at a time: the text of every column (as SqlGetTextFieldByColumn
  // gives it with no element) of up to count rows, row after row, from row
  // position start (the positions SqlFirst and SqlNext go through; empty
  // ones are passed over). The batch also ends after the row that brings its
  // size to kRowsBatchBytes, each value counted at its length plus
  // kRowsValueCost, so that a batch of small values stays as cheap to hold
  // as one of large ones; it always holds one row when one is left. Returns
  // the position to start the next batch from, and out empty once no row is
  // left. The cursor does not move. Each row counts against the statement
  // budget; past it out is emptied, the failure is logged with the reason,
  // and the result is -1, as for a bad q or a negative start or count.
  static constexpr long long kRowsBatchBytes = 8LL << 20;
  // What one entry of a list of texts a query hands out (SqlSaveToList,
  // SqlGetRecords) costs beside its text, as the statement budget counts
  // it: the entry's node, its key and value blocks.
  static constexpr long long kListEntryCost = 112;
  static constexpr int kRowsValueCost = 64;
  int SqlGetRows(int q, int start, int count, qarnbase::clsCStrings& out);
  // SqlGetRows' values handed to each one at a time (with its column, from
  // 0; each may take the value), none gathered: a server writes them
  // straight into its reply. The same batch, budget and result; past the
  // budget (or when each throws a qarnbase::clsException) the result is -1,
  // and the values already handed over are no batch: the caller drops them.
  int SqlEachRowValue(int q, int start, int count, const std::function<void(int, clsString&)>& each);
  int SqlGetMasterDestFields(int q, qarnbase::clsCInts& out) const;  // bad: 0
  void SqlClearMasterSources(int q);
  int SqlAddMasterSource(int q, const clsMaster& master);  // bad: -1
  // A new empty result named name in the current session, joined (kind 1
  // left, 2 right, 3 inner) with table; its query index, or -1 (the result
  // is closed again) when the join fails. -1 at once when table names no
  // table of the archive. The new result has no columns of its own, so the
  // left fields name the table's columns as the result shows them
  // ("table.field"): a right join fills the result with copies of the
  // table's rows (the select list's columns, ordered by the right fields);
  // a left or inner join gives it the columns and no rows.
  int SqlJoin(const clsString& name, int kind, const clsString& selectList, const clsString& leftFields,
              const clsString& rightFields, const clsString& table);
  // Linked fields and master sources by query index.
  // The root table's LinkFields text; out receives its items (split at ",",
  // quotes respected) each under its text before "=": 0, bad: -1.
  int SqlGetLinkedFields(int q, clsStrings& out) const;
  clsString SqlGetLinkedFields(int q) const;                                              // bad: empty
  int SqlSetLinkedFields(int q, const clsString& text);                                   // 0; bad: 0
  clsString SqlGetLinkedFieldValue(int q, const clsString& field, const clsString& key);  // bad: empty
  clsString SqlGetLinkedFieldKey(int q, const clsString& field, const clsString& value);  // bad: empty
  int SqlReloadLinkedField(int q, const clsString& field, int row);                       // bad: 0
  int SqlGetLinkedFieldValues(int q, const clsString& field, clsStrings& out);            // bad: 0
  int SqlMergeLinkedFields(int q, const clsString& text);                                 // bad: 0
  // ReloadFromMasterSources; for an index that names no query result the
  // statement runs in a scratch result that is closed again (no query is
  // left open that the caller cannot reach). -1 when that cannot be made.
  int SqlReloadFromMasterSources(int q, const clsString& statement, const clsString& condition);

  // ----- Object ids -----
  // Object ids are int throughout the engine; the counter compares them as
  // the unsigned 32-bit values the file stores, so an id read as 0x80000000
  // or above still lies above every smaller id.
  // The largest id the counter hands out.
  static constexpr int kMaxObjectId = 0x7FFFFFFF;
  // Advances the counter by one and returns the new value; raises
  // clsException once the counter has reached kMaxObjectId (or was raised
  // past it), so no id is ever handed out twice or negative.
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
  // Appends the message (secrets redacted, see RedactLogLine, and cut after
  // kLogLineBytes, with "... (<length> bytes)") to the log lines, dropping
  // the oldest beyond 101, and as one line ended by CR LF to the log file
  // (GetLogPath), which past LogLimit moves to "<log>.1" and starts anew. A
  // file that cannot be written is skipped.
  void Log(const clsString& message);
  static constexpr int kLogLineBytes = 256;
  const qarnbase::clsCStrings& GetLogLines() const { return logLines_; }
  // The log line of the last statement that failed (SqlQuery writes one with
  // the reason), and a count that grows with each, so that a caller can tell
  // whether the call it made failed with a reason.
  const clsString& GetLastFailure() const { return lastFailure_; }
  long GetFailureCount() const { return failureCount_; }
  // Logs that the statement failed and why (the why is left out when the
  // statement's own text had to be redacted, since it may quote it).
  void LogFailure(const clsString& sql, const clsString& why);
  // Logs line and makes it the last failure (GetLastFailure).
  void Fail(const clsString& line);
  // The log file: the one SetLogFile names (an owner, such as a server,
  // gives its own log), else "orvante_log.txt" in the folder SetLogFolder
  // names, else "orvante_log.txt" beside the archive's file; empty (lines
  // kept in memory only) for an archive without a file.
  void SetLogFile(const clsString& path) { logFile_ = path; }
  void SetLogFolder(const clsString& folder) { logFolder_ = folder; }
  clsString GetLogPath() const;
  // The most bytes the log file may hold before it is rotated (0: no bound).
  static constexpr long long kDefaultLogLimit = 64LL << 20;
  long long GetLogLimit() const { return logLimit_; }
  void SetLogLimit(long long bytes) { logLimit_ = bytes > 0 ? bytes : 0; }
  int GetDebugLog() const { return debugLog_; }
  void SetDebugLog(int mask) { debugLog_ = mask; }

  // ----- Statement budget (statement_budget.cpp) -----
  // What the statements run from StartBudget to EndBudget may make together:
  // rows (of results and of the selects and joins inside them), an estimate
  // of their bytes, and time. A limit of 0 is no limit. A server sets one
  // around each request of a peer, so that no statement (a join of joins
  // can make rows by the billion) holds the archive, its memory or the
  // server's lock without end.
  // Stop, when given, is a flag another thread (or a signal handler) may
  // raise to end the running statement at its next count, as a limit
  // passed does: a server that is asked to stop does not wait for it.
  // Waited, when given, tells how long the one that has waited longest for
  // what the statements hold (a server's lock) has waited, in ms, negative
  // when none waits. Looked at every 10 ms (first 50 ms after they began or
  // came back, at most YieldMilliseconds, so that a small request is not
  // stopped for a wait it did not cause): once the statements have run
  // their turn of YieldMilliseconds while anyone waits, or once someone has
  // waited that long (waits queued one behind another would otherwise add
  // up), they call GiveWay, which lets the others run (their lock let go and
  // taken back) and returns true; the statements then go on with a new turn,
  // their counts kept. A statement changes nothing until it has done its
  // reading, so that what it has read stays as it was meanwhile when the
  // others only read. Without GiveWay, or when it returns false, the
  // statements stop as at a limit, so that no one waits much longer than
  // that. Now, when given, is the clock (ms) the budget reads in place of
  // the steady clock.
  // Gone, when given, tells whether the one the statements run for has gone
  // (a server's peer that closed its connection): looked at every 10 ms, it
  // ends them as Stop does, since nobody is left to take their result.
  // Hold, when given, takes the bytes the statements have made so far from
  // a bound they share with others (a server's memory for the requests of
  // all its sessions), a step ahead at a time, and returns why it could not
  // (empty when it did): the statements then stop with that reason. It is
  // given 0 when the budget ends.
  struct clsStatementBudget {
    long long Rows = 0;
    long long Bytes = 0;
    long long Milliseconds = 0;
    const std::atomic<bool>* Stop = nullptr;
    long long YieldMilliseconds = 0;
    std::function<long long()> Waited;
    std::function<bool()> Gone;
    std::function<bool()> GiveWay;
    std::function<long long()> Now;
    std::function<std::string(long long)> Hold;
  };
  // What one request's statements have spent against their budget, with
  // the budget itself: one value, so that a pause keeps it whole and the
  // requests that run meanwhile count their own from zero.
  struct clsBudgetRun {
    clsStatementBudget limits;
    bool active = false;
    long long rows = 0;
    long long bytes = 0;
    long long kept = 0;       // of bytes, what stays in the tables (SpendKept)
    long long held = 0;       // what limits.Hold took last
    long long start = 0;      // the budget's clock, ms
    long long turnStart = 0;  // when the statements last began a turn
    long long nextLook = 0;   // when Waited is asked next
    long long nextGone = 0;   // when Gone is asked next
    clsString exceeded;
    // A new turn from now: the first look at the waits comes a little
    // later, the next look at Gone at once.
    void NewTurn(long long now);
  };
  // Starts counting from zero, the time from now.
  void StartBudget(const clsStatementBudget& budget);
  // No budget from now on; what Hold took is given back (Hold(0)).
  void EndBudget();
  // Whether a budget is being counted.
  bool BudgetActive() const { return budget_.active; }
  // The rows and bytes counted since StartBudget.
  long long BudgetRows() const { return budget_.rows; }
  long long BudgetBytes() const { return budget_.bytes; }
  // Counts rows and bytes a statement is about to make and looks at the
  // time and the stop flag; gives way when its turn has run (see above).
  // Past any limit (and at every call after) it logs once, then throws
  // clsException with a text that names the limit ("Statement over its
  // budget: more than 10000000 rows", "Statement stopped: the server is
  // stopping", "Statement stopped: its client
  // has gone", "Statement stopped after running 1000 ms while others
  // waited: nothing was changed", "Statement stopped after another request
  // had waited 1000 ms: nothing was changed"; while writes are refused, a
  // read, ": it only read, and its result was not made; ask again" in place
  // of ": nothing was changed"); the statement then fails as on any error.
  // Nothing without a budget.
  void Spend(long long rows, long long bytes);
  // Spend of bytes that the statement adds to the archive's tables (the
  // rows an insert makes), which stay there once it succeeds: counted
  // against Bytes, but not held through Hold, which bounds what requests
  // hold while they run (the archive's rows are no request's).
  void SpendKept(long long bytes);
  // The text of the limit passed since StartBudget (still there after
  // EndBudget, until the next StartBudget); empty when none was.
  const clsString& BudgetExceeded() const { return budget_.exceeded; }
  // The statements are about to make bytes more than they have counted (an
  // insert once it has read where its rows stand): they are checked against
  // the byte limit and held through Hold now, so that work that could never
  // fit stops before it is made, with the same reasons as Spend. Spend
  // counts them as they are made, held already.
  void ExpectBytes(long long bytes);
  // While set, an insert, update or delete fails with kWritesRefused, also
  // one a formula runs: a server sets it around a request that only reads,
  // which may run while another request's long statement stands aside and
  // must leave what that one has read as it was.
  void SetWritesRefused(bool refused) { writesRefused_ = refused; }
  bool WritesRefused() const { return writesRefused_; }
  static constexpr const char* kWritesRefused =
      "a request that only reads changes nothing: write with a statement of its own";

  // ----- Blobs (blob.cpp) -----
  // A blob is one row of ZSYSBLOBS plus the file GetBlobPath names, in the
  // blob folder: the one set (SetBlobFolder, New, a load), else the folder
  // "<archive file>.blobs" beside the archive, made when the first blob is
  // stored; an archive with neither stores no blobs. The archive's blob
  // files together take at most GetBlobQuota bytes (0: no bound). Writes
  // and removals reach the file at once; the row changes reach the archive
  // file with the next save. Both changing operations set the modified flag.
  //
  // Stores blob->data under blob->identifier (a new row when it is 0 or less
  // or names no row), records type and file name, and writes the file (hex
  // scrambled when the row's CryptCode is not 0). Returns the id (also
  // written into blob->identifier); 0 when ZSYSBLOBS is missing, when the
  // blob has no folder, would take the archive's blobs past their quota, or
  // its file could not be written: a new row is then taken back, an
  // existing row keeps its values and file, and GetLastFailure says why.
  // blob->data itself is never changed.
  int SetBlob(qarnbase::clsOrvoBlob* blob);
  static constexpr long long kDefaultBlobQuota = 1LL << 30;
  long long GetBlobQuota() const { return blobQuota_; }
  void SetBlobQuota(long long bytes) { blobQuota_ = bytes > 0 ? bytes : 0; }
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
  // hexadecimal digits each); empty when the archive has no blob folder.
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

  // ----- Tables, fields and folders (tables.cpp, folders.cpp) -----
  // Tables are named by their Table Name and found with FindRowSet; the Sql
  // forms name a query result, falling back to the table named by the
  // description they are given. Operations that build statements accept as
  // table and field names only names the archive holds, and put values into
  // statements as quoted literals only.
  //
  // Makes one table per group of seven texts (name, fields, type letters,
  // primary key, order by, display widths, external link or "+" for an
  // auto-increment first field) in folder 2; existing names stay as they
  // are. Always true.
  bool CreateTables(const clsStrings& definitions);
  // Replaces the description of the table it names. 1, or 0 when the table
  // is missing or the description is refused (its field count differs from
  // its type letters).
  int SetTableInfo(const clsTableInfo& description);
  // Copies the table's description into out: 1, or 0 without the table.
  int GetTableInfo(const clsString& table, clsTableInfo& out);
  int SqlGetTableInfo(int query, clsTableInfo& out);
  int SqlSetTableInfo(int query, const clsTableInfo& description);
  // The description of the stored table beneath a result.
  int SqlGetSourceTableInfo(int query, clsTableInfo& out);
  // Applies the description to the stored table beneath a result and, when
  // its Table Name changes, renames the table's registration in the base
  // session. 0 when there is no table, the description is refused or the
  // new name belongs to another table (then nothing changes).
  int SqlSetSourceTableInfo(int query, const clsTableInfo& description);
  // Moves the table to the folder of that name (a name no folder has is
  // folder 0). 1, or 0 when the table is missing.
  int MoveTable(const clsString& table, const clsString& folder);
  // Moves every stored table of one folder to the other; how many moved.
  int MoveTables(const clsString& fromFolder, const clsString& toFolder);
  // Empty private copies, for the current session, of the named stored
  // tables (comma-separated); their rows are removed at once when deleted.
  // 1; 0 without a current session or when a set cannot be made.
  int CreateUserTables(const clsString& tables);
  // Removes every table of the current session and empties its registry;
  // false without a current session.
  bool DeleteUserTables();
  // The table's folders from the outermost, joined with "." ("Tables.User");
  // empty for a missing table, folder 0 or a folder ZSYSFOLDERS lacks.
  clsString GetFolderPath(const clsString& table) final;
  // Sets field to value in every row of the table that the where-clause
  // condition selects. Nothing happens when table or field is not a name of
  // the archive, or (SetTextFields) when the value is not one the field's
  // type takes (ReadFieldText; the reason is the last failure).
  void SetIntFields(const clsString& table, const clsString& field, const clsString& condition, int value);
  void SetTextFields(const clsString& table, const clsString& field, const clsString& condition,
                     const clsString& value);
  // The same for the row whose Primary Key fields hold keyValues (in key
  // order): text keys are quoted, other keys must read as plain numbers, or
  // nothing is written.
  void SetTextFieldsByPrimaryKey(const clsString& table, const clsString& field, const clsCStrings& keyValues,
                                 const clsString& value);
  // Trims the trailing blanks of every text field of every stored table.
  bool TrimAll();

  // The row-set operations by table name or query index; the missing-table
  // value is given for each. Each sets the modified flag when it finds its
  // table.
  int AddField(const clsString& table, const clsString& name, char type, const clsString& formula,
               bool temporary);  // -1
  int SqlAddField(int query, const clsString& name, char type, const clsString& formula,
                  bool temporary);  // -1
  int UpdateField(const clsString& table, const clsString& field, const clsString& formula, bool allRows,
                  bool quote, bool rowNumber, const clsCInts& rows);  // 0
  int SqlUpdateField(int query, const clsString& field, const clsString& formula, bool allRows, bool quote,
                     bool rowNumber, const clsCInts& rows);  // 0
  int SplitColumn(const clsString& table, const clsString& field, char separator, bool allRows,
                  const clsCInts& rows);  // 0
  int SqlSplitColumn(int query, const clsString& field, char separator, bool allRows,
                     const clsCInts& rows);  // 0
  int MergeColumn(const clsString& table, const clsString& field, char separator, bool allRows,
                  const clsCInts& rows);  // 0
  int SqlMergeColumn(int query, const clsString& field, char separator, bool allRows,
                     const clsCInts& rows);                                                      // 0
  bool RemoveField(const clsString& table, const clsString& field);                              // false
  bool RenameField(const clsString& table, const clsString& oldName, const clsString& newName);  // false
  bool ExchangeFields(const clsString& table, int a, int b);                                     // false
  bool SqlExchangeFields(int query, int a, int b);                                               // false
  bool SqlMoveField(int query, int from, int to);                                                // false
  bool MoveRow(const clsString& table, int from, int to, const clsString& orderField);           // false
  bool SqlMoveRow(int query, int from, int to, const clsString& orderField);                     // false
  int SetAutoInc(const clsString& table, int column, int value);                                 // 0
  int SetAutoIncIndex(const clsString& table, int column);                                       // 0
  bool SetAutoIncValue(const clsString& table, int value);                                       // false

  // Renames a table; false when newName is taken (letter case ignored, so
  // a change of case alone is refused) or oldName names no table.
  bool RenameTable(const clsString& oldName, const clsString& newName);
  // Removes a table (searching the current session only when asked). With
  // the use-trash flag a table outside the trash goes there, renamed
  // name_DELETED_<new object id>; otherwise it is deleted, together with
  // every open result that shows its rows. Always 1.
  int RemoveTable(const clsString& name, bool currentSessionOnly);
  // An empty table newName with the structure of source; 0 when a name is
  // empty or structure is false, else 1 (also when newName exists).
  int DuplicateTable(const clsString& source, const clsString& newName, bool structure);
  // Inserts one row: "insert into table(fields) values(values)". False when
  // the table or one of the fields does not exist, or the insert fails.
  bool AddRecord(const clsString& table, const clsString& fields, const clsString& values);
  // A row of table read from one row record of length bytes in memory
  // (clsRowSet::AddRow); sets the modified flag. 1 when added, 0 when the
  // table is missing or the record does not read.
  int AddRow(const clsString& table, const char* record, int length);
  // Inserts one row per complete group of values (one value per field, in
  // order): 1 or -1 for the last insert, 0 without a table or a whole row.
  int AddRecords(const clsString& table, const clsString& fields, const clsCStrings& values);
  // The table's LinkFields text; empty without the table.
  clsString GetLinkedFields(const clsString& table);
  // Replaces the table's LinkFields text (lookups already built stay as
  // they are); 1, or 0 without the table.
  int SetLinkedFields(const clsString& table, const clsString& text);
  // Stores the table's Order By; 1, or 0 without the table.
  int SetOrderBy(const clsString& table, const clsString& ordering);
  // Adds the names of the current session's tables, then the base
  // session's, each under itself, to names (not emptied first): only those
  // in folder (or below it with includeSubfolders) unless folder is -1,
  // without corrupted ones with skipCorrupted, and never the tables the
  // current session may not see (CanSee). The count of names.
  int ListTables(clsStrings& names, int folder, bool skipCorrupted, bool includeSubfolders) final;
  // Runs clsRowSet::SearchByValues on every table of the base session; for
  // each that finds every value, appends its name to names and to hits the
  // number of row ids, then the ids; tables the current session may not see
  // are left out. The count of names (not emptied first).
  int SearchTablesByValues(const clsString& fieldName, const clsStrings& values, clsStrings& names,
                           qarnbase::clsCInts& hits, qarnbase::tagStringCompare mode);
  // The Code of the folder of that name; 0 when there is none.
  int GetFolderId(const clsString& name);
  // True when inner is folder or lies below it. A cycle of Parent links
  // ends the walk (false).
  bool IsFolderInside(int folder, int inner);
  // Whether the table is in the first folder of the comma-separated list.
  bool FoldersContains(const clsString& folders, const clsString& table);
  // Copies every row whose keyField equals keyValue (selected as the query
  // runs, so no copy is copied again); ids receives idField of each copy.
  // A newKeyValue other than keyValue, and extraValue (when not 0) into
  // extraField, are written into the copies. The number of copies; 0 when
  // the table or keyField is missing.
  int DuplicateRecords(const clsString& table, const clsString& keyField, int keyValue, int newKeyValue,
                       const clsString& idField, clsCInts& ids, const clsString& extraField, int extraValue,
                       bool transient);
  // DuplicateRecords into keyValue itself; the first copy's keyField, -1.
  int DuplicateRecord(const clsString& table, const clsString& keyField, int keyValue,
                      const clsString& extraField, int extraValue, bool transient);
  // ids receives idField of every row whose keyField equals keyValue, in
  // the order given (an ORDER BY text of the table's fields); their count.
  int ListRecords(const clsString& table, const clsString& keyField, int keyValue, const clsString& idField,
                  clsCInts& ids, const clsString& order);

  // Closes every open result whose rows refer to rows of table (its chain of
  // parents reaches table); with rows, only those that refer to one of
  // them. Called before those rows or the table are freed: no result is
  // left pointing at freed rows, and an index of a closed result gives the
  // bad-query value from then on.
  void CloseDependentResults(const clsRowSet* table, const std::unordered_set<const clsRow*>* rows = nullptr);
  // ----- Spreadsheet tables -----
  // The sheet operations come from clsSheets (sheets.h), where they are
  // described.

  // Bits of GetSheetFontStyles.
  enum : int {
    kStyleBold = 0x10000,
    kStyleItalic = 0x20000,
    kStyleUnderline = 0x40000,
    kStyleStrikethrough = 0x2,
    kStyleAlignLeft = 0x400,
    kStyleAlignCenter = 0x800,
    kStyleAlignRight = 0x1000,
  };
  // The Error text of a cell of a circle of references.
  static constexpr const char* kSheetCircular = "Circular reference";
  // The Error text of a cell, in no circle, whose value still changed when
  // the computation stopped at its limit of passes or evaluations.
  static constexpr const char* kSheetUnsettled = "Evaluation limit reached";
  // What a reference to removed cells becomes in a formula (it no longer
  // computes).
  static constexpr const char* kSheetBadReference = "#REF!";
  // The most cells FillSheet makes a sheet reach: a caller (a remote one
  // too) must not make one call allocate without end.
  static constexpr long long kMaxSheetCells = 1LL << 20;
  // The evaluations after which ComputeSheets starts no further pass on a
  // sheet whose values still change (the first pass and the one that checks
  // it always run): values going round without end must not hold the
  // archive for a number of passes that grows with the cells. 0: passes
  // bounded by the formula cells + 1 only.
  static constexpr long long kDefaultSheetEvaluations = 1000000;
  long long GetSheetEvaluationLimit() const { return sheetEvaluationLimit_; }
  void SetSheetEvaluationLimit(long long evaluations) {
    sheetEvaluationLimit_ = evaluations > 0 ? evaluations : 0;
  }
  // While ComputeSheets runs, the keys of ZSYST_CELLS that sums over ranges
  // scan instead of the fields (sheets.h); null otherwise.
  const clsSheetCellKeys* GetSheetCellKeys() const { return sheetCellKeys_; }

  // ----- Flags and bookkeeping -----
  bool GetModified() const { return modified_; }
  void SetModified() final { modified_ = true; }
  bool IsCorrupted() const { return corrupted_; }
  void SetCorrupted() { corrupted_ = true; }
  // True after a load that read the file only up to clsLoadArchive::ReadUpTo
  // and left some of it unread.
  bool IsPartial() const { return partial_; }
  // True after a load that left long texts in the file (LeaveTextsOver).
  bool TextsLeftInFile() const { return textsInFile_ != nullptr; }
  // Whether the text of field name in row of query q is one the load left
  // in the file (the row then holds it empty).
  bool SqlTextLeftInFile(int q, int row, const clsString& name) const;
  // The text of field name in row of query q wherever it lies: held by the
  // row, or left in the file by the load and read from it now. False, text
  // empty, when a text left in the file no longer reads as the load read it
  // (the file was damaged or changed since), or there is no such field or
  // row; TextInFileFailure then says why.
  bool SqlReadTextFieldByNameRow(int q, int row, const clsString& name, clsString& text);
  const std::string& TextInFileFailure() const { return textInFileFailure_; }
  // The same for the row of id in table, by the row's id: for a caller
  // that took the table's rows at the load (clsLoadArchive::TakeRow). False
  // when the load left no such text (TextInFileFailure then says so too).
  bool TextLeftInFile(const clsString& table, int id, const clsString& name);
  bool ReadTextLeftInFile(const clsString& table, int id, const clsString& name, clsString& text);
  // What the places of the texts left in the file take in memory (0 when
  // none were left).
  long long TextsInFileBytes() const { return textsInFile_ ? textsInFile_->IndexBytes() : 0; }
  void SetBlobFolder(const clsString& folder) { blobFolder_ = folder; }
  const clsString& GetBlobFolder() const { return blobFolder_; }
  const clsString& GetFilePath() const { return filePath_; }
  void SetFilePath(const clsString& path) { filePath_ = path; }
  // Who holds the archive's file when another process owns it, as
  // "program (process N)": the archive is then read-only on its file. Empty
  // when this archive owns its file, or has none.
  const clsString& GetHeldBy() const { return heldBy_; }
  // How many copies of a file its saves with backup keep (see
  // PruneBackups): the newest; 0 keeps none once the save is done.
  static constexpr int kDefaultBackupKeep = 10;
  int GetBackupKeep() const { return backupKeep_; }
  void SetBackupKeep(int count) { backupKeep_ = count < 0 ? 0 : count; }
  // Gives up the owner lock of the file (a program that closes the archive
  // but keeps the object); the next load takes it again. A later save to
  // the file still checks that it is the one loaded.
  void ReleaseOwnership();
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
  // The engine lends the cell keys to sums over ranges while it computes.
  friend class clsSheets;

  // Drops every registry entry that points at rs.
  void Unregister(const clsRowSet* rs);
  // Deletes the row set at that position of the open list: a query result is
  // closed for every session, any set leaves every registry first.
  void DropRowSet(int index);

  // Writes header, tables and end code to file (archive_save.cpp); false on
  // any write error.
  bool WriteArchiveTo(qarnbase::clsFile& file, int key, bool structureMode, bool changesOnly,
                      const clsString& tables);
  // Writes the archive to target (the file it names when it is a link)
  // through a temporary file beside it; with backup the previous file is
  // kept under the next free copy name beside it: a hard link, or where the
  // file system makes none, a whole copy. The previous
  // file keeps its name until the new one is renamed over it, so no step of
  // a save leaves target missing.
  // With lock, the descriptor holding the new file's lock is handed over
  // there (-1 when the save failed); the caller closes it.
  bool WriteSafely(const clsString& target, bool backup, int key, bool structureMode, bool changesOnly,
                   const clsString& tables, clsSaveCheck* check, int* lock = nullptr);
  // Notes why a save of target failed: reason, or the system's text for
  // errno when reason is empty. Returns false.
  bool SaveFailed(const clsString& target, const char* reason = nullptr);
  // Whether the two paths name one file (the same name, or one file under
  // two names).
  static bool SameFile(const clsString& a, const clsString& b);
  // RemoveTable of a table found already: its id enters the deleted-object
  // list (unless transient); into the trash folder under a new name when the
  // archive uses its trash and it is not there yet, otherwise its dependent
  // results closed, out of every registry and the open list.
  void RemoveStoredTable(clsRowSet* table);
  // ----- Owning the file (archive_owner.cpp) -----
  // The file as the archive last loaded or saved it: a save to it first
  // checks that it is still that file.
  struct clsFileIdentity {
    bool known = false;
    bool present = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, modified = 0;  // modified: nanoseconds
  };
  // Takes the owner lock of path (an OS path; the file it names when it is a
  // link) for this archive, giving up
  // the one held before; heldBy_ names the holder when another process has
  // it. Notes the file's identity. A name with no file yet is claimed through
  // the lock of a file beside it, "path.~claim", until the first save makes
  // the file: two programs on a new name are then one owner and one reader.
  void TakeOwnership(const std::string& path);
  // Whether target may be written: false (saveFailure_ saying why) when
  // another process holds it, or, for the archive's own file (own), when it
  // changed since the archive last loaded or saved it. lockHeld: the caller
  // holds the file's lock itself (an append to a descriptor it keeps), so no
  // lock is taken for a read-only load.
  bool MayReplace(const clsString& target, bool own, bool lockHeld = false);
  // After a save to the archive's own file: lock (a descriptor locking the
  // file now at path, or -1) becomes the owner lock, and the identity is
  // the file's.
  void OwnWritten(const std::string& path, int lock);
  static clsFileIdentity IdentityOf(const std::string& path);

  // Whether this archive may write the file at target; false, saveFailure_
  // saying why, when its last load did not read target's file whole (the
  // load stopped at its ReadUpTo, at damage, at a block cut short, for want
  // of memory, or read nothing of it, the file being there): what it holds
  // is less than the file, and written over it would lose the rest. Such a
  // file is refused under any of its names (a link, a second hard link)
  // until the next load or New. An archive read in part (IsPartial) writes
  // no file at all. The one gate of every path that writes a file.
  bool MayWriteFile(const clsString& target);
  // Notes, after a load of path that gave result, whether it read the file
  // whole; MayWriteFile refuses that file when it did not.
  void NoteReadWhole(const clsString& path, int result);
  // LoadArchive's steps; LoadArchive notes whether they read the file whole.
  int LoadArchiveFile(const clsString& path, const clsLoadArchive& options);
  // The reading steps of LoadArchive (archive_load.cpp).
  int ReadArchiveFile(const clsString& path, const clsLoadArchive& options, int& version);
  // Marks the archive corrupted and keeps the first damage of the load: what
  // a reader saw (seen, when it reported any), else reason at the file's
  // position.
  void NoteDamage(const char* reason, const qarnbase::clsDamage* seen,
                  qarnbase::SourceLocation where = qarnbase::SourceLocation::current());
  void UpgradeTable(clsRowSet* table, int version);
  void UpgradeArchive(int version);
  // Keeps line, already redacted and cut, among the log lines and appends
  // it to the log file.
  void KeepLogLine(const clsString& line);
  // The blob folder as a library path; empty when the archive has none.
  clsString BlobFolderPath() const;
  // What this archive's blob files in the blob folder take: counted from
  // the folder the first time (again when the folder or archive id
  // changes), then kept up to date by the blob operations.
  long long BlobBytes();

 protected:
  // The three steps that touch blob files, on the current row of the blob
  // table. Each reports whether the file step succeeded.
  virtual bool WriteBlob(clsRowSet* table, const qarnbase::clsOrvoBlob* blob);
  virtual bool ReadBlob(clsRowSet* table, const qarnbase::clsOrvoBlob* blob, clsString& out);
  virtual bool DeleteBlobFile(clsRowSet* table);

 private:
  qarnbase::clsPCollection<clsRowSet> rowSets_{1};
  // Query results each position of rowSets_ held so far; kept through Clear
  // and loads, so query ids stay new for the archive's whole life.
  std::vector<uint16_t> slotUses_;
  qarnbase::clsCStrings logLines_;
  clsString lastFailure_;
  clsString saveFailure_;
  long failureCount_ = 0;
  int formatVersion_ = kFormatVersion;
  int userRelease_ = 0;
  int incrementalRelease_ = 0;
  // Ids of removed tables, 10000 a page.
  qarnbase::clsTArray<unsigned> deletedObjects_{10000};
  unsigned archiveId_ = 0;
  clsString archiveIdText_;
  int32_t nextId_ = 1;
  // Where the counter stands in a new archive: a load starts from it, so a
  // file's tables take the ids any fresh reader gives them (its change
  // blocks name them so), however many loads this archive made before.
  int32_t idsWhenMade_ = 1;
  clsString blobFolder_;
  long long blobQuota_ = kDefaultBlobQuota;
  long long blobBytes_ = 0;
  std::string blobBytesOf_;
  clsUser* base_ = nullptr;
  qarnbase::clsPCollection<clsUser> users_{1};
  bool modified_ = false;
  bool corrupted_ = false;
  bool partial_ = false;
  // The texts the last load left in the file, and why the last read of one
  // failed.
  std::unique_ptr<clsTextsInFile> textsInFile_;
  std::string textInFileFailure_;
  // The last load's clsLoadArchive::TakeRow, while it reads; and whether it
  // took rows (the tables are then not whole: no file is written).
  std::function<bool(const clsRowSet&, const clsRow&, bool)> takeRow_;
  bool rowsTaken_ = false;
  // The file the last load did not read whole (an OS path, and the file
  // there when it was loaded), and why; why empty after a whole load.
  struct clsUnreadFile {
    std::string path;
    clsFileIdentity identity;
    std::string why;
  } unread_;
  // While a load reads the change blocks: each table's rows by id (built at
  // its first block), and whether a block with a checksum was read.
  std::unordered_map<const clsRowSet*, std::unordered_map<int, int>> changeIndex_;
  bool changeChecksums_ = false;
  bool changeDamageOnly_ = false;
  // The ids a load of the archive's own file gives its tables, by name in
  // lower case: what a change block appended to the file must name. Known
  // after a load of the file (its tables then have them); after a save
  // the file is read once more to learn them, at the first append.
  std::unordered_map<std::string, int> fileTableIds_;
  bool fileTableIdsKnown_ = false;
  // The id a load of the archive's file gives table, or 0 (with the reason
  // noted) when the file does not hold it or does not read back whole.
  int FileTableId(const clsRowSet& table);
  clsUser* current_ = nullptr;
  clsString filePath_;
  int ownerLock_ = -1;
  // The claim file whose lock ownerLock_ is while the archive's own file does
  // not exist yet (see TakeOwnership); empty otherwise.
  std::string claim_;
  clsString heldBy_;
  clsFileIdentity identity_;
  int backupKeep_ = kDefaultBackupKeep;
  // CopyToQrn saves to another file without becoming its owner.
  bool copying_ = false;
  int keyFlag_ = 0;
  int key_ = 0;
  int debugLog_ = 0;
  bool useTrash_ = false;
  clsString arraySeparator_{"\n"};
  clsString logFolder_;
  clsString logFile_;
  long long logLimit_ = kDefaultLogLimit;
  qarnbase::clsFile file_;
  qarnbase::clsDamage loadDamage_;
  // The ODBC links by name, owned; closed ones stay under "BAD_DB_<i>".
  qarnbase::clsCollection<clsOdbcLink> odbcLinks_;
  bool linkOdbcOnLoad_ = false;
  uint32_t capabilities_ = clsParser::pcAll;
  bool writesRefused_ = false;
  // The budget of the request running now, whole: a pause (GiveWay) takes
  // it aside and puts it back as one value, and what runs meanwhile starts
  // with none.
  clsBudgetRun budget_;
  // Calls the budget's GiveWay, keeping the budget across it; false without.
  bool GiveWay();
  long long BudgetNow() const;
  // Whether the budget's Gone says so, asked at most every 10 ms.
  bool GoneNow();
  // Holds, through the budget's Hold, bytes in all; false (the reason
  // noted and logged) when they cannot be had.
  bool HoldBudget(long long bytes, std::string& why);
  // Spreadsheet tables: lent by ComputeSheets for its duration.
  const clsSheetCellKeys* sheetCellKeys_ = nullptr;
  long long sheetEvaluationLimit_ = kDefaultSheetEvaluations;
};

// The description of the named system table; the empty description for
// any other name.
clsTableInfo SystemTableInfo(const clsString& name);
// The description of the lesson table "Frames", as the lesson recorder
// creates it: folder 2, idFrame the auto-increment field with counter 1.
clsTableInfo FramesTableInfo();

// Test seam of the save: when set, called at each stage of writing a file
// (kSaveTableWritten after every table block, kSaveWritten once the new file
// is complete on disk, just before it replaces the old one). Null in
// production.
enum : int { kSaveTableWritten = 1, kSaveWritten = 2 };
inline void (*SaveStageProbe)(int stage) = nullptr;

// The message as the log may keep it: a statement that writes the table
// ZSYSODBC (one the engine takes for an insert, update, delete or replace by
// its first letter, naming the table outside quotes) keeps its text up to the
// table name and loses the rest, and a "set option" line whose option name
// contains PASSWORD loses its value. Words may be parted by blanks, tabs or
// line breaks alike, as the engine reads them. Everything else is unchanged.
clsString RedactLogLine(const clsString& message);

// A save with backup keeps the previous file (base.~<release>_<n>, see
// SaveAs): the archive's own saves, and the timed backups and swap copies of
// a server, which save over one file each. The copies the saves made are
// listed in a ledger beside the file saved (its name + ".copies"), so that
// pruning never touches a copy it did not make: an operator's copies may
// carry the same names.
//
// The copies of path there are now (file names, sorted).
std::vector<std::string> BackupCopies(const clsString& path);
// Adds to the ledger the copies of path that are not in before (BackupCopies
// taken before the backup): those the backup just made. Returns how many.
int NoteBackupCopies(const clsString& path, const std::vector<std::string>& before);
// Keeps the newest `keep` of the copies the ledger lists, newest by the
// copy's own time (releases fall after a restore, so they tell nothing of
// age), and removes the older ones from the disk and the ledger. Files the
// ledger does not list are never touched. Returns how many were removed (a
// copy that cannot be removed stays listed and is not counted).
int PruneBackups(const clsString& path, int keep);
// What may hold the archive of path when path itself is missing: its ledger,
// the copies its saves kept, and the temporaries of a save that read back
// whole as an archive with key (a save killed before its last rename). OS
// paths, sorted; empty when there is none. A program that finds path
// missing makes no new archive over these: one of them is to be put back.
std::vector<std::string> SavedRemains(const clsString& path, int key);

}  // namespace orvante
