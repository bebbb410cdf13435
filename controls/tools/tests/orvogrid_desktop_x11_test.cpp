// orvogrid as a person runs it, on a display of its own with a window
// manager: the keys typed once the window is up go to the rows of the table
// named on the command line (not to the list of tables), and closing saves
// what was typed.
#include <gtest/gtest.h>

#include <string>

#include "controls/tests/fixture.h"
#include "platform/vcl/tests/desktop_program.h"

namespace {

using qarntest::ArchiveFixture;
using qarntest::S;

class OrvogridOnADesktop : public ArchiveFixture {
 protected:
  vcl::xt::DesktopProgram program_;
};

TEST_F(OrvogridOnADesktop, TheKeysGoToTheRowsAndTheEditIsSavedOnClosing) {
  archive.SetConnected(false);
  ASSERT_TRUE(program_.Start(ORVOGRID_PROGRAM, {dir.Path("people.qrn"), "table=People"}, "Orvogrid - "));
  // From id on the first row: down to bruno, right to his name, type.
  for (const char* key : {"Down", "End", "Right", "End", "x", "Down"}) {
    program_.WaitIdle();
    program_.Key(key);
  }
  program_.WaitIdle();
  program_.Key("q", "Control_L");
  const int status = program_.WaitForEnd(15000);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  archive.SetConnected(true);
  ASSERT_TRUE(archive.Connected());
  EXPECT_EQ(S(archive.QueryStr("select name from People where id=2", "none", false)), "brunox");
  EXPECT_EQ(S(archive.QueryStr("select name from People where id=1", "none", false)), "anna");
}

}  // namespace
