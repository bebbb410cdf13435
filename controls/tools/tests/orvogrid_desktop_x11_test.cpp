// orvogrid as a person runs it, on a display of its own with a window
// manager: the keys typed once the window is up go to the rows of the table
// named on the command line (not to the list of tables), closing saves what
// was typed, and no other program edits the archive meanwhile.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <thread>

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
  // A second program on the archive meanwhile is refused and told which one
  // holds it, on its standard error and in a box on the desktop, which Esc
  // answers: its save would have replaced orvogrid's. (Bounded, so that a
  // box that never comes cannot hold the test.)
  vcl::xt::PrivateDisplay& screen = program_.Screen();
  const std::string command = "DISPLAY=" + screen.Name() + " timeout 60 '" + ORVANTEFORM_PROGRAM + "' '" +
                              dir.Path("people.qrn") + "' People 2>&1";
  FILE* second = ::popen(command.c_str(), "r");
  ASSERT_NE(second, nullptr);
  std::string said;
  std::thread reader([&] {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, second)) said.append(buffer, n);
  });
  unsigned long box = 0;
  const bool shown = screen.WaitFor([&] { return (box = screen.FindWindow("orvanteform")) != 0; }, 30000);
  if (shown && screen.WaitFor([&] { return screen.FocusWindow() == box; }, 10000)) screen.Key("Escape");
  reader.join();
  const int refused = ::pclose(second);
  EXPECT_TRUE(shown) << "no box said why orvanteform was refused";
  EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 1) << refused;
  EXPECT_NE(said.find("people.qrn is open in orvogrid (process " + std::to_string(program_.Pid()) + ")"),
            std::string::npos)
      << said;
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
