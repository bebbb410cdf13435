// Keyboard focus, tab order, dialog keys and modal forms, without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/buttons.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Sends keys and clicks to headless forms and compares the order in which controls report focus
// changes, keys and clicks. Fields and buttons append lines to this shared log, and tests often
// compare it whole, so they clear it once their own focus setup is done. Most tests add their
// controls before showing the form, because showing it picks the first focus. The modal test
// instead posts its steps to the application's queue, since ShowModal does not return until the
// dialog closes.
std::vector<std::string> focus_log;

// A null pointer or an object that is no component gives "?", as the cast then yields null.
std::string NameOf(TObject* o) {
  auto* c = dynamic_cast<TComponent*>(o);
  return c ? std::string(c->Name().c_str()) : "?";
}

// A focusable control that keeps the keys its DialogCode names and logs
// what reaches it.
class TField : public TCustomControl {
 public:
  // The default code claims arrows and characters but not Tab, Enter or Esc, which stay dialog
  // keys. The parent may be null, leaving the field outside any tab order until it gets one.
  TField(TComponent* owner, TWinControl* parent, const char* name,
         int code = DLGC_WANTARROWS | DLGC_WANTCHARS)
      : TCustomControl(owner), code_(code) {
    SetName(name);
    SetParent(parent);
    SetTabStop(true);
  }
  int DialogCode() const override { return code_; }

 protected:
  // The key is logged as its virtual key code and left unchanged, so a typed n gives "key 78" and
  // then "char n".
  void KeyDown(Word& key, TShiftState) override {
    focus_log.push_back(NameOf(this) + " key " + std::to_string(key));
  }
  void KeyPress(char& key) override { focus_log.push_back(NameOf(this) + " char " + key); }
  void DoEnter() override { focus_log.push_back(NameOf(this) + " enter"); }
  void DoExit() override { focus_log.push_back(NameOf(this) + " exit"); }

 private:
  int code_;
};

// The form owns the button even when the parent is a container inside it. A result other than
// mrNone makes a click answer a modal form; with mrNone the click is only logged.
TButton* NewButton(TForm* form, TWinControl* parent, const char* name, const char* caption,
                   TModalResult result = mrNone) {
  auto* b = new TButton(form);
  b->SetName(name);
  b->SetParent(parent);
  b->SetCaption(caption);
  b->SetModalResult(result);
  b->OnClick = [](TObject* s) { focus_log.push_back(NameOf(s) + " click"); };
  return b;
}

std::string FocusName(TForm* form) { return form->ActiveControl() ? NameOf(form->ActiveControl()) : "none"; }

class FocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    focus_log.clear();
    // Left hidden here: a test adds its controls first, so that Show finds a tab stop to focus.
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override { delete form; }
  TForm* form;
};

TEST_F(FocusTest, TabWalksTheTabStopsInTabOrderThroughContainersAndBack) {
  auto* a = new TField(form, form, "a");
  auto* box = new TWinControl(form);  // a container: no tab stop itself
  box->SetName("box");
  box->SetParent(form);
  new TField(form, box, "c");
  auto* d = new TField(form, box, "d");
  auto* b = new TField(form, form, "b");
  auto* off = new TField(form, form, "off");
  off->SetEnabled(false);
  auto* hidden = new TField(form, form, "hidden");
  hidden->Hide();
  auto* skipped = new TField(form, form, "skipped");
  skipped->SetTabStop(false);
  b->SetTabOrder(0);
  d->SetTabOrder(-5);  // to the front of its container
  EXPECT_EQ(b->TabOrder(), 0);
  // Moving b to the front shifts its siblings up by one: a goes from 0 to 1.
  EXPECT_EQ(a->TabOrder(), 1);
  EXPECT_EQ(d->TabOrder(), 0);

  // Shown, the form focuses its first tab stop.
  form->Show();
  EXPECT_EQ(FocusName(form), "b");
  std::vector<std::string> forward, backward;
  for (int i = 0; i < 5; ++i) {
    headless::Key(*form, VK_TAB);
    forward.push_back(FocusName(form));
  }
  // The walk back starts at a, where the fifth forward step ended after passing the wrap at b.
  for (int i = 0; i < 5; ++i) {
    headless::Key(*form, VK_TAB, {ssShift});
    backward.push_back(FocusName(form));
  }
  // After a the walk enters box, where d now comes before c. It then passes over the disabled,
  // hidden and non-tab-stop fields and wraps to b.
  EXPECT_EQ(forward, (std::vector<std::string>{"a", "d", "c", "b", "a"}));
  EXPECT_EQ(backward, (std::vector<std::string>{"b", "c", "d", "a", "b"}));
  // Tab reaches no control as a key; focus moves with exit before enter.
  EXPECT_EQ(focus_log[0], "b enter");
  EXPECT_EQ(focus_log[1], "b exit");
  EXPECT_EQ(focus_log[2], "a enter");
  for (const std::string& line : focus_log) EXPECT_EQ(line.find(" key "), std::string::npos) << line;

  // A tab order asked for before the control has a parent waits for one.
  auto* late = new TField(form, nullptr, "late");
  late->SetTabOrder(1);
  // Without a parent there is no order to be in, so the value reads -1 while the wish for 1 is
  // kept.
  EXPECT_EQ(late->TabOrder(), -1);
  late->SetParent(form);
  EXPECT_EQ(late->TabOrder(), 1);
  // An order past the end is cut to the last place. Seven siblings give 6; c and d do not count,
  // as they are numbered within box.
  late->SetTabOrder(100);
  EXPECT_EQ(late->TabOrder(), 6);  // b, a, box, off, hidden, skipped, late
}

TEST_F(FocusTest, DisabledOrHiddenFocusMovesAwayAndCannotComeBack) {
  auto* a = new TField(form, form, "a");
  auto* b = new TField(form, form, "b");
  form->Show();
  b->SetFocus();
  focus_log.clear();
  b->SetEnabled(false);
  // The focus is dropped, not handed to the next control: the log holds an exit and no enter.
  EXPECT_EQ(FocusName(form), "none");
  EXPECT_EQ(focus_log, (std::vector<std::string>{"b exit"}));
  EXPECT_THROW(b->SetFocus(), Exception);
  // Keys go to the form while nothing has the focus; Tab starts over.
  headless::Key(*form, VK_TAB);
  EXPECT_EQ(FocusName(form), "a");
  a->Hide();
  EXPECT_EQ(FocusName(form), "none");
  // With a hidden and b disabled no control can take the focus, and Tab leaves it empty without an
  // error.
  headless::Key(*form, VK_TAB);
  EXPECT_EQ(FocusName(form), "none");
  b->SetEnabled(true);
  headless::Key(*form, VK_TAB);
  EXPECT_EQ(FocusName(form), "b");
}

TEST_F(FocusTest, ArrowsMoveBetweenButtonsButStayWithControlsThatKeepThem) {
  // The row is what bounds the arrow keys: list is a sibling of the row, not of the buttons, so
  // they never reach it.
  auto* row = new TWinControl(form);
  row->SetParent(form);
  NewButton(form, row, "one", "Uno");
  NewButton(form, row, "two", "Due");
  auto* three = NewButton(form, row, "three", "Tre");
  three->SetTabStop(false);  // arrows do not ask for tab stops
  auto* list = new TField(form, form, "list");
  form->Show();
  EXPECT_EQ(FocusName(form), "one");
  headless::Key(*form, VK_RIGHT);
  EXPECT_EQ(FocusName(form), "two");
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(FocusName(form), "three");
  headless::Key(*form, VK_RIGHT);  // round within the row
  EXPECT_EQ(FocusName(form), "one");
  headless::Key(*form, VK_LEFT);
  EXPECT_EQ(FocusName(form), "three");
  // The field's default code contains DLGC_WANTARROWS, so the arrow arrives as a key and the focus
  // stays.
  list->SetFocus();
  focus_log.clear();
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(FocusName(form), "list");
  EXPECT_EQ(focus_log, (std::vector<std::string>{"list key " + std::to_string(VK_DOWN)}));
}

TEST_F(FocusTest, EnterAndEscGoToTheDefaultAndCancelButtonsUnlessTheControlKeepsThem) {
  auto* ok = NewButton(form, form, "ok", "OK");
  ok->SetDefault(true);
  auto* cancel = NewButton(form, form, "cancel", "Annulla");
  cancel->SetCancel(true);
  auto* other = NewButton(form, form, "other", "Altro");
  auto* field = new TField(form, form, "field");
  auto* memo = new TField(form, form, "memo", DLGC_WANTALLKEYS);
  form->Show();
  struct Case {
    TWinControl* focus;
    Word key;
    TShiftState shift;
    std::string expected;
  };
  // Exactly one line is expected per case, so a key that clicks a button must not reach the
  // focused control as well. The memo asks for all keys and therefore gets Enter and Esc itself.
  const Case cases[] = {
      {field, VK_RETURN, {}, "ok click"},
      {field, VK_ESCAPE, {}, "cancel click"},
      // The focused button answers Enter in the default's place.
      {other, VK_RETURN, {}, "other click"},
      {other, VK_ESCAPE, {}, "cancel click"},
      {memo, VK_RETURN, {}, "memo key 13"},
      {memo, VK_ESCAPE, {}, "memo key 27"},
      // Enter with Ctrl is no dialog key.
      {field, VK_RETURN, {ssCtrl}, "field key 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    c.focus->SetFocus();
    // SetFocus logs an exit and an enter when the focus moves, so the log is cleared after it and
    // before the key.
    focus_log.clear();
    headless::Key(*form, c.key, c.shift);
    EXPECT_EQ(focus_log, (std::vector<std::string>{c.expected}));
  }
  // A disabled default button does not answer.
  ok->SetEnabled(false);
  field->SetFocus();
  focus_log.clear();
  headless::Key(*form, VK_RETURN);
  // With no default button to answer, Enter falls through to the focused field as an ordinary key.
  EXPECT_EQ(focus_log, (std::vector<std::string>{"field key 13"}));
}

TEST_F(FocusTest, AcceleratorsPressButtonsWhenTheFocusedControlTakesNoCharacters) {
  NewButton(form, form, "so", "Cos&\xEC");
  NewButton(form, form, "no", "&No");
  NewButton(form, form, "amp", "A && B");  // "&&" is no accelerator
  auto* field = new TField(form, form, "field");
  form->Show();  // the first button has the focus
  headless::Type(*form, "n");
  // The caption marks \xEC and the key sends \xCC, so matching has to ignore case for accented
  // letters as well as for ASCII.
  headless::Type(*form, "\xCC");  // the accented letter in upper case
  headless::Type(*form, "b");
  // Typing b adds nothing, because the doubled ampersand in "A && B" marks no letter.
  EXPECT_EQ(focus_log, (std::vector<std::string>{"no click", "so click"}));
  field->SetFocus();
  focus_log.clear();
  headless::Type(*form, "n");
  // With Alt the accelerator works even though the field takes characters, and the field sees no
  // key.
  headless::Key(*form, 'N', {ssAlt});
  EXPECT_EQ(focus_log, (std::vector<std::string>{"field key 78", "field char n", "no click"}));
}

TEST_F(FocusTest, ModalFormAnswersWithTheResultOfTheButtonPressed) {
  form->Show();
  // Added after the form is shown, so it has no focus yet. It gets it when the form becomes active
  // again, which is the last line of the expected log.
  auto* background = new TField(form, form, "background");
  background->SetBounds(0, 0, 400, 300);
  // Logs only if a click gets through to the form behind the dialog; the expected log has no such
  // line.
  background->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {
    focus_log.push_back("background down");
  };

  TForm dialog(nullptr);
  auto* ok = NewButton(&dialog, &dialog, "ok", "OK", mrOk);
  ok->SetDefault(true);
  auto* cancel = NewButton(&dialog, &dialog, "cancel", "Annulla", mrCancel);
  cancel->SetCancel(true);
  int queries = 0;
  // Refuses the first close and allows later ones: Esc is turned down at query 1, Enter closes at
  // query 2.
  dialog.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++queries > 1; };
  dialog.OnClose = [](TObject*, TCloseAction&) { focus_log.push_back("dialog close"); };

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  std::vector<Step> steps = {
      {"disabled behind",
       [&] {
         EXPECT_FALSE(form->Enabled());
         EXPECT_TRUE(dialog.Modal());
         EXPECT_EQ(Screen->ActiveForm(), &dialog);
         headless::Click(*form, 10, 10);
       }},
      {"refused", [&] { headless::Key(dialog, VK_ESCAPE); }},
      {"still open",
       [&] {
         EXPECT_TRUE(dialog.IsShown());
         // A refused close has to reset the result as well, or the modal loop would still have an
         // answer to end on.
         EXPECT_EQ(dialog.ModalResult(), mrNone);
         headless::Key(dialog, VK_RETURN);
       }},
  };
  size_t next = 0;
  // Runs one step per message and posts itself again while steps remain, so the loop handles what
  // a step caused before the next one looks. The index moves on before the step is called.
  std::function<void()> drive = [&] {
    SCOPED_TRACE(steps[next].what);
    steps[next++].act();
    if (next < steps.size()) Application->Post(drive);
  };
  // Posted before ShowModal, whose own loop then runs it; code after that call waits for the
  // dialog to close.
  Application->Post(drive);
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(next, steps.size());
  EXPECT_EQ(queries, 2);
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_TRUE(form->Enabled());
  EXPECT_EQ(Screen->ActiveForm(), form);
  // The form behind, active again, focuses its first tab stop.
  EXPECT_EQ(focus_log,
            (std::vector<std::string>{"cancel click", "ok click", "dialog close", "background enter"}));
  // The form is already visible, and a visible form cannot be shown modally.
  EXPECT_THROW(form->ShowModal(), EInvalidOperation);

  // Closing a modal form cancels it; modal forms nest.
  TForm inner(nullptr);
  // The next query counts to 2, so the close is allowed at the first attempt.
  queries = 1;
  // The outer function runs in the dialog's loop and the one it posts in inner's loop. Inner
  // closes first with mrCancel and the dialog is enabled again; only then does mrRetry end the
  // dialog.
  Application->Post([&] {
    Application->Post([&] {
      EXPECT_FALSE(dialog.Enabled());
      inner.Close();
    });
    EXPECT_EQ(inner.ShowModal(), mrCancel);
    EXPECT_TRUE(dialog.Enabled());
    dialog.SetModalResult(mrRetry);
  });
  dialog.OnClose = nullptr;
  EXPECT_EQ(dialog.ShowModal(), mrRetry);
}

}  // namespace
}  // namespace vcl
