// TJPEGImage: a JPEG picture over libjpeg-turbo. It keeps the compressed
// bytes (what SaveToStream writes) and the decoded pixels (what Draw paints).
// A corrupt or truncated file raises EJPEG and leaves the picture as it was.
// GUI thread only; distinct objects may be used on distinct threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/graphics.h"

namespace vcl {

class EJPEG : public EInvalidGraphic {
  using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage : public TGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;

  int Width() const override;
  int Height() const override;
  // A JPEG picture has no size of its own to set: these raise
  // EInvalidGraphicOperation, as the class library does.
  void SetWidth(int w) override;
  void SetHeight(int h) override;

  // Quality 1..100 of the next compression (Assign from a bitmap).
  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int q);

  void Draw(TCanvas* canvas, const TRect& r) override;
  // Reads a whole JPEG file from the stream's position; rejects pictures
  // larger than 2^28 pixels or 32767 on a side before allocating them,
  // and treats libjpeg's corrupt-data warnings as errors.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // From a TBitmap: compresses its pixels at CompressionQuality. From a
  // TJPEGImage: copies it.
  void Assign(const TPersistent& source) override;
  // The decoded pixels (empty bitmap for an empty picture).
  TBitmap* Bitmap();

 protected:
  // Into a TBitmap: the decoded pixels.
  void AssignTo(TPersistent& dest) const override;

 private:
  void Compress(TBitmap& bitmap);
  // Decodes data_ into bitmap_ when it is out of date.
  TBitmap& Decoded() const;

  std::vector<uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  int quality_ = 90;
  mutable std::unique_ptr<TBitmap> bitmap_;
  mutable bool decoded_ = true;
};

}  // namespace vcl
