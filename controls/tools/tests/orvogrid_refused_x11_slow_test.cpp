// orvogrid on 10,000 rows, a value its id cell refuses followed by rows
// added and deleted, typed as a person types on a desktop of its own (each
// key once the last one's work is done): the window stays usable and
// closing never hangs on the refused value. Slow: some 80 keys, each waited
// for.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "platform/vcl/tests/desktop_program.h"

namespace {

using Picture = vcl::xt::PrivateDisplay::Picture;

// Bands of text in the columns [left, right) of a picture below `top`: runs
// of pixel rows that hold a dark pixel there. A grid that shows its rows has
// one per row; a grid left blank has none.
int TextBands(const Picture& p, int left, int right, int top) {
  int bands = 0;
  bool inBand = false;
  for (int y = top; y < p.height; ++y) {
    bool dark = false;
    for (int x = left; x < right && x < p.width && !dark; ++x) {
      const unsigned c = p.At(x, y);
      dark = ((c >> 16) & 0xFF) < 90 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
    }
    if (dark && !inBand) ++bands;
    inBand = dark;
  }
  return bands;
}

std::string Text(const qarnbase::clsString& s) { return std::string(s.c_str(), s.Length()); }

// People (id, Name, Qty) of n rows, Name "Name" + id.
void MakeArchive(const qarnbase::test::TempDir& dir, const char* file, int n) {
  TOrvanteArchive archive(nullptr);
  archive.SetArchive(vcl::AnsiString(dir.LibPath(file).c_str()));
  archive.SetBlobFolder(vcl::AnsiString(dir.LibPath("").c_str()));
  archive.Engine()->SetLogFolder(qarnbase::clsString(dir.String().c_str()));
  archive.SetConnected(true);
  ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "People", "id,Name,Qty", "LTL")));
  orvante::clsRowSet* table = archive.Engine()->FindRowSet("People");
  for (int i = 0; i < n; ++i) {
    orvante::clsRowData* row = table->NewRow();
    row->SetField(0, i, 0);
    row->SetField(1, qarnbase::clsString(("Name" + std::to_string(i)).c_str()), 0);
    row->SetField(2, i % 100, 0);
  }
  ASSERT_TRUE(archive.Save(false));
}

// The keys: Next; 4x (Down, Home, Right, F2, End, X, Return), which leaves
// "27X" refused in an id; 4x (Alt+Insert, "Newrow", Return, Up, Alt+Delete,
// Shift+Tab, Return). Then the grid and its description still show their
// rows, no box is left up, Ctrl+Q asks once whether to close without the
// refused value and Yes closes, and the file holds every row as it was.
TEST(OrvogridRefusedValue, AddsAndDeletesAfterItKeepTheWindowPaintedAndClosingFree) {
  qarnbase::test::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeArchive(dir, "rows.qrn", 10000));
  vcl::xt::DesktopProgram program;
  ASSERT_TRUE(program.Start(ORVOGRID_PROGRAM, {dir.Path("rows.qrn"), "table=People"}, "Orvogrid - "));
  vcl::xt::PrivateDisplay& screen = program.Screen();
  auto key = [&](const char* k, const char* modifier = nullptr) {
    program.WaitIdle();
    program.Key(k, modifier);
  };
  key("Next");
  for (int i = 0; i < 4; ++i) {
    for (const char* k : {"Down", "Home", "Right", "F2", "End"}) key(k);
    key("x", "Shift_L");
    key("Return");
  }
  for (int i = 0; i < 4; ++i) {
    key("Insert", "Alt_L");
    key("n", "Shift_L");
    for (const char* k : {"e", "w", "r", "o", "w", "Return", "Up"}) key(k);
    key("Delete", "Alt_L");
    key("Tab", "Shift_L");
    key("Return");
  }
  program.WaitIdle();
  EXPECT_EQ(screen.Stacking().size(), 1u) << "a box is left up";
  // The form is 960 wide: the table list, the grid from x 160, the
  // description from x 660 with its values from x 760.
  const Picture shown = screen.Grab(program.Window());
  ASSERT_GT(shown.width, 0);
  EXPECT_GE(TextBands(shown, 170, 640, 40), 20) << "the grid is blank";
  EXPECT_GE(TextBands(shown, 762, 940, 40), 10) << "the description's values are blank";

  program.Key("q", "Control_L");
  unsigned long box = 0;
  const bool asked = screen.WaitFor(
      [&] {
        box = screen.FocusWindow();
        return box != 0 && box != program.Window() && screen.Title(box) == "Orvogrid";
      },
      20000);
  EXPECT_TRUE(asked) << "closing did not ask about the refused value";
  if (asked) {
    program.WaitIdle();
    program.Key("Tab", "Shift_L");  // from No, the default, to Yes
    program.Key("Return");
  }
  const int status = program.WaitForEnd(30000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  TOrvanteArchive archive(nullptr);
  archive.SetArchive(vcl::AnsiString(dir.LibPath("rows.qrn").c_str()));
  archive.SetConnected(true);
  ASSERT_TRUE(archive.Connected());
  const orvante::clsRowSet* table = archive.Engine()->FindRowSet("People");
  ASSERT_NE(table, nullptr);
  int rows = 0, changed = 0;
  for (int r = 0; r < table->GetRowCount(); ++r) {
    if (table->GetDeleted(r)) continue;
    ++rows;
    changed += Text(table->GetTextField("Name", r)) != "Name" + Text(table->GetTextField("id", r));
  }
  EXPECT_EQ(rows, 10000);
  EXPECT_EQ(changed, 0) << "rows whose id no longer matches their name";
}

}  // namespace
