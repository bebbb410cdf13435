// A list of equal-sized pictures drawn with a mask (transparent parts).
// GUI thread only.
#pragma once

#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/vcl/system.h"

namespace vcl {

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* owner);
  ~TCustomImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing the size empties the list.
  void SetWidth(int w);
  void SetHeight(int h);
  int Count() const { return static_cast<int>(images_.size()); }

  // Adds the image (split into Width-wide pieces when wider); pixels where
  // mask is white are transparent (no mask: none). Returns the index of the
  // first piece, or -1 for an empty image.
  int Add(TBitmap* image, TBitmap* mask);
  // Like Add, with every pixel of maskColor transparent (clDefault: the
  // image's bottom-left pixel).
  int AddMasked(TBitmap* image, TColor maskColor);
  // Cuts a PNG strip into pictures of Width x Height, left to right,
  // keeping the PNG's transparency, and adds them. Returns the index of the
  // first, or throws EInvalidGraphic for a PNG that cannot be read (the
  // list is unchanged then).
  int AddPngStrip(TStream& stream);
  int AddPngStrip(const AnsiString& path);
  void Delete(int index);
  void Clear();
  // Draws image index with its top-left corner at (x, y); nothing for an
  // index out of range. A picture that is not enabled is drawn grey and
  // faint, as the platform shows disabled commands.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  // Copies image index (transparent parts white) into bitmap.
  void GetBitmap(int index, TBitmap* bitmap);

 private:
  int AddPieces(TBitmap* image, const std::function<bool(int, int)>& transparent);
  int AddSurfacePieces(cairo_surface_t* strip);
  int width_ = 16;
  int height_ = 16;
  std::vector<cairo_surface_t*> images_;  // ARGB32, owned
};

class TImageList : public TCustomImageList {
 public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};

}  // namespace vcl
