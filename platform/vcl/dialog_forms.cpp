// The drawn dialog service: each kind of question to its modal form, and its installation on a display.
#include "platform/vcl/dialog_forms.h"

#include <cstring>

namespace vcl {

namespace {

class TFormDialogs : public TDialogService {
 public:
  TDialogAnswer Ask(const TDialogRequest& request) override {
    switch (request.kind) {
      case TDialogRequest::kMessageBox:
      case TDialogRequest::kMessageDlg: return dialog_forms::AskMessage(request);
      case TDialogRequest::kInputBox: return dialog_forms::AskInput(request);
      case TDialogRequest::kOpenFile:
      case TDialogRequest::kSaveFile:
      case TDialogRequest::kFolder: return dialog_forms::AskFile(request);
      case TDialogRequest::kFont: return dialog_forms::AskFont(request);
    }
    return TDialogAnswer{};
  }
};

}  // namespace

TDialogService& FormDialogs() {
  static auto* service = new TFormDialogs;
  return *service;
}

void UseFormDialogs() {
  if (std::strcmp(Backend().Name(), "headless") != 0) SetDialogService(&FormDialogs());
}

}  // namespace vcl
