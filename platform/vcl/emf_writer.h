// The writer of enhanced-metafile (EMF) records behind TMetafileCanvas: each
// drawing call becomes GDI records (objects created and selected only when
// they change, the world transform set when it changes, a clip saved and
// restored around the calls it limits), built with libUEMF. Finish adds
// the header, whose counts are known only at the end, and the end record.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vector_device.h"

namespace vcl {

class TEmfWriter : public TVectorDevice {
 public:
  // bounds: the drawing area in logical units (pixels of the reference
  // device), also the header's device size; frame: the picture's size in
  // 0.01 mm; dpi: the reference device's resolution. The two texts go into
  // the header's description.
  TEmfWriter(const TRect& bounds, int frameWidth, int frameHeight, int dpi, const AnsiString& createdBy,
             const AnsiString& description);
  ~TEmfWriter() override;
  TEmfWriter(const TEmfWriter&) = delete;
  TEmfWriter& operator=(const TEmfWriter&) = delete;

  TRect Bounds() const override { return bounds_; }
  void Stroke(const TVectorState& state, const TPen& pen, const std::vector<TPoint>& points,
              bool closed) override;
  void Shape(const TVectorState& state, const TPen& pen, const TBrush& brush, TVectorShape kind,
             const TRect& box, int cornerW, int cornerH, const std::vector<TPoint>* points) override;
  void FillRect(const TVectorState& state, const TBrush& brush, const TRect& r) override;
  void Text(const TVectorState& state, const TVectorText& text) override;
  void Image(const TVectorState& state, cairo_surface_t* source, const TRect& sourceRect,
             const TRect& dest) override;

  // The whole file: header, the records so far, the end record.
  std::vector<uint8_t> Finish() const;

 private:
  struct Selected {
    bool stock = true;  // a stock object, not one of ours
    uint32_t handle = 0;
    std::string key;  // what it was made from
  };
  // Takes a record that libUEMF allocated, appends it and frees it.
  void Append(char* record);
  void SetTransform(const TXForm& xform);
  // Opens and closes the clip of a call (SaveDC ... RestoreDC).
  void BeginClip(const TVectorState& state);
  void EndClip(const TVectorState& state);
  void SelectPen(const TPen* pen);  // null: no outline
  void SelectBrush(const TBrush* brush);
  void SelectFont(const TFont& font);
  // Creates (or reuses) the object under key; make builds its record.
  template <class Make>
  void Select(Selected& slot, bool stock, uint32_t stockHandle, const std::string& key, Make make);
  // The device-unit box of a canvas rectangle under the transform.
  TRect DeviceBox(const TRect& r) const;

  TRect bounds_;
  int frame_width_;
  int frame_height_;
  int dpi_;
  std::u16string description_;
  std::vector<uint8_t> records_;
  uint32_t record_count_ = 0;
  void* handles_ = nullptr;  // libUEMF's EMFHANDLES
  Selected pen_, brush_, font_;
  int rop2_ = 13;  // R2_COPYPEN, the device's initial mode
  TColor text_color_ = clBlack;
  int bk_mode_ = 2;  // OPAQUE, the device's initial mode
  TColor bk_color_ = clWhite;
  TXForm xform_;
};

}  // namespace vcl
