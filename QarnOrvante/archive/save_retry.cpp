// Saving with retries, verification and the bad-archive notice.
#include "QarnOrvante/archive/save_retry.h"

#include <exception>

namespace orvante {

clsString clsArchiveSaver::BadFileName(const clsString& path, int attempt) {
  return path + "." + attempt + ".bad";
}

clsString clsArchiveSaver::NoticeBody(const clsString& body, const clsString& badFile) {
  clsString text = body;
  text.ReplaceInPlace(clsString("#ARCHIVE#"), badFile, /*firstOnly=*/false, /*matchCase=*/false,
                      /*wordStart=*/false);
  return text;
}

bool clsArchiveSaver::SaveAs(clsArchivio& archive, const clsString& path, bool structureMode,
                             bool changesOnly) {
  try {
    const clsString target = path.IsEmpty() ? archive.GetFilePath() : path;
    bool saved = false;
    for (int attempt = 0; attempt < kAttempts && !saved; ++attempt) {
      // The written file is read back before it replaces the target: a
      // failed attempt, damaged or refused, leaves the target as it was.
      clsArchivio::clsSaveCheck check;
      check.verify = VerifyOnSave && !structureMode && !changesOnly;
      check.badFile = BadFileName(target, attempt);
      saved = archive.SaveAs(path, UserRelease, Key, BackupOnSaving, structureMode, changesOnly, clsString(),
                             &check);
      if (!saved && check.damaged && NotifyBadArchive && !NotifyMail.IsEmpty() && SendMail)
        SendMail(NotifyMail, NotifyCC, NotifyHiddenCC, NotifySubject, NoticeBody(NotifyBody, check.badFile));
      // A failure the next attempt mends would otherwise leave no trace.
      if (!saved && OnAttemptFailed) OnAttemptFailed(attempt + 1, kAttempts, archive.GetSaveFailure());
    }
    if (saved && !path.IsEmpty()) Archive = path;
    return saved;
  } catch (const std::exception&) {
    return false;
  }
}

bool clsArchiveSaver::ExportArchive(clsArchivio& archive, const clsString& path, const clsString& tables) {
  // A copy: the archive stays its own file's owner, so that its next save
  // still replaces that file (a save as would hand both to the copy).
  return archive.SaveCopy(path, UserRelease, Key, BackupOnSaving, /*changesOnly=*/false, tables);
}

bool clsArchiveSaver::TestForSave(clsArchivio& archive, bool connected) {
  if (!connected || !AutoSave || !archive.GetModified()) return false;
  return archive.SaveAs(Archive, UserRelease, Key, BackupOnSaving, /*structureMode=*/false,
                        /*changesOnly=*/false, clsString());
}

}  // namespace orvante
