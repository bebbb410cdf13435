// The diagram window without a display: its keys, computing with a cycle,
// and a file that is refused without loading anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/vcl.h"
#include "print/program/flowchart_form.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/tests/one_language.h"

namespace qarngrafica {
namespace {

using namespace vcl;

class FlowChartFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::remove(path.c_str());
  }
  void TearDown() override {
    form.reset();
    std::remove(path.c_str());
  }
  void Open() {
    form = std::make_unique<TFlowChartForm>(nullptr, AnsiString(path));
    form->Show();
    headless::PixelAt(*form, 0, 0);
  }
  void Press(Word key, TShiftState shift = {}) { headless::Key(*form, key, shift); }
  std::string path;
  std::unique_ptr<TFlowChartForm> form;
};

TEST_F(FlowChartFormTest, KeysMoveResizeComputeAndSave) {
  Open();
  TQarnFlowChart* chart = form->Chart();
  chart->SetGridHorizontalChars(chart->Width() / 10);
  chart->SetGridVerticalChars(chart->Height() / 10);
  clsBox* a = chart->CreateBox("", TRect(41, 41, 101, 81), /*inChars=*/false);
  clsBox* b = chart->CreateBox("", TRect(201, 41, 261, 81), false);
  ASSERT_STREQ(a->Name.c_str(), "B1");
  ASSERT_STREQ(b->Name.c_str(), "B2");
  chart->SetSelectedBox(a);
  const TRect before = a->Frame;
  const int cellX = chart->Chars2X(1) - chart->Chars2X(0), cellY = chart->Chars2Y(1) - chart->Chars2Y(0);
  Press(VK_RIGHT);
  Press(VK_DOWN);
  EXPECT_EQ(a->Frame,
            TRect(before.Left + cellX, before.Top + cellY, before.Right + cellX, before.Bottom + cellY));
  Press(VK_LEFT, TShiftState{ssShift});
  EXPECT_EQ(a->Frame.Width(), before.Width() - cellX);

  AddLink(a, b);
  AddLink(b, a);
  Press(VK_F9);
  EXPECT_NE(form->Message().Pos("Ciclo nel diagramma: B1 -> B2 -> B1"), 0) << form->Message().c_str();
  RemoveLinksTo(b, a);
  Press(VK_F9);
  EXPECT_NE(form->Message().Pos("Calcolo riuscito"), 0);

  Press('S');
  EXPECT_NE(form->Message().Pos("Salvato"), 0);
  Press(VK_DELETE);
  EXPECT_EQ(chart->GetBoxCount(), 1);
  ASSERT_TRUE(form->Open());
  ASSERT_EQ(chart->GetBoxCount(), 2);
  EXPECT_EQ(chart->GetBox("B1")->Links.GetItem(0), chart->GetBox("B2"));
}

// A FIFO or a device at the diagram's name is refused at once with what it
// is (the window waited in the FIFO's open for ever), and left as it was.
TEST_F(FlowChartFormTest, AFifoOrADeviceIsRefusedAtOnceWithWhatItIs) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The device by a name of the diagram's kind, as a person may give it.
  const std::string device = path + ".zero.txt";
  std::remove(device.c_str());
  ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
  for (const std::string& name : {path, device}) {
    SCOPED_TRACE(name);
    form = std::make_unique<TFlowChartForm>(nullptr, AnsiString(name));
    form->Show();
    EXPECT_FALSE(form->Open());
    EXPECT_EQ(form->Chart()->GetBoxCount(), 0);
    const std::string said = form->Message().c_str();
    const bool what = name == path ? said.find("FIFO") != std::string::npos
                                   : said.find("character device") != std::string::npos ||
                                         said.find("dispositivo a caratteri") != std::string::npos;
    EXPECT_TRUE(what) << said;
    EXPECT_TRUE(form->Path().IsEmpty());
  }
  std::remove(device.c_str());
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file the window refused keeps its bytes: S asks where to save, and
// replaces the refused file only when the user says so.
TEST_F(FlowChartFormTest, ARefusedFileLoadsNothingAndIsNeverWrittenOverUnasked) {
  const std::string broken =
      "{\nclsGraf=\nTitle=\nclsBox.Type=clsBoxRectangle\n{\nName=A\nFrame=1,2,x,4\n}\n}\n";
  std::ofstream(path) << broken;
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  ScriptedDialogs().Clear();
  Open();
  EXPECT_EQ(form->Chart()->GetBoxCount(), 0);
  EXPECT_NE(form->Message().Pos("riga 7: numero non valido per Frame"), 0) << form->Message().c_str();
  EXPECT_TRUE(form->Path().IsEmpty());
  EXPECT_EQ(form->Caption().str(), "Diagramma - (senza nome)");
  form->Chart()->CreateBox("", TRect(41, 41, 101, 81), /*inChars=*/false);

  // S offers the refused name; naming it asks, and No leaves it whole.
  ScriptedDialogs().AnswerFile(AnsiString(path));
  ScriptedDialogs().Answer(IDNO);
  Press('S');
  ASSERT_GE(ScriptedDialogs().asked.size(), 2u);
  EXPECT_EQ(ScriptedDialogs().asked[0].kind, TDialogRequest::kSaveFile);
  EXPECT_EQ(ScriptedDialogs().asked[0].value.str(), path);
  EXPECT_EQ(bytes(path), broken);
  EXPECT_TRUE(form->Path().IsEmpty());

  // Another name takes the diagram, and S writes there from then on.
  const std::string other = path + ".nuovo.txt";
  ScriptedDialogs().Clear();
  ScriptedDialogs().AnswerFile(AnsiString(other));
  Press('S');
  EXPECT_EQ(form->Path().str(), other);
  EXPECT_NE(bytes(other).find("Frame="), std::string::npos);
  EXPECT_EQ(bytes(path), broken);
  Press('S');
  EXPECT_EQ(ScriptedDialogs().asked.size(), 1u);
  std::remove(other.c_str());

  // Yes to the question replaces the refused file.
  form = std::make_unique<TFlowChartForm>(nullptr, AnsiString(path));
  form->Chart()->CreateBox("", TRect(41, 41, 101, 81), /*inChars=*/false);
  ScriptedDialogs().Clear();
  ScriptedDialogs().AnswerFile(AnsiString(path));
  ScriptedDialogs().Answer(IDYES);
  Press('S');
  EXPECT_NE(bytes(path).find("Frame="), std::string::npos);
  EXPECT_NE(bytes(path), broken);
  ScriptedDialogs().Clear();
}

// A save that fails leaves the window under the name it had, and says why.
TEST_F(FlowChartFormTest, AFailedSaveKeepsTheOldNameAndSaysWhy) {
  std::ofstream(path) << "{\nclsGraf=\n}\n";
  Open();
  form->Chart()->CreateBox("", TRect(41, 41, 101, 81), /*inChars=*/false);
  // A file of that name becomes a folder: the next save cannot replace it.
  std::remove(path.c_str());
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  EXPECT_FALSE(form->SaveFailed());
  Press('S');
  EXPECT_EQ(form->Path().str(), path);
  // In the program's language, the system's reason included.
  EXPECT_EQ(form->Message().str(),
            " Non salvato: Impossibile scrivere il diagramma " + path + ": \xE8 una cartella");
  // The program ends with status 1 unless a later save puts the changes in.
  EXPECT_TRUE(form->SaveFailed());
  rmdir(path.c_str());
  Press('S');
  EXPECT_FALSE(form->SaveFailed()) << form->Message().c_str();

  // A new name that cannot be written is not taken.
  form = std::make_unique<TFlowChartForm>(nullptr, AnsiString());
  form->Chart()->CreateBox("", TRect(41, 41, 101, 81), /*inChars=*/false);
  ScriptedDialogs().Clear();
  // A name longer than a folder entry may be: the dialog takes it, the
  // file system does not.
  ScriptedDialogs().AnswerFile(AnsiString(path + std::string(300, 'd') + ".txt"));
  Press('S');
  EXPECT_TRUE(form->Path().IsEmpty()) << form->Path().c_str();
  EXPECT_EQ(form->Caption().str(), "Diagramma - (senza nome)");
  EXPECT_NE(form->Message().Pos(": nome troppo lungo"), 0) << form->Message().c_str();
  EXPECT_EQ(vcl::test::EnglishWordIn(form->Message().str()), "") << form->Message().c_str();
  ScriptedDialogs().Clear();
}

// Esc with changes that are not in the file asks first, and only Yes loses
// them; a failed save leaves them unsaved. Without changes Esc closes.
TEST_F(FlowChartFormTest, ClosingAsksBeforeItLosesUnsavedChanges) {
  ScriptedDialogs().Clear();
  Open();
  Press(VK_ESCAPE);
  EXPECT_TRUE(ScriptedDialogs().asked.empty());
  EXPECT_FALSE(form->IsShown());

  Open();
  form->Chart()->CreateBox("", TRect(41, 41, 101, 81), /*inChars=*/false);
  ScriptedDialogs().Answer(IDNO);
  Press(VK_ESCAPE);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  const std::string question = ScriptedDialogs().asked[0].text.str();
  EXPECT_NE(question.find("Chiudere senza salvare?"), std::string::npos) << question;
  EXPECT_EQ(ScriptedDialogs().asked[0].flags & MB_DEFBUTTON2, unsigned(MB_DEFBUTTON2));
  EXPECT_TRUE(form->IsShown());

  // Saved, it closes unasked.
  Press('S');
  ScriptedDialogs().Clear();
  Press(VK_ESCAPE);
  EXPECT_TRUE(ScriptedDialogs().asked.empty());
  EXPECT_FALSE(form->IsShown());

  // A save that fails (its file became a folder) keeps the question.
  Open();
  form->Chart()->CreateBox("", TRect(201, 41, 261, 81), /*inChars=*/false);
  std::remove(path.c_str());
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  Press('S');
  ScriptedDialogs().Answer(IDYES);
  Press(VK_ESCAPE);
  rmdir(path.c_str());
  EXPECT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_FALSE(form->IsShown());
  ScriptedDialogs().Clear();
}

}  // namespace
}  // namespace qarngrafica
