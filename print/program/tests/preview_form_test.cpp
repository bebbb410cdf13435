#include "print/program/preview_form.h"
#include "print/program/text_pages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/printer/printer.h"
#include "platform/printer/tests/private_cups.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/tests/one_language.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::TempDir;

struct Window {
  explicit Window(const TempDir& dir) {
    pages_owned = std::make_unique<TTextPages>(nullptr);
    pages = pages_owned.get();
    pages->SetText("# Uno\n\nTesto.\n# Due\n# Tre\n");
    TPreviewSettings settings;
    settings.title = "prova";
    settings.pdfPath = AnsiString(dir.String() + "/prova.pdf");
    settings.emfBase = AnsiString(dir.String() + "/prova_");
    settings.splitByDocument = true;
    form = std::make_unique<TPreviewForm>(nullptr, pages, settings);
  }
  void Press(Word key) { form->KeyPressed(key); }
  std::unique_ptr<TTextPages> pages_owned;
  TTextPages* pages;
  std::unique_ptr<TPreviewForm> form;
};

TEST(PreviewForm, KeysMoveZoomAndDecorate) {
  TempDir dir;
  Window w(dir);
  EXPECT_EQ(w.form->Status().Pos(" Pagina 1 di 3   zoom 100%"), 1) << w.form->Status().c_str();
  w.Press(VK_NEXT);
  EXPECT_EQ(w.pages->Page(), 1);
  w.Press(VK_END);
  EXPECT_EQ(w.form->Status().Pos("Pagina 3 di 3"), 2);
  w.Press(VK_NEXT);
  EXPECT_EQ(w.pages->Page(), 2);
  w.Press(VK_HOME);
  EXPECT_EQ(w.pages->Page(), 0);
  w.Press(0xBB);  // +
  EXPECT_EQ(w.pages->PageZoomWidth(), 1.25);
  EXPECT_NE(w.form->Status().Pos("zoom 125%"), 0);
  for (int i = 0; i < 10; ++i) w.Press(0xBD);  // -
  EXPECT_EQ(w.pages->PageZoomWidth(), 0.25) << "the zoom stops at a quarter";
  w.Press('0');
  EXPECT_EQ(w.pages->PageZoomHeight(), 1.0);
  w.Press('R');
  EXPECT_TRUE(w.pages->DrawRuler());
  w.Press('F');
  EXPECT_EQ(w.pages->PageFrame(), 5);
  Word other = 'Q';
  w.form->KeyPressed(other);
  EXPECT_EQ(other, 'Q') << "keys the preview does not use pass on";
}

TEST(PreviewForm, ExportsAndPrinting) {
  TempDir dir;
  Window w(dir);
  w.Press('S');
  EXPECT_NE(w.form->Message().Pos("Salvato"), 0) << w.form->Message().c_str();
  for (const char* f : {"prova.pdf", "prova_pag_2.pdf", "prova_pag_3.pdf"})
    EXPECT_TRUE(std::filesystem::exists(dir.Path(f))) << f;
  w.Press(VK_NEXT);
  w.Press('E');
  EXPECT_TRUE(std::filesystem::exists(dir.Path("prova_2.emf")));
  {
    test::ScopedCupsServer nowhere("127.0.0.1:" + std::to_string(test::FreeLoopbackPort()));
    qarnbase::test::ScopedEnv home("HOME", dir.String());
    w.Press('P');
    EXPECT_EQ(
        w.form->Message().Pos(" Stampa non riuscita: nessuna stampante disponibile: il server di stampa"), 1)
        << w.form->Message().c_str();
    EXPECT_EQ(vcl::test::EnglishWordIn(w.form->Message().str()), "") << w.form->Message().c_str();
  }
  test::PrivateCups cups;
  ASSERT_TRUE(cups.Running());
  w.Press('P');
  EXPECT_EQ(w.form->Message(), " Stampate 3 pagine su Qarn");
  EXPECT_EQ(pdf::test::PdfPages(cups.JobFile(Printer()->LastJob())), 3);
  // A message wider than the window shows whole on hover.
  EXPECT_EQ(w.form->MessageLine()->Hint(), w.form->Message());
  EXPECT_TRUE(w.form->MessageLine()->ShowHint());
}

// Pages laid out anew from outside the window (a style's font chosen in the
// sample) are counted in the status line as they are drawn: it never names
// the count of before.
TEST(PreviewForm, TheStatusCountsThePagesLaidOutAnew) {
  TempDir dir;
  Window w(dir);
  w.form->Show();
  EXPECT_EQ(w.form->Status().Pos(" Pagina 1 di 3 "), 1) << w.form->Status().c_str();
  w.pages->SetText("# Uno\n\nTesto.\n# Due\n# Tre\n# Quattro\n# Cinque\n");
  w.pages->Preview();
  w.form->View()->Invalidate();
  headless::Snapshot(*w.form);
  EXPECT_EQ(w.form->Status().Pos(" Pagina 1 di 5 "), 1)
      << w.form->Status().c_str() << " total " << w.pages->TotalPages();
}

// The window cannot save styles changed in it: Esc asks before they go,
// and only Yes closes; the view's zoom and frame, and a PDF written, are no
// such change.
TEST(PreviewForm, ClosingAsksBeforeChangedStylesAreLost) {
  TempDir dir;
  Window w(dir);
  w.form->Show();
  ScriptedDialogs().Clear();
  w.Press(0xBB);  // +
  w.Press('F');
  w.Press('S');  // laid out again at the PDF's resolution
  w.Press(VK_ESCAPE);
  EXPECT_TRUE(ScriptedDialogs().asked.empty());
  EXPECT_FALSE(w.form->IsShown());

  w.form->Show();
  TQarnStyle* style = w.pages->GetStyleP(0);
  ASSERT_NE(style, nullptr);
  style->SetFont("DejaVu Serif", 30, TFontStyles(), clBlack);
  EXPECT_TRUE(w.form->StylesChanged());
  ScriptedDialogs().Answer(IDNO);
  w.Press(VK_ESCAPE);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  // It names what goes, and sends the person to no command that would not
  // keep it (saveconfig= writes the file's own setup, not the window's).
  const std::string asked = ScriptedDialogs().asked[0].text.str();
  EXPECT_NE(asked.find("Chiudere?"), std::string::npos) << asked;
  EXPECT_NE(asked.find("(" + std::string(style->Name.c_str()) + ")"), std::string::npos) << asked;
  EXPECT_NE(asked.find("le modifiche vanno perse"), std::string::npos) << asked;
  EXPECT_EQ(asked.find("saveconfig"), std::string::npos) << asked;
  EXPECT_TRUE(w.form->IsShown());
  ScriptedDialogs().Answer(IDYES);
  w.Press(VK_ESCAPE);
  EXPECT_FALSE(w.form->IsShown());
  ScriptedDialogs().Clear();
}

}  // namespace
}  // namespace qarngrafica
