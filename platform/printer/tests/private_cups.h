// A print server of the test's own: cupsd from Debian's cups-daemon,
// started in a private folder and listening on a free loopback port, with
// one queue whose backend writes every job into a file of that folder. It
// never touches the machine's CUPS: the client library is pointed at it
// through CUPS_SERVER for the fixture's lifetime.
#pragma once

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/text/tests/fixture.h"

extern char** environ;

namespace vcl::test {

// A port nobody listens on now.
inline int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

inline bool Accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// Points libcups at a server for one scope.
class ScopedCupsServer {
 public:
  explicit ScopedCupsServer(const std::string& server) : env_("CUPS_SERVER", server) {
    cupsSetServer(nullptr);
  }
  ~ScopedCupsServer() { cupsSetServer(nullptr); }

 private:
  qarntext::test::ScopedEnv env_;
};

class PrivateCups {
 public:
  // queueOptions: lines "Option name value" of the queue's defaults.
  explicit PrivateCups(const std::string& queueOptions = "")
      : dir_("qarn_cups"), port_(FreeLoopbackPort()), home_("HOME", dir_.String()) {
    namespace fs = std::filesystem;
    std::string d = dir_.String();
    for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log", "out", "bin/backend"})
      fs::create_directories(d + "/" + sub);
    fs::permissions(d + "/out", fs::perms::all);
    fs::permissions(d + "/tmp", fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory_symlink("/usr/lib/cups/daemon", d + "/bin/daemon");
    Write("bin/backend/qarnfile",
          "#!/bin/sh\n"
          "# Writes each job into the file its device URI names, and its type and title beside it.\n"
          "if [ $# -eq 0 ]; then echo 'direct qarnfile \"Unknown\" \"File\"'; exit 0; fi\n"
          "out=${DEVICE_URI#qarnfile:}-$1.pdf\n"
          "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
          "printf '%s\\n%s\\n' \"$CONTENT_TYPE\" \"$3\" > \"$out.info\"\n"
          "mv \"$out.part\" \"$out\"\n");
    chmod((d + "/bin/backend/qarnfile").c_str(), 0700);
    Write("etc/cups-files.conf", "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d +
                                     "/tmp\nCacheDir " + d + "/cache\nStateDir " + d +
                                     "/state\nDataDir /usr/share/cups\nServerBin " + d + "/bin\nAccessLog " +
                                     d + "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                                     "/log/page_log\n");
    Write("etc/printers.conf", "<DefaultPrinter Qarn>\nDeviceURI qarnfile:" + d +
                                   "/out/job\nState Idle\nAccepting Yes\nShared No\n" + queueOptions +
                                   "</DefaultPrinter>\n");
    // A port taken by someone else between choosing and binding makes the
    // server exit at once: then another port is tried.
    for (int attempt = 0; attempt < 3 && !Start(); ++attempt) port_ = FreeLoopbackPort();
    server_ = std::make_unique<ScopedCupsServer>("127.0.0.1:" + std::to_string(port_));
  }
  ~PrivateCups() {
    server_.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool Running() const { return pid_ > 0 && Accepts(port_); }
  // A job as the queue wrote it, waiting up to ten seconds for it.
  std::string JobFile(int job) const {
    std::string path = dir_.Path("out/job-" + std::to_string(job) + ".pdf");
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return path;
  }
  // The job's content type and title, one a line.
  std::string JobInfo(int job) const { return dir_.Read("out/job-" + std::to_string(job) + ".pdf.info"); }

 private:
  // Starts cupsd on port_; true once it listens and still runs.
  bool Start() {
    std::string d = dir_.String();
    Write("etc/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                                "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    std::string conf = d + "/etc/cupsd.conf", files = d + "/etc/cups-files.conf";
    const char* argv[] = {"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      return false;
    }
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up
        pid_ = -1;
        return false;
      }
      if (Accepts(port_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }

  void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }

  qarntext::test::TempDir dir_;
  int port_;
  qarntext::test::ScopedEnv home_;
  pid_t pid_ = -1;
  std::unique_ptr<ScopedCupsServer> server_;
};

}  // namespace vcl::test
