// The main window headless, with a loopback web site, file-backed sound and scripted dialogs.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/kestro_application.h"
#include "app/kestro_form.h"
#include "app/recording_file.h"
#include "platform/vcl/mplayer.h"
#include "app/kestro_pictures.h"
#include "app/tests/kestro_support.h"
#include "framework/tests/web_site.h"
#include "framework/utilitiescomuni.h"
#include "app/web_form.h"
#include "platform/qarnaudio/tests/sound_fixture.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/language.h"
#include "platform/text/tests/fixture.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/tests/one_language.h"
#include "platform/vcl/tests/text_fit.h"
#include "platform/win/files.h"

namespace qarnapp::test {
namespace {

using namespace vcl;
using qarnbase::test::ScopedEnv;

// A lesson of a second: its sound, the opening pointer and two pictures.
std::vector<FrameRow> OneSecondLesson(const std::string& tone) {
  const std::string red = JpegOf(80, 60, clRed);
  return {
      {.timer = 0, .type = "wav", .bytes = tone, .packed = true, .linked = -1},
      {.timer = 1, .type = "mou", .linked = -1, .mouseX = 5, .mouseY = 5},
      {.timer = 200, .type = "jpg", .bytes = red, .packed = true, .linked = 2, .mouseX = 10, .mouseY = 10},
      {.timer = 1000, .type = "jpg", .linked = 2, .mouseX = 30, .mouseY = 25, .flags = 1},
  };
}

class KestroForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vcl::test::kHeadless, 0);
    WriteTone(dir.Path("mic.wav"), 20000);
    WriteTone(dir.Path("tone.wav"), 1200, 8000);
    qarnaudio::SetFileDevice(dir.Path("mic.wav"), dir.Path("speaker.wav"));
    app.SiteAddress = site.Address().c_str();
    ScriptedDialogs().Clear();
    Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  }
  void TearDown() override {
    delete form;
    if (frmWEB) {
      delete frmWEB;
      frmWEB = nullptr;
    }
    ScriptedDialogs().Clear();
    Application->OnException = nullptr;
    qarnaudio::SetFileDevice("", "");
  }

  // Makes and shows the window: the tree is read at its first activation.
  void Open() {
    form = new TfrmKestro(nullptr);
    form->Show();
  }
  // The lessons folder of this test as an OS path.
  std::string Lessons(const std::string& path = "") const { return dir.Path("appdata/QARN/Kestro/" + path); }
  void PutLesson(const std::string& path, const std::vector<FrameRow>& rows) {
    std::filesystem::create_directories(std::filesystem::path(Lessons(path)).parent_path());
    WriteLesson(Lessons(path).c_str(), rows);
  }
  // The site's lesson of path P (served as /download-dat.php?dat=P).
  void PublishLesson(const std::string& pathWithoutExtension, const std::string& bytes) {
    site.Put("/lessons/" + pathWithoutExtension + ".dat", bytes);
  }
  void PublishList(const std::string& text) { site.Put("/download/kestro/list.002.txt", text); }

  // The tree as lines: one per node, indented by level, with its picture
  // and state picture.
  std::string Tree() const {
    std::string out;
    TTreeNodes* nodes = form->trvLezioni->Items();
    for (int i = 0; i < nodes->Count(); ++i) {
      TTreeNode* n = nodes->Item(i);
      out += std::string(2 * n->Level(), ' ') + n->Text().str() + " " + std::to_string(n->ImageIndex());
      if (n->StateIndex() >= 0) out += " +" + std::to_string(n->StateIndex());
      out += "\n";
    }
    return out;
  }
  void Select(const std::string& path) {
    TTreeNode* node = FindLessonNode(form->trvLezioni, path.c_str(), /*create=*/false);
    ASSERT_NE(node, nullptr) << path;
    form->trvLezioni->SetSelected(node);
  }
  // The texts of the boxes asked so far.
  std::vector<std::string> Asked() const {
    std::vector<std::string> texts;
    for (const TDialogRequest& r : ScriptedDialogs().asked) texts.push_back(r.text.str());
    return texts;
  }
  // The icon of the last box: the error icon for what failed, the
  // information icon for what was done.
  static unsigned AskedIcon() { return ScriptedDialogs().asked.back().flags & 0xF0u; }
  std::string SpeakerLog() const { return FileBytes(dir.Path("speaker.wav.log")); }
  // Runs the event loop for ms.
  static void Pump(int ms) {
    const long long end = qarnbase::clsTimer::GetClock() + ms;
    while (qarnbase::clsTimer::GetClock() < end) {
      Application->ProcessMessages();
      qarnbase::SleepMs(2);
    }
  }

  void PumpUntilRecorded(int ms) { test::PumpUntilRecorded(*form->kestro, ms, Pump); }

  qarnbase::test::TempDir dir{"qarn_kestro_form"};
  ScopedEnv appData{"APPDATA", dir.Path("appdata")};
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path("config")};
  WebSite site;
  clsKestro app;
  TfrmKestro* form = nullptr;
  std::vector<std::string> errors;
};

// The same window, its tests run as suites of their own: each suite takes a
// process, and together they would be the longest of the whole run.
class KestroFormDownloads : public KestroForm {};
class KestroFormRecording : public KestroForm {};

TEST_F(KestroForm, TreeJoinsTheLessonsOnDiskWithTheListedOnes) {
  PutLesson("Varie/Intro.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  PutLesson("Sciolta.dat", {});
  PublishList(
      "#kestro#\r\n@Office/Word\r\nLezione 1.dat\r\n@\r\nVarie/Intro.dat\r\nVarie/Altra.dat\r\nSolo.dat\r\n"
      "../../fuori.dat\r\n@/etc\r\nx.dat\r\n");
  Open();
  EXPECT_EQ(Tree(),
            "Varie 0\n"
            "  Intro.dat 1\n"
            "  Altra.dat 3\n"
            "Office 0\n"
            "  Word 0\n"
            "    Lezione 1.dat 3\n");
  EXPECT_EQ(form->LessonsFolder().c_str(), dir.Path("appdata") + "/QARN/Kestro/");
  EXPECT_EQ(FileBytes(Lessons("list.002.txt")).substr(0, 8), "#kestro#");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("fuori.dat")));
  EXPECT_EQ(site.Requests().at(0), "GET /download/kestro/list.002.txt q= f=");

  // A list of another kind counts for nothing; the lessons on disk stay.
  PublishList("#lista#\r\nA/b.dat\r\n");
  form->actListExecute(nullptr);
  EXPECT_EQ(Tree(), "Varie 0\n  Intro.dat 1\n");
  // Without the web site the list kept on disk is read.
  app.SiteAddress = "http://127.0.0.1:9";
  PublishList("#kestro#\r\nNuova/x.dat\r\n");
  form->actListExecute(nullptr);
  EXPECT_EQ(Tree(), "Varie 0\n  Intro.dat 1\n");
}

TEST_F(KestroFormDownloads, RunDownloadsAMissingLessonAndPlaysItTheNextTime) {
  WriteLesson(dir.LibPath("served.dat"), OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  const std::string served = FileBytes(dir.Path("served.dat"));
  PublishLesson("Corso base/Lezione & 1", served);
  PublishList("#kestro#\n@Corso base\nLezione & 1.dat\n");
  Open();
  Select("Corso base/Lezione & 1.dat");
  form->actRunExecute(nullptr);
  EXPECT_EQ(site.Requests().back(),
            "POST /download-dat.php q=type=kestro&dat=Corso%20base%2FLezione%20%26%201 f=");
  EXPECT_EQ(FileBytes(Lessons("Corso base/Lezione & 1.dat")), served);
  EXPECT_EQ(Tree(), "Corso base 0\n  Lezione & 1.dat 1\n");
  EXPECT_EQ(form->lblTick->Caption().str(), "ok");
  // The status ends on the lesson's size, however short the download.
  const std::string kb = std::to_string(served.size() / 1024);
  EXPECT_EQ(form->lblAttendi->Caption().str(), kb + "/" + kb + " Kb - 100%");
  EXPECT_EQ(form->lblLezione->Caption().str(), "Corso base : Lezione & 1.dat");
  EXPECT_EQ(SpeakerLog(), "");

  form->actRunExecute(nullptr);
  EXPECT_NE(SpeakerLog().find("play\t0"), std::string::npos) << SpeakerLog();
  EXPECT_EQ(form->kestro->GetMode(), kqWaiting);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// The site script the project ships (scripts/serve_site.py) serves a
// folder as the site: the list, and a listed lesson as kestro asks for it.
TEST_F(KestroFormDownloads, TheShippedSiteScriptServesTheListAndTheLessons) {
  WebSite shipped(ShippedSiteScript());
  app.SiteAddress = shipped.Address().c_str();
  WriteLesson(dir.LibPath("served.dat"), OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  const std::string served = FileBytes(dir.Path("served.dat"));
  shipped.Put("/lessons/Corso base/Lezione & 1.dat", served);
  shipped.Put("/download/kestro/list.002.txt", "#kestro#\n@Corso base\nLezione & 1.dat\nAltra.dat\n");
  // A file of the site that is no lesson: served at its path, never as a
  // lesson through a name that climbs out of the lessons.
  shipped.Put("/segreto.dat", "fuori");
  Open();
  EXPECT_EQ(Tree(), "Corso base 0\n  Lezione & 1.dat 3\n  Altra.dat 3\n");
  Select("Corso base/Lezione & 1.dat");
  form->actRunExecute(nullptr);
  EXPECT_EQ(FileBytes(Lessons("Corso base/Lezione & 1.dat")), served);
  form->actRunExecute(nullptr);
  EXPECT_NE(SpeakerLog().find("play\t0"), std::string::npos) << SpeakerLog();
  // A lesson the site lacks is a failure that says so.
  Select("Corso base/Altra.dat");
  form->actRunExecute(nullptr);
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso base/Altra.dat")));
  EXPECT_EQ(form->lblAttendi->Caption().str(), "Non riesco a scaricare la lezione Corso base/Altra.dat da " +
                                                   shipped.Address() +
                                                   "/download-dat.php: il server risponde 404 (non trovato)");
  EXPECT_TRUE(app.DownloadFile((shipped.Address() + "/segreto.dat").c_str(), dir.Path("preso").c_str()));
  EXPECT_FALSE(
      app.DownloadFile((shipped.Address() + "/download-dat.php?type=kestro&dat=..%2Fsegreto").c_str(),
                       dir.Path("fuga").c_str()));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(KestroFormDownloads, AFailedDownloadKeepsTheLessonThatIsThere) {
  const std::vector<FrameRow> lesson = OneSecondLesson(FileBytes(dir.Path("tone.wav")));
  PutLesson("A/tenuta.dat", lesson);
  const std::string kept = FileBytes(Lessons("A/tenuta.dat"));
  PublishLesson("A/tenuta", "<html>not a lesson</html>");
  PublishList("#kestro#\nA/tenuta.dat\nA/assente.dat\nA/vuota.dat\n");
  PublishLesson("A/vuota", "");
  Open();
  form->actSelezionaTuttiExecute(form->actSelezionaTutti);
  EXPECT_EQ(Tree(), "A 0\n  tenuta.dat 1 +2\n  assente.dat 3 +2\n  vuota.dat 3 +2\n");
  ScriptedDialogs().Answer(IDYES);
  form->actDownloadExecute(nullptr);
  EXPECT_EQ(Asked().at(0), "Inizio a scaricare le lezioni selezionate?");
  EXPECT_EQ(Asked().at(1), "Ho finito.");
  // Neither a page, nor an empty answer, nor a missing lesson is a lesson.
  EXPECT_EQ(FileBytes(Lessons("A/tenuta.dat")), kept);
  EXPECT_FALSE(std::filesystem::exists(Lessons("A/assente.dat")));
  EXPECT_FALSE(std::filesystem::exists(Lessons("A/vuota.dat")));
  EXPECT_EQ(Tree(), "A 0\n  tenuta.dat 1 +2\n  assente.dat 3 +2\n  vuota.dat 3 +2\n");
  EXPECT_EQ(form->lblTick->Caption().str(), "...");
  for (const auto& e : std::filesystem::recursive_directory_iterator(Lessons()))
    EXPECT_EQ(e.path().string().find(".download"), std::string::npos) << e.path();

  // A good answer replaces the lesson and clears its choice.
  PublishLesson("A/tenuta", kept);
  ScriptedDialogs().Answer(IDYES);
  form->actDownloadExecute(nullptr);
  EXPECT_EQ(Tree(), "A 0\n  tenuta.dat 1\n  assente.dat 3 +2\n  vuota.dat 3 +2\n");
}

TEST_F(KestroFormDownloads, AFailedDownloadSaysWhatFailedAndAStopEndsIt) {
  // The list of an earlier run names a lesson; the site answers 501 to all.
  std::filesystem::create_directories(Lessons());
  std::ofstream(Lessons("list.002.txt")) << "#kestro#\nA/x.dat\n";
  const std::string failing = site.Address() + "/code/501";
  app.SiteAddress = failing.c_str();
  Open();
  EXPECT_EQ(form->lblAttendi->Caption().str(),
            "Non riesco a scaricare " + failing +
                "/download/kestro/list.002.txt: il server risponde 501 (funzione non prevista)");
  EXPECT_EQ(FileBytes(Lessons("list.002.txt")), "#kestro#\nA/x.dat\n");
  Select("A/x.dat");
  form->InputKeyDown(VK_F9, TShiftState());
  EXPECT_EQ(form->lblAttendi->Caption().str(),
            "Non riesco a scaricare la lezione A/x.dat da " + failing +
                "/download-dat.php: il server risponde 501 (funzione non prevista)");
  // A failed download makes no folders for its lesson.
  EXPECT_FALSE(std::filesystem::exists(Lessons("A")));
  // A page that is no lesson is named as such.
  app.SiteAddress = site.Address().c_str();
  PublishLesson("A/x", "<html></html>");
  form->InputKeyDown(VK_F9, TShiftState());
  EXPECT_EQ(form->lblAttendi->Caption().str(), "Non \xE8 una lezione: A/x.dat");
  EXPECT_FALSE(std::filesystem::exists(Lessons("A")));

  // A site that drips: Stop, answered Yes, ends the download under way.
  const std::string dripping = site.Address() + "/dripping";
  app.SiteAddress = dripping.c_str();
  TTimer stop(nullptr);
  stop.SetInterval(500);
  stop.OnTimer = [&](TObject*) {
    stop.SetEnabled(false);
    ScriptedDialogs().Answer(IDYES);
    form->actStopExecute(nullptr);
  };
  const long long start = qarnbase::clsTimer::GetClock();
  form->InputKeyDown(VK_F9, TShiftState());
  EXPECT_LT(qarnbase::clsTimer::GetClock() - start, 20000);
  EXPECT_EQ(Asked().back(), "Interrompo il download?");
  EXPECT_EQ(form->lblAttendi->Caption().str(),
            "Non riesco a scaricare la lezione A/x.dat da " + dripping + "/download-dat.php: annullato");
  EXPECT_FALSE(std::filesystem::exists(Lessons("A/x.dat")));

  // An empty answer for the list leaves the list of the earlier run.
  app.SiteAddress = site.Address().c_str();
  PublishList("");
  form->actListExecute(nullptr);
  EXPECT_EQ(FileBytes(Lessons("list.002.txt")), "#kestro#\nA/x.dat\n");
  EXPECT_EQ(form->lblAttendi->Caption().str(),
            "Non riesco a scaricare " + site.Address() + "/download/kestro/list.002.txt: risposta vuota");
  EXPECT_TRUE(errors.empty());
}

TEST_F(KestroForm, F9PlaysTheSelectedLessonAndShowsWhereItIs) {
  PutLesson("Corso/Prima.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  Open();
  Select("Corso/Prima.dat");
  std::vector<std::string> status;
  std::vector<int> panel;
  form->kestro->OnShowFrame = [&](TObject* s, int row, int count) {
    form->kestroShowFrame(s, row, count);
    status.push_back(form->lblAttendi->Caption().str());
    panel.push_back(form->panLeft->Width());
  };
  const int width = form->panLeft->Width();
  // F8 at the second picture pauses; F8 again, a little later, goes on.
  std::vector<std::string> pauses;
  TTimer resume(nullptr);
  resume.SetEnabled(false);
  resume.SetInterval(300);
  resume.OnTimer = [&](TObject*) {
    resume.SetEnabled(false);
    pauses.push_back(std::to_string(form->kestro->GetMode()) + (form->cmdPause->Down() ? " down" : " up"));
    form->InputKeyDown(VK_F8, TShiftState());
    pauses.push_back(std::to_string(form->kestro->GetMode()) + (form->cmdPause->Down() ? " down" : " up"));
  };
  // A pause that never ends would hold the test: it is stopped after 3 s.
  TTimer guard(nullptr);
  guard.SetInterval(3000);
  guard.OnTimer = [&](TObject*) { form->kestro->SetMode(kqStop); };
  auto show = form->kestro->OnShowFrame;
  form->kestro->OnShowFrame = [&](TObject* s, int row, int count) {
    show(s, row, count);
    if (row != 200) return;
    form->InputKeyDown(VK_F8, TShiftState());
    resume.SetEnabled(true);
  };
  form->InputKeyDown(VK_F9, TShiftState());
  EXPECT_EQ(pauses, (std::vector<std::string>{"4 down", "5 up"}));
  EXPECT_NE(SpeakerLog().find("pause"), std::string::npos) << SpeakerLog();
  EXPECT_EQ(status, (std::vector<std::string>{"0:00 0% di 0:01", "0:00 0% di 0:01", "0:00 20% di 0:01",
                                              "0:01 100% di 0:01"}));
  // The tree stays beside the lesson while it plays, at its width.
  EXPECT_EQ(panel.back(), width);
  EXPECT_EQ(form->panLeft->Width(), width);
  // The strip shows the end of the lesson.
  EXPECT_GE(form->shLeft->Width(), form->panTick->Width());
  EXPECT_NE(SpeakerLog().find("play\t0"), std::string::npos) << SpeakerLog();
  EXPECT_NE(SpeakerLog().find("close"), std::string::npos) << SpeakerLog();
  EXPECT_EQ(form->lblLezione->Caption().str(), "Corso : Prima.dat");
  EXPECT_TRUE(errors.empty());
}

// A sound that cannot be played (the file the sound goes into cannot be
// written) leaves the pictures playing, and the status line says beside
// the time, for as long as the lesson plays, why nothing is heard.
TEST_F(KestroForm, ASoundThatCannotBePlayedIsSaidBesideTheTime) {
  const std::string speaker = dir.Path("manca/speaker.wav");
  qarnaudio::SetFileDevice(dir.Path("mic.wav"), speaker);
  PutLesson("Corso/Prima.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  Open();
  Select("Corso/Prima.dat");
  std::vector<std::string> status;
  form->kestro->OnShowFrame = [&](TObject* s, int row, int count) {
    form->kestroShowFrame(s, row, count);
    status.push_back(form->lblAttendi->Caption().str());
  };
  form->InputKeyDown(VK_F9, TShiftState());
  ASSERT_FALSE(status.empty());
  const std::string unheard =
      " - Senza audio: Non riesco ad aprire l'uscita audio su file " + speaker + ": " + SystemReason(ENOENT);
  EXPECT_EQ(status.back(), "0:01 100% di 0:01" + unheard);
  EXPECT_TRUE(errors.empty());
}

// Coming back to the window reads the lessons again; the lesson chosen
// (on disk or only listed) stays chosen, so F9 plays it rather than saying
// that none is.
TEST_F(KestroForm, ReadingTheLessonsAgainKeepsTheOneChosen) {
  PutLesson("Corso/Prima.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  PublishList("#kestro#\n@Corso\nSeconda.dat\n");
  Open();
  for (const char* path : {"Corso/Prima.dat", "Corso/Seconda.dat"}) {
    SCOPED_TRACE(path);
    Select(path);
    form->actListExecute(nullptr);
    ASSERT_NE(form->trvLezioni->Selected(), nullptr);
    EXPECT_STREQ(LessonPathOf(form->trvLezioni->Selected()).c_str(), path);
  }
  EXPECT_TRUE(errors.empty());
}

// A recording an earlier run left unsaved (a crash, a kill) is offered back
// at the first activation: Yes makes it a lesson (beside one of the same
// name), No removes it, Cancel keeps it for the next start; one that saved
// no row goes without a question.
TEST_F(KestroFormRecording, RecordingsAnEarlierRunLeftAreOfferedBack) {
  const std::vector<FrameRow> rows = OneSecondLesson(FileBytes(dir.Path("tone.wav")));
  const std::string recovered = Lessons("Corso/Prima (recuperata 1).dat");
  PutLesson("Corso/Prima.dat", rows);
  PutLesson("Corso/Prima.dat.recording", rows);
  PutLesson("Corso/Vuota.dat.recording", {});
  struct Case {
    const char* name;
    int answer;
    bool kept;
  };
  for (const Case& c :
       {Case{"Prima", IDYES, false}, Case{"Seconda", IDNO, false}, Case{"Terza", IDCANCEL, true}}) {
    SCOPED_TRACE(c.name);
    const std::string work = Lessons(std::string("Corso/") + c.name + ".dat.recording");
    if (!std::filesystem::exists(work)) PutLesson(std::string("Corso/") + c.name + ".dat.recording", rows);
    ScriptedDialogs().Clear();
    ScriptedDialogs().Answer(c.answer);
    Open();
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_NE(Asked()[0].find(std::string(c.name) + ".dat.recording"), std::string::npos) << Asked()[0];
    EXPECT_EQ(std::filesystem::exists(work), c.kept);
    delete form;
    form = nullptr;
  }
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Vuota.dat.recording")));
  EXPECT_TRUE(IsLessonFile(recovered.c_str(), kLessonKey));
  EXPECT_TRUE(IsLessonFile(Lessons("Corso/Prima.dat").c_str(), kLessonKey));
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Seconda.dat")));
  EXPECT_TRUE(errors.empty());
}

// A recording made outside the lessons folder and left unsaved is offered
// back as one inside it is: every run notes its working files as it makes
// them, and the note forgets those gone.
TEST_F(KestroFormRecording, RecordingsMadeOutsideTheLessonsFolderAreOfferedToo) {
  const std::vector<FrameRow> rows = OneSecondLesson(FileBytes(dir.Path("tone.wav")));
  std::filesystem::create_directories(dir.Path("elsewhere"));
  WriteLesson(dir.LibPath("elsewhere/Fuori.dat.recording"), rows);
  NoteWorkFile(kKestroSettingsKey, dir.LibPath("elsewhere/Fuori.dat.recording"));
  NoteWorkFile(kKestroSettingsKey, dir.LibPath("elsewhere/Gone.dat.recording"));
  ScriptedDialogs().Clear();
  ScriptedDialogs().Answer(IDYES);
  Open();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_NE(Asked()[0].find("Fuori.dat.recording"), std::string::npos) << Asked()[0];
  EXPECT_TRUE(IsLessonFile(dir.LibPath("elsewhere/Fuori.dat"), kLessonKey));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("elsewhere/Fuori.dat.recording")));
  EXPECT_TRUE(NotedWorkFiles(kKestroSettingsKey).empty());
  EXPECT_TRUE(errors.empty());
}

// A recording under way in another process (a second kestro on the same
// folder) holds its working file: this run neither offers, recovers,
// deletes nor overwrites it, and the other run saves its lesson whole.
TEST_F(KestroFormRecording, ARecordingUnderWayInAnotherRunIsLeftAlone) {
  std::filesystem::create_directories(Lessons("Corso"));
  const std::string work = Lessons("Corso/Prima.dat.recording");
  int ready[2], stop[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(stop), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other run: records, says when its first append is on disk, and
    // stops when told to.
    TQarnKestro other(nullptr);
    other.SetArchive(Lessons("Corso/Prima.dat").c_str());
    other.SetInterval(20);
    other.SetFlushMs(40);
    other.SetMode(kqRecording);
    const auto made = std::filesystem::exists(work) ? std::filesystem::file_size(work) : 0;
    for (int i = 0; i < 500 && std::filesystem::file_size(work) == made; ++i) {
      vcl::Application->ProcessMessages();
      qarnbase::SleepMs(5);
    }
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1 || read(stop[0], &byte, 1) != 1) _exit(3);
    other.SetMode(kqStop);
    for (int i = 0; i < 500 && other.GetMode() != kqWaiting; ++i) {
      vcl::Application->ProcessMessages();
      qarnbase::SleepMs(5);
    }
    _exit(IsLessonFile(Lessons("Corso/Prima.dat").c_str(), kLessonKey) && !std::filesystem::exists(work) ? 0
                                                                                                         : 4);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const std::string before = FileBytes(work);
  ASSERT_FALSE(before.empty());
  // "No" would remove a file cut short: this one is not offered at all.
  ScriptedDialogs().Clear();
  ScriptedDialogs().Answer(IDNO);
  Open();
  EXPECT_TRUE(Asked().empty()) << (Asked().empty() ? "" : Asked()[0]);
  EXPECT_TRUE(std::filesystem::exists(work));
  EXPECT_GE(FileBytes(work).size(), before.size());
  EXPECT_EQ(FileBytes(work).substr(0, before.size()), before);
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Prima.dat")));
  ASSERT_EQ(write(stop[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {ready[0], ready[1], stop[0], stop[1]}) close(fd);
  EXPECT_GE(ReadLesson(Lessons("Corso/Prima.dat").c_str()).size(), 3u);
  EXPECT_TRUE(errors.empty());
}

// A byte changed in a recording's first append that makes its read run to
// the end of the file is damage, not a crash's cut: no row reads, and the
// file, whole appends after the damage included, is kept aside with the
// reason, never removed unasked as one that held nothing. A recording whose
// first append was cut short was writing rows: it is kept aside too.
TEST_F(KestroFormRecording, ARecordingDamagedOrCutInItsFirstAppendIsKeptAside) {
  PutLesson("Corso/Uno.dat.recording", {});
  const size_t first = FileBytes(Lessons("Corso/Uno.dat.recording")).size();
  size_t second = 0;
  {
    orvante::clsArchivio archive;
    orvante::clsArchivio::clsLoadArchive options;
    options.Key = kLessonKey;
    ASSERT_EQ(archive.LoadArchive(Lessons("Corso/Uno.dat.recording").c_str(), &options), 1);
    orvante::clsRowSet* frames = archive.FindRowSet("Frames");
    // Three rows, then two appends of one row each.
    for (int rows : {3, 1, 1}) {
      for (int i = 0; i < rows; ++i) {
        const int row = frames->NewDataRow();
        frames->SetIntField(1, 100 + i, row);
        frames->SetTextField(2, "mou", row);
      }
      ASSERT_TRUE(archive.AppendRowChanges("Frames"));
      if (second == 0) second = FileBytes(Lessons("Corso/Uno.dat.recording")).size();
      while (frames->GetRowCount() > 0) frames->RemoveRow(frames->GetRowCount() - 1);
    }
  }
  const std::string whole = FileBytes(Lessons("Corso/Uno.dat.recording"));
  // A byte of the first append changed so that its check reads on into the
  // end of the file (a text's length grown).
  std::string bytes;
  for (size_t at = first; at < second && bytes.empty(); ++at)
    for (const int flip : {0x40, 0xFF, 0x01, 0x80}) {
      std::string changed = whole;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      std::ofstream(Lessons("Corso/Uno.dat.recording"), std::ios::binary | std::ios::trunc) << changed;
      orvante::clsArchivio archive;
      orvante::clsArchivio::clsLoadArchive options;
      options.Key = kLessonKey;
      options.ReadOnly = true;
      archive.LoadArchive(Lessons("Corso/Uno.dat.recording").c_str(), &options);
      if (archive.GetLoadDamage().Offset() >= static_cast<long long>(changed.size())) {
        bytes = changed;
        break;
      }
    }
  ASSERT_FALSE(bytes.empty());
  // The same file cut inside its first append.
  const std::string zero = whole.substr(0, (first + second) / 2);
  std::ofstream(Lessons("Corso/Zero.dat.recording"), std::ios::binary) << zero;
  ScriptedDialogs().Clear();
  ScriptedDialogs().Answer(IDOK);
  ScriptedDialogs().Answer(IDOK);
  Open();
  std::string all;
  for (const std::string& a : Asked()) all += a + "\n";
  EXPECT_NE(all.find("Uno.dat.recording non si pu\xF2 leggere (un blocco di modifiche danneggiato)"),
            std::string::npos)
      << all;
  EXPECT_EQ(FileBytes(Lessons("Corso/Uno.dat.recording.danneggiata")), bytes);
  EXPECT_NE(all.find("Zero.dat.recording non si pu\xF2 leggere (un blocco di modifiche interrotto)"),
            std::string::npos)
      << all;
  EXPECT_EQ(FileBytes(Lessons("Corso/Zero.dat.recording.danneggiata")), zero);
  EXPECT_TRUE(errors.empty());
}

// A recording that does not read whole is never deleted: what can be read
// is offered, and the file is kept aside under a name that says so, with
// the reason told. A file whose tables do not read at all is kept aside too.
TEST_F(KestroFormRecording, DamagedRecordingsAreOfferedAsFarAsTheyReadAndKeptAside) {
  const std::vector<FrameRow> rows = OneSecondLesson(FileBytes(dir.Path("tone.wav")));
  PutLesson("Corso/Rotta.dat.recording", rows);
  // Two appended blocks after the tables; a byte of the second changed.
  {
    orvante::clsArchivio archive;
    orvante::clsArchivio::clsLoadArchive options;
    options.Key = kLessonKey;
    ASSERT_EQ(archive.LoadArchive(Lessons("Corso/Rotta.dat.recording").c_str(), &options), 1);
    orvante::clsRowSet* frames = archive.FindRowSet("Frames");
    while (frames->GetRowCount() > 0) frames->RemoveRow(frames->GetRowCount() - 1);
    for (int block = 0; block < 2; ++block) {
      for (int i = 0; i < 3; ++i) {
        const int row = frames->NewDataRow();
        frames->SetIntField(1, 5000 + block * 10 + i, row);
        frames->SetTextField(2, "mou", row);
      }
      ASSERT_TRUE(archive.AppendRowChanges("Frames"));
      while (frames->GetRowCount() > 0) frames->RemoveRow(frames->GetRowCount() - 1);
    }
  }
  std::string bytes = FileBytes(Lessons("Corso/Rotta.dat.recording"));
  bytes[bytes.size() - 12] = static_cast<char>(bytes[bytes.size() - 12] ^ 0x40);
  std::ofstream(Lessons("Corso/Rotta.dat.recording"), std::ios::binary | std::ios::trunc) << bytes;
  std::ofstream(Lessons("Corso/Testo.dat.recording"), std::ios::binary) << "not a recording";
  // A name taken by a run that stopped before it wrote there holds nothing.
  std::ofstream(Lessons("Corso/Vuota.dat.2.recording"), std::ios::binary).close();
  PutLesson("Corso/Vuota.dat.2.recording.new", {});
  ScriptedDialogs().Clear();
  ScriptedDialogs().Answer(IDYES);
  ScriptedDialogs().Answer(IDOK);
  ScriptedDialogs().Answer(IDOK);
  Open();
  ASSERT_EQ(Asked().size(), 3u);
  std::string all;
  for (const std::string& a : Asked()) all += a + "\n";
  // The damaged one: offered with the rows before the damage, kept aside.
  EXPECT_NE(all.find("Rotta.dat.recording"), std::string::npos) << all;
  // The engine's reason in the program's words.
  EXPECT_NE(all.find("danneggiata (un blocco di modifiche non corrisponde al suo checksum)"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("Rotta.dat.recording.danneggiata"), std::string::npos) << all;
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Rotta.dat.recording")));
  EXPECT_EQ(FileBytes(Lessons("Corso/Rotta.dat.recording.danneggiata")), bytes);
  const std::vector<FrameRow> back = ReadLesson(Lessons("Corso/Rotta.dat").c_str());
  ASSERT_EQ(back.size(), rows.size() + 3);
  EXPECT_EQ(back.back().timer, 5002);
  // The unreadable one: told why, never deleted.
  EXPECT_NE(all.find("Testo.dat.recording non si pu"), std::string::npos) << all;
  EXPECT_EQ(FileBytes(Lessons("Corso/Testo.dat.recording.danneggiata")), "not a recording");
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Testo.dat.recording")));
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Vuota.dat.2.recording")));
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Vuota.dat.2.recording.danneggiata")));
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Vuota.dat.2.recording.new")));
  EXPECT_TRUE(errors.empty());
}

// While a lesson loads the status says so (not a count of kilobytes made
// of the lesson played before); one that does not load ends the wait.
TEST_F(KestroForm, ALessonThatDoesNotLoadEndsTheWait) {
  PutLesson("Corso/Prima.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  PutLesson("Corso/Rotta.dat", {});
  std::ofstream(Lessons("Corso/Rotta.dat"), std::ios::trunc) << "not a lesson";
  Open();
  Select("Corso/Prima.dat");
  form->kestro->OnShowFrame = [&](TObject*, int, int) { form->kestro->SetMode(kqStop); };
  form->InputKeyDown(VK_F9, TShiftState());
  ASSERT_TRUE(errors.empty()) << errors.front();
  Select("Corso/Rotta.dat");
  std::string waiting;
  Application->OnException = [&](TObject*, const std::exception& e) {
    errors.push_back(e.what());
    waiting = form->lblAttendi->Caption().str();
  };
  form->InputKeyDown(VK_F9, TShiftState());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("non \xE8 una lezione di Kestro"), std::string::npos) << errors[0];
  EXPECT_EQ(waiting, "ATTENDI ALCUNI SECONDI...");
  EXPECT_EQ(form->lblAttendi->Caption().str(), "...");
  // The strip, as when idle, offers to seek in no lesson.
  EXPECT_EQ(form->lblTick->Caption().str(), "...");
}

// Play, pause, a click on the strip: the lesson stays paused at the place
// sought, with the pause button down and its sound held, until F8 goes on
// from there. Meanwhile the status line is readable, and at the end the
// tree has its width again.
TEST_F(KestroForm, SeekingWhilePausedStaysPaused) {
  WriteTone(dir.Path("long.wav"), 3000);
  PutLesson(
      "Corso/Lunga.dat",
      {{.timer = 0, .type = "wav", .bytes = FileBytes(dir.Path("long.wav")), .packed = true, .linked = -1},
       {.timer = 1, .type = "mou", .linked = -1},
       {.timer = 200, .type = "jpg", .bytes = JpegOf(80, 60, clRed), .packed = true, .linked = 2},
       {.timer = 1000, .type = "jpg", .linked = 2},
       {.timer = 2000, .type = "jpg", .bytes = JpegOf(80, 60, clBlue), .packed = true, .linked = 4},
       {.timer = 2800, .type = "jpg", .linked = 4}});
  Open();
  Select("Corso/Lunga.dat");
  const int width = form->panLeft->Width();
  auto plays = [&] {
    int n = 0;
    for (size_t at = SpeakerLog().find("play\t"); at != std::string::npos;
         at = SpeakerLog().find("play\t", at + 1))
      ++n;
    return n;
  };
  struct Shown {
    int row;
    kqModes mode;
    bool pauseDown;
    std::string status;
    int statusWidth;
  };
  std::vector<Shown> shown;
  // What the pause holds, just before F8 goes on.
  struct Held {
    int row;
    kqModes mode;
    bool pauseDown;
    int plays;
    std::string status;
  };
  std::vector<Held> held;
  int soughtMs = -1;
  TTimer seek(nullptr), resume(nullptr), guard(nullptr);
  seek.SetEnabled(false);
  seek.SetInterval(300);
  resume.SetEnabled(false);
  resume.SetInterval(700);
  // Whatever happens, the test ends.
  guard.SetInterval(10000);
  guard.OnTimer = [&](TObject*) { form->kestro->SetMode(kqStop); };
  form->kestro->OnShowFrame = [&](TObject* s, int row, int count) {
    form->kestroShowFrame(s, row, count);
    shown.push_back({row, form->kestro->GetMode(), form->cmdPause->Down(), form->lblAttendi->Caption().str(),
                     form->lblAttendi->Width()});
    if (row != 200) return;
    form->InputKeyDown(VK_F8, TShiftState());
    seek.SetEnabled(true);
  };
  seek.OnTimer = [&](TObject*) {
    seek.SetEnabled(false);
    const int strip = form->panTick->Width();
    soughtMs = MulDiv(strip * 2 / 3, form->kestro->TickLast(), strip);
    resume.SetEnabled(true);
    // Plays the rest of the lesson in here.
    form->lblTickMouseDown(form->lblTick, mbLeft, TShiftState(), strip * 2 / 3, 5);
  };
  resume.OnTimer = [&](TObject*) {
    resume.SetEnabled(false);
    held.push_back({shown.back().row, form->kestro->GetMode(), form->cmdPause->Down(), plays(),
                    form->lblAttendi->Caption().str()});
    form->InputKeyDown(VK_F8, TShiftState());
  };
  form->InputKeyDown(VK_F9, TShiftState());

  std::vector<int> rows;
  for (const Shown& s : shown) rows.push_back(s.row);
  // The paused seek tells the place sought at once; its rows wait for F8.
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 200, soughtMs, 2000, 2800}));
  ASSERT_GE(shown.size(), 6u);
  // The place sought holds its picture (the red one in force there) paused,
  // with its sound held: the row due after it waits for F8. The readout
  // says the place, not the time shown before the click.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].row, soughtMs);
  EXPECT_EQ(held[0].status, "0:01 66% di 0:02");
  EXPECT_EQ(held[0].mode, kqPausing);
  EXPECT_TRUE(held[0].pauseDown);
  EXPECT_EQ(held[0].plays, 1) << SpeakerLog();
  // F8 went on from there, sound and pictures.
  EXPECT_EQ(shown[3].mode, kqPausing);
  EXPECT_EQ(shown[4].mode, kqPlaying);
  EXPECT_FALSE(shown[4].pauseDown);
  EXPECT_EQ(shown[5].mode, kqPlaying);
  EXPECT_FALSE(shown[5].pauseDown);
  const size_t last = SpeakerLog().rfind("play\t");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NEAR(std::atoi(SpeakerLog().c_str() + last + 5), soughtMs, 50) << SpeakerLog();
  // The status line reads whole under the player and the tree.
  EXPECT_EQ(shown[2].status, "0:00 7% di 0:02");
  EXPECT_GT(shown[2].statusWidth, width);
  // The end gives the tree its width back and the buttons their rest.
  EXPECT_EQ(form->panLeft->Width(), width);
  EXPECT_EQ(form->kestro->GetMode(), kqWaiting);
  EXPECT_FALSE(form->cmdPause->Down());
  EXPECT_FALSE(form->actPause->Checked());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(KestroForm, StatusTextsAndTheStripFollowThePosition) {
  Open();
  const int strip = form->panTick->Width();
  struct Case {
    int row, count;
    const char* text;
    int width;
  } shown[] = {
      {65000, 600000, "1:05 10% di 10:00", MulDiv(65000, strip, 600000)},
      // A lesson of 7:01 two seconds in: the seconds are two digits.
      {2000, 421000, "0:02 0% di 7:01", MulDiv(2000, strip, 421000)},
      {0, 600000, "0:00 0% di 10:00", 1},
      // Eight and a half hours of a lesson of ten: no overflow on the way.
      {30600000, 36000000, "510:00 85% di 600:00", MulDiv(30600000, strip, 36000000)},
  };
  for (const Case& c : shown) {
    form->kestroShowFrame(/*sender=*/nullptr, c.row, c.count);
    EXPECT_EQ(form->lblAttendi->Caption().str(), c.text);
    EXPECT_EQ(form->shLeft->Width(), c.width) << c.text;
  }
  // A length of 0 changes nothing.
  form->kestroShowFrame(/*sender=*/nullptr, 5, 0);
  EXPECT_EQ(form->lblAttendi->Caption().str(), "510:00 85% di 600:00");

  form->UpdateProgressStrip(2048000, 512000);
  EXPECT_EQ(form->lblAttendi->Caption().str(), "500/2000 Kb - 25%");
  EXPECT_EQ(form->shLeft->Width(), strip / 4);
  form->UpdateProgressStrip(2000000000, 1500000000);
  EXPECT_EQ(form->lblAttendi->Caption().str(), "1464843/1953125 Kb - 75%");
  form->UpdateProgressStrip(0, 5);
  EXPECT_EQ(form->lblAttendi->Caption().str(), "1464843/1953125 Kb - 75%");
  EXPECT_EQ(TfrmKestro::FormatMinutesSeconds(600000).str(), "10:00");
  EXPECT_EQ(TfrmKestro::FormatMinutesSeconds(59999).str(), "0:59");
}

TEST_F(KestroFormRecording, RecordStopPlaySeekAndExportTheSound) {
  Open();
  // The first record command shows the capture window and says how to go on.
  form->actRecordExecute(nullptr);
  ASSERT_NE(frmWEB, nullptr);
  EXPECT_TRUE(frmWEB->Visible());
  EXPECT_EQ(frmWEB->Caption().str(), "Kestro WEB");
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(
      Asked()[0],
      "Posiziona la finestra \"ragnatela\" e premi ancora il pulsante di registrazione. Tutto ci\xF2 che "
      "si sovrapporr\xE0 alla \"ragnatela\", verr\xE0 catturato e registrato, assieme all'audio.");
  EXPECT_EQ(form->kestro->GetMode(), kqWaiting);

  // The second one asks where to save: a name typed without extension,
  // even with "all files" chosen, becomes a lesson in the folder offered.
  ScriptedDialogs().AnswerFile("prima", /*filterIndex=*/2);
  const long long recordAsked = qarnbase::clsTimer::GetClock();
  form->actRecordExecute(nullptr);
  const TDialogRequest& save = ScriptedDialogs().asked.back();
  EXPECT_EQ(save.kind, TDialogRequest::kSaveFile);
  std::string offered = save.value.str();
  for (char& c : offered)
    if (c == '\\') c = '/';
  EXPECT_EQ(offered.rfind(Lessons("Le mie lezioni/"), 0), 0u) << offered;
  ASSERT_EQ(form->kestro->GetMode(), kqRecording);
  EXPECT_EQ(form->panLeft->Width(), 0);
  EXPECT_EQ(form->cmdRecord->ImageIndex(), kpRecord + 1);
  PumpUntilRecorded(1200);
  form->actStopExecute(nullptr);
  const long long recordedFor = qarnbase::clsTimer::GetClock() - recordAsked;
  EXPECT_EQ(form->kestro->GetMode(), kqWaiting);
  EXPECT_EQ(form->cmdRecord->ImageIndex(), kpRecord);
  EXPECT_EQ(form->panLeft->Width(), form->SavedPanelWidth());
  // The new lesson shows in the tree at once.
  EXPECT_EQ(Tree(), "Le mie lezioni 0\n  prima.dat 1\n");
  const std::string lesson = Lessons("Le mie lezioni/prima.dat");
  std::vector<FrameRow> rows = ReadLesson(lesson.c_str());
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0].type, "wav");
  // The sound lasts until the recorder's tick after the stop: no longer
  // than the microphone ran, which keeps real time, however long the pump
  // and the stop took (25 ms: one 20-ms read of it, and the clocks'
  // rounding).
  EXPECT_GE(SoundMs(rows[0].bytes), 1100);
  EXPECT_LE(SoundMs(rows[0].bytes), recordedFor + 25);
  EXPECT_TRUE(Near(JpegPixel(rows[2].bytes, 40, 40), TfrmWEB::kColor));

  // Played, with a click at the middle of the strip once it runs.
  int half = -1;
  form->kestro->OnShowFrame = [&](TObject* s, int row, int count) {
    form->kestroShowFrame(s, row, count);
    if (half >= 0 || row < 300) return;
    const int strip = form->panTick->Width();
    half = MulDiv(strip / 2, count, strip);
    form->lblTickMouseDown(form->lblTick, mbLeft, TShiftState(), strip / 2, 5);
  };
  ScriptedDialogs().AnswerFile(lesson.c_str());
  form->actApriLezioneExecute(nullptr);
  ASSERT_GT(half, 300);
  // The sound went there too (to the nearest sample).
  const std::string log = SpeakerLog();
  const size_t seek = log.find("seek\t");
  ASSERT_NE(seek, std::string::npos) << log;
  EXPECT_NEAR(std::atoi(log.c_str() + seek + 5), half, 2) << log;

  // The sound goes out as WAV and comes back from it.
  ScriptedDialogs().AnswerFile(dir.Path("voce.wav").c_str());
  form->actExportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Audio salvato in " + dir.Path("voce.wav"));
  EXPECT_EQ(SoundMs(FileBytes(dir.Path("voce.wav"))), SoundMs(rows[0].bytes));
  ScriptedDialogs().AnswerFile(dir.Path("tone.wav").c_str());
  form->actImportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Audio caricato da " + dir.Path("tone.wav"));
  EXPECT_EQ(SoundMs(ReadLesson(lesson.c_str())[0].bytes), 1200);
  ScriptedDialogs().AnswerFile(dir.Path("manca.txt").c_str());
  form->actImportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Non ho caricato l'audio!\nNon trovo il file " + dir.Path("manca.txt") + ".");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A lessons folder that is a link leading nowhere is made where the link
// leads (through a chain too), the link kept; where that folder cannot be
// made, the status line names the link, where it leads and the real reason
// (it said the ENOENT of the walk whatever the reason was).
TEST_F(KestroForm, ALessonsFolderThatIsADanglingLinkIsMadeWhereItLeadsOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::string leadsTo;  // the link's text, relative to the link's folder
    int error;            // 0: the folder is made
  };
  std::filesystem::create_directories(dir.Path("appdata/QARN"));
  std::filesystem::create_directories(dir.Path("there"));
  dir.Write("a file", "x");
  for (const Case& c : {Case{"target's parent there", "../../there/Lezioni", 0}, Case{"chained", "chain", 0},
                        Case{"target's parent missing", "../../missing/Lezioni", ENOENT},
                        Case{"target's parent a file", "../../a file/Lezioni", ENOTDIR}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.Path("there/Lezioni"));
    std::filesystem::remove(dir.Path("appdata/QARN/chain"));
    std::filesystem::remove(dir.Path("appdata/QARN/Kestro"));
    std::filesystem::create_symlink(c.leadsTo, dir.Path("appdata/QARN/Kestro"));
    if (c.leadsTo == "chain")
      std::filesystem::create_symlink("../../there/Lezioni", dir.Path("appdata/QARN/chain"));
    PublishList("#kestro#\n@Corso\nLezione.dat\n");
    Open();
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("appdata/QARN/Kestro"))) << "the link stays";
    if (c.error == 0) {
      EXPECT_TRUE(std::filesystem::is_directory(dir.Path("there/Lezioni")));
      EXPECT_EQ(FileBytes(dir.Path("there/Lezioni/list.002.txt")).substr(0, 8), "#kestro#");
      EXPECT_EQ(form->lblAttendi->Caption().str().find("Non posso"), std::string::npos)
          << form->lblAttendi->Caption().str();
    } else {
      const std::string target = dir.Path("appdata/QARN/") + (c.leadsTo == "chain" ? "chain" : c.leadsTo);
      EXPECT_EQ(form->lblAttendi->Caption().str(),
                "Non posso creare la cartella delle lezioni \"" + dir.Path("appdata/QARN/Kestro/") +
                    "\" (il collegamento \"" + dir.Path("appdata/QARN/Kestro") + "\" porta a \"" + target +
                    "\", che non posso creare): " + SystemReason(c.error));
    }
    delete form;
    form = nullptr;
  }
}

// A lessons folder that cannot be made (a home on a read-only disk) is said
// before the save dialog, with its reason; the dialog then offers the
// nearest folder that exists, as the message says.
// A lessons folder on a read-only disk, that cannot be made there or is
// there and cannot be written: the status line says so (never the
// download of a path of this computer), the site's lessons are listed all
// the same, and Registra proposes the nearest folder that takes files (off
// that disk), or says there is none.
TEST_F(KestroFormRecording, ALessonsFolderThatCannotBeMadeOrWrittenIsSaidAndTheLessonGoesElsewhere) {
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there ? "there, read-only" : "cannot be made");
    qarntext::test::SmallDisk disk(64);
    if (!disk.Ready()) GTEST_SKIP() << disk.Why();
    std::filesystem::create_directories(
        disk.Path(there ? "home/appdata/QARN/Kestro/Le mie lezioni" : "home"));
    ASSERT_TRUE(disk.ReadOnly());
    appData.Set(disk.Path("home/appdata"));
    // The site serves the list and the lesson: only the folder fails.
    PublishList("#kestro#\n@Corso\nLezione.dat\n");
    PublishLesson("Corso/Lezione", "lezione");
    ScriptedDialogs().Clear();
    Open();
    const std::string reason = (there ? "Non posso scrivere nella cartella delle lezioni \""
                                      : "Non posso creare la cartella delle lezioni \"");
    const std::string said = reason + disk.Path("home/appdata/QARN/Kestro/") + "\": " + SystemReason(EROFS);
    EXPECT_EQ(form->lblAttendi->Caption().str(), said);
    TTreeNode* listed = FindLessonNode(form->trvLezioni, "Corso/Lezione.dat", /*create=*/false);
    ASSERT_NE(listed, nullptr) << "the site's lessons are not listed:\n" << Tree();
    EXPECT_EQ(listed->ImageIndex(), ktListed);
    // A listed lesson asked for says the folder too.
    form->trvLezioni->SetSelected(listed);
    form->actRunExecute(nullptr);
    EXPECT_EQ(form->lblAttendi->Caption().str(), said);
    form->actRecordExecute(nullptr);
    ScriptedDialogs().Clear();
    form->actRecordExecute(nullptr);
    ASSERT_EQ(Asked().size(), 2u);
    // The disk is mounted on a folder of this test: the folder above it
    // takes files.
    const std::string above = std::filesystem::path(disk.Dir().String()).parent_path().string() + "/";
    EXPECT_EQ(Asked()[0], reason + disk.Path("home/appdata/QARN/Kestro/Le mie lezioni/") +
                              "\": " + SystemReason(EROFS) + ". Ti propongo di salvare la lezione in \"" +
                              above + "\", fuori dall'elenco delle lezioni.");
    const TDialogRequest& save = ScriptedDialogs().asked.back();
    EXPECT_EQ(save.kind, TDialogRequest::kSaveFile);
    std::string offered = save.value.str();
    for (char& c : offered)
      if (c == '\\') c = '/';
    EXPECT_EQ(offered.rfind(above, 0), 0u) << offered;
    EXPECT_EQ(offered.find('/', above.size()), std::string::npos) << offered;
    EXPECT_EQ(form->kestro->GetMode(), kqWaiting);
    if (frmWEB) {
      delete frmWEB;
      frmWEB = nullptr;
    }
    delete form;
    form = nullptr;
  }
}

TEST_F(KestroFormRecording, ClosingTheWindowWhileRecordingSavesTheLesson) {
  Open();
  // Ticks further apart than the stop command waits.
  form->kestro->SetInterval(2500);
  form->actRecordExecute(nullptr);
  ScriptedDialogs().AnswerFile(Lessons("Le mie lezioni/chiusa.dat").c_str());
  form->actRecordExecute(nullptr);
  ASSERT_EQ(form->kestro->GetMode(), kqRecording);
  Pump(2700);
  form->Close();
  EXPECT_FALSE(form->kestro->RecordingOpen());
  std::vector<FrameRow> rows = ReadLesson(Lessons("Le mie lezioni/chiusa.dat").c_str());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].type, "wav");
}

TEST_F(KestroFormRecording, RecordingAsksBeforeItReplacesALesson) {
  PutLesson("Le mie lezioni/vecchia.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  const std::string old = FileBytes(Lessons("Le mie lezioni/vecchia.dat"));
  Open();
  form->actRecordExecute(nullptr);
  ScriptedDialogs().Clear();
  // The name of a lesson that exists: the dialog asks, and No keeps it.
  ScriptedDialogs().AnswerFile(Lessons("Le mie lezioni/vecchia.dat").c_str());
  ScriptedDialogs().Answer(IDNO);
  form->actRecordExecute(nullptr);
  ASSERT_GE(Asked().size(), 2u);
  EXPECT_NE(Asked()[1].find("vecchia.dat"), std::string::npos) << Asked()[1];
  EXPECT_EQ(form->kestro->GetMode(), kqWaiting);
  EXPECT_EQ(FileBytes(Lessons("Le mie lezioni/vecchia.dat")), old);
}

// A machine without a speaker records from its microphone alone; without
// a microphone the recording cannot start: it says why, leaves no file and
// every button waits again.
TEST_F(KestroFormRecording, RecordingNeedsOnlyTheMicrophone) {
  // An ALSA with no devices, whatever this machine has: the only sound
  // device is the microphone file.
  std::ofstream(dir.Path("asound.conf")).close();
  ScopedEnv alsa("ALSA_CONFIG_PATH", dir.Path("asound.conf"));
  ScopedEnv noOutput("QARN_AUDIO_OUTPUT", ""), noInput("QARN_AUDIO_INPUT", "");
  qarnaudio::SetFileDevice(dir.Path("mic.wav"), "");
  Open();
  const int width = form->panLeft->Width();
  form->actRecordExecute(nullptr);
  ScriptedDialogs().AnswerFile(Lessons("Le mie lezioni/muta.dat").c_str());
  form->actRecordExecute(nullptr);
  ASSERT_EQ(form->kestro->GetMode(), kqRecording) << (errors.empty() ? "" : errors.front());
  PumpUntilRecorded(700);
  form->actStopExecute(nullptr);
  EXPECT_TRUE(errors.empty()) << errors.front();
  std::vector<FrameRow> rows = ReadLesson(Lessons("Le mie lezioni/muta.dat").c_str());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].type, "wav");
  EXPECT_GE(SoundMs(rows[0].bytes), 500);

  qarnaudio::SetFileDevice("", "");
  ScriptedDialogs().AnswerFile(Lessons("Le mie lezioni/nulla.dat").c_str());
  form->actRecordExecute(nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("No sound input device"), std::string::npos) << errors[0];
  // The box the person reads says it in Italian and names no call.
  const std::string shown = vcl::SaidText(errors[0]);
  EXPECT_EQ(shown.rfind("Nessun dispositivo per registrare il suono", 0), 0u) << shown;
  EXPECT_EQ(vcl::test::EnglishWordIn(shown), "") << shown;
  EXPECT_FALSE(vcl::test::NamesAFunction(errors[0])) << errors[0];
  EXPECT_EQ(form->kestro->GetMode(), kqWaiting);
  EXPECT_FALSE(form->kestro->RecordingOpen());
  EXPECT_EQ(form->cmdRecord->ImageIndex(), kpRecord);
  EXPECT_FALSE(form->cmdPause->Down());
  EXPECT_EQ(form->panLeft->Width(), width);
  for (const auto& e : std::filesystem::directory_iterator(Lessons("Le mie lezioni")))
    EXPECT_EQ(e.path().filename(), "muta.dat");
  // A stop now has nothing to finish.
  form->actStopExecute(nullptr);
  EXPECT_EQ(errors.size(), 1u);
  // A recording cancelled in its dialog leaves the button as it was too.
  ScriptedDialogs().Clear();
  form->actRecordExecute(nullptr);
  EXPECT_EQ(ScriptedDialogs().asked.back().kind, TDialogRequest::kSaveFile);
  EXPECT_EQ(form->cmdRecord->ImageIndex(), kpRecord);
  // A microphone file that is missing is named, with the system's reason.
  qarnaudio::SetFileDevice(dir.Path("assente.wav"), "");
  ScriptedDialogs().AnswerFile(Lessons("Le mie lezioni/nulla.dat").c_str());
  form->actRecordExecute(nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_FALSE(vcl::test::NamesAFunction(errors[1])) << errors[1];
  const std::string missing = vcl::SaidText(errors[1]);
  EXPECT_EQ(missing.rfind("L'ingresso audio da file non si pu\xF2 usare: non riesco ad aprire ", 0), 0u)
      << missing;
  EXPECT_NE(missing.find("assente.wav: file o cartella inesistente"), std::string::npos) << missing;
  EXPECT_EQ(form->kestro->GetMode(), kqWaiting);
}

// The sound goes out in the type its name asks for, whatever type the
// dialog shows; a failure says why.
TEST_F(KestroFormRecording, SoundExportAndImportSayWhyTheyFail) {
  Open();
  // No lesson started (one selected is none): said at once, no file asked.
  PutLesson("Corso/Prima.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  form->actListExecute(nullptr);
  Select("Corso/Prima.dat");
  ScriptedDialogs().Clear();
  form->actExportAudioExecute(nullptr);
  form->actImportAudioExecute(nullptr);
  EXPECT_EQ(Asked(),
            (std::vector<std::string>{
                "Non ho salvato l'audio!\nNessuna lezione aperta: avviane una, poi esporta l'audio.",
                "Non ho caricato l'audio!\nNessuna lezione aperta: avviane una, poi importa l'audio."}));
  EXPECT_EQ(AskedIcon(), MB_ICONERROR);

  ScriptedDialogs().AnswerFile(Lessons("Corso/Prima.dat").c_str());
  form->actApriLezioneExecute(nullptr);
  // The MP3 type asked for by the name, the WAV type shown by the dialog.
  ScriptedDialogs().AnswerFile(dir.Path("voce.mp3").c_str(), /*filterIndex=*/1);
  form->actExportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Audio salvato in " + dir.Path("voce.mp3"));
  EXPECT_EQ(AskedIcon(), MB_ICONINFORMATION);
  EXPECT_EQ(qarnaudio::test::SoxInfo("-t", dir.Path("voce.mp3")), "mp3");
  // A folder that is not there.
  ScriptedDialogs().AnswerFile(dir.Path("manca/voce.wav").c_str());
  form->actExportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Non ho salvato l'audio!\nNon riesco a scrivere " + dir.Path("manca/voce.wav") +
                                ": file o cartella inesistente.");
  EXPECT_EQ(AskedIcon(), MB_ICONERROR);
  // Not a sound.
  std::ofstream(dir.Path("testo.wav")) << "nessun suono";
  ScriptedDialogs().AnswerFile(dir.Path("testo.wav").c_str());
  form->actImportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back().rfind("Non ho caricato l'audio!\n", 0), 0u) << Asked().back();
  // In the program's words, whatever the sound layer's.
  EXPECT_EQ(Asked().back(), "Non ho caricato l'audio!\n" + dir.Path("testo.wav") +
                                ": il file non \xE8 un suono WAV n\xE9 MP3.");
  EXPECT_EQ(AskedIcon(), MB_ICONERROR);
  // A WAV whose header does not read: the sound layer's reason, said in
  // the program's language, with the file.
  std::ofstream(dir.Path("rotto.wav"), std::ios::binary) << std::string("RIFF\x04\0\0\0WAVE", 12);
  ScriptedDialogs().AnswerFile(dir.Path("rotto.wav").c_str());
  form->actImportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Non ho caricato l'audio!\n" + dir.Path("rotto.wav") +
                                ": non \xE8 un file WAV valido: non ha il blocco \"fmt \"")
      << Asked().back();
  // The MP3 comes back in.
  ScriptedDialogs().AnswerFile(dir.Path("voce.mp3").c_str());
  form->actImportAudioExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Audio caricato da " + dir.Path("voce.mp3"));
  EXPECT_EQ(AskedIcon(), MB_ICONINFORMATION);
}

// A lesson deleted from disk stays in the tree only when the list names it
// (to be downloaded again); a lesson opened from any folder plays under its
// own name.
// A lessons folder that is a link to a folder elsewhere is listed, and the
// recording a crash left in it is offered back; a link in it that leads back
// up the lessons folder is not followed.
TEST_F(KestroForm, ALinkedLessonsFolderIsListedAndItsRecordingsOffered) {
  const std::vector<FrameRow> rows = OneSecondLesson(FileBytes(dir.Path("tone.wav")));
  std::filesystem::create_directories(dir.Path("altrove"));
  WriteLesson(dir.LibPath("altrove/Mia.dat"), rows);
  WriteLesson(dir.LibPath("altrove/Interrotta.dat.recording"), rows);
  std::filesystem::create_directories(Lessons());
  std::filesystem::create_directory_symlink(dir.Path("altrove"), Lessons("Le mie lezioni"));
  std::filesystem::create_directory_symlink(Lessons(), dir.Path("altrove/Indietro"));
  ScriptedDialogs().Answer(IDYES);
  Open();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_NE(Asked()[0].find("Interrotta.dat.recording"), std::string::npos) << Asked()[0];
  EXPECT_TRUE(IsLessonFile(dir.LibPath("altrove/Interrotta.dat"), kLessonKey));
  form->actListExecute(nullptr);
  EXPECT_EQ(Tree(), "Le mie lezioni 0\n  Interrotta.dat 1\n  Mia.dat 1\n");
  EXPECT_TRUE(errors.empty());
}

TEST_F(KestroForm, DeletedLessonsLeaveTheTreeUnlessListed) {
  PutLesson("Varie/Intro.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  PutLesson("Mie/Sola.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  PutLesson("Mie/Altra.dat", {});
  PutLesson("Vuota/Unica.dat", {});
  PublishList("#kestro#\nVarie/Intro.dat\n");
  Open();
  EXPECT_EQ(Tree(), "Mie 0\n  Altra.dat 1\n  Sola.dat 1\nVarie 0\n  Intro.dat 1\nVuota 0\n  Unica.dat 1\n");
  for (const char* path : {"Varie/Intro.dat", "Mie/Sola.dat", "Vuota/Unica.dat"}) {
    Select(path);
    ScriptedDialogs().Answer(IDYES);
    form->actEliminaLezioneExecute(nullptr);
  }
  EXPECT_EQ(Tree(), "Mie 0\n  Altra.dat 1\nVarie 0\n  Intro.dat 3\n");

  // Opened from another folder: its file name shows over the player.
  Select("Mie/Altra.dat");
  form->trvLezioniClick(form->trvLezioni);
  EXPECT_EQ(form->lblLezione->Caption().str(), "Mie : Altra.dat");
  std::filesystem::create_directories(dir.Path("altrove"));
  WriteLesson(dir.LibPath("altrove/Esterna.dat"), OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  std::string shown;
  form->kestro->OnStartPlaying = [&](TObject* s) {
    form->kestroStartPlaying(s);
    shown = form->lblLezione->Caption().str();
  };
  ScriptedDialogs().AnswerFile(dir.Path("altrove/Esterna.dat").c_str());
  form->actApriLezioneExecute(nullptr);
  EXPECT_EQ(shown, "Esterna.dat");
  // One of the lessons folder shows as the tree names it.
  ScriptedDialogs().AnswerFile(Lessons("Mie/Altra.dat").c_str());
  form->actApriLezioneExecute(nullptr);
  EXPECT_EQ(shown, "Mie : Altra.dat");
}

// A playing lesson shows in the player's panel, beside the tree: the tree
// keeps its width and its pixels, a picture dragged to the left included.
TEST_F(KestroForm, APlayingLessonLeavesTheTreeInSight) {
  PutLesson("Mie/Sola.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  Open();
  Select("Mie/Sola.dat");
  const int width = form->panLeft->Width();
  auto at = [&](TControl* control, TPoint p) {
    form->Repaint();
    const TPoint screen = control->ClientToScreen(p), origin = form->ClientToScreen(TPoint(0, 0));
    return headless::PixelAt(*form, screen.x - origin.x, screen.y - origin.y);
  };
  std::vector<std::string> seen;
  form->kestro->OnShowFrame = [&](TObject* s, int row, int count) {
    form->kestroShowFrame(s, row, count);
    if (row < 1000) return;
    form->kestro->SetPicLeft(-40);
    seen.push_back(
        std::to_string(form->panLeft->Width()) + (Near(at(form->kestro, TPoint(5, 5)), clRed) ? " red" : "") +
        (Near(at(form->trvLezioni, TPoint(form->trvLezioni->Width() - 3, 5)), clRed) ? " over the tree"
                                                                                     : ""));
  };
  form->actRunExecute(nullptr);
  EXPECT_EQ(seen, std::vector<std::string>{std::to_string(width) + " red"});
  EXPECT_TRUE(errors.empty());
}

// The lesson in the player, deleted: its name and picture go from the
// window; the commands that need a lesson in the tree say when none is
// chosen, rather than doing nothing.
TEST_F(KestroForm, DeletingTheLessonShownClearsThePlayer) {
  PutLesson("Mie/Sola.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  Open();
  Select("Mie/Sola.dat");
  form->actRunExecute(nullptr);
  const TPoint middle = form->kestro->ClientToScreen(TPoint(75, 5));
  const TPoint origin = form->ClientToScreen(TPoint(0, 0));
  auto pixel = [&] {
    form->Repaint();
    return headless::PixelAt(*form, middle.x - origin.x, middle.y - origin.y);
  };
  ASSERT_EQ(form->lblLezione->Caption().str(), "Mie : Sola.dat");
  EXPECT_TRUE(Near(pixel(), clRed));
  ScriptedDialogs().Answer(IDYES);
  form->actEliminaLezioneExecute(nullptr);
  EXPECT_FALSE(std::filesystem::exists(Lessons("Mie/Sola.dat")));
  EXPECT_EQ(form->lblLezione->Caption().str(), "lezione selezionata");
  EXPECT_FALSE(Near(pixel(), clRed));
  EXPECT_TRUE(form->kestro->Archive().IsEmpty());

  // Nothing is chosen in the tree now (the node went with its file).
  ASSERT_EQ(form->trvLezioni->Selected(), nullptr);
  const size_t asked = Asked().size();
  form->actRunExecute(nullptr);
  form->actCartellaExecute(nullptr);
  form->actEliminaLezioneExecute(nullptr);
  ASSERT_EQ(Asked().size(), asked + 3);
  for (size_t i = asked; i < Asked().size(); ++i)
    EXPECT_EQ(Asked()[i], "Nessuna lezione selezionata: scegline prima una nell'elenco.");
  EXPECT_TRUE(errors.empty());
}

// "Apri la cartella" hands the lesson's folder to the desktop's opener, and
// says so when there is none or it finds no program for folders, however
// long it takes to find out.
TEST_F(KestroForm, OpenFolderOpensOrSaysWhy) {
  PutLesson("Corso/Prima.dat", {});
  PublishList("#kestro#\nNuovo/Listata.dat\n");
  Open();
  std::filesystem::create_directories(dir.Path("bin"));
  // The opener writes the folder it got, waits for a line on the pipe
  // "answer" when told to, and ends with exitCode.
  auto opener = [&](int exitCode, bool waits) {
    std::ofstream(dir.Path("bin/xdg-open"), std::ios::trunc)
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << dir.Path("opened") << "'\n"
        << (waits ? "read line < '" + dir.Path("answer") + "'\n" : "") << "exit " << exitCode << "\n";
    chmod(dir.Path("bin/xdg-open").c_str(), 0700);
  };
  ASSERT_EQ(mkfifo(dir.Path("answer").c_str(), 0600), 0);
  // The loop runs until the opener has written its folder and asked grows
  // to count (at most 10 s).
  auto settle = [&](size_t count) {
    const long long end = qarnbase::clsTimer::GetClock() + 10000;
    while ((Asked().size() < count || !std::filesystem::exists(dir.Path("opened"))) &&
           qarnbase::clsTimer::GetClock() < end)
      Application->HandleMessage(50);
  };
  ScopedEnv path("PATH", dir.Path("bin"));
  opener(0, false);
  const size_t asked = Asked().size();
  Select("Corso/Prima.dat");
  form->actCartellaExecute(nullptr);
  settle(asked);
  EXPECT_EQ(FileBytes(dir.Path("opened")), Lessons("Corso"));
  // A listed lesson's folder is made to be opened.
  std::filesystem::remove(dir.Path("opened"));
  Select("Nuovo/Listata.dat");
  form->actCartellaExecute(nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(Lessons("Nuovo")));
  settle(asked);
  Pump(100);
  EXPECT_EQ(Asked().size(), asked);
  // The opener finds nothing to open folders with.
  opener(3, false);
  form->actCartellaExecute(nullptr);
  settle(asked + 1);
  ASSERT_EQ(Asked().size(), asked + 1);
  EXPECT_EQ(Asked().back(), "Non riesco ad aprire la cartella " + Lessons("Nuovo") +
                                ": nessun programma del sistema sa aprirla.");
  EXPECT_EQ(AskedIcon(), MB_ICONERROR);
  // It finds that out only after a long while (a busy machine): the window
  // works meanwhile, and is told when the answer comes.
  opener(3, true);
  form->actCartellaExecute(nullptr);
  Pump(100);
  EXPECT_EQ(Asked().size(), asked + 1);
  std::ofstream(dir.Path("answer")) << "\n";
  settle(asked + 2);
  ASSERT_EQ(Asked().size(), asked + 2);
  EXPECT_EQ(Asked().back(), "Non riesco ad aprire la cartella " + Lessons("Nuovo") +
                                ": nessun programma del sistema sa aprirla.");
  // No opener at all.
  std::filesystem::remove(dir.Path("bin/xdg-open"));
  form->actCartellaExecute(nullptr);
  ASSERT_EQ(Asked().size(), asked + 3);
  EXPECT_EQ(Asked().back(),
            "Non riesco ad aprire la cartella " + Lessons("Nuovo") + ": manca il programma xdg-open.");
  EXPECT_EQ(AskedIcon(), MB_ICONERROR);
}

// A lesson that cannot be copied into the lessons folder (a read-only
// disk) is not counted as imported: the report says which and why, in an
// error box.
TEST_F(KestroForm, AnImportThatCannotBeCopiedIsSaidAndNotCounted) {
  qarntext::test::SmallDisk disk(64);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  std::filesystem::create_directories(disk.Path("home/appdata/QARN/Kestro"));
  ASSERT_TRUE(disk.ReadOnly());
  appData.Set(disk.Path("home/appdata"));
  Open();
  std::filesystem::create_directories(dir.Path("chiavetta/Corso"));
  WriteLesson(dir.LibPath("chiavetta/Corso/Uno.dat"), OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  ScriptedDialogs().AnswerFile(dir.Path("chiavetta").c_str());
  ScriptedDialogs().Answer(IDYES);
  form->actImportaLezioniExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Ho finito: ho importato 0 lezioni.\nNon riesco a copiare 1 lezione (" +
                                disk.Path("home/appdata/QARN/Kestro/Corso/Uno.dat") + ": " +
                                SystemReason(EROFS) + ").");
  EXPECT_EQ(AskedIcon(), MB_ICONERROR);
}

TEST_F(KestroForm, DeleteImportAndUpdateSayWhatTheyDo) {
  PutLesson("Varie/Intro.dat", OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  PublishList("#kestro#\nVarie/Intro.dat\n");
  Open();

  // Delete: asked with No as the default; No keeps the lesson, Yes deletes
  // it and leaves it listed.
  Select("Varie/Intro.dat");
  ScriptedDialogs().Answer(IDNO);
  form->actEliminaLezioneExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Elimino la Lezione 'Varie/Intro.dat'?");
  EXPECT_EQ(ScriptedDialogs().asked.back().flags, MB_ICONQUESTION | MB_YESNOCANCEL | MB_DEFBUTTON2);
  EXPECT_TRUE(std::filesystem::exists(Lessons("Varie/Intro.dat")));
  ScriptedDialogs().Answer(IDYES);
  form->actEliminaLezioneExecute(nullptr);
  EXPECT_FALSE(std::filesystem::exists(Lessons("Varie/Intro.dat")));
  EXPECT_EQ(Tree(), "Varie 0\n  Intro.dat 3\n");

  // Import: a folder chosen, asked, copied with its folders, counted and in
  // the tree at once; a lesson at the chosen folder's top goes into a folder
  // of its name, since the tree lists none at the lessons folder's top. The
  // caption shows each file meanwhile and the title again at the end.
  std::filesystem::create_directories(dir.Path("chiavetta/Corso"));
  WriteLesson(dir.LibPath("chiavetta/Corso/Uno.dat"), OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  WriteLesson(dir.LibPath("chiavetta/In cima.dat"), OneSecondLesson(FileBytes(dir.Path("tone.wav"))));
  ScriptedDialogs().AnswerFile(dir.Path("chiavetta").c_str());
  ScriptedDialogs().Answer(IDYES);
  form->actImportaLezioniExecute(nullptr);
  const size_t n = Asked().size();
  EXPECT_EQ(Asked()[n - 3], "Scegli la cartella da importare:");
  EXPECT_EQ(Asked()[n - 2], "Importo le lezioni da '" + dir.Path("chiavetta") + "'?");
  EXPECT_EQ(Asked()[n - 1],
            "Ho finito: ho importato 2 lezioni.\nQuelle in cima alla cartella scelta sono nella cartella "
            "\"chiavetta\" dell'elenco.");
  EXPECT_EQ(FileBytes(Lessons("Corso/Uno.dat")), FileBytes(dir.Path("chiavetta/Corso/Uno.dat")));
  EXPECT_EQ(FileBytes(Lessons("chiavetta/In cima.dat")), FileBytes(dir.Path("chiavetta/In cima.dat")));
  for (const char* imported : {"Corso/Uno.dat", "chiavetta/In cima.dat"}) {
    TTreeNode* node = FindLessonNode(form->trvLezioni, imported, /*create=*/false);
    ASSERT_NE(node, nullptr) << imported << " is not in the tree:\n" << Tree();
    EXPECT_EQ(node->ImageIndex(), ktLesson) << imported;
  }
  EXPECT_EQ(form->Caption(), TfrmKestro::MainCaption());
  std::filesystem::remove_all(Lessons("chiavetta"));
  std::filesystem::remove(dir.Path("chiavetta/In cima.dat"));
  // A file of the same name that is no lesson never takes a lesson's place.
  const std::string lesson = FileBytes(Lessons("Corso/Uno.dat"));
  std::filesystem::create_directories(dir.Path("rotta/Corso"));
  std::ofstream(dir.Path("rotta/Corso/Uno.dat")) << "non una lezione";
  WriteLesson(dir.LibPath("rotta/Corso/Due.dat"), {});
  ScriptedDialogs().AnswerFile(dir.Path("rotta").c_str());
  ScriptedDialogs().Answer(IDYES);
  form->actImportaLezioniExecute(nullptr);
  EXPECT_EQ(Asked().back(),
            "Ho finito: ho importato 1 lezione.\nNon ho importato 1 file che non sono lezioni di Kestro.");
  EXPECT_EQ(FileBytes(Lessons("Corso/Uno.dat")), lesson);
  EXPECT_EQ(FileBytes(Lessons("Corso/Due.dat")), FileBytes(dir.Path("rotta/Corso/Due.dat")));
  std::filesystem::remove(Lessons("Corso/Due.dat"));
  form->actListExecute(nullptr);
  EXPECT_EQ(Tree(), "Corso 0\n  Uno.dat 1\nVarie 0\n  Intro.dat 3\n");
  // No imports nothing.
  ScriptedDialogs().AnswerFile(dir.Path("chiavetta").c_str());
  ScriptedDialogs().Answer(IDNO);
  std::filesystem::remove(Lessons("Corso/Uno.dat"));
  form->actImportaLezioniExecute(nullptr);
  EXPECT_FALSE(std::filesystem::exists(Lessons("Corso/Uno.dat")));

  // The list names a release other than this one: the update is offered
  // once, and the setup fetched but never started.
  PublishList("#kestro#\n#release=9.9.9.9\nVarie/Intro.dat\n");
  site.Put("/download/setup.kestro.exe", "MZ setup");
  ScriptedDialogs().Answer(IDYES);
  form->actListExecute(nullptr);
  const size_t m = Asked().size();
  EXPECT_EQ(Asked()[m - 2],
            "C'\xE8 una nuova versione del programma \"Kestro\": la 9.9.9.9. Vuoi aggiornarlo gratuitamente, "
            "scaricandolo dal nostro sito?");
  EXPECT_EQ(Asked()[m - 1], "Ho scaricato il programma aggiornato in " + Lessons("setup.kestro.exe") + ".");
  EXPECT_EQ(FileBytes(Lessons("setup.kestro.exe")), "MZ setup");
  form->actListExecute(nullptr);
  EXPECT_EQ(Asked().size(), m);
  // Another release, the setup missing.
  PublishList("#kestro#\n#release=10.0\n");
  site.Put("/download/setup.kestro.exe", "");
  ScriptedDialogs().Answer(IDYES);
  form->actListExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Non riesco a scaricare il programma aggiornato, riprova pi\xF9 tardi.");
  EXPECT_EQ(AskedIcon(), MB_ICONERROR);
  EXPECT_EQ(form->lblAttendi->Caption().str(),
            "Non riesco a scaricare " + site.Address() + "/download/setup.kestro.exe: risposta vuota");
  EXPECT_EQ(FileBytes(Lessons("setup.kestro.exe")), "MZ setup");
  // The release of this program, in other letters: nothing is offered.
  const size_t asked = Asked().size();
  std::string version = GetVersionText(/*full=*/true).str();
  PublishList("#kestro#\n#RELEASE=" + version + "\n");
  form->actListExecute(nullptr);
  EXPECT_EQ(Asked().size(), asked);

  // The update of the menu asks first.
  ScriptedDialogs().Answer(IDNO);
  form->actAggiornaKestroExecute(nullptr);
  EXPECT_EQ(Asked().back(), "Vuoi aggiornare Kestro?");
}

TEST_F(KestroForm, LessonsLieInTheDataFolderWhenAppDataIsNotSet) {
  ScopedEnv noAppData("APPDATA", "");
  ScopedEnv data("XDG_DATA_HOME", dir.Path("data"));
  Open();
  EXPECT_EQ(form->LessonsFolder().c_str(), dir.Path("data") + "/QARN/Kestro/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("data/QARN/Kestro")));
}

TEST_F(KestroForm, TitleNamesTheReleaseAndTheSettingsNameTheProgram) {
  Open();
  const std::string release = GetVersionText(/*full=*/true).str();
  EXPECT_EQ(form->Caption().str(), "Kestro di Qarn - release " + release);
  EXPECT_EQ(release, "0.1.0.0");
  EXPECT_EQ(ReadRegistryString("Software\\Qarn\\Kestro", "ExePath", "").c_str(),
            win::GetExeFolder() + "kestro");
  // The actions the user meets, with their shortcuts.
  EXPECT_EQ(form->actRun->Caption().str(), "Avvia la lezione");
  EXPECT_EQ(ShortCutToText(form->actRun->ShortCut()).str(), "F9");
  EXPECT_EQ(ShortCutToText(form->actPause->ShortCut()).str(), "F8");
  EXPECT_EQ(ShortCutToText(form->actStop->ShortCut()).str(), "F7");
  EXPECT_EQ(ShortCutToText(form->actZoom->ShortCut()).str(), "F3");
  EXPECT_FALSE(form->cmdDownload->Visible());
  EXPECT_TRUE(form->cmdNext->Visible());
}

// The main window and the capture frame as they open, and the main window
// under a recording: no text cut by its control.
TEST_F(KestroForm, NoWindowCutsItsTexts) {
  Open();
  Pump(200);
  EXPECT_EQ(vcl::test::TextFit::CutTexts(*form), std::vector<std::string>{});
  Application->CreateForm(frmWEB);
  frmWEB->Show();
  EXPECT_EQ(vcl::test::TextFit::CutTexts(*frmWEB), std::vector<std::string>{});
}

}  // namespace
}  // namespace qarnapp::test
