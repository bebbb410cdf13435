// The "grafica" program: a chart, a zoomable drawing and a form-design
// surface in one window.
//
//   grafica [picture=FILE] [pdf=FILE]
//
// picture shows a BMP, JPEG or PNG file in place of the sample drawing; pdf
// names the PDF file the P key writes. With a pdf and no display the page
// is written at once and no window opens.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/text/text.h"
#include "platform/vcl/vcl.h"
#include "print/program/grafica_form.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    size_t eq = a.find('=');
    if (eq == std::string::npos || (a.substr(0, eq) != "picture" && a.substr(0, eq) != "pdf")) {
      std::fprintf(stderr, "uso: grafica [picture=FILE] [pdf=FILE]\n");
      return 2;
    }
    args[a.substr(0, eq)] = a.substr(eq + 1);
  }
  const std::string pdf = args["pdf"].empty() ? "grafica.pdf" : args["pdf"];
  try {
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Grafica");
    auto* form =
        new qarngrafica::TGraficaForm(vcl::Application, vcl::AnsiString(qarntext::Utf8ToCp1252(pdf)));
    if (!args["picture"].empty()) form->LoadPicture(vcl::AnsiString(qarntext::Utf8ToCp1252(args["picture"])));
    const bool headless = std::strcmp(vcl::Backend().Name(), "headless") == 0;
    if (!args["pdf"].empty() && headless) {
      form->Page()->SavePdf(vcl::AnsiString(qarntext::Utf8ToCp1252(pdf)));
      std::printf("pagina scritta in %s\n", pdf.c_str());
      return 0;
    }
    if (headless) {
      std::fprintf(stderr, "grafica: serve uno schermo (%s); pdf=FILE scrive la pagina\n",
                   vcl::NoDisplayReason(/*italian=*/true).c_str());
      return 1;
    }
    form->OnClose = [](vcl::TObject*, vcl::TCloseAction&) { vcl::Application->Terminate(); };
    form->Show();
    vcl::Application->Run();
  } catch (const std::exception& e) {
    vcl::TellTerminal("grafica", e.what());
    return 1;
  }
  return 0;
}
