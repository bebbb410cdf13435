// Popup windows on an X server (run under xvfb-run): override-redirect
// windows over a form, the pointer and keyboard grab of the chain, and
// tooltips that let the pointer through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/popup.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/x11_support.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Checks popups against a live X server, where input comes back some time after it is sent. A test
// opens a popup, waits until it is mapped, injects a click or key and runs until the entry it
// expects is in this vector; several then compare the whole list to catch strays. Expected
// coordinates build on the form's client area starting at 100,100 on the screen.
std::vector<std::string> events;

// Matches whole entries. An old entry satisfies a wait at once, so the vector is cleared before
// the same text is awaited again.
bool Seen(const std::string& what) {
  for (auto& e : events)
    if (e == what) return true;
  return false;
}

// A control that fills itself and records clicks and keys.
class TProbe : public TCustomControl {
 public:
  TProbe(TComponent* owner, const char* name, TColor fill) : TCustomControl(owner), fill_(fill) {
    SetName(name);
  }

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(fill_);
    Canvas()->FillRect(ClientRect());
  }
  void MouseDown(TMouseButton, TShiftState, int x, int y) override {
    events.push_back(std::string(Name().c_str()) + " down " + std::to_string(x) + "," + std::to_string(y));
  }
  void MouseUp(TMouseButton, TShiftState, int, int) override {
    events.push_back(std::string(Name().c_str()) + " up");
  }
  void KeyDown(Word& key, TShiftState) override {
    events.push_back(std::string(Name().c_str()) + " key " + std::to_string(key));
  }

 private:
  TColor fill_;
};

class PopupX11Test : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the rest
    // would still run.
    if (IsSkipped()) return;
    events.clear();
    form = NewForm(100, 100, 300, 200, clWhite);
    below = new TProbe(form, "below", clYellow);
    below->SetParent(form);
    below->SetAlign(alClient);
    // Shown before it gets the focus: X gives the focus only to a viewable window.
    ShowAndSettle(form);
    form->SetActiveControl(below);
    xt::Focus(display, x11::WindowOf(*form));
  }
  // Also runs after a skipped SetUp, when form is still null, so nothing here may use it
  // unchecked.
  void TearDown() override {
    TPopupWindow::CloseAll();
    X11Fixture::TearDown();
  }
  TPopupWindow* NewPopup(TWindowKind kind = TWindowKind::kPopup) {
    auto* p = new TPopupWindow(form, kind);
    p->SetBounds(0, 0, 120, 60);
    auto* probe = new TProbe(p, kind == TWindowKind::kPopup ? "menu" : "tip", clNavy);
    probe->SetParent(p);
    probe->SetAlign(alClient);
    p->SetActiveControl(probe);
    p->OnCloseUp = [](TObject*) { events.push_back("closed"); };
    return p;
  }
  void Open(TPopupWindow* p, int x, int y) {
    p->Popup(x, y);
    // A failed assert leaves only this helper; the calling test goes on.
    ASSERT_TRUE(x11::WaitMapped(*p, 3000));
    Settle();
  }

  TForm* form = nullptr;
  TProbe* below = nullptr;
};

TEST_F(PopupX11Test, PopupFloatsOverTheFormAndTakesItsPointer) {
  TPopupWindow* menu = NewPopup();
  Open(menu, 150, 150);
  EXPECT_TRUE(xt::OverrideRedirect(display, x11::WindowOf(*menu)));
  EXPECT_EQ(Screen->ActiveForm(), form);
  TBitmap shot;
  CaptureScreen(TRect(140, 140, 280, 220), shot);
  // The shot starts at 140,140, so 5,5 is screen 145,145, outside the popup, and 15,15 is 155,155,
  // inside it.
  EXPECT_EQ(PixelOf(shot, 5, 5), clYellow);
  EXPECT_EQ(PixelOf(shot, 15, 15), clNavy);

  ClickAt(160, 170);
  ASSERT_TRUE(RunUntil([] { return Seen("menu up"); }));
  EXPECT_EQ(events, (std::vector<std::string>{"menu down 10,20", "menu up"}));
  events.clear();
  xt::Key(display, "Down");
  ASSERT_TRUE(RunUntil([] { return Seen("menu key " + std::to_string(VK_DOWN)); }));

  // A press on the form outside the popup closes it and reaches nothing.
  events.clear();
  ClickAt(120, 120);
  ASSERT_TRUE(RunUntil([] { return Seen("closed"); }));
  // Gives a press wrongly passed on to the form time to arrive, so that the exact comparison can
  // catch it.
  Settle();
  EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
  events.clear();
  ClickAt(120, 120);
  EXPECT_TRUE(RunUntil([] { return Seen("below up"); }));
}

TEST_F(PopupX11Test, PressOutsideEveryWindowAndEscapeClose) {
  TPopupWindow* menu = NewPopup();
  Open(menu, 150, 150);
  // Far from the program's windows: only the grab brings this press in.
  ClickAt(screen_size.cx - 20, screen_size.cy - 20);
  ASSERT_TRUE(RunUntil([] { return Seen("closed"); }));
  EXPECT_FALSE(menu->PoppedUp());

  events.clear();
  // Opens the same object again: a popup closed by a press can be reused.
  Open(menu, 150, 150);
  xt::Key(display, "Escape");
  ASSERT_TRUE(RunUntil([] { return Seen("closed"); }));
  Settle();
  events.clear();
  xt::Key(display, "Down");
  EXPECT_TRUE(RunUntil([] { return Seen("below key " + std::to_string(VK_DOWN)); }))
      << "once the popup is closed the keyboard is the form's again";
}

TEST_F(PopupX11Test, TooltipLetsThePointerThrough) {
  TPopupWindow* tip = NewPopup(TWindowKind::kTooltip);
  Open(tip, 150, 150);
  ClickAt(160, 170);
  ASSERT_TRUE(RunUntil([] { return Seen("below up"); }));
  // The click at 160,170 lies inside the tooltip, which covers 150,150 to 270,210; the form's
  // probe counts from 100,100 and so records 60,70.
  EXPECT_EQ(events, (std::vector<std::string>{"below down 60,70", "below up"}));
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"
