// TOrvoVornel: a ready database server. It makes the archive component it
// serves, reads its settings (listening address, archive file and key, log,
// backup and swap files and periods) from a settings file, opens the
// archive, logs what it does, saves the archive when stopped, writes a
// backup copy every BackupTimer ticks (keeping the BackupKeep newest earlier
// ones), and every SwapTimer ticks checks that
// the archive file is still there: when it is gone (a lost network drive)
// the clients are told, the archive's contents go to the swap file and the
// archive closes; when it is back, the swap file is copied over it and the
// archive opens again.
//
// The settings also name the data folder (DataFolder), the one folder whose
// files remote sessions may name; without it they may name none. A data
// folder that holds any of the server's own files (OwnFiles: the archive,
// its copies, ledger, temporaries and claim, the blobs, the log, the backup
// and swap files, the settings) in it or below it is refused at the start. They also
// give every bound of the server (clsServerLimits, read by
// ReadLimits): the budget of a remote request's statements, what a request
// may decode, what a session may hold, what strangers may take, and the
// disk the log and the blobs may take.
//
// The settings file is read from an absolute path (IniFile, by default
// vornel.ini in the user's configuration folder) and should be readable by
// its owner alone: it holds the archive's key. A file others may read is
// still used, with a warning. The key is never logged.
//
// The host calls Start, sets Connected to serve, calls Tick once a second
// and Stop before it ends. Every operation but GetSwapOk and the swap file
// accessors runs under the server lock, so none interleaves with a request.
#pragma once

#include <string>
#include <vector>

#include "QarnBase/collection.h"
#include "QarnBase/strings.h"
#include "remote/orvante_server.h"

namespace qsockets {

class TOrvoVornel : public TOrvanteServer {
 public:
  // What the clients are told when the archive file is lost.
  static constexpr const char* kConnectionLost = "Connection lost! Please, close this program and retry.";

  explicit TOrvoVornel(vcl::TComponent* owner);
  ~TOrvoVornel() override;

  // The section of the settings file, and the last part of the registry key.
  const vcl::AnsiString& IniSection() const { return iniSection_; }
  void SetIniSection(const vcl::AnsiString& section) { iniSection_ = section; }
  // The settings file; absolute. Default: vornel.ini in the configuration
  // folder ($XDG_CONFIG_HOME/qarn, else ~/.config/qarn).
  const std::string& IniFile() const { return iniFile_; }
  void SetIniFile(const std::string& path) { iniFile_ = path; }
  static std::string DefaultIniFile();
  const vcl::AnsiString& BackupFile() const { return backupFile_; }
  void SetBackupFile(const vcl::AnsiString& path) { backupFile_ = path; }
  int BackupTimer() const { return backupTimer_; }
  void SetBackupTimer(int ticks) { backupTimer_ = ticks; }
  // How many earlier copies stay beside each file the server saves with
  // backup (the newest): beside the archive (each save that changed it keeps
  // the file before as the archive's name + ".~<release>_<n>"), beside
  // BackupFile and beside SwapFile alike; older ones are removed after every
  // save. 0 keeps none.
  int BackupKeep() const { return backupKeep_; }
  void SetBackupKeep(int count);
  static constexpr int kDefaultBackupKeep = 10;
  int SwapTimer() const { return swapTimer_; }
  void SetSwapTimer(int ticks) { swapTimer_ = ticks; }
  vcl::AnsiString GetSwapFile() const { return swapFile_; }
  void SetSwapFile(const vcl::AnsiString& path) {
    if (!(path == swapFile_)) swapFile_ = path;
  }
  int TickCount() const { return ticks_; }
  // The last warning about the settings file (not private, not absolute);
  // empty when none.
  const std::string& SettingsWarning() const { return warning_; }

  // Makes sure an archive component exists (owned by this component, with
  // notifications on and a backup kept when saving); true.
  bool Init();
  // Reads the settings and opens the archive, without listening; returns
  // Connected (false). The archive is left closed, with LastFailure saying
  // why, when the settings cannot be read, have no such section or name no
  // archive, name a data folder that is not a folder or holds the server's
  // own files, or the archive cannot be read; a missing archive is made at
  // once, and left closed when it cannot be, or when what its saves left is
  // beside it (its ledger, a copy, a whole temporary: SavedRemains): one of
  // those is to be put back, and LastFailure names them.
  bool Start();
  // One second: backups and swap checks when their periods are due. A swap
  // copy that cannot be written leaves the archive open.
  virtual void Tick();
  // Stops serving, saves and closes the archive; false (the archive left
  // open, LastFailure saying why) when the save failed. What the archive
  // holds then goes beside its file as "NAME (not saved).EXT" (KeptAs);
  // when even that fails the server listens again, to be stopped again once
  // it can save: acknowledged writes never end only in memory.
  bool Stop();
  // The file a failed Stop wrote the archive to; empty when none.
  const std::string& KeptAs() const { return keptAs_; }
  // Writes the backup copy when the archive file is there; false when it
  // could not be written.
  bool Backup();
  // Saves the archive; false when its file is not there or the save failed.
  bool Save();
  // Reads the settings file; true when the section was found and applied.
  bool GetSetting();
  // Why the last start, save, backup or swap copy (either way) failed, with
  // the system's reason; each failure is also logged ("#error") and written
  // to the console (a swap copy back that keeps failing, once per reason).
  // Empty until one fails.
  const std::string& LastFailure() const { return failure_; }
  // Writes the settings to the registry stand-in; the key "Code" encrypted
  // for the current user.
  void SaveSetting();
  // False without an archive; true when SwapTimer is 0; otherwise whether
  // the archive file exists.
  bool GetSwapOk();

  // Adds its settings file, its backup and swap files and the user's key
  // store to the server's own files.
  void OwnFiles(std::vector<std::string>& files, std::vector<std::string>& folders) const override;

  // The server's bounds as a section gives them: each under its key in the
  // key's unit, as the table of limits (kServerLimits) says; a key left out
  // keeps the default.
  static clsServerLimits ReadLimits(const qarnbase::clsStrings& settings);

 private:
  // The value of key in section list (first one wins); found tells whether
  // the key exists.
  static clsString Value(const qarnbase::clsStrings& list, const char* key);
  void Fail(const std::string& why);
  static std::string SaveFailure(TOrvanteArchive& archive);
  // Writes what archive holds beside its file after a failed stop save.
  bool KeepUnsaved(TOrvanteArchive& archive);
  static std::string OpenFailure(TOrvanteArchive& archive);
  // The first folder of the server's own files that lies in the data folder
  // or below it (resolved); empty when none does, or there is no data folder.
  std::string DataFolderHoldsOwnFiles() const;

  vcl::AnsiString iniSection_;
  std::string iniFile_;
  vcl::AnsiString backupFile_;
  int backupTimer_ = 0;
  int backupKeep_ = kDefaultBackupKeep;
  int swapTimer_ = 0;
  int ticks_ = 0;
  vcl::AnsiString swapFile_;
  qarnbase::clsCollection<qarnbase::clsStrings> sections_;
  std::string warning_;
  std::string failure_;
  std::string keptAs_;
  // Why the last copy of the swap file back over the archive failed; empty
  // when it has not failed since the last one that worked.
  std::string swapBackFailure_;
  // Why the last backup failed; empty when it has not failed since the
  // last one that worked.
  std::string backupFailure_;
};

// Encrypts text for the current user (libsodium secretbox with a key kept in
// the user's configuration folder, readable by the user alone) and returns it
// as hex; Unprotect reverses it. Empty on failure.
std::string ProtectForUser(const std::string& text);
std::string UnprotectForUser(const std::string& hex);

}  // namespace qsockets
