// qarnweb: the application framework's transfers from a terminal, for
// trying a web site (a local one included) the way the program reaches it.
//
//   qarnweb [-site=<address>] download <address or /path> <file>
//   qarnweb [-site=<address>] upload <address or /path> <file> [<chunk bytes>]
//   qarnweb [-site=<address>] update <folder>
//   qarnweb [-site=<address>] link
//
// Boxes the framework would show are printed; questions are answered Yes.
// It speaks the framework's Italian, the reasons of the network included.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/utilitiescomuni.h"
#include "framework/vcl_application.h"
#include "platform/text/text.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/language.h"

using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

// The lines printed so far, as said: a reason met by one step and told
// again by the box after it (and by the last line) is printed once.
std::set<std::string>& Said() {
  static std::set<std::string> said;
  return said;
}

bool WasSaid(const std::string& libraryText) { return Said().count(vcl::SaidText(libraryText)) > 0; }

void Print(const std::string& libraryText) {
  std::string text = vcl::SaidText(libraryText);
  for (char& c : text)
    if (c == '\r') c = '\n';
  std::string out;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    // Empty lines are layout, never a repeat.
    if (line.empty() || Said().insert(line).second) out += line + (end < text.size() ? "\n" : "");
    start = end + 1;
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (out.empty()) return;
  std::printf("%s\n", qarntext::Cp1252ToUtf8(out).c_str());
  std::fflush(stdout);
}

// The boxes of a terminal: printed, and every question answered Yes.
class PrintedDialogs : public vcl::TDialogService {
 public:
  vcl::TDialogAnswer Ask(const vcl::TDialogRequest& request) override {
    Print((request.caption.IsEmpty() ? "" : "[" + request.caption.str() + "] ") + request.text.str());
    unsigned buttons = request.flags & 0xF;
    bool question = buttons == vcl::MB_YESNO || buttons == vcl::MB_YESNOCANCEL;
    return vcl::TDialogAnswer{question ? vcl::IDYES : vcl::IDOK, {}};
  }
};

class Terminal : public clsVCLApplication {
 public:
  Terminal() : clsVCLApplication("Kestro", "KTRO", "http://127.0.0.1:8000") {
    OnProgress = [](long long done, long long total) {
      if (total > 0)
        std::printf("\r%lld / %lld byte", done, total);
      else
        std::printf("\r%lld byte", done);
      std::fflush(stdout);
    };
  }
  void ShowProgress(const clsString& text) override { Print(text.c_str()); }
};

void Status(vcl::AnsiString text) { Print(text.str()); }

int Usage() {
  std::fprintf(stderr,
               "uso: qarnweb [-site=<indirizzo>] download <indirizzo o /percorso> <file>\n"
               "     qarnweb [-site=<indirizzo>] upload <indirizzo o /percorso> <file> [<byte per pezzo>]\n"
               "     qarnweb [-site=<indirizzo>] update <cartella>\n"
               "     qarnweb [-site=<indirizzo>] link\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("-site=", 0) != 0) args.push_back(qarntext::Utf8ToCp1252(argv[i]));
  if (args.empty()) return Usage();

  PrintedDialogs dialogs;
  vcl::SetDialogService(&dialogs);
  Terminal app;
  // A site that cannot be taken ends the run: the transfers would reach no
  // site, or another one.
  if (!app.SiteRefused.IsEmpty()) {
    vcl::SetDialogService(nullptr);
    vcl::TellTerminal("qarnweb", app.SiteRefused.c_str());
    return 2;
  }
  Print("sito: " + std::string(app.SiteAddress.c_str()));
  // A path alone is taken on the site.
  auto address = [&](const std::string& text) {
    return text.rfind("/", 0) == 0 ? std::string(app.SiteAddress.c_str()) + text : text;
  };

  bool ok = false;
  const std::string& command = args[0];
  if (command == "download" && args.size() == 3) {
    ok = app.DownloadFile(address(args[1]), args[2]);
    std::printf("\n");
  } else if (command == "upload" && (args.size() == 3 || args.size() == 4)) {
    int chunk = args.size() == 4 ? std::atoi(args[3].c_str()) : 0;
    clsString reply =
        app.UploadFile(address(args[1]).c_str(), args[2].c_str(), "file", &ok, chunk, clsStrings());
    std::printf("\n");
    Print("risposta: " + std::string(reply.c_str(), static_cast<size_t>(reply.Length())));
  } else if (command == "update" && args.size() == 2) {
    ok = app.UpdateFromReleaseList("[" + app.Name + "]", args[1].c_str(), Status);
  } else if (command == "link" && args.size() == 1) {
    Print(app.WebLinkAddress().c_str());
    app.OpenWebLink();
    ok = true;
  } else {
    vcl::SetDialogService(nullptr);
    return Usage();
  }
  vcl::SetDialogService(nullptr);
  // A failure says what failed: the address and the status or the
  // network's error.
  const std::string why = app.LastTransferError().c_str();
  Print(ok ? "fatto" : why.empty() || WasSaid(why) ? "non riuscito" : "non riuscito: " + why);
  return ok ? 0 : 1;
}
