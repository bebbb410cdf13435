// Reading an archive file back: the header, the table blocks, the change
// blocks after them, and the steps that bring older formats up to date.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "QarnBase/exception.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/change_tail.h"
#include "QarnOrvante/archive/file_codes.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/save_retry.h"
#include "QarnOrvante/archive/table_file.h"
#include "QarnOrvante/archive/user.h"
#include "QarnOrvante/record/row.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace orvante {

namespace {

// Files of these versions store dates in the older form.
constexpr int kFirstNewDateVersion = 26;

// Only a file that is not there gives an empty archive bound to the path;
// one that is there but cannot be read must not be replaced by the next save.
bool IsMissing(const clsString& path) {
  struct stat st;
  return ::stat(qarntext::OsPath(path.c_str()).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Fields that files before format 14 carried and no table uses any more.
constexpr const char* kObsoleteFields[] = {"p_Controllo", "p_Proponi", "p_Codice",   "p_Quantita",
                                           "p_Anarif",    "p_Prezzo",  "p_Italiano", "p_Inglese",
                                           "p_Francese",  "p_Tedesco", "upsize_ts",  "HIDE_LEVEL"};

}  // namespace

int clsArchivio::LoadArchive(const clsString& path, const clsLoadArchive* options) {
  const clsLoadArchive none;
  const int result = LoadArchiveFile(path, options ? *options : none);
  NoteReadWhole(path, result);
  return result;
}

void clsArchivio::NoteReadWhole(const clsString& path, int result) {
  unread_ = clsUnreadFile();
  if (path.IsEmpty()) return;
  const clsString damage = loadDamage_.Reason();
  if (partial_)
    unread_.why = kPartialArchive;
  else if (result == 7)
    unread_.why = "it is not an archive of this system";
  else if (result != 1 || corrupted_)
    unread_.why = damage.IsEmpty() ? "it could not be read" : damage.c_str();
  if (unread_.why.empty()) return;
  unread_.path = qarntext::OsPath(path.c_str());
  unread_.identity = IdentityOf(unread_.path);
}

int clsArchivio::LoadArchiveFile(const clsString& path, const clsLoadArchive& opt) {
  int version = formatVersion_;
  loadDamage_.Clear();
  textsInFile_.reset();
  textInFileFailure_.clear();
  rowsTaken_ = static_cast<bool>(opt.TakeRow);
  takeRow_ = opt.TakeRow;
  // The taker is the caller's for this load only.
  struct TakerOff {
    std::function<bool(const clsRowSet&, const clsRow&, bool)>& take;
    ~TakerOff() { take = nullptr; }
  } takerOff{takeRow_};
  // Sessions made from here on take the mask.
  SetFormulaCapabilities(opt.Untrusted ? clsParser::pcAll & ~clsParser::pcUntrusted : clsParser::pcAll);
  try {
    Reset();
    if (!path.IsEmpty()) {
      blobFolder_ = opt.BlobFolder;
      ClearSessions();
      rowSets_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
      nextId_ = idsWhenMade_;
      Reset();
      CleanDeletedObjectsList();
      SetKey(opt.Key);
      useTrash_ = opt.UseTrash;
      filePath_ = clsString();
      fileTableIds_.clear();
      fileTableIdsKnown_ = false;
      const int read = ReadArchiveFile(path, opt, version);
      if (read != 1) return read;
      // The tables as the file gives them, before any made beside them.
      for (int i = 0; i < rowSets_.Count(); ++i)
        if (const clsRowSet* rs = rowSets_.GetItem(i); rs && rs->GetQueryIndex() < 0)
          fileTableIds_[std::string(rs->GetName().Lower().c_str())] = rs->GetTableId();
      fileTableIdsKnown_ = true;
    } else {
      // No file: the tables stay, and the fresh base session must still
      // find them (unregistered, they would be unreachable by name and the
      // system tables made a second time).
      for (int i = 0; i < rowSets_.Count(); ++i) {
        clsRowSet* rs = rowSets_.GetItem(i);
        if (rs && rs->GetQueryIndex() < 0 && !base_->FindRowSet(rs->GetName()))
          base_->GetRowSets().Add(rs->GetName(), rs, /*notOwned=*/true);
      }
    }
    // Before anything asks for an option: the sessions are fresh, so the
    // caches hold the file's values and the formula defaults, nothing older.
    LoadOptions();
    filePath_ = path;
    if (opt.CreateSystemTables) CreateSystemTables();
    UpgradeArchive(version);
    // The separator of array elements: a character code, 10 by default.
    const clsString code = GetOption("ARRAY_SEPARATOR");
    const int separator = code.IsEmpty() ? 10 : code.ToInt();
    const char character = (separator & 0xFF) == 0 ? '\n' : static_cast<char>(separator);
    arraySeparator_.Assign(1, &character);
    LoadMacros();
    LoadVariables();
    // Last, so links see the file's own tables; only when the caller asked,
    // since the file names the drivers and servers to reach.
    LinkAfterLoad();
    CheckLoaded();
    return 1;
  } catch (const std::exception& e) {
    NoteDamage(e.what(), &file_.Damage());
    file_.Close();
    return 0;
  }
}

int clsArchivio::ReadArchiveFile(const clsString& path, const clsLoadArchive& opt, int& version) {
  const std::string osPath = qarntext::OsPath(path.c_str());
  // What killed saves left beside the file would fill the disk.
  qarntext::RemoveStaleTemporaries(osPath);
  if (opt.ReadOnly || opt.ReadUpTo > 0)
    identity_ = IdentityOf(osPath);
  else
    TakeOwnership(osPath);
  if (!file_.Open(path, "rb")) {
    const int error = errno;
    if (!IsMissing(path)) {
      // There but unreadable: the person is told the system's reason, or
      // what the name is when it is no file (a FIFO, a device).
      loadDamage_.Record(qarnbase::clsDamage(clsString(qarntext::ReadFailureReason(osPath, error).c_str()),
                                             -1, qarnbase::SourceLocation::current()));
      return 0;
    }
    // A save that read back damaged was kept beside the file: a new empty
    // archive in its place would hide it.
    for (int attempt = 0; attempt < clsArchiveSaver::kAttempts; ++attempt) {
      const clsString bad = clsArchiveSaver::BadFileName(path, attempt);
      if (IsMissing(bad)) continue;
      const std::string why =
          qarntext::OsPath(path.c_str()) + " is missing and " + qarntext::OsPath(bad.c_str()) +
          " holds a save that did not read back whole: move one of them back or away first";
      NoteDamage(why.c_str(), nullptr);
      return 0;
    }
    return 1;
  }
  // The texts left in the file are read back from a file held open for
  // them: this one, whatever is renamed over its name while it is played.
  struct LongTextsOff {
    qarnbase::clsFile& file;
    ~LongTextsOff() { file.LeaveLongTexts(nullptr); }
  } longTextsOff{file_};
  if (opt.LeaveTextsOver > 0) {
    textsInFile_ = std::make_unique<clsTextsInFile>(opt.LeaveTextsOver);
    std::string why;
    if (!textsInFile_->Open(path, file_, why)) {
      NoteDamage(why.c_str(), nullptr);
      file_.Close();
      return 0;
    }
    file_.LeaveLongTexts(textsInFile_.get());
  }
  if (file_.ReadVarInt() != kArchiveMagic) {
    // Some other file: said why, though nothing of it was read as damage.
    loadDamage_.Record(
        qarnbase::clsDamage(clsString("not an archive of this system: its first bytes are not an archive's"),
                            0, qarnbase::SourceLocation::current()));
    file_.Close();
    return 7;
  }
  // A header the engine cannot take: nothing of the file is taken over,
  // and it loads as damaged.
  auto refuse = [this](const char* why) {
    NoteDamage(why, /*seen=*/nullptr);
    file_.Close();
    ClearSessions();
    rowSets_.Clear(/*deleteItems=*/true, /*keepArray=*/false);
    Reset();
    corrupted_ = true;
    return 0;
  };
  version = file_.ReadVarInt();
  formatVersion_ = version;
  if (version > kFormatVersion || version < 0) return refuse("Needs new Orvante engine!");
  // The date form belongs to this file alone, so two archives of different
  // versions can be read at once.
  file_.SetOldDateFormat(version < kFirstNewDateVersion);
  bool interrupted = false;
  int code = 0;
  try {
    userRelease_ = file_.ReadVarInt();
    incrementalRelease_ = file_.ReadVarInt();
    SetArchiveId(static_cast<unsigned>(file_.ReadVarInt()));
    const int deleted = file_.ReadVarInt();
    // An identifier takes at least one byte: a count beyond the file is
    // damage, not a reason to loop or allocate.
    const long long left = file_.Remaining();
    if (deleted < 0 || (left >= 0 && deleted > left)) file_.Corrupt("bad deleted-object count");
    for (int i = 0; i < deleted; ++i) {
      const unsigned id = static_cast<unsigned>(file_.ReadVarInt());
      if (id != 0xFFFFFFFFu) AddDeletedObject(id);
    }
    if (version < 10) file_.ReadVarInt();
    Reset();
    const int tables = file_.ReadVarInt();
    keyFlag_ = file_.ReadVarInt();
    // A read past the end gives 0, so a cut header reads as a plausible
    // empty archive.
    if (file_.AtEnd()) return refuse("the file ends inside its header");
    if (keyFlag_ == 0) key_ = 0;
    clsTableFileReader reader(file_, key_, version);
    reader.SetReadUpTo(opt.ReadUpTo);
    reader.SetTextsInFile(textsInFile_.get());
    reader.SetRowTaker(&takeRow_);

    for (int i = 0; i < tables && code != kTablesEnd && !partial_; ++i) {
      auto table = std::make_unique<clsRowSet>(this);
      code = reader.Load(*table, opt.Recover);
      // The look stopped inside this table's rows: it is kept as read so
      // far, and nothing after it is read.
      partial_ = reader.Stopped();
      if (code == kTableEnd) {
        // A broken block was skipped: the archive is not whole, and a save
        // must not pass for one that keeps everything.
        NoteDamage("table block skipped", &reader.Damage());
        continue;
      }
      if (code == kTablesEnd || code == kTableSkip) continue;
      if (code != kTableStart || table->GetName().IsEmpty()) {
        NoteDamage("bad table block", &reader.Damage());
        file_.Close();
        return 0;
      }
      UpgradeTable(table.get(), version);
      bool skip = false;
      if (opt.OnTable) opt.OnTable(table.get(), &skip, opt.UserData);
      if (skip) continue;
      if (RegisterRowSet(table->GetName(), table.get(), 4) < 0)
        throw qarnbase::clsException("registration failed");
      table.release();
    }
    if (!partial_ && code != kTablesEnd && file_.ReadVarInt() != kTablesEnd)
      NoteDamage("tables end missing", &file_.Damage());
  } catch (const std::bad_alloc&) {
    NoteDamage(kAllocationError, &file_.Damage());
    interrupted = true;
  } catch (const std::exception& e) {
    NoteDamage(e.what(), &file_.Damage());
    interrupted = true;
  }
  changeDamageOnly_ = false;
  if (!interrupted && !partial_) {
    changeIndex_.clear();
    changeChecksums_ = false;
    // Reading stops at the first block that is not whole and checked: the
    // blocks before it keep their rows, and the load is damaged. A look at
    // the start reads the blocks that start within it.
    for (;;) {
      if (opt.ReadUpTo > 0 && file_.Tell() >= opt.ReadUpTo) {
        partial_ = file_.GetByte() >= 0;
        break;
      }
      if (!ReadChangeBlock()) break;
    }
    changeIndex_.clear();
  }
  file_.Close();
  return 1;
}

void clsArchivio::NoteDamage(const char* reason, const qarnbase::clsDamage* seen,
                             qarnbase::SourceLocation where) {
  corrupted_ = true;
  // What the file's readers saw first names the place; a failure above them
  // (a block that did not start, memory) is reported here.
  if (seen) loadDamage_.Record(*seen);
  loadDamage_.Record(qarnbase::clsDamage(clsString(reason), file_.Tell(), where));
}

namespace {

// Whether the bytes after the change block opening at start hold what only
// a block written whole leaves: a later block, from its opening byte to its
// checksum section, that matches its checksum, or a checksum section and
// close as the file's last bytes. A block a crash cut short is the last
// thing in the file and ends before its close, so a block whose checks fail
// with either after it was damaged, not cut short. Reads the file through
// its own mapping (the position is untouched); true when it cannot, so that
// a doubt keeps the file as damaged.
bool WrittenWholeAfter(qarnbase::clsFile& file, long long start) {
  if (!file.Handle()) return true;
  const int fd = ::fileno(file.Handle());
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  const long long size = st.st_size;
  if (start < 0 || start >= size) return false;
  const long long page = ::sysconf(_SC_PAGESIZE);
  const long long from = start / page * page;
  const size_t length = static_cast<size_t>(size - from);
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, from);
  if (map == MAP_FAILED) return true;
  const unsigned char* bytes = static_cast<const unsigned char*>(map) + (start - from);
  const bool found = FindWholeBlockAfter(bytes, static_cast<size_t>(size - start)).found;
  ::munmap(map, length);
  return found;
}

}  // namespace

bool clsArchivio::ReadChangeBlock() {
  const long long start = file_.Tell();
  const int first = file_.GetByte();
  if (first < 0) return false;  // the end of the file, after the last block
  if (first != kChangeBlockOpen) {
    changeDamageOnly_ = !corrupted_;
    NoteDamage(kChangeBytesAfter, /*seen=*/nullptr);
    return false;
  }
  // The block is read twice: checked whole first, so that a block that
  // fails leaves the tables as the blocks before it made them, then taken.
  // The block's own reason names the damage (a row reader's would hide
  // whether the file merely ends inside it). A check that ran into the end
  // of the file is a cut only when nothing written whole comes after the
  // block: a changed length or id can make the read run past whole blocks,
  // and those must not be dropped as the torn tail of a crash.
  // Reading a row raises the archive's id counter to the row's id; the
  // check puts it back, so that a block refused takes nothing, its ids
  // included (one near the top of the range would leave no id to make rows
  // with), and a block taken raises it as its rows are read the second time.
  const int32_t idsBefore = nextId_;
  bool checking = true;
  auto damaged = [this, start, idsBefore, &checking](const char* why) {
    if (checking) nextId_ = idsBefore;
    changeDamageOnly_ = !corrupted_;
    const bool cut = file_.AtEnd() && !WrittenWholeAfter(file_, start);
    NoteDamage(cut ? kChangeBlockCutShort : file_.AtEnd() ? kChangeBlockDamaged : why, /*seen=*/nullptr);
    return false;
  };
  clsTableFileReader reader(file_, key_, formatVersion_);
  reader.SetTextsInFile(textsInFile_.get());
  reader.SetRowTaker(&takeRow_);
  long long checksumAt = -1;
  unsigned wanted = 0;
  int byte = file_.GetByte();
  while (byte == kChangeTable) {
    const long long sectionAt = file_.Tell() - 1;
    const unsigned id = static_cast<unsigned>(file_.ReadVarInt());
    if (file_.AtEnd() || file_.HasFormatError()) return damaged(kChangeBlockDamaged);
    if (id & kChangeChecksumBit) {
      checksumAt = sectionAt;
      wanted = id & ~kChangeChecksumBit;
      byte = file_.GetByte();
      break;
    }
    clsRowSet* table = FindRowSetById(static_cast<int>(id));
    if (!table) return damaged("a change block names a table the file does not have");
    if (!reader.CheckRowChanges(*table)) return damaged(kChangeBlockDamaged);
    byte = file_.GetByte();
  }
  if (byte != kChangeBlockClose) return damaged("a change block does not close");
  const long long end = file_.Tell();
  if (checksumAt >= 0) {
    // A block that holds its checksum section alone is what a full save
    // writes after the tables: its checksum covers every byte of the file
    // before the section, so that damage among the tables is found. Any
    // other block's covers the block's own bytes.
    const bool tablesChecksum = checksumAt == start + 1;
    unsigned long crc = 0;
    uint32_t sum = 0;
    const bool summed = file_.Handle() && ChecksumOfBytes(::fileno(file_.Handle()),
                                                          tablesChecksum ? 0 : start, checksumAt, sum);
    crc = sum;
    if (!summed || (crc & ~kChangeChecksumBit) != wanted) {
      file_.Seek(end);
      return damaged(tablesChecksum ? "the tables do not match their checksum"
                                    : "a change block does not match its checksum");
    }
    changeChecksums_ = true;
  } else if (changeChecksums_) {
    // Every block this engine writes has its checksum: one without it after
    // one with it was written by no one.
    return damaged("a change block without its checksum");
  }
  nextId_ = idsBefore;
  checking = false;
  file_.Seek(start + 1);
  byte = file_.GetByte();
  while (byte == kChangeTable && file_.Tell() - 1 != checksumAt) {
    clsRowSet* table = FindRowSetById(file_.ReadVarInt());
    auto found = changeIndex_.find(table);
    if (found == changeIndex_.end()) {
      found = changeIndex_.emplace(table, std::unordered_map<int, int>()).first;
      for (int i = 0; i < table->GetRowCount(); ++i)
        if (const clsRow* r = table->GetRow(i)) found->second.emplace(r->GetRowId(), i);
    }
    // Read once already: only memory can fail it now.
    if (!reader.LoadRowChanges(*table, &found->second)) return damaged(kChangeBlockDamaged);
    byte = file_.GetByte();
  }
  file_.Seek(end);
  return true;
}

void clsArchivio::UpgradeTable(clsRowSet* table, int version) {
  if (version < 14)
    for (const char* field : kObsoleteFields) table->RemoveField(field);
  if (table->GetName().Compare("ZSYST_STYLES") == 0 && !table->HasField("DrawFormula"))
    table->AddField("DrawFormula", 'T', clsString());
}

namespace {

// Adds a field to a stored table with an initial value for every row;
// nothing when the table is missing or already has the field.
void AddStoredField(clsArchivio& archive, const char* table, const char* field, char type,
                    const char* initial) {
  clsRowSet* rs = archive.FindRowSet(table);
  if (!rs || rs->HasField(field)) return;
  archive.SetModified();
  rs->AddField(field, type, clsString(initial));
}

// The option's value in ZSYSOPTIONS; empty when absent.
int OptionRow(clsRowSet* options, const char* name) {
  if (!options) return -1;
  for (int i = 0; i < options->GetRowCount(); ++i)
    if (options->GetRow(i) && !options->GetDeleted(i) && options->GetTextField("Name", i).Compare(name) == 0)
      return i;
  return -1;
}

}  // namespace

void clsArchivio::UpgradeArchive(int version) {
  if (version < 14) AddStoredField(*this, "ZSYSFOLDERS", "Type", 'L', "0");
  if (version < 20) {
    AddStoredField(*this, "ZSYSUSERS", "idUser", 'L', "0");
    if (clsRowSet* users = FindRowSet("ZSYSUSERS")) {
      clsTableInfo info;
      users->GetTableInfo(info);
      info.AutoIncIndex = users->GetFieldIndex("idUser");
      info.AutoIncValue = info.RowCount;
      users->SetTableInfo(info);
    }
  }
  if (version < 21) AddStoredField(*this, "ZSYSBLOBS", "FileName", 'T', "");
  if (version < 22) AddStoredField(*this, "ZSYSMAILS", "Extra", 'T', "");
  if (version < 23) {
    // The blob tables of those files had another form: they are made anew.
    for (const char* name : {"ZSYSBLOBS", "ZSYSMAILATT"}) {
      clsNamedRowSets* registry = nullptr;
      clsRowSet* table = FindRowSet(name, &registry, /*currentOnly=*/false);
      if (!table) continue;
      SetModified();
      AddDeletedObject(static_cast<unsigned>(table->GetTableId()));
      Unregister(table);
      for (int i = 0; i < rowSets_.Count(); ++i)
        if (rowSets_.GetItem(i) == table) rowSets_.Delete(i, /*removeSlot=*/false);
    }
    CreateSystemTables();
  }
  if (version < 24) AddStoredField(*this, "ZSYSBLOBS", "CryptCode", 'L', "");
  if (version < 25) {
    // Code 6 becomes the trash folder: whatever used it moves to a new code.
    int largest = -1;
    for (int i = 0; i < rowSets_.Count(); ++i)
      if (const clsRowSet* rs = rowSets_.GetItem(i); rs && rs->GetFolderId() > largest)
        largest = rs->GetFolderId();
    if (largest >= 0) {
      const int moved = largest + 1;
      for (int i = 0; i < rowSets_.Count(); ++i) {
        clsRowSet* rs = rowSets_.GetItem(i);
        if (!rs || rs->GetFolderId() != 6) continue;
        clsTableInfo info;
        rs->GetTableInfo(info);
        info.FolderId = moved;
        rs->SetTableInfo(info);
      }
      if (clsRowSet* folders = FindRowSet("ZSYSFOLDERS"))
        for (int i = 0; i < folders->GetRowCount(); ++i) {
          if (!folders->GetRow(i)) continue;
          if (folders->GetIntField("Code", i) == 6) folders->SetIntField("Code", moved, i);
          if (folders->GetIntField("Parent", i) == 6) folders->SetIntField("Parent", moved, i);
        }
    }
    AddFolder("ZSYSTRASH", 6, 4);
  }
  if (version < 28) AddStoredField(*this, "ZSYSODBC", "Server", 'T', "");
  if (version < 30) AddStoredField(*this, "ZSYSBLOBS", "BlobID", 'U', "");
  if (version <= 31) {
    clsRowSet* options = FindRowSet("ZSYSOPTIONS");
    const int unitsRow = OptionRow(options, "UNITS");
    if (options && (unitsRow < 0 || options->GetTextField("Value", unitsRow).IsEmpty())) {
      // Sheet sizes were pixels at 96 per inch; they become tenths of a mm.
      int row = unitsRow;
      if (row < 0) {
        row = options->NewDataRow();
        options->SetTextField("Name", "UNITS", row);
      }
      options->SetTextField("Value", "dmm", row);
      SetModified();
      if (clsRowSet* sheets = FindRowSet("ZSYST_SHEETS"))
        for (const char* field : {"ColumnWidths", "RowHeights"}) {
          const int column = sheets->GetFieldIndex(field);
          if (column < 0) continue;
          for (int i = 0; i < sheets->GetRowCount(); ++i) {
            if (!sheets->GetRow(i)) continue;
            const int n = sheets->GetFieldArrayCount(column, i);
            for (int e = 0; e < n; ++e) {
              const long long v = sheets->GetIntField(column, i, e);
              sheets->SetIntField(column, static_cast<int>(v * 254 / 96), i, e);
            }
          }
        }
    }
  }
  if (version < 35) AddStoredField(*this, "ZSYSCELLEMODULO", "Sfondo", 'T', "");
  if (version < 35) AddStoredField(*this, "ZSYSCELLEMODULO", "Pagina", 'L', "");
  if (version < 35) AddStoredField(*this, "ZSYSCELLEMODULO", "Flags", 'L', "");
  if (version < 36) CreateTable(SystemTableInfo("ZSYSFILES"));
  if (version < 37) {
    AddStoredField(*this, "ZSYSCELLEMODULO", "Flags", 'L', "");
    AddStoredField(*this, "ZSYSCELLEMODULO", "Pagina", 'L', "");
  }
}

}  // namespace orvante
