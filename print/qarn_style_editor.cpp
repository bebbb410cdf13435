// TQarnStyleEditor: the style sample control.
#include "print/qarn_style_editor.h"

#include <cxxabi.h>

#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/property.h"

namespace qarngrafica {

using namespace vcl;

namespace {
constexpr TColor kCream = 0xF0FBFF;
}

TQarnStyleEditor::TQarnStyleEditor(TComponent* owner) : TGraphicControl(owner) {}

void TQarnStyleEditor::SetText(const AnsiString& text) {
  SetProperty(text_, text, [this] { Invalidate(); });
}

void TQarnStyleEditor::Paint() {
  try {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(kCream);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
    if (!style_ || !style_->Brush || !style_->Font || !style_->Pen) return;
    c->SetBrush(style_->Brush.get());
    c->SetFont(style_->Font.get());
    c->SetPen(style_->Pen.get());
    TextDraw(c, clsString(text_.c_str()), ClientRect(), style_->Frame, 0, 0, 2, 2, /*measureOnly=*/false, 30,
             clGray, clNone, 0, 0, 0);
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const std::exception&) {
    // A sample that cannot be drawn shows what was drawn so far.
  }
}

void TQarnStyleEditor::Click() {
  if (style_) {
    // The dialog opens on its own default font, not the style's.
    TFontDialog dialog(nullptr);
    if (dialog.Execute()) style_->AssignFont(dialog.Font());
  }
  TGraphicControl::Click();
}

}  // namespace qarngrafica
