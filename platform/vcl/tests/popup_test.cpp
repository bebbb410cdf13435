// Popup windows on the headless backend: placement, the input chain, closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Sends synthetic input to a form on the headless backend and compares what arrives with an exact
// list of strings. Probe controls and the popups' own handlers all append to this one vector, so a
// comparison checks order and absence as well as content. The name at the start of an entry tells
// whether the form's probe or a popup took the input.
std::vector<std::string> popup_log;

// A control that records the input that reaches it.
class TProbe : public TCustomControl {
 public:
  TProbe(TComponent* owner, const char* name) : TCustomControl(owner) { SetName(name); }

 protected:
  // Records first, so the press stands in the log ahead of anything its handlers add. The
  // inherited call must stay: the capture test opens its menu from OnMouseDown.
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    Record("down", x, y);
    TCustomControl::MouseDown(b, s, x, y);
  }
  void MouseUp(TMouseButton, TShiftState, int x, int y) override { Record("up", x, y); }
  void MouseMove(TShiftState, int x, int y) override { Record("move", x, y); }
  void Click() override { popup_log.push_back(std::string(Name().c_str()) + " click"); }
  void KeyDown(Word& key, TShiftState) override {
    popup_log.push_back(std::string(Name().c_str()) + " key " + std::to_string(key));
  }

 private:
  void Record(const char* what, int x, int y) {
    popup_log.push_back(std::string(Name().c_str()) + " " + what + " " + std::to_string(x) + "," +
                        std::to_string(y));
  }
};

class PopupTest : public ::testing::Test {
 protected:
  // The form sits at 0,0 and the probe covers it, so a point has the same numbers for the screen,
  // the form and the probe.
  void SetUp() override {
    popup_log.clear();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    below = new TProbe(form, "below");
    below->SetParent(form);
    below->SetAlign(alClient);
    form->Show();
    form->SetActiveControl(below);
  }
  // Closes what a test left open while the form, which owns the popups, still exists.
  void TearDown() override {
    TPopupWindow::CloseAll();
    delete form;
  }
  // A popup of 100 x 50 with a probe filling it; owned by the form.
  TPopupWindow* NewPopup(const char* name) {
    auto* p = new TPopupWindow(form);
    p->SetBounds(0, 0, 100, 50);
    auto* probe = new TProbe(p, name);
    probe->SetParent(p);
    probe->SetAlign(alClient);
    p->SetActiveControl(probe);
    // The lambda keeps only the pointer, so the name has to outlive the popup; the tests pass
    // string literals.
    p->OnMouseMove = [name](TObject*, TShiftState, int x, int y) {
      popup_log.push_back(std::string(name) + " form move " + std::to_string(x) + "," + std::to_string(y));
    };
    p->OnCloseUp = [name](TObject*) { popup_log.push_back(std::string(name) + " closed"); };
    return p;
  }
  TForm* form;
  TProbe* below;
};

TEST_F(PopupTest, StaysOnTheScreenAndFlipsAroundItsAnchor) {
  const int w = Screen->Width(), h = Screen->Height();
  struct Case {
    const char* name;
    void (*show)(TPopupWindow*, int, int);
    TPoint expected;
  };
  auto at = [](TPopupWindow* p, int w, int h) { p->Popup(w - 30, h - 10); };
  auto below = [](TPopupWindow* p, int, int) { p->PopupBelow(TRect(40, 60, 90, 80)); };
  // Below this anchor the popup would end at h - 10 + 50, past the screen, so its bottom edge goes
  // to the anchor's top at h - 30.
  auto above = [](TPopupWindow* p, int, int h) { p->PopupBelow(TRect(40, h - 30, 90, h - 10)); };
  auto beside = [](TPopupWindow* p, int, int) { p->PopupBeside(TRect(40, 60, 90, 80)); };
  // To the right it would reach w - 20 + 100, so its right edge meets the anchor's left edge at w
  // - 80.
  auto left = [](TPopupWindow* p, int w, int) { p->PopupBeside(TRect(w - 80, 60, w - 20, 80)); };
  const Case cases[] = {
      {"point near the corner", at, TPoint(w - 100, h - 50)},
      {"under the anchor", below, TPoint(40, 80)},
      {"above an anchor at the bottom", above, TPoint(40, h - 30 - 50)},
      {"right of the anchor", beside, TPoint(90, 60)},
      {"left of an anchor at the right edge", left, TPoint(w - 80 - 100, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPopupWindow* p = NewPopup("p");
    c.show(p, w, h);
    EXPECT_EQ(p->BoundsRect().TopLeft(), c.expected);
    EXPECT_EQ(p->Width(), 100);
    EXPECT_TRUE(p->PoppedUp());
    EXPECT_EQ(Screen->ActiveForm(), form) << "a popup never becomes the active form";
    delete p;
  }
}

TEST_F(PopupTest, InputOfTheFormGoesToThePopupAtTheSameScreenPoint) {
  TPopupWindow* p = NewPopup("menu");
  p->Popup(100, 50);
  headless::Click(*form, 110, 60);
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(popup_log, (std::vector<std::string>{"menu down 10,10", "menu click", "menu up 10,10",
                                                 "menu key " + std::to_string(VK_DOWN)}));
  popup_log.clear();
  // A move outside every popup reaches the newest one, outside its area.
  headless::MouseMove(*form, 20, 30);
  // 20 - 100 and 30 - 50: coordinates count from the popup's corner and go negative to its left
  // and above it.
  EXPECT_EQ(popup_log, (std::vector<std::string>{"menu form move -80,-20"}));
}

TEST_F(PopupTest, PressOutsideClosesTheChainAndGoesNowhereElse) {
  TPopupWindow* menu = NewPopup("menu");
  menu->Popup(100, 50);
  TPopupWindow* sub = NewPopup("sub");
  sub->PopupBeside(menu->BoundsRect());
  // The older popup still takes the pointer where it lies.
  headless::Click(*form, 105, 55);
  EXPECT_EQ(popup_log, (std::vector<std::string>{"menu down 5,5", "menu click", "menu up 5,5"}));
  popup_log.clear();
  headless::MouseDown(*form, 300, 250);
  headless::MouseUp(*form, 300, 250);
  // One press closes both, newest first, and neither it nor its release is recorded by a probe.
  EXPECT_EQ(popup_log, (std::vector<std::string>{"sub closed", "menu closed"}));
  EXPECT_EQ(TPopupWindow::Newest(), nullptr);
  popup_log.clear();
  headless::Click(*form, 300, 250);
  EXPECT_EQ(popup_log, (std::vector<std::string>{"below down 300,250", "below click", "below up 300,250"}));
}

TEST_F(PopupTest, EscapeClosesTheNewestAndClosingAnOlderOneClosesTheNewerFirst) {
  TPopupWindow* menu = NewPopup("menu");
  menu->Popup(100, 50);
  TPopupWindow* sub = NewPopup("sub");
  sub->PopupBeside(menu->BoundsRect());
  TPopupWindow* third = NewPopup("third");
  third->PopupBeside(sub->BoundsRect());
  headless::Key(*form, VK_ESCAPE);
  EXPECT_EQ(TPopupWindow::Newest(), sub);
  headless::Key(*form, VK_RETURN);
  menu->CloseUp();
  // There is no "third key" entry: Escape is used up by the closing and does not reach the probe.
  // Return then goes to sub, which is the newest by now.
  EXPECT_EQ(popup_log, (std::vector<std::string>{"third closed", "sub key " + std::to_string(VK_RETURN),
                                                 "sub closed", "menu closed"}));
  EXPECT_FALSE(sub->PoppedUp());
}

TEST_F(PopupTest, OpeningOnAPressLetsGoOfTheFormsMouseCapture) {
  TPopupWindow* menu = NewPopup("menu");
  // Captures the local menu by reference, so no press may reach the probe after the test body
  // returns.
  below->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { menu->Popup(200, 200); };
  headless::MouseDown(*form, 10, 10);
  headless::MouseUp(*form, 10, 10);  // outside the popup: no click anywhere
  menu->CloseUp();
  headless::MouseMove(*form, 50, 50);
  EXPECT_EQ(popup_log, (std::vector<std::string>{"below down 10,10", "menu closed", "below move 50,50"}));
}

TEST_F(PopupTest, TooltipTakesNoInput) {
  auto* tip = new TPopupWindow(form, TWindowKind::kTooltip);
  tip->SetBounds(0, 0, 80, 20);
  // Covers 5,5 to 85,25, so the click at 10,10 lands within the tooltip's area yet is expected in
  // the probe beneath.
  tip->Popup(5, 5);
  EXPECT_EQ(TPopupWindow::Newest(), nullptr);
  headless::Click(*form, 10, 10);
  EXPECT_EQ(popup_log, (std::vector<std::string>{"below down 10,10", "below click", "below up 10,10"}));
  EXPECT_EQ(Screen->ActiveForm(), form);
}

TEST_F(PopupTest, DestroyedPopupLeavesTheChain) {
  TPopupWindow* menu = NewPopup("menu");
  menu->Popup(100, 50);
  delete menu;
  EXPECT_EQ(TCustomForm::InputGrab(), nullptr);
  headless::Click(*form, 110, 60);
  // The exact list also shows that destroying an open popup does not call OnCloseUp: a "menu
  // closed" entry would fail it.
  EXPECT_EQ(popup_log, (std::vector<std::string>{"below down 110,60", "below click", "below up 110,60"}));
}

}  // namespace
}  // namespace vcl
