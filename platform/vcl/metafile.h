// Metafiles: pictures made of drawing operations instead of pixels. A
// TMetafileCanvas records what is drawn on it into its TMetafile twice: as a
// cairo recording, which the metafile replays on any canvas at any scale
// (text and lines stay sharp when stretched, and stay vectors on a PDF
// page), and as the records of an enhanced metafile (EMF), the file form
// that SaveToFile writes and other programs read.
//
// Units: the canvas draws in the pixels of its reference device (96 per
// inch without one), which are the EMF's logical units; MMWidth and
// MMHeight give the picture's physical size in hundredths of a millimetre
// (the EMF frame).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

namespace vcl {

class TEmfWriter;

class TMetafile : public TGraphic {
 public:
  TMetafile();
  ~TMetafile() override;

  // Size in pixels of the reference device; a canvas made on the metafile
  // draws into (0, 0, Width, Height).
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  // Physical size in 0.01 mm; 0 (the default) takes it from the pixel size
  // at 96 pixels per inch.
  int MMWidth() const;
  int MMHeight() const;
  void SetMMWidth(int v) { mm_width_ = v; }
  void SetMMHeight(int v) { mm_height_ = v; }
  // Always enhanced: the old Windows metafile form is not written.
  bool Enhanced() const { return true; }
  // The two texts of the header's comment, as the canvas was given them.
  const AnsiString& CreatedBy() const { return created_by_; }
  const AnsiString& Description() const { return description_; }

  // True until a canvas has drawn into it.
  bool Empty() const override { return !recording_; }
  // Replays the recorded drawing scaled from (0, 0, Width, Height) into r.
  void Draw(TCanvas* canvas, const TRect& r) override;
  // Reading metafile files is not offered: throws EInvalidGraphic.
  void LoadFromStream(TStream& stream) override;
  // Writes the EMF file form (a header and an end record for an empty
  // metafile).
  void SaveToStream(TStream& stream) override;
  void Assign(const TPersistent& source) override;
  // Drops the drawing; the size stays.
  void Clear();

  // The EMF bytes SaveToStream writes.
  std::vector<uint8_t> EmfBytes() const;

 private:
  friend class TMetafileCanvas;
  int width_ = 0;
  int height_ = 0;
  int mm_width_ = 0;
  int mm_height_ = 0;
  AnsiString created_by_;
  AnsiString description_;
  cairo_surface_t* recording_ = nullptr;
  std::vector<uint8_t> emf_;
};

// A canvas that records into a metafile. Drawing starts on a fresh picture;
// the metafile receives it when the canvas is destroyed (the EMF header's
// counts and sizes are known only then). The canvas must not outlive its
// metafile.
class TMetafileCanvas : public TCanvas {
 public:
  // referenceDevice, when given, lends its resolution and size (a metafile
  // without a size of its own takes the device's); without one the screen
  // at 96 pixels per inch is the reference.
  TMetafileCanvas(TMetafile* metafile, TCanvas* referenceDevice);
  // The same with the two comment texts stored in the header: the program
  // that made it, and what it shows.
  TMetafileCanvas(TMetafile* metafile, TCanvas* referenceDevice, const AnsiString& createdBy,
                  const AnsiString& description);
  ~TMetafileCanvas() override;

  TVectorDevice* Vector() override { return tee_.get(); }

 private:
  TMetafile* metafile_;
  AnsiString created_by_;
  AnsiString description_;
  cairo_surface_t* recording_ = nullptr;
  std::unique_ptr<TVectorDevice> cairo_;
  std::unique_ptr<TEmfWriter> emf_;
  std::unique_ptr<TVectorDevice> tee_;
};

}  // namespace vcl
