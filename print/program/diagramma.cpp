// The "diagramma" program: a box diagram shown and edited in a window.
//
//   diagramma [FILE]
//
// FILE (default diagramma.txt) is read when it exists and written by S. The
// status is 1 when the window closed after a save that failed.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text/text.h"
#include "platform/vcl/vcl.h"
#include "print/program/flowchart_form.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
    std::fprintf(stderr,
                 "uso: diagramma [FILE]\n  FILE  il diagramma (diagramma.txt se non dato), salvato con S\n");
    return 2;
  }
  try {
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Diagramma");
    if (std::strcmp(vcl::Backend().Name(), "headless") == 0) {
      std::fprintf(stderr, "diagramma: serve uno schermo per mostrare il diagramma (%s)\n",
                   vcl::NoDisplayReason(/*italian=*/true).c_str());
      return 1;
    }
    const std::string path = argc == 2 ? argv[1] : "diagramma.txt";
    auto* form =
        new qarngrafica::TFlowChartForm(vcl::Application, vcl::AnsiString(qarntext::Utf8ToCp1252(path)));
    form->OnClose = [](vcl::TObject*, vcl::TCloseAction&) { vcl::Application->Terminate(); };
    form->Show();
    vcl::Application->Run();
    // Closed after a save that failed, its changes lost: not a clean end.
    if (form->SaveFailed()) return 1;
  } catch (const std::exception& e) {
    vcl::TellTerminal("diagramma", e.what());
    return 1;
  }
  return 0;
}
