// Utilitiescomuni: the free functions the whole program shares. The bridge
// between clsString and AnsiString, message boxes, the wait-cursor stack,
// shell starts, class-name tests, text helpers, date texts, whole-file
// reading and writing, temporary names, the folder walk, settings strings,
// the version text, mail through the external mail program and the privacy
// notice.
//
// Positions in AnsiString texts are 1-based. Date-time values are the class
// library's TDateTime doubles (days since 30 December 1899; 0 = no date).
//
// GUI thread only: the message boxes, the cursor and the message processing
// use the application and screen objects, and the wait-cursor stack has no
// lock.
#pragma once

#include "QarnBase/collection.h"
#include "QarnBase/file.h"
#include "QarnBase/string.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/system.h"
#include "platform/win/registry.h"
#include "platform/win/window.h"

using qarnbase::clsString;
using vcl::AnsiString;

// ---- clsString <-> AnsiString ----
// Both copy up to the first NUL byte: bytes after an embedded NUL are lost.
clsString AnsiToClsString(const AnsiString& text);
AnsiString ClsStringToAnsi(const clsString& text);

// ---- Message boxes ----
// Shows text titled with title, or with the application's title when title
// is empty; style = flags, plus MB_DEFBUTTON2 when defaultSecond. Returns the
// id of the button pressed (IDYES is 6).
int AppMessageBox(const AnsiString& text, bool defaultSecond, int flags, const AnsiString& title);
// One OK button with the warning, information or error icon (the error
// icon for what failed).
int WarningBox(const AnsiString& text, const AnsiString& title = AnsiString());
int InfoBox(const AnsiString& text, const AnsiString& title = AnsiString());
int ErrorBox(const AnsiString& text, const AnsiString& title = AnsiString());

// ---- The wait cursor ----
// Push saves the screen's cursor and shows the hourglass; Pop puts the last
// saved one back (the default cursor when none is saved); Clear forgets
// every saved cursor and shows the default one. Each then lets the
// application process its pending messages. None of them ever raises.
void PushMouseWait();
void PopMouseWait();
void ClearMouseWait();
// The number of saved cursors (for tests and diagnostics).
int MouseWaitDepth();
// The hourglass for the life of a scope: PushMouseWait, then PopMouseWait.
class clsMouseWait {
 public:
  clsMouseWait() { PushMouseWait(); }
  ~clsMouseWait() { PopMouseWait(); }
  clsMouseWait(const clsMouseWait&) = delete;
  clsMouseWait& operator=(const clsMouseWait&) = delete;
};

// ---- Shell and windows ----
// Starts file (a program, a document or a web address) with parameters;
// never through a shell, never waits, reports nothing.
void ShellOpen(const AnsiString& file, const AnsiString& parameters);
// True when the object's class or one of its ancestors has the name
// (compared case-sensitively); false for a null object.
bool IsKindOfClass(const AnsiString& className, const vcl::TObject* object);
// Sets Enabled of every direct child control of parent.
void EnableChildControls(vcl::TWinControl* parent, bool enabled);
// Sets or clears WS_EX_RIGHT in the window's extended style.
void SetRightAligned(win::HWND window, bool right);

// ---- Text helpers (case-sensitive) ----
// Every occurrence of pattern replaced, scanning left to right; replacements
// are never searched again. An empty pattern leaves the text unchanged.
AnsiString ReplaceAll(const AnsiString& text, const AnsiString& pattern, const AnsiString& replacement);
// The first n characters; empty for n <= 0.
AnsiString LeftText(const AnsiString& text, int n);
// From 1-based position from to the end; empty when from <= 0 or past the end.
AnsiString TextFrom(const AnsiString& text, int from);
// The token from 1-based position up to the next separator; position moves
// behind the separator, or becomes 0 after the last token. Position <= 0
// gives an empty token and stays. A trailing separator yields one final
// empty token.
AnsiString NextToken(const AnsiString& text, const AnsiString& separator, int& position);
// The text before the first ch; the whole text when ch does not occur.
AnsiString TextBefore(const AnsiString& text, char ch);
// The text after the last ch; the whole text when ch does not occur; empty
// when ch is the last character.
AnsiString TextAfterLast(const AnsiString& text, char ch);

// ---- Dates ----
// 1 January 1901, 00:00: dates before it are no dates for DateToText.
double DateFloor();
// "dd/mm/yyyy" with the user's date separator; empty for 0 and, with
// checkFloor, for dates before DateFloor().
AnsiString DateToText(const double& date, bool checkFloor);
// "yyyymmddhhnnss"; empty for 0.
AnsiString DateTimeToStamp(const double& date);
// Reads "d/m/y h:n:s:z" ('.' may stand for ':', '-' for '/'; a two-digit
// year is 20yy). 0 when the day, month or year is 0 or missing; raises
// vcl::EConvertError for an impossible date or time.
double TextToDateTime(const clsString& text);

// ---- Files and folders ----
// The whole file in a buffer the caller frees with free(); at least three
// zero bytes follow the content, so it is also a C string. size = bytes
// read. Null (size 0) when the file cannot be read.
char* ReadWholeFile(const AnsiString& path, int& size);
// True when data is not null and the file holds exactly those size bytes.
bool FileEquals(const char* data, int size, const AnsiString& path);
// Writes count bytes of buffer as the whole file (nothing when buffer is
// null), through a temporary file renamed into place. With createFolders a
// missing folder path is made and the write tried once more. Never raises.
bool WriteBufferToFile(const AnsiString& fileName, const char* buffer, int count, bool createFolders);
// Copies source to target; skipIfSame writes nothing when target already
// holds the same bytes; verify reads the target back and compares it.
bool FileCopy(const AnsiString& source, const AnsiString& target, bool verify, bool createFolders,
              bool skipIfSame);
// The folder of the program file, ending with "\".
AnsiString GetExePath();
// The environment variable's value; empty when absent or 260 characters or
// longer. APPDATA falls back to the user's data folder.
clsString GetEnvVar(const char* name);
// folder + "\" + name with exactly one separator, '/' turned into '\'.
AnsiString JoinPath(const AnsiString& folder, const AnsiString& name);
// A path as shown to a person: '/' between its parts, whatever form the
// program keeps it in.
AnsiString ShownPath(const AnsiString& path);
// The time in units of 8.64 s in base 26 (at least 8 digits) followed by a
// random number in base 26 (at least 6 digits).
clsString TimeToken();
// The private temporary folder without trailing separator; with unique, a
// new folder inside it named by TimeToken(). Empty when it cannot be had.
clsString TempPath(bool unique);
// TempPath(unique) + "\" + (prefix + ".") + clsString::UniqueFileName(ext).
// Nothing is created at that name.
clsString TempFileName(const char* prefix, const char* extension, bool unique);

// Called for every candidate file and sub-folder of WalkFolder; false skips
// it; *stop = true ends the walk of the folder being walked.
using WalkFolderFilter = bool (*)(const char* path, bool isFolder, bool* stop, void* userData);
// Lists folder's files matching mask into list (key = namePrefix joined with
// the name; item = a clsFile carrying the entry's time, size and attributes),
// copying each to target (unless empty; pattern/replacement change the
// destination), deleting it after with deleteAfter, walking sub-folders with
// recurse (into target itself with flat; linked folders too, but never one
// that leads back to a folder on the way down or above folder, which would
// walk for ever or walk folder again).
// Returns the list's count; 0 and an emptied list when anything fails.
int WalkFolder(const AnsiString& folder, const AnsiString& namePrefix, const AnsiString& mask,
               const AnsiString& target, bool recurse, qarnbase::clsCollection<qarnbase::clsFile>* list,
               const AnsiString& pattern, const AnsiString& replacement, WalkFolderFilter filter,
               void* userData, bool deleteAfter, bool flat, bool skipUnchanged);

// ---- Settings ----
// The value name of key under root; defaultValue when the key or value is
// missing or anything fails. Never raises.
clsString ReadRegistryString(const char* key, const char* name, const char* defaultValue,
                             win::HKEY root = win::HKEY_CURRENT_USER);
// Writes value under key (made when missing); nothing when the key cannot be
// opened; errors of the store reach the caller as win::ERegistryException.
void WriteRegistryString(const char* key, const char* name, const clsString& value,
                         win::HKEY root = win::HKEY_CURRENT_USER);

// ---- Version ----
// The named string of the program's version block; "__uncknown__" when the
// block has no translation.
AnsiString GetVersionValue(const char* name);
// "FileVersion"; without full only its first and last parts ("2.0.0.117"
// gives "2.117").
AnsiString GetVersionText(bool full);
// TextBefore(version, '.') + "." + TextAfterLast(version, '.').
AnsiString ShortVersionText(const AnsiString& version);

// ---- Mail and notices ----
// The mail program's file name in the program's folder.
extern const char* const kMailProgram;
// Hands the message to the mail program (GetExePath() + kMailProgram) in a
// command file. False when the program is missing, a header text holds CR or
// LF (it would add lines to the command file), or the file cannot be made.
bool SendMail(const clsString& to, const clsString& cc, clsString hiddenCc, const clsString& subject,
              const clsString& body);
// The same with the mail program given (tests start a stand-in).
bool SendMailWith(const clsString& mailer, const clsString& to, const clsString& cc,
                  const clsString& hiddenCc, const clsString& subject, const clsString& body);
// The command text SendMail writes.
clsString MailCommandText(const clsString& to, const clsString& cc, const clsString& hiddenCc,
                          const clsString& subject, const clsString& body);
// The privacy and liability notice, Windows-1252, lines ended by LF.
AnsiString PrivacyNoticeText();
