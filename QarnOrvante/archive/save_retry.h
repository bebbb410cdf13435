// clsArchiveSaver: the saving policy of the archive component around the
// engine's file operations.
//
// A save is tried up to three times; a full save may be verified by reading
// the written file back before it replaces the target; a written file that
// reads back damaged is kept under "<path>.<attempt>.bad" (the target stays
// as it was) and, on request, the bad-archive notice is mailed. The component owns one saver and keeps its
// settings (the public members below) in step with its own properties.
//
// Not thread-safe: the component's callers serialise access.
#pragma once

#include <functional>

#include "QarnBase/string.h"
#include "QarnOrvante/archive/archive.h"

namespace orvante {

class clsArchiveSaver {
 public:
  // The attempts of SaveAs.
  static constexpr int kAttempts = 3;

  // The mail routine of the application (recipients, copy, hidden copy,
  // subject, body); its result is not looked at. Unset: no mail is sent.
  using MailFunction = std::function<bool(const clsString& to, const clsString& cc, const clsString& hiddenCc,
                                          const clsString& subject, const clsString& body)>;
  // Told of each attempt of SaveAs that failed: its number (from 1), the
  // number of attempts there are, and why it failed (the engine's
  // GetSaveFailure). Unset: nothing is told.
  using AttemptFunction = std::function<void(int attempt, int attempts, const clsString& why)>;

  // Saves archive to path (its own path when empty) with the settings
  // below, up to three attempts: an attempt fails when the engine refuses or,
  // for a full save (neither flag set) with VerifyOnSave, when the written
  // file does not read back the same. A failed attempt leaves the file at
  // path as it was; a written file that read back damaged is kept under its
  // bad-file name instead of replacing it, and the notice mailed when
  // NotifyBadArchive and NotifyMail are set. The engine's GetSaveFailure
  // says why the last attempt failed. On success Archive takes path (when
  // not empty). Any exception ends the save at once with false.
  bool SaveAs(clsArchivio& archive, const clsString& path, bool structureMode, bool changesOnly);
  // SaveAs to Archive, a full save unless changesOnly.
  bool Save(clsArchivio& archive, bool changesOnly) {
    return SaveAs(archive, Archive, /*structureMode=*/false, changesOnly);
  }
  // Writes the archive (only the listed tables when tables is not empty) to
  // path once, leaving the archive bound to its own file; no retry, no
  // verification, no file moved aside. The engine's result; false on an
  // exception.
  bool ExportArchive(clsArchivio& archive, const clsString& path, const clsString& tables);
  // The autosave: when connected, AutoSave is on and the archive is
  // modified, saves it to Archive once; the engine's result, else false.
  // Engine exceptions pass to the caller.
  bool TestForSave(clsArchivio& archive, bool connected);

  // path + "." + attempt + ".bad".
  static clsString BadFileName(const clsString& path, int attempt);
  // body with every "#ARCHIVE#" (any letter case) replaced by badFile.
  static clsString NoticeBody(const clsString& body, const clsString& badFile);

  // ----- Settings (the component's properties) -----
  clsString Archive;
  int Key = 0;
  int UserRelease = 0;
  bool BackupOnSaving = false;
  bool AutoSave = false;
  bool VerifyOnSave = false;
  // otNotifyBadArchive of the component's options.
  bool NotifyBadArchive = false;
  clsString NotifyMail;
  clsString NotifySubject;
  clsString NotifyCC;
  clsString NotifyHiddenCC;
  clsString NotifyBody;
  MailFunction SendMail;
  AttemptFunction OnAttemptFailed;
};

}  // namespace orvante
