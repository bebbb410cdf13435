// Saving with retries, verification and the bad-archive notice.
#include "QarnOrvante/archive/save_retry.h"

#include <exception>

#include "QarnBase/file.h"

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
    // The file that failed is the one at the target: moving the archive's
    // own file aside when another path was asked for would take a good file
    // away and leave the archive bound to nothing.
    const clsString target = path.IsEmpty() ? archive.GetFilePath() : path;
    bool saved = false;
    for (int attempt = 0; attempt < kAttempts && !saved; ++attempt) {
      saved = archive.SaveAs(path, UserRelease, Key, BackupOnSaving, structureMode, changesOnly, clsString());
      if (saved && !structureMode && !changesOnly && VerifyOnSave)
        saved = archive.VerifySave(target, Key) == 0;
      if (saved) break;
      const clsString badFile = BadFileName(target, attempt);
      qarnbase::clsFile::Rename(target, badFile);
      if (NotifyBadArchive && !NotifyMail.IsEmpty() && SendMail)
        SendMail(NotifyMail, NotifyCC, NotifyHiddenCC, NotifySubject, NoticeBody(NotifyBody, badFile));
    }
    if (saved && !path.IsEmpty()) Archive = path;
    return saved;
  } catch (const std::exception&) {
    return false;
  }
}

bool clsArchiveSaver::ExportArchive(clsArchivio& archive, const clsString& path, const clsString& tables) {
  const clsString own = archive.GetFilePath();
  bool saved = false;
  try {
    saved = archive.SaveAs(path, UserRelease, Key, BackupOnSaving, /*structureMode=*/false,
                           /*changesOnly=*/false, tables);
  } catch (const std::exception&) {
    saved = false;
  }
  archive.SetFilePath(own);
  return saved;
}

bool clsArchiveSaver::TestForSave(clsArchivio& archive, bool connected) {
  if (!connected || !AutoSave || !archive.GetModified()) return false;
  return archive.SaveAs(Archive, UserRelease, Key, BackupOnSaving, /*structureMode=*/false,
                        /*changesOnly=*/false, clsString());
}

}  // namespace orvante
