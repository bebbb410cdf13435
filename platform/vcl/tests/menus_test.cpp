// Actions, shortcuts and menus on the headless backend: the keys of a form
// reach its action lists and menus; the menu bar and pop-up menus work by
// mouse and keyboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/actnlist.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// One log takes the words of actions, menu items and the key probe alike, so comparing the whole
// vector proves which of them answered and in what order. SetUp empties it, and tests empty it
// again between steps.
std::vector<std::string> menus_log;

// Checks both directions with one table: a shortcut gives its text, and that text gives the same
// shortcut back. Modifiers have a fixed order, with Shift written before Ctrl.
TEST(ShortCutText, RoundTripsAndNamesKeys) {
  struct Case {
    Word key;
    TShiftState shift;
    const char* text;
  };
  const Case cases[] = {
      {VK_F9, {}, "F9"},
      {'S', {ssCtrl}, "Ctrl+S"},
      {VK_DELETE, {ssShift, ssCtrl}, "Shift+Ctrl+Del"},
      {VK_F12, {ssAlt}, "Alt+F12"},
      {VK_RETURN, {}, "Enter"},
      {'7', {}, "7"},
  };
  for (const Case& c : cases) {
    TShortCut s = ShortCut(c.key, c.shift);
    EXPECT_EQ(ShortCutToText(s), c.text);
    EXPECT_EQ(TextToShortCut(c.text), s) << c.text;
  }
  // Reading ignores case, while writing gives the capitalised form. Zero stands for no shortcut: a
  // modifier without a key reads as 0, and 0 writes as empty text.
  EXPECT_EQ(TextToShortCut("ctrl+s"), ShortCut('S', {ssCtrl}));
  EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
  EXPECT_EQ(ShortCutToText(0), "");
}

// A doubled ampersand stands for one literal ampersand and marks no accelerator, so "Save && quit"
// has none and gives 0. The accelerator comes back in upper case whatever the caption holds:
// "E&xit" gives 'X'. A hint without a bar serves whole as its own long hint.
TEST(HotkeyText, StripsAndFindsTheAccelerator) {
  EXPECT_EQ(StripHotkey("&File"), "File");
  EXPECT_EQ(StripHotkey("Save && quit"), "Save & quit");
  EXPECT_EQ(GetHotkey("E&xit"), 'X');
  EXPECT_EQ(GetHotkey("Save && quit"), 0);
  EXPECT_EQ(GetShortHint("short|long"), "short");
  EXPECT_EQ(GetLongHint("short|long"), "long");
  EXPECT_EQ(GetLongHint("only"), "only");
}

// A control that takes the keys and records them.
class TKeyProbe : public TCustomControl {
 public:
  explicit TKeyProbe(TComponent* owner) : TCustomControl(owner) {}

 protected:
  // Logs the key's number in decimal, so 'Q' appears as 81. A "control key" entry means that no
  // action or menu took the key first.
  void KeyDown(Word& key, TShiftState) override { menus_log.push_back("control key " + std::to_string(key)); }
};

// Builds a form with a menu bar, a top panel and a key probe filling the rest. File holds Apri, a
// hidden item, a separator, the item of run and the submenu Altro; Lezione holds the item of stop.
// Tests rely on these positions: Items(3) of File is the item linked to run, since hidden items
// and separators count in the index.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menus_log.clear();
    form = new TForm(nullptr);
    // The form sits at 0, 0, so the place of a pop-up window can be handed to headless::Click as a
    // point of the form.
    form->SetBounds(0, 0, 400, 300);
    tools = new TPanel(form);
    tools->SetParent(form);
    tools->SetAlign(alTop);
    tools->SetHeight(30);
    probe = new TKeyProbe(form);
    probe->SetParent(form);
    probe->SetAlign(alClient);
    actions = new TActionList(form);
    run = NewAction("run", "Avvia la lezione", ShortCut(VK_F9, {}));
    stop = NewAction("stop", "S&top", ShortCut(VK_F7, {}));
    menu = new TMainMenu(form);
    file = NewItem(menu->Items(), "&File");
    open = NewItem(file, "&Apri");
    hidden = NewItem(file, "Nascosto");
    hidden->SetVisible(false);
    NewItem(file, "-");
    NewActionItem(file, run);
    more = NewItem(file, "&Altro");
    NewItem(more, "&Uno");
    NewItem(more, "&Due");
    lesson = NewItem(menu->Items(), "&Lezione");
    NewActionItem(lesson, stop);
    form->SetMenu(menu);
    form->Show();
    // Focus goes to the probe, so that keys left over by actions and menus show up in the log.
    form->SetActiveControl(probe);
  }
  void TearDown() override {
    // A test may end with a menu still open, as the one on disabled items does; it is closed while
    // the form and its items still exist.
    TPopupWindow::CloseAll();
    delete form;
  }
  TAction* NewAction(const char* name, const char* caption, TShortCut key) {
    auto* a = new TAction(form);
    a->SetActionList(actions);
    a->SetCaption(caption);
    a->SetShortCut(key);
    // The lambda keeps the bare pointer, so name must outlive the action; the callers pass string
    // literals. NewItem copies its caption into a string instead.
    a->OnExecute = [name](TObject*) { menus_log.push_back(std::string(name) + " executed"); };
    return a;
  }
  TMenuItem* NewItem(TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(form);
    item->SetCaption(caption);
    // The log text is the caption as given at creation, ampersand included: choosing Apri logs
    // "&Apri clicked".
    std::string name = caption;
    item->OnClick = [name](TObject*) { menus_log.push_back(name + " clicked"); };
    parent->Add(item);
    return item;
  }
  // Sets neither caption nor OnClick: the text, shortcut and effect come from the action, so
  // choosing the item logs "run executed" or "stop executed".
  TMenuItem* NewActionItem(TMenuItem* parent, TAction* action) {
    auto* item = new TMenuItem(form);
    item->SetAction(action);
    parent->Add(item);
    return item;
  }
  // The middle of row i of the open menu window (rows of the default font).
  TPoint RowPoint(TPopupWindow* w, int row) {
    // A row is the text height plus 6, and the rows start 3 pixels below the window's top. With
    // text 14 high a row is 20, and the middle of row 1 lies at Top + 3 + 20 + 10. This holds only
    // while the rows above are of full height, so no separator may come before the row asked for.
    int h = w->Canvas()->TextHeight(" ") + 6;
    return TPoint(w->Left() + 30, w->Top() + 3 + row * h + h / 2);
  }
  // A chosen item runs its click from the message loop, so a test must call this before it expects
  // the click in the log.
  void Settle() { Application->ProcessMessages(); }

  TForm* form;
  TPanel* tools;
  TKeyProbe* probe;
  TActionList* actions;
  TAction* run;
  TAction* stop;
  TMainMenu* menu;
  TMenuItem* file;
  TMenuItem* open;
  TMenuItem* hidden;
  TMenuItem* more;
  TMenuItem* lesson;
};

TEST_F(MenuTest, ShortcutsRunVisibleEnabledActionsOnly) {
  // Linked items take the action's text and shortcut.
  EXPECT_EQ(file->Items(3)->Caption(), "Avvia la lezione");
  EXPECT_EQ(file->Items(3)->ShortCut(), ShortCut(VK_F9, {}));
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> expected;
  };
  // The cases build on each other and their order matters: the third enables the action again so
  // that being hidden is the one thing that stops it, and the last finds it already enabled. An
  // action that cannot run lets F9 through to the probe.
  const Case cases[] = {
      {"enabled", [] {}, {"run executed"}},
      {"disabled", [&] { run->SetEnabled(false); }, {"control key " + std::to_string(VK_F9)}},
      {"hidden",
       [&] {
         run->SetEnabled(true);
         run->SetVisible(false);
       },
       {"control key " + std::to_string(VK_F9)}},
      {"shown again", [&] { run->SetVisible(true); }, {"run executed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menus_log.clear();
    c.prepare();
    headless::Key(*form, VK_F9);
    EXPECT_EQ(menus_log, c.expected);
  }
  // An action that no menu shows still answers its list's shortcut.
  lesson->Clear();
  menus_log.clear();
  headless::Key(*form, VK_F7);
  headless::Key(*form, 'Q');
  EXPECT_EQ(menus_log, (std::vector<std::string>{"stop executed", "control key 81"}));
}

TEST_F(MenuTest, BarOpensAMenuBelowItAndAClickedItemRunsAfterTheMenuCloses) {
  ASSERT_EQ(menu->Bar()->Parent(), form);
  EXPECT_EQ(menu->Bar()->Top(), 0);
  EXPECT_EQ(tools->Top(), menu->Bar()->Height()) << "the bar comes above the other top-aligned controls";
  // 12 pixels from the left falls on the first caption of the bar, File.
  headless::Click(*form, 12, menu->Bar()->Height() / 2);
  TPopupWindow* drop = TPopupWindow::Newest();
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->Top(), menu->Bar()->Height());
  // Rows: Apri, separator, Run (the hidden item takes no room)... the
  // separator is shorter than a row, so aim at Apri.
  TPoint apri = RowPoint(drop, 0);
  headless::Click(*form, apri.x, apri.y);
  EXPECT_FALSE(drop->PoppedUp());
  EXPECT_TRUE(menus_log.empty()) << "the click runs from the loop";
  Settle();
  EXPECT_EQ(menus_log, (std::vector<std::string>{"&Apri clicked"}));
}

TEST_F(MenuTest, KeyboardWorksTheMenus) {
  headless::Key(*form, 'F', {ssAlt});
  TPopupWindow* drop = TPopupWindow::Newest();
  ASSERT_NE(drop, nullptr);
  // Apri is selected; Down skips the hidden item and the separator.
  headless::Key(*form, VK_DOWN);
  // Enter chooses the item of run, the next one that can be selected after Apri, and closes the
  // whole menu.
  headless::Key(*form, VK_RETURN);
  Settle();
  EXPECT_EQ(menus_log, (std::vector<std::string>{"run executed"}));
  EXPECT_EQ(TPopupWindow::Newest(), nullptr);

  menus_log.clear();
  headless::Key(*form, VK_F10);
  headless::Key(*form, 'A');  // two items have A: the next one is selected
  // Altro is selected now, and Right opens its submenu in a window of its own. Left then closes
  // just that window and makes the File menu the newest again.
  headless::Key(*form, VK_RIGHT);
  TPopupWindow* sub = TPopupWindow::Newest();
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(sub, drop);
  headless::Key(*form, VK_LEFT);
  EXPECT_EQ(TPopupWindow::Newest(), drop);
  headless::Key(*form, VK_RIGHT);
  // D belongs to a single item of the submenu, so the key chooses it at once instead of merely
  // moving the selection.
  headless::Key(*form, 'D');
  Settle();
  EXPECT_EQ(menus_log, (std::vector<std::string>{"&Due clicked"}));

  // Right from a plain item moves to the next menu of the bar; Escape
  // closes; keys then reach the control again.
  menus_log.clear();
  headless::Key(*form, 'F', {ssAlt});
  headless::Key(*form, VK_RIGHT);
  // The T of "S&top" chooses the item linked to stop in the Lezione menu. That closes the menu,
  // which is why the Escape sent below is logged by the probe.
  headless::Key(*form, 'T');
  Settle();
  headless::Key(*form, VK_ESCAPE);
  EXPECT_EQ(menus_log,
            (std::vector<std::string>{"stop executed", "control key " + std::to_string(VK_ESCAPE)}));
}

TEST_F(MenuTest, DisabledItemsAreShownButNotChosen) {
  open->SetEnabled(false);
  headless::Key(*form, 'F', {ssAlt});
  TPopupWindow* drop = TPopupWindow::Newest();
  ASSERT_NE(drop, nullptr);
  TPoint apri = RowPoint(drop, 0);
  headless::Click(*form, apri.x, apri.y);
  headless::Key(*form, VK_RETURN);
  Settle();
  // Neither the click nor Enter on the disabled item closes the menu, and nothing reaches the log
  // even after the loop has run.
  EXPECT_TRUE(drop->PoppedUp());
  EXPECT_TRUE(menus_log.empty());
}

TEST_F(MenuTest, PressOnTheBarSwitchesOrClosesTheOpenMenu) {
  int y = menu->Bar()->Height() / 2;
  headless::Click(*form, 12, y);
  TPopupWindow* drop = TPopupWindow::Newest();
  ASSERT_NE(drop, nullptr);
  // The position is kept as a number, because the hover below replaces the open menu.
  int fileLeft = drop->Left();
  // Hovering the next bar item opens its menu instead.
  headless::MouseMove(*form, 60, y);
  ASSERT_NE(TPopupWindow::Newest(), nullptr);
  EXPECT_GT(TPopupWindow::Newest()->Left(), fileLeft);
  // The menu of Lezione is open by now, so a press on its own caption closes it rather than
  // opening it again.
  headless::Click(*form, 60, y);
  EXPECT_EQ(TPopupWindow::Newest(), nullptr);
  EXPECT_TRUE(menus_log.empty());
}

TEST_F(MenuTest, RightClickPopsUpTheControlsMenu) {
  auto* pop = new TPopupMenu(form);
  NewItem(pop->Items(), "Uno");
  NewItem(pop->Items(), "Due");
  probe->SetPopupMenu(pop);
  headless::Click(*form, 100, 150, mbRight);
  ASSERT_TRUE(pop->IsOpen());
  EXPECT_EQ(pop->PopupComponent(), probe);
  TPopupWindow* w = TPopupWindow::Newest();
  EXPECT_EQ(w->BoundsRect().TopLeft(), TPoint(100, 150));
  // Row 1 is Due: both items are plain, so the rows are of equal height.
  TPoint due = RowPoint(w, 1);
  headless::Click(*form, due.x, due.y);
  Settle();
  EXPECT_EQ(menus_log, (std::vector<std::string>{"Due clicked"}));

  // A handler of OnContextPopup may take the click; without AutoPopup the
  // menu stays shut.
  probe->OnContextPopup = [](TObject*, TPoint p, bool& handled) {
    menus_log.push_back("context " + std::to_string(p.x) + "," + std::to_string(p.y));
    handled = true;
  };
  menus_log.clear();
  headless::Click(*form, 100, 150, mbRight);
  EXPECT_FALSE(pop->IsOpen());
  // With the handler gone, AutoPopup alone decides about the next click. The log below then holds
  // one "context" entry, from the first of the two clicks.
  probe->OnContextPopup = nullptr;
  pop->SetAutoPopup(false);
  headless::Click(*form, 100, 150, mbRight);
  EXPECT_FALSE(pop->IsOpen());
  // The handler gets the point relative to the probe: the form's y of 150 less the probe's top,
  // while x stays 100 because the probe begins at the left edge.
  EXPECT_EQ(menus_log, (std::vector<std::string>{"context 100," + std::to_string(150 - probe->Top())}));
}

TEST_F(MenuTest, ItemsFollowTheirActionAndGoAwaySafely) {
  TMenuItem* linked = file->Items(3);
  run->SetCaption("Riavvia");
  run->SetEnabled(false);
  EXPECT_EQ(linked->Caption(), "Riavvia");
  EXPECT_FALSE(linked->Enabled());
  // The linked item outlives its action and must drop its pointer to it, or later use of the item
  // would reach a destroyed object.
  delete run;
  EXPECT_EQ(linked->Action(), nullptr);

  // An open menu whose item is destroyed closes; a click already chosen
  // for a destroyed item is dropped.
  headless::Key(*form, 'F', {ssAlt});
  ASSERT_NE(TPopupWindow::Newest(), nullptr);
  headless::Key(*form, VK_RETURN);  // chooses Apri
  delete open;
  delete file;
  EXPECT_EQ(TPopupWindow::Newest(), nullptr);
  // The loop runs only after the items are gone; a click still waiting for Apri would show in the
  // log here.
  Settle();
  EXPECT_TRUE(menus_log.empty());
}

}  // namespace
}  // namespace vcl
