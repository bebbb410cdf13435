// Mail messages stored in the archive's system tables.
#include "QarnBase/blob.h"
#include "QarnOrvante/archive/archive.h"

namespace orvante {

// Saves one mail as a row in ZSYSMAILS, then each readable attachment as a blob tied to that mail
// by a row in ZSYSMAILATT. The mail row comes first because its idMail keys the attachment rows.
// Attachments are best effort: one that fails is skipped and the mail's id is still returned,
// while 0 means the mail table could not be queried.
int clsArchivio::StoreMail(int userId, const clsString& to, const clsString& cc, const clsString& ccn,
                           const clsString& subject, const clsString& text, const clsString& attachments,
                           const clsString& extra, archivio_mailtypes type, int cryptCode,
                           const qarnbase::clsDateTime& today) {
  const int mails = SqlQuery(clsString("select * from ZSYSMAILS where idMail=0"), 0, clsString());
  if (mails < 0) return 0;
  SqlNewDataRow(mails, /*transient=*/false);
  const int idMail = SqlGetIntFieldByName(mails, clsString("idMail"), -1);
  SqlSetIntFieldByName(mails, clsString("idUser"), userId, -1);
  // Type stays 0 while the attachments are being added; the requested type is written only at the
  // end.
  SqlSetIntFieldByName(mails, clsString("Type"), 0, -1);
  SqlSetTextFieldByName(mails, clsString("Date"), today.GetDateText(), -1);
  const struct {
    const char* field;
    const clsString& value;
  } texts[] = {{"To", to}, {"CC", cc}, {"CCN", ccn}, {"Subject", subject}, {"Text", text}, {"Extra", extra}};
  for (const auto& t : texts) SqlSetTextFieldByName(mails, clsString(t.field), t.value, -1);

  clsString number;
  const int parts =
      SqlQuery(clsString("select * from ZSYSMAILATT where idMail=") + number.SetInt(idMail), 0, clsString());
  if (parts >= 0) {
    int pos = 0;
    // Only GetToken moves pos, so every continue below goes on to the next path, and the loop ends
    // once pos turns negative.
    while (pos >= 0) {
      const clsString path = attachments.GetToken('|', pos);
      if (path.IsEmpty()) continue;
      clsString bytes;
      // Missing and empty files are both dropped here, before any blob or link row exists.
      if (bytes.LoadFromFile(path) <= 0) continue;
      // The crypt code would only reach the descriptor: a new blob's row
      // has CryptCode 0, so the file holds the attachment's bytes as they
      // are.
      (void)cryptCode;
      qarnbase::clsOrvoBlob blob(bytes);
      blob.identifier = 0;
      blob.fileName = path;
      const int idBlob = SetBlob(&blob);
      // Without a blob id there is nothing to link, so no ZSYSMAILATT row is added.
      if (idBlob == 0) continue;
      if (SqlNewDataRow(parts, /*transient=*/false) < 0) continue;
      SqlSetIntFieldByName(parts, clsString("idMail"), idMail, -1);
      SqlSetIntFieldByName(parts, clsString("idBlob"), idBlob, -1);
    }
    SqlClose(parts);
  }
  // With mtNone the row keeps the 0 set earlier.
  if (type != mtNone) SqlSetIntFieldByName(mails, clsString("Type"), type, -1);
  SqlClose(mails);
  return idMail;
}

}  // namespace orvante
