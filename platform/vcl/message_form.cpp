// Message boxes as modal forms: the icon, the wrapped text, the buttons with their default and cancel roles.
#include <algorithm>

#include "platform/vcl/dialog_forms.h"

namespace vcl::dialog_forms {

namespace {

enum class TIcon { kNone, kStop, kQuestion, kWarning, kInformation };

struct TButtonSpec {
  const char* caption;
  int result;
};

// The buttons of each MB_ button set, in their order.
const std::vector<TButtonSpec>& BoxButtons(unsigned set) {
  static const std::vector<TButtonSpec> kSets[] = {
      {{"OK", IDOK}},
      {{"OK", IDOK}, {"Annulla", IDCANCEL}},
      {{"&Interrompi", IDABORT}, {"&Riprova", IDRETRY}, {"&Ignora", IDIGNORE}},
      {{"&S\xEC", IDYES}, {"&No", IDNO}, {"Annulla", IDCANCEL}},
      {{"&S\xEC", IDYES}, {"&No", IDNO}},
      {{"&Riprova", IDRETRY}, {"Annulla", IDCANCEL}},
  };
  return kSets[set < 6 ? set : 0];
}

// The buttons of MessageDlg, in the order of TMsgDlgBtn.
constexpr TButtonSpec kDlgButtons[] = {
    {"&S\xEC", mrYes},
    {"&No", mrNo},
    {"OK", mrOk},
    {"Annulla", mrCancel},
    {"&Interrompi", mrAbort},
    {"&Riprova", mrRetry},
    {"&Ignora", mrIgnore},
    {"&Tutti", mrAll},
    {"N&o a tutti", mrNoToAll},
    {"S\xEC a t&utti", mrYesToAll},
    {"&Aiuto", mrNone},
};

// Everything a message form shows and how it answers.
struct TMessageLayout {
  TIcon icon = TIcon::kNone;
  std::vector<TButtonSpec> buttons;
  // The button that Enter presses and that has the focus first; -1: none.
  int defaultButton = 0;
  // What Esc and the window's close give (DismissResult, when the box
  // offers it); mrNone: they do nothing.
  int cancelResult = mrNone;
};

TMessageLayout BoxLayout(unsigned flags) {
  TMessageLayout l;
  static constexpr TIcon kIcons[] = {TIcon::kNone, TIcon::kStop, TIcon::kQuestion, TIcon::kWarning,
                                     TIcon::kInformation};
  unsigned icon = (flags >> 4) & 0xF;
  l.icon = icon < 5 ? kIcons[icon] : TIcon::kNone;
  l.buttons = BoxButtons(flags & 0xF);
  l.defaultButton = std::min<int>((flags >> 8) & 0xF, static_cast<int>(l.buttons.size()) - 1);
  return l;
}

TMessageLayout DlgLayout(TMsgDlgType type, TMsgDlgButtons set) {
  TMessageLayout l;
  static constexpr TIcon kIcons[] = {TIcon::kWarning, TIcon::kStop, TIcon::kInformation, TIcon::kQuestion,
                                     TIcon::kNone};
  l.icon = kIcons[type];
  l.defaultButton = -1;
  // The default is OK, else Yes, else Retry.
  TMsgDlgBtn wantedDefault = set.Contains(mbOK) ? mbOK : set.Contains(mbYes) ? mbYes : mbRetry;
  for (int b = mbYes; b <= mbHelp; ++b) {
    if (!set.Contains(static_cast<TMsgDlgBtn>(b))) continue;
    if (b == wantedDefault) l.defaultButton = static_cast<int>(l.buttons.size());
    l.buttons.push_back(kDlgButtons[b]);
  }
  if (l.buttons.empty()) {
    l.buttons.push_back(kDlgButtons[mbOK]);
    l.defaultButton = 0;
  }
  return l;
}

constexpr int kIconSize = 32;

void DrawIcon(TCanvas& c, TIcon icon, int x, int y) {
  const TColor blue = RGB(30, 90, 200);
  auto disc = [&](TColor fill) {
    c.Pen()->SetColor(clBlack);
    c.Brush()->SetColor(fill);
    c.Brush()->SetStyle(bsSolid);
    c.Ellipse(x, y, x + kIconSize, y + kIconSize);
  };
  auto letter = [&](const char* text, TColor colour) {
    c.Font()->SetName("Times New Roman");
    c.Font()->SetHeight(-24);
    c.Font()->SetStyle({fsBold});
    c.Font()->SetColor(colour);
    c.Brush()->SetStyle(bsClear);
    TSize s = c.TextExtent(text);
    c.TextOut(x + (kIconSize - s.cx) / 2, y + (kIconSize - s.cy) / 2 + 1, text);
  };
  switch (icon) {
    case TIcon::kStop:
      disc(clRed);
      c.Pen()->SetColor(clWhite);
      c.Pen()->SetWidth(4);
      c.MoveTo(x + 10, y + 10);
      c.LineTo(x + 22, y + 22);
      c.MoveTo(x + 22, y + 10);
      c.LineTo(x + 10, y + 22);
      c.Pen()->SetWidth(1);
      break;
    case TIcon::kQuestion:
      disc(blue);
      letter("?", clWhite);
      break;
    case TIcon::kInformation:
      disc(blue);
      letter("i", clWhite);
      break;
    case TIcon::kWarning:
      c.Pen()->SetColor(clBlack);
      c.Brush()->SetColor(clYellow);
      c.Brush()->SetStyle(bsSolid);
      c.Polygon({TPoint(x + kIconSize / 2, y + 1), TPoint(x + kIconSize - 1, y + kIconSize - 2),
                 TPoint(x, y + kIconSize - 2)});
      letter("!", clBlack);
      break;
    case TIcon::kNone: break;
  }
}

// The icon and the lines of the message, over the form's colour.
class TMessageBody : public TGraphicControl {
 public:
  TMessageBody(TComponent* owner, TIcon icon, std::vector<AnsiString> lines)
      : TGraphicControl(owner), icon_(icon), lines_(std::move(lines)) {}

  int TextLeft() const { return icon_ == TIcon::kNone ? 0 : kIconSize + kMargin; }
  int LineHeight() {
    Canvas()->SetFont(Font());
    return Canvas()->TextHeight("Ag");
  }
  int TextWidth() {
    Canvas()->SetFont(Font());
    int w = 0;
    for (const AnsiString& l : lines_) w = std::max(w, Canvas()->TextWidth(l));
    return w;
  }
  int TextHeight() { return LineHeight() * static_cast<int>(lines_.size()); }
  const std::vector<AnsiString>& Lines() const { return lines_; }

 protected:
  void Paint() override {
    TCanvas& c = *Canvas();
    DrawIcon(c, icon_, 0, 0);
    c.SetFont(Font());
    c.Brush()->SetStyle(bsClear);
    int h = LineHeight();
    // A short text stands level with the icon's middle.
    int top = icon_ != TIcon::kNone ? std::max(0, (kIconSize - TextHeight()) / 2) : 0;
    for (size_t i = 0; i < lines_.size(); ++i)
      c.TextOut(TextLeft(), top + h * static_cast<int>(i), lines_[i]);
  }

 private:
  TIcon icon_;
  std::vector<AnsiString> lines_;
};

// Shows the message form and returns the result of the button chosen.
int RunMessage(const AnsiString& caption, const AnsiString& text, const TMessageLayout& l) {
  TFont font;
  std::vector<AnsiString> lines = WrapText(text, font, 460);
  // A text taller than the screen is cut, so that the buttons stay on it.
  TCanvas measureLines;
  measureLines.SetFont(&font);
  size_t fit = std::max(1, (Screen->Height() - 160) / (measureLines.TextHeight("Ag")));
  if (lines.size() > fit) {
    lines.resize(fit);
    lines.back() = "...";
  }
  // Measured on a body that belongs to no form yet.
  TMessageBody measure(nullptr, l.icon, lines);
  int textWidth = measure.TextWidth(), textHeight = measure.TextHeight();
  int bodyWidth = measure.TextLeft() + textWidth;
  int bodyHeight = std::max(l.icon == TIcon::kNone ? 0 : kIconSize, textHeight);
  int rowWidth = 0;
  for (const TButtonSpec& b : l.buttons) rowWidth += ButtonWidth(b.caption) + kGap;
  rowWidth -= kGap;
  int width = std::max({bodyWidth + 2 * kMargin, rowWidth + 2 * kMargin, 200});
  int buttonsTop = kMargin + bodyHeight + 2 * kMargin;
  int height = buttonsTop + kButtonHeight + kMargin;

  std::unique_ptr<TForm> form = NewForm(caption);
  PlaceForm(*form, width, height);
  auto* body = new TMessageBody(form.get(), l.icon, lines);
  body->SetParent(form.get());
  body->SetBounds(kMargin, kMargin, bodyWidth, bodyHeight);
  int x = (width - rowWidth) / 2;
  for (size_t i = 0; i < l.buttons.size(); ++i) {
    TButton* b = AddButton(form.get(), l.buttons[i].caption, l.buttons[i].result, x, buttonsTop);
    x += b->Width() + kGap;
    if (static_cast<int>(i) == l.defaultButton) {
      b->SetDefault(true);
      form->SetActiveControl(b);
    }
    if (l.cancelResult != mrNone && l.buttons[i].result == l.cancelResult) b->SetCancel(true);
  }
  // Closing the window is Esc: refused where Esc does nothing.
  form->OnCloseQuery = [&](TObject* sender, bool& canClose) {
    auto* f = static_cast<TForm*>(sender);
    if (f->ModalResult() == mrCancel && l.cancelResult == mrNone) canClose = false;
  };
  int result = form->ShowModal();
  if (result == mrCancel && l.cancelResult != mrNone) result = l.cancelResult;
  return result;
}

}  // namespace

TDialogAnswer AskMessage(const TDialogRequest& r) {
  TDialogAnswer a;
  TMessageLayout l =
      r.kind == TDialogRequest::kMessageDlg
          ? DlgLayout(static_cast<TMsgDlgType>(std::min<unsigned>(r.flags, mtCustom)), r.buttons)
          : BoxLayout(r.flags);
  // Esc and the window's close answer as the scripted service does for a
  // box nobody answers: Cancel, else No, else Abort, else OK. A box without
  // any of them (Yes and Retry alone) is not closed so, unless its one
  // button is all it offers.
  const int dismiss = DismissResult(r);
  for (const TButtonSpec& b : l.buttons)
    if (b.result == dismiss) l.cancelResult = dismiss;
  if (l.cancelResult == mrNone && l.buttons.size() == 1) l.cancelResult = l.buttons[0].result;
  a.result = RunMessage(r.caption, r.text, l);
  return a;
}

}  // namespace vcl::dialog_forms
