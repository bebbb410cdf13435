// The common pieces of the dialog forms: the form placed over the active one, buttons sized to their
// captions, wrapped text.
#include <algorithm>

#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/language.h"

namespace vcl::dialog_forms {

std::unique_ptr<TForm> NewForm(const AnsiString& caption) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetCaption(PlatformText(caption.c_str()));
  return form;
}

void PlaceForm(TForm& form, int clientWidth, int clientHeight) {
  // Over the form that asks, else over the middle of the screen.
  TRect over(0, 0, Screen->Width(), Screen->Height());
  if (TCustomForm* active = Screen->ActiveForm(); active && active != &form && active->IsShown())
    over = active->BoundsRect();
  int left = over.Left + (over.Width() - clientWidth) / 2;
  int top = over.Top + (over.Height() - clientHeight) / 2;
  left = std::max(0, std::min(left, Screen->Width() - clientWidth));
  top = std::max(0, std::min(top, Screen->Height() - clientHeight));
  form.SetBounds(left, top, clientWidth, clientHeight);
}

int ButtonWidth(const AnsiString& caption) {
  // Buttons keep the layer's default font.
  TCanvas measure;
  return std::max(kButtonWidth, HotkeyTextExtent(measure, PlatformText(caption.c_str())).cx + 24);
}

TButton* AddButton(TForm* form, const AnsiString& caption, TModalResult result, int left, int top) {
  auto* b = new TButton(form);
  b->SetParent(form);
  b->SetCaption(PlatformText(caption.c_str()));
  b->SetModalResult(result);
  b->SetBounds(left, top, ButtonWidth(caption), kButtonHeight);
  return b;
}

std::vector<AnsiString> WrapText(const AnsiString& text, const TFont& font, int maxWidth) {
  TCanvas measure;
  measure.SetFont(&font);
  std::vector<AnsiString> lines;
  const std::string& all = text.str();
  size_t start = 0;
  for (;;) {
    // A line break is "\n", "\r\n" or a "\r" alone (as older texts of the
    // programs write it): none of them is drawn as a character.
    size_t end = all.find_first_of("\r\n", start);
    std::string paragraph = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Words go on the line while they fit; a word alone too wide is cut.
    std::string line;
    size_t i = 0;
    do {
      size_t space = paragraph.find(' ', i);
      std::string word = paragraph.substr(i, space == std::string::npos ? std::string::npos : space - i);
      std::string tried = line.empty() ? word : line + " " + word;
      if (measure.TextWidth(AnsiString(tried)) <= maxWidth || line.empty()) {
        line = tried;
      } else {
        lines.emplace_back(line);
        line = word;
      }
      while (line.size() > 1 && measure.TextWidth(AnsiString(line)) > maxWidth) {
        size_t fit = 1;
        while (fit + 1 < line.size() && measure.TextWidth(AnsiString(line.substr(0, fit + 1))) <= maxWidth)
          ++fit;
        lines.emplace_back(line.substr(0, fit));
        line = line.substr(fit);
      }
      i = space == std::string::npos ? paragraph.size() : space + 1;
    } while (i < paragraph.size());
    lines.emplace_back(line);
    if (end == std::string::npos) break;
    start = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace vcl::dialog_forms
