// The "diagramma" program's window: the flowchart editor, its keys and the
// diagram file.
#include "print/program/flowchart_form.h"

#include <exception>

#include "QarnBase/file.h"
#include "framework/utilitiescomuni.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/language.h"
#include "platform/vcl/quit_keys.h"
#include "platform/vcl/sysutils.h"

namespace qarngrafica {

using namespace vcl;

namespace {
constexpr int kLineHeight = 22;
const char* const kHelp =
    "  R/G/L tipo  Canc elimina  frecce sposta  Maiusc+frecce ridimensiona  Backspace su  F9 calcola  S "
    "salva  Esc esce";

clsString Cls(const AnsiString& s) { return clsString(s.c_str()); }
}  // namespace

TFlowChartForm::TFlowChartForm(TComponent* owner, const AnsiString& path) : TForm(owner), path_(path) {
  ShowCaption();
  SetKeyPreview(true);
  SetBounds(80, 60, 800, 600);
  SetColor(clWhite);

  message_ = new TLabel(this);
  message_->SetParent(this);
  message_->SetAutoSize(false);
  message_->SetAlign(alBottom);
  message_->SetHeight(kLineHeight);
  message_->SetColor(RGB(255, 255, 225));
  message_->SetLayout(tlCenter);
  message_->SetCaption(kHelp);
  crumbs_ = new TLabel(this);
  crumbs_->SetParent(this);
  crumbs_->SetAutoSize(false);
  crumbs_->SetAlign(alBottom);
  crumbs_->SetHeight(kLineHeight);
  crumbs_->SetColor(RGB(236, 233, 226));
  crumbs_->SetLayout(tlCenter);

  chart_ = new TQarnFlowChart(this);
  chart_->SetParent(this);
  chart_->SetAlign(alClient);
  chart_->SetLabel(crumbs_);
  chart_->SetGridShow(true);
  chart_->SetConnectBoxes(true);
  chart_->SetShowBoxName(true);
  chart_->SetShowBoxText(true);
  chart_->SetDrawFlags(true);
  chart_->SetPreviewLeft(560);
  chart_->SetPreviewTop(10);
  chart_->SetPreviewWidth(790);
  chart_->SetPreviewHeight(160);
  // New boxes get a name of their own, so links (kept by name) tell them
  // apart.
  chart_->OnAfterNewBox = [this](TObject*, clsBox* box, bool&) {
    box->Name = clsString("B") + (chart_->BoxId() + 1);
    for (int n = chart_->BoxId() + 2; chart_->GetBox(box->Name); ++n) box->Name = clsString("B") + n;
  };
  chart_->OnBoxDblClick = [this](TObject*, clsBox* box) {
    if (dynamic_cast<clsBoxGroup*>(box)) return;
    AnsiString text(box->Text.c_str());
    if (InputQuery("Diagramma", "Testo di " + AnsiString(box->Name.c_str()), text)) box->Text = Cls(text);
  };
  OnKeyDown = [this](TObject*, Word& key, TShiftState shift) { KeyPressed(key, shift); };
  // Esc is the form's own (its key handler closes); Ctrl+Q closes as in
  // the other programs.
  CloseOnQuitKeys(this, /*escape=*/false);
  saved_ = chart_->RootGraf()->Text();
  if (qarnbase::clsFile::Exists(Cls(path_))) Open();
  OnCloseQuery = [this](TObject*, bool& canClose) { canClose = MayClose(); };
}

bool TFlowChartForm::Modified() const { return chart_->RootGraf()->Text() != saved_; }

bool TFlowChartForm::MayClose() {
  if (!Modified()) return true;
  // As the archive programs do: only Yes loses the changes, and it is not
  // the default.
  return AppMessageBox("Il diagramma ha modifiche non salvate (S le salva)." +
                           (path_.IsEmpty() ? AnsiString() : AnsiString("\n") + path_) +
                           "\n\nChiudere senza salvare? Le modifiche vanno perse.",
                       /*defaultSecond=*/true, MB_YESNO | MB_ICONWARNING, AnsiString()) == IDYES;
}

void TFlowChartForm::Tell(const AnsiString& text) {
  message_->SetCaption(" " + AnsiString(SaidText(text.str())));
}

void TFlowChartForm::ShowCaption() {
  SetCaption("Diagramma - " + (path_.IsEmpty() ? AnsiString("(senza nome)") : path_));
}

bool TFlowChartForm::Open() {
  if (path_.IsEmpty()) return false;
  try {
    // The editor shows the root diagram again once the file is read.
    while (chart_->CurrentGraf() != chart_->RootGraf()) chart_->PreviousGraf();
    chart_->RootGraf()->LoadFromFile(Cls(path_));
    saved_ = chart_->RootGraf()->Text();
    chart_->SetBoxId(chart_->GetBoxCount());
    chart_->SetLabelCaption();
    chart_->RePaint();
    Tell("Letto " + path_);
    return true;
  } catch (const std::exception& e) {
    // The file holds what this window could not read: a save under its
    // name would put an empty or partial diagram in its place.
    refused_ = path_;
    path_ = AnsiString();
    ShowCaption();
    Tell(AnsiString(e.what()) + " - il file resta com'\xE8; S chiede dove salvare");
    return false;
  }
}

bool TFlowChartForm::Save() {
  // The window keeps its name until a save under the new one succeeded.
  AnsiString path = path_;
  if (path.IsEmpty()) {
    TSaveDialog dialog(nullptr);
    dialog.SetTitle("Salva il diagramma");
    dialog.SetFilter("Diagramma (*.txt)|*.txt|Tutti i file (*.*)|*.*");
    dialog.SetDefaultExt("txt");
    dialog.SetFileName(refused_);
    // Naming the refused file again is asked about before it is replaced.
    dialog.SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist});
    if (!dialog.Execute()) {
      Tell("Non salvato");
      return false;
    }
    path = dialog.FileName();
  }
  try {
    const std::string text = chart_->RootGraf()->Text();
    chart_->RootGraf()->SaveToFile(Cls(path));
    saved_ = text;
  } catch (const std::exception& e) {
    saveFailed_ = true;
    Tell(AnsiString("Non salvato: ") + e.what());
    return false;
  }
  saveFailed_ = false;
  path_ = path;
  ShowCaption();
  Tell("Salvato " + path_);
  return true;
}

void TFlowChartForm::MoveSelected(int dx, int dy, bool resize) {
  clsBox* box = chart_->GetSelectedBox();
  if (!box) return;
  // One grid cell in the direction of the arrow.
  const int cellX = chart_->Chars2X(1) - chart_->Chars2X(0), cellY = chart_->Chars2Y(1) - chart_->Chars2Y(0);
  const vcl::TRect f = box->Frame;
  if (resize) {
    const int w = f.Right - f.Left + dx * cellX, h = f.Bottom - f.Top + dy * cellY;
    if (w > 0 && h > 0) box->SetPosition(f.Left, f.Top, w, h);
  } else {
    box->SetPosition(f.Left + dx * cellX, f.Top + dy * cellY, 0, 0);
  }
  chart_->RePaint();
}

void TFlowChartForm::KeyPressed(Word& key, TShiftState shift) {
  const bool resize = shift.Contains(ssShift);
  switch (key) {
    case 'R':
      chart_->SetBoxStyle("clsBoxRectangle");
      Tell("Nuovi riquadri: rettangoli");
      break;
    case 'G':
      chart_->SetBoxStyle("clsBoxGroup");
      Tell("Nuovi riquadri: gruppi");
      break;
    case 'L':
      chart_->SetBoxStyle("clsBoxLine");
      Tell("Nuovi riquadri: linee");
      break;
    case VK_DELETE: chart_->RemoveBox(); break;
    case VK_BACK: chart_->PreviousGraf(); break;
    case VK_LEFT: MoveSelected(-1, 0, resize); break;
    case VK_RIGHT: MoveSelected(1, 0, resize); break;
    case VK_UP: MoveSelected(0, -1, resize); break;
    case VK_DOWN: MoveSelected(0, 1, resize); break;
    case VK_F9:
      if (clsBox* box = chart_->GetSelectedBox()) {
        const bool ok = chart_->Compute(box->Name, /*upstream=*/false, /*reset=*/false) != 0;
        const clsString& error = chart_->CurrentGraf()->ComputeError;
        Tell(ok               ? AnsiString("Calcolo riuscito")
             : error.Length() ? AnsiString(error.c_str())
                              : "Calcolo fallito");
      } else {
        Tell("Scegliere il riquadro da cui calcolare");
      }
      break;
    case 'S': Save(); break;
    case VK_ESCAPE: Close(); break;
    default: return;
  }
  key = 0;
}

}  // namespace qarngrafica
