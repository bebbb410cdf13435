// TQarnGraphic: the line chart, its series, axis mapping and painting.
#include "print/qarn_graphic.h"

#include "framework/utilitiesgrafiche.h"
#include "print/absorb_errors.h"

namespace qarngrafica {

using namespace vcl;

namespace {

enum { kX, kY, kZ };

// One paint at a time in the whole process: a chart painted from inside
// another one's OnDrawPoint would share the caller's canvas state.
bool painting = false;

// The plot takes 19/20 of each side, centred.
constexpr double kPlotShare = 1.0 - 1.0 / 20;

void CheckAxis(int axis, const char* array) {
  if (axis < 0 || axis > 2)
    throw Exception(AnsiString("TQarnGraphic: invalid index for ") + array + " array");
}

}  // namespace

int TQarnGraphicSerie::Pixel(double v, int a) const {
  const double range = owner->GetMaxValue(a) - owner->GetMinValue(a);
  if (range == 0) return 0;
  double d = (v - owner->GetMinValue(a)) * (high[a] - low[a]) / range;
  // An inverted axis (y, growing upwards) counts back from its high pixel,
  // so that its range fills low..high: counted from the control's far edge
  // its lowest value, where the x axis lies, fell on the edge itself and the
  // axis and its label were cut off. The others start at the control's
  // edge, not at the plot's margin.
  if (inverted[a]) d = high[a] - d;
  return static_cast<int>(d);
}

TQarnGraphic::TQarnGraphic(TComponent* owner) : TGraphicControl(owner) {
  for (auto& list : labels_) list = std::make_unique<TStringList>();
}

TQarnGraphic::~TQarnGraphic() = default;

int TQarnGraphic::AddSerie(const qarnbase::clsString& name) {
  int index = 0;
  AbsorbErrors([&] {
    series_.Add(name, new TQarnGraphicSerie(this));
    selected_ = series_.Count() - 1;
    index = selected_;
  });
  return index;
}

int TQarnGraphic::AddValue(const double x, const double y, const double z, const AnsiString label) {
  int count = 0;
  AbsorbErrors([&] { count = AddValue(new TQarnGraphicPoint(x, y, z, label)); });
  return count;
}

int TQarnGraphic::AddValue(TQarnGraphicPoint* point) {
  std::unique_ptr<TQarnGraphicPoint> owned(point);
  TQarnGraphicSerie* serie = series_.GetItem(selected_);
  if (!serie || !point) return 0;
  int count = 0;
  AbsorbErrors([&] {
    serie->points.Add(qarnbase::clsString(), owned.get());
    owned.release();
    count = serie->points.Count();
  });
  return count;
}

void TQarnGraphic::SetSelectedSerie(int index) {
  if (index >= 0 && index < series_.Count() && index != selected_) selected_ = index;
}

void TQarnGraphic::SetLabels(int axis, const TStringList* list) {
  CheckAxis(axis, "Labels");
  if (list)
    labels_[axis]->Assign(*list);
  else
    labels_[axis]->Clear();
}

TStringList* TQarnGraphic::GetLabels(int axis) const {
  return axis >= 0 && axis <= 2 ? labels_[axis].get() : nullptr;
}

void TQarnGraphic::SetMinValue(int axis, double value) {
  CheckAxis(axis, "MinValue");
  min_value_[axis] = value;
}

double TQarnGraphic::GetMinValue(int axis) const {
  CheckAxis(axis, "MinValue");
  return min_value_[axis];
}

void TQarnGraphic::SetMaxValue(int axis, double value) {
  CheckAxis(axis, "MaxValue");
  max_value_[axis] = value;
}

double TQarnGraphic::GetMaxValue(int axis) const {
  CheckAxis(axis, "MaxValue");
  return max_value_[axis];
}

void TQarnGraphic::Paint() { Draw(Canvas(), Width(), Height()); }

void TQarnGraphic::PaintOn(TCanvas* canvas, const TRect& r) {
  if (!canvas) return;
  // The chart is measured in screen pixels (its margins, arrow heads and
  // ticks): on a finer device it is drawn as on a screen of 96 pixels per
  // inch, scaled up, with the control's font, so a printed chart looks
  // like the one on screen. The canvas origin moves to r's corner, so the
  // pixels handed to OnDrawPoint are the chart's own, as on screen.
  const double scale = canvas->DpiX() > 96 ? canvas->DpiX() / 96.0 : 1.0;
  const TXForm saved = canvas->WorldTransform();
  TXForm moved = saved;
  moved.eDx += r.Left * saved.eM11 + r.Top * saved.eM21;
  moved.eDy += r.Left * saved.eM12 + r.Top * saved.eM22;
  moved.eM11 *= scale;
  moved.eM12 *= scale;
  moved.eM21 *= scale;
  moved.eM22 *= scale;
  TFont keep;
  keep.Assign(*canvas->Font());
  const int ppi = canvas->Font()->PixelsPerInch();
  AbsorbErrors([&] {
    canvas->SetWorldTransform(moved);
    canvas->Font()->SetPixelsPerInch(96);
    canvas->Font()->Assign(*Font());
    Draw(canvas, static_cast<int>(r.Width() / scale), static_cast<int>(r.Height() / scale));
  });
  AbsorbErrors([&] {
    canvas->SetWorldTransform(saved);
    canvas->Font()->SetPixelsPerInch(ppi);
    canvas->Font()->Assign(keep);
  });
}

void TQarnGraphic::Draw(TCanvas* canvas, int width, int height) {
  if (painting) return;
  painting = true;
  AbsorbErrors([&] {
    canvas->FillRect(TRect(0, 0, width, height));
    int old[3] = {0, 0, 0};
    for (int i = 0; i < series_.Count(); ++i) {
      SetSelectedSerie(i);
      DrawSerie(canvas, *series_.GetItem(selected_), width, height, old);
    }
  });
  painting = false;
}

void TQarnGraphic::DrawSerie(TCanvas* canvas, TQarnGraphicSerie& s, int width, int height, int (&old)[3]) {
  const double wp = kPlotShare * width, hp = kPlotShare * height;
  const int labelWidth = canvas->TextWidth("999999999999");

  for (int j = 0; j < s.points.Count(); ++j) {
    const TQarnGraphicPoint* p = s.points.GetItem(j);
    const double v[3] = {p->x, p->y, p->z};
    for (int a = 0; a < 3; ++a) {
      if (j == 0 || v[a] > s.largest[a]) s.largest[a] = v[a];
      if (j == 0 || v[a] < s.smallest[a]) s.smallest[a] = v[a];
    }
  }
  s.inverted[kX] = false;
  s.inverted[kY] = true;
  s.inverted[kZ] = false;
  s.low[kX] = s.low[kZ] = (width - wp) * 0.5;
  s.high[kX] = s.high[kZ] = s.low[kX] + wp;
  s.low[kY] = (height - hp) * 0.5;
  s.high[kY] = s.low[kY] + hp;

  const int ox = s.Pixel(0, kX), oy = s.Pixel(0, kY), oz = s.Pixel(0, kZ);
  const int ex = s.Pixel(s.largest[kX], kX), ey = s.Pixel(s.largest[kY], kY), ez = s.Pixel(s.largest[kZ], kZ);

  DrawLine(canvas, ox, oy, ox, ey);
  DrawLine(canvas, ex, oy, ex - 10, oy - 5);
  DrawLine(canvas, ex, oy, ex - 10, oy + 5);
  DrawLine(canvas, ox, oy, ex, oy);
  DrawLine(canvas, ox, ey, ox - 5, ey + 10);
  DrawLine(canvas, ox, ey, ox + 5, ey + 10);

  const int steps = labels_[kY]->Count();
  for (int k = 0; steps > 0 && k <= steps; ++k) {
    const double value = min_value_[kY] + (max_value_[kY] - min_value_[kY]) / steps * k;
    const int p = s.Pixel(value, kY);
    qarnbase::clsString text;
    text.SetDouble(value, -1, /*decimalComma=*/false, /*groupThousands=*/false);
    // Centred on its tick: hung below it, the lowest label went past the
    // control's lower edge.
    const int top = p - canvas->TextHeight(text.c_str()) / 2 - 1;
    TextDraw(canvas, text, TRect(0, top, labelWidth, 1), SF_OUTLINE | TD_RIGHT, 1, 1, 1, 1,
             /*measureOnly=*/false, 30, clGray, clNone, 0, 0, 0);
    DrawLine(canvas, ox - 3, p, ox + 3, p);
  }

  canvas->MoveTo(ox, oy);
  for (int j = 0; j < s.points.Count(); ++j) {
    const TQarnGraphicPoint* p = s.points.GetItem(j);
    const int x = s.Pixel(p->x, kX), y = s.Pixel(p->y, kY), z = s.Pixel(p->z, kZ);
    if (OnDrawPoint)
      OnDrawPoint(this, s, p, j, canvas, x, y, z, old[0], old[1], old[2], ox, oy, oz, ex, ey, ez);
    else if (j > 0)
      DrawLine(canvas, old[0], old[1], x, y);
    old[0] = x;
    old[1] = y;
    old[2] = z;
  }
}

}  // namespace qarngrafica
