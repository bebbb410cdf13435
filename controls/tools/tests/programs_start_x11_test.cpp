// The data programs started in the ways a person starts a program: through
// the dynamic loader (as on a mount that allows no execution), through a
// link of another name, and with a file capability, run by another user.
// Each runs once, as it was started: it shows its window or its usage, and
// keeps the name and the loader it was given.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/tests/private_display.h"

extern char** environ;

namespace {

constexpr const char* kLoader = "/lib64/ld-linux-x86-64.so.2";

struct DataProgram {
  const char* path;
  const char* name;
  std::vector<std::string> args;  // relative to the test's folder where a file is named
  const char* title;              // part of its first window's title
  const char* usage;              // how its usage begins, in its language
};

std::vector<DataProgram> Programs() {
  // A new archive is told in a box titled by the program; the SQLite
  // programs show their window on the file the test made.
  return {
      {QARN_PROGRAM_ORVOGRID, "orvogrid", {"new.qrn"}, "orvogrid", "usage: orvogrid"},
      {QARN_PROGRAM_ORVANTEFORM,
       "orvanteform",
       {"new.qrn", "People", "name"},
       "orvanteform",
       "usage: orvanteform"},
      {QARN_PROGRAM_QARNDB, "qarndb", {"items.db"}, "items.db", "uso: qarndb"},
      {QARN_PROGRAM_QARNTREE, "qarntree", {"items.db", "node"}, "items.db", "uso: qarntree"},
  };
}

std::string Comm(pid_t pid) {
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
  return name;
}

class ProgramStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen_.Ok()) << screen_.Error();
    const std::string db = dir_.Path("items.db");
    const std::string make =
        "python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
        "c.executescript('create table node(id integer primary key, name text, parent "
        "integer, ord integer); insert into node values (1, \\'A\\', 0, 1);'); "
        "c.commit()\" '" +
        db + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }
  // Runs program with args on the display and expects it to end at once
  // with status 1, having said said.
  void EndsSaying(const std::string& program, const std::vector<std::string>& args, const char* said) {
    std::string command = "DISPLAY=" + screen_.Name() + " timeout -s KILL 60 '" + program + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    SCOPED_TRACE(command);
    const std::string out = dir_.Path("said.txt");
    const int status = std::system((command + " > '" + out + "' 2>&1").c_str());
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(text.str().find(said), std::string::npos) << text.str();
  }
  // Starts the command on the display, waits for a window whose title
  // holds titlePart, and returns the process's name then (empty when no
  // window came or the process ended first).
  std::string WindowShownBy(const std::string& command, const std::vector<std::string>& args,
                            const std::string& titlePart) {
    const pid_t pid = screen_.StartProgram(command, args);
    if (pid <= 0) return "";
    int status = 0;
    bool ended = false;
    const bool shown = screen_.WaitFor(
        [&] {
          ended = ended || waitpid(pid, &status, WNOHANG) == pid;
          return ended || screen_.FindWindow(titlePart) != 0;
        },
        30000);
    const std::string name = shown && !ended ? Comm(pid) : "";
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return name;
  }
  std::vector<std::string> Args(const DataProgram& p) {
    std::vector<std::string> out;
    for (const std::string& a : p.args) out.push_back(a.find('.') != std::string::npos ? dir_.Path(a) : a);
    return out;
  }

  qarnbase::test::TempDir dir_{"qarn_program_starts"};
  vcl::xt::PrivateDisplay screen_;
};

TEST_F(ProgramStarts, ThroughTheLoaderEachShowsItsWindow) {
  for (const DataProgram& p : Programs()) {
    SCOPED_TRACE(p.name);
    std::vector<std::string> args = Args(p);
    args.insert(args.begin(), p.path);
    // The loader runs the program in its own process, under its own name.
    EXPECT_EQ(WindowShownBy(kLoader, args, p.title), "ld-linux-x86-64");
    std::filesystem::remove(dir_.Path("new.qrn"));
  }
}

TEST_F(ProgramStarts, ThroughALinkEachKeepsTheLinksName) {
  for (const DataProgram& p : Programs()) {
    SCOPED_TRACE(p.name);
    const std::string link = dir_.Path(std::string("my") + p.name);
    std::filesystem::create_symlink(p.path, link);
    EXPECT_EQ(WindowShownBy(link, Args(p), p.title), (std::string("my") + p.name).substr(0, 15));
    std::filesystem::remove(dir_.Path("new.qrn"));
  }
}

// Run by another user, a program with a file capability is in the loader's
// secure mode: the environment it is given is trimmed, and it must run as
// it is, once.
TEST_F(ProgramStarts, WithAFileCapabilityRunByAnotherUserEachShowsItsUsageOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "setting a file capability and running as another user needs root";
  if (std::system("command -v setcap >/dev/null && command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "setcap (libcap2-bin) or setpriv (util-linux) is not installed";
  // A folder another user may enter, with copies of the programs that carry
  // the capability (the built ones stay as they are).
  const std::string folder = dir_.Path("capable");
  std::filesystem::create_directory(folder);
  for (const std::string& f : {dir_.String(), folder})
    std::filesystem::permissions(f, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                        std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_read |
                                        std::filesystem::perms::others_exec);
  for (const DataProgram& p : Programs()) {
    SCOPED_TRACE(p.name);
    const std::string copy = folder + "/" + p.name;
    std::filesystem::copy_file(p.path, copy);
    const std::string setcap = "setcap cap_net_bind_service+ep '" + copy + "' 2>/dev/null";
    if (std::system(setcap.c_str()) != 0) GTEST_SKIP() << "this file system takes no file capability";
    // Bounded: a program that starts itself again and again never ends.
    const std::string out = folder + "/said.txt";
    const std::string command =
        "cd / && timeout -s KILL 60 setpriv --reuid=65534 --regid=65534 --clear-groups '" + copy + "' > '" +
        out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::stringstream said;
    said << std::ifstream(out).rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << "\n" << said.str();
    EXPECT_NE(said.str().find(p.usage), std::string::npos) << said.str();
  }
}

// qarntree refuses a field its table lacks at once, as it refuses a table
// the file lacks, in its own language: it never opens an empty tree.
TEST_F(ProgramStarts, QarntreeRefusesAMissingFieldAtOnceAsAMissingTable) {
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"nodo"}, "qarntree: la tabella nodo non esiste"},
      {{"node", "id", "nome"}, "qarntree: Il campo 'nome' non esiste"},
      {{"node", "id", "name", "padre"}, "qarntree: Il campo 'padre' non esiste"},
      {{"node", "id", "name", "parent", "ordine"}, "qarntree: Il campo 'ordine' non esiste"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {dir_.Path("items.db")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EndsSaying(QARN_PROGRAM_QARNTREE, args, c.said);
  }
}

// qarndb speaks Italian, as qarntree does: the reasons of the database it
// passes on (a file that is not a database, a table it lacks, a full disk)
// come through the one table of reasons in the program's language.
TEST_F(ProgramStarts, QarndbSaysWhyInItalian) {
  {
    std::ofstream text(dir_.Path("notes.db"));
    text << "not a database, only text that is long enough to be read as a header of one\n";
  }
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{dir_.Path("notes.db")}, "qarndb: il file non \xC3\xA8 un database"},
      {{dir_.Path("items.db"), "select * from nodo"}, "qarndb: la tabella nodo non esiste"},
  };
  for (const auto& c : cases) EndsSaying(QARN_PROGRAM_QARNDB, c.args, c.said);
}

}  // namespace
