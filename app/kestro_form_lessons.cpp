// TfrmKestro: the lessons folder, the lesson tree, the published list, downloads and imports.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "QarnBase/collection.h"
#include "QarnBase/file.h"
#include "QarnBase/numeric.h"
#include "QarnBase/timer.h"
#include "QarnOrvante/archive/archive.h"
#include "app/kestro_form.h"
#include "app/kestro_pictures.h"
#include "app/lesson_list.h"
#include "app/recording_file.h"
#include "framework/utilitiescomuni.h"
#include "framework/vcl_application.h"
#include "platform/text/text.h"
#include "platform/vcl/language.h"
#include "platform/win/files.h"
#include "platform/win/shell.h"

using namespace vcl;
using qarnbase::clsFile;

namespace {

// Below the web site's address.
constexpr const char* kListPath = "/download/kestro/";
constexpr const char* kLessonPath = "/download-dat.php?type=kestro&dat=";
constexpr const char* kSetupPath = "/download/setup.kestro.exe";
constexpr const char* kSetupName = "setup.kestro.exe";
// A download is written beside its lesson under this suffix, then checked
// and renamed over it.
constexpr const char* kDownloadSuffix = ".download";

clsString SiteAddress() { return CurrentApplication ? CurrentApplication->SiteAddress : clsString(); }

// Why the last download failed, as the status line tells it; a lesson is
// named, since its address on the site is the same for every lesson.
AnsiString DownloadFailure(const clsString& lesson = clsString()) {
  const clsString why = CurrentApplication ? CurrentApplication->LastTransferError() : clsString();
  const clsString what = lesson.IsEmpty() ? clsString() : "la lezione " + lesson + " da ";
  return AnsiString(SaidText(("Non riesco a scaricare " + what + why).c_str()));
}

// Downloads url into target through the application object, reporting the
// progress to progress while it runs. False without an application object.
bool Download(const clsString& url, const clsString& target,
              const std::function<void(long long done, long long total)>& progress) {
  if (!CurrentApplication) return false;
  auto saved = CurrentApplication->OnProgress;
  CurrentApplication->OnProgress = progress;
  bool ok = false;
  try {
    ok = CurrentApplication->DownloadFile(ClsStringToAnsi(url), ClsStringToAnsi(target));
  } catch (...) {
    CurrentApplication->OnProgress = saved;
    throw;
  }
  CurrentApplication->OnProgress = saved;
  return ok;
}

void SetPicture(TTreeNode* node, int picture) {
  node->SetImageIndex(picture);
  node->SetSelectedIndex(picture);
}

}  // namespace

// ---- The tree's free functions ----

AnsiString LessonsFolderUnmade(const clsString& folder, int error) {
  // A link that leads nowhere is said with where it leads: that is the
  // folder that could not be made, and the reason is that folder's.
  const win::DanglingLink dangling = win::DanglingLinkIn(folder.c_str());
  const AnsiString through =
      dangling.link.empty() ? AnsiString()
                            : " (il collegamento \"" + ShownPath(dangling.link.c_str()) + "\" porta a \"" +
                                  ShownPath(dangling.target.c_str()) + "\", che non posso creare)";
  return "Non posso creare la cartella delle lezioni \"" + ShownPath(folder.c_str()) + "\"" + through + ": " +
         SystemReason(error);
}

AnsiString LessonsFolderUnwritable(const clsString& folder, int error) {
  return "Non posso scrivere nella cartella delle lezioni \"" + ShownPath(folder.c_str()) +
         "\": " + SystemReason(error);
}

clsString LessonPathOf(TTreeNode* node) {
  clsString path;
  for (; node; node = node->Parent()) path = AnsiToClsString(node->Text()) + "/" + path;
  if (!path.IsEmpty()) path.CutRight(1);
  return path;
}

TTreeNode* FindLessonNode(TTreeView* tree, const clsString& path, bool create) {
  qarnbase::clsStrings parts;
  parts.SetDelimitedText(path, '/', 0, /*trim=*/false, /*respectQuotes=*/true);
  TTreeNode* parent = nullptr;
  for (int i = 0; i < parts.Count(); ++i) {
    const AnsiString part = ClsStringToAnsi(parts.GetString(i));
    TTreeNode* found = nullptr;
    TTreeNode* child = parent ? parent->getFirstChild() : tree->Items()->GetFirstNode();
    for (; child && !found; child = child->getNextSibling())
      if (child->Text() == part) found = child;
    if (!found) {
      if (!create) return nullptr;
      found = tree->Items()->AddChild(parent, part);
      SetPicture(found, ktFolder);
    }
    parent = found;
  }
  return parent;
}

TTreeNode* AddLessonNode(TTreeView* tree, const clsString& path) {
  const clsString folder = path.BeforeLast('/', /*emptyIfAbsent=*/true);
  if (folder.IsEmpty()) return nullptr;
  TTreeNode* parent = FindLessonNode(tree, folder, /*create=*/true);
  TTreeNode* node = tree->Items()->AddChild(parent, ClsStringToAnsi(path.AfterLast('/')));
  SetPicture(node, ktLesson);
  return node;
}

bool ImportProgress(const char* path, bool isFolder, bool* /*stop*/, void* data) {
  if (frmKestro) {
    frmKestro->SetCaption(ShownPath(path));
    Application->ProcessMessages();
    qarnbase::SleepMs(10);
    // A file that is not a whole lesson is not copied: it would take the
    // place of the lesson of that name.
    if (!isFolder && !IsLessonFile(clsString(path), frmKestro->kestro->Key())) {
      if (data) ++*static_cast<int*>(data);
      return false;
    }
  }
  return true;
}

// ---- The lessons folder ----

void TfrmKestro::EnsureLessonsFolder() {
  clsString base = GetEnvVar("APPDATA").ReplaceChar('\\', '/');
  // Without a home the private temporary folder takes the lessons: never
  // the root of the file system.
  if (base.IsEmpty()) base = TempPath(/*unique=*/false).ReplaceChar('\\', '/');
  while (base.LastChar() == '/') base.CutRight(1);
  lessons_folder_ = base + "/QARN/Kestro/";
  win::CreateFolderPath(lessons_folder_.c_str());
}

// ---- Recordings an earlier run left ----

namespace {

// A free name beside path: path itself, else path with " (<word> N)" put
// before its extension (".dat"), or after it when it has none.
clsString FreeNameBeside(const clsString& path, const char* word, const char* extension) {
  clsString base = path;
  const int cut = static_cast<int>(std::strlen(extension));
  if (cut > 0 && base.Length() > cut) base.CutRight(cut);
  clsString name = path;
  for (int n = 1; clsFile::Exists(name); ++n) name = base + " (" + word + " " + n + ")" + extension;
  return name;
}

}  // namespace

void TfrmKestro::OfferInterruptedRecordings() {
  // A recording lives in "<lesson>.recording" (or "<lesson>.N.recording")
  // beside its lesson until Stop saves it there; one still on disk at start
  // was cut short by a crash or a kill, or is being recorded by another
  // kestro right now (it holds the file's lock: the file is left alone).
  // What it saved is offered back; a file with parts that cannot be read is
  // never deleted: it is kept aside under a name that says so, and the
  // person is told why. Only one whole and empty (no row saved) goes
  // without a word.
  clsString folder = lessons_folder_;
  folder.CutRight(1);
  qarnbase::clsCollection<clsFile> files;
  const AnsiString walked = ClsStringToAnsi(folder.ReplaceChar('/', '\\'));
  WalkFolder(walked, walked, "*.recording", AnsiString(), /*recurse=*/true, &files, AnsiString(),
             AnsiString(),
             /*filter=*/nullptr, /*userData=*/nullptr, /*deleteAfter=*/false, /*flat=*/false,
             /*skipUnchanged=*/false);
  // And those made outside the lessons folder, which the walk does not see:
  // every run notes its working files as it makes them.
  std::vector<clsString> works;
  for (int i = 0; i < files.Count(); ++i) works.push_back(files.GetKeyText(i));
  for (const clsString& noted : NotedWorkFiles(kKestroSettingsKey)) {
    const std::string os = qarntext::OsPath(noted.c_str());
    if (std::none_of(works.begin(), works.end(),
                     [&](const clsString& walkedFile) { return qarntext::OsPath(walkedFile.c_str()) == os; }))
      works.push_back(noted);
  }
  for (const clsString& work : works) {
    const clsString lesson = LessonOfWorkFile(work);
    if (lesson.IsEmpty()) continue;
    clsRecordingFile held;
    if (!held.Hold(work)) continue;  // another run is recording it, or it went
    // What its run was making to put in its place before it stopped: only
    // the holder of the lock writes it, and the lock is free.
    const clsString staged = work + kRecordingStagedSuffix;
    if (clsFile::Exists(staged)) clsFile::Remove(staged);
    tagRecordingState state = InspectRecording(work, kestro->Key(), kestro->MaxSoundBytes());
    // Empty: a run stopped between taking the name and writing the lesson
    // there; nothing was recorded. Only a file that never held a row goes
    // unasked: one whose first append was cut short is kept aside below.
    if (clsFile::GetSize(work) == 0 || (state.rows == 0 && state.damage.IsEmpty() && !state.cutShort)) {
      clsFile::Remove(work);
      continue;
    }
    if (state.rows == 0 && state.damage.IsEmpty()) state.damage = AnsiString(orvante::kChangeBlockCutShort);
    const bool damaged = !state.damage.IsEmpty();
    const clsString aside = FreeNameBeside(work + ".danneggiata", "copia", "");
    const AnsiString shownWork = ShownPath(ClsStringToAnsi(work));
    const AnsiString shownAside = ShownPath(ClsStringToAnsi(aside));
    if (state.rows <= 0) {
      // Nothing of it reads: kept for whoever can read it, never deleted.
      if (clsFile::Rename(work, aside))
        AppMessageBox("La registrazione " + shownWork + " non si pu\xF2 leggere (" + state.damage +
                          "): non la elimino, la lascio come " + shownAside + ".",
                      /*defaultSecond=*/false, MB_ICONWARNING | MB_OK, "");
      continue;
    }
    const clsString target = FreeNameBeside(lesson, "recuperata", ".dat");
    AnsiString question =
        "Una registrazione si \xE8 interrotta prima di essere salvata: " + shownWork + ".\n\n";
    if (damaged)
      question += "\xC8 danneggiata (" + state.damage + "): se ne possono leggere " + AnsiString(state.rows) +
                  " righe.\n\n";
    question += "La recupero come lezione " + ShownPath(ClsStringToAnsi(target)) + "? " +
                (damaged ? "(No la lascia come " + shownAside + ")" : AnsiString("(No la elimina)"));
    const int answer = AppMessageBox(question, /*defaultSecond=*/false, MB_ICONQUESTION | MB_YESNOCANCEL, "");
    if (answer == IDYES) {
      // Made whole (its sound too) into the lesson; the recording goes only
      // once the lesson is on disk, and a damaged one stays aside.
      AnsiString why;
      if (!RecoverRecording(work, target, kestro->Key(), why, kestro->MaxSoundBytes()))
        ErrorBox("Non riesco a recuperare la registrazione " + shownWork + ": " + why);
      else if (!damaged)
        clsFile::Remove(work);
      else if (clsFile::Rename(work, aside))
        AppMessageBox("La parte danneggiata della registrazione resta in " + shownAside + ".",
                      /*defaultSecond=*/false, MB_ICONINFORMATION | MB_OK, "");
    } else if (answer == IDNO) {
      if (damaged)
        clsFile::Rename(work, aside);
      else
        clsFile::Remove(work);
    }
    // Cancel keeps it, to be offered again at the next start.
  }
}

// ---- The tree ----

void TfrmKestro::actListExecute(TObject* /*sender*/) {
  // One list at a time, and none while a download has the command library.
  if (listing_ || downloading_) return;
  listing_ = true;
  // What plays or records is stopped only if it was under way as the list
  // was asked for. The wait cursor lets the window work: a click that
  // activated the window (on Registra, say) is handled inside it, and the
  // recording it starts is not this list's to stop.
  const kqModes mode = kestro->GetMode();
  const bool underWay = mode != kqStop && mode != kqWaiting;
  // The lesson chosen stays chosen in the tree read again: a click on it
  // that brought the window back comes before this list, and F9 then plays
  // it.
  const clsString chosen = trvLezioni->Selected() ? LessonPathOf(trvLezioni->Selected()) : clsString();
  clsMouseWait wait;
  try {
    if (underWay) StopLesson();
    TTreeNodes* nodes = trvLezioni->Items();
    nodes->Clear();
    clsString folder = lessons_folder_;
    folder.CutRight(1);
    // A lessons folder that cannot be made, or written, can keep no list:
    // that is said, not the download of a list to a path of this computer.
    // The site's list is read all the same, from a private temporary file.
    const bool made = win::CreateFolderPath(folder.c_str());
    const AnsiString unmade = made ? AnsiString() : LessonsFolderUnmade(lessons_folder_, errno);
    const bool writable = made && win::FolderWritable(folder.c_str());
    const AnsiString unwritable =
        !made || writable ? unmade : LessonsFolderUnwritable(lessons_folder_, errno);
    qarnbase::clsCollection<clsFile> files;
    const AnsiString walked = ClsStringToAnsi(folder.ReplaceChar('/', '\\'));
    WalkFolder(walked, walked, "*.dat", AnsiString(), /*recurse=*/true, &files, AnsiString(), AnsiString(),
               /*filter=*/nullptr, /*userData=*/nullptr, /*deleteAfter=*/false, /*flat=*/false,
               /*skipUnchanged=*/false);
    nodes->BeginUpdate();
    nodes->Clear();
    for (int i = 0; i < files.Count(); ++i) {
      const clsString relative = files.GetKeyText(i).Mid(lessons_folder_.Length()).ReplaceChar('\\', '/');
      AddLessonNode(trvLezioni, relative);
    }
    nodes->EndUpdate();

    lblAttendi->SetCaption(AnsiString("elenco: ") + kLessonListName);
    const clsString listFile = lessons_folder_ + kLessonListName;
    // A download under way may be stopped (actStop); a failed one keeps the
    // list of an earlier run and says why.
    bool listed = false;
    const clsString fetchedList = writable ? listFile : TempFileName("ktro", "txt", /*unique=*/false);
    if (!fetchedList.IsEmpty()) {
      downloading_ = true;
      try {
        listed = Download(SiteAddress() + kListPath + kLessonListName, fetchedList, nullptr);
      } catch (...) {
        downloading_ = false;
        if (!writable) clsFile::Remove(fetchedList);
        throw;
      }
      downloading_ = false;
    }
    qarnbase::clsStrings lines;
    lines.LoadFromFile(listed ? fetchedList : listFile);
    if (!writable && !fetchedList.IsEmpty()) clsFile::Remove(fetchedList);
    const tagLessonList list = ReadLessonList(lines);
    listed_ = list.Lessons;
    nodes->BeginUpdate();
    for (const clsString& path : list.Lessons)
      if (!FindLessonNode(trvLezioni, path, /*create=*/false))
        if (TTreeNode* node = AddLessonNode(trvLezioni, path)) SetPicture(node, ktListed);
    // Every lesson in sight: the folders open.
    trvLezioni->FullExpand();
    nodes->EndUpdate();
    if (TTreeNode* again = chosen.IsEmpty() ? nullptr : FindLessonNode(trvLezioni, chosen, /*create=*/false))
      trvLezioni->SetSelected(again);
    lblAttendi->SetCaption(!writable ? unwritable : listed ? AnsiString("...") : DownloadFailure());
    if (list.HasRelease && list.Release.Compare(AnsiToClsString(GetVersionText(/*full=*/true))) != 0)
      OfferUpdate(list.Release);
  } catch (...) {
    listing_ = false;
    throw;
  }
  listing_ = false;
}

void TfrmKestro::OfferUpdate(const clsString& version) {
  // Asked once a run: the list is read again at every activation.
  if (offered_release_.Match(version, qarnbase::scExact)) return;
  offered_release_ = version;
  const AnsiString question = AnsiString("C'\xE8 una nuova versione del programma \"Kestro\": la ") +
                              ClsStringToAnsi(version) +
                              ". Vuoi aggiornarlo gratuitamente, scaricandolo dal nostro sito?";
  if (AppMessageBox(question, /*defaultSecond=*/false, MB_ICONQUESTION | MB_YESNOCANCEL, "") != IDYES) return;
  clsMouseWait wait;
  EnsureLessonsFolder();
  const clsString setup = lessons_folder_ + kSetupName;
  lblTick->SetCaption(ClsStringToAnsi(setup));
  downloading_ = true;
  bool ok = false;
  try {
    ok = Download(SiteAddress() + kSetupPath, setup.ReplaceChar('/', '\\'),
                  [this](long long done, long long total) {
                    UpdateProgressStrip(static_cast<int>(total), static_cast<int>(done));
                  });
  } catch (...) {
    downloading_ = false;
    throw;
  }
  downloading_ = false;
  // The setup comes unchecked from the network: it is never started from
  // here. The user is told where it is.
  if (ok) {
    InfoBox(AnsiString("Ho scaricato il programma aggiornato in ") + ClsStringToAnsi(setup) + ".");
  } else {
    // The box keeps its words; the status line says what failed.
    lblAttendi->SetCaption(DownloadFailure());
    ErrorBox("Non riesco a scaricare il programma aggiornato, riprova pi\xF9 tardi.");
  }
}

void TfrmKestro::DownloadLesson(TTreeNode* node) {
  if (!node || node->HasChildren() || downloading_) return;
  const clsString path = LessonPathOf(node);
  if (path.IsEmpty()) return;
  clsMouseWait wait;
  UpdateProgressStrip(1, 0);
  lblTick->SetCaption(AnsiString("scarico la lezione: ") + ClsStringToAnsi(path));
  const clsString destination = LessonFile(path);
  // The download goes into the lessons folder itself and takes the
  // lesson's place only once it is known to be a whole lesson: a failed or
  // foreign answer never costs the lesson already there, and leaves no
  // folders behind (they are made for a whole lesson only).
  const clsString partial = LessonFile(path.ReplaceChar('\\', '/').AfterLast('/')) + kDownloadSuffix;
  // A lessons folder that cannot be made or written takes no lesson: said
  // as that, not as a download that failed.
  clsString folder = lessons_folder_;
  folder.CutRight(1);
  const bool made = win::CreateFolderPath(folder.c_str());
  if (!made || !win::FolderWritable(folder.c_str())) {
    const int error = errno;
    lblTick->SetCaption("...");
    lblAttendi->SetCaption(made ? LessonsFolderUnwritable(lessons_folder_, error)
                                : LessonsFolderUnmade(lessons_folder_, error));
    return;
  }
  downloading_ = true;
  bool fetched = false;
  try {
    clsString withoutExtension = path;
    if (withoutExtension.Find('.') >= 0) withoutExtension = withoutExtension.BeforeLast('.');
    fetched =
        Download(SiteAddress() + kLessonPath + withoutExtension.UrlEncode(), partial,
                 [this](long long done, long long total) {
                   UpdateProgressStrip(static_cast<int>(total > 0 ? total : done), static_cast<int>(done));
                 });
  } catch (...) {
    downloading_ = false;
    clsFile::Remove(partial);
    throw;
  }
  downloading_ = false;
  // The status ends on what came: a download shorter than one progress
  // report (a lesson of some KB) would leave it at "0/0 Kb - 0%".
  if (fetched) {
    const long long size = clsFile::GetSize(partial);
    if (size > 0 && size <= INT_MAX) UpdateProgressStrip(static_cast<int>(size), static_cast<int>(size));
  }
  const bool lesson = IsLessonFile(partial, kestro->Key()) &&
                      win::CreateFolderPath(destination.BeforeLast('\\').ReplaceChar('\\', '/').c_str()) &&
                      clsFile::Rename(partial, destination);
  clsFile::Remove(partial);
  // The tree may have been built again meanwhile: the node is found anew.
  TTreeNode* now = FindLessonNode(trvLezioni, path, /*create=*/false);
  if (lesson) {
    lblTick->SetCaption("ok");
    if (now) {
      now->SetStateIndex(-1);
      SetPicture(now, ktLesson);
    }
  } else {
    lblTick->SetCaption("...");
    lblAttendi->SetCaption(fetched ? AnsiString("Non \xE8 una lezione: ") + ClsStringToAnsi(path)
                                   : DownloadFailure(path));
    if (now && !clsFile::Exists(destination)) SetPicture(now, ktListed);
  }
}

void TfrmKestro::trvLezioniClick(TObject* sender) {
  if (IsDestroying()) return;
  auto* tree = dynamic_cast<TTreeView*>(sender);
  if (!tree || !tree->Selected()) return;
  lblLezione->SetCaption(ClsStringToAnsi(LessonPathOf(tree->Selected()).Replace("/", " : ")));
}

void TfrmKestro::trvLezioniDblClick(TObject* sender) {
  clsMouseWait wait;
  actRunExecute(sender);
}

namespace {
// The exit status of an opener still running.
constexpr int kOpenerRunning = -2;
}  // namespace

void TfrmKestro::actCartellaExecute(TObject* /*sender*/) {
  TTreeNode* node = ChosenNode();
  if (!node) return;
  clsMouseWait wait;
  const clsString folder = LessonFile(LessonPathOf(node).BeforeLast('/', /*emptyIfAbsent=*/true));
  // The folder of a listed lesson not downloaded yet is made, so that there
  // is something to open.
  const AnsiString shown = ClsStringToAnsi(folder.ReplaceChar('\\', '/'));
  win::CreateFolderPath(shown.c_str());
  auto status = std::make_shared<std::atomic<int>>(kOpenerRunning);
  if (!win::ShellExecute(shown.str(), "", [status](int code) { status->store(code); })) {
    ErrorBox("Non riesco ad aprire la cartella " + shown + ": manca il programma xdg-open.");
    return;
  }
  // The desktop's opener answers when it has tried every way it knows: in
  // a moment, or in seconds on a busy machine; one that found a program may
  // run as long as that program does. Its answer is awaited beside the
  // window, however long it takes, and a failure is told when it comes.
  openers_.push_back({status, shown});
  if (!opener_watch_) {
    opener_watch_ = new TTimer(this);
    opener_watch_->SetInterval(50);
    opener_watch_->OnTimer = [this](TObject*) { WatchOpeners(); };
  }
  opener_watch_->SetEnabled(true);
}

void TfrmKestro::WatchOpeners() {
  std::vector<AnsiString> failed;
  for (size_t i = 0; i < openers_.size();) {
    const int code = openers_[i].status->load();
    if (code == kOpenerRunning) {
      ++i;
      continue;
    }
    if (code != 0) failed.push_back(openers_[i].folder);
    openers_.erase(openers_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (openers_.empty()) opener_watch_->SetEnabled(false);
  // Told after the list is settled: a box lets the window work meanwhile.
  for (const AnsiString& folder : failed)
    ErrorBox("Non riesco ad aprire la cartella " + folder + ": nessun programma del sistema sa aprirla.");
}

void TfrmKestro::actSelezionaTuttiExecute(TObject* sender) {
  const int state = sender == actSelezionaTutti ? ktChosen : -1;
  TTreeNodes* nodes = trvLezioni->Items();
  for (int i = 0; i < nodes->Count(); ++i)
    if (!nodes->Item(i)->HasChildren()) nodes->Item(i)->SetStateIndex(state);
}

void TfrmKestro::actDownloadExecute(TObject* /*sender*/) {
  clsMouseWait wait;
  StopLesson();
  if (AppMessageBox("Inizio a scaricare le lezioni selezionate?", /*defaultSecond=*/false,
                    MB_ICONQUESTION | MB_YESNOCANCEL, "") != IDYES)
    return;
  lblAttendi->SetCaption("Sto scaricando...");
  stop_downloads_ = false;
  // The chosen lessons by path: the tree may be built again while one
  // downloads.
  std::vector<clsString> chosen;
  TTreeNodes* nodes = trvLezioni->Items();
  for (int i = 0; i < nodes->Count(); ++i)
    if (nodes->Item(i)->StateIndex() == ktChosen) chosen.push_back(LessonPathOf(nodes->Item(i)));
  for (const clsString& path : chosen) {
    if (stop_downloads_) break;
    DownloadLesson(FindLessonNode(trvLezioni, path, /*create=*/false));
  }
  lblAttendi->SetCaption("ok");
  InfoBox("Ho finito.");
}

namespace {

// The folder a lesson at the top of the chosen folder is imported into: the
// tree lists no lesson at the lessons folder's top, so it goes into a folder
// of the chosen one's name (into "Importate" when that has none).
clsString TopFolderOf(const AnsiString& chosen) {
  clsString folder = AnsiToClsString(chosen).ReplaceChar('\\', '/');
  while (folder.LastChar() == '/') folder.CutRight(1);
  const clsString name = folder.AfterLast('/');
  return name.IsEmpty() ? clsString("Importate") : name;
}

}  // namespace

void TfrmKestro::actImportaLezioniExecute(TObject* /*sender*/) {
  clsMouseWait wait;
  AnsiString folder;
  if (SelectDirectory("Scegli la cartella da importare:", "", folder) &&
      AppMessageBox(AnsiString("Importo le lezioni da '") + folder + "'?", /*defaultSecond=*/false,
                    MB_ICONQUESTION | MB_YESNOCANCEL, "") == IDYES) {
    // The lessons are found first (ImportProgress leaves out what is no
    // lesson), then each is copied below the lessons folder at its place in
    // the chosen folder, and every copy is counted: a copy that fails is
    // said, never taken for done.
    int refused = 0;
    qarnbase::clsCollection<clsFile> found;
    WalkFolder(folder, folder, "*.dat", AnsiString(), /*recurse=*/true, &found, AnsiString(), AnsiString(),
               ImportProgress, &refused, /*deleteAfter=*/false, /*flat=*/false, /*skipUnchanged=*/false);
    clsString prefix = AnsiToClsString(JoinPath(folder, "x"));
    prefix.CutRight(1);
    const clsString topFolder = TopFolderOf(folder);
    int imported = 0, failed = 0, atTop = 0;
    AnsiString firstFailure;
    for (int i = 0; i < found.Count(); ++i) {
      const clsString source = found.GetKeyText(i);
      clsString relative = source.StartsWith(prefix) ? source.Mid(prefix.Length()) : source.AfterLast('\\');
      if (relative.Find('\\') < 0) {
        relative = topFolder + "\\" + relative;
        ++atTop;
      }
      const AnsiString target = JoinPath(ClsStringToAnsi(lessons_folder_), ClsStringToAnsi(relative));
      SetCaption(ShownPath(ClsStringToAnsi(source)));
      errno = 0;
      if (FileCopy(ClsStringToAnsi(source), target, /*verify=*/false, /*createFolders=*/true,
                   /*skipIfSame=*/false)) {
        ++imported;
        continue;
      }
      if (failed++ == 0)
        firstFailure = ShownPath(target) + (errno != 0 ? ": " + SystemReason(errno) : AnsiString());
    }
    SetCaption(MainCaption());
    // What was imported is in the tree at once.
    actListExecute(nullptr);
    AnsiString report = imported == 1 ? AnsiString("Ho finito: ho importato 1 lezione.")
                                      : "Ho finito: ho importato " + AnsiString(imported) + " lezioni.";
    if (atTop > 0)
      report += "\nQuelle in cima alla cartella scelta sono nella cartella \"" + ClsStringToAnsi(topFolder) +
                "\" dell'elenco.";
    if (refused > 0)
      report += "\nNon ho importato " + AnsiString(refused) + " file che non sono lezioni di Kestro.";
    if (failed > 0)
      report += "\nNon riesco a copiare " + AnsiString(failed) + (failed == 1 ? " lezione" : " lezioni") +
                " (" + firstFailure + ").";
    if (failed > 0)
      ErrorBox(report);
    else
      InfoBox(report);
  }
  SetCaption(MainCaption());
}
