// The program windows of this folder as they open, at their own sizes: no
// label, button or panel cuts its text, and no control runs past the edge
// of what holds it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/tests/text_fit.h"
#include "print/program/flowchart_form.h"
#include "print/program/grafica_form.h"
#include "print/program/preview_form.h"
#include "print/program/text_pages.h"

namespace qarngrafica {
namespace {

using namespace vcl;

TEST(ProgramWindows, NoWindowCutsItsTexts) {
  qarnbase::test::TempDir temp;
  // Files in a folder of a person's documents, as the lines that name
  // them show them.
  const std::string dir = temp.Path("Documenti/Lavori 2026/");
  TTextPages pages(nullptr);
  pages.SetText("# Uno\n\nTesto.\n# Due\n");
  TPreviewSettings settings;
  settings.title = "lezione";
  settings.pdfPath = AnsiString(dir + "lezione.pdf");
  settings.emfBase = AnsiString(dir + "lezione_");
  const struct {
    const char* name;
    std::unique_ptr<TForm> form;
  } windows[] = {
      {"diagramma", std::make_unique<TFlowChartForm>(nullptr, AnsiString(dir + "diagramma.txt"))},
      {"grafica", std::make_unique<TGraficaForm>(nullptr, AnsiString(dir + "grafica.pdf"))},
      {"pagine", std::make_unique<TPreviewForm>(nullptr, &pages, settings)},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    w.form->Show();
    EXPECT_EQ(vcl::test::TextFit::CutTexts(*w.form), std::vector<std::string>{});
    w.form->Hide();
  }
}

}  // namespace
}  // namespace qarngrafica
