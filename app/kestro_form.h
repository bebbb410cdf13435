// TfrmKestro: the lesson program's main window. A menu and a tool bar on
// top; on the left the tree of lessons (those in the lessons folder and
// those the web site lists); on the right the lesson recorder and player
// under a caption label and above the time strip, where a click seeks.
//
// The tree is rebuilt whenever the window becomes the active one: from the
// lesson files found on disk, then from the lesson list downloaded afresh.
// A lesson listed but not on disk is downloaded by the first run command
// and played by the next. Recording goes through the capture window
// (TfrmWEB), shown by the first record command.
//
// The window reaches the web site through the application object
// (CurrentApplication); without one, downloads fail quietly. Questions and
// messages go through the dialog service. GUI thread only; while a lesson
// plays, the command that started it is still running beneath the message
// processing of the player, and every other command runs inside it.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "QarnBase/string.h"
#include "app/qarn_kestro.h"
#include "framework/qarn_label.h"
#include "platform/vcl/actnlist.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

using qarnbase::clsString;

class TfrmKestro : public vcl::TForm {
 public:
  // Builds the window and its components, and makes sure that the lessons
  // folder exists.
  explicit TfrmKestro(vcl::TComponent* owner);
  ~TfrmKestro() override;

  // ---- Components (owned by the form) ----
  vcl::TSplitter* Splitter1;
  vcl::TPanel* panLeft;
  vcl::TTreeView* trvLezioni;
  vcl::TPanel* Panel2;
  vcl::TImage* imgMouseClickImage;
  vcl::TImage* imgMouseImage;
  vcl::TPanel* lblAttendi;
  vcl::TPanel* panElenco;
  qarnapp::TQarnLabel* lblElenco;
  vcl::TToolBar* tlb;
  vcl::TToolButton* cmdNext;
  vcl::TToolButton* cmdPause;
  vcl::TToolButton* ToolButton6;
  vcl::TToolButton* cmdRecord;
  vcl::TToolButton* cmdZoom;
  vcl::TToolButton* cmdListFiles;
  vcl::TToolButton* cmdFolder;
  vcl::TToolButton* ToolButton7;
  vcl::TToolButton* ToolButton3;
  vcl::TToolButton* ToolButton4;
  vcl::TToolButton* cmdDownload;
  vcl::TToolButton* ToolButton9;
  vcl::TProgressBar* barStato;
  vcl::TPanel* panKestro;
  vcl::TImage* imgEtichette;
  TQarnKestro* kestro;
  vcl::TPanel* panTick;
  vcl::TShape* shLeft;
  vcl::TLabel* lblTick;
  vcl::TPanel* lbDati;
  qarnapp::TQarnLabel* lblLezione;
  vcl::TActionList* act;
  vcl::TAction* actRun;
  vcl::TAction* actPause;
  vcl::TAction* actStop;
  vcl::TAction* actRecord;
  vcl::TAction* actZoom;
  vcl::TAction* actList;
  vcl::TAction* actSelezionaTutti;
  vcl::TAction* actNessuno;
  vcl::TAction* actDownload;
  vcl::TAction* actCartella;
  vcl::TAction* actApriLezione;
  vcl::TAction* actImportaLezioni;
  vcl::TAction* actClose;
  vcl::TAction* actEliminaLezione;
  vcl::TAction* actExportAudio;
  vcl::TAction* actImportAudio;
  vcl::TAction* actHelp;
  vcl::TAction* actAggiornaKestro;
  vcl::TAction* actAuto;
  vcl::TMainMenu* mnu;
  vcl::TPopupMenu* popLezioni;
  vcl::TImageList* imgNew;
  vcl::TImageList* imgTree32;
  vcl::TImageList* imgTree;
  // The pictures of the menus: the command pictures at menu size.
  vcl::TImageList* imgMenu;
  vcl::TSaveDialog* dlgSaveVeskDat;
  vcl::TOpenDialog* dlgLezione;
  vcl::TOpenDialog* dlgLoadAudio;
  vcl::TSaveDialog* dlgSaveAudio;

  // ---- Window events ----
  // Stores the program's path in the settings and sets the caption.
  void FormShow(vcl::TObject* sender);
  // Rebuilds the lesson tree (actListExecute).
  void FormActivate(vcl::TObject* sender);
  // Stops what plays or records; a recording is saved before the window
  // goes.
  void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);

  // ---- The lesson tree, the list and downloads ----
  void actListExecute(vcl::TObject* sender);
  void actSelezionaTuttiExecute(vcl::TObject* sender);
  void actDownloadExecute(vcl::TObject* sender);
  void actCartellaExecute(vcl::TObject* sender);
  void actImportaLezioniExecute(vcl::TObject* sender);
  void trvLezioniClick(vcl::TObject* sender);
  void trvLezioniDblClick(vcl::TObject* sender);

  // ---- Playing, recording and the lesson commands ----
  void actRunExecute(vcl::TObject* sender);
  void actPauseExecute(vcl::TObject* sender);
  void actStopExecute(vcl::TObject* sender);
  void actRecordExecute(vcl::TObject* sender);
  // Fits the picture to the player (cmdZoom down) or shows it at its size.
  void actZoomExecute(vcl::TObject* sender);
  void actAutoExecute(vcl::TObject* sender);
  void actCloseExecute(vcl::TObject* sender);
  void actApriLezioneExecute(vcl::TObject* sender);
  void actEliminaLezioneExecute(vcl::TObject* sender);
  void actExportAudioExecute(vcl::TObject* sender);
  void actImportAudioExecute(vcl::TObject* sender);
  void actHelpExecute(vcl::TObject* sender);
  void actAggiornaKestroExecute(vcl::TObject* sender);
  void lblTickMouseDown(vcl::TObject* sender, vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  void kestroShowFrame(vcl::TObject* sender, int row, int rowCount);
  void kestroStartPlaying(vcl::TObject* sender);
  void kestroStopPlaying(vcl::TObject* sender);
  void kestroStartRecording(vcl::TObject* sender);
  void kestroStopRecording(vcl::TObject* sender);
  // What a recording tells while it goes on: on the status line, with a
  // beep; never a box, which would hold the recording up.
  void kestroNotice(vcl::TObject* sender, const vcl::AnsiString& text);
  void panLeftResize(vcl::TObject* sender);
  void lbDatiClick(vcl::TObject* sender);
  void lblLezioneDblClick(vcl::TObject* sender);
  void ToolButton9Click(vcl::TObject* sender);
  void barStatoEnter(vcl::TObject* sender);
  void tlbDblClick(vcl::TObject* sender);
  void kestrotimTimer(vcl::TObject* sender);

  // ---- State ----
  // The lessons folder, with "/" separators and a trailing "/".
  const clsString& LessonsFolder() const { return lessons_folder_; }
  // True while a download runs.
  bool Downloading() const { return downloading_; }
  // The width the left panel goes back to after playback or recording.
  int SavedPanelWidth() const { return saved_panel_width_; }

  // Sets the time strip and the status text ("500/2000 Kb - 25%") for a
  // position out of a total; nothing for a total of 0.
  void UpdateProgressStrip(int total, int position);

  // The caption: the program's title and its release.
  static vcl::AnsiString MainCaption();
  // "m:ss" of a time in ms (65000 gives "1:05").
  static vcl::AnsiString FormatMinutesSeconds(int ms);

 private:
  void CreateComponents();
  void CreateActions();
  void CreateMenus();
  void CreatePictures();
  // An action of the list with its caption, hint, picture, shortcut and
  // handler.
  vcl::TAction* NewAction(const char* name, const char* caption, const char* hint, int picture,
                          vcl::TShortCut shortCut, void (TfrmKestro::*handler)(vcl::TObject*));
  vcl::TToolButton* NewButton(const char* name, vcl::TAction* action);
  // A control of the form, named, on parent, aligned.
  template <class T>
  T* Place(const char* name, vcl::TWinControl* parent, vcl::TAlign align = vcl::alNone);
  // A panel without bevel or caption; size is its width beside others,
  // else its height (0: left as it is).
  vcl::TPanel* NewPanel(const char* name, vcl::TWinControl* parent, vcl::TAlign align, int size);
  template <class T>
  T* NewDialog(const char* name, const char* defaultExt, const char* filter);

  // Sets the lessons folder and makes it with its parents.
  void EnsureLessonsFolder();
  // Offers back, or removes, the recordings that an earlier run left
  // unsaved (a crash, a kill): once, at the first activation.
  void OfferInterruptedRecordings();
  // Tells of the folder openers that ended in failure since the last look;
  // the watch stops when none is left running.
  void WatchOpeners();
  // Downloads the lesson of a leaf node into the lessons folder.
  void DownloadLesson(vcl::TTreeNode* node);
  // The update offer of the lesson list.
  void OfferUpdate(const clsString& version);
  void PlayLesson(const clsString& path);
  // The status and the strip as when no lesson is loaded.
  void ShowNoLesson();
  // Stops the player when it plays or records.
  void StopLesson();
  void StepProgressBar();
  // Lets the window work for ms while waiting.
  void Wait(int ms);
  // The pause button and its action show whether the player is paused.
  void ShowPauseState();
  // The file of a lesson path: the lessons folder + path, in "\" form.
  clsString LessonFile(const clsString& path) const;
  // The node chosen in the lesson tree; when there is none the user is told
  // so, and the command that needs one does nothing more.
  vcl::TTreeNode* ChosenNode();

  clsString lessons_folder_;
  bool listing_ = false;
  // The lesson paths of the list last read: a lesson deleted from disk
  // stays in the tree (to be downloaded again) only when one of them.
  std::vector<clsString> listed_;
  // The published release the user was last asked about.
  clsString offered_release_;
  // The window gave the activation to a dialog box: coming back from it is
  // no reason to read the lessons again.
  bool left_for_dialog_ = false;
  bool recordings_offered_ = false;
  // The folder openers still running ("Apri la cartella"): each one's exit
  // status (set by the thread that waits for it) and the folder it opens.
  struct tagOpener {
    std::shared_ptr<std::atomic<int>> status;
    vcl::AnsiString folder;
  };
  std::vector<tagOpener> openers_;
  vcl::TTimer* opener_watch_ = nullptr;
  bool downloading_ = false;
  bool stop_downloads_ = false;
  int record_image_ = 0;
  int saved_panel_width_ = 0;
};

// The main window, once made.
extern TfrmKestro* frmKestro;
// Sets the caption of the main window when it exists (the status function
// of the program update).
void SetMainCaption(vcl::AnsiString text);

// Why the lessons folder (or a folder of it) could not be made, the
// system's error given: what the status line and the boxes say.
vcl::AnsiString LessonsFolderUnmade(const clsString& folder, int error);
// The same for a lessons folder that is there but cannot be written (a
// read-only disk).
vcl::AnsiString LessonsFolderUnwritable(const clsString& folder, int error);

// The free functions of the lesson tree.
// The node's lesson path: the texts from the top-level node down to it
// joined by "/".
clsString LessonPathOf(vcl::TTreeNode* node);
// The node of path (parts separated by "/"; a part in single quotes may
// hold a "/"), made on the way with create (folders: picture 0); null when
// a part is missing and not create.
vcl::TTreeNode* FindLessonNode(vcl::TTreeView* tree, const clsString& path, bool create);
// Adds the lesson of path under its folder's node (picture 1); null, and no
// node, for a path without a folder.
vcl::TTreeNode* AddLessonNode(vcl::TTreeView* tree, const clsString& path);
// The filter of the import walk: shows each path in the caption, and skips
// (counting them in the int data points to, when set) the files that are
// not whole lessons, so that none takes the place of a lesson.
bool ImportProgress(const char* path, bool isFolder, bool* stop, void* data);
