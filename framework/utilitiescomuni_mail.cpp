// Utilitiescomuni: mail through the external mail program.
#include "framework/utilitiescomuni.h"
#include "platform/win/files.h"
#include "platform/win/shell.h"

const char* const kMailProgram = "qarnmail";

namespace {

// Every byte counts: a search that stops at a NUL would let a break after one
// through.
bool HasLineBreak(const clsString& text) {
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] == '\r' || text[i] == '\n') return true;
  return false;
}

}  // namespace

clsString MailCommandText(const clsString& to, const clsString& cc, const clsString& hiddenCc,
                          const clsString& subject, const clsString& body) {
  // The body becomes one line: CR LF pairs, and any lone CR or LF that would
  // otherwise start a line of its own in the command file, become "|".
  AnsiString flat =
      ReplaceAll(ReplaceAll(ReplaceAll(ClsStringToAnsi(body), "\r\n", "|"), "\r", "|"), "\n", "|");
  return clsString("command=send\r\nsilent=true\r\nsubject=") + subject +
         "\r\nbody=" + AnsiToClsString(flat) + "\r\nto=" + to + "\r\ncc=" + cc + "\r\nhidden_cc=" + hiddenCc +
         "\r\n";
}

bool SendMailWith(const clsString& mailer, const clsString& to, const clsString& cc,
                  const clsString& hiddenCc, const clsString& subject, const clsString& body) {
  if (!qarnbase::clsFile::Exists(mailer)) return false;
  // A line break in a header text would add a line of its own choosing to
  // the command file (another recipient, another command).
  if (HasLineBreak(to) || HasLineBreak(cc) || HasLineBreak(hiddenCc) || HasLineBreak(subject)) return false;
  clsString text = MailCommandText(to, cc, hiddenCc, subject, body);
  clsString file = TempFileName("qarn", "txt", /*unique=*/false);
  if (file.Length() == 0 || HasLineBreak(file) || file.Find('"') >= 0) return false;
  // New and private: the message is the user's, and no file planted under
  // the name beforehand is written through.
  if (!win::CreateNewFile(file.c_str(), text.c_str(), static_cast<size_t>(text.Length()), 0600)) return false;
  // The mail program is handed the path in the system's own form.
  clsString osForm = file.ToSlash();
  std::string path(osForm.c_str(), static_cast<size_t>(osForm.Length()));
  // The mail program has read the file once it has ended.
  return win::ShellExecute(mailer.c_str(), "\"" + path + "\"",
                           [path](int) { qarnbase::clsFile::Remove(clsString(path.c_str())); });
}

bool SendMail(const clsString& to, const clsString& cc, clsString hiddenCc, const clsString& subject,
              const clsString& body) {
  clsString mailer = AnsiToClsString(GetExePath() + kMailProgram);
  return SendMailWith(mailer, to, cc, hiddenCc, subject, body);
}
