// The "grafica" window as a user meets it: the sample chart and drawing
// shown, a control dragged from the palette, picked and deleted, the page
// written as PDF.
#include "print/program/grafica_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::TempDir;

TEST(GraficaForm, ShowsTheSamplesAndDesignsAndPrints) {
  TempDir dir;
  TGraficaForm form(nullptr, AnsiString(dir.Path("pagina.pdf")));
  form.Show();
  if (const char* shot = getenv("QARN_GRAFICA_SNAPSHOT")) headless::Snapshot(form)->SaveToFile(shot);
  EXPECT_EQ(form.Chart()->GetNumSeries(), 2);
  EXPECT_EQ(form.Image()->GetOriginalWidth(), MulDiv(800, 2540, 96));
  EXPECT_NE(headless::PixelAt(form, form.Image()->FormOrigin().x + 5, form.Image()->FormOrigin().y + 5), -1);
  // The whole chart is in the window: its x axis (the value 0) is drawn
  // above the chart's lower edge.
  const TPoint c = form.Chart()->FormOrigin();
  const int axis = form.Chart()->Serie(0)->Pixel(0, 1);
  ASSERT_LT(axis, form.Chart()->Height() - 1);
  EXPECT_EQ(headless::PixelAt(form, c.x + form.Chart()->Width() / 2, c.y + axis), clBlack);

  // The button prototype, dragged onto the surface, becomes a button there.
  QarnDesigner* surface = form.Designer();
  const TPoint s = surface->FormOrigin();
  headless::MouseDown(form, 20, 280 + 8 + 2 * 32 + 10);
  headless::MouseMove(form, s.x + 60, s.y + 60);
  headless::MouseMove(form, s.x + 100, s.y + 100);
  headless::MouseUp(form, s.x + 100, s.y + 100);
  ASSERT_EQ(surface->ControlCount(), 2) << "the sizer and the new button";
  TControl* made = surface->Controls(1);
  EXPECT_EQ(made->ClassName(), "TButton");
  EXPECT_EQ(static_cast<TButton*>(made)->Caption(), "Pulsante");

  headless::Click(form, s.x + 105, s.y + 105);
  EXPECT_EQ(surface->GetSizer()->GetLinkedControl(), made);
  headless::Key(form, VK_DELETE);
  EXPECT_EQ(surface->ControlCount(), 1);

  headless::Key(form, 'P');
  EXPECT_EQ(pdf::test::PdfPages(dir.Path("pagina.pdf")), 1) << form.Status().c_str();
  EXPECT_NE(pdf::test::PdfText(dir.Path("pagina.pdf"), 1).find("Soggiorno"), std::string::npos);
  // The chart's labels: its range from the x axis up, none below it.
  const pdf::test::Box zero = pdf::test::WordBox(dir.Path("pagina.pdf"), 1, "0");
  const pdf::test::Box top = pdf::test::WordBox(dir.Path("pagina.pdf"), 1, "100");
  ASSERT_GE(zero.yMin, 0);
  EXPECT_LT(top.yMax, zero.yMin);
  EXPECT_EQ(pdf::test::WordBox(dir.Path("pagina.pdf"), 1, "-20").yMin, -1);

  // Ctrl+Q closes the window, wherever the focus is.
  headless::Key(form, 'Q', TShiftState() << ssCtrl);
  EXPECT_FALSE(form.IsShown());
}

// Closing with work on the surface (which no file keeps), or after a page
// that could not be written, asks first; only Yes loses it.
// A picture named that is a FIFO or a device is refused at once with what
// it is, never waited on.
TEST(GraficaForm, APictureThatIsAFifoOrADeviceIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Path("pipe.png").c_str(), 0600), 0);
  // The device by a picture's name, as a person may give it.
  ASSERT_EQ(::symlink("/dev/zero", dir.Path("zero.png").c_str()), 0);
  TGraficaForm form(nullptr, AnsiString(dir.Path("pagina.pdf")));
  for (const std::string& name : {dir.Path("pipe.png"), dir.Path("zero.png")}) {
    SCOPED_TRACE(name);
    try {
      form.LoadPicture(AnsiString(name));
      ADD_FAILURE() << "taken";
    } catch (const std::exception& e) {
      EXPECT_NE(
          std::string(e.what()).find(name.ends_with("pipe.png") ? "it is a FIFO, not a file"
                                                                : "it is a character device, not a file"),
          std::string::npos)
          << e.what();
    }
  }
}

TEST(GraficaForm, ClosingAsksBeforeItLosesWork) {
  TempDir dir;
  TGraficaForm form(nullptr, AnsiString("/proc/qarn/pagina.pdf"));
  form.Show();
  ScriptedDialogs().Clear();
  const TPoint s = form.Designer()->FormOrigin();
  headless::MouseDown(form, 20, 280 + 8 + 2 * 32 + 10);
  headless::MouseMove(form, s.x + 60, s.y + 60);
  headless::MouseUp(form, s.x + 60, s.y + 60);
  ASSERT_TRUE(form.Modified());
  ScriptedDialogs().Answer(IDNO);
  headless::Key(form, VK_ESCAPE);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_NE(ScriptedDialogs().asked[0].text.Pos("Chiudere Grafica?"), 0);
  EXPECT_TRUE(form.IsShown());

  // The control taken away again, only the failed page is left to lose.
  headless::Click(form, s.x + 65, s.y + 65);
  headless::Key(form, VK_DELETE);
  EXPECT_FALSE(form.Modified());
  headless::Key(form, 'P');
  EXPECT_NE(form.Status().Pos("Pagina non salvata"), 0) << form.Status().c_str();
  ScriptedDialogs().Clear();
  ScriptedDialogs().Answer(IDYES);
  headless::Key(form, 'Q', TShiftState() << ssCtrl);
  ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
  EXPECT_NE(ScriptedDialogs().asked[0].text.Pos("/proc/qarn/pagina.pdf"), 0);
  EXPECT_FALSE(form.IsShown());
  ScriptedDialogs().Clear();
}

}  // namespace
}  // namespace qarngrafica
