// The dialog service, its scripted answers, the boxes and dialogs that ask it, and the checks of a file name
// chosen.
#include "platform/vcl/dialogs.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/text/text.h"
#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/language.h"

namespace vcl {

namespace {

// Turns each call for a box or dialog into a request, puts it to the service in use and copies the
// answer back only when it was IDOK, so a cancelled dialog leaves the caller's values as they
// were. The pointer here selects that service; while it is null the scripted one answers from its
// queue. File names pass through CheckFileChoice, which may itself raise a message box through the
// same service, so Ask must cope with being called again before it has returned.
TDialogService* installed = nullptr;

}  // namespace

int DismissResult(const TDialogRequest& r) {
  if (r.kind == TDialogRequest::kMessageDlg) {
    // The order of the table decides, not the order of the buttons: Yes, No and Cancel together
    // give mrCancel, Yes and No alone give mrNo. A set with none of the five, such as Yes alone,
    // falls through to mrCancel.
    static constexpr std::pair<TMsgDlgBtn, int> kOrder[] = {
        {mbCancel, mrCancel}, {mbNo, mrNo}, {mbAbort, mrAbort}, {mbOK, mrOk}, {mbIgnore, mrIgnore}};
    for (auto [b, result] : kOrder)
      if (r.buttons.Contains(b)) return result;
    return mrCancel;
  }
  // The low four bits hold the button set; icon and default button lie above them. MB_YESNO |
  // MB_ICONWARNING | MB_DEFBUTTON2 is 0x134, which masks to 4 and gives IDNO.
  switch (r.flags & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

namespace {

bool IsFileKind(TDialogRequest::Kind k) {
  return k == TDialogRequest::kOpenFile || k == TDialogRequest::kSaveFile;
}

std::string Slashes(const AnsiString& path) {
  std::string p = path.str();
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::filesystem::path Os(const std::string& path) { return std::filesystem::path(qarntext::OsPath(path)); }

// The pieces of a "a|b|c|d" filter: pair index (from 1) gives its patterns.
std::string FilterPatterns(const AnsiString& filter, int index) {
  std::string f = filter.str();
  size_t start = 0;
  // Pair n has its description at piece 2n - 1 and its patterns at piece 2n, so index 2 of
  // "A|*.a|B|*.b" stops at piece 4, "*.b". An index below 1 or past the last pair runs out of bars
  // and gives an empty string.
  for (int piece = 1;; ++piece) {
    size_t bar = f.find('|', start);
    std::string text = f.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (piece == 2 * index) return text;
    if (bar == std::string::npos) return std::string();
    start = bar + 1;
  }
}

// The extension of a pair that names exactly one, as "*.dat" does.
std::string SingleExtension(const AnsiString& filter, int index) {
  std::string patterns = FilterPatterns(filter, index);
  if (patterns.size() < 3 || patterns.compare(0, 2, "*.") != 0) return std::string();
  std::string ext = patterns.substr(2);
  // Turns away "*.*" and lists such as "*.dat;*.txt", whose remainder "dat;*.txt" still holds a
  // separator and a wildcard.
  if (ext.find_first_of("*?;") != std::string::npos) return std::string();
  return ext;
}

}  // namespace

TDialogAnswer TScriptedDialogs::Ask(const TDialogRequest& request) {
  asked.push_back(request);
  while (!answers.empty()) {
    TDialogAnswer a = answers.front();
    // The answer is copied and taken off before the check, because a box raised by the check takes
    // the next one from this same queue. With a.dat, IDNO, b.dat queued and a.dat existing, an
    // overwrite prompt uses up IDNO and the loop goes on to b.dat.
    answers.pop_front();
    if (!IsFileKind(request.kind) || a.result != IDOK) return a;
    // A file name goes through the checks a typed one meets; one refused
    // (or a question answered No) leaves the dialog open for the next.
    int index = a.filterIndex > 0 ? a.filterIndex : request.filterIndex;
    if (CheckFileChoice(request, StartFolder(request), index, a.value)) return a;
  }
  TDialogAnswer a;
  a.result = request.kind == TDialogRequest::kMessageBox || request.kind == TDialogRequest::kMessageDlg
                 ? DismissResult(request)
                 : IDCANCEL;
  a.value = request.value;
  return a;
}

TScriptedDialogs& ScriptedDialogs() {
  // Allocated once and never deleted, so it can still be asked while other statics are destroyed
  // at exit.
  static auto* scripted = new TScriptedDialogs;
  return *scripted;
}

TDialogService& DialogService() { return installed ? *installed : ScriptedDialogs(); }

// Only the pointer is kept: a service must be replaced, or reset with nullptr, before it is
// destroyed.
void SetDialogService(TDialogService* service) { installed = service; }

int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  TDialogRequest r;
  r.kind = TDialogRequest::kMessageBox;
  r.caption = caption;
  // Every box a person reads comes this way: the reasons it passes on are
  // given in the program's language here.
  r.text = SaidText(text.str());
  r.flags = flags;
  return DialogService().Ask(r).result;
}

bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) {
  TDialogRequest r;
  r.kind = TDialogRequest::kInputBox;
  r.caption = caption;
  r.text = prompt;
  r.value = value;
  TDialogAnswer a = DialogService().Ask(r);
  if (a.result != IDOK) return false;
  value = a.value;
  return true;
}

AnsiString InputBox(const AnsiString& caption, const AnsiString& prompt, const AnsiString& value) {
  AnsiString v = value;
  InputQuery(caption, prompt, v);
  return v;
}

}  // namespace vcl

namespace vcl {

AnsiString StartFolder(const TDialogRequest& request) {
  if (!request.initialDir.IsEmpty()) return AnsiString(Slashes(request.initialDir));
  std::string offered = Slashes(request.value);
  size_t slash = offered.rfind('/');
  // "/dati/a.txt" gives "/dati"; for "/a.txt" the slash is at 0 and the root itself is kept
  // instead of an empty string.
  if (slash != std::string::npos) return AnsiString(slash == 0 ? std::string("/") : offered.substr(0, slash));
  std::error_code ec;
  std::string here = std::filesystem::current_path(ec).string();
  return AnsiString(qarntext::Utf8ToCp1252(here));
}

// Works on a copy and writes path only at the end, so a refused name leaves it untouched. The
// extension is settled before the options are checked, so existence is tested on the name that
// will be returned.
bool CheckFileChoice(const TDialogRequest& request, const AnsiString& folder, int filterIndex,
                     AnsiString& path) {
  std::string p = Slashes(path);
  if (p.empty()) return false;
  if (p[0] != '/') {
    std::string f = Slashes(folder);
    p = f + (f.empty() || f.back() == '/' ? "" : "/") + p;
  }
  std::string name = p.substr(p.rfind('/') + 1);
  std::error_code ec;
  // A folder is no file: the dialog shows it instead.
  if (name.empty() || std::filesystem::is_directory(Os(p), ec)) return false;
  // A dot only at the start does not count as an extension: with the pair "*.dat", both "conti"
  // and ".conti" gain ".dat", while "conti.txt" stays.
  if (name.rfind('.') == std::string::npos || name.rfind('.') == 0) {
    std::string ext = SingleExtension(request.filter, filterIndex);
    if (ext.empty()) ext = request.defaultExt.str();
    if (!ext.empty()) p += "." + ext;
  }
  std::filesystem::path os = Os(p);
  // Asked again because the added extension may have turned the name into that of an existing
  // folder.
  if (std::filesystem::is_directory(os, ec)) return false;
  AnsiString title = request.caption;
  if (title.IsEmpty())
    title = PlatformText(request.kind == TDialogRequest::kSaveFile ? "Salva con nome" : "Apri");
  // The minimum of 1 keeps "/" as the parent of "/a.txt".
  std::string parent = p.substr(0, std::max<size_t>(p.rfind('/'), 1));
  if (request.options.Contains(ofPathMustExist) && !std::filesystem::is_directory(Os(parent), ec)) {
    MessageBox(AnsiString(p) + "\n" +
                   PlatformText("Percorso non trovato.\nVerificare che il percorso sia corretto."),
               title, MB_OK | MB_ICONWARNING);
    return false;
  }
  bool exists = std::filesystem::exists(os, ec);
  if (request.kind == TDialogRequest::kOpenFile && request.options.Contains(ofFileMustExist) && !exists) {
    MessageBox(AnsiString(p) + "\n" +
                   PlatformText("File non trovato.\nVerificare che il nome del file sia corretto."),
               title, MB_OK | MB_ICONWARNING);
    return false;
  }
  // The question comes last in the condition, so it is put only for an existing file about to be
  // saved over; an answer other than IDYES refuses the name.
  if (request.kind == TDialogRequest::kSaveFile && request.options.Contains(ofOverwritePrompt) && exists &&
      MessageBox(AnsiString(p) + PlatformText(" esiste gi\xE0.\nSostituirlo?"), title,
                 MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return false;
  path = AnsiString(p);
  return true;
}

bool SelectDirectory(const AnsiString& caption, const AnsiString& root, AnsiString& directory) {
  TDialogRequest r;
  r.kind = TDialogRequest::kFolder;
  r.text = caption;
  r.value = directory;
  r.initialDir = root;
  TDialogAnswer a = DialogService().Ask(r);
  if (a.result != IDOK) return false;
  // Final slashes are then stripped down to one character, so "/dati/" becomes "/dati" but the
  // root "/" survives.
  std::string chosen = Slashes(a.value);
  while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
  directory = AnsiString(chosen);
  return true;
}

bool TOpenDialog::Execute() { return Run(TDialogRequest::kOpenFile); }

bool TSaveDialog::Execute() { return Run(TDialogRequest::kSaveFile); }

bool TOpenDialog::Run(TDialogRequest::Kind kind) {
  TDialogRequest r;
  r.kind = kind;
  r.caption = title_;
  r.value = file_name_;
  r.filter = filter_;
  r.filterIndex = filter_index_;
  r.defaultExt = default_ext_;
  r.initialDir = initial_dir_;
  r.options = options_;
  TDialogAnswer a = DialogService().Ask(r);
  if (a.result != IDOK) return false;
  file_name_ = a.value;
  // 0 means the answer named no pair, and the current one stays.
  if (a.filterIndex > 0) filter_index_ = a.filterIndex;
  files_.Clear();
  files_.Add(file_name_);
  return true;
}

TFontDialog::TFontDialog(TComponent* owner) : TComponent(owner), font_(new TFont) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
  TDialogRequest r;
  r.kind = TDialogRequest::kFont;
  r.caption = PlatformText("Carattere");
  r.value = font_->Name();
  r.fontSize = font_->Size();
  r.fontStyle = font_->Style();
  TDialogAnswer a = DialogService().Ask(r);
  if (a.result != IDOK) return false;
  if (!a.value.IsEmpty()) font_->SetName(a.value);
  if (a.fontSize > 0) font_->SetSize(a.fontSize);
  // Unlike name and size, the style has no value for "unchanged": an answer with an empty set
  // clears bold and the rest.
  font_->SetStyle(a.fontStyle);
  return true;
}

}  // namespace vcl
