// orvante-server: serves an archive to remote clients from a settings file,
// adds login users to an archive, and runs one statement on a server as a
// client would.
//
//   orvante-server [--settings FILE] [--section NAME]
//   orvante-server --add-user NAME [--settings FILE] [--section NAME]
//   orvante-server --connect HOST:PORT --user NAME "select ..."
//   orvante-server --connect HOST:PORT --user NAME --file statements.sql
//
// Passwords are read from the terminal (without echo), from standard input
// or from a file, never from the command line, where other users could see
// them.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "QarnOrvante/archive/component/login_users.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "remote/client_statements.h"
#include "remote/orvante_client.h"
#include "platform/text/text.h"
#include "remote/orvo_vornel.h"

namespace {

using qarnbase::clsString;
using qsockets::TOrvoVornel;

std::atomic<bool> stopping{false};
// The server being served, whose running statement a stop ends at once:
// until it does, the statement holds the lock that the stop, and the tick
// the main loop may be waiting in, need.
qsockets::TOrvanteServer* served = nullptr;

void OnSignal(int) {
  stopping = true;
  if (served) served->StopStatements();
}

const char kUsage[] =
    "usage:\n"
    "  orvante-server [--settings FILE] [--section NAME]\n"
    "      serves the archive the settings name (default settings: %s)\n"
    "  orvante-server --add-user NAME [--settings FILE] [--section NAME]\n"
    "      lets NAME log in to that archive (asks for the password)\n"
    "  orvante-server --connect HOST:PORT --user NAME [--password-file FILE]\n"
    "                 STATEMENT[;STATEMENT...] | --file FILE\n"
    "      logs in to a server and runs each statement in turn, printing the\n"
    "      rows of each select and how many rows each update and delete\n"
    "      changed. --file reads the statements from FILE (\"-\":\n"
    "      standard input). The password is the first line of --password-file,\n"
    "      else it is asked on the terminal, else read from standard input\n"
    "      (when the statements do not come from there)\n";

// The most bytes of statements the client reads from a file: more than the
// largest request could carry is refused before it is read whole.
constexpr long long kMaxStatementBytes = 0x2000000;

// Reads a line from in without echo when it is a terminal.
std::string ReadLineQuietly(int in, FILE* prompt, const char* text) {
  termios saved{};
  const bool terminal = ::isatty(in) && ::tcgetattr(in, &saved) == 0;
  if (terminal) {
    std::fprintf(prompt, "%s", text);
    std::fflush(prompt);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(in, TCSANOW, &quiet);
  }
  std::string line;
  char c;
  while (::read(in, &c, 1) == 1 && c != '\n') line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (terminal) {
    ::tcsetattr(in, TCSANOW, &saved);
    std::fprintf(prompt, "\n");
  }
  return line;
}

// A line from the terminal without echo, or from standard input.
std::string ReadPassword(const char* prompt) { return ReadLineQuietly(STDIN_FILENO, stderr, prompt); }

// The whole of a file ("-": standard input) into text, at most
// kMaxStatementBytes; false with the reason in why.
bool ReadStatements(const std::string& path, std::string& text, std::string& why) {
  FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!in) {
    why = "the statements file " + path + " cannot be read: " + std::strerror(errno);
    return false;
  }
  text.clear();
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
    if (static_cast<long long>(text.size() + got) > kMaxStatementBytes) {
      why = "the statements take more than " + std::to_string(kMaxStatementBytes >> 20) +
            " MB, the most the client sends";
      if (in != stdin) std::fclose(in);
      return false;
    }
    text.append(block, got);
  }
  const bool failed = std::ferror(in);
  if (in != stdin) std::fclose(in);
  if (failed) why = "the statements could not be read whole from " + path;
  return !failed;
}

// The password of a --connect: the first line of passwordFile when given;
// else asked on the terminal, or read from standard input unless the
// statements come from there. False with the reason in why.
bool ConnectPassword(const std::string& passwordFile, bool stdinTaken, std::string& password,
                     std::string& why) {
  if (!passwordFile.empty()) {
    const int in = ::open(passwordFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      why = "the password file " + passwordFile + " cannot be read: " + std::strerror(errno);
      return false;
    }
    password = ReadLineQuietly(in, stderr, "");
    ::close(in);
    return true;
  }
  if (!stdinTaken) {
    password = ReadPassword("password: ");
    return true;
  }
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) {
    why =
        "the statements come from standard input and there is no terminal to ask the password on: "
        "give --password-file";
    return false;
  }
  FILE* prompt = ::fdopen(::dup(tty), "w");
  password = ReadLineQuietly(tty, prompt ? prompt : stderr, "password: ");
  if (prompt) std::fclose(prompt);
  ::close(tty);
  return true;
}

int Serve(TOrvoVornel& server) {
  server.Start();
  TOrvanteArchive* archive = server.GetOrvanteArchive();
  if (!archive || !archive->Connected()) {
    // The reason is on the console already.
    std::fprintf(stderr, "orvante-server: not started (settings: %s, section \"%s\")\n",
                 server.IniFile().c_str(), server.IniSection().c_str());
    return 1;
  }
  server.SetConnected(true);
  if (!server.Connected()) {
    std::fprintf(stderr, "orvante-server: cannot listen on %s:%d\n",
                 server.Host().IsEmpty() ? "127.0.0.1" : server.Host().c_str(), server.Port());
    return 1;
  }
  std::printf("orvante-server: serving %s on %s:%d (not encrypted); Ctrl+C stops\n",
              archive->Archive().c_str(), server.Host().IsEmpty() ? "127.0.0.1" : server.Host().c_str(),
              server.ListeningPort());
  std::fflush(stdout);
  served = &server;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // A parent may have blocked them for its children.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  for (;;) {
    while (!stopping) {
      ::sleep(1);  // a signal ends the sleep at once
      if (!stopping) server.Tick();
    }
    if (server.Stop()) break;
    if (!server.KeptAs().empty()) {
      std::fprintf(stderr,
                   "orvante-server: stopped, the archive was NOT saved; its file is as it was, and what "
                   "the server held is in %s\n",
                   server.KeptAs().c_str());
      return 1;
    }
    // Nothing could be written: the acknowledged writes are only here.
    if (!server.Connected()) {
      std::fprintf(stderr, "orvante-server: stopped, the archive was NOT saved and cannot be served again\n");
      return 1;
    }
    std::fprintf(stderr, "orvante-server: NOT stopped: the archive cannot be saved; serving on %s:%d again\n",
                 server.Host().IsEmpty() ? "127.0.0.1" : server.Host().c_str(), server.ListeningPort());
    stopping = false;
  }
  std::printf("orvante-server: stopped, archive saved\n");
  return 0;
}

// Whether the terminal speaks UTF-8: the archive keeps 8-bit text, and a
// name or a password typed there reaches it converted, as --connect sends
// them.
bool TerminalIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
}

// Why the terminal's text cannot reach the archive as typed (a character
// Windows-1252 cannot hold), or empty; the archive's form in archived.
std::string ToArchive(const std::string& typed, bool utf8, const char* what, std::string& archived) {
  archived = typed;
  if (!utf8) return std::string();
  if (const std::string_view lost = qarntext::FirstNotInCp1252(typed); !lost.empty())
    return std::string(what) + " holds \"" + std::string(lost) +
           "\", a character the archive's text (Windows-1252) cannot hold";
  archived = qarntext::Utf8ToCp1252(typed);
  return std::string();
}

int AddUser(TOrvoVornel& server, const std::string& typedUser) {
  // A name that no login could carry is refused before the archive opens.
  const bool utf8 = TerminalIsUtf8();
  std::string user, why = ToArchive(typedUser, utf8, "the user name", user);
  if (why.empty()) why = orvante::LoginNameFault(clsString(user.c_str()));
  if (!why.empty()) {
    std::fprintf(stderr, "orvante-server: %s: no user added\n", why.c_str());
    return 2;
  }
  server.Start();
  TOrvanteArchive* archive = server.GetOrvanteArchive();
  if (!archive || !archive->Connected()) {
    std::fprintf(stderr, "orvante-server: the archive cannot be opened\n");
    return 1;
  }
  std::string password;
  why = ToArchive(ReadPassword("password: "), utf8, "the password", password);
  if (why.empty() && password.empty()) why = "the password is empty";
  if (!why.empty()) {
    std::fprintf(stderr, "orvante-server: %s: no user added\n", why.c_str());
    return 2;
  }
  if (!archive->SetLoginPassword(clsString(user.c_str()), clsString(password.c_str()))) {
    std::fprintf(stderr, "orvante-server: the user cannot be stored\n");
    return 1;
  }
  if (!archive->Save(false)) {
    std::fprintf(stderr, "orvante-server: the user cannot be stored: %s\n",
                 archive->Engine() ? archive->Engine()->GetSaveFailure().c_str() : "the save failed");
    return 1;
  }
  archive->SetConnected(false);
  std::printf("orvante-server: %s may log in\n", typedUser.c_str());
  return 0;
}

int Query(const std::string& address, const std::string& user, const std::string& line,
          const std::string& passwordFile, bool stdinTaken) {
  // The archive keeps 8-bit text; the terminal may speak UTF-8.
  const bool utf8 = TerminalIsUtf8();
  auto toArchive = [&](const std::string& text) { return utf8 ? qarntext::Utf8ToCp1252(text) : text; };
  std::vector<int> firstLines;
  const std::vector<std::string> statements = qsockets::SplitStatements(line, &firstLines);
  if (statements.empty()) {
    std::fprintf(stderr, "orvante-server: no statement to run\n");
    return 2;
  }
  std::string password, why;
  if (!ConnectPassword(passwordFile, stdinTaken, password, why)) {
    std::fprintf(stderr, "orvante-server: %s\n", why.c_str());
    return 2;
  }
  qsockets::TQarnTcpClient tcp(nullptr);
  qsockets::TOrvanteClient client(nullptr);
  bool loggedIn = false;
  try {
    loggedIn = client.ImpostaClient(&tcp, clsString(address.c_str()), clsString(toArchive(user).c_str()),
                                    clsString(toArchive(password).c_str()));
  } catch (const std::exception&) {
    loggedIn = false;
  }
  if (!loggedIn) {
    if (tcp.Connected())
      std::fprintf(stderr, "orvante-server: the server at %s refused the login (wrong user or password)\n",
                   address.c_str());
    else
      std::fprintf(stderr, "orvante-server: no connection to %s (is a server running there?)\n",
                   address.c_str());
    return 1;
  }
  // Each statement in turn; the first that fails or is refused ends the
  // line, with its reason.
  qsockets::clsStatementOutput output;
  output.Utf8 = utf8;
  return qsockets::RunStatements(client, statements, output, firstLines);
}

}  // namespace

int main(int argc, char** argv) {
  std::string settings = TOrvoVornel::DefaultIniFile(), section, addUser, connect, user, statement,
              statementsFile, passwordFile;
  // --add-user with an empty name still asks to add a user, never to serve.
  bool addingUser = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--settings") {
      settings = next();
    } else if (arg == "--section") {
      section = next();
    } else if (arg == "--add-user" && i + 1 < argc) {
      addingUser = true;
      addUser = next();
    } else if (arg == "--connect") {
      connect = next();
    } else if (arg == "--user") {
      user = next();
    } else if (arg == "--file" && i + 1 < argc) {
      statementsFile = next();
    } else if (arg == "--password-file" && i + 1 < argc) {
      passwordFile = next();
    } else if (arg[0] != '-' && !connect.empty()) {
      statement = arg;
    } else {
      std::fprintf(stderr, kUsage, TOrvoVornel::DefaultIniFile().c_str());
      return arg == "--help" ? 0 : 2;
    }
  }
  if (!connect.empty()) {
    // The server sets its own allocator as it starts serving.
    qsockets::KeepBatchMemory();
    if (statement.empty() == statementsFile.empty()) {
      std::fprintf(stderr, kUsage, TOrvoVornel::DefaultIniFile().c_str());
      return 2;
    }
    if (!statementsFile.empty()) {
      std::string why;
      if (!ReadStatements(statementsFile, statement, why)) {
        std::fprintf(stderr, "orvante-server: %s\n", why.c_str());
        return 2;
      }
    }
    return Query(connect, user, statement, passwordFile, statementsFile == "-");
  }
  TOrvoVornel server(nullptr);
  // The settings are read from an absolute path; a relative one names a
  // file below the current folder.
  if (!settings.empty() && settings[0] != '/')
    settings = (std::filesystem::current_path() / settings).string();
  server.SetIniFile(settings);
  server.SetIniSection(section.c_str());
  return addingUser ? AddUser(server, addUser) : Serve(server);
}
