// The drawn dialogs without a display: message boxes, input boxes, file, folder and font dialogs
// answered with the keyboard and the mouse as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/language.h"
#include "platform/vcl/listbox.h"
#include "platform/vcl/tests/dialog_script.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/tests/text_fit.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Sends keys, typed text and clicks to the dialogs that are drawn as forms and checks what each
// call gives back. The fixture makes FormDialogs the dialog service, so MessageBox, InputBox,
// Execute and SelectDirectory open a modal form and block until it closes. A test therefore queues
// its steps with Script before the call, the steps run inside the modal loop and act on Box(), and
// the results are compared once the call has returned. The guard from Script has to be held until
// then. Steps copy what they read into locals of the test, since the controls belong to a dialog
// that is closing.
std::function<void()> Keys(std::vector<Word> keys, TShiftState shift = {}) {
  return [keys, shift] {
    for (Word k : keys) headless::Key(Box(), k, shift);
  };
}

// The text is captured by value because the step runs long after this function has returned. Box()
// is looked up when the step runs: no dialog is on screen yet while the script is being built.
std::function<void()> Typed(std::string text) {
  return [text] { headless::Type(Box(), text.c_str()); };
}

// The dialog service is set for the whole process, so TearDown takes it out again and empties the
// scripted service; otherwise one test's service or answers would reach the next.
class DialogFormTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDialogService(&FormDialogs()); }
  void TearDown() override {
    SetDialogService(nullptr);
    ScriptedDialogs().Clear();
  }
};

TEST_F(DialogFormTest, MessageBoxAnswersWithTheKeyboardAndTheMouse) {
  struct Case {
    const char* what;
    unsigned flags;
    std::vector<std::function<void()>> steps;
    int expected;
  };
  // Makes a step that clicks the n-th button, counted from 0, so 1 is No in a Yes/No/Cancel box.
  // The button is looked up inside the step because it exists only while the box is open. Its Left
  // and Top serve as form coordinates, which holds for a button placed directly on the form.
  auto clickButton = [](int n) {
    return [n] {
      TButton* b = Find<TButton>(&Box(), n);
      headless::Click(Box(), b->Left() + 5, b->Top() + 5);
    };
  };
  // Where it matters, the expected button differs from the one a plain Enter would give. In
  // OK/Cancel one Tab moves from OK to Cancel and Enter presses it. In Abort/Retry/Ignore two
  // Rights move from Abort to Ignore and Space presses that. The letter s answers Yes even though
  // the third button is the default.
  const std::vector<Case> cases = {
      {"Enter: the default button", MB_YESNOCANCEL | MB_DEFBUTTON2, {Keys({VK_RETURN})}, IDNO},
      {"Enter without a default: the first", MB_YESNOCANCEL, {Keys({VK_RETURN})}, IDYES},
      {"Esc: Cancel", MB_YESNOCANCEL | MB_DEFBUTTON2, {Keys({VK_ESCAPE})}, IDCANCEL},
      {"Tab, then Enter", MB_OKCANCEL, {Keys({VK_TAB, VK_RETURN})}, IDCANCEL},
      {"arrow, then Space", MB_ABORTRETRYIGNORE, {Keys({VK_RIGHT, VK_RIGHT, VK_SPACE})}, IDIGNORE},
      {"accelerator", MB_YESNOCANCEL | MB_DEFBUTTON3, {Typed("s")}, IDYES},
      {"Alt+accelerator", MB_RETRYCANCEL, {Keys({'R'}, {ssAlt})}, IDRETRY},
      // Yes/No: Esc and the window's close answer No, as a person who
      // dismisses the question.
      {"Esc on Yes/No", MB_YESNO | MB_DEFBUTTON1, {Keys({VK_ESCAPE})}, IDNO},
      {"closing a Yes/No", MB_YESNO, {[] { Box().WindowCloseRequested(); }}, IDNO},
      {"closing a lone OK", MB_OK, {[] { Box().WindowCloseRequested(); }}, IDOK},
      {"mouse", MB_YESNOCANCEL, {clickButton(1)}, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // MessageBox does not return until the box closes, so the steps have to be posted before it.
    // The guard lives to the end of the loop body and so covers the whole call.
    auto guard = Script(c.steps);
    EXPECT_EQ(MessageBox("Elimino la Lezione 'a/b.dat'?", "Kestro", c.flags | MB_ICONQUESTION), c.expected);
  }
}

TEST_F(DialogFormTest, MessageBoxShowsItsIconTextAndButtons) {
  struct Case {
    unsigned icon;
    TColor colour;  // of the icon, left of its middle
  };
  const Case cases[] = {{MB_ICONSTOP, clRed},
                        {MB_ICONQUESTION, RGB(30, 90, 200)},
                        {MB_ICONWARNING, clYellow},
                        {MB_ICONINFORMATION, RGB(30, 90, 200)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    // No case expects -1, so a step that never ran shows up as a wrong colour.
    TColor seen = -1;
    std::vector<AnsiString> captions;
    // Everything is read inside the step, while the box is on screen. The captures are by
    // reference, which is sound because the locals outlive the MessageBox call that runs the step.
    auto guard = Script({[&] {
      seen = headless::PixelAt(Box(), dialog_forms::kMargin + 8, dialog_forms::kMargin + 26);
      // Find gives null past the last button, which ends the loop, so the captions come in the
      // order of the controls.
      for (int i = 0; TButton* b = Find<TButton>(&Box(), i); ++i) captions.push_back(b->Caption());
      EXPECT_EQ(headless::WindowCaption(Box()), "Kestro");
      EXPECT_TRUE(headless::WindowVisible(Box()));
      // The step has to close the box itself: without a key that answers it, MessageBox would
      // block until the guard's timer fires.
      headless::Key(Box(), VK_ESCAPE);
    }});
    MessageBox("Interrompo il download?", "Kestro", MB_YESNOCANCEL | c.icon);
    EXPECT_EQ(seen, c.colour);
    // The byte \xEC is an i with a grave accent in Latin-1, so captions are compared one byte per
    // letter. The & marks the accelerator and stays part of the caption.
    EXPECT_EQ(captions, (std::vector<AnsiString>{"&S\xEC", "&No", "Annulla"}));
  }
  // A long text wraps, and one of too many lines is cut: the box and its
  // buttons stay on the screen.
  std::string many = std::string(60, 'x') + " " + std::string(400, 'y');
  // The 400 letters before these lines hold no space to break at, and with the 300 added the text
  // has 301 lines even before wrapping.
  for (int i = 0; i < 300; ++i) many += "\nriga";
  TRect box;
  TButton* ok = nullptr;
  // The bounds are copied out for the checks after the call. The button is measured here against
  // the height of the box, since the pointer must not be used once the box has closed.
  auto guard = Script({[&] {
    box = Box().BoundsRect();
    ok = Find<TButton>(&Box());
    EXPECT_LE(ok->Top() + ok->Height(), box.Height());
    headless::Key(Box(), VK_RETURN);
  }});
  MessageBox(AnsiString(many), "", MB_OK);
  // The width has to grow with the text and still stay bounded: the unbroken word may not stretch
  // the box to its own length.
  EXPECT_GT(box.Width(), 200);
  EXPECT_LT(box.Width(), 600);
  EXPECT_GE(box.Top, 0);
  EXPECT_LE(box.Bottom, Screen->Height());
}

// The layer's own texts come in the program's language: an English
// program's question has English buttons, its file dialog English words.
TEST_F(DialogFormTest, TheLayersTextsSpeakTheProgramsLanguage) {
  // The language holds for the whole process and is set back to Italian below. The checks in
  // between are EXPECT and not ASSERT, so a failure cannot leave the test before that line.
  SetLanguage(TLanguage::kEnglish);
  std::vector<AnsiString> captions, labels;
  AnsiString title;
  // Both scripts append to the same captions: three buttons from the question, then two from the
  // save dialog, which makes the five compared at the end.
  auto guard = Script({[&] {
    for (int i = 0; TButton* b = Find<TButton>(&Box(), i); ++i) captions.push_back(b->Caption());
    headless::Key(Box(), VK_ESCAPE);
  }});
  MessageDlg("Delete record?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel}, 0);
  // The first script has run out by now, as its dialog has closed. Assigning the new guard
  // destroys the old timer, so the 60 seconds start afresh.
  guard = Script({[&] {
    title = headless::WindowCaption(Box());
    for (int i = 0; TLabel* l = Find<TLabel>(&Box(), i); ++i) labels.push_back(l->Caption());
    for (int i = 0; TButton* b = Find<TButton>(&Box(), i); ++i) captions.push_back(b->Caption());
    headless::Key(Box(), VK_ESCAPE);
  }});
  TSaveDialog save(nullptr);
  EXPECT_FALSE(save.Execute());
  SetLanguage(TLanguage::kItalian);
  EXPECT_EQ(captions, (std::vector<AnsiString>{"&Yes", "&No", "Cancel", "&Save", "Cancel"}));
  EXPECT_EQ(title, "Save As");
  // The dialog has other labels too, and their number and order do not matter here, so only this
  // one is searched for.
  EXPECT_NE(std::find(labels.begin(), labels.end(), AnsiString("File name:")), labels.end());
  // A text the table does not hold is shown as written.
  EXPECT_STREQ(PlatformText("Kestro"), "Kestro");
}

// Every way of breaking a line breaks it, and none is drawn as a glyph.
TEST(WrapText, BreaksAtEachKindOfLineBreak) {
  const TFont font;
  // A lone \r, the pair \r\n and a lone \n each count as one break, while \r\r counts as two and
  // leaves the empty line between d and e. The width of 1000 is ample for single letters, so no
  // line is wrapped for its length.
  const std::vector<AnsiString> lines = dialog_forms::WrapText("a\rb\r\nc\nd\r\re", font, 1000);
  std::vector<std::string> texts;
  for (const AnsiString& line : lines) texts.push_back(line.str());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
}

TEST_F(DialogFormTest, MessageDlgDefaultsToOkOrYesAndEscapesToCancelOrNo) {
  struct Case {
    TMsgDlgButtons buttons;
    Word key;
    int expected;
  };
  // Enter does not simply take the first button: with Abort, Retry and Ignore it gives Retry. Esc
  // gives Cancel where there is one, and No where there are only Yes and No.
  const Case cases[] = {
      {{mbYes, mbNo, mbCancel}, VK_RETURN, mrYes},
      {{mbYes, mbNo, mbCancel}, VK_ESCAPE, mrCancel},
      {{mbYes, mbNo}, VK_ESCAPE, mrNo},
      {{mbOK, mbCancel}, VK_RETURN, mrOk},
      {{mbAbort, mbRetry, mbIgnore}, VK_RETURN, mrRetry},
  };
  for (const Case& c : cases) {
    auto guard = Script({Keys({c.key})});
    EXPECT_EQ(MessageDlg("Salvare?", mtConfirmation, c.buttons, 0), c.expected);
  }
}

TEST_F(DialogFormTest, InputBoxOffersItsValueSelectedAndGivesWhatIsTyped) {
  AnsiString offered;
  // The selection is one character long because the value offered is "Q". With the whole value
  // selected, the R typed next replaces it; otherwise the result would hold both letters.
  auto guard = Script({[&] {
                         auto* edit = Find<TEdit>(&Box());
                         offered = edit->Text();
                         EXPECT_TRUE(edit->Focused());
                         EXPECT_EQ(edit->SelLength(), 1);
                       },
                       Typed("R"), Keys({VK_RETURN})});
  EXPECT_EQ(InputBox("Promote to:", "Queen/Rook/Bishop/Nut", "Q"), "R");
  EXPECT_EQ(offered, "Q");
  // After Esc, InputBox gives back the value it was called with, not the text typed meanwhile.
  guard = Script({Typed("Torre"), Keys({VK_ESCAPE})});
  EXPECT_EQ(InputBox("Promote to:", "Queen/Rook/Bishop/Nut", "Q"), "Q");
  AnsiString value = "prima";
  // InputQuery tells the answer by its bool and writes the text into value, so both are checked.
  // The first button found is OK.
  guard = Script({Typed("dopo"), [] {
                    TButton* ok = Find<TButton>(&Box());
                    headless::Click(Box(), ok->Left() + 3, ok->Top() + 3);
                  }});
  EXPECT_TRUE(InputQuery("Contenuto cella", "Inserisci il testo", value));
  EXPECT_EQ(value, "dopo");
}

// Adds a folder whose entries try the listing rules: an extension in capitals, a name without
// extension, a hidden file and nested folders. The base SetUp has to be called, or the dialogs
// would not open as forms.
class FileFormTest : public DialogFormTest {
 protected:
  void SetUp() override {
    DialogFormTest::SetUp();
    std::ofstream(dir + "/old.dat") << "x";
    std::ofstream(dir + "/b.txt") << "x";
    std::ofstream(dir + "/LEGGIMI") << "x";
    std::ofstream(dir + "/Voto.DAT") << "x";
    std::ofstream(dir + "/.nascosto.dat") << "x";
    std::filesystem::create_directories(dir + "/sub/deep");
  }
  // Copies the lines out, so that a listing can still be compared after the dialog has moved to
  // another folder or closed.
  static std::vector<AnsiString> Lines(TListBox* list) {
    std::vector<AnsiString> lines;
    for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Items()->Strings(i));
    return lines;
  }
  test::TempDir temp{"qarn-file-form"};
  // Declared after temp because members are initialized in the order of declaration, and this one
  // reads temp.
  const std::string dir = temp.String();
};

TEST_F(FileFormTest, SaveDialogTakesATypedNameAndOpensTypedFolders) {
  TSaveDialog d(nullptr);
  // This extension must not appear in the result: the chosen filter names one of its own, .dat,
  // and that one is added to a typed name.
  d.SetDefaultExt("veskdat");
  d.SetFilter("Lezione kestro (*.dat)|*.dat|Tutti i file (*.*)|*.*");
  d.SetOptions({ofOverwritePrompt, ofPathMustExist});
  // The full path does two jobs: its folder is the one the dialog lists, and its last part is the
  // name offered in the edit.
  d.SetFileName(AnsiString(dir + "/20240102030405.dat"));
  std::vector<AnsiString> shown, all;
  AnsiString offered;
  bool selected = false;
  auto guard = Script({[&] {
                         TEdit* name = Find<TEdit>(&Box());
                         offered = name->Text();
                         // Offered selected, so that what is typed replaces it.
                         selected = name->Focused() && name->SelStart() == 0 &&
                                    name->SelLength() == name->Text().Length();
                         shown = Lines(Find<TListBox>(&Box()));
                         // Another file type lists other files.
                         TListBox* types = Find<TListBox>(&Box(), 1);
                         // The second list holds the file types. Down moves to *.* and the first
                         // list is filled anew; Up goes back to *.dat, so that the names typed
                         // later still get .dat and FilterIndex ends at 1. The focus then returns
                         // to the name, where the next step types.
                         types->SetFocus();
                         headless::Key(Box(), VK_DOWN);
                         all = Lines(Find<TListBox>(&Box()));
                         headless::Key(Box(), VK_UP);
                         Find<TEdit>(&Box())->SetFocus();
                       },
                       Typed("sub"), Keys({VK_RETURN}), Typed("nuova"), Keys({VK_RETURN})});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(offered, "20240102030405.dat");
  EXPECT_TRUE(selected);
  // Folders first, then files, each by name whatever the letter case.
  EXPECT_EQ(shown, (std::vector<AnsiString>{"../", "sub/", "old.dat", "Voto.DAT"}));
  // *.* takes LEGGIMI although it has no dot, and *.dat above takes Voto.DAT whatever its case.
  // The hidden file is in neither list.
  EXPECT_EQ(all, (std::vector<AnsiString>{"../", "sub/", "b.txt", "LEGGIMI", "old.dat", "Voto.DAT"}));
  // "sub" is the name of a folder, so the first Enter opened it and kept the dialog up. "nuova"
  // was then completed in that folder with the filter's extension.
  EXPECT_EQ(d.FileName(), AnsiString(dir + "/sub/nuova.dat"));
  EXPECT_EQ(d.FilterIndex(), 1);
  // A whole path typed over the offered name is the file chosen.
  guard = Script({Typed(dir + "/sub/suono"), Keys({VK_RETURN})});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName(), AnsiString(dir + "/sub/suono.dat"));
}

TEST_F(FileFormTest, ReplacingAFileIsAskedOverTheDialog) {
  TSaveDialog d(nullptr);
  d.SetFilter("Lezione kestro (*.dat)|*.dat");
  d.SetOptions({ofOverwritePrompt});
  d.SetInitialDir(AnsiString(dir));
  AnsiString question;
  // Enter on "old" finds old.dat and opens the question from within that step; the next step was
  // posted beforehand, so it runs in the question's own loop. No leads back to the dialog, where a
  // further Enter asks again, and the s typed then is the accelerator of Yes.
  auto guard = Script({Typed("old"), Keys({VK_RETURN}),
                       [&] {
                         // The question, over the dialog (it has no edit): No is the
                         // default.
                         EXPECT_EQ(Find<TEdit>(&Box()), nullptr);
                         question = headless::WindowCaption(Box());
                         headless::Key(Box(), VK_RETURN);
                       },
                       [&] { EXPECT_TRUE(Find<TEdit>(&Box()) != nullptr) << "back in the dialog"; },
                       Keys({VK_RETURN}), Typed("s")});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(question, "Salva con nome");
  EXPECT_EQ(d.FileName(), AnsiString(dir + "/old.dat"));
  // The file chosen before does not count as an answer: the second run, left with Esc, gives
  // false.
  guard = Script({Keys({VK_ESCAPE})});
  EXPECT_FALSE(d.Execute());
}

TEST_F(FileFormTest, OpenDialogWalksFoldersWithTheListAndTheMouse) {
  TOpenDialog d(nullptr);
  d.SetFilter("Lezione Kestro (*.dat)|*.dat");
  d.SetInitialDir(AnsiString(dir + "/sub/deep"));
  std::vector<AnsiString> up;
  auto guard = Script({[&] {
    // Backspace in the list goes up a folder, Enter on a folder opens it.
    TListBox* list = Find<TListBox>(&Box());
    // Backspace and the arrows are meant for the list, so it needs the focus first. Two Backspaces
    // lead from sub/deep through sub to the top folder, where two Downs reach "sub/" and Enter
    // opens it. The same list control is refilled each time, so the pointer stays good.
    list->SetFocus();
    headless::Key(Box(), VK_BACK);
    headless::Key(Box(), VK_BACK);
    headless::Key(Box(), VK_DOWN);
    headless::Key(Box(), VK_DOWN);
    headless::Key(Box(), VK_RETURN);
    EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"../", "deep/"}));
    headless::Key(Box(), VK_BACK);
    up = Lines(list);
    // A double click on a file takes it.
    int h = list->ItemHeight();
    // Aims at the middle of the third row, index 2, which is old.dat after "../" and "sub/". With
    // rows 16 pixels high, y would be 2 + 32 + 8 = 42 below the top of the list.
    headless::DoubleClick(Box(), list->Left() + 10, list->Top() + 2 + 2 * h + h / 2);
  }});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(up, (std::vector<AnsiString>{"../", "sub/", "old.dat", "Voto.DAT"}));
  EXPECT_EQ(d.FileName(), AnsiString(dir + "/old.dat"));
}

TEST_F(FileFormTest, FolderDialogChoosesBelowItsRoot) {
  AnsiString folder = AnsiString(dir);
  // Typing goes to the path, offered selected: the folder typed is taken,
  // not one of the list's.
  auto guard = Script({[&] {
                         TEdit* path = Find<TEdit>(&Box());
                         EXPECT_TRUE(path->Focused());
                         EXPECT_EQ(path->SelLength(), path->Text().Length());
                       },
                       Typed(dir + "/sub/deep"), Keys({VK_RETURN})});
  ASSERT_TRUE(SelectDirectory("Scegli la cartella da importare:", AnsiString(dir), folder));
  EXPECT_EQ(folder, AnsiString(dir + "/sub/deep"));
  // Set back to the root, so that the check at the end cannot pass on the folder left by the first
  // run.
  folder = AnsiString(dir);
  guard = Script({[] {
                    TListBox* list = Find<TListBox>(&Box());
                    list->SetFocus();
                    // At the root there is no way up; Right opens the folder chosen,
                    // Enter takes it.
                    EXPECT_EQ(list->Items()->Strings(0), "sub/");
                    // Left goes up a folder elsewhere, but the dialog may not leave its root, so
                    // the list has to stay as it was. Below the root "deep/" is at index 1, and
                    // End reaches it as the last line.
                    headless::Key(Box(), VK_LEFT);
                    EXPECT_EQ(list->Items()->Strings(0), "sub/");
                    headless::Key(Box(), VK_DOWN);
                    headless::Key(Box(), VK_RIGHT);
                    EXPECT_EQ(list->Items()->Strings(1), "deep/");
                    headless::Key(Box(), VK_END);
                  },
                  Keys({VK_RETURN})});
  ASSERT_TRUE(SelectDirectory("Scegli la cartella da importare:", AnsiString(dir), folder));
  EXPECT_EQ(folder, AnsiString(dir + "/sub/deep"));
}

TEST_F(DialogFormTest, FontDialogSetsFaceStyleAndSize) {
  TFontDialog d(nullptr);
  auto guard = Script({[] {
                         // The face list has the keyboard when the dialog opens. Home takes its
                         // first face, DejaVu Sans; Tab and End then take the last style, bold
                         // italic, and another Tab reaches the size.
                         TListBox* faces = Find<TListBox>(&Box());
                         EXPECT_EQ(faces->Items()->Strings(faces->ItemIndex()), "Tahoma");
                         headless::Key(Box(), VK_HOME);
                       },
                       Keys({VK_TAB, VK_END, VK_TAB}), Typed("14"), Keys({VK_RETURN})});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(d.Font()->Size(), 14);
  EXPECT_EQ(d.Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  // A size out of range is refused; cancelling keeps the font.
  guard =
      Script({Keys({VK_TAB, VK_TAB}), Typed("0"), Keys({VK_RETURN}), Keys({VK_RETURN}), Keys({VK_ESCAPE})});
  // Enter on size 0 must not accept the dialog. The second Enter is a step of its own, so it can
  // go to a message opened over the dialog, and only the final Esc closes it with false.
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.Font()->Size(), 14);
}

// Every box and dialog of the layer, in each language, shows its texts
// whole: no label, button or panel cuts its caption, and no control lies
// past the edge of the form or panel that holds it.
TEST_F(FileFormTest, NoBoxCutsItsTexts) {
  // Findings are gathered over all boxes and both languages and reported together at the end, each
  // with the name of its box, so one cut text does not hide the others.
  std::vector<std::string> cut;
  auto look = [&](const char* which) {
    // The name is captured by value because it is a parameter of look, gone by the time the step
    // runs. The list is captured by reference, as it has to outlive the steps and collect from
    // them all.
    return [&cut, which] {
      for (const std::string& c : test::TextFit::CutTexts(Box()))
        cut.push_back(std::string(which) + ": " + c);
      headless::Key(Box(), VK_ESCAPE);
    };
  };
  const std::string longWord(90, 'x');
  // A folder deep enough that its name is wider than any box.
  const std::string deep = dir + "/" + std::string(60, 'c') + "/" + std::string(30, 'd');
  std::filesystem::create_directories(deep);
  for (TLanguage language : {TLanguage::kItalian, TLanguage::kEnglish}) {
    SetLanguage(language);
    for (unsigned flags :
         {MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL}) {
      auto guard = Script({look("MessageBox")});
      MessageBox("Il diagramma ha modifiche non salvate.\n\nChiudere senza salvare?", "Diagramma",
                 flags | MB_ICONWARNING);
      // The path has a part of 90 letters without a space, so wrapping at spaces alone could not
      // fit it.
      guard = Script({look("MessageBox, a long word")});
      MessageBox(AnsiString("Non riesco ad aprire /tmp/" + longWord + "/lezione.dat"), "", flags);
    }
    for (TMsgDlgButtons buttons : {TMsgDlgButtons{mbYes, mbNo, mbCancel}, TMsgDlgButtons{mbOK},
                                   TMsgDlgButtons{mbAbort, mbRetry, mbIgnore}, TMsgDlgButtons{mbYes, mbNo}}) {
      auto guard = Script({look("MessageDlg")});
      MessageDlg("Elimino il record?", mtConfirmation, buttons, 0);
    }
    AnsiString value = "nome";
    auto guard = Script({look("InputQuery")});
    InputQuery("Rinomina", "Nuovo nome della lezione:", value);
    TFontDialog font(nullptr);
    guard = Script({look("TFontDialog")});
    font.Execute();
    TSaveDialog save(nullptr);
    save.SetFilter("Lezione kestro (*.dat)|*.dat|Tutti i file (*.*)|*.*");
    save.SetInitialDir(AnsiString(deep));
    // Stays empty when no label starts with dots. The max in the check below then keeps the start
    // of substr at 0, so the comparison fails instead of substr throwing.
    AnsiString shownFolder;
    guard = Script({[&] {
                      // This step only reads and leaves the dialog open for look, which closes it.
                      // Pos counts from 1, so 1 means that the caption begins with the dots of a
                      // shortened path. The 31 characters compared later are the slash and the 30
                      // letters of the last folder.
                      for (int i = 0; TLabel* l = Find<TLabel>(&Box(), i); ++i)
                        if (l->Caption().Pos("...") == 1) shownFolder = l->Caption();
                    },
                    look("TSaveDialog")});
    save.Execute();
    // The folder too long for its line shows its end, the folder itself.
    EXPECT_EQ(std::string(shownFolder.c_str()).substr(std::max(0, shownFolder.Length() - 31)),
              "/" + std::string(30, 'd'));
    TOpenDialog open(nullptr);
    open.SetInitialDir(AnsiString(deep));
    guard = Script({look("TOpenDialog")});
    open.Execute();
    AnsiString folder = AnsiString(deep);
    guard = Script({look("SelectDirectory")});
    SelectDirectory("Scegli la cartella da importare:", AnsiString(dir), folder);
  }
  // Comes before the check, so Italian is back for the tests that follow whatever the outcome.
  SetLanguage(TLanguage::kItalian);
  EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

}  // namespace
}  // namespace vcl
