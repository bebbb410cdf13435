// Combo boxes on the headless backend: items with objects, choosing by list, keys and letters, typing.
#include "platform/vcl/combo_box.h"

#include "platform/vcl/buttons.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

class ComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 300);
    combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(10, 10, 150, 21);
    for (int i = 0; i < 12; ++i)
      combo->Items()->AddObject(AnsiString("item" + std::to_string(i)),
                                reinterpret_cast<TObject*>(intptr_t{100 + i}));
    combo->Items()->Add("Milano");
    combo->OnClick = [this](TObject*) { log.push_back("click " + std::to_string(combo->ItemIndex())); };
    combo->OnChange = [this](TObject*) { log.push_back("change " + std::string(combo->Text().c_str())); };
    other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 250, 100, 21);
    form->Show();
    combo->SetFocus();
  }
  void TearDown() override { delete form; }
  // The list on the open popup; the form lies at the screen's origin, so
  // the list's screen place is its place on the form too.
  TDropDownList* List() {
    TPopupWindow* popup = TPopupWindow::Newest();
    return popup && popup->ControlCount() ? dynamic_cast<TDropDownList*>(popup->Controls(0)) : nullptr;
  }
  TRect ListRect() {
    TDropDownList* list = List();
    TPoint at = list->ClientToScreen(TPoint(0, 0));
    return TRect(at.x, at.y, at.x + list->Width(), at.y + list->Height());
  }

  TForm* form;
  TComboBox* combo;
  TEdit* other;
  std::vector<std::string> log;
};

TEST_F(ComboTest, ItemIndexShowsItsItemWithoutEvents) {
  combo->SetItemIndex(3);
  EXPECT_EQ(combo->Text(), "item3");
  EXPECT_EQ(reinterpret_cast<intptr_t>(combo->Items()->Objects(combo->ItemIndex())), 103);
  combo->SetItemIndex(-1);
  EXPECT_EQ(combo->Text(), "");
  combo->SetItemIndex(99);
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_TRUE(log.empty());
  combo->SetItemIndex(12);
  combo->Items()->Delete(12);  // the chosen item goes: none is chosen
  EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(ComboTest, TheListDropsDownAndAClickChooses) {
  combo->SetDropDownCount(5);
  headless::Click(*form, 10 + 150 - 8, 20);  // the button
  ASSERT_TRUE(combo->DroppedDown());
  TDropDownList* list = List();
  ASSERT_NE(list, nullptr);
  TRect at = ListRect();
  EXPECT_EQ(at.Top, 10 + combo->Height());  // under the box
  EXPECT_EQ(at.Height(), 5 * list->ItemHeight() + 4);
  EXPECT_TRUE(log.empty());  // the click on the box itself is no choice
  int y = at.Top + 2 + 2 * list->ItemHeight() + 3;
  headless::MouseMove(*form, at.Left + 20, y);
  headless::Click(*form, at.Left + 20, y);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"click 2", "change item2"}));
  // The list is drawn on its popup, the chosen row highlighted.
  combo->SetDroppedDown(true);
  list = List();
  auto* popup = TPopupWindow::Newest();
  int chosenY = 2 + 2 * list->ItemHeight() + list->ItemHeight() / 2;
  EXPECT_EQ(headless::PixelAt(*popup, list->Width() - 30, chosenY), ColorToRGB(clHighlight));
  // A press outside the list closes it without a choice, and goes nowhere
  // else; so does a press on the box's own button.
  headless::Click(*form, 250, 200);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 2);
  combo->SetDroppedDown(true);
  headless::Click(*form, 10 + 150 - 8, 20);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ComboTest, KeysChooseAndTheListTakesArrowsWhileDown) {
  headless::Key(*form, VK_DOWN);
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"click 0", "change item0", "click 1", "change item1"}));
  log.clear();
  headless::Key(*form, VK_DOWN, {ssAlt});
  ASSERT_TRUE(combo->DroppedDown());
  headless::Key(*form, VK_DOWN);
  headless::Key(*form, VK_DOWN);
  EXPECT_TRUE(log.empty());  // moving in the open list chooses nothing yet
  headless::Type(*form, "\r");
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), "item3");
  EXPECT_EQ(log, (std::vector<std::string>{"click 3", "change item3"}));
  log.clear();
  headless::Key(*form, VK_F4);
  headless::Key(*form, VK_UP);
  headless::Type(*form, "\x1B");
  EXPECT_EQ(combo->Text(), "item3");
  EXPECT_TRUE(log.empty());
}

TEST_F(ComboTest, EnterClosesTheListBeforeTheDefaultButtonHearsIt) {
  auto* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetBounds(180, 10, 75, 25);
  ok->SetDefault(true);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  headless::Key(*form, VK_F4);
  headless::Key(*form, VK_DOWN);
  headless::Type(*form, "\r");
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), "item0");
  EXPECT_EQ(clicks, 0);
  headless::Type(*form, "\r");
  EXPECT_EQ(clicks, 1);
}

TEST_F(ComboTest, TypingEditsTheTextAndChoosesOnlyAnExactItem) {
  headless::Type(*form, "Mil");
  EXPECT_EQ(combo->Text(), "Mil");
  EXPECT_EQ(combo->ItemIndex(), -1);
  headless::Type(*form, "ano");
  EXPECT_EQ(combo->ItemIndex(), 12);
  EXPECT_EQ(log.back(), "change Milano");
  EXPECT_EQ(log.size(), 6u);
  combo->SetSelStart(2);
  EXPECT_EQ(combo->SelStart(), 2);
}

TEST_F(ComboTest, AListOnlyBoxChoosesByLetters) {
  combo->SetStyle(csDropDownList);
  headless::Type(*form, "i");
  EXPECT_EQ(combo->ItemIndex(), 0);
  headless::Type(*form, "i");
  EXPECT_EQ(combo->ItemIndex(), 1);
  headless::Type(*form, "m");
  EXPECT_EQ(combo->Text(), "Milano");
  headless::Type(*form, "m");  // the only one: it stays
  EXPECT_EQ(combo->ItemIndex(), 12);
  headless::Key(*form, VK_HOME);
  EXPECT_EQ(combo->ItemIndex(), 0);
  combo->SetText("nothing");
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "");
  combo->SetText("item5");
  EXPECT_EQ(combo->ItemIndex(), 5);
  // A press anywhere on a list-only box drops the list.
  headless::Click(*form, 30, 20);
  EXPECT_TRUE(combo->DroppedDown());
}

}  // namespace
}  // namespace vcl
