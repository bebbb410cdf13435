// The list box without a display: choosing with keys and mouse, scrolling, painting.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/headless.h"
#include "platform/vcl/listbox.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 300);
    list = new TListBox(form);
    list->SetParent(form);
    list->SetBounds(10, 10, 150, 0);
    // Room for exactly five lines inside the frame.
    list->SetHeight(5 * list->ItemHeight() + 4);
    for (const char* name :
         {"alfa", "Beta", "gamma", "delta", "Bravo", "eco", "foxtrot", "golf", "hotel", "india"})
      list->Items()->Add(name);
    list->OnClick = [this](TObject*) { ++clicks; };
    form->Show();
  }
  void TearDown() override { delete form; }
  // The y of the middle of a shown line.
  int LineY(int shown) { return 10 + 2 + shown * list->ItemHeight() + list->ItemHeight() / 2; }
  TForm* form;
  TListBox* list;
  int clicks = 0;
};

TEST_F(ListBoxTest, KeysChooseAndScrollTheChoiceIntoView) {
  ASSERT_TRUE(list->Focused());
  EXPECT_EQ(list->ItemIndex(), -1);
  struct Case {
    Word key;
    int index, top;
  };
  const Case cases[] = {
      {VK_DOWN, 0, 0}, {VK_END, 9, 5},  {VK_UP, 8, 5},   {VK_PRIOR, 4, 4},
      {VK_HOME, 0, 0}, {VK_NEXT, 4, 0}, {VK_NEXT, 8, 4}, {VK_DOWN, 9, 5},
  };
  for (const Case& c : cases) {
    headless::Key(*form, c.key);
    EXPECT_EQ(list->ItemIndex(), c.index) << c.key;
    EXPECT_EQ(list->TopIndex(), c.top) << c.key;
  }
  // At the end a further Down changes nothing and tells nothing.
  int before = clicks;
  headless::Key(*form, VK_DOWN);
  EXPECT_EQ(clicks, before);
  EXPECT_EQ(before, 8);
  // A character chooses the next line starting with it, round to the top.
  headless::Key(*form, VK_HOME);
  headless::Type(*form, "b");
  EXPECT_EQ(list->ItemIndex(), 1);
  headless::Type(*form, "B");
  EXPECT_EQ(list->ItemIndex(), 4);
  headless::Type(*form, "b");
  EXPECT_EQ(list->ItemIndex(), 1);
}

TEST_F(ListBoxTest, MouseChoosesDragsAndScrolls) {
  headless::Click(*form, 30, LineY(2));
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  // A drag carries the choice along.
  headless::MouseDown(*form, 30, LineY(0));
  headless::MouseMove(*form, 30, LineY(3), {ssLeft});
  headless::MouseUp(*form, 30, LineY(3));
  EXPECT_EQ(list->ItemIndex(), 3);
  // The wheel scrolls three lines a notch, within the list.
  headless::Wheel(*form, 30, LineY(1), -120);
  EXPECT_EQ(list->TopIndex(), 3);
  headless::Wheel(*form, 30, LineY(1), -120);
  EXPECT_EQ(list->TopIndex(), 5);
  EXPECT_EQ(list->ItemIndex(), 3);
  // A press on the scroll bar's track above the thumb goes back a page.
  headless::Click(*form, 10 + 150 - 2 - 8, 10 + 2 + 20);
  EXPECT_EQ(list->TopIndex(), 0);
  // Below the last line nothing is chosen.
  list->Items()->Clear();
  list->Items()->Add("solo");
  headless::Click(*form, 30, LineY(3));
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(ListBoxTest, ChosenLineIsHighlighted) {
  list->SetItemIndex(1);
  const TColor highlight = ColorToRGB(clHighlight), window = ColorToRGB(clWindow);
  EXPECT_EQ(headless::PixelAt(*form, 140, LineY(1)), highlight);
  EXPECT_EQ(headless::PixelAt(*form, 140, LineY(0)), window);
  // Items shrinking past the choice take the choice with them.
  list->Items()->Delete(1);
  list->Items()->Delete(0);
  EXPECT_EQ(list->ItemIndex(), 1);
  list->Items()->Clear();
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(headless::PixelAt(*form, 140, LineY(0)), window);
}

}  // namespace
}  // namespace vcl
