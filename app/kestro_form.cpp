// TfrmKestro: the window's components, actions, menus, pictures and events.
#include "app/kestro_form.h"

#include <string>

#include "QarnBase/numeric.h"
#include "QarnBase/timer.h"
#include "app/kestro_pictures.h"
#include "framework/utilitiescomuni.h"
#include "framework/vcl_application.h"
#include "platform/win/files.h"

using namespace vcl;

TfrmKestro* frmKestro = nullptr;

namespace {

// The colour of the status panel and of the time strip (a pale green).
constexpr TColor kStripColor = 12910532;
// The title of the window, before the release.
constexpr const char* kTitleText = "Kestro di Qarn - release ";

void LoadStrip(TImageList* list, int size, const std::string& png) {
  list->SetWidth(size);
  list->SetHeight(size);
  TMemoryStream stream;
  stream.Write(png.data(), static_cast<int>(png.size()));
  stream.SetPosition(0);
  list->AddPngStrip(stream);
}

// A bitmap drawn by draw, as the picture of image, keyed on its
// transparent colour.
template <class Draw>
void SetKeyedPicture(TImage* image, Draw draw) {
  TBitmap bitmap;
  draw(bitmap);
  image->Picture()->SetGraphic(&bitmap);
  if (auto* kept = dynamic_cast<TBitmap*>(image->Picture()->Graphic())) {
    kept->SetTransparentColor(bitmap.TransparentColor());
    kept->SetTransparent(bitmap.Transparent());
  }
}

// The look of the two caption labels over the lesson tree and the player.
void StyleCaptionLabel(qarnapp::TQarnLabel* label, TImage* background) {
  label->SetAutoSize(false);
  label->SetAlign(alClient);
  label->SetAlignment(taCenter);
  label->Font()->SetName("Verdana");
  label->Font()->SetHeight(-19);
  label->Font()->SetStyle(TFontStyles{fsBold});
  label->Font()->SetColor(clWhite);
  label->SetShadowColor(clGreen);
  label->SetShadowWidth(1);
  label->Image = background;
}

}  // namespace

TfrmKestro::TfrmKestro(TComponent* owner) : TForm(owner) {
  SetName("frmKestro");
  CreatePictures();
  CreateActions();
  CreateMenus();
  CreateComponents();
  // The form's design size, centred on the screen.
  const int width = 1081, height = 603;
  SetBounds(std::max(0, (Screen->Width() - width) / 2), std::max(0, (Screen->Height() - height) / 2), width,
            height);
  SetCaption("Kestro");
  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDeactivate = [this](TObject*) {
    TCustomForm* now = Screen->ActiveForm();
    left_for_dialog_ = now && now != this && now->Modal();
  };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  saved_panel_width_ = panLeft->Width();
  record_image_ = cmdRecord->ImageIndex();
  EnsureLessonsFolder();
  if (!frmKestro) frmKestro = this;
}

TfrmKestro::~TfrmKestro() {
  if (frmKestro == this) frmKestro = nullptr;
}

void TfrmKestro::CreatePictures() {
  imgNew = new TImageList(this);
  LoadStrip(imgNew, 64, CommandPicturesPng(64));
  imgMenu = new TImageList(this);
  LoadStrip(imgMenu, 20, CommandPicturesPng(20));
  imgTree32 = new TImageList(this);
  LoadStrip(imgTree32, 32, TreePicturesPng(32));
  imgTree = new TImageList(this);
  LoadStrip(imgTree, 48, TreePicturesPng(48));
}

TAction* TfrmKestro::NewAction(const char* name, const char* caption, const char* hint, int picture,
                               TShortCut shortCut, void (TfrmKestro::*handler)(TObject*)) {
  auto* a = new TAction(this);
  a->SetName(name);
  a->SetCaption(caption);
  a->SetHint(hint);
  a->SetImageIndex(picture);
  a->SetShortCut(shortCut);
  a->OnExecute = [this, handler](TObject* sender) { (this->*handler)(sender); };
  a->SetActionList(act);
  return a;
}

void TfrmKestro::CreateActions() {
  act = new TActionList(this);
  act->SetImages(imgNew);
  using F = TfrmKestro;
  actRun = NewAction("actRun", "Avvia la lezione", "avvia la lezione selezionata", kpRun, VK_F9,
                     &F::actRunExecute);
  actPause = NewAction("actPause", "Metti in pausa", "mette in pausa la lezione", kpPause, VK_F8,
                       &F::actPauseExecute);
  actStop = NewAction("actStop", "Stop", "ferma la lezione", kpStop, VK_F7, &F::actStopExecute);
  actRecord = NewAction("actRecord", "Registra", "registra una lezione", kpRecord, 0, &F::actRecordExecute);
  actZoom =
      NewAction("actZoom", "&Zoom", "espande l'immagine (distorcendola)", kpZoom, VK_F3, &F::actZoomExecute);
  // F3 turns the zoom on and off like the button: the button shows the
  // action's checked state.
  actZoom->SetAutoCheck(true);
  actList =
      NewAction("actList", "Scarica l'elenco delle lezioni",
                "aggiorna l'elenco delle lezioni, scaricandolo da internet", kpList, 0, &F::actListExecute);
  actSelezionaTutti =
      NewAction("actSelezionaTutti", "Seleziona tutte le lezioni",
                "seleziona tutte le lezioni per il download", kpSelectAll, 0, &F::actSelezionaTuttiExecute);
  actNessuno = NewAction("actNessuno", "Togli la selezione", "toglie la selezione a tutte le lezioni",
                         kpSelectNone, 0, &F::actSelezionaTuttiExecute);
  actDownload = NewAction("actDownload", "Scarica le lezioni contrassegnate...",
                          "scarica tutte le lezioni contrassegnate", kpDownload, 0, &F::actDownloadExecute);
  // The batch download is there, but not offered in the menus or the bar.
  for (TAction* hidden : {actSelezionaTutti, actNessuno, actDownload}) hidden->SetVisible(false);
  actCartella =
      NewAction("actCartella", "Apri la cartella", "apre la cartella contenente la lezione selezionata",
                kpFolder, 0, &F::actCartellaExecute);
  actApriLezione = NewAction("actApriLezione", "Apri una lezione non elencata...",
                             "apre una lezione non disponibile nell'elenco delle lezioni", kpOpenLesson, 0,
                             &F::actApriLezioneExecute);
  actImportaLezioni = NewAction("actImportaLezioni", "Importa le lezioni da disco...",
                                "importa le lezioni da una cartella su disco/chiavetta/cd", kpImportLessons,
                                0, &F::actImportaLezioniExecute);
  actClose = NewAction("actClose", "Esci", "chiude lo kestro", kpClose, 0, &F::actCloseExecute);
  actEliminaLezione = NewAction("actEliminaLezione", "Elimina la Lezione...", "", kpDeleteLesson, 0,
                                &F::actEliminaLezioneExecute);
  actExportAudio = NewAction("actExportAudio", "Esporta audio...", "esporta l'audio della lezione",
                             kpExportAudio, 0, &F::actExportAudioExecute);
  actImportAudio = NewAction("actImportAudio", "Importa audio...", "importa l'audio della lezione",
                             kpImportAudio, 0, &F::actImportAudioExecute);
  actHelp = NewAction("actHelp", "Aiuto", "aiuto sull'uso dello Kestro", kpHelp, 0, &F::actHelpExecute);
  actAggiornaKestro =
      NewAction("actAggiornaKestro", "Aggiorna Kestro...", "", kpUpdate, 0, &F::actAggiornaKestroExecute);
  actAuto = NewAction("actAuto", "&Automatico", "visualizza automaticamente la lezione selezionata", kpAuto,
                      0, &F::actAutoExecute);
}

void TfrmKestro::CreateMenus() {
  mnu = new TMainMenu(this);
  mnu->SetName("mnu");
  mnu->SetImages(imgMenu);
  auto menu = [this](TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  };
  auto item = [this](TMenuItem* parent, TAction* action) {
    auto* i = new TMenuItem(this);
    if (action)
      i->SetAction(action);
    else
      i->SetCaption("-");
    parent->Add(i);
  };
  TMenuItem* root = mnu->Items();
  TMenuItem* file = menu(root, "&File");
  for (TAction* a :
       {actCartella, actApriLezione, actImportaLezioni, static_cast<TAction*>(nullptr), actClose})
    item(file, a);
  TMenuItem* lesson = menu(root, "&Lezione");
  for (TAction* a :
       {actRun, actPause, actStop, actRecord, actEliminaLezione, static_cast<TAction*>(nullptr), actZoom})
    item(lesson, a);
  TMenuItem* audio = menu(root, "Audio");
  for (TAction* a : {actExportAudio, actImportAudio}) item(audio, a);
  TMenuItem* list = menu(root, "&Elenco");
  for (TAction* a : {actList, actSelezionaTutti, actNessuno, actDownload}) item(list, a);
  TMenuItem* help = menu(root, "&Aiuto");
  for (TAction* a : {actHelp, static_cast<TAction*>(nullptr), actAggiornaKestro}) item(help, a);

  popLezioni = new TPopupMenu(this);
  popLezioni->SetName("popLezioni");
  popLezioni->SetImages(imgMenu);
  for (TAction* a : {actRun, actCartella, static_cast<TAction*>(nullptr), actEliminaLezione})
    item(popLezioni->Items(), a);
}

TToolButton* TfrmKestro::NewButton(const char* name, TAction* action) {
  auto* b = new TToolButton(this);
  b->SetName(name);
  b->SetParent(tlb);
  if (action) b->SetAction(action);
  return b;
}

void TfrmKestro::CreateComponents() {
  Font()->SetName("Verdana");
  Font()->SetHeight(-13);
  SetShowHint(true);
  // The menu bar first: it stays above the tool bar.
  SetMenu(mnu);

  tlb = Place<TToolBar>("tlb", this, alTop);
  tlb->SetImages(imgNew);
  tlb->SetButtonWidth(71);
  tlb->SetButtonHeight(70);
  tlb->SetFlat(true);
  tlb->SetWrapable(false);
  tlb->SetHeight(74);
  tlb->SetIndent(4);
  tlb->OnDblClick = [this](TObject* s) { tlbDblClick(s); };
  auto separator = [this](const char* name) { NewButton(name, /*action=*/nullptr)->SetStyle(tbsSeparator); };
  cmdNext = NewButton("cmdNext", actRun);
  cmdPause = NewButton("cmdPause", actPause);
  cmdPause->SetStyle(tbsCheck);
  cmdPause->SetAllowAllUp(true);
  ToolButton6 = NewButton("ToolButton6", actStop);
  cmdRecord = NewButton("cmdRecord", actRecord);
  separator("ToolButton1");
  cmdZoom = NewButton("cmdZoom", actZoom);
  cmdZoom->SetStyle(tbsCheck);
  cmdZoom->SetGrouped(true);
  cmdZoom->SetAllowAllUp(true);
  separator("ToolButton2");
  cmdListFiles = NewButton("cmdListFiles", actList);
  cmdFolder = NewButton("cmdFolder", actCartella);
  separator("ToolButton5");
  ToolButton7 = NewButton("ToolButton7", actHelp);
  ToolButton3 = NewButton("ToolButton3", actSelezionaTutti);
  ToolButton4 = NewButton("ToolButton4", actNessuno);
  cmdDownload = NewButton("cmdDownload", actDownload);
  ToolButton9 = NewButton("ToolButton9", /*action=*/nullptr);
  ToolButton9->SetImageIndex(kpExportFrames);
  ToolButton9->SetVisible(false);
  ToolButton9->OnClick = [this](TObject* s) { ToolButton9Click(s); };
  separator("ToolButton8");
  barStato = Place<TProgressBar>("barStato", tlb);
  barStato->SetOrientation(pbVertical);
  barStato->SetBounds(0, 0, 16, 66);
  barStato->SetMin(0);
  barStato->SetMax(100);
  barStato->SetSmooth(true);
  barStato->SetStep(1);
  barStato->OnEnter = [this](TObject* s) { barStatoEnter(s); };

  imgEtichette = Place<TImage>("imgEtichette", this);
  imgEtichette->SetVisible(false);
  {
    TBitmap background;
    DrawLabelBackground(background, 28);
    imgEtichette->Picture()->SetGraphic(&background);
  }

  // The left half: the caption and the lesson tree.
  panLeft = NewPanel("panLeft", this, alLeft, 284);
  panLeft->OnResize = [this](TObject* s) { panLeftResize(s); };
  Splitter1 = Place<TSplitter>("Splitter1", this, alLeft);
  Splitter1->SetWidth(5);
  Splitter1->SetLeft(panLeft->Width());
  Splitter1->SetMinSize(60);

  panElenco = NewPanel("panElenco", panLeft, alTop, 28);
  lblElenco = Place<qarnapp::TQarnLabel>("lblElenco", panElenco, alClient);
  StyleCaptionLabel(lblElenco, imgEtichette);
  lblElenco->SetCaption("elenco lezioni");

  // The status line spans the window's foot: it stays readable while the
  // tree steps aside for a recording.
  lblAttendi = NewPanel("lblAttendi", this, alBottom, 20);
  lblAttendi->SetCaption("...");
  lblAttendi->SetColor(kStripColor);
  lblAttendi->SetFont(Font());
  lblAttendi->SetCursor(crHandPoint);
  lblAttendi->OnClick = [this](TObject* s) { lbDatiClick(s); };

  Panel2 = NewPanel("Panel2", panLeft, alNone, 32);
  Panel2->SetVisible(false);
  imgMouseClickImage = Place<TImage>("imgMouseClickImage", Panel2);
  imgMouseClickImage->SetBounds(0, 0, 32, 32);
  SetKeyedPicture(imgMouseClickImage, DrawClickPicture);
  imgMouseImage = Place<TImage>("imgMouseImage", Panel2);
  imgMouseImage->SetBounds(32, 0, 32, 32);
  SetKeyedPicture(imgMouseImage, DrawPointerPicture);

  trvLezioni = Place<TTreeView>("trvLezioni", panLeft, alClient);
  trvLezioni->SetReadOnly(true);
  trvLezioni->SetHotTrack(true);
  trvLezioni->SetIndent(35);
  trvLezioni->SetImages(imgTree32);
  trvLezioni->SetStateImages(imgTree32);
  trvLezioni->SetPopupMenu(popLezioni);
  trvLezioni->SetRightClickSelect(true);
  trvLezioni->SetFont(Font());
  trvLezioni->OnClick = [this](TObject* s) { trvLezioniClick(s); };
  trvLezioni->OnDblClick = [this](TObject* s) { trvLezioniDblClick(s); };
  // Moving through the tree with the keys shows the lesson as a click does.
  trvLezioni->OnChange = [this](TObject* s, TTreeNode*) { trvLezioniClick(s); };

  // The right half: the caption, the player and the time strip.
  panKestro = NewPanel("panKestro", this, alClient, 0);
  lbDati = NewPanel("lbDati", panKestro, alTop, 28);
  lblLezione = Place<qarnapp::TQarnLabel>("lblLezione", lbDati, alClient);
  StyleCaptionLabel(lblLezione, imgEtichette);
  lblLezione->SetCaption("lezione selezionata");
  lblLezione->OnDblClick = [this](TObject* s) { lblLezioneDblClick(s); };

  panTick = NewPanel("panTick", panKestro, alBottom, 20);
  panTick->SetCursor(crHSplit);
  panTick->SetColor(kStripColor);
  shLeft = Place<TShape>("shLeft", panTick);
  shLeft->SetBounds(0, 0, 1, panTick->Height());
  shLeft->SetShape(stRoundRect);
  shLeft->Brush()->SetColor(clGradientInactiveCaption);
  shLeft->Pen()->SetStyle(psClear);
  lblTick = Place<TLabel>("lblTick", panTick, alClient);
  lblTick->SetAutoSize(false);
  lblTick->SetAlignment(taCenter);
  lblTick->SetLayout(tlCenter);
  lblTick->SetTransparent(true);
  lblTick->SetCursor(crHSplit);
  lblTick->SetFont(Font());
  lblTick->SetCaption("...");
  lblTick->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    lblTickMouseDown(s, b, sh, x, y);
  };

  kestro = Place<TQarnKestro>("kestro", panKestro, alClient);
  // A dark stage, as players have, until a lesson shows.
  kestro->SetColor(RGB(38, 50, 56));
  kestro->SetQuality(80);
  kestro->SetDoubleBuffered(true);
  kestro->SetCompression(COMPRESS_LZ);
  kestro->SetMouseImage(imgMouseImage);
  kestro->SetMouseClickImage(imgMouseClickImage);
  kestro->SetInterval(300);
  kestro->SetMouseOnlyCount(5);
  kestro->SetArchive("kestro.dat");
  kestro->SetMode(kqWaiting);
  kestro->OnShowFrame = [this](TObject* s, int row, int count) { kestroShowFrame(s, row, count); };
  kestro->OnStartPlaying = [this](TObject* s) { kestroStartPlaying(s); };
  kestro->OnStopPlaying = [this](TObject* s) { kestroStopPlaying(s); };
  kestro->OnStartRecording = [this](TObject* s) { kestroStartRecording(s); };
  kestro->OnStopRecording = [this](TObject* s) { kestroStopRecording(s); };
  kestro->OnNotice = [this](TObject* s, const AnsiString& text) { kestroNotice(s, text); };

  // The dialogs.
  const char* audioFilter = "File audio (*.wav)|*.wav|File MP3 (*.mp3)|*.mp3|Tutti i file (*.*)|*.*";
  dlgSaveVeskDat =
      NewDialog<TSaveDialog>("dlgSaveVeskDat", "dat", "Lezione kestro (*.dat)|*.dat|Tutti i file (*.*)|*.*");
  // "dat" above: a lesson saved under a name typed without an extension
  // must still be a ".dat" file, or the lesson tree would never show it.
  dlgSaveVeskDat->SetOptions(
      TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  dlgSaveVeskDat->SetTitle("Salva lezione \"kestro\"");
  dlgLezione = NewDialog<TOpenDialog>("dlgLezione", "dat", "Lezione Kestro (*.dat)|*.dat");
  dlgLoadAudio = NewDialog<TOpenDialog>("dlgLoadAudio", "wav", audioFilter);
  dlgSaveAudio = NewDialog<TSaveDialog>("dlgSaveAudio", "wav", audioFilter);
}

template <class T>
T* TfrmKestro::Place(const char* name, TWinControl* parent, TAlign align) {
  auto* c = new T(this);
  c->SetName(name);
  c->SetParent(parent);
  c->SetAlign(align);
  return c;
}

TPanel* TfrmKestro::NewPanel(const char* name, TWinControl* parent, TAlign align, int size) {
  TPanel* p = Place<TPanel>(name, parent, align);
  p->SetBevelOuter(bvNone);
  p->SetCaption("");
  if (align == alLeft || align == alRight)
    p->SetWidth(size);
  else if (size > 0)
    p->SetHeight(size);
  return p;
}

template <class T>
T* TfrmKestro::NewDialog(const char* name, const char* defaultExt, const char* filter) {
  auto* d = new T(this);
  d->SetName(name);
  d->SetDefaultExt(defaultExt);
  d->SetFilter(filter);
  return d;
}

// ---- Window events ----

AnsiString TfrmKestro::MainCaption() { return AnsiString(kTitleText) + GetVersionText(/*full=*/true); }

void SetMainCaption(AnsiString text) {
  if (frmKestro) frmKestro->SetCaption(text);
}

void TfrmKestro::FormShow(TObject* /*sender*/) {
  // Other programs find the lesson program through this setting.
  std::string self = win::GetExeFolder() + "kestro";
  clsString exe;
  exe.SetBytes(self.data(), static_cast<int>(self.size()));
  try {
    WriteRegistryString(kKestroSettingsKey, "ExePath", exe);
  } catch (const std::exception&) {
    // Settings that cannot be written cost only that setting.
  }
  SetCaption(MainCaption());
}

void TfrmKestro::FormActivate(TObject* sender) {
  // Coming back from a question or a file dialog of this window is no
  // reason to read the lessons again (the tree would be rebuilt under the
  // command that asked).
  if (left_for_dialog_) {
    left_for_dialog_ = false;
    return;
  }
  // Nor is the window's coming back under a recording: the person works in
  // the windows beneath the frame and moves the frame, and reading the list
  // would stop the recording. The lesson recorded enters the tree as it is
  // saved.
  if (kestro->RecordingOpen()) return;
  // Nor under a lesson that plays or waits paused: the person came back to
  // it, and reading the list would stop it.
  if (recordings_offered_ && kestro->GetMode() != kqStop && kestro->GetMode() != kqWaiting) return;
  if (!recordings_offered_) {
    recordings_offered_ = true;
    OfferInterruptedRecordings();
  }
  actListExecute(sender);
}

void TfrmKestro::FormClose(TObject* sender, TCloseAction& /*action*/) {
  actStopExecute(sender);
  // A recording still open is finished by the recorder's next tick; the
  // window waits for it, so closing never loses what was recorded.
  const long long end = qarnbase::clsTimer::GetClock() + 5000;
  while (kestro->RecordingOpen() && qarnbase::clsTimer::GetClock() < end) Wait(20);
}

void TfrmKestro::Wait(int ms) {
  const long long end = qarnbase::clsTimer::GetClock() + ms;
  for (;;) {
    Application->ProcessMessages();
    const long long left = end - qarnbase::clsTimer::GetClock();
    if (left <= 0) break;
    qarnbase::SleepMs(static_cast<int>(left < 10 ? left : 10));
  }
}

AnsiString TfrmKestro::FormatMinutesSeconds(int ms) {
  // Seconds in two digits, as clocks show them: "7:1" would read as 7:10.
  const int seconds = (ms % 60000) / 1000;
  return AnsiString(std::to_string(ms / 60000) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds));
}

clsString TfrmKestro::LessonFile(const clsString& path) const {
  return (lessons_folder_ + path).ReplaceChar('/', '\\');
}
