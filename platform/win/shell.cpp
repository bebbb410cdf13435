// Starting programs, documents and addresses without a shell.
#include "platform/win/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/text/text.h"

extern char** environ;

namespace win {

std::vector<std::string> SplitParameters(std::string_view parameters) {
  std::vector<std::string> out;
  std::string current;
  bool inQuotes = false, started = false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    char c = parameters[i];
    if (c == '"') {
      if (inQuotes && i + 1 < parameters.size() && parameters[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        inQuotes = !inQuotes;
      }
      started = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (started) out.push_back(std::move(current));
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) out.push_back(std::move(current));
  return out;
}

bool SpawnDetached(const std::vector<std::string>& argv, std::function<void(int status)> onExit,
                   bool quietErrors) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (quietErrors) ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    if (onExit) onExit(-1);
    return false;
  }
  std::thread([pid, onExit = std::move(onExit)] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (onExit) onExit(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }).detach();
  return true;
}

bool ShellExecute(std::string_view file, std::string_view parameters,
                  std::function<void(int status)> onExit) {
  std::string os = qarntext::OsPath(file);
  if (os.empty()) {
    if (onExit) onExit(-1);
    return false;
  }
  struct stat st {};
  std::vector<std::string> argv;
  if (os.find('/') != std::string::npos && ::stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ::access(os.c_str(), X_OK) == 0) {
    argv.push_back(os);
    for (std::string& p : SplitParameters(parameters)) argv.push_back(qarntext::Cp1252ToUtf8(p));
  } else {
    // A web address stays as typed; anything else is a path.
    bool address = file.find("://") != std::string_view::npos || file.substr(0, 7) == "mailto:";
    // A name starting with '-' would read as an option of the opener.
    if (!address && os[0] == '-') os = "./" + os;
    argv = {"xdg-open", address ? qarntext::Cp1252ToUtf8(file) : os};
    // The opener's own diagnostics (every way it tried, by its script's
    // lines) are no message of this program: a caller told the outcome says
    // a failure in its own words.
    const bool quiet = static_cast<bool>(onExit);
    return SpawnDetached(argv, std::move(onExit), quiet);
  }
  return SpawnDetached(argv, std::move(onExit));
}

}  // namespace win
