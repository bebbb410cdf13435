// TMetafile and TMetafileCanvas: drawing recorded once for replay (a cairo
// recording surface) and once as EMF records for the file form.
#include "platform/vcl/metafile.h"

#include <cairo.h>

#include "platform/vcl/emf_writer.h"
#include "platform/vcl/vector_device.h"

namespace vcl {

namespace {

// Hundredths of a millimetre of a length in 96-dpi pixels.
int PixelsToHundredthsMm(int px) { return MulDiv(px, 2540, 96); }

}  // namespace

TMetafile::TMetafile() = default;

TMetafile::~TMetafile() {
  if (recording_) cairo_surface_destroy(recording_);
}

void TMetafile::SetWidth(int w) {
  width_ = w < 0 ? 0 : w;
  Changed();
}

void TMetafile::SetHeight(int h) {
  height_ = h < 0 ? 0 : h;
  Changed();
}

// A size set explicitly wins; 0 derives it from the pixels, so 96 pixels give 2540, one inch.
int TMetafile::MMWidth() const { return mm_width_ ? mm_width_ : PixelsToHundredthsMm(width_); }
int TMetafile::MMHeight() const { return mm_height_ ? mm_height_ : PixelsToHundredthsMm(height_); }

void TMetafile::Clear() {
  // Drops only this metafile's reference. The pointer must then become null, because the
  // destructor and Draw test it and Empty reports it.
  if (recording_) cairo_surface_destroy(recording_);
  recording_ = nullptr;
  emf_.clear();
  Changed();
}

void TMetafile::Draw(TCanvas* canvas, const TRect& r) {
  // The size is the source rectangle of the scaling, so a metafile without an area draws nothing.
  if (!canvas || !recording_ || width_ <= 0 || height_ <= 0) return;
  canvas->DrawSurface(recording_, TRect(0, 0, width_, height_), r);
}

void TMetafile::LoadFromStream(TStream&) { throw EInvalidGraphic("Metafile files cannot be read"); }

std::vector<uint8_t> TMetafile::EmfBytes() const {
  // Bytes recorded by a canvas are returned as they were finished; a later change of size does not
  // rewrite them.
  if (!emf_.empty()) return emf_;
  // Nothing drawn yet: a header and an end record of the present size.
  TEmfWriter empty(TRect(0, 0, width_, height_), MMWidth(), MMHeight(), 96, created_by_, description_);
  return empty.Finish();
}

void TMetafile::SaveToStream(TStream& stream) {
  std::vector<uint8_t> bytes = EmfBytes();
  stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
}

void TMetafile::Assign(const TPersistent& source) {
  if (auto* m = dynamic_cast<const TMetafile*>(&source)) {
    // Without this test, assigning a metafile to itself could free the surface before it is
    // referenced again.
    if (m == this) return;
    if (recording_) cairo_surface_destroy(recording_);
    // Both metafiles share one recording by reference count, and each gives up its own reference.
    // A new canvas on either replaces that one's pointer and leaves the other's picture alone.
    recording_ = m->recording_ ? cairo_surface_reference(m->recording_) : nullptr;
    emf_ = m->emf_;
    width_ = m->width_;
    height_ = m->height_;
    mm_width_ = m->mm_width_;
    mm_height_ = m->mm_height_;
    created_by_ = m->created_by_;
    description_ = m->description_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, TCanvas* referenceDevice)
    : TMetafileCanvas(metafile, referenceDevice, AnsiString(), AnsiString()) {}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, TCanvas* referenceDevice, const AnsiString& createdBy,
                                 const AnsiString& description)
    : metafile_(metafile), created_by_(createdBy), description_(description) {
  int dpi = referenceDevice ? referenceDevice->DpiX() : 96;
  if (dpi <= 0) dpi = 96;
  SetDpi(dpi, referenceDevice ? referenceDevice->DpiY() : 96);
  Font()->SetPixelsPerInch(DpiY() > 0 ? DpiY() : 96);
  // The picture's area: the metafile's own size, else the reference
  // device's, else an A4 page at the reference resolution.
  int w = metafile ? metafile->Width() : 0, h = metafile ? metafile->Height() : 0;
  if ((w <= 0 || h <= 0) && referenceDevice) {
    TSize s = referenceDevice->DeviceSize();
    w = s.cx;
    h = s.cy;
  }
  if (w <= 0 || h <= 0) {
    // A4 in tenths of a millimetre, 254 to the inch: at 96 dpi this gives 794 by 1123 pixels.
    w = MulDiv(2100, dpi, 254);
    h = MulDiv(2970, dpi, 254);
  }
  if (metafile) {
    // The missing size must be filled in before MMWidth and MMHeight are read below, since they
    // may derive from it.
    if (metafile->Width() <= 0) metafile->width_ = w;
    if (metafile->Height() <= 0) metafile->height_ = h;
  }
  TRect area(0, 0, w, h);
  cairo_rectangle_t extents{0, 0, static_cast<double>(w), static_cast<double>(h)};
  recording_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_ = std::make_unique<TCairoDevice>(recording_, 1.0, 1.0, area);
  int mmW = metafile ? metafile->MMWidth() : MulDiv(w, 2540, dpi);
  int mmH = metafile ? metafile->MMHeight() : MulDiv(h, 2540, dpi);
  emf_ = std::make_unique<TEmfWriter>(area, mmW, mmH, dpi, createdBy, description);
  tee_ = std::make_unique<TTeeDevice>(cairo_.get(), emf_.get());
}

TMetafileCanvas::~TMetafileCanvas() {
  // The tee was built on plain pointers to both devices, so it goes first; the EMF writer stays
  // until Finish has given its bytes.
  tee_.reset();
  cairo_.reset();
  if (metafile_) {
    // The earlier picture stays usable until this point, while the new one is being drawn.
    if (metafile_->recording_) cairo_surface_destroy(metafile_->recording_);
    // The metafile takes a reference of its own, so the recording survives when the canvas
    // releases its one below.
    metafile_->recording_ = cairo_surface_reference(recording_);
    metafile_->emf_ = emf_->Finish();
    metafile_->created_by_ = created_by_;
    metafile_->description_ = description_;
  }
  cairo_surface_destroy(recording_);
  // Comes last, when the recording, the bytes and the texts all belong to the new picture.
  if (metafile_) metafile_->Changed();
}

}  // namespace vcl
