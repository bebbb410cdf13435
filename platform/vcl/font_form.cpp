// The font dialog as a modal form: the face, the style and the size chosen from lists, and a sample.
#include <algorithm>

#include "platform/vcl/bevel.h"
#include "platform/vcl/language.h"
#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/listbox.h"
#include "platform/vcl/stdctrls.h"

namespace vcl::dialog_forms {

namespace {

// The faces the layer draws with (every other name is shown in one of
// them, see TFont).
constexpr const char* kFaces[] = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"};
// In the order bold * 2 + italic.
constexpr const char* kStyles[] = {"Normale", "Corsivo", "Grassetto", "Grassetto corsivo"};
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The edit takes sizes beyond the list's 72, up to this limit. The sample and the OK check both
// use it, and the warning text repeats the number.
constexpr int kLargestSize = 1638;

// A line of text in the font chosen, in a sunken well.
class TFontSample : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

 protected:
  void Paint() override {
    TCanvas& c = *Canvas();
    DrawSunkenFrame(c, ClientRect());
    TRect inside(2, 2, Width() - 2, Height() - 2);
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(clWindow);
    c.FillRect(inside);
    // Keeps a large sample off the frame, which the two-pixel inset leaves uncovered.
    c.IntersectClipRect(inside);
    c.SetFont(Font());
    c.Font()->SetColor(clWindowText);
    c.Brush()->SetStyle(bsClear);
    TSize s = c.TextExtent("AaBbYyZz");
    // Text larger than the well gets a negative origin and is cut equally on both sides: 100
    // pixels high in a height of 64 starts at -18.
    c.TextOut((Width() - s.cx) / 2, (Height() - s.cy) / 2, "AaBbYyZz");
    c.ResetClip();
  }
};

}  // namespace

// Builds the form from the request, runs it modally and reads the answer back from the controls.
// The handlers capture locals by reference, so they must not outlive this call.
TDialogAnswer AskFont(const TDialogRequest& r) {
  std::unique_ptr<TForm> form = NewForm(r.caption.IsEmpty() ? AnsiString("Carattere") : r.caption);
  TForm* f = form.get();
  const int width = 420, listHeight = 130;
  auto label = [&](const char* text, int x, int y) {
    // The form owns the controls made here, hence the plain pointers.
    auto* l = new TLabel(f);
    l->SetParent(f);
    l->SetCaption(PlatformText(text));
    l->SetLeft(x);
    l->SetTop(y);
  };
  auto list = [&](int x, int y, int w, int h) {
    auto* l = new TListBox(f);
    l->SetParent(f);
    l->SetBounds(x, y, w, h);
    return l;
  };
  int y = kMargin;
  label("Carattere:", kMargin, y);
  label("Stile:", 200, y);
  label("Dimensione:", 320, y);
  y += 20;
  TListBox* faces = list(kMargin, y, 180, listHeight);
  for (const char* face : kFaces) faces->Items()->Add(face);
  // The font's own name stays on offer, in its place among the others.
  int current = -1;
  for (int i = 0; i < faces->Count(); ++i)
    if (faces->Items()->Strings(i).UpperCase() == r.value.UpperCase()) current = i;
  // An unlisted name goes before the first face that doesn't sort below it, ignoring case:
  // "Courier" lands at 0, "Liberation Sans" at 3, the end. An empty name adds nothing and leaves
  // no face selected.
  if (current < 0 && !r.value.IsEmpty()) {
    current = 0;
    while (current < faces->Count() && faces->Items()->Strings(current).UpperCase() < r.value.UpperCase())
      ++current;
    faces->Items()->Insert(current, r.value);
  }
  faces->SetItemIndex(current);
  TListBox* styles = list(200, y, 110, listHeight);
  for (const char* style : kStyles) styles->Items()->Add(PlatformText(style));
  // Bold alone gives row 2, bold with italic row 3; chosenStyle undoes this by testing the two
  // bits.
  styles->SetItemIndex(r.fontStyle.Contains(fsBold) * 2 + r.fontStyle.Contains(fsItalic));
  auto* size = new TEdit(f);
  size->SetParent(f);
  size->SetBounds(320, y, width - kMargin - 320, size->Height());
  if (r.fontSize > 0) size->SetText(IntToStr(r.fontSize));
  TListBox* sizes = list(320, y + size->Height() + 2, width - kMargin - 320, listHeight - size->Height() - 2);
  for (int s : kSizes) sizes->Items()->Add(IntToStr(s));
  // A size not in the list, such as 13, selects no row and stands only in the edit.
  sizes->SetItemIndex(sizes->Items()->IndexOf(IntToStr(r.fontSize)));
  y += listHeight + kGap;
  label("Esempio:", kMargin, y);
  y += 20;
  auto* sample = new TFontSample(f);
  sample->SetParent(f);
  sample->SetBounds(kMargin, y, width - 2 * kMargin, 64);
  y += 64 + 2 * kMargin;

  // What the lists say now; the sample follows every change.
  auto chosenStyle = [&] {
    // Styles the list doesn't offer, such as underline, pass through from the request unchanged.
    TFontStyles style = r.fontStyle - TFontStyles{fsBold, fsItalic};
    int i = std::max(0, styles->ItemIndex());
    if (i & 2) style << fsBold;
    if (i & 1) style << fsItalic;
    return style;
  };
  auto update = [&](TObject*) {
    if (faces->ItemIndex() >= 0) sample->Font()->SetName(faces->Items()->Strings(faces->ItemIndex()));
    sample->Font()->SetStyle(chosenStyle());
    int points = size->Text().ToIntDef(0);
    // While the typed size is empty or out of range, the sample keeps its last valid one.
    if (points >= 1 && points <= kLargestSize) sample->Font()->SetSize(points);
  };
  faces->OnClick = update;
  styles->OnClick = update;
  size->OnChange = update;
  // The list only fills the edit; the sample and the answer read the size from there.
  sizes->OnClick = [&](TObject*) {
    if (sizes->ItemIndex() >= 0) size->SetText(sizes->Items()->Strings(sizes->ItemIndex()));
  };
  update(nullptr);

  int cancelLeft = width - kMargin - ButtonWidth("Annulla");
  // With mrNone the button doesn't close the form itself; its handler sets mrOk once the size has
  // passed.
  TButton* ok = AddButton(f, "OK", mrNone, cancelLeft - kGap - ButtonWidth("OK"), y);
  ok->SetDefault(true);
  ok->OnClick = [&](TObject*) {
    // Empty or non-numeric text becomes 0, so the range check rejects it too.
    int points = size->Text().ToIntDef(0);
    if (points < 1 || points > kLargestSize) {
      MessageBox(PlatformText("La dimensione deve essere un numero tra 1 e 1638."), f->Caption(),
                 MB_OK | MB_ICONWARNING);
      size->SetFocus();
      return;
    }
    f->SetModalResult(mrOk);
  };
  AddButton(f, "Annulla", mrCancel, cancelLeft, y)->SetCancel(true);
  PlaceForm(*f, width, y + kButtonHeight + kMargin);
  f->SetActiveControl(faces);

  TDialogAnswer a;
  a.result = f->ShowModal() == mrOk ? IDOK : IDCANCEL;
  if (a.result == IDOK) {
    // With no face selected the request's name is returned as it came.
    a.value = faces->ItemIndex() >= 0 ? faces->Items()->Strings(faces->ItemIndex()) : r.value;
    a.fontSize = size->Text().ToIntDef(r.fontSize);
    a.fontStyle = chosenStyle();
  } else {
    // On cancel the answer repeats the request's font, whatever was selected meanwhile.
    a.value = r.value;
    a.fontSize = r.fontSize;
    a.fontStyle = r.fontStyle;
  }
  return a;
}

}  // namespace vcl::dialog_forms
