// The "grafica" program's window, its sample chart and drawing, and the
// printed page that holds both.
#include "print/program/grafica_form.h"

#include <cmath>
#include <functional>
#include <string>

#include "framework/utilitiescomuni.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/language.h"
#include "platform/vcl/metafile.h"
#include "platform/vcl/page_control.h"
#include "platform/vcl/quit_keys.h"

namespace qarngrafica {

using namespace vcl;

// Index 0 is the horizontal range and 1 the vertical one. The months run from 0 to 11, so -2 to 12
// leaves room on both sides of the curves.
void FillSampleChart(TQarnGraphic& chart) {
  chart.SetMinValue(0, -2);
  chart.SetMaxValue(0, 12);
  // The values run from 0, where the x axis lies: a range below it would
  // put labels under the axis, beside no line.
  chart.SetMinValue(1, 0);
  chart.SetMaxValue(1, 100);
  TStringList steps;
  for (int i = 0; i < 4; ++i) steps.Add("");
  chart.SetLabels(1, &steps);
  chart.AddSerie("vendite");
  const double sales[] = {12, 18, 30, 28, 45, 52, 61, 58, 70, 76, 88, 95};
  // The values follow the AddSerie they belong to. The 12 here is also the length of both arrays,
  // so another month means changing the arrays, both loops and the horizontal maximum together.
  for (int m = 0; m < 12; ++m) chart.AddValue(m, sales[m], 0, "");
  chart.AddSerie("costi");
  const double costs[] = {20, 22, 25, 31, 33, 40, 42, 47, 50, 55, 57, 63};
  for (int m = 0; m < 12; ++m) chart.AddValue(m, costs[m], 0, "");
}

// Records the plan into the metafile, whose size is set before the canvas opens on it. As in the
// VCL, the recording is completed when the canvas is destroyed, here on return, so the caller may
// use the metafile only afterwards.
void DrawSampleDrawing(TMetafile& metafile) {
  metafile.SetWidth(800);
  metafile.SetHeight(500);
  TMetafileCanvas c(&metafile, nullptr, "Grafica", "Pianta");
  c.Brush()->SetColor(RGB(250, 250, 240));
  c.FillRect(TRect(0, 0, 800, 500));
  // A grid of one-metre squares, 40 pixels each.
  c.Pen()->SetColor(RGB(215, 225, 235));
  for (int x = 0; x <= 800; x += 40) {
    c.MoveTo(x, 0);
    c.LineTo(x, 500);
  }
  // 500 is no multiple of 40: the last horizontal line falls at 480, while the vertical ones end
  // exactly on the right edge at 800.
  for (int y = 0; y <= 500; y += 40) {
    c.MoveTo(0, y);
    c.LineTo(800, y);
  }
  // Walls and rooms.
  c.Pen()->SetColor(clBlack);
  c.Pen()->SetWidth(6);
  // With a clear brush the rectangle draws its outline alone; a filled one would cover the grid.
  c.Brush()->SetStyle(bsClear);
  c.Rectangle(80, 40, 720, 440);
  c.Pen()->SetWidth(3);
  c.MoveTo(360, 40);
  c.LineTo(360, 300);
  c.MoveTo(80, 300);
  c.LineTo(560, 300);
  c.MoveTo(560, 300);
  c.LineTo(560, 440);
  struct Room {
    int x, y;
    const char* name;
    const char* area;
  };
  // B2 is the superscript two in the single-byte Western character set these strings use.
  const Room rooms[] = {{180, 150, "Soggiorno", "28,0 m\xB2"},
                        {500, 150, "Cucina", "23,5 m\xB2"},
                        {280, 360, "Camera", "15,0 m\xB2"},
                        {620, 360, "Bagno", "5,2 m\xB2"}};
  c.Font()->SetName("DejaVu Sans");
  for (const Room& r : rooms) {
    c.Font()->SetSize(14);
    c.Font()->SetColor(RGB(30, 60, 120));
    c.TextOut(r.x, r.y, r.name);
    c.Font()->SetSize(5);
    c.Font()->SetColor(clGray);
    c.TextOut(r.x, r.y + 24, r.area);
  }
  // A table and a round plant pot.
  c.Pen()->SetWidth(1);
  c.Brush()->SetColor(RGB(200, 160, 110));
  c.Ellipse(160, 200, 260, 260);
  c.Brush()->SetColor(RGB(90, 160, 90));
  c.Ellipse(650, 70, 690, 110);
  c.Font()->SetSize(4);
  c.Font()->SetColor(clBlack);
  // Cleared again so that the caption is written without a filled box behind it.
  c.Brush()->SetStyle(bsClear);
  c.TextOut(90, 450, "Scala 1:100 - trascinare per ingrandire, clic per tornare all'intera pianta");
}

// The chart and the image are borrowed, not owned: both must outlive the page, which reads them
// each time it draws.
TGraficaPage::TGraficaPage(TComponent* owner, TQarnGraphic* chart, TQarnImage* image)
    : TQarnPrinter(owner), chart_(chart), image_(image) {
  // Sizes are in tenths of a millimetre: an A4 sheet of 210 by 297 mm with margins of 15 mm,
  // leaving 180 by 267 mm for the content.
  SetPageWidthDmm(2100);
  SetPageHeightDmm(2970);
  SetPageLeftMargin(150);
  SetPageRightMargin(150);
  SetPageTopMargin(150);
  SetPageBottomMargin(150);
}

// The chart takes the upper half and the drawing the lower. A twentieth of the height is kept free
// between them: with a content height of 1000 the chart ends at 450 and the drawing starts at 500.
int TGraficaPage::DrawCustomPage(TCanvas* canvas, int) {
  const TRect c = ContentRectPx();
  const int half = c.Top + c.Height() / 2;
  chart_->PaintOn(canvas, TRect(c.Left, c.Top, c.Right, half - c.Height() / 20));
  // The original picture is taken, so zooming or scrolling on screen does not change the printed
  // page.
  TGraphic* drawing = image_->GetOriginalPicture()->Graphic();
  // Besides skipping an empty picture, this keeps the divisors of both MulDiv calls from being
  // zero.
  if (drawing && drawing->Width() > 0 && drawing->Height() > 0) {
    // The whole picture at its own shape, as wide as the content allows.
    int w = c.Width(), h = MulDiv(w, drawing->Height(), drawing->Width());
    // Too tall at full width, so the height decides instead. An 800 by 500 drawing in a width of
    // 600 would be 375 high; with 300 available it becomes 480 by 300.
    if (h > c.Bottom - half) {
      h = c.Bottom - half;
      w = MulDiv(h, drawing->Width(), drawing->Height());
    }
    canvas->StretchDraw(TRect(c.Left, half, c.Left + w, half + h), drawing);
  }
  return 1;
}

// Prints the page into a PDF file at the path. Failure is reported by exception, which KeyPressed
// turns into a message on the status line.
void TGraficaPage::SavePdf(const AnsiString& path) {
  Preview();  // lays the page out
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(path);
  // Fewer than one page printed counts as a failure even when nothing was thrown.
  if (PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, /*progress=*/nullptr,
               /*data=*/nullptr) < 1)
    throw Exception("the page was not written");
}

namespace {

// A prototype on the palette: dragging it onto the surface makes a new
// control of its kind.
template <class T>
T* Prototype(TWinControl* palette, T* control, const AnsiString& caption, int& top) {
  // The control comes back with its own type, so the caller can go on to set what only that kind
  // has. The running position moves by 32, the height of 24 and a gap of 8, so successive calls
  // stack downwards.
  control->SetParent(palette);
  control->SetBounds(8, top, 96, 24);
  control->SetCaption(caption);
  control->SetDragMode(dmAutomatic);
  control->SetHint("Trascinare sulla superficie");
  top += 32;
  return control;
}

}  // namespace

// The controls are created with the form, or with another control on it, as owner, which deletes
// them; the pointers kept here are for use alone.
TGraficaForm::TGraficaForm(TComponent* owner, const AnsiString& pdfPath) : TForm(owner), pdf_path_(pdfPath) {
  SetCaption("Grafica");
  SetBounds(80, 60, 900, 640);
  SetColor(clBtnFace);

  status_ = new TLabel(this);
  status_->SetParent(this);
  status_->SetAlign(alBottom);
  status_->SetAutoSize(false);
  status_->SetHeight(20);

  auto* top = new TPanel(this);
  top->SetParent(this);
  top->SetAlign(alTop);
  top->SetHeight(280);
  top->SetBevelOuter(bvNone);

  chart_ = new TQarnGraphic(this);
  chart_->SetParent(top);
  chart_->SetAlign(alLeft);
  chart_->SetWidth(420);
  FillSampleChart(*chart_);

  // The picture with its two scroll bars, in a panel of their own.
  auto* view = new TPanel(this);
  view->SetParent(top);
  view->SetAlign(alClient);
  view->SetBevelOuter(bvNone);
  vertical_ = new TScrollBar(this);
  vertical_->SetParent(view);
  vertical_->SetKind(sbVertical);
  vertical_->SetAlign(alRight);
  vertical_->SetWidth(16);
  horizontal_ = new TScrollBar(this);
  horizontal_->SetParent(view);
  horizontal_->SetAlign(alBottom);
  horizontal_->SetHeight(16);
  image_ = new TQarnImage(this);
  image_->SetParent(view);
  image_->SetAlign(alClient);
  image_->SetScrollBarVertical(vertical_);
  image_->SetScrollBarHorizontal(horizontal_);
  TMetafile drawing;
  // The drawing is complete before the picture receives it, since the recording canvas ends inside
  // this call.
  DrawSampleDrawing(drawing);
  TPicture picture;
  picture.SetGraphic(&drawing);
  image_->SetOriginalPicture(&picture);

  palette_ = new TPanel(this);
  palette_->SetParent(this);
  palette_->SetAlign(alLeft);
  palette_->SetWidth(112);
  // Shared by the calls below, which place the prototypes at 8, 40, 72 and so on; their order here
  // is the order on the palette.
  int y = 8;
  Prototype(palette_, new TLabel(this), "Etichetta", y);
  Prototype(palette_, new TEdit(this), "Testo", y);
  Prototype(palette_, new TButton(this), "Pulsante", y);
  Prototype(palette_, new TPanel(this), "Pannello", y);
  auto* shape = Prototype(palette_, new TShape(this), "", y);
  shape->SetShape(stRoundRect);
  shape->Brush()->SetColor(RGB(255, 230, 160));
  Prototype(palette_, new TMemo(this), "", y)->Lines()->Add("Memo");
  auto* pages = Prototype(palette_, new TPageControl(this), "", y);
  auto* sheet = new TTabSheet(pages);
  sheet->SetCaption("Schede");
  sheet->SetPageControl(pages);
  // Taller than the 24 Prototype gives, which works because this is the last one. A prototype
  // added after it would start at 232, while this one reaches from 200 to 248.
  pages->SetHeight(48);

  designer_ = new QarnDesigner(this);
  designer_->SetParent(this);
  designer_->SetAlign(alClient);
  designer_->SetColor(clWhite);

  // Created after the chart and the image because it stores their pointers. It stays hidden and
  // serves only to print them.
  page_ = new TGraficaPage(this, chart_, image_);
  page_->SetVisible(false);

  // The form sees keys before the focused control does, so P and Delete work wherever the focus
  // is.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, Word& key, TShiftState) { KeyPressed(key); };
  CloseOnQuitKeys(this, /*escape=*/true);
  // The file's path takes the room the help leaves: a long one shows its
  // end, never running past the window's edge.
  const AnsiString help =
      " Trascinare i controlli sulla superficie; clic per sceglierli, Canc li toglie; Esc o Ctrl+Q esce; P "
      "salva la pagina in ";
  // A one-pixel bitmap, needed only for a canvas on which to measure the help text in the label's
  // font.
  TBitmap measure;
  measure.SetSize(1, 1);
  measure.Canvas()->SetFont(status_->Font());
  status_->SetCaption(help + FitPath(status_->Font(), pdf_path_.str(),
                                     ClientWidth() - measure.Canvas()->TextWidth(help) - 4));
  SetShowHint(true);
  // Taken once the surface is built, so that anything the designer holds from the start does not
  // count as a change.
  layout_ = SurfaceLayout();
  OnCloseQuery = [this](TObject*, bool& canClose) { canClose = MayClose(); };
}

// Describes the surface as text, for comparison with the layout kept at the start. A control at
// 10,20 measuring 96 by 24 adds "10,20,106,44;". Positions and sizes alone are recorded, so an
// edited caption goes unnoticed.
std::string TGraficaForm::SurfaceLayout() const {
  // Every control on the surface, at its place, the sizer's handles aside.
  std::string layout;
  // A std::function because the lambda calls itself by name.
  std::function<void(const TWinControl*)> walk = [&](const TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      const TControl* c = parent->Controls(i);
      // Selecting a control would otherwise look like a change. The sizer is skipped together with
      // its children.
      if (c == designer_->GetSizer()) continue;
      const TRect r = c->BoundsRect();
      layout += std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
                std::to_string(r.Bottom) + ";";
      // Containers are entered too, so a control moved inside a panel is noticed even when the
      // panel stays in place.
      if (const auto* w = dynamic_cast<const TWinControl*>(c)) walk(w);
    }
  };
  walk(designer_);
  return layout;
}

// A page that could not be saved counts as unsaved work even when the surface is untouched, until
// a later save succeeds.
bool TGraficaForm::Modified() const { return page_failed_ || SurfaceLayout() != layout_; }

bool TGraficaForm::MayClose() {
  if (!Modified()) return true;
  // The surface is no part of the page P writes: what is on it goes with
  // the window. Only Yes loses it, and it is not the default.
  const AnsiString what = page_failed_ ? AnsiString("La pagina non \xE8 stata salvata in ") + pdf_path_ + "."
                                       : AnsiString("I controlli disposti sulla superficie non si salvano.");
  return AppMessageBox(what + "\n\nChiudere Grafica? Il lavoro fatto va perso.", /*defaultSecond=*/true,
                       MB_YESNO | MB_ICONWARNING, AnsiString()) == IDYES;
}

// The file is read into a local picture first: if loading throws, the one on display stays. The
// new picture is also the one P prints from then on.
void TGraficaForm::LoadPicture(const AnsiString& path) {
  TPicture picture;
  picture.LoadFromFile(path);
  image_->SetOriginalPicture(&picture);
}

void TGraficaForm::KeyPressed(Word& key) {
  switch (key) {
    case VK_DELETE:
      // Without a sizer there is nothing to delete, but the key still counts as used.
      if (TQarnSizer* sizer = designer_->GetSizer()) sizer->DeleteLinkedControl();
      break;
    case 'P':
      try {
        page_->SavePdf(pdf_path_);
        // Cleared only after SavePdf returned, since a failure leaves through the handler below,
        // which sets the flag that makes closing ask.
        page_failed_ = false;
        status_->SetCaption(" Salvato " + pdf_path_);
      } catch (const std::exception& e) {
        page_failed_ = true;
        status_->SetCaption(" " + AnsiString(SaidText(std::string("Pagina non salvata: ") + e.what())));
      }
      break;
    // Returning here leaves the key unchanged, so other keys go on to the focused control; the
    // handled ones are zeroed below and stop here.
    default: return;
  }
  key = 0;
}

}  // namespace qarngrafica
