// The quit keys on a real X server, pressed with synthesised input as a user
// would on a desktop without a window manager: Ctrl+Q closes the window from
// an edit that has the focus, a plain q is typed, Esc closes only where the
// program gives it to closing.
#include <gtest/gtest.h>

#include "platform/vcl/quit_keys.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tests/x11_support.h"

namespace vcl {
namespace {

class QuitKeysX11Test : public X11Fixture {
 protected:
  TEdit* ShowWithEdit(bool escape) {
    form = NewForm(60, 60, 300, 120, clBtnFace);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 200, 24);
    CloseOnQuitKeys(form, escape);
    ShowAndSettle(form);
    xt::Focus(display, x11::WindowOf(*form));
    edit->SetFocus();
    Settle();
    return edit;
  }
  void Chord(const char* modifier, const char* key) {
    xt::KeyState(display, modifier, /*down=*/true);
    xt::Key(display, key);
    xt::KeyState(display, modifier, /*down=*/false);
  }
  TForm* form = nullptr;
};

TEST_F(QuitKeysX11Test, CtrlQClosesFromAFocusedEditAndAPlainQIsTyped) {
  TEdit* edit = ShowWithEdit(/*escape=*/false);
  xt::Key(display, "q");
  xt::Key(display, "Escape");
  Settle();
  EXPECT_EQ(edit->Text(), "q");
  EXPECT_TRUE(form->IsShown());
  Chord("Control_L", "q");
  EXPECT_TRUE(RunUntil([&] { return !form->IsShown(); }));
}

TEST_F(QuitKeysX11Test, EscClosesWhereTheProgramGivesItToClosing) {
  ShowWithEdit(/*escape=*/true);
  xt::Key(display, "Escape");
  EXPECT_TRUE(RunUntil([&] { return !form->IsShown(); }));
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"
