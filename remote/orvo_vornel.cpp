// The database server component: settings, start and stop, backups, the
// swap copy of a lost archive, and the settings written to the registry.
#include "remote/orvo_vornel.h"

#include <sodium.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "QarnBase/thread.h"
#include "QarnBase/variant.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "platform/text/text.h"
#include "platform/win/files.h"
#include "remote/data_folder.h"
#include "platform/win/registry.h"
#include "platform/win/sound.h"

namespace qsockets {

namespace {

// The server lock for one operation, released on every way out. Alone: a
// save or a stop must not run while a long statement stands aside.
class clsServerLock {
 public:
  explicit clsServerLock(TQarnTcpBase& server) : server_(server) { server_.LockAlone(); }
  ~clsServerLock() { server_.UnLock(); }
  clsServerLock(const clsServerLock&) = delete;
  clsServerLock& operator=(const clsServerLock&) = delete;

 private:
  TQarnTcpBase& server_;
};

clsString Cls(const vcl::AnsiString& text) { return ToClsString(text); }
vcl::AnsiString Ansi(const clsString& text) { return ToAnsi(text); }

std::string OsPath(const vcl::AnsiString& path) { return qarntext::OsPath(path.c_str()); }

bool Exists(const vcl::AnsiString& path) {
  std::error_code error;
  return !path.IsEmpty() && std::filesystem::exists(OsPath(path), error);
}

std::string ReadAll(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Copies source over target (replaced only once the copy is whole) and reads
// the target back to compare. Empty when done, else why not, with the
// system's reason.
std::string CopyVerified(const vcl::AnsiString& source, const vcl::AnsiString& target) {
  bool ok = false;
  errno = 0;
  const std::string bytes = ReadAll(OsPath(source), ok);
  if (!ok) return OsPath(source) + " cannot be read: " + std::strerror(errno ? errno : EIO);
  errno = 0;
  if (!win::WriteFileAtomic(OsPath(target), bytes.data(), bytes.size(), 0600))
    return OsPath(target) + ": " + std::strerror(errno ? errno : EIO);
  const std::string back = ReadAll(OsPath(target), ok);
  if (!ok || back != bytes) return OsPath(target) + " does not read back as the swap copy";
  return std::string();
}

// The user's key for ProtectForUser: made on first use, readable by the
// user alone.
bool UserKey(unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
  const std::string store = win::TRegistry::StorePath(win::HKEY_CURRENT_USER);
  if (store.empty() || sodium_init() < 0) return false;
  const std::string path = std::filesystem::path(store).parent_path() / "user.key";
  bool ok = false;
  const std::string bytes = ReadAll(path, ok);
  if (ok && bytes.size() == sizeof key) {
    std::copy(bytes.begin(), bytes.end(), key);
    return true;
  }
  crypto_secretbox_keygen(key);
  win::CreateFolderPath(std::filesystem::path(path).parent_path().string());
  return win::CreateNewFile(path, key, sizeof key, 0600) ||
         (ReadAll(path, ok).size() == sizeof key && UserKey(key));
}

}  // namespace

std::string ProtectForUser(const std::string& text) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!UserKey(key)) return std::string();
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, key);
  sodium_memzero(key, sizeof key);
  std::string hex(box.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), out, box.size());
  hex.pop_back();
  return hex;
}

std::string UnprotectForUser(const std::string& hex) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  std::string box(hex.size() / 2, '\0');
  size_t length = 0;
  if (!UserKey(key) ||
      sodium_hex2bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), hex.data(), hex.size(),
                     nullptr, &length, nullptr) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::string();
  const auto* in = reinterpret_cast<const unsigned char*>(box.data());
  std::string text(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(text.data()),
                                                 in + crypto_secretbox_NONCEBYTES,
                                                 length - crypto_secretbox_NONCEBYTES, in, key) == 0;
  sodium_memzero(key, sizeof key);
  return opened ? text : std::string();
}

TOrvoVornel::TOrvoVornel(vcl::TComponent* owner) : TOrvanteServer(owner), iniFile_(DefaultIniFile()) {}

TOrvoVornel::~TOrvoVornel() {
  // The threads go before the archive this component owns.
  CloseSocketServer();
  sections_.Clear(true);
}

std::string TOrvoVornel::DefaultIniFile() {
  const std::string store = win::TRegistry::StorePath(win::HKEY_CURRENT_USER);
  return store.empty() ? std::string() : (std::filesystem::path(store).parent_path() / "vornel.ini").string();
}

bool TOrvoVornel::Init() {
  clsServerLock hold(*this);
  try {
    SetConnected(false);
    if (!GetOrvanteArchive()) {
      auto* archive = new TOrvanteArchive(this);  // owned as this component's child
      if (archive->Notifier()) archive->Notifier()->SetEnabled(true);
      archive->SetBackupOnSaving(true);
      if (archive->Engine()) archive->Engine()->SetBackupKeep(backupKeep_);
      SetOrvanteArchive(archive);
    }
    return true;
  } catch (const vcl::Exception&) {
    return false;
  }
}

clsString TOrvoVornel::Value(const qarnbase::clsStrings& list, const char* key) {
  const int index = list.FindIndex(qarnbase::clsVariantString(clsString(key)));
  return index < 0 ? clsString() : list.GetString(index);
}

clsServerLimits TOrvoVornel::ReadLimits(const qarnbase::clsStrings& settings) {
  clsServerLimits limits;
  // Every bound with a key, in the key's unit (the table of limits).
  for (const clsLimitSpec& spec : kServerLimits) {
    if (!spec.key) continue;
    const clsString text = Value(settings, spec.key);
    if (text.IsEmpty()) continue;
    // A value past what the field holds is taken as the most it holds.
    const double most = spec.wide ? 9.0e18 : 2147483647.0;
    const double value = std::atof(text.c_str()) * static_cast<double>(spec.keyUnit) + 0.5;
    spec.Set(limits, static_cast<long long>(std::clamp(value, -most, most)));
  }
  return limits;
}

bool TOrvoVornel::GetSetting() {
  clsServerLock hold(*this);
  TOrvanteArchive* archive = GetOrvanteArchive();
  if (!archive) return false;
  try {
    warning_.clear();
    if (iniFile_.empty() || iniFile_[0] != '/') {
      warning_ = "The settings file must be named by an absolute path: " + iniFile_;
      qarnbase::ConsoleOutput().Write(clsString(warning_.c_str()), /*endLine=*/true);
      return false;
    }
    struct stat info {};
    if (::stat(iniFile_.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
      // It holds the archive's key.
      warning_ = "The settings file can be read by other users (it should be 0600): " + iniFile_;
      qarnbase::ConsoleOutput().Write(clsString(warning_.c_str()), /*endLine=*/true);
    }
    bool ok = false;
    errno = 0;
    const std::string text = ReadAll(iniFile_, ok);
    if (!ok) {
      Fail("the settings file " + iniFile_ + " cannot be read: " + std::strerror(errno ? errno : ENOENT));
      return false;
    }
    qarnbase::clsStrings* section = nullptr;
    size_t from = 0;
    while (ok && from <= text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(from, end - from);
      from = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line[0] == ':') {
        section = new qarnbase::clsStrings();
        clsString name;
        name.SetBytes(line.data() + 1, static_cast<int>(line.size() - 1));
        sections_.Add(name, section);
        continue;
      }
      if (!section) continue;  // items before the first section
      const size_t equals = line.find('=');
      const std::string key = line.substr(0, equals);
      std::string value;
      if (equals != std::string::npos) {
        const size_t second = line.find('=', equals + 1);
        value =
            line.substr(equals + 1, second == std::string::npos ? std::string::npos : second - equals - 1);
      }
      clsString k, v;
      k.SetBytes(key.data(), static_cast<int>(key.size()));
      v.SetBytes(value.data(), static_cast<int>(value.size()));
      section->AddValue(k, v);
    }
    const qarnbase::clsStrings* settings = sections_.Find(qarnbase::clsVariantString(Cls(iniSection_)));
    if (!settings) {
      Fail("the settings file " + iniFile_ + " has no section \"" + std::string(iniSection_.c_str()) + "\"");
      return false;
    }
    SetHost(Ansi(Value(*settings, "IP")));
    const clsString port = Value(*settings, "Port");
    SetPort(port.IsEmpty() ? 8000 : static_cast<int>(std::atol(port.c_str())));
    archive->SetArchive(Ansi(Value(*settings, "Archive")));
    const clsString code = Value(*settings, "Code");
    archive->SetKey(code.IsEmpty() ? TOrvanteArchive::DefaultKey()
                                   : static_cast<int>(std::atol(code.c_str())));
    backupTimer_ = static_cast<int>(std::atol(Value(*settings, "BackupTimer").c_str()));
    backupFile_ = Ansi(Value(*settings, "BackupFile"));
    const clsString keep = Value(*settings, "BackupKeep");
    SetBackupKeep(keep.IsEmpty() ? kDefaultBackupKeep : static_cast<int>(std::atol(keep.c_str())));
    swapTimer_ = static_cast<int>(std::atol(Value(*settings, "SwapTimer").c_str()));
    swapFile_ = Ansi(Value(*settings, "SwapFile"));
    SetLogFile(Ansi(Value(*settings, "LogFile")));
    // The one folder whose files remote sessions may name (exports, text
    // imports and exports, sheet imports); none when it is left out.
    SetDataFolder(Ansi(Value(*settings, "DataFolder")));
    // Every bound of the server, read here once: a key left out keeps the
    // default, 0 lifts a bound.
    SetLimits(ReadLimits(*settings));
    return true;
  } catch (const vcl::Exception&) {
    return false;
  }
}

bool TOrvoVornel::Start() {
  clsServerLock hold(*this);
  SetConnected(false);
  failure_.clear();
  try {
    TOrvanteArchive* archive = Init() ? GetOrvanteArchive() : nullptr;
    if (archive && GetSetting()) {
      Log("START");
      archive->SetConnected(false);
      if (archive->Archive().IsEmpty()) {
        Fail("the section \"" + std::string(iniSection_.c_str()) + "\" names no archive (Archive=)");
        return false;
      }
      // A data folder that is not there would refuse every remote path with
      // a reason that hides the fault: the start says it instead.
      if (!DataFolder().IsEmpty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(OsPath(DataFolder()), error)) {
          Fail("the data folder " + OsPath(DataFolder()) + " (DataFolder=) is not a folder: " +
               (error ? error.message() : std::string(std::strerror(ENOTDIR))));
          return false;
        }
      }
      const bool missing = !Exists(archive->Archive());
      // A missing archive whose saves left a copy beside it was lost (or
      // moved aside by a save that was killed): a new empty archive served
      // in its place would refuse every login and, saved, bury the copies.
      if (missing) {
        const std::vector<std::string> remains =
            orvante::SavedRemains(Cls(archive->Archive()), archive->Key());
        if (!remains.empty()) {
          std::string names;
          for (const std::string& name : remains) names += (names.empty() ? "" : ", ") + name;
          Fail("the archive " + OsPath(archive->Archive()) +
               " is missing, but what its saves left is beside it: " + names +
               "; no new archive was made over them. Put the copy to serve back under the archive's name "
               "(the newest copy, or a whole temporary), or move them elsewhere to start with a new empty "
               "archive");
          return false;
        }
      }
      archive->SetConnected(true);
      if (!archive->Connected()) {
        Fail("the archive " + OsPath(archive->Archive()) + " cannot be opened: " + OpenFailure(*archive));
        return false;
      }
      // Remote sessions must reach none of the server's own files: a data
      // folder that holds one of their folders, in it or below it, would
      // offer them to every export and import.
      if (const std::string shared = DataFolderHoldsOwnFiles(); !shared.empty()) {
        Fail("the data folder " + OsPath(DataFolder()) +
             " (DataFolder=) holds files of the server's own, in " + shared +
             ": remote sessions could reach them; name a folder of its own");
        archive->SetConnected(false);
        return false;
      }
      // Two servers, or a server and a program, saving one file would each
      // replace the other's rows: the one that holds it keeps it.
      if (const orvante::clsArchivio* engine = archive->Engine(); engine && !engine->GetHeldBy().IsEmpty()) {
        Fail("the archive " + OsPath(archive->Archive()) + " is open in " + engine->GetHeldBy().c_str() +
             "; it is served only by the program that holds it");
        archive->SetConnected(false);
        return false;
      }
      // A new archive is written at once: one that cannot be made is found
      // now, not when the first save loses what the clients stored.
      if (missing && !archive->Save(false)) {
        Fail("the archive " + OsPath(archive->Archive()) + " cannot be made: " + SaveFailure(*archive));
        archive->SetConnected(false);
        return false;
      }
      Log("socket\t" + Host() + ":" + vcl::IntToStr(Port()));
      Log("archive\t<---\tloaded\t" + archive->Archive());
      Log("timers\tswap=" + vcl::IntToStr(swapTimer_) + "\tbackup=" + vcl::IntToStr(backupTimer_) +
          " seconds");
    }
  } catch (const vcl::Exception& e) {
    SetConnected(false);
    Fail(std::string(e.Message.c_str()));
  }
  return Connected();
}

void TOrvoVornel::Tick() {
  // A tick waiting for a request would make the request give way: while one
  // runs, the tick is left out (its backup or swap check comes a second
  // later).
  if (GetLocked()) return;
  clsServerLock hold(*this);
  // What was said without the lock (refused logins) reaches the log within
  // a second, however quiet the server.
  FlushLog();
  if (!Connected()) return;
  ++ticks_;
  TOrvanteArchive* archive = GetOrvanteArchive();
  if (!archive) return;
  try {
    if (backupTimer_ != 0 && ticks_ % backupTimer_ == 0) Backup();
    if (swapTimer_ != 0 && ticks_ % swapTimer_ == 0) {
      if (!GetSwapOk()) {
        if (archive->Connected()) {
          Log("swap\t--->\t" + swapFile_);
          // Without a whole swap copy the archive stays open: closing it
          // would lose what is only in memory.
          if (archive->CopyToQrn(Cls(swapFile_), /*changesOnly=*/false) > 0) {
            NotifyClients(NM_DISCONNECTED, kConnectionLost);
            archive->SetConnected(false);
          } else {
            Fail("the swap copy " + OsPath(swapFile_) +
                 " could not be written (the archive stays open): " + SaveFailure(*archive));
          }
        } else {
          win::MessageBeep(0);
        }
      } else if (!archive->Connected() && Exists(swapFile_)) {
        // Tried every SwapTimer ticks until it works: said once each time
        // the reason changes, not once a tick.
        if (swapBackFailure_.empty()) Log("swap\t<---\t" + swapFile_);
        const std::string why = CopyVerified(swapFile_, archive->Archive());
        if (why.empty()) {
          if (!swapBackFailure_.empty()) Log("swap\t<---\t" + swapFile_);
          swapBackFailure_.clear();
          std::error_code ignored;
          std::filesystem::remove(OsPath(swapFile_), ignored);
          archive->SetConnected(true);
          Backup();
        } else if (why != swapBackFailure_) {
          swapBackFailure_ = why;
          Fail("the swap copy " + OsPath(swapFile_) +
               " could not be copied back over the archive (the archive "
               "stays closed and the swap copy is kept; tried again every " +
               std::to_string(swapTimer_) + " seconds): " + why);
        }
      }
    }
  } catch (const std::exception&) {
    CountError();
  }
}

bool TOrvoVornel::Stop() {
  // The statement running now ends first: the lock is its until then.
  StopStatements();
  clsServerLock hold(*this);
  Log("STOP");
  TOrvanteArchive* archive = GetOrvanteArchive();
  if (!archive || !Connected()) return true;
  try {
    SetConnected(false);
    keptAs_.clear();
    // A failed save keeps the archive open and its file as it was. The
    // writes the clients were told were done are then only in memory: they
    // go to a file of their own beside the archive, or, when even that
    // cannot be written, the server goes on serving until a stop can save.
    if (!Save()) {
      const std::string why = failure_;
      if (KeepUnsaved(*archive)) {
        Fail(why + "; what the server held is in " + keptAs_);
      } else {
        SetConnected(true);
        Fail(why + "; what the server holds could not be written beside it either (" + failure_ +
             "): it goes on serving, stop it again once the archive can be saved");
      }
      return false;
    }
    archive->SetConnected(false);
  } catch (const vcl::Exception& e) {
    Fail(std::string(e.Message.c_str()));
    return false;
  }
  return true;
}

bool TOrvoVornel::KeepUnsaved(TOrvanteArchive& archive) {
  // "people (not saved).qrn" beside "people.qrn", numbered when taken: the
  // name says what the file is, and no earlier one is replaced.
  const std::string path = OsPath(archive.Archive());
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  for (int n = 1; n < 100; ++n) {
    const std::string name = stem + " (not saved" + (n > 1 ? " " + std::to_string(n) : "") + ")" + extension;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(name, error))) continue;
    Log("save\t->\t" + vcl::AnsiString(qarntext::Utf8ToCp1252(name).c_str()));
    if (archive.CopyToQrn(clsString(qarntext::Utf8ToCp1252(name).c_str()), /*changesOnly=*/false) <= 0) {
      Fail(name + " could not be written: " + SaveFailure(archive));
      return false;
    }
    keptAs_ = name;
    return true;
  }
  Fail("what the server held could not be written beside " + path + ": 99 unsaved copies are there already");
  return false;
}

bool TOrvoVornel::Backup() {
  clsServerLock hold(*this);
  TOrvanteArchive* archive = GetOrvanteArchive();
  try {
    if (archive && GetSwapOk()) {
      // A backup that keeps failing (a full disk, at every BackupTimer
      // ticks) is said once each time its reason changes, and once more
      // when it works again.
      if (backupFailure_.empty()) Log("backup\t--->\t" + backupFile_);
      // Each backup keeps the one before it under a numbered name; the save
      // counts it in the ledger beside the backup file and keeps only the
      // BackupKeep newest, as every save with backup does.
      if (archive->CopyToQrn(Cls(backupFile_), /*changesOnly=*/false) <= 0) {
        const std::string why =
            "the backup " + OsPath(backupFile_) + " could not be written: " + SaveFailure(*archive);
        if (why != backupFailure_) Fail(why);
        failure_ = backupFailure_ = why;
        return false;
      }
      if (!backupFailure_.empty()) Log("backup\t--->\t" + backupFile_);
      backupFailure_.clear();
    }
  } catch (const vcl::Exception& e) {
    Fail(std::string(e.Message.c_str()));
    return false;
  }
  return true;
}

void TOrvoVornel::SetBackupKeep(int count) {
  backupKeep_ = count;
  if (TOrvanteArchive* archive = GetOrvanteArchive(); archive && archive->Engine())
    archive->Engine()->SetBackupKeep(count);
}

bool TOrvoVornel::Save() {
  clsServerLock hold(*this);
  TOrvanteArchive* archive = GetOrvanteArchive();
  if (!archive) return false;
  try {
    if (!GetSwapOk()) {
      Fail("the archive " + OsPath(archive->Archive()) +
           " is not there and was not saved; the swap copy is " + OsPath(swapFile_));
      return false;
    }
    Log("save\t->\t" + archive->Archive());
    // The save is tried again when an attempt fails: each failure is logged
    // with its reason as it happens, and a save that worked after one says
    // so, so that a disk failing now and then shows in the log.
    int failed = 0;
    archive->OnSaveAttemptFailed = [this, &failed](int attempt, int attempts, const clsString& why) {
      failed = attempt;
      Log(vcl::AnsiString(("#save\tattempt " + std::to_string(attempt) + " of " + std::to_string(attempts) +
                           " failed: " + (why.IsEmpty() ? std::string("the save failed") : why.c_str()))
                              .c_str()));
    };
    struct Unset {
      TOrvanteArchive* archive;
      ~Unset() { archive->OnSaveAttemptFailed = nullptr; }
    } unset{archive};
    const bool saved = archive->Save(false);
    if (!saved) {
      Fail("the archive " + OsPath(archive->Archive()) + " could not be saved: " + SaveFailure(*archive));
      return false;
    }
    if (failed > 0) Log(vcl::AnsiString(("save\tdone at attempt " + std::to_string(failed + 1)).c_str()));
  } catch (const vcl::Exception& e) {
    Fail(std::string(e.Message.c_str()));
    return false;
  }
  return true;
}

void TOrvoVornel::OwnFiles(std::vector<std::string>& files, std::vector<std::string>& folders) const {
  TOrvanteServer::OwnFiles(files, folders);
  files.push_back(iniFile_);
  files.push_back(OsPath(backupFile_));
  files.push_back(OsPath(swapFile_));
  const std::string store = win::TRegistry::StorePath(win::HKEY_CURRENT_USER);
  if (!store.empty()) {
    files.push_back(store);
    files.push_back((std::filesystem::path(store).parent_path() / "user.key").string());
  }
}

std::string TOrvoVornel::DataFolderHoldsOwnFiles() const {
  if (DataFolder().IsEmpty()) return std::string();
  char real[PATH_MAX];
  if (!::realpath(OsPath(DataFolder()).c_str(), real)) return std::string();
  const std::string folder = real;
  std::vector<std::string> files, folders;
  OwnFiles(files, folders);
  for (const std::string& own : OwnFolders(files, folders))
    if (own == folder || own.rfind(folder == "/" ? folder : folder + "/", 0) == 0) return own;
  return std::string();
}

void TOrvoVornel::Fail(const std::string& why) {
  failure_ = why;
  Log("#error\t" + vcl::AnsiString(why.c_str()));
  qarnbase::ConsoleOutput().Write(clsString(("orvante-server: " + why).c_str()), /*endLine=*/true);
}

std::string TOrvoVornel::SaveFailure(TOrvanteArchive& archive) {
  const orvante::clsArchivio* engine = archive.Engine();
  if (engine && !engine->GetSaveFailure().IsEmpty()) return engine->GetSaveFailure().c_str();
  return "the save failed";
}

std::string TOrvoVornel::OpenFailure(TOrvanteArchive& archive) {
  const std::string path = OsPath(archive.Archive());
  // A file that is there but cannot be read says why through the system.
  if (::access(path.c_str(), R_OK) != 0 && errno != ENOENT) return std::strerror(errno);
  const orvante::clsArchivio* engine = archive.Engine();
  if (engine && engine->GetLoadDamage().Found()) return engine->GetLoadDamage().Reason().c_str();
  return "it is not an archive, or its key (Code=) is not the one it was saved with";
}

bool TOrvoVornel::GetSwapOk() {
  TOrvanteArchive* archive = GetOrvanteArchive();
  if (!archive) return false;
  if (swapTimer_ == 0) return true;
  try {
    return Exists(archive->Archive());
  } catch (const std::exception&) {
    return false;
  }
}

void TOrvoVornel::SaveSetting() {
  clsServerLock hold(*this);
  TOrvanteArchive* archive = GetOrvanteArchive();
  if (!archive) return;
  try {
    win::TRegistry registry(win::HKEY_CURRENT_USER);
    const std::string key = std::string("Software\\Qarn\\Vornel\\Server\\") + iniSection_.c_str();
    if (!registry.OpenKey(key, /*canCreate=*/true)) return;
    registry.WriteString("Archive", archive->Archive().c_str());
    // The key never stands in the clear.
    registry.WriteString("Code", ProtectForUser(std::to_string(archive->Key())));
    registry.WriteString("IP", Host().c_str());
    registry.WriteString("Port", std::to_string(Port()));
    registry.WriteString("BackupFile", backupFile_.c_str());
    registry.WriteString("BackupTimer", std::to_string(backupTimer_));
    registry.WriteString("BackupKeep", std::to_string(backupKeep_));
    registry.WriteString("SwapFile", swapFile_.c_str());
    registry.WriteString("LogFile", GetLogFile().c_str());
    registry.WriteString("SwapTimer", std::to_string(swapTimer_));
    registry.WriteString("StatementRows", std::to_string(StatementRows()));
    registry.WriteString("StatementBytes", std::to_string(StatementBytes()));
    registry.WriteString("StatementSeconds", std::to_string(StatementSeconds()));
  } catch (const std::exception&) {
  }
}

}  // namespace qsockets
