// Message boxes and input boxes. Every one goes through one dialog service,
// so tests (and a headless program) can answer them in advance; a window
// backend installs a service that shows real modal boxes. Results are the
// Win32 codes (IDOK ... IDNO) and the class library's modal results.
//
// GUI thread only.
#pragma once

#include <deque>
#include <vector>

#include "platform/vcl/controls.h"

namespace vcl {

// Win32 message box flags and results.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                   MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10,
                   MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                   MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
                   MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_APPLMODAL = 0x0,
                   MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
using TMsgDlgButtons = Set<TMsgDlgBtn>;

// One question put to the user.
struct TDialogRequest {
  enum Kind { kMessageBox, kMessageDlg, kInputBox } kind = kMessageBox;
  AnsiString caption;
  AnsiString text;
  // kMessageBox: the MB_ flags. kMessageDlg: the TMsgDlgType.
  unsigned flags = 0;
  // kMessageDlg: the buttons offered.
  TMsgDlgButtons buttons;
  // kInputBox: the value offered.
  AnsiString value;
};

struct TDialogAnswer {
  // IDOK ... IDNO, or a modal result.
  int result = IDOK;
  // kInputBox: the value typed.
  AnsiString value;
};

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  virtual TDialogAnswer Ask(const TDialogRequest& request) = 0;
};

// The service without a display: answers from a queue filled in advance and
// keeps every request. With the queue empty it answers as a user who
// dismisses the box would: Cancel when offered, else No, else Abort, else OK;
// an input box returns its offered value unchanged.
class TScriptedDialogs : public TDialogService {
 public:
  TDialogAnswer Ask(const TDialogRequest& request) override;
  void Answer(int result) { answers.push_back(TDialogAnswer{result, {}}); }
  void AnswerInput(const AnsiString& value, int result = IDOK) {
    answers.push_back(TDialogAnswer{result, value});
  }
  void Clear() {
    answers.clear();
    asked.clear();
  }

  std::deque<TDialogAnswer> answers;
  std::vector<TDialogRequest> asked;
};

// The service in use (a TScriptedDialogs until another is installed).
TDialogService& DialogService();
// The built-in scripted service, for tests.
TScriptedDialogs& ScriptedDialogs();
// Installs a service (nullptr puts the scripted one back). The caller keeps
// ownership.
void SetDialogService(TDialogService* service);

// Win32-style box: returns IDOK ... IDNO.
int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
// An OK box titled with the application's title.
void ShowMessage(const AnsiString& text);
// Returns the modal result of the button chosen.
int MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
// The value typed, or value when the box was cancelled.
AnsiString InputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& value);
// True with the value typed when confirmed; value unchanged otherwise.
bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value);

}  // namespace vcl
