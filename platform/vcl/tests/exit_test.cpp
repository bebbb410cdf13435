// A program that ends with its windows still alive: the application, deleted
// at exit with its forms, menus, pop-ups and sockets, finds every registry
// they leave still there, and the process ends at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/vcl/combo_box.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/scktcomp.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

TMenuItem* NewItem(TComponent* owner, TMenuItem* parent, const char* caption) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// Runs in a child process; a hang at exit ends it by the alarm instead.
[[noreturn]] void ExitWithEverythingAlive() {
  alarm(20);
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->SetBounds(0, 0, 400, 300);
  auto* menu = new TMainMenu(main);
  TMenuItem* file = NewItem(main, menu->Items(), "&File");
  NewItem(main, file, "&Apri");
  TMenuItem* more = NewItem(main, file, "&Altro");
  for (const char* caption : {"&Uno", "&Due", "&Tre"}) NewItem(main, more, caption);
  main->SetMenu(menu);
  auto* context = new TPopupMenu(main);
  for (const char* caption : {"&Copia", "&Incolla"}) NewItem(main, context->Items(), caption);
  new TClientSocket(main);
  auto* timer = new TTimer(main);
  timer->SetInterval(10);
  main->Show();
  // A menu open from the bar and a list dropped down on a second form.
  headless::Click(*main, 12, menu->Bar()->Height() / 2);
  TForm* second = nullptr;
  Application->CreateForm(second);
  auto* combo = new TComboBox(second);
  combo->SetParent(second);
  for (const char* item : {"uno", "due"}) combo->Items()->Add(item);
  second->Show();
  combo->SetDroppedDown(true);
  context->Popup(50, 50);
  // A form of nobody's, and one whose pop-up menu is its own.
  (new TForm(nullptr))->Show();
  Application->ProcessMessages();
  std::exit(TPopupWindow::Newest() ? 0 : 3);
}

TEST(Exit, AProgramEndsWithMenusPopUpsAndFormsAlive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithEverythingAlive(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vcl
