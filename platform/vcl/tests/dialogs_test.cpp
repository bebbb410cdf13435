// The file, folder and font dialogs answered in advance by the scripted service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/tests/fixture.h"

namespace vcl {
namespace {

// Checks what the dialogs do with an answer, with no form on screen: the answers are queued in
// ScriptedDialogs beforehand and each dialog or message takes the next one. The dialog code
// completes the name, asks about replacing or reports what is missing, and the requests it made
// are kept in asked for comparison. Answers must be queued in the order in which they will be
// wanted. The scripted service is shared by the process, so it is cleared before and after each
// test.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir + "/old.dat") << "x";
    std::filesystem::create_directory(dir + "/sub");
    dialogs.Clear();
  }
  void TearDown() override { dialogs.Clear(); }
  // A save dialog set as the recorder's lesson dialog is.
  void SetUpLessonDialog(TSaveDialog& d) {
    d.SetDefaultExt("veskdat");
    d.SetFilter("Lezione kestro (*.dat)|*.dat|Tutti i file (*.*)|*.*");
    d.SetOptions({ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
    d.SetTitle("Salva lezione \"kestro\"");
    // The folder of this path is the one in which the short names answered by the tests are
    // completed.
    d.SetFileName(AnsiString(dir + "/20240102030405.dat"));
  }
  test::TempDir temp{"qarn-dialogs"};
  const std::string dir = temp.String();
  TScriptedDialogs& dialogs = ScriptedDialogs();
};

TEST_F(FileDialogTest, AnsweredNameIsCompletedInTheDialogsFolder) {
  struct Case {
    const char* answered;
    int filterIndex;
    std::string expected;
  };
  // An index of 0 leaves the filter as the dialog has it, so FilterIndex reads 1 afterwards.
  // "lezione" gets .dat from the first filter; with the second, *.* offers no extension and the
  // default one is added. A name with an extension keeps it, and a backslash becomes a slash.
  const Case cases[] = {
      {"lezione", 0, "/lezione.dat"},           // the chosen filter's extension
      {"lezione", 2, "/lezione.veskdat"},       // all files: the default extension
      {"sub\\prova.txt", 0, "/sub/prova.txt"},  // a library path, with its own extension
      {"20240102030405.dat", 0, "/20240102030405.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answered);
    TSaveDialog d(nullptr);
    SetUpLessonDialog(d);
    dialogs.AnswerFile(c.answered, c.filterIndex);
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), AnsiString(dir + c.expected));
    EXPECT_EQ(d.FilterIndex(), c.filterIndex ? c.filterIndex : 1);
    EXPECT_EQ(d.Files()->Count(), 1);
  }
  // The request carried what the form set.
  const TDialogRequest& r = dialogs.asked.back();
  EXPECT_EQ(r.kind, TDialogRequest::kSaveFile);
  EXPECT_EQ(r.caption, "Salva lezione \"kestro\"");
  EXPECT_EQ(r.value, AnsiString(dir + "/20240102030405.dat"));
  EXPECT_EQ(r.filter, "Lezione kestro (*.dat)|*.dat|Tutti i file (*.*)|*.*");
}

TEST_F(FileDialogTest, ReplacingAFileIsAskedAndNoKeepsTheDialogOpen) {
  TSaveDialog d(nullptr);
  SetUpLessonDialog(d);
  // "old" becomes old.dat, which exists, so the question takes the No. The dialog then takes the
  // next name, and the second question takes the Yes.
  dialogs.AnswerFile("old");
  dialogs.Answer(IDNO);
  dialogs.AnswerFile("old.dat");
  dialogs.Answer(IDYES);
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName(), AnsiString(dir + "/old.dat"));
  // Three and not four: the dialog is recorded once although it took two names, and each of the
  // two questions is recorded.
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[1].text, AnsiString(dir + "/old.dat esiste gi\xE0.\nSostituirlo?"));
  EXPECT_EQ(dialogs.asked[1].caption, "Salva lezione \"kestro\"");
  EXPECT_EQ(dialogs.asked[1].flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);

  // Without the option nothing is asked; a cancelled dialog keeps its name.
  dialogs.Clear();
  // With no options set, an existing file is taken at once, and the dialog's own request is the
  // only one recorded.
  d.SetOptions({});
  dialogs.AnswerFile("old.dat");
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(dialogs.asked.size(), 1u);
  d.SetFileName("prima.dat");
  dialogs.Answer(IDCANCEL);
  EXPECT_FALSE(d.Execute());
  EXPECT_FALSE(d.Execute());  // nothing queued: the user dismisses it
  EXPECT_EQ(d.FileName(), "prima.dat");
}

TEST_F(FileDialogTest, MissingFilesAndFoldersAreReportedWhenTheOptionsAskSo) {
  TOpenDialog open(nullptr);
  open.SetInitialDir(AnsiString(dir));
  open.SetFilter("Lezione Kestro (*.dat)|*.dat");
  open.SetOptions({ofFileMustExist, ofPathMustExist});
  // Each message takes its own answer from the queue.
  dialogs.AnswerFile("manca");
  dialogs.Answer(IDOK);
  dialogs.AnswerFile("nessuna/cartella.dat");
  dialogs.Answer(IDOK);
  dialogs.AnswerFile("sub");  // a folder is no file
  dialogs.AnswerFile("old");
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), AnsiString(dir + "/old.dat"));
  // The dialog itself and two messages. The folder "sub" was not accepted, but it raised no
  // message and used up no answer; the dialog went on to "old".
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[1].flags, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(dialogs.asked[1].text,
            AnsiString(dir + "/manca.dat\nFile non trovato.\nVerificare che il nome del file sia corretto."));
  EXPECT_EQ(dialogs.asked[1].caption, "Apri");
  EXPECT_EQ(dialogs.asked[2].text, AnsiString(dir + "/nessuna/cartella.dat\nPercorso non trovato.\n"
                                                    "Verificare che il percorso sia corretto."));
  // Without the options any name is taken.
  dialogs.Clear();
  open.SetOptions({});
  // The folder does not exist, yet the name is still completed with the filter's extension.
  dialogs.AnswerFile("nessuna/cartella");
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), AnsiString(dir + "/nessuna/cartella.dat"));
}

TEST(FolderAndFontDialogs, AnswersReachTheCaller) {
  TScriptedDialogs& dialogs = ScriptedDialogs();
  // There is no fixture here, so the test clears the shared service itself, at its start and at
  // its end.
  dialogs.Clear();
  AnsiString folder = "/tmp/prima";
  // The slash at the end is dropped from the folder given back.
  dialogs.AnswerFile("/tmp/lezioni/");
  ASSERT_TRUE(SelectDirectory("Scegli la cartella da importare:", "", folder));
  EXPECT_EQ(folder, "/tmp/lezioni");
  EXPECT_EQ(dialogs.asked[0].kind, TDialogRequest::kFolder);
  EXPECT_EQ(dialogs.asked[0].text, "Scegli la cartella da importare:");
  EXPECT_EQ(dialogs.asked[0].value, "/tmp/prima");
  // With nothing queued the dialog counts as dismissed, and the caller's folder keeps its value.
  EXPECT_FALSE(SelectDirectory("?", "", folder));
  EXPECT_EQ(folder, "/tmp/lezioni");

  TFontDialog font(nullptr);
  // A dismissed dialog still records its request, which shows the font it started from: Tahoma at
  // size 8.
  EXPECT_FALSE(font.Execute());
  EXPECT_EQ(dialogs.asked.back().value, "Tahoma");
  EXPECT_EQ(dialogs.asked.back().fontSize, 8);
  EXPECT_EQ(font.Font()->Name(), "Tahoma");
  dialogs.AnswerFont("Verdana", 14, {fsBold, fsItalic});
  ASSERT_TRUE(font.Execute());
  EXPECT_EQ(font.Font()->Name(), "Verdana");
  EXPECT_EQ(font.Font()->Size(), 14);
  EXPECT_EQ(font.Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  dialogs.Clear();
}

}  // namespace
}  // namespace vcl
