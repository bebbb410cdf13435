// Every writer of the programs that say "written" (grafica's page, pagine's
// PDF, configuration and metafile, diagramma's file) meets a full disk at
// each of its writes in turn: it says it failed, and the file it would have
// replaced keeps its bytes. A writer that went on after a failed write and
// then reported success would put a torn file in place of a whole one.
// Slow: every export is made again once per write it makes (some hundreds).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/text/tests/failing_writes.h"
#include "platform/text/text.h"
#include "platform/vcl/tests/fixture.h"
#include "print/program/flowchart_form.h"
#include "print/program/grafica_form.h"
#include "print/program/text_pages.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::TempDir;
using qarntext::test::FailingWrite;

// Writes the file named (an OS path in the test's folder); false, or an
// exception, when the writer said it failed.
using TWriter = std::function<bool(const std::string& path)>;

bool PagesPdf(const std::string& path) {
  TTextPages pages(nullptr);
  pages.SetText("# Uno\nTesto della prima pagina.\n# Due\nTesto della seconda.\n");
  pages.Preview();
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(AnsiString(path));
  return pages.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, nullptr, nullptr) == 2;
}

bool PagesConfiguration(const std::string& path) {
  TTextPages pages(nullptr);
  pages.NeedDefaultStyles();
  return SaveConfigurationTo(pages, "Pagine", path).empty();
}

bool PagesMetafile(const std::string& path) {
  TTextPages pages(nullptr);
  pages.SetText("# Uno\nTesto.\n");
  pages.Preview();
  // The metafile of page 1 is the base name, the number and ".emf".
  const std::string base = path.substr(0, path.size() - std::string("1.emf").size());
  return pages.SaveEmf(1, qarnbase::clsString(base.c_str()), qarnbase::clsString("Uno"));
}

bool GraficaPage(const std::string& path) {
  TGraficaForm form(nullptr, AnsiString(path));
  form.Page()->SavePdf(AnsiString(path));
  return true;
}

bool Diagram(const std::string& path) {
  // Named at the start: read when it is there, and S writes it.
  TFlowChartForm form(nullptr, AnsiString(path));
  form.Chart()->CreateBox("", TRect(41, 41, 101, 81), /*inChars=*/false);
  return form.Save();
}

bool Succeeds(const TWriter& write, const std::string& path) {
  try {
    return write(path);
  } catch (const std::exception&) {
    return false;
  }
}

TEST(WritersOnAFullDisk, EachWriteThatFailsFailsTheWriterAndKeepsTheOldFile) {
  const struct {
    const char* name;
    const char* file;
    TWriter write;
  } writers[] = {
      {"pagine pdf=", "p.pdf", PagesPdf},       {"pagine saveconfig=", "p.xml", PagesConfiguration},
      {"pagine emf=", "p1.emf", PagesMetafile}, {"grafica pdf=", "g.pdf", GraficaPage},
      {"diagramma S", "d.txt", Diagram},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    const std::string path = dir.Path(w.file);
    ASSERT_TRUE(Succeeds(w.write, path));
    const std::string old = dir.Read(w.file);
    ASSERT_FALSE(old.empty());
    int writes = 0;
    {
      FailingWrite count(0);
      ASSERT_TRUE(Succeeds(w.write, path));
      writes = FailingWrite::Count();
    }
    ASSERT_GT(writes, 0);
    dir.Write(w.file, old);
    for (int n = 1; n <= writes; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
      FailingWrite fail(n);
      EXPECT_FALSE(Succeeds(w.write, path));
      EXPECT_EQ(dir.Read(w.file), old);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1)
        << "no temporary file stays";
  }
}

}  // namespace
}  // namespace qarngrafica
