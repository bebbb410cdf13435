// The chess program: play the engine on a board with two clocks.
//
//   chess [minutes=5] [increment=0] [think=3]
//
// minutes: time on each clock; increment: seconds added after each move;
// think: the engine's longest think for one move, in seconds.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chess/program/chess_form.h"
#include "platform/vcl/backend.h"

#ifndef QARN_CHESS_PIECES_PATH
#define QARN_CHESS_PIECES_PATH ""
#endif

namespace {

// The picture strip: beside the program, else where the build wrote it.
std::string PiecesPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string beside(self, static_cast<size_t>(n));
    beside = beside.substr(0, beside.rfind('/') + 1) + "chess_pieces.png";
    if (access(beside.c_str(), R_OK) == 0) return beside;
  }
  return QARN_CHESS_PIECES_PATH;
}

int Usage() {
  std::fprintf(stderr,
               "usage: chess [minutes=N] [increment=S] [think=S]\n"
               "  minutes    time on each clock (1..600, default 5)\n"
               "  increment  seconds added after each move (0..600, default 0)\n"
               "  think      the engine's longest think for a move in seconds (1..600, default 3)\n");
  return 2;
}

// A whole number in [low, high], or false.
bool ReadNumber(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qrnChess::TChessSettings settings;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* equals = std::strchr(arg, '=');
    if (!equals) return Usage();
    const std::string name(arg, static_cast<size_t>(equals - arg));
    int think = 0;
    bool ok = false;
    if (name == "minutes") ok = ReadNumber(equals + 1, 1, 600, settings.minutes);
    if (name == "increment") ok = ReadNumber(equals + 1, 0, 600, settings.increment);
    if (name == "think" && ReadNumber(equals + 1, 1, 600, think)) {
      settings.thinkMs = think * 1000;
      ok = true;
    }
    if (!ok) return Usage();
  }
  settings.piecesPath = PiecesPath();

  if (std::strcmp(vcl::Backend().Name(), "headless") == 0) {
    std::fprintf(stderr, "chess: needs a display to show the board on (%s)\n",
                 vcl::NoDisplayReason().c_str());
    return 1;
  }
  try {
    vcl::SetLanguage(vcl::TLanguage::kEnglish);  // the language of this program's own texts
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Chess");
    auto* form = new qrnChess::TChessForm(vcl::Application, settings);
    // Closing the window ends the program.
    form->OnClose = [formClose = form->OnClose](vcl::TObject* sender, vcl::TCloseAction& action) {
      if (formClose) formClose(sender, action);
      vcl::Application->Terminate();
    };
    form->Show();
    vcl::Application->Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chess: %s\n", e.what());
    return 1;
  }
  return 0;
}
