// The dialog service of a program with a display: every question (message
// boxes, input boxes, the open, save, folder and font dialogs) becomes a
// modal form of the layer, drawn by it and answered with the mouse or with
// the keyboard alone (Tab between the fields, Enter for the default button,
// Esc to cancel, the buttons' accelerators). Application->Initialize()
// installs it when the backend shows windows (UseFormDialogs).
//
// GUI thread only.
#pragma once

#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

namespace vcl {

// The drawn service.
TDialogService& FormDialogs();

// The answer of a person who dismisses a message box without choosing (Esc,
// or the window's close), as the drawn boxes and the scripted service give
// it: Cancel when offered, else No, else Abort, else OK.
int DismissResult(const TDialogRequest& request);

// The pieces the dialog forms are made of, one file per kind of question.
namespace dialog_forms {

// Margins and buttons of every dialog form.
constexpr int kMargin = 12;
constexpr int kGap = 8;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;

// A dialog form with that title. The caller owns it.
std::unique_ptr<TForm> NewForm(const AnsiString& caption);
// Gives form its size and centres it over the active form (over the screen
// when there is none), inside the screen.
void PlaceForm(TForm& form, int clientWidth, int clientHeight);
// A push button on form at (left, top) giving result (mrNone: none) when
// clicked, wide enough for its caption.
TButton* AddButton(TForm* form, const AnsiString& caption, TModalResult result, int left, int top);
// The width AddButton gives a button with caption.
int ButtonWidth(const AnsiString& caption);
// Text cut into lines at its line breaks and, within maxWidth pixels of
// font, between words (inside a word too long for a line).
std::vector<AnsiString> WrapText(const AnsiString& text, const TFont& font, int maxWidth);

// The questions, each as a modal form.
TDialogAnswer AskMessage(const TDialogRequest& request);
TDialogAnswer AskInput(const TDialogRequest& request);
TDialogAnswer AskFile(const TDialogRequest& request);
TDialogAnswer AskFont(const TDialogRequest& request);

}  // namespace dialog_forms
}  // namespace vcl
