// The "discard changes?" box of diagramma, grafica and pagine as a person
// meets it on a desktop with a window manager, alone and beside kestro's
// capture frame: the box opens with the keyboard focus, Esc answers it as
// No and gives the focus back to the window it belongs to (which stays,
// its change kept), and "s" answers Yes and ends the program. kestro's
// windows stay as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/kestro_desktop.h"

namespace qarnapp::test {
namespace {

// How long a wait for the window manager or a program may take on a
// loaded machine: generous, as it ends as soon as its condition holds.
constexpr int kPatienceMs = 15000;

// A point of a window's client area on the screen.
void PointIn(Display* d, unsigned long window, int x, int y, int& rootX, int& rootY) {
  Window child;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
}

// A click on the title bar the window manager gave the window.
void ClickTitle(Display* d, unsigned long window) {
  int rx = 0, ry = 0;
  PointIn(d, window, 40, 0, rx, ry);
  vcl::xt::MoveTo(d, rx, ry - 8);
  vcl::xt::Button(d, 1, true);
  vcl::xt::Button(d, 1, false);
  XSync(d, False);
}

void Click(Display* d, unsigned long window, int x, int y) {
  int rx = 0, ry = 0;
  PointIn(d, window, x, y, rx, ry);
  vcl::xt::MoveTo(d, rx, ry);
  vcl::xt::Button(d, 1, true);
  vcl::xt::Button(d, 1, false);
  XSync(d, False);
}

// A drag with the left button, in steps as a hand moves, each step once the
// program has seen the last.
void Drag(Display* d, unsigned long window, int x0, int y0, int x1, int y1) {
  int ax = 0, ay = 0, bx = 0, by = 0;
  PointIn(d, window, x0, y0, ax, ay);
  PointIn(d, window, x1, y1, bx, by);
  vcl::xt::MoveTo(d, ax, ay);
  XSync(d, False);
  KestroDesktop::Pause(200);
  vcl::xt::Button(d, 1, true);
  XSync(d, False);
  for (int step = 1; step <= 4; ++step) {
    KestroDesktop::Pause(150);
    vcl::xt::MoveTo(d, ax + (bx - ax) * step / 4, ay + (by - ay) * step / 4);
    XSync(d, False);
  }
  KestroDesktop::Pause(200);
  vcl::xt::Button(d, 1, false);
  XSync(d, False);
}

// The desktop the program runs on: kestro's, with its frame shown, or one
// of the test's own.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual vcl::xt::PrivateDisplay& Screen() = 0;
  virtual Display* Input() = 0;
  // The managed window titled exactly title, 0 for none.
  unsigned long Titled(const std::string& title) {
    for (unsigned long w : Screen().Stacking())
      if (Screen().Title(w) == title) return w;
    return 0;
  }
  unsigned long WaitForTitled(const std::string& title, int limitMs = 30000) {
    unsigned long w = 0;
    Screen().WaitFor([&] { return (w = Titled(title)) != 0; }, limitMs);
    return w;
  }
  std::string Windows() {
    std::string all;
    for (unsigned long w : Screen().Stacking()) all += " \"" + Screen().Title(w) + "\"";
    return all;
  }
};

class BareDesktop : public Desktop {
 public:
  bool Start(std::string& why) { return (input_ = OpenInput(screen_, why)) != nullptr; }
  ~BareDesktop() override {
    if (input_) XCloseDisplay(input_);
  }
  vcl::xt::PrivateDisplay& Screen() override { return screen_; }
  Display* Input() override { return input_; }

 private:
  vcl::xt::PrivateDisplay screen_;
  Display* input_ = nullptr;
};

class FrameDesktop : public Desktop {
 public:
  explicit FrameDesktop(const qarnbase::test::TempDir& dir) : kestro_(dir) {}
  // kestro started and its frame shown, as after the first Registra: the
  // frame holds the focus.
  bool Start(std::string& why) {
    if (!kestro_.Start(why)) return false;
    kestro_.ClickRegistra();
    frame_ = kestro_.WaitForTitled("Kestro WEB");
    if (!frame_) {
      why = "no capture frame";
      return false;
    }
    if (!kestro_.AnswerWith("Return", "Kestro")) {
      why = "kestro's message stayed";
      return false;
    }
    return true;
  }
  vcl::xt::PrivateDisplay& Screen() override { return kestro_.Screen(); }
  Display* Input() override { return kestro_.Input(); }
  KestroDesktop& Kestro() { return kestro_; }
  unsigned long Frame() const { return frame_; }

 private:
  KestroDesktop kestro_;
  unsigned long frame_ = 0;
};

struct Program {
  const char* name;
  const char* path;
  // The arguments, given the test's folder.
  std::function<std::vector<std::string>(const qarnbase::test::TempDir&)> args;
  // The main window's title and the box's.
  const char* title;
  const char* boxTitle;
  // Makes a change in the main window that closing would lose.
  std::function<testing::AssertionResult(Desktop&, unsigned long window)> change;
};

testing::AssertionResult DrawABox(Desktop& desktop, unsigned long window) {
  Drag(desktop.Input(), window, 105, 85, 205, 165);
  return testing::AssertionSuccess();
}

testing::AssertionResult PlaceAButton(Desktop& desktop, unsigned long window) {
  // The palette lies under the top panel (280 high), 112 wide; the button
  // prototype is its third; the surface is to its right.
  Drag(desktop.Input(), window, 40, 280 + 8 + 2 * 32 + 10, 112 + 200, 280 + 120);
  return testing::AssertionSuccess();
}

testing::AssertionResult ChangeAStyle(Desktop& desktop, unsigned long window) {
  // A click on a cell of the page shows its style in the sample at the
  // window's top left; a click on the sample asks for the style's font.
  Click(desktop.Input(), window, 320, 300);
  KestroDesktop::Pause(500);
  Click(desktop.Input(), window, 150, 50);
  const unsigned long font = desktop.WaitForTitled("Carattere");
  if (!font) return testing::AssertionFailure() << "no font dialog; the windows:" << desktop.Windows();
  desktop.Screen().WaitFor([&] { return desktop.Screen().FocusWindow() == font; }, kPatienceMs);
  desktop.Screen().Key("Down");
  desktop.Screen().Key("Return");
  if (!desktop.Screen().WaitFor([&] { return desktop.Titled("Carattere") == 0; }, kPatienceMs))
    return testing::AssertionFailure() << "the font dialog stayed";
  return testing::AssertionSuccess();
}

const Program kPrograms[] = {
    {"diagramma", DIAGRAMMA_PROGRAM,
     [](const qarnbase::test::TempDir& d) { return std::vector<std::string>{d.Path("d.txt")}; },
     "Diagramma - ", "Diagramma", DrawABox},
    {"grafica", GRAFICA_PROGRAM,
     [](const qarnbase::test::TempDir& d) { return std::vector<std::string>{"pdf=" + d.Path("g.pdf")}; },
     "Grafica", "Grafica", PlaceAButton},
    {"pagine", PAGINE_PROGRAM,
     [](const qarnbase::test::TempDir& d) {
       // A paragraph that fills the page, so that a click finds it.
       std::ofstream text(d.Path("t.txt"));
       text << "# Capitolo\n\n";
       for (int i = 0; i < 60; ++i) text << "La lezione " << i << " scorre sullo schermo riga dopo riga. ";
       text << "\n";
       return std::vector<std::string>{"file=" + d.Path("t.txt"), "cells=1"};
     },
     "Pagine", "Pagine", ChangeAStyle},
};

struct Case {
  const Program* program;
  bool besideKestro;
};

class BoxesOnADesktop : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string why;
    if (GetParam().besideKestro) {
      auto d = std::make_unique<FrameDesktop>(dir_);
      ASSERT_TRUE(d->Start(why)) << why;
      frame_ = d.get();
      desktop_ = std::move(d);
    } else {
      auto d = std::make_unique<BareDesktop>();
      ASSERT_TRUE(d->Start(why)) << why;
      desktop_ = std::move(d);
    }
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The program's window: the first that is no box and whose title begins
  // with part.
  unsigned long WaitForMain(const std::string& part) {
    unsigned long w = 0;
    Screen().WaitFor(
        [&] {
          for (unsigned long s : Screen().Stacking())
            if (Screen().Title(s).rfind(part, 0) == 0 && Screen().TransientFor(s) == 0) return (w = s) != 0;
          return false;
        },
        30000);
    return w;
  }
  // The box over the window, 0 when none shows.
  unsigned long Box(unsigned long main, int limitMs = 30000) {
    unsigned long w = 0;
    Screen().WaitFor(
        [&] {
          for (unsigned long s : Screen().Stacking())
            if (Screen().Title(s) == GetParam().program->boxTitle && Screen().TransientFor(s) == main)
              return (w = s) != 0;
          return false;
        },
        limitMs);
    return w;
  }
  int WaitForEnd(int limitMs) {
    int status = -1;
    if (!Screen().WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limitMs)) return -1;
    pid_ = 0;
    return status;
  }
  vcl::xt::PrivateDisplay& Screen() { return desktop_->Screen(); }

  qarnbase::test::TempDir dir_{"qarn_boxes_desktop"};
  std::unique_ptr<Desktop> desktop_;
  FrameDesktop* frame_ = nullptr;
  pid_t pid_ = 0;
};

TEST_P(BoxesOnADesktop, TheBoxOpensWithTheFocusAndEscAnswersNo) {
  const Program& p = *GetParam().program;
  vcl::xt::PrivateDisplay& screen = Screen();
  pid_ = screen.StartProgram(p.path, p.args(dir_));
  ASSERT_GT(pid_, 0);
  const unsigned long main = WaitForMain(p.title);
  ASSERT_NE(main, 0u) << "no window; the windows:" << desktop_->Windows();
  // The person takes the window by its title bar: a window that shows up
  // unasked beside another the person works in comes without the focus,
  // and under it.
  // A click that came before the manager had framed the window missed its
  // title bar: the person clicks again.
  bool taken = false;
  for (int click = 0; click < 4 && !taken; ++click) {
    ClickTitle(desktop_->Input(), main);
    taken = screen.WaitFor([&] { return screen.FocusWindow() == main; }, kPatienceMs);
  }
  ASSERT_TRUE(taken) << "the window has no keyboard";
  ASSERT_TRUE(p.change(*desktop_, main));
  ASSERT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == main; }, kPatienceMs))
      << "the program's window has no keyboard after the change";

  auto boxComes = [&](const char* when) -> unsigned long {
    screen.Key("Escape");
    const unsigned long box = Box(main);
    EXPECT_NE(box, 0u) << "no box " << when << "; the windows:" << desktop_->Windows();
    if (!box) return 0;
    EXPECT_EQ(screen.TransientFor(box), main);
    EXPECT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == box && screen.ActiveWindow() == box; },
                               kPatienceMs))
        << when << ": the keyboard is on " << screen.FocusWindow() << " (\""
        << screen.Title(screen.FocusWindow()) << "\"), the active window " << screen.ActiveWindow()
        << "; the box is " << box;
    return box;
  };
  const unsigned long box = boxComes("at the first Esc");
  ASSERT_NE(box, 0u);
  // Esc in the box: No, the window stays with its change and takes the
  // keyboard back.
  screen.Key("Escape");
  EXPECT_TRUE(screen.WaitFor([&] { return Box(main, 0) == 0; }, kPatienceMs)) << "Esc left the box";
  EXPECT_TRUE(screen.WaitFor([&] { return screen.FocusWindow() == main && screen.ActiveWindow() == main; },
                             kPatienceMs))
      << "after the box, the keyboard is on \"" << screen.Title(screen.FocusWindow()) << "\"";
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "the program ended on No";
  if (frame_) {
    EXPECT_EQ(desktop_->Titled("Kestro WEB"), frame_->Frame());
    EXPECT_GE(frame_->Kestro().Level(frame_->Kestro().Main()), 0) << "kestro's window went";
  }

  // The change is still there: Esc asks again, and "s" (Sì) closes.
  ASSERT_NE(boxComes("at the second Esc"), 0u);
  screen.Key("s");
  status = WaitForEnd(15000);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  if (frame_) EXPECT_EQ(desktop_->Titled("Kestro WEB"), frame_->Frame()) << "kestro's frame went";
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.program->name) + (info.param.besideKestro ? "BesideKestrosFrame" : "Alone");
}

INSTANTIATE_TEST_SUITE_P(Programs, BoxesOnADesktop,
                         ::testing::Values(Case{&kPrograms[0], false}, Case{&kPrograms[1], false},
                                           Case{&kPrograms[2], false}, Case{&kPrograms[0], true},
                                           Case{&kPrograms[1], true}, Case{&kPrograms[2], true}),
                         CaseName);

}  // namespace
}  // namespace qarnapp::test
