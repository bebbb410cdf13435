// The dialog service, its scripted answers, and the boxes that ask it.
#include "platform/vcl/dialogs.h"

namespace vcl {

namespace {

TDialogService* installed = nullptr;

// The answer of a user who dismisses the box without choosing.
int DismissResult(const TDialogRequest& r) {
  if (r.kind == TDialogRequest::kMessageDlg) {
    static constexpr std::pair<TMsgDlgBtn, int> kOrder[] = {
        {mbCancel, mrCancel}, {mbNo, mrNo}, {mbAbort, mrAbort}, {mbOK, mrOk}, {mbIgnore, mrIgnore}};
    for (auto [b, result] : kOrder)
      if (r.buttons.Contains(b)) return result;
    return mrCancel;
  }
  switch (r.flags & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}

}  // namespace

TDialogAnswer TScriptedDialogs::Ask(const TDialogRequest& request) {
  asked.push_back(request);
  if (!answers.empty()) {
    TDialogAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  TDialogAnswer a;
  a.result = request.kind == TDialogRequest::kInputBox ? IDCANCEL : DismissResult(request);
  a.value = request.value;
  return a;
}

TScriptedDialogs& ScriptedDialogs() {
  static auto* scripted = new TScriptedDialogs;
  return *scripted;
}

TDialogService& DialogService() { return installed ? *installed : ScriptedDialogs(); }

void SetDialogService(TDialogService* service) { installed = service; }

int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags) {
  TDialogRequest r;
  r.kind = TDialogRequest::kMessageBox;
  r.caption = caption;
  r.text = text;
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
