// The drawn dialogs in real windows (run under xvfb-run), answered with keys and clicks that XTest
// synthesises, and painted on the screen as the headless rendering paints them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/tests/fixture.h"
#include "platform/vcl/dialog_forms.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/dialog_script.h"
#include "platform/vcl/tests/x11_support.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

class DialogX11 : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    // What a program's Application->Initialize() does on a display.
    Application->Initialize();
    ASSERT_EQ(&DialogService(), &FormDialogs());
  }
  void TearDown() override {
    SetDialogService(nullptr);
    X11Fixture::TearDown();
  }
  // A step: once the dialog's window is on the screen, gives it the
  // keyboard, as a window manager would.
  std::function<void()> Focus() {
    return [this] {
      ASSERT_TRUE(x11::WaitMapped(Box(), 3000));
      xt::Focus(display, x11::WindowOf(Box()));
    };
  }
  std::function<void()> Keys(std::vector<const char*> keysyms) {
    return [this, keysyms] {
      for (const char* k : keysyms) xt::Key(display, k);
    };
  }
};

TEST_F(DialogX11, MessageBoxAnswersKeysAndClicks) {
  auto guard = Script({Focus(), Keys({"Return"})});
  EXPECT_EQ(MessageBox("Elimino la Lezione?", "Kestro", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
  guard = Script({Focus(), Keys({"Tab", "Return"})});
  EXPECT_EQ(MessageBox("Elimino la Lezione?", "Kestro", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDCANCEL);
  guard = Script({Focus(), [this] {
                    TButton* yes = Find<TButton>(&Box());
                    TPoint p = yes->ClientToScreen(TPoint(yes->Width() / 2, yes->Height() / 2));
                    ClickAt(p.x, p.y);
                  }});
  EXPECT_EQ(MessageBox("Interrompo il download?", "Kestro", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
}

// A box closed over another window of the program: when the call that
// showed it returns, that window shows its own pixels again where the box
// lay. The window has no background for the server to fill in, and what
// comes next may be a capture of the screen (a recording's first picture).
TEST_F(DialogX11, TheWindowBeneathAClosedBoxIsWholeWhenTheBoxReturns) {
  TForm* under = NewForm(0, 0, screen_size.cx, screen_size.cy, clRed);
  ASSERT_NO_FATAL_FAILURE(ShowAndSettle(under));
  TRect lay;
  auto guard = Script({Focus(), [&lay] { lay = Box().BoundsRect(); }, Keys({"Return"})});
  EXPECT_EQ(MessageBox("Elimino la Lezione?", "Kestro", MB_OK), IDOK);
  ASSERT_FALSE(lay.IsEmpty());
  TBitmap shot;
  CaptureScreen(lay, shot);
  int others = 0;
  for (int y = 0; y < lay.Height(); y += 4)
    for (int x = 0; x < lay.Width(); x += 4) others += PixelOf(shot, x, y) == clRed ? 0 : 1;
  EXPECT_EQ(others, 0) << "points where the box lay that show something else than the window beneath";
}

// Esc answers every kind of box as a person who dismisses it: its Cancel,
// else its No, else Abort, else its one OK; never a box left open.
TEST_F(DialogX11, EscAnswersEveryBoxAsItsCancelOrNo) {
  const struct {
    unsigned flags;
    int answer;
  } boxes[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_YESNO, IDNO},
      {MB_RETRYCANCEL, IDCANCEL},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.flags);
    auto guard = Script({Focus(), Keys({"Escape"})});
    EXPECT_EQ(MessageBox("Scartare le modifiche?", "Prova", b.flags | MB_ICONWARNING | MB_DEFBUTTON2),
              b.answer);
  }
  const struct {
    TMsgDlgButtons buttons;
    int answer;
  } dialogs[] = {
      {TMsgDlgButtons{mbYes, mbNo}, mrNo},
      {TMsgDlgButtons{mbYes, mbNo, mbCancel}, mrCancel},
      {TMsgDlgButtons{mbOK}, mrOk},
      {TMsgDlgButtons{mbAbort, mbRetry, mbIgnore}, mrAbort},
  };
  for (const auto& d : dialogs) {
    auto guard = Script({Focus(), Keys({"Escape"})});
    EXPECT_EQ(MessageDlg("Scartare le modifiche?", mtConfirmation, d.buttons, 0), d.answer);
  }
  AnsiString value = "nome";
  auto guard = Script({Focus(), Keys({"x", "Escape"})});
  EXPECT_FALSE(InputQuery("Rinomina", "Nome:", value));
  EXPECT_EQ(value, "nome");
}

TEST_F(DialogX11, MessageBoxOnScreenIsTheHeadlessRendering) {
  int differing = -1;
  std::string title;
  auto guard = Script({Focus(), [&] {
                         TCustomForm& box = Box();
                         TBitmap screen;
                         CaptureScreen(WindowScreenRect(box), screen);
                         std::unique_ptr<TBitmap> painted = headless::Snapshot(box);
                         ASSERT_EQ(screen.Width(), painted->Width());
                         ASSERT_EQ(screen.Height(), painted->Height());
                         differing = 0;
                         for (int y = 0; y < screen.Height(); ++y)
                           for (int x = 0; x < screen.Width(); ++x)
                             differing += PixelOf(screen, x, y) != PixelOf(*painted, x, y);
                         title = xt::Title(display, x11::WindowOf(box));
                         xt::Key(display, "Escape");
                       }});
  EXPECT_EQ(MessageBox("Audio salvato in /tmp/a.wav", "Kestro \xE8", MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(title, "Kestro \xC3\xA8");
}

TEST_F(DialogX11, SaveDialogTakesANameTypedOnTheKeyboard) {
  qarntext::test::TempDir temp("qarn-dialog-x11");
  const std::string dir = temp.String();
  std::ofstream(dir + "/old.dat") << "x";
  TSaveDialog d(nullptr);
  d.SetFilter("Lezione kestro (*.dat)|*.dat|Tutti i file (*.*)|*.*");
  d.SetDefaultExt("veskdat");
  d.SetOptions({ofOverwritePrompt, ofPathMustExist});
  d.SetInitialDir(AnsiString(dir));
  // "old" asks to replace the file; No (the default) goes back to the
  // dialog, where the name is typed again.
  auto guard = Script({Focus(), Keys({"o", "l", "d", "Return"}), Focus(), Keys({"Return"}), Focus(),
                       Keys({"BackSpace", "BackSpace", "BackSpace", "n", "u", "o", "v", "a", "Return"})});
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.FileName(), AnsiString(dir + "/nuova.dat"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"
