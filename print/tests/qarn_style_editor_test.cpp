#include "print/qarn_style_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/vcl.h"
#include "print/qarn_printer.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

constexpr TColor kCream = 0xF0FBFF;

// The sample on a form, as a printer's user meets it.
class StyleSample : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedDialogs().Clear();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 120);
    form->SetColor(clWhite);
    sample = new TQarnStyleEditor(form);
    sample->SetParent(form);
    sample->SetBounds(10, 10, 200, 60);
    sample->OnClick = [this](TObject*) { ++clicks; };
    form->Show();
  }
  void TearDown() override {
    delete form;
    ScriptedDialogs().Clear();
  }
  // Pixels of the sample that are neither cream nor near white.
  int Marks() {
    auto shot = headless::Snapshot(*form);
    int n = 0;
    for (int y = 10; y < 70; ++y)
      for (int x = 10; x < 210; ++x) n += shot->Canvas()->Pixel(x, y) != kCream;
    return n;
  }
  TForm* form;
  TQarnStyleEditor* sample;
  // A click on the sample, each away from the last so that two make no
  // double click.
  void ClickSample() { headless::Click(*form, 20 + 40 * (clicks % 5), 30); }
  TQarnPrinter printer{nullptr};
  int clicks = 0;
};

TEST_F(StyleSample, ShowsTheStyleOnCreamOrCreamAlone) {
  sample->SetText("Esempio");
  EXPECT_EQ(Marks(), 0) << "no style: the cream ground only";
  TQarnStyle* made = printer.GetStyleP(printer.CreateStyle("Cella", 340, 0));
  sample->SetQarnStyle(made);
  sample->Invalidate();  // setting a style does not repaint
  EXPECT_GT(Marks(), 0);
  EXPECT_EQ(headless::PixelAt(*form, 10, 40), clBlack) << "the left border line";

  // Read from XML without a brush: the ground alone.
  clsXML doc(clsXML::xkDocument);
  ASSERT_EQ(
      doc.Parse("<Style Name=\"Letto\"><Frame>340</Frame><Font><Name>Verdana</Name><Size>10</Size></Font>"
                "<Pen><Width>1</Width></Pen></Style>"),
      -1);
  TQarnStyle read("");
  read.ImportXML(doc.GetChild("Style"));
  sample->SetQarnStyle(&read);
  sample->Invalidate();
  EXPECT_EQ(Marks(), 0);
}

TEST_F(StyleSample, AClickChoosesTheStylesFont) {
  ClickSample();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(ScriptedDialogs().asked.empty()) << "no style: no dialog";

  TQarnStyle* style = printer.GetStyleP(printer.CreateStyle("Cella", 340, 0));
  sample->SetQarnStyle(style);
  ScriptedDialogs().AnswerFont("DejaVu Serif", 16, TFontStyles{fsItalic});
  ClickSample();
  EXPECT_EQ(clicks, 2);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_EQ(ScriptedDialogs().asked[0].kind, TDialogRequest::kFont);
  EXPECT_EQ(style->Font->Name(), "DejaVu Serif");
  EXPECT_EQ(style->Font->Size(), 16);
  EXPECT_EQ(style->Font->Style(), TFontStyles{fsItalic});

  // Cancelled: the font stays.
  ScriptedDialogs().Answer(IDCANCEL);
  ClickSample();
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(style->Font->Name(), "DejaVu Serif");
  EXPECT_EQ(style->Font->Size(), 16);

  // A style without a font gets one.
  TQarnStyle bare("Nuda");
  sample->SetQarnStyle(&bare);
  ScriptedDialogs().AnswerFont("DejaVu Sans", 11, TFontStyles{});
  ClickSample();
  ASSERT_NE(bare.Font, nullptr);
  EXPECT_EQ(bare.Font->Size(), 11);
}

}  // namespace
}  // namespace qarngrafica
