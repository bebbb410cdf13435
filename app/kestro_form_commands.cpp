// TfrmKestro: play, pause, stop, record, seek, the sound and the lesson commands.
#include <algorithm>
#include <string>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/numeric.h"
#include "app/kestro_form.h"
#include "app/kestro_pictures.h"
#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "framework/vcl_application.h"
#include "app/web_form.h"
#include "platform/vcl/language.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/files.h"
#include "platform/win/sound.h"

using namespace vcl;
using qarnbase::clsFile;

namespace {

// The folder recordings are offered in: inside the lessons folder, so that
// the lesson tree shows them.
constexpr const char* kRecordingsFolder = "Le mie lezioni/";

}  // namespace

// ---- Playing ----

void TfrmKestro::PlayLesson(const clsString& path) {
  clsMouseWait wait;
  try {
    StopLesson();
    // Each repaint is on the screen when Refresh returns (painted and handed
    // to the display then): nothing is waited for after it. The lesson
    // loads beside the window, which answers meanwhile.
    if (!downloading_) Refresh();
    lblAttendi->SetCaption("ATTENDI ALCUNI SECONDI...");
    Refresh();
    // The strip starts again; the status keeps saying to wait (the lesson
    // before's length is no count of kilobytes).
    shLeft->SetWidth(1);
    lblTick->SetCaption("--- clicca qui per spostarti al momento desiderato ---");
    kestro->SetMode(kqWaiting);
    kestro->SetStretch(cmdZoom->Down());
    kestro->SetArchive(ClsStringToAnsi(path));
    kestro->SetFrame(nullptr);
    kestro->SetFrameMargin(0);
    kestro->SetMode(kqPlaying);
    // A lesson that did not load (the recorder said why) ends the wait,
    // and the strip offers no moment of it.
    if (kestro->GetMode() == kqStop) ShowNoLesson();
  } catch (const std::exception&) {
    ShowNoLesson();
    win::MessageBeep(0);
  }
}

void TfrmKestro::ShowNoLesson() {
  lblAttendi->SetCaption("...");
  shLeft->SetWidth(1);
  lblTick->SetCaption("...");
}

void TfrmKestro::StopLesson() {
  clsMouseWait wait;
  const kqModes mode = kestro->GetMode();
  if (mode == kqStop || mode == kqWaiting) return;
  kestro->SetMode(kqStop);
  Wait(1000);
}

TTreeNode* TfrmKestro::ChosenNode() {
  TTreeNode* node = trvLezioni->Selected();
  if (!node) InfoBox("Nessuna lezione selezionata: scegline prima una nell'elenco.");
  return node;
}

void TfrmKestro::actRunExecute(TObject* /*sender*/) {
  clsMouseWait wait;
  TTreeNode* node = ChosenNode();
  if (!node) return;
  const clsString path = LessonPathOf(node);
  lblLezione->SetCaption(ClsStringToAnsi(path.Replace("/", " : ")));
  const clsString file = LessonFile(path);
  if (clsFile::Exists(file))
    PlayLesson(file);
  else
    DownloadLesson(node);
}

void TfrmKestro::actPauseExecute(TObject* /*sender*/) {
  clsMouseWait wait;
  kestro->SetMode(kestro->GetMode() == kqPausing ? kqRestarting : kqPausing);
  ShowPauseState();
}

void TfrmKestro::ShowPauseState() {
  const bool paused = kestro->GetMode() == kqPausing;
  actPause->SetChecked(paused);
  cmdPause->SetDown(paused);
}

void TfrmKestro::actStopExecute(TObject* /*sender*/) {
  clsMouseWait wait;
  if (downloading_) {
    if (AppMessageBox("Interrompo il download?", /*defaultSecond=*/false, MB_ICONQUESTION | MB_YESNOCANCEL,
                      "") == IDYES) {
      downloading_ = false;
      stop_downloads_ = true;
      // The transfer itself stops too, not only the ones after it.
      if (CurrentApplication) CurrentApplication->CancelTransfer();
    }
    return;
  }
  lblTick->SetCaption("...");
  actPause->SetChecked(false);
  cmdPause->SetDown(false);
  StopLesson();
  cmdRecord->SetImageIndex(record_image_);
  Wait(1000);
}

void TfrmKestro::actRecordExecute(TObject* sender) {
  clsMouseWait wait;
  if (!frmWEB || !frmWEB->Visible()) {
    try {
      if (!frmWEB) Application->CreateForm(frmWEB);
      // The frame stays above this window, which a click would raise over
      // it; the message below is then this window's, over it.
      frmWEB->SetPopupParent(this);
      frmWEB->Show();
    } catch (const std::exception&) {
    }
    InfoBox(
        "Posiziona la finestra \"ragnatela\" e premi ancora il pulsante di registrazione. Tutto ci\xF2 che "
        "si "
        "sovrapporr\xE0 alla \"ragnatela\", verr\xE0 catturato e registrato, assieme all'audio.");
    return;
  }
  const kqModes mode = kestro->GetMode();
  if (mode != kqWaiting && mode != kqStop) {
    actStopExecute(sender);
    return;
  }
  cmdRecord->SetImageIndex(record_image_ + 1);
  tlb->Repaint();
  // New lessons are offered in a folder of the lessons folder, where the
  // lesson tree shows them once recorded.
  clsString folder = lessons_folder_ + kRecordingsFolder;
  const bool made = win::CreateFolderPath(folder.c_str());
  if (!made || !win::FolderWritable(folder.c_str())) {
    // The dialog would open somewhere without a word, or where the lesson
    // cannot be saved: the person is told why the lessons folder cannot take
    // the lesson, and where it is offered instead (the nearest folder that
    // exists and takes files), or that no such folder is near.
    const AnsiString unmade =
        made ? LessonsFolderUnwritable(folder, errno) : LessonsFolderUnmade(folder, errno);
    std::string place = folder.c_str();
    std::vector<win::FindEntry> none;
    do {
      place.pop_back();
      place.resize(place.rfind('/') + 1);
    } while (place.size() > 1 &&
             (!win::FindFiles(place, "", /*withFolders=*/false, none) || !win::FolderWritable(place)));
    if (place.empty() || !win::FolderWritable(place)) {
      ErrorBox(unmade + ". Non trovo una cartella vicina in cui salvare la lezione: non registro.");
      cmdRecord->SetImageIndex(record_image_);
      return;
    }
    InfoBox(unmade + ". Ti propongo di salvare la lezione in \"" + ShownPath(AnsiString(place)) +
            "\", fuori dall'elenco delle lezioni.");
    folder = clsString(place.c_str());
  }
  dlgSaveVeskDat->SetFileName(
      ClsStringToAnsi((folder + AnsiToClsString(DateTimeToStamp(Now())) + ".dat").ReplaceChar('/', '\\')));
  // The dialog asks before it names a lesson that exists: a recording
  // never replaces one unasked.
  if (!dlgSaveVeskDat->Execute()) {
    cmdRecord->SetImageIndex(record_image_);
    return;
  }
  kestro->SetArchive(dlgSaveVeskDat->FileName());
  kestro->SetFrame(frmWEB);
  kestro->SetFrameMargin(TfrmWEB::kFrameWidth);
  kestro->SetMode(kqRecording);
  if (kestro->GetMode() != kqRecording) {
    // It did not start (the recorder has said why, and written nothing):
    // the player and the buttons wait again, so a stop has nothing to save.
    kestro->SetMode(kqWaiting);
    cmdRecord->SetImageIndex(record_image_);
  }
}

void TfrmKestro::actZoomExecute(TObject* /*sender*/) { kestro->SetStretch(cmdZoom->Down()); }

void TfrmKestro::actAutoExecute(TObject* /*sender*/) {}

void TfrmKestro::actCloseExecute(TObject* /*sender*/) { Close(); }

// ---- The time strip ----

void TfrmKestro::lblTickMouseDown(TObject* /*sender*/, TMouseButton /*button*/, TShiftState /*shift*/, int x,
                                  int /*y*/) {
  shLeft->SetWidth(x);
  kestro->SetTickPosition(MulDiv(shLeft->Width(), kestro->TickLast(), std::max(1, panTick->Width())));
}

void TfrmKestro::kestroShowFrame(TObject* /*sender*/, int row, int rowCount) {
  if (rowCount == 0) return;
  // A sound that is not heard is said beside the time for as long as the
  // lesson plays: the next frame's time would cover a notice said once.
  const AnsiString unheard = kestro->SoundFailure();
  lblAttendi->SetCaption(
      FormatMinutesSeconds(row) + " " + AnsiString(std::to_string(LessonPercent(row, rowCount))) + "% di " +
      FormatMinutesSeconds(rowCount) + (unheard.IsEmpty() ? AnsiString() : " - " + unheard));
  shLeft->SetWidth(std::max(1, MulDiv(row, panTick->Width(), rowCount)));
}

void TfrmKestro::UpdateProgressStrip(int total, int position) {
  if (total == 0) return;
  shLeft->SetWidth(std::max(1, MulDiv(position, panTick->Width(), total)));
  lblAttendi->SetCaption(AnsiString(std::to_string(position / 1024) + "/" + std::to_string(total / 1024) +
                                    " Kb - " + std::to_string(LessonPercent(position, total)) + "%"));
}

void TfrmKestro::StepProgressBar() {
  try {
    barStato->SetPosition(barStato->Position() + 1 > barStato->Max() ? 1 : barStato->Position() + 1);
    barStato->Repaint();
    Application->ProcessMessages();
  } catch (const std::exception&) {
  }
}

void TfrmKestro::barStatoEnter(TObject* /*sender*/) { StepProgressBar(); }

// ---- The panel around playing and recording ----

// The tree stays beside a playing lesson, at the width the person gave it:
// the lesson plays in the player's own panel, and the next lesson can be
// chosen meanwhile. (Narrowed to a strip, the tree was hidden by the
// picture until Stop.)
void TfrmKestro::kestroStartPlaying(TObject* /*sender*/) {
  if (panLeft->Width() > 10) saved_panel_width_ = panLeft->Width();
  ShowPauseState();
}

void TfrmKestro::kestroStartRecording(TObject* /*sender*/) {
  if (panLeft->Width() > 10) saved_panel_width_ = panLeft->Width();
  panLeft->SetWidth(0);
}

void TfrmKestro::kestroStopPlaying(TObject* /*sender*/) {
  panLeft->SetWidth(saved_panel_width_);
  ShowPauseState();
}

void TfrmKestro::kestroStopRecording(TObject* /*sender*/) {
  panLeft->SetWidth(saved_panel_width_);
  // A lesson recorded into the lessons folder shows in the tree at once.
  const clsString folder = LessonFile(clsString());
  const clsString file = AnsiToClsString(kestro->Archive());
  if (file.Length() > folder.Length() && file.Left(folder.Length()).Match(folder, qarnbase::scExact)) {
    const clsString path = file.Mid(folder.Length()).ReplaceChar('\\', '/');
    if (!FindLessonNode(trvLezioni, path, /*create=*/false))
      if (TTreeNode* node = AddLessonNode(trvLezioni, path)) node->MakeVisible();
  }
}

void TfrmKestro::kestroNotice(TObject* /*sender*/, const AnsiString& text) {
  lblAttendi->SetCaption(text);
  win::MessageBeep(0);
}

void TfrmKestro::panLeftResize(TObject* /*sender*/) {
  if (panLeft->Width() > 10) saved_panel_width_ = panLeft->Width();
}

// ---- Sound, files and the rest ----

void TfrmKestro::actExportAudioExecute(TObject* /*sender*/) {
  // Without a lesson started there is no sound: said before a file name is
  // asked for, not after.
  if (!kestro->LessonOpen()) {
    ErrorBox("Non ho salvato l'audio!\nNessuna lezione aperta: avviane una, poi esporta l'audio.");
    return;
  }
  if (!dlgSaveAudio->Execute()) return;
  const AnsiString file = dlgSaveAudio->FileName();
  if (kestro->ExportAudio(AnsiToClsString(file)))
    InfoBox(AnsiString("Audio salvato in ") + file);
  else
    ErrorBox("Non ho salvato l'audio!\n" + kestro->AudioError());
}

void TfrmKestro::actImportAudioExecute(TObject* /*sender*/) {
  if (!kestro->LessonOpen()) {
    ErrorBox("Non ho caricato l'audio!\nNessuna lezione aperta: avviane una, poi importa l'audio.");
    return;
  }
  if (!dlgLoadAudio->Execute()) return;
  const AnsiString file = dlgLoadAudio->FileName();
  if (kestro->ReplaceAudio(AnsiToClsString(file)))
    InfoBox(AnsiString("Audio caricato da ") + file);
  else
    ErrorBox("Non ho caricato l'audio!\n" + kestro->AudioError());
}

void TfrmKestro::lblLezioneDblClick(TObject* /*sender*/) {
  clsMouseWait wait;
  SnapShot(this);
}

void TfrmKestro::ToolButton9Click(TObject* /*sender*/) {
  kestro->ExportFrames(TempPath(/*unique=*/true) + "\\frames");
}

void TfrmKestro::actApriLezioneExecute(TObject* /*sender*/) {
  if (!dlgLezione->Execute()) return;
  const clsString file = AnsiToClsString(dlgLezione->FileName()).ReplaceChar('/', '\\');
  // The caption names the lesson played: its path in the tree when it lies
  // in the lessons folder, else its file name.
  const clsString folder = LessonFile(clsString());
  clsString shown = file.AfterLast('\\');
  if (file.Length() > folder.Length() && file.Left(folder.Length()).Match(folder, qarnbase::scExact))
    shown = file.Mid(folder.Length()).ReplaceChar('\\', '/').Replace("/", " : ");
  lblLezione->SetCaption(ClsStringToAnsi(shown));
  PlayLesson(file);
}

void TfrmKestro::actEliminaLezioneExecute(TObject* /*sender*/) {
  TTreeNode* node = ChosenNode();
  if (!node) return;
  const clsString path = LessonPathOf(node);
  if (AppMessageBox(AnsiString("Elimino la Lezione '") + ClsStringToAnsi(path) + "'?", /*defaultSecond=*/true,
                    MB_ICONQUESTION | MB_YESNOCANCEL, "") != IDYES)
    return;
  const clsString file = LessonFile(path);
  // The lesson in the player goes from it too: nothing shows a lesson that
  // is no more.
  const bool shown = kestro->Archive() == ClsStringToAnsi(file);
  if (shown) StopLesson();
  clsFile::Remove(file);
  if (shown && !clsFile::Exists(file)) {
    kestro->ForgetLesson();
    lblLezione->SetCaption("lezione selezionata");
    lblTick->SetCaption("...");
    lblAttendi->SetCaption("...");
    shLeft->SetWidth(1);
  }
  // The question let the window work: the node is found anew.
  TTreeNode* now = FindLessonNode(trvLezioni, path, /*create=*/false);
  if (!now) return;
  bool listed = false;
  for (const clsString& l : listed_) listed = listed || l.Match(path, qarnbase::scExact);
  if (clsFile::Exists(file) || listed) {
    // Still there, or to be downloaded again from the list.
    const int picture = clsFile::Exists(file) ? ktLesson : ktListed;
    now->SetImageIndex(picture);
    now->SetSelectedIndex(picture);
    return;
  }
  // Neither on disk nor in the list: nothing is left to show. Folders it
  // leaves empty go with it.
  TTreeNodes* nodes = trvLezioni->Items();
  while (now) {
    TTreeNode* parent = now->Parent();
    nodes->Delete(now);
    now = parent && !parent->HasChildren() ? parent : nullptr;
  }
}

void TfrmKestro::actAggiornaKestroExecute(TObject* /*sender*/) {
  clsMouseWait wait;
  if (AppMessageBox("Vuoi aggiornare Kestro?", /*defaultSecond=*/false, MB_ICONQUESTION | MB_YESNOCANCEL,
                    "") != IDYES)
    return;
  const clsString setups = lessons_folder_ + "Setups";
  win::CreateFolderPath(setups.c_str());
  // The framework checks the setup's digest and tells the user where the
  // checked setup is; nothing is started, so the window stays open.
  if (CurrentApplication)
    CurrentApplication->UpdateFromReleaseList("[Kestro]", setups.ReplaceChar('/', '\\'), SetMainCaption);
  SetCaption(MainCaption());
}

void TfrmKestro::actHelpExecute(TObject* /*sender*/) {
  const AnsiString help = "Kestro.pdf";
  if (!clsFile::Exists(AnsiToClsString(help))) {
    ErrorBox("Non trovo la guida \"Kestro.pdf\".");
    return;
  }
  ShellOpen(help, "");
}

void TfrmKestro::lbDatiClick(TObject* /*sender*/) {
  if (CurrentApplication) ShellOpen(ClsStringToAnsi(CurrentApplication->SiteAddress), "");
}

void TfrmKestro::tlbDblClick(TObject* /*sender*/) {}

void TfrmKestro::kestrotimTimer(TObject* /*sender*/) {}
