// The input box as a modal form: the prompt, a one-line edit holding the offered value, OK and Cancel.
#include <algorithm>

#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/stdctrls.h"

namespace vcl::dialog_forms {

TDialogAnswer AskInput(const TDialogRequest& r) {
  // Wide enough for the prompt, which stays on one line.
  TCanvas measure;
  const int width = std::min(std::max(360, measure.TextWidth(r.text) + 2 * kMargin), Screen->Width());
  std::unique_ptr<TForm> form = NewForm(r.caption);
  auto* prompt = new TLabel(form.get());
  prompt->SetParent(form.get());
  prompt->SetCaption(r.text);
  prompt->SetBounds(kMargin, kMargin, prompt->Width(), prompt->Height());
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetMaxLength(255);
  edit->SetText(r.value);
  edit->SetBounds(kMargin, prompt->Top() + prompt->Height() + 6, width - 2 * kMargin, edit->Height());
  int top = edit->Top() + edit->Height() + 2 * kMargin;
  int cancelWidth = ButtonWidth("Annulla");
  int right = width - kMargin - cancelWidth;
  TButton* ok = AddButton(form.get(), "OK", mrOk, right - kGap - ButtonWidth("OK"), top);
  ok->SetDefault(true);
  AddButton(form.get(), "Annulla", mrCancel, right, top)->SetCancel(true);
  PlaceForm(*form, width, top + kButtonHeight + kMargin);
  form->SetActiveControl(edit);
  TDialogAnswer a;
  a.result = form->ShowModal() == mrOk ? IDOK : IDCANCEL;
  a.value = a.result == IDOK ? edit->Text() : r.value;
  return a;
}

}  // namespace vcl::dialog_forms
