// Message boxes, input boxes and the open, save, folder and font dialogs.
// Every one goes through one dialog service, so tests (and a program
// without a display) can answer them in advance; on a display the
// program's Application->Initialize() installs the service that shows them
// as modal forms of the layer (dialog_forms.h). Results are the Win32
// codes (IDOK ... IDNO) and the class library's modal results.
//
// File names are library paths, with '\' or '/' between folders, in
// Windows-1252; the names the dialogs give back use '/'.
//
// GUI thread only.
#pragma once

#include <deque>
#include <memory>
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

// What the file dialogs are asked to check and show. Only these have an
// effect: ofOverwritePrompt (a save dialog asks before it names an existing
// file), ofPathMustExist (the folder must exist), ofFileMustExist (an open
// dialog's file must exist); the others are kept for the forms that set
// them.
enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing
};
using TOpenOptions = Set<TOpenOption>;

// One question put to the user.
struct TDialogRequest {
  enum Kind { kMessageBox, kMessageDlg, kInputBox, kOpenFile, kSaveFile, kFolder, kFont } kind = kMessageBox;
  // The title.
  AnsiString caption;
  // The message, or the prompt of an input box or a folder dialog.
  AnsiString text;
  // kMessageBox: the MB_ flags. kMessageDlg: the TMsgDlgType.
  unsigned flags = 0;
  // kMessageDlg: the buttons offered.
  TMsgDlgButtons buttons = {};
  // kInputBox: the value offered. kOpenFile, kSaveFile: the file name
  // offered. kFolder: the folder offered. kFont: the font's name.
  AnsiString value;
  // File dialogs: pairs of a description and its patterns, all joined by
  // '|' ("Testo (*.txt)|*.txt|Tutti i file (*.*)|*.*"); patterns of one
  // pair are joined by ';'.
  AnsiString filter;
  // The pair chosen, from 1.
  int filterIndex = 1;
  // Added to a name typed without an extension when the chosen pair has
  // no single extension of its own; without '.'.
  AnsiString defaultExt;
  // The folder shown first (else the offered file's folder, else the
  // current one). kFolder: the root the choice stays below (empty: none).
  AnsiString initialDir;
  TOpenOptions options = {};
  // kFont: the size in points and the style.
  int fontSize = 0;
  TFontStyles fontStyle = {};
};

struct TDialogAnswer {
  // IDOK ... IDNO, or a modal result.
  int result = IDOK;
  // kInputBox: the value typed. File and folder dialogs: the name chosen.
  // kFont: the font's name.
  AnsiString value;
  // File dialogs: the filter pair chosen (0: the one offered).
  int filterIndex = 0;
  // kFont: the size in points and the style.
  int fontSize = 0;
  TFontStyles fontStyle = {};
};

class TDialogService {
 public:
  virtual ~TDialogService() = default;
  virtual TDialogAnswer Ask(const TDialogRequest& request) = 0;
};

// The service without a display: answers from a queue filled in advance and
// keeps every request. With the queue empty it answers as a user who
// dismisses the box would: Cancel when offered, else No, else Abort, else OK;
// an input box returns its offered value unchanged; the other dialogs are
// cancelled. A file name answered goes through CheckFileChoice as one
// typed would; when that refuses it (a file not to be replaced, say), the
// next answer in the queue is taken instead.
class TScriptedDialogs : public TDialogService {
 public:
  TDialogAnswer Ask(const TDialogRequest& request) override;
  void Answer(int result) { AnswerInput(AnsiString(), result); }
  void AnswerInput(const AnsiString& value, int result = IDOK) {
    TDialogAnswer a;
    a.result = result;
    a.value = value;
    answers.push_back(a);
  }
  // A file or folder chosen (filterIndex 0: the filter offered).
  void AnswerFile(const AnsiString& path, int filterIndex = 0) {
    AnswerInput(path);
    answers.back().filterIndex = filterIndex;
  }
  void AnswerFont(const AnsiString& name, int size, TFontStyles style) {
    AnswerInput(name);
    answers.back().fontSize = size;
    answers.back().fontStyle = style;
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
// Installs the service that shows the questions as modal forms
// (dialog_forms.h) when the backend shows windows; without a display the
// scripted service stays. Application->Initialize() calls it.
void UseFormDialogs();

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

// Lets the user choose a folder, below root when root is not empty; the
// prompt is caption. True with the folder (no final '/') in directory when
// confirmed; directory unchanged otherwise.
bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory);

// Completes and checks a name typed into (or answered for) a file dialog:
// a relative name is taken in folder; a name without an extension gets the
// single extension of filter pair filterIndex ("*.dat"), else defaultExt;
// then the options are checked, the user told what is wrong, and for
// ofOverwritePrompt asked whether to replace the file (No is the default).
// True with the full name in path when the name is to be taken.
bool CheckFileChoice(const TDialogRequest& request, const AnsiString& folder, int filterIndex,
                     AnsiString& path);
// The folder a file dialog starts in: initialDir, else the offered file's
// folder, else the current folder; with '/' between folders.
AnsiString StartFolder(const TDialogRequest& request);

// The open dialog: shown by Execute through the dialog service.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

  // Shows the dialog; true with FileName (and FilterIndex) set when the
  // user chose a file.
  virtual bool Execute();

  const AnsiString& FileName() const { return file_name_; }
  void SetFileName(const AnsiString& v) { file_name_ = v; }
  const AnsiString& Filter() const { return filter_; }
  void SetFilter(const AnsiString& v) { filter_ = v; }
  // From 1.
  int FilterIndex() const { return filter_index_; }
  void SetFilterIndex(int v) { filter_index_ = v; }
  // Without '.'.
  const AnsiString& DefaultExt() const { return default_ext_; }
  void SetDefaultExt(const AnsiString& v) { default_ext_ = v; }
  const AnsiString& InitialDir() const { return initial_dir_; }
  void SetInitialDir(const AnsiString& v) { initial_dir_ = v; }
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& v) { title_ = v; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions v) { options_ = v; }
  // The names chosen: FileName alone.
  TStrings* Files() { return &files_; }

 protected:
  bool Run(TDialogRequest::Kind kind);

 private:
  AnsiString file_name_, filter_, default_ext_, initial_dir_, title_;
  int filter_index_ = 1;
  TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
  TStringList files_;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
  bool Execute() override;
};

// The font dialog: starts with Font and, when the user confirms, sets its
// name, size and style.
class TFontDialog : public TComponent {
 public:
  explicit TFontDialog(TComponent* owner);
  ~TFontDialog() override;
  bool Execute();
  TFont* Font() const { return font_.get(); }
  void SetFont(const TFont* f) {
    if (f) font_->Assign(*f);
  }

 private:
  std::unique_ptr<TFont> font_;
};

}  // namespace vcl
