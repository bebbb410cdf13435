// TQarnGraphic: a line chart of one or more series of points over two axes
// with arrow heads and numbered value labels on the vertical axis. Each
// point has three coordinates (x, y, z); the chart draws x against y and
// hands all three, turned into pixels, to OnDrawPoint when it is set, so the
// program can draw points its own way (symbols, a third dimension). The
// value range of each axis is the program's to set (MinValue, MaxValue);
// the chart does not compute it.
//
// The chart paints itself on screen (Paint) and on any other canvas, such
// as a printed page, a PDF page or a metafile (PaintOn).
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "QarnBase/collection.h"
#include "QarnBase/strings.h"
#include "platform/vcl/controls.h"

namespace qarngrafica {

class TQarnGraphic;

// One point of a series; its label is kept, not drawn.
class TQarnGraphicPoint {
 public:
  TQarnGraphicPoint(double x, double y, double z, const vcl::AnsiString& label)
      : x(x), y(y), z(z), label(label) {}
  double x = 0, y = 0, z = 0;
  vcl::AnsiString label;
};

// A series: its points in the order added, and what the last paint
// measured of it. Owned by its chart.
class TQarnGraphicSerie {
 public:
  explicit TQarnGraphicSerie(TQarnGraphic* owner) : owner(owner) {}
  // The pixel of value v on axis a (0 x, 1 y, 2 z) by the chart's bounds
  // and this series' pixel range: 0 when the axis' bounds are equal; the
  // low pixel is not added on an axis that is not inverted.
  int Pixel(double v, int a) const;

  TQarnGraphic* owner;
  qarnbase::clsCollection<TQarnGraphicPoint> points;
  // Per axis (x, y, z), recomputed by each paint.
  double largest[3] = {0, 0, 0};
  double smallest[3] = {0, 0, 0};
  double low[3] = {0, 0, 0};
  double high[3] = {0, 0, 0};
  bool inverted[3] = {false, false, false};
};

// Called for each point when set, in place of the chart's own line: the
// point's pixels, the previous point's, the origin's (the pixels of 0) and
// the end's (the pixels of the series' largest values).
using TQarnGraphicDrawPointEvent =
    std::function<void(vcl::TObject* sender, const TQarnGraphicSerie& serie, const TQarnGraphicPoint* point,
                       int pointIndex, vcl::TCanvas* canvas, int x, int y, int z, int oldx, int oldy,
                       int oldz, int xo, int yo, int zo, int xe, int ye, int ze)>;

class TQarnGraphic : public vcl::TGraphicControl {
 public:
  explicit TQarnGraphic(vcl::TComponent* owner);
  ~TQarnGraphic() override;

  // Appends an empty series under name and selects it; its index (0 after
  // a failure).
  virtual int AddSerie(const qarnbase::clsString& name);
  // Adds a point to the selected series; that series' point count, or 0
  // when there is no series.
  virtual int AddValue(const double x, const double y, const double z, const vcl::AnsiString label);
  // Takes ownership of point (deleted at once when there is no series).
  virtual int AddValue(TQarnGraphicPoint* point);

  int GetNumSeries() const { return series_.Count(); }
  // The series of that index, or null.
  TQarnGraphicSerie* Serie(int index) const { return series_.GetItem(index); }
  // Selects a valid index that differs from the current one; else nothing.
  void SetSelectedSerie(int index);
  int GetSelectedSerie() const { return selected_; }

  // The label list of an axis (0 x, 1 y, 2 z): only the number of lines of
  // the y list is drawn, as that many steps of value labels. Set copies
  // list; another axis throws vcl::Exception. Get gives null for another
  // axis.
  void SetLabels(int axis, const vcl::TStringList* list);
  vcl::TStringList* GetLabels(int axis) const;
  // The bounds of an axis; another axis throws vcl::Exception.
  void SetMinValue(int axis, double value);
  double GetMinValue(int axis) const;
  void SetMaxValue(int axis, double value);
  double GetMaxValue(int axis) const;

  // Stored for the program; drawing does not use them.
  double GetZoom() const { return zoom_; }
  void SetZoom(double v) { zoom_ = v; }
  bool GetAutoZoom() const { return auto_zoom_; }
  void SetAutoZoom(bool v) { auto_zoom_ = v; }

  // Draws the chart into r of canvas (a printed page, a metafile, a
  // bitmap) as it looks on a control of r's size; on a device finer than
  // the screen, as on a screen of 96 pixels per inch scaled up to fill r,
  // in the control's font. Does nothing while any chart of the process is
  // painting.
  void PaintOn(vcl::TCanvas* canvas, const vcl::TRect& r);

  TQarnGraphicDrawPointEvent OnDrawPoint;

 protected:
  void Paint() override;

 private:
  // The whole chart at (0, 0) in a width by height area.
  void Draw(vcl::TCanvas* canvas, int width, int height);
  void DrawSerie(vcl::TCanvas* canvas, TQarnGraphicSerie& serie, int width, int height, int (&old)[3]);

  int selected_ = 0;
  double min_value_[3] = {0, 0, 0};
  double max_value_[3] = {0, 0, 0};
  std::unique_ptr<vcl::TStringList> labels_[3];
  double zoom_ = 1.0;
  bool auto_zoom_ = true;
  qarnbase::clsCollection<TQarnGraphicSerie> series_;
};

}  // namespace qarngrafica
