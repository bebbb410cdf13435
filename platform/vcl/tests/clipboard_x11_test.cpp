// The clipboard on an X server (run under xvfb-run): another client, xclip,
// pastes what the program copied and copies what the program pastes, while
// the program's event loop runs. Every wait is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/clipbrd.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/x11_backend.h"

extern char** environ;

namespace vcl {
namespace {

// A child process with its standard input and output on pipes.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // xclip talks on its error output even when all goes well.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    fcntl(to_, F_SETFL, O_NONBLOCK);
    fcntl(from_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }
  bool Started() const { return pid_ > 0; }

  // Feeds input to the child and closes its input, then runs the event loop
  // (so the program can serve the child) until the child ends; at most
  // limitMs. Returns whether it ended.
  bool Run(const std::string& input, int limitMs) {
    return Pump(input, limitMs, [this] { return Exited(); });
  }
  // Feeds input and runs the loop until done() holds; at most limitMs.
  template <class F>
  bool Pump(const std::string& input, int limitMs, F done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    size_t written = 0;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      if (to_ >= 0 && written < input.size()) {
        ssize_t n = write(to_, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
      }
      if (to_ >= 0 && written == input.size()) {
        close(to_);
        to_ = -1;
      }
      Drain();
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Drain();
    return true;
  }
  bool Exited() {
    if (exited_) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exited_;
  }
  int Status() const { return status_; }
  const std::string& Output() const { return output_; }

 private:
  void Drain() {
    char buffer[65536];
    ssize_t n;
    while ((n = read(from_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
  }
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string output_;
};

class ClipboardX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend();
    if (!x11::Connection()) GTEST_SKIP() << "needs an X display";
  }
  // What another client pastes: xclip's output and exit status.
  Child* Paste() {
    auto* c = new Child({"xclip", "-o", "-selection", "clipboard"});
    children_.emplace_back(c);
    EXPECT_TRUE(c->Started());
    EXPECT_TRUE(c->Run("", 10000)) << "xclip -o did not end";
    return c;
  }
  // Another client copies utf8 and stays the owner until the program
  // takes the clipboard back.
  Child* CopyElsewhere(const std::string& utf8) {
    Clipboard()->Clear();
    auto* c = new Child({"xclip", "-i", "-selection", "clipboard", "-quiet"});
    children_.emplace_back(c);
    EXPECT_TRUE(c->Started());
    // xclip owns the clipboard once it has read all its input.
    EXPECT_TRUE(c->Pump(utf8, 10000, [&] { return Clipboard()->HasFormat(CF_TEXT); }));
    return c;
  }
  std::vector<std::unique_ptr<Child>> children_;
};

TEST_F(ClipboardX11, AnotherClientPastesWhatTheProgramCopied) {
  Clipboard()->SetAsText("riga 1\r\nCitt\xE0 \x80 fine");
  Child* c = Paste();
  EXPECT_EQ(c->Status(), 0);
  EXPECT_EQ(c->Output(), "riga 1\r\nCitt\xC3\xA0 \xE2\x82\xAC fine");
  // The program still pastes its own text.
  EXPECT_EQ(Clipboard()->AsText(), "riga 1\r\nCitt\xE0 \x80 fine");

  // A text larger than one request goes in pieces.
  std::string big;
  for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "riga " + std::to_string(i) + "\t\xE8\r\n";
  Clipboard()->SetAsText(AnsiString(big));
  std::string utf8;
  for (char ch : big) utf8 += ch == '\xE8' ? std::string("\xC3\xA8") : std::string(1, ch);
  c = Paste();
  EXPECT_EQ(c->Status(), 0);
  EXPECT_TRUE(c->Output() == utf8) << "pasted " << c->Output().size() << " bytes of " << utf8.size();

  // Emptied, it offers no text: the paste fails.
  Clipboard()->Clear();
  EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
  c = Paste();
  EXPECT_NE(c->Status(), 0);
  EXPECT_EQ(c->Output(), "");
}

TEST_F(ClipboardX11, TheProgramPastesWhatAnotherClientCopied) {
  Child* owner = CopyElsewhere("Perch\xC3\xA9 \xC2\xBD \xE2\x82\xAC \xE2\x9C\x93\n");
  EXPECT_EQ(Clipboard()->AsText(), "Perch\xE9 \xBD \x80 ?\n");

  // Taking the clipboard back ends the other owner.
  Clipboard()->SetAsText("mio");
  EXPECT_TRUE(owner->Run("", 5000));
  EXPECT_EQ(Clipboard()->AsText(), "mio");

  // A large text arrives in pieces.
  std::string big;
  for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "cella " + std::to_string(i) + "\t";
  owner = CopyElsewhere(big);
  AnsiString pasted = Clipboard()->AsText();
  EXPECT_EQ(pasted.Length(), static_cast<int>(big.size()));
  EXPECT_TRUE(pasted.str() == big);
  Clipboard()->Clear();
  EXPECT_TRUE(owner->Run("", 5000));
}

}  // namespace
}  // namespace vcl
