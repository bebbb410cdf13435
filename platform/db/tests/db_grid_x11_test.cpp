// A grid over a SQLite file in a real window under xvfb-run, typed into with
// XTest while the program's loop waits for input, as a user meets it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/dbgrids.h"
#include "platform/db/sqlite_query.h"
#include "platform/text/tests/fixture.h"
#include "platform/vcl/screen_capture.h"
#include "platform/vcl/tests/x11_support.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Presses and releases each key (a key symbol's name) on a connection of its
// own, a little apart.
void TypeFromAnotherClient(const std::vector<std::string>& keys);

class DbGridX11Test : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    if (IsSkipped()) return;
    path = dir.Path("shop.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE customer (id INTEGER PRIMARY KEY, name TEXT, since DATE);"
                     "INSERT INTO customer VALUES (1, 'Anna', '2020-01-02'), (2, 'Bruno', '2021-03-04');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    // What the program shows, as qarndb sets it up: the box of the
    // application, not the fixture's failure.
    Application->OnException = nullptr;
    ScriptedDialogs().Clear();
    query.SetDatabaseName(AnsiString(path));
    query.SQL()->SetText("select * from customer order by id");
    query.Open();
    form = NewForm(40, 40, 400, 200, clBtnFace);
    auto* source = new TDataSource(form);
    source->SetDataSet(&query);
    grid = new TDBGrid(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetDataSource(source);
    ShowAndSettle(form);
    xt::Focus(display, x11::WindowOf(*form));
    Settle();
  }
  void TearDown() override {
    for (TForm* f : forms) delete f;
    forms.clear();
    query.Close();
    X11Fixture::TearDown();
  }
  // The keys come from another client of the server (a keyboard, to the
  // program) while the loop sits waiting for input, as a program's loop does
  // between a user's keys.
  void KeysWhileWaiting(std::initializer_list<const char*> keys) {
    std::atomic<bool> done{false};
    std::thread user([&] {
      TypeFromAnotherClient(std::vector<std::string>(keys.begin(), keys.end()));
      done = true;
      Application->Post([] {});
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < end) Application->HandleMessage();
    user.join();
    Settle();
  }
  std::string Since(int id) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("select since from customer where id = " + std::to_string(id)).c_str(), -1, &s,
                       nullptr);
    std::string out =
        sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  qarntext::test::TempDir dir{"qarn_dbgrid_x11"};
  std::string path;
  TSQLiteQuery query{nullptr};
  TForm* form = nullptr;
  TDBGrid* grid = nullptr;
};

TEST_F(DbGridX11Test, ADateThatIsNoneIsSaidAndTheEditStaysOpen) {
  TRect window = WindowScreenRect(*form);
  TRect cell = grid->CellRect(3, 1);  // Anna's since
  ClickAt(window.Left + (cell.Left + cell.Right) / 2, window.Top + (cell.Top + cell.Bottom) / 2);
  Settle();
  struct Case {
    std::initializer_list<const char*> typed;
    const char* leave;
    const char* message;
  };
  const Case cases[] = {
      {{"9", "9", "slash", "9", "9", "slash", "2", "0", "2", "0"},
       "Up",
       "'99/99/2020' non \xE8 una data valida."},
      {{"i", "e", "r", "i"}, "Return", "'ieri' non \xE8 una data valida."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScriptedDialogs().Clear();
    KeysWhileWaiting({"F2"});  // the editor, its text chosen
    KeysWhileWaiting(c.typed);
    AnsiString typed = grid->InplaceEditor()->Text();
    KeysWhileWaiting({c.leave});
    ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
    EXPECT_EQ(ScriptedDialogs().asked[0].text, c.message);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->Text(), typed);
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(Since(1), "2020-01-02");
    KeysWhileWaiting({"Escape"});
  }
}

}  // namespace
}  // namespace vcl

#include "platform/vcl/tests/x11_support_impl.h"

namespace vcl {
namespace {

void TypeFromAnotherClient(const std::vector<std::string>& keys) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  for (const std::string& k : keys) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(k.c_str()));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XCloseDisplay(d);
}

}  // namespace
}  // namespace vcl
