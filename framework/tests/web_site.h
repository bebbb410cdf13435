// A web site on 127.0.0.1 for the transfer tests: Python's http.server with
// the handler of data/web_server.py, started in a private folder and
// stopped when the object goes. Every request it received is a line of
// Requests() (see the script for the format).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"

extern char** environ;

// The site's handler lies beside this header; programs of other folders name
// it themselves.
#ifndef QARN_WEB_SERVER_SCRIPT
#define QARN_WEB_SERVER_SCRIPT QARN_TEST_DATA "/web_server.py"
#endif

namespace qarnapp::test {

// The shipped site script, scripts/serve_site.py, which serves only files.
inline std::string ShippedSiteScript() {
  // Found from the test site's own script, whose folder exists whichever
  // program includes this (framework/tests/data).
  return (std::filesystem::path(QARN_WEB_SERVER_SCRIPT).parent_path() / "../../../scripts/serve_site.py")
      .lexically_normal()
      .string();
}

class WebSite {
 public:
  // With a script (the shipped one) in place of the test's own server: it
  // is given the site folder and port 0, and names its address first.
  explicit WebSite(const std::string& siteScript = "") {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = siteScript.empty() ? std::string(QARN_WEB_SERVER_SCRIPT) : siteScript;
    std::string root = siteScript.empty() ? dir_.String() : (dir_.Dir() / "site").string();
    std::filesystem::create_directories(dir_.Dir() / "site");
    const char* argv[] = {"python3", script.c_str(), root.c_str(), siteScript.empty() ? nullptr : "0",
                          nullptr};
    int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start python3");
    }
    // The first line the server writes is its port, or begins with its
    // address.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const size_t colon = line.find("127.0.0.1:");
    port_ = std::atoi(line.c_str() + (colon == std::string::npos ? 0 : colon + 10));
    if (port_ <= 0) throw std::runtime_error("the web server did not start");
  }
  ~WebSite() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  WebSite(const WebSite&) = delete;
  WebSite& operator=(const WebSite&) = delete;

  // "http://127.0.0.1:<port>"
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Puts a file on the site at path (beginning with '/').
  void Put(const std::string& path, const std::string& bytes) const {
    std::filesystem::path file = dir_.Dir() / "site" / path.substr(1);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // The requests received so far, one line each.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(dir_.Read("requests.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A file the site stored from an upload.
  std::string Uploaded(const std::string& name) const { return dir_.Read("uploads/" + name); }

 private:
  qarnbase::test::TempDir dir_{"qarn_site"};
  pid_t pid_ = 0;
  int port_ = 0;
};

// The bytes the site's /big, /chunked, /drip and /held routes answer.
inline std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace qarnapp::test
