// The chart: axis mapping, value labels, lines per series, the point event,
// bounds checks, and its drawing on screen, on a bitmap and on a PDF page.
#include "print/qarn_graphic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "platform/pdf/pdf_printer.h"
#include "platform/pdf/tests/pdf_tools.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/tests/picture_compare.h"
#include "platform/vcl/vcl.h"
#include "platform/vcl/vector_device.h"
#include "print/qarn_printer.h"
#include "platform/vcl/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

// A canvas that keeps what is drawn on it: each line (two points) and each
// text run.
struct Recorder : TVectorDevice {
  TRect Bounds() const override { return TRect(0, 0, 1000, 1000); }
  void Stroke(const TVectorState& s, const TPen&, const std::vector<TPoint>& p, bool) override {
    // A stroke of n points is kept as n - 1 separate segments, so a single point leaves no line.
    // The tests count these segments, not the calls to Stroke.
    for (size_t i = 1; i < p.size(); ++i) lines.push_back({Moved(s, p[i - 1]), Moved(s, p[i])});
  }
  void Shape(const TVectorState&, const TPen&, const TBrush&, TVectorShape, const TRect&, int, int,
             const std::vector<TPoint>*) override {}
  void FillRect(const TVectorState&, const TBrush&, const TRect&) override {}
  void Text(const TVectorState&, const TVectorText& t) override { texts.push_back(t.text.c_str()); }
  void Image(const TVectorState&, cairo_surface_t*, const TRect&, const TRect&) override {}
  // Applies only the translation of the transform, which is enough as long as nothing is scaled or
  // rotated. The offset is cut toward zero before it is added, so the recorded points stay whole
  // pixels that tests can compare exactly.
  static TPoint Moved(const TVectorState& s, TPoint p) {
    return TPoint(p.x + static_cast<int>(s.xform.eDx), p.y + static_cast<int>(s.xform.eDy));
  }
  std::vector<std::pair<TPoint, TPoint>> lines;
  std::vector<std::string> texts;
};

// Hands out its own device as the vector target, so what was drawn can be read from the device
// member for as long as the canvas lives.
struct RecordingCanvas : TCanvas {
  Recorder device;
  TVectorDevice* Vector() override { return &device; }
};

// A shown form with a chart at its top left corner. The form is 20 pixels larger than the chart
// each way, and it owns the chart, so the raw pointer is valid only while the form exists.
struct ChartForm {
  ChartForm(int width, int height) {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, width + 20, height + 20);
    form->SetColor(clWhite);
    chart = new TQarnGraphic(form.get());
    chart->SetParent(form.get());
    chart->SetBounds(0, 0, width, height);
    form->Show();
  }
  void Bounds(int axis, double low, double high) {
    chart->SetMinValue(axis, low);
    chart->SetMaxValue(axis, high);
  }
  // The pixel that is read is thrown away. The call is made because reading it makes the form
  // paint, and the pixel mapping is checked after that.
  void Paint() { headless::PixelAt(*form, 0, 0); }
  std::unique_ptr<TForm> form;
  TQarnGraphic* chart;
};

// On the 200 pixel width the range covers 190 pixels, so 5 of 0..10 lands on 95. On the 100 pixel
// height the position is 97.5 minus 95 times the share of the range, cut to a whole number: 10
// gives 2.5 and so 2, while 5 gives 50. Axis 2 maps as axis 0 does.
TEST(QarnGraphic, ValuesMapToPixelsByAxis) {
  struct Case {
    int axis;
    double low, high, value;
    int pixel;
  };
  // x 0..10 on 200 pixels, y 0..10 on 100 pixels (inverted, inside the
  // control's margins 2.5..97.5: the lowest value is on the control, not on
  // its edge); equal bounds map everything to 0.
  const Case cases[] = {{0, 0, 10, 10, 190}, {0, 0, 10, 5, 95},   {0, 0, 10, 0, 0},   {1, 0, 10, 0, 97},
                        {1, 0, 10, 10, 2},   {1, 0, 10, 5, 50},   {0, 4, 4, 7, 0},    {1, 4, 4, 7, 0},
                        {0, -10, 10, 0, 95}, {1, -10, 10, 0, 50}, {2, 0, 10, 10, 190}};
  for (const Case& c : cases) {
    // Each case gets a new form, so bounds set for one axis do not carry over to the next case.
    ChartForm f(200, 100);
    f.Bounds(c.axis, c.low, c.high);
    f.chart->AddSerie("s");
    f.chart->AddValue(1, 1, 1, "");
    f.Paint();
    EXPECT_EQ(f.chart->Serie(0)->Pixel(c.value, c.axis), c.pixel)
        << "axis " << c.axis << " " << c.low << ".." << c.high << " value " << c.value;
  }
}

TEST(QarnGraphic, YLabelsStepThroughTheBoundsAndTicksSitOnTheAxis) {
  struct Case {
    int lines;
    std::vector<std::string> labels;
  };
  // Only the number of lines counts, not their text: n lines cut the range into n steps and give n
  // + 1 labels. Four lines on 0..10 step by 2.5, one line leaves just the two bounds, and none
  // gives no labels.
  const Case cases[] = {{4, {"0", "2.5", "5", "7.5", "10"}}, {1, {"0", "10"}}, {0, {}}};
  for (const Case& c : cases) {
    ChartForm f(200, 100);
    f.Bounds(0, 0, 10);
    f.Bounds(1, 0, 10);
    TStringList lines;
    for (int i = 0; i < c.lines; ++i) lines.Add("riga");
    f.chart->SetLabels(1, &lines);
    f.chart->AddSerie("s");
    RecordingCanvas canvas;
    f.chart->PaintOn(&canvas, TRect(0, 0, 200, 100));
    EXPECT_EQ(canvas.device.texts, c.labels) << c.lines << " lines";
    // Five axis and arrow lines, the ticks at the labels' pixels, no point.
    size_t ticks = 0;
    // A tick reaches three pixels to each side of the y axis, which stands at pixel 0 because the
    // x range starts at 0. The comparison adds 1 for each line that fits.
    for (auto& [a, b] : canvas.device.lines) ticks += a.x == -3 && b.x == 3;
    EXPECT_EQ(ticks, c.labels.size());
  }
}

TEST(QarnGraphic, SeriesDrawOneLineLessThanPointsOrHandPointsToTheEvent) {
  ChartForm f(200, 100);
  f.Bounds(0, 0, 10);
  f.Bounds(1, 0, 10);
  f.chart->AddSerie("a");
  f.chart->AddValue(0, 0, 0, "");
  f.chart->AddValue(5, 10, 0, "");
  f.chart->AddValue(10, 0, 0, "");
  f.chart->AddSerie("b");
  f.chart->AddValue(10, 10, 0, "solo");

  RecordingCanvas canvas;
  f.chart->PaintOn(&canvas, TRect(0, 0, 200, 100));
  auto has = [&](TPoint a, TPoint b) {
    for (auto& l : canvas.device.lines)
      if (l.first == a && l.second == b) return true;
    return false;
  };
  // The values (0,0), (5,10) and (10,0) map to the pixels (0,97), (95,2) and (190,97), which gives
  // these two segments.
  EXPECT_TRUE(has(TPoint(0, 97), TPoint(95, 2)));
  EXPECT_TRUE(has(TPoint(95, 2), TPoint(190, 97)));
  // The lone point of series b is not joined to the last point of a.
  EXPECT_FALSE(has(TPoint(190, 97), TPoint(190, 2)));
  // The axes are drawn once for each series, six lines a time, so two series give 12. Series a
  // adds two segments and series b, with one point, adds none: 14 in all.
  EXPECT_EQ(canvas.device.lines.size(), 2u * 6 + 2) << "axes and arrows per series, two lines of a";
  // AddSerie selects the series it adds, so b is current, and painting leaves it so.
  EXPECT_EQ(f.chart->GetSelectedSerie(), 1);

  struct Call {
    int serie, index, x, y, oldx, oldy;
  };
  std::vector<Call> calls;
  f.chart->OnDrawPoint = [&](TObject*, const TQarnGraphicSerie& s, const TQarnGraphicPoint*, int j, TCanvas*,
                             int x, int y, int, int oldx, int oldy, int, int, int, int, int, int, int) {
    // The series is told by its address. There are only two, so whatever is not series 0 counts as
    // 1.
    calls.push_back({f.chart->Serie(0) == &s ? 0 : 1, j, x, y, oldx, oldy});
  };
  // A recorder only appends, so the second paint needs a canvas of its own for the counts to be
  // right.
  RecordingCanvas again;
  f.chart->PaintOn(&again, TRect(0, 0, 200, 100));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(again.device.lines.size(), 2u * 6) << "the event draws the points";
  // The first point of a series is handed the last point of the series
  // before (0 for the first series).
  EXPECT_EQ((std::vector<int>{calls[0].oldx, calls[0].oldy}), (std::vector<int>{0, 0}));
  // The fourth call is the lone point of b: the value (10,10) is at (190,2), and the old position
  // is (190,97), the last point of a. A handler that joins points must therefore check the index
  // itself.
  EXPECT_EQ((std::vector<int>{calls[3].serie, calls[3].index, calls[3].x, calls[3].y, calls[3].oldx,
                              calls[3].oldy}),
            (std::vector<int>{1, 0, 190, 2, 190, 97}));
}

TEST(QarnGraphic, SelectionAddingAndBoundsChecks) {
  TQarnGraphic chart(nullptr);
  EXPECT_EQ(chart.AddValue(1, 2, 3, "x"), 0) << "no series yet";
  EXPECT_EQ(chart.AddSerie("a"), 0);
  EXPECT_EQ(chart.AddSerie("b"), 1);
  EXPECT_EQ(chart.AddSerie("c"), 2);
  EXPECT_EQ(chart.GetNumSeries(), 3);
  // AddValue returns the number of points in the selected series after adding. Both calls go to c,
  // the last one added, so they give 1 and then 2.
  EXPECT_EQ(chart.AddValue(1, 2, 3, "x"), 1);
  EXPECT_EQ(chart.AddValue(new TQarnGraphicPoint(4, 5, 6, "y")), 2);
  // The indices -1 and 3 are out of range and leave the selection alone. Index 2 is valid and
  // selects the current series again, so the result is the same for all three.
  for (int bad : {-1, 3, 2}) {
    chart.SetSelectedSerie(bad);
    EXPECT_EQ(chart.GetSelectedSerie(), 2);
  }
  chart.SetSelectedSerie(0);
  EXPECT_EQ(chart.GetSelectedSerie(), 0);
  // The count starts at 1 again because series a had no points: it is kept per series.
  EXPECT_EQ(chart.AddValue(0, 0, 0, ""), 1);

  // Returns the message of the exception, or an empty string when the call does not throw, so a
  // missing exception shows up as a text mismatch.
  auto message = [](auto call) {
    try {
      call();
    } catch (const Exception& e) {
      return std::string(e.Message.c_str());
    }
    return std::string();
  };
  // There are three axes, 0 to 2, and the indices just outside are tried. The setters and the
  // bound getters throw, but GetLabels returns null instead.
  for (int bad : {-1, 3}) {
    EXPECT_EQ(message([&] { chart.SetMinValue(bad, 1); }), "TQarnGraphic: invalid index for MinValue array");
    EXPECT_EQ(message([&] { chart.GetMinValue(bad); }), "TQarnGraphic: invalid index for MinValue array");
    EXPECT_EQ(message([&] { chart.SetMaxValue(bad, 1); }), "TQarnGraphic: invalid index for MaxValue array");
    EXPECT_EQ(message([&] { chart.GetMaxValue(bad); }), "TQarnGraphic: invalid index for MaxValue array");
    EXPECT_EQ(message([&] { chart.SetLabels(bad, nullptr); }),
              "TQarnGraphic: invalid index for Labels array");
    EXPECT_EQ(chart.GetLabels(bad), nullptr);
  }
  EXPECT_NE(chart.GetLabels(2), nullptr);
}

TEST(QarnGraphic, APaintInsideAnotherPaintDoesNothing) {
  ChartForm f(200, 100);
  f.Bounds(0, 0, 10);
  f.Bounds(1, 0, 10);
  f.chart->AddSerie("a");
  f.chart->AddValue(5, 5, 0, "");
  // A second chart, not the one being painted, so the test holds only if the guard is shared
  // between charts.
  TQarnGraphic inner(nullptr);
  inner.AddSerie("i");
  inner.AddValue(1, 1, 0, "");
  RecordingCanvas inside;
  f.chart->OnDrawPoint = [&](TObject*, const TQarnGraphicSerie&, const TQarnGraphicPoint*, int, TCanvas*, int,
                             int, int, int, int, int, int, int, int, int, int,
                             int) { inner.PaintOn(&inside, TRect(0, 0, 50, 50)); };
  RecordingCanvas outer;
  f.chart->PaintOn(&outer, TRect(0, 0, 200, 100));
  EXPECT_TRUE(inside.device.lines.empty());
  // The same chart and canvas as in the handler. Now that the outer paint is over it draws, which
  // shows that the guard had kept it empty before.
  inner.PaintOn(&inside, TRect(0, 0, 50, 50));
  EXPECT_FALSE(inside.device.lines.empty()) << "the guard is cleared after the paint";
}

// A chart of two series with value labels, as the tests' reference shows
// it; the bounds reach below 0 so that the axes stand inside the plot.
void Sample(TQarnGraphic& chart) {
  chart.SetMinValue(0, -5);
  chart.SetMaxValue(0, 12);
  chart.SetMinValue(1, -20);
  chart.SetMaxValue(1, 100);
  TStringList steps;
  // Four entries split -20..100 into steps of 30, which gives the labels -20, 10, 40, 70 and 100
  // that the PDF test looks for.
  for (int i = 0; i < 4; ++i) steps.Add("");
  chart.SetLabels(1, &steps);
  chart.AddSerie("vendite");
  const double sales[] = {10, 35, 30, 60, 55, 80, 90};
  // The first series has its points at x 0, 2 to 12 and the second at 1, 3 to 11, so they
  // alternate and all stay within the upper bound of 12.
  for (int m = 0; m < 7; ++m) chart.AddValue(m * 2, sales[m], 0, "");
  chart.AddSerie("costi");
  const double costs[] = {20, 25, 40, 45, 50, 70};
  for (int m = 0; m < 6; ++m) chart.AddValue(m * 2 + 1, costs[m], 0, "");
}

TEST(QarnGraphic, RenderingMatchesTheReferenceOnScreenAndOnABitmap) {
  ChartForm f(320, 200);
  Sample(*f.chart);
  std::unique_ptr<TBitmap> shot = headless::Snapshot(*f.form);
  TBitmap screen;
  screen.SetSize(320, 200);
  // The snapshot covers the whole form, so the chart's 320 by 200 pixels are cut out of it before
  // the comparison.
  screen.Canvas()->CopyRect(TRect(0, 0, 320, 200), shot->Canvas(), TRect(0, 0, 320, 200));

  const std::string path = std::string(QARN_TEST_DATA) + "/chart.png";
  TPngImage reference;
  // With this variable set, the current screen drawing becomes the reference and is loaded again
  // below. The screen check then compares the drawing with itself, so look at the new picture
  // before keeping it.
  if (getenv("QARN_WRITE_REFERENCES")) {
    reference.Assign(screen);
    reference.SaveToFile(AnsiString(path));
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  reference.LoadFromFile(AnsiString(path));
  // A share of half a percent may differ, which leaves room for small differences in drawing.
  EXPECT_LE(vcl::test::DifferentShare(screen, reference), 0.005);

  // Off screen, moved to a corner of a larger bitmap, it is the same chart.
  TBitmap paper;
  paper.SetSize(360, 240);
  paper.Canvas()->Brush()->SetColor(clWhite);
  paper.Canvas()->FillRect(TRect(0, 0, 360, 240));
  // The target is again 320 by 200, so the chart is only moved, not scaled, and can be held
  // against the same reference.
  f.chart->PaintOn(paper.Canvas(), TRect(40, 40, 360, 240));
  TBitmap moved;
  moved.SetSize(320, 200);
  moved.Canvas()->CopyRect(TRect(0, 0, 320, 200), paper.Canvas(), TRect(40, 40, 360, 240));
  EXPECT_LE(vcl::test::DifferentShare(moved, reference), 0.005);
}

// A page printer whose one page is the chart at the content's corner.
class TChartPages : public TQarnPrinter {
 public:
  explicit TChartPages(TQarnGraphic* chart) : TQarnPrinter(nullptr), chart_(chart) {
    SetPageWidthDmm(2100);
    SetPageHeightDmm(2970);
  }
  void Compute(TCanvas* canvas) override {
    TQarnPrinter::Compute(canvas);
    // Set after the inherited layout, so that the count of one page is the one that stands.
    SetPageCounts(1, 1);
  }
  int DrawCustomPage(TCanvas* canvas, int) override {
    const TRect c = ContentRectPx();
    // The chart takes half the content width and a third of it as height, a 3 to 2 shape. The page
    // index is ignored because there is only one page.
    chart_->PaintOn(canvas, TRect(c.Left, c.Top, c.Left + c.Width() / 2, c.Top + c.Width() / 3));
    return 1;
  }

 private:
  // Not owned: the chart must outlive the printer, as it does in the test, where it is declared
  // first.
  TQarnGraphic* chart_;
};

TEST(QarnGraphic, PrintsOnAPdfPageThroughThePagePrinter) {
  qarnbase::test::TempDir dir;
  TQarnGraphic chart(nullptr);
  Sample(chart);
  TChartPages pages(&chart);
  pages.Preview();
  pdf::TWPPDFPrinter pdf(nullptr);
  pdf.SetFilename(dir.String() + "/grafico.pdf");
  ASSERT_EQ(pages.PrintAll(&pdf, 0, /*keepOpen=*/false, /*splitByDocument=*/false, nullptr, nullptr), 1);
  // The labels are looked up as text, so they must reach the PDF as characters and not as part of
  // a picture.
  const std::string text = pdf::test::PdfText(dir.Path("grafico.pdf"), 1);
  for (const char* label : {"-20", "10", "40", "70", "100"})
    EXPECT_NE(text.find(label), std::string::npos) << text;
}

}  // namespace
}  // namespace qarngrafica
