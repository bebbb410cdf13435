// Every program with a window, started where there is no display to show it
// on: it says so and ends with a failure status, rather than waiting for
// input that can never come.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "framework/tests/web_site.h"
#include "platform/printer/tests/private_cups.h"
#include "platform/text/tests/fixture.h"
#include "platform/vcl/tests/one_language.h"

extern char** environ;

namespace qarnapp::test {
namespace {

struct Program {
  const char* path;
  std::vector<std::string> args;
};

struct Outcome {
  bool ended = false;
  int status = 0;
  std::string errors;
  std::string output;  // standard output
};

// Runs the program with DISPLAY as given (null: unset), no forced backend
// and no authority file of the user's; one that is still running after the
// limit is killed.
Outcome RunProgram(const Program& p, const char* display, const std::string& folder) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("QARN_BACKEND=", 0) != 0 &&
        v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XAUTHORITY=", 0) != 0)
      env.push_back(v);
  }
  if (display) env.push_back(std::string("DISPLAY=") + display);
  env.push_back("XDG_CONFIG_HOME=" + folder);
  // No cookie of the user's own is offered to any server.
  env.push_back("XAUTHORITY=" + folder + "/no-authority");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {p.path};
  args.insert(args.end(), p.args.begin(), p.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string errors = folder + "/errors.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = folder + "/output.txt";
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Outcome out;
  int spawned = posix_spawn(&pid, p.path, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return out;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(out.ended = waitpid(pid, &out.status, WNOHANG) == pid) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!out.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &out.status, 0);
  }
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  out.errors = read(errors);
  out.output = read(output);
  return out;
}

// An X server of the test's own that lets no program in: it takes a display
// number from the system (-displayfd), so no other server stands there while
// the test runs, and it admits only holders of a cookie that only its own
// authority file knows. A program told to use it finds no display that
// answers, as where none runs at all.
class ClosedDisplay {
 public:
  explicit ClosedDisplay(const std::string& folder) {
    const std::string authority = folder + "/server-authority";
    std::ofstream out(authority, std::ios::binary);
    // One entry of the authority file's form: family (local), address,
    // display number, scheme and cookie, each after its length in two bytes.
    auto field = [&out](const std::string& bytes) {
      out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xFF)) << bytes;
    };
    out.put(1).put(0);
    field("qarn");
    field("0");
    field("MIT-MAGIC-COOKIE-1");
    std::string cookie(16, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(cookie.data(), 16);
    field(cookie);
    out.close();
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-auth", authority.c_str(),
                          "-nolisten", "tcp",        nullptr};
    const bool started =
        posix_spawnp(&server_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
    close(fds[1]);
    std::string number;
    char c = 0;
    while (started && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!started) server_ = 0;
    if (!number.empty()) name_ = ":" + number;
  }
  ~ClosedDisplay() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  ClosedDisplay(const ClosedDisplay&) = delete;
  ClosedDisplay& operator=(const ClosedDisplay&) = delete;
  // ":N", empty when the server did not start.
  const std::string& Name() const { return name_; }

 private:
  pid_t server_ = 0;
  std::string name_;
};

// Each program speaks one language: the one of its own texts, which its
// window (and the window layer's buttons in it) speaks too. Without a
// display it says which case it met in that language, and so does its usage.
TEST(Programs, WithoutADisplayEachSaysSoInItsOwnLanguageAndFails) {
  qarnbase::test::TempDir dir{"qarn_no_display"};
  const std::string text = dir.Path("page.txt");
  std::ofstream(text) << "Una riga.\n";
  const std::vector<std::string> tooMany(8, "x");
  const struct {
    Program program;
    std::vector<std::string> wrong;  // arguments that get the usage; none: no usage
    bool italian;
  } programs[] = {
      {{QARN_PROGRAM_KESTRO, {}}, {}, true},
      {{QARN_PROGRAM_QARNDB, {dir.Path("shop.db")}}, tooMany, true},
      {{QARN_PROGRAM_QARNTREE, {dir.Path("tree.db"), "node"}}, tooMany, true},
      {{QARN_PROGRAM_ORVANTEFORM, {dir.Path("people.qrn"), "People"}}, {"x"}, false},
      {{QARN_PROGRAM_ORVOGRID, {dir.Path("people.qrn")}}, tooMany, false},
      {{QARN_PROGRAM_ORVANTESHEET, {dir.Path("people.qrn"), "1"}}, tooMany, false},
      {{QARN_PROGRAM_PAGINE, {"file=" + text}}, {"x"}, true},
      {{QARN_PROGRAM_GRAFICA, {}}, {"x"}, true},
      {{QARN_PROGRAM_DIAGRAMMA, {}}, {"--help"}, true},
      {{QARN_PROGRAM_CHESS, {}}, {"x"}, false},
  };
  // Unset, and naming a server that lets nobody in.
  const ClosedDisplay closed(dir.String());
  ASSERT_FALSE(closed.Name().empty()) << "no X server of the test's own";
  for (const auto& [p, wrong, italian] : programs) {
    for (const char* display : {static_cast<const char*>(nullptr), closed.Name().c_str()}) {
      SCOPED_TRACE(std::string(p.path) + " DISPLAY=" + (display ? display : "(unset)"));
      Outcome o = RunProgram(p, display, dir.String());
      ASSERT_TRUE(o.ended) << "still running, waiting for a display that never comes";
      EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) != 0) << "status " << o.status;
      // It says which of the two it met.
      EXPECT_NE(o.errors.find(italian ? "schermo" : "display"), std::string::npos) << o.errors;
      const std::string reason =
          !display ? (italian ? "DISPLAY non \xC3\xA8 impostata" : "DISPLAY is not set")
                   : "DISPLAY=" + closed.Name() + (italian ? " non nomina" : " names no display");
      EXPECT_NE(o.errors.find(reason), std::string::npos) << o.errors;
    }
    if (wrong.empty()) continue;
    SCOPED_TRACE(std::string(p.path) + " usage");
    Outcome o = RunProgram({p.path, wrong}, nullptr, dir.String());
    EXPECT_TRUE(o.ended && WIFEXITED(o.status) && WEXITSTATUS(o.status) == 2) << o.status;
    EXPECT_EQ(o.errors.rfind(italian ? "uso: " : "usage: ", 0), 0u) << o.errors;
  }
}

// A configuration that is no well-formed XML is told by the line where it
// breaks; a well-formed one without the module, by the module.
TEST(Programs, PagineSaysWhereItsConfigurationBreaks) {
  qarnbase::test::TempDir dir{"qarn_pagine_config"};
  const std::string text = dir.Path("page.txt");
  std::ofstream(text) << "Una riga.\n";
  std::ofstream(dir.Path("broken.xml")) << "<Config>\n  <Pagine>\n    <stile/>\n  </Pagin>\n</Config>\n";
  std::ofstream(dir.Path("other.xml")) << "<Config>\n  <Altro/>\n</Config>\n";
  Outcome o = RunProgram({QARN_PROGRAM_PAGINE, {"file=" + text, "config=" + dir.Path("broken.xml")}}, nullptr,
                         dir.String());
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status;
  EXPECT_NE(o.errors.find("broken.xml non \xC3\xA8 XML ben formato: si interrompe alla riga 4"),
            std::string::npos)
      << o.errors;
  o = RunProgram({QARN_PROGRAM_PAGINE, {"file=" + text, "config=" + dir.Path("other.xml")}}, nullptr,
                 dir.String());
  EXPECT_NE(o.errors.find("other.xml non contiene il modulo Pagine"), std::string::npos) << o.errors;
}

// The Italian programs' failures, on their terminal lines: the reasons of
// the system, the network and the print server come in Italian too, and no
// line names a function. (Their windows' messages are tested with the
// windows.)
TEST(Programs, FailuresSpeakTheProgramsLanguageAndNameNoFunction) {
  qarnbase::test::TempDir dir{"qarn_said"};
  const std::string text = dir.Path("page.txt");
  std::ofstream(text) << "Una riga.\n";
  std::ofstream(text + ".png") << "Una riga.\n";
  const std::string closed = "127.0.0.1:" + std::to_string(vcl::test::FreeLoopbackPort());
  qarnbase::test::ScopedEnv cups("CUPS_SERVER", closed), home("HOME", dir.String());
  WebSite site;
  const std::string setup = "MZ setup";
  site.Put("/setup.kestro.exe", setup);
  site.Put("/release/release.txt",
           "[Kestro]\r\n" + site.Address() + "/setup.kestro.exe\t" + std::string(32, '0') + "\r\n");
  const std::string site_arg = "-site=" + site.Address();
  const struct {
    Program program;
    std::string said;  // a part of what it says, in UTF-8
  } failures[] = {
      {{QARN_PROGRAM_PAGINE, {"file=" + text, "pdf=/proc/qarn/p.pdf"}},
       "pagine: Non riesco a creare il file PDF \"/proc/qarn/p.pdf\": file o cartella inesistente"},
      {{QARN_PROGRAM_GRAFICA, {"pdf=/proc/qarn/g.pdf"}}, "grafica: Non riesco a creare il file PDF"},
      {{QARN_PROGRAM_PAGINE, {"file=" + dir.Path("assente.txt")}},
       "pagine: non riesco a leggere " + dir.Path("assente.txt") + ": file o cartella inesistente"},
      // A folder given for the text: the system's reason, no library's words.
      {{QARN_PROGRAM_PAGINE, {"file=" + dir.String()}},
       "pagine: non riesco a leggere " + dir.String() + ": \xC3\xA8 una cartella"},
      // A picture that is none: the layer's reason, in the program's words.
      {{QARN_PROGRAM_GRAFICA, {"picture=" + text + ".png", "pdf=" + dir.Path("g.pdf")}},
       "grafica: L'immagine PNG non \xC3\xA8 valida"},
      {{QARN_PROGRAM_PAGINE, {"file=" + text, "emf=" + dir.Path("p"), "page=3"}},
       "pagine: la pagina 3 non c'\xC3\xA8, le pagine sono 1"},
      {{QARN_PROGRAM_PAGINE, {"file=" + text, "print=1"}},
       "pagine: Nessuna stampante disponibile: il server di stampa"},
      // The configuration's file, where it cannot be written: the system's
      // reason as the PDF's is said.
      {{QARN_PROGRAM_PAGINE, {"file=" + text, "saveconfig=" + dir.Path("manca/layout.xml")}},
       "pagine: non riesco a scrivere " + dir.Path("manca/layout.xml") + " (" + dir.Path("manca/layout.xml") +
           ": file o cartella inesistente)"},
      {{QARN_PROGRAM_PAGINE, {"file=" + text, "saveconfig=" + text + "/layout.xml"}},
       ": non \xC3\xA8 una cartella)"},
      {{QARN_PROGRAM_QARNWEB, {"download", "http://" + closed + "/x.dat", dir.Path("x.dat")}},
       "non riuscito: http://"},
      {{QARN_PROGRAM_QARNWEB, {site_arg, "download", "/assente.dat", dir.Path("x.dat")}},
       "/assente.dat: il server risponde 404 (non trovato)"},
      // The download worked; the file cannot be written, and the system says why.
      {{QARN_PROGRAM_QARNWEB, {site_arg, "download", "/setup.kestro.exe", dir.Path("manca/x.dat")}},
       "manca/x.dat: non riesco a scrivere il file: file o cartella inesistente"},
      // The download worked: the checksum is what is wrong, and it says so.
      {{QARN_PROGRAM_QARNWEB, {site_arg, "update", dir.String()}}, "setup.kestro.exe: checksum errato"},
  };
  std::vector<std::pair<Program, std::string>> cases;
  for (const auto& [p, said] : failures) cases.emplace_back(p, said);
  // A PDF that meets a full disk (where a disk can be mounted).
  qarntext::test::SmallDisk disk(64);
  if (disk.Ready()) {
    disk.Fill();
    cases.emplace_back(Program{QARN_PROGRAM_PAGINE, {"file=" + text, "pdf=" + disk.Path("p.pdf")}},
                       "pagine: Non riesco a scrivere il file PDF \"" + disk.Path("p.pdf") +
                           "\": spazio esaurito sul disco");
  }
  for (const auto& [p, said] : cases) {
    SCOPED_TRACE(std::string(p.path) + " " + p.args.back());
    Outcome o = RunProgram(p, nullptr, dir.String());
    ASSERT_TRUE(o.ended);
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status;
    const std::string all = o.output + o.errors;
    // The failure alone: no page listed as if written, nothing left under its name.
    EXPECT_EQ(o.output.find(" -> "), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("PDF "), std::string::npos) << o.output;
    if (disk.Ready()) EXPECT_FALSE(std::filesystem::exists(disk.Path("p.pdf")));
    EXPECT_NE(all.find(said), std::string::npos) << all;
    EXPECT_EQ(vcl::test::EnglishWordIn(all), "") << all;
    EXPECT_FALSE(vcl::test::NamesAFunction(all)) << all;
    EXPECT_EQ(all.find("Non riesco a scaricare il file"), std::string::npos) << all;
  }
  // A number mistyped is refused with what was typed, not read as 0; one
  // page is one "pagina".
  {
    Outcome o = RunProgram({QARN_PROGRAM_PAGINE, {"file=" + text, "first=uno", "pdf=" + dir.Path("n.pdf")}},
                           nullptr, dir.String());
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 2) << o.status;
    EXPECT_NE(o.errors.find("pagine: first=uno non \xC3\xA8 un numero intero"), std::string::npos)
        << o.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("n.pdf")));
    o = RunProgram({QARN_PROGRAM_PAGINE, {"file=" + text, "pdf=" + dir.Path("n.pdf")}}, nullptr,
                   dir.String());
    EXPECT_NE(o.output.find("\n1 pagina nel PDF"), std::string::npos) << o.output;
  }
  // A release list the site does not have is said once, not by each step
  // that met it.
  {
    WebSite empty;
    Outcome o = RunProgram({QARN_PROGRAM_QARNWEB, {"-site=" + empty.Address(), "update", dir.String()}},
                           nullptr, dir.String());
    EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 1) << o.status;
    const std::string all = o.output + o.errors;
    // Counted by the reason's words: the site's port may hold "404" too.
    const std::string reason = "risponde 404";
    size_t said = 0;
    for (size_t at = all.find(reason); at != std::string::npos; at = all.find(reason, at + 1)) ++said;
    EXPECT_EQ(said, 1u) << all;
  }
  // A good update says where the file lies, in a line without a caption.
  site.Put("/release/release.txt", "[Kestro]\r\n" + site.Address() + "/setup.kestro.exe\t" +
                                       qarnbase::test::S(qarnbase::test::C(setup).MD5()) + "\r\n");
  Outcome o = RunProgram({QARN_PROGRAM_QARNWEB, {site_arg, "update", dir.String()}}, nullptr, dir.String());
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status;
  EXPECT_NE(o.output.find("\nIl download del file \n\n" + dir.String() + "/setup.kestro.exe"),
            std::string::npos)
      << o.output;
  EXPECT_EQ(o.output.find("[]"), std::string::npos) << o.output;
  EXPECT_EQ(o.output.substr(o.output.size() - 6), "fatto\n") << o.output;
  EXPECT_EQ(vcl::test::EnglishWordIn(o.output), "") << o.output;
}

}  // namespace
}  // namespace qarnapp::test
