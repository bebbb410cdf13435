// Forms on the headless backend: showing, painting, input routing, focus, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/quit_keys.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Shows small headless forms, feeds them mouse, wheel, key and close requests, and checks what the
// controls report and which pixels the window ends up with. The boxes of the fixture write to this
// shared log in their own coordinates, so its lines show both who got an event and how the
// position was translated. Painting is counted apart from the log. Tests that count paints or draw
// directly on a canvas first run the message loop, so that paints left over from showing the form
// are done.
std::vector<std::string> forms_log;

// A custom control that fills itself and records what reaches it.
class TBox : public TCustomControl {
 public:
  TBox(TComponent* owner, const char* name, TColor fill) : TCustomControl(owner), fill_(fill) {
    SetName(name);
  }
  // Number of Paint calls, by which a test tells a repaint from pixels that merely look right.
  int paints = 0;
  // A plain field: assigning it asks for no repaint, so the new colour shows only after Invalidate
  // or Repaint.
  TColor fill_;

 protected:
  void Paint() override {
    ++paints;
    Canvas()->Brush()->SetColor(fill_);
    Canvas()->FillRect(ClientRect());
  }
  // Positions are relative to the box. The suffix marks the second press of a double click, which
  // arrives with ssDouble in the shift state.
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    forms_log.push_back(std::string(Name().c_str()) + " down " + std::to_string(x) + "," + std::to_string(y) +
                        (s.Contains(ssDouble) ? " double" : ""));
    TCustomControl::MouseDown(b, s, x, y);
  }
  void MouseUp(TMouseButton, TShiftState, int x, int y) override {
    forms_log.push_back(std::string(Name().c_str()) + " up " + std::to_string(x) + "," + std::to_string(y));
  }
  // The line is logged before the base call, because the handler run there may delete the box and
  // its name could no longer be read.
  void Click() override {
    forms_log.push_back(std::string(Name().c_str()) + " click");
    TCustomControl::Click();  // may delete this control: nothing follows
  }
  void DblClick() override { forms_log.push_back(std::string(Name().c_str()) + " dblclick"); }
  // Keys are logged by virtual key code and characters as typed, so typing b gives "key 66" and
  // then "char b".
  void KeyDown(Word& key, TShiftState) override {
    forms_log.push_back(std::string(Name().c_str()) + " key " + std::to_string(key));
  }
  void KeyPress(char& key) override { forms_log.push_back(std::string(Name().c_str()) + " char " + key); }
  void DoEnter() override { forms_log.push_back(std::string(Name().c_str()) + " enter"); }
  void DoExit() override { forms_log.push_back(std::string(Name().c_str()) + " exit"); }
};

// The layout the pixel and click checks count from: left covers form x 10 to 59, right x 100 to
// 149, both y 10 to 59, and inner sits inside right.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forms_log.clear();
    // The scripted dialog answers outlive a test just as the log does, so both are emptied here.
    ScriptedDialogs().Clear();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 100);
    form->SetColor(clWhite);
    left = new TBox(form, "left", clRed);
    left->SetParent(form);
    left->SetBounds(10, 10, 50, 50);
    right = new TBox(form, "right", clBlue);
    right->SetParent(form);
    right->SetBounds(100, 10, 50, 50);
    inner = new TBox(form, "inner", clLime);
    // The form owns inner but right is its parent, so its place on the form is 100 + 20, 10 + 20:
    // pixels 120 to 129 by 30 to 39.
    inner->SetParent(right);
    inner->SetBounds(20, 20, 10, 10);
    form->Show();
  }
  void TearDown() override { delete form; }
  TForm* form;
  TBox* left;
  TBox* right;
  TBox* inner;
};

TEST_F(FormTest, PaintsControlsAtTheirPlaceOverTheFormColour) {
  EXPECT_EQ(headless::PixelAt(*form, 5, 5), clWhite);
  EXPECT_EQ(headless::PixelAt(*form, 10, 10), clRed);
  // The far edge is exclusive: 10 + 50 = 60 is already form, 59 is the last red pixel.
  EXPECT_EQ(headless::PixelAt(*form, 59, 59), clRed);
  EXPECT_EQ(headless::PixelAt(*form, 60, 60), clWhite);
  EXPECT_EQ(headless::PixelAt(*form, 100, 10), clBlue);
  EXPECT_EQ(headless::PixelAt(*form, 125, 35), clLime);
}

TEST_F(FormTest, ClickGoesToTheDeepestControlInItsOwnCoordinates) {
  // Form point (125, 35) is (25, 25) in right and (5, 5) in inner, which is the deepest control
  // there and the one that gets the event.
  headless::Click(*form, 125, 35);
  headless::Click(*form, 105, 15);
  headless::Click(*form, 12, 13);
  // The click comes before the mouse-up, an order that controls deleting themselves on a click
  // depend on.
  EXPECT_EQ(forms_log, (std::vector<std::string>{"inner down 5,5", "inner click", "inner up 5,5",
                                                 "right down 5,5", "right click", "right up 5,5",
                                                 "left down 2,3", "left click", "left up 2,3"}));
}

TEST_F(FormTest, MouseIsCapturedUntilTheButtonIsReleased) {
  headless::MouseDown(*form, 12, 12);
  headless::MouseUp(*form, 150, 90);  // released outside: no click
  // The release still goes to left, in its own coordinates: 150 - 10 = 140 and 90 - 10 = 80, both
  // beyond its 50 x 50 area.
  EXPECT_EQ(forms_log, (std::vector<std::string>{"left down 2,2", "left up 140,80"}));
}

TEST_F(FormTest, DoubleClickRaisesDblClickThenADoubleMouseDown) {
  headless::DoubleClick(*form, 20, 20);
  // The second press raises dblclick ahead of its mouse-down, and the second release brings no
  // second click.
  EXPECT_EQ(forms_log,
            (std::vector<std::string>{"left down 10,10", "left click", "left up 10,10", "left dblclick",
                                      "left down 10,10 double", "left up 10,10"}));
}

TEST_F(FormTest, DisabledAndHiddenControlsLetThePointerThrough) {
  inner->SetEnabled(false);
  headless::Click(*form, 125, 35);
  right->Hide();
  headless::Click(*form, 125, 35);
  // Two clicks leave one set of lines. The first passes the disabled inner and lands on right;
  // with right hidden, inner is gone too and the second goes to the form, which logs nothing.
  EXPECT_EQ(forms_log, (std::vector<std::string>{"right down 25,25", "right click", "right up 25,25"}));
  EXPECT_EQ(headless::PixelAt(*form, 125, 35), clWhite);
}

TEST_F(FormTest, KeysGoToTheFocusedControl) {
  headless::Type(*form, "a");  // no active control: the form takes it
  left->SetFocus();
  right->SetFocus();
  headless::Type(*form, "b");
  EXPECT_TRUE(right->Focused());
  EXPECT_EQ(forms_log, (std::vector<std::string>{"left enter", "left exit", "right enter", "right key 66",
                                                 "right char b"}));
  // Hiding the focused control takes its focus away with a normal exit, and asking for it back
  // throws.
  right->Hide();
  EXPECT_EQ(forms_log.back(), "right exit");
  EXPECT_FALSE(right->Focused());
  EXPECT_FALSE(right->CanFocus());
  EXPECT_THROW(right->SetFocus(), Exception);
}

TEST_F(FormTest, InvalidateRepaintsOnlyThroughTheLoop) {
  // Uses up the paint still due from showing the form, so that the count taken next holds still.
  Application->ProcessMessages();
  int before = left->paints;
  left->fill_ = clYellow;
  left->Invalidate();
  // Invalidate only marks the control; the paint itself waits for the message loop.
  EXPECT_EQ(left->paints, before);
  Application->ProcessMessages();
  EXPECT_EQ(left->paints, before + 1);
  EXPECT_EQ(headless::PixelAt(*form, 30, 30), clYellow);
  left->fill_ = clBlack;
  // Repaint does not wait for the loop, so no ProcessMessages is needed before the pixel is read.
  left->Repaint();
  EXPECT_EQ(headless::PixelAt(*form, 30, 30), clBlack);
}

// A modal form takes the input of the forms under it, not their look: none
// of them is painted again while it is up or after it closes (a question
// box over a grid repainted the whole window twice).
TEST_F(FormTest, AModalFormRepaintsNothingOfTheFormUnderIt) {
  Application->ProcessMessages();
  // The counter of presented frames belongs to the headless host, so the test needs that type and
  // stops here if the form has another.
  auto* host = dynamic_cast<headless::THeadlessHost*>(form->WindowHost());
  ASSERT_NE(host, nullptr);
  // Paints count the boxes drawing themselves, presents the window being shown anew. Both are
  // needed, since a frame could be presented without any box being painted.
  const int paints = left->paints + right->paints + inner->paints, presents = host->presents_;
  TForm box(nullptr);
  // The dialog lies over part of the form, so a repaint of the area it uncovers would show in the
  // counters.
  box.SetBounds(20, 20, 80, 40);
  Application->Post([&] {
    EXPECT_FALSE(form->Enabled());
    box.SetModalResult(mrOk);
  });
  EXPECT_EQ(box.ShowModal(), mrOk);
  Application->ProcessMessages();
  EXPECT_TRUE(form->Enabled());
  EXPECT_EQ(left->paints + right->paints + inner->paints, paints);
  EXPECT_EQ(host->presents_, presents);
}

TEST_F(FormTest, CanvasOutsidePaintDrawsOnTheWindowClippedToTheControl) {
  // A paint still pending would later draw the red fill over the black one.
  Application->ProcessMessages();
  left->Canvas()->Brush()->SetColor(clBlack);
  // The rectangle reaches past the 50 x 50 box on every side, so the pixels just outside show
  // whether the clipping works.
  left->Canvas()->FillRect(TRect(-10, -10, 100, 100));
  EXPECT_EQ(headless::PixelAt(*form, 10, 10), clBlack);
  EXPECT_EQ(headless::PixelAt(*form, 59, 59), clBlack);
  EXPECT_EQ(headless::PixelAt(*form, 60, 60), clWhite);
  EXPECT_EQ(headless::PixelAt(*form, 9, 9), clWhite);
}

TEST_F(FormTest, AControlDeletedByItsClickGetsNoMouseUp) {
  auto* victim = new TBox(form, "victim", clGray);
  victim->SetParent(form);
  victim->SetBounds(70, 70, 10, 10);
  victim->OnClick = [victim](TObject*) { delete victim; };
  headless::Click(*form, 75, 75);
  // After the click the control is gone, so the mouse-up that normally follows must not be
  // delivered to it.
  EXPECT_EQ(forms_log, (std::vector<std::string>{"victim down 5,5", "victim click"}));
  // Left and right remain; inner is not counted, being a child of right.
  EXPECT_EQ(form->ControlCount(), 2);
}

TEST_F(FormTest, DestroyingAControlInsideAnotherFreesItAndItsChildren) {
  delete right;
  EXPECT_EQ(form->ControlCount(), 1);
  // Right and inner were both owned by the form and both have left its list, so TearDown will not
  // free them a second time.
  EXPECT_EQ(form->ComponentCount(), 1);
  headless::Click(*form, 125, 35);
  EXPECT_TRUE(forms_log.empty());
}

// A control that takes numbered messages, as the notification hub sends them.
class TListener : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Handles the one number WM_APP + 1: LParam carries the address of an int, which is read during
  // the call and so need only live that long. Result 1 reports it as handled, and other messages
  // go to the base class.
  void Dispatch(void* message) override {
    auto* m = static_cast<TMessage*>(message);
    if (m->Msg == WM_APP + 1) {
      seen = *reinterpret_cast<int*>(m->LParam);
      m->Result = 1;
      return;
    }
    TCustomControl::Dispatch(message);
  }
  int seen = 0;
  int wheel = 0;

 protected:
  // The base class comes first, so an OnMouseWheel handler can take the event. Otherwise the delta
  // is added up and true is returned, which ends the search for a taker here.
  bool DoMouseWheel(TShiftState shift, int delta, TPoint pos) override {
    if (TCustomControl::DoMouseWheel(shift, delta, pos)) return true;
    wheel += delta;
    return true;
  }
};

TEST(Dispatch, NumberedMessagesReachTheControl) {
  TListener l(nullptr);
  int payload = 64;
  TMessage m;
  // WM_APP is 0x8000, so 0x8001 is the number the listener handles and 0x8002, sent below, is one
  // it does not; that one keeps the result 0.
  m.Msg = 0x8001;
  m.LParam = reinterpret_cast<LPARAM>(&payload);
  l.Dispatch(&m);
  EXPECT_EQ(l.seen, 64);
  EXPECT_EQ(m.Result, 1);
  EXPECT_EQ(l.Perform(0x8002, 0, 0), 0);
}

TEST(Wheel, GoesToTheFocusedControlAndUpItsParents) {
  TForm form(nullptr);
  auto* l = new TListener(&form);
  l->SetParent(&form);
  l->SetBounds(0, 0, 50, 50);
  auto* child = new TCustomControl(&form);
  child->SetParent(l);
  child->SetBounds(0, 0, 10, 10);
  form.Show();
  child->SetFocus();
  // The pointer at (100, 100) is outside the listener's 50 x 50 area, so the wheel can reach it
  // only through the focused child and its parent.
  headless::Wheel(form, 100, 100, -120);
  EXPECT_EQ(l->wheel, -120);
  bool handled = false;
  child->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool& h) { h = handled = true; };
  headless::Wheel(form, 100, 100, 120);
  EXPECT_TRUE(handled);
  // Still -120: had the second turn been passed up as well, the sum would be 0.
  EXPECT_EQ(l->wheel, -120);
}

TEST(Align, AlignedChildrenShareTheClientAreaInOrder) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  // Bounds are set before the alignment, which then keeps the given height for top and bottom or
  // width for left and right and stretches the other side.
  auto make = [&](TAlign a, int w, int h) {
    auto* c = new TCustomControl(&form);
    c->SetParent(&form);
    c->SetBounds(0, 0, w, h);
    c->SetAlign(a);
    return c;
  };
  TControl* top = make(alTop, 10, 20);
  TControl* bottom = make(alBottom, 10, 30);
  TControl* left = make(alLeft, 40, 10);
  TControl* client = make(alClient, 1, 1);
  TControl* right = make(alRight, 50, 10);
  // Top and bottom take the full width first, leaving y 20 to 170. Left takes 40 of that band and
  // right 50, and the client gets x 40 to 250 although it was created before right.
  EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 20));
  EXPECT_EQ(bottom->BoundsRect(), TRect(0, 170, 300, 200));
  EXPECT_EQ(left->BoundsRect(), TRect(0, 20, 40, 170));
  EXPECT_EQ(right->BoundsRect(), TRect(250, 20, 300, 170));
  EXPECT_EQ(client->BoundsRect(), TRect(40, 20, 250, 170));
  form.SetBounds(0, 0, 400, 200);
  // The 100 added pixels all go to the client, whose right edge moves from 250 to 350.
  EXPECT_EQ(client->BoundsRect(), TRect(40, 20, 350, 170));
  // A hidden control gives up its strip, so left now starts at y 0.
  top->Hide();
  EXPECT_EQ(left->BoundsRect(), TRect(0, 0, 40, 170));
}

TEST(TForm, ShowRaisesOnShowThenOnActivateAndSetsTheCaption) {
  std::vector<std::string> events;
  TForm form(nullptr);
  form.OnShow = [&](TObject*) { events.push_back("show"); };
  form.OnActivate = [&](TObject*) { events.push_back("activate"); };
  form.SetCaption("Kestro \xE8");
  form.Show();
  EXPECT_EQ(events, (std::vector<std::string>{"show", "activate"}));
  // The caption holds a byte above ASCII, which has to come back from the window unchanged.
  EXPECT_EQ(headless::WindowCaption(form), "Kestro \xE8");
  EXPECT_TRUE(headless::WindowVisible(form));
  EXPECT_EQ(Screen->ActiveForm(), &form);
}

TEST(TForm, CloseFollowsTheCloseAction) {
  TForm* form = new TForm(nullptr);
  form->Show();
  TCloseAction chosen = caNone;
  // The action is captured by reference, so changing the variable before a Close decides what that
  // Close does.
  form->OnClose = [&](TObject*, TCloseAction& a) { a = chosen; };
  form->Close();
  EXPECT_TRUE(form->IsShown());
  chosen = caHide;
  form->Close();
  EXPECT_FALSE(form->IsShown());
  form->Show();
  chosen = caFree;
  int before = Screen->FormCount();
  // caFree hides the form at once but deletes it later, so it may still be asked whether it is
  // shown; after the loop has run the pointer is dead. That is why the test has no delete.
  form->Close();
  EXPECT_FALSE(form->IsShown());
  Application->ProcessMessages();  // the form is deleted by the loop
  EXPECT_EQ(Screen->FormCount(), before - 1);
}

TEST_F(FormTest, QuitKeysCloseTheFormFromTheFocusedControlAndPassTheOthersOn) {
  std::vector<std::string> seen;
  form->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
    seen.push_back("form key " + std::to_string(key));
  };
  // Called after the form has its own OnKeyDown, which must go on receiving the keys that do not
  // close.
  CloseOnQuitKeys(form, /*escape=*/false);
  right->SetFocus();
  struct Case {
    Word key;
    TShiftState shift;
    bool escape, closes;
  };
  // The modifiers must match exactly: Ctrl+Shift+Q and Ctrl+Esc do not close. Plain Esc closes
  // only when the escape flag is set, and the form in this test leaves it off.
  const Case cases[] = {
      {'Q', TShiftState() << ssCtrl, false, true},
      {'Q', TShiftState(), false, false},
      {'Q', TShiftState() << ssCtrl << ssShift, false, false},
      {VK_ESCAPE, TShiftState(), false, false},
      {VK_ESCAPE, TShiftState(), true, true},
      {VK_ESCAPE, TShiftState() << ssCtrl, true, false},
      {'W', TShiftState() << ssCtrl, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsQuitKey(c.key, c.shift, c.escape), c.closes) << c.key << " escape " << c.escape;
  // A key that does not close reaches the form's own handler, then the control.
  headless::Key(*form, 'A');
  EXPECT_EQ(seen, std::vector<std::string>{"form key 65"});
  EXPECT_EQ(forms_log.back(), "right key 65");
  EXPECT_TRUE(form->IsShown());
  headless::Key(*form, VK_ESCAPE);
  EXPECT_TRUE(form->IsShown());
  headless::Key(*form, 'Q', TShiftState() << ssCtrl);
  EXPECT_FALSE(form->IsShown());
  EXPECT_EQ(std::count(forms_log.begin(), forms_log.end(), "right key 81"), 0);  // the control never saw it
}

TEST(TLabel, DrawsItsCaptionByAlignmentAndSizesItself) {
  TForm form(nullptr);
  form.SetColor(clWhite);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetColor(clYellow);
  label->Font()->SetColor(clBlack);
  label->SetCaption("Hello");
  // Measures the text with the label's font on a separate bitmap, so the expected width depends on
  // no fixed font size.
  TBitmap probe;
  probe.Canvas()->SetFont(label->Font());
  EXPECT_EQ(label->Width(), probe.Canvas()->TextWidth("Hello"));
  // Turned off so that the label can be wider than its text, without which right alignment could
  // not be seen.
  label->SetAutoSize(false);
  label->SetBounds(0, 0, 150, 30);
  label->SetAlignment(taRightJustify);
  form.Show();
  // One snapshot serves the whole search, which may look at up to 150 x 30 pixels.
  auto shot = headless::Snapshot(form);
  // Finds the leftmost column with a pixel unlike the background. The break leaves only the inner
  // loop; the test on firstInk ends the outer one. If nothing is drawn it stays -1 and the check
  // fails.
  int firstInk = -1;
  for (int x = 0; x < 150 && firstInk < 0; ++x)
    for (int y = 0; y < 30; ++y)
      if (shot->Canvas()->Pixel(x, y) != clYellow) {
        firstInk = x;
        break;
      }
  EXPECT_GT(firstInk, 100);
  EXPECT_EQ(shot->Canvas()->Pixel(0, 29), clYellow);
  label->SetTransparent(true);
  EXPECT_EQ(headless::PixelAt(form, 0, 29), clWhite);
}

TEST(TImage, DrawsItsPictureAndGivesABitmapCanvas) {
  TForm form(nullptr);
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetBounds(10, 10, 20, 20);
  // The image has no picture yet, so asking for its canvas creates a bitmap of the control's size,
  // 20 x 20.
  image->Canvas()->Brush()->SetColor(clRed);
  image->Canvas()->FillRect(TRect(0, 0, 20, 20));
  EXPECT_EQ(image->Picture()->Width(), 20);
  form.Show();
  EXPECT_EQ(headless::PixelAt(form, 15, 15), clRed);
  TBitmap small;
  small.SetSize(2, 2);
  small.Canvas()->Brush()->SetColor(clBlue);
  small.Canvas()->FillRect(TRect(0, 0, 2, 2));
  image->Picture()->SetGraphic(&small);
  image->SetStretch(true);
  // The image ends at 10 + 20 - 1 = 29. Without stretching, the 2 x 2 bitmap would reach only
  // pixel 11.
  EXPECT_EQ(headless::PixelAt(form, 29, 29), clBlue);
}

TEST(PaintTo, PaintsAControlTreeOntoAnyCanvas) {
  TForm form(nullptr);
  form.SetColor(clGray);
  form.SetBounds(0, 0, 40, 30);
  auto* box = new TBox(&form, "box", clRed);
  box->SetParent(&form);
  box->SetBounds(5, 5, 10, 10);
  TBitmap bmp;
  bmp.SetSize(60, 60);
  // The form is never shown. Its 40 x 30 area lands on bitmap pixels 10 to 49 by 20 to 49, and the
  // box at (5, 5) therefore starts at (15, 25).
  form.PaintTo(bmp.Canvas(), 10, 20);
  EXPECT_EQ(bmp.Canvas()->Pixel(15, 25), clRed);
  EXPECT_EQ(bmp.Canvas()->Pixel(14, 24), clGray);
  // The pixels just outside the painted area, here and at (50, 50), keep the white the bitmap
  // started with.
  EXPECT_EQ(bmp.Canvas()->Pixel(9, 19), clWhite);
  EXPECT_EQ(bmp.Canvas()->Pixel(49, 49), clGray);
  EXPECT_EQ(bmp.Canvas()->Pixel(50, 50), clWhite);
}

}  // namespace
}  // namespace vcl
