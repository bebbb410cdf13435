// Utilitiesgrafiche: painting, loading and capturing pictures.
#include <cxxabi.h>

#include <memory>

#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/screen_capture.h"

using namespace vcl;

// Paints pictures and one-bit bitmaps, builds pictures from raw bytes, and captures controls from
// the screen. A capture runs from ControlScreenRect through CaptureScreen into a local bitmap,
// which the stream form of ControlToBmp encodes; the file form wraps that in a memory stream, and
// SnapShot adds a temporary name and a viewer. PaintPicture and LoadImage swallow errors of
// drawing and reading, while the capture functions pass theirs on.
void PaintPicture(TPicture* picture, TCanvas* canvas, bool tile) {
  if (!picture || !canvas || !picture->Graphic()) return;
  try {
    const int w = picture->Width(), h = picture->Height();
    // Width and height are divisors and loop steps below; a 0 would divide by zero or never
    // advance.
    if (w <= 0 || h <= 0) return;
    const TRect clip = canvas->ClipRect();
    // Aligned to the canvas origin, so neighbouring paints of the same
    // wallpaper meet without a seam.
    const int x0 = clip.Left / w * w, y0 = clip.Top / h * h;
    if (!tile) {
      if (x0 < clip.Right && y0 < clip.Bottom) canvas->Draw(x0, y0, picture->Graphic());
      return;
    }
    // Starts at or before the clip and may run past it: with a clip from 130 to 260 and a width of
    // 50, columns start at 100, 150, 200 and 250.
    for (int x = x0; x < clip.Right; x += w)
      for (int y = y0; y < clip.Bottom; y += h) canvas->Draw(x, y, picture->Graphic());
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
}

void PixelStretchBitmap(TCanvas* canvas, TBitmap* bitmap, int left, int top, int width, int height) {
  if (!canvas || !bitmap)
    throw EInvalidGraphicOperation("PixelStretchBitmap: canvas and bitmap are required");
  // Set before the size test and not put back, so the caller's brush ends up solid black even for
  // an empty bitmap.
  canvas->Brush()->SetColor(clBlack);
  canvas->Brush()->SetStyle(bsSolid);
  const int bw = bitmap->Width(), bh = bitmap->Height();
  if (bw == 0 || bh == 0) return;
  // The rows are read as one bit a pixel whatever the bitmap holds.
  TBitmap mono;
  TBitmap* bits = bitmap;
  // The conversion works on a copy, leaving the caller's bitmap in its own format. The copy is
  // declared outside this block because bits points to it during the loops.
  if (bitmap->PixelFormat() != pf1bit) {
    mono.Assign(*bitmap);
    mono.SetPixelFormat(pf1bit);
    bits = &mono;
  }
  for (int r = 0; r < bh; ++r) {
    const uint8_t* row = bits->ScanLine(r);
    for (int i = 0; i < bw / 8; ++i)
      for (int j = 0; j < 8; ++j) {
        // The highest bit is the leftmost pixel: a byte of 0xA0 skips columns 0 and 2 and paints
        // the other six.
        if (row[i] & (0x80 >> j)) continue;
        const int c = 8 * i + j;
        // A cell ends at the same computed value where its neighbour starts, so stretched cells
        // leave no gaps. With 16 columns over a width of 100, column 3 ends at 25 and column 4
        // starts there.
        canvas->FillRect(TRect(MulDiv(c, width, bw) + left, MulDiv(r, height, bh) + top,
                               MulDiv(c + 1, width, bw) + left, MulDiv(r + 1, height, bh) + top));
      }
  }
}

bool DrawMetaFile(TCanvas*, const clsString& fileName, const TRect&) {
  throw EInvalidGraphic(AnsiString("Windows metafiles cannot be read here: ") + ClsStringToAnsi(fileName));
}

TGraphic* LoadImage(const clsString& data) {
  // Both two-byte signatures below read p[0] and p[1]; the three-byte one checks the length again
  // itself.
  if (data.Length() < 2) return nullptr;
  const char* p = data.c_str();
  auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  // Owns the picture until release at the end, so a rethrown unwind frees it.
  std::unique_ptr<TGraphic> picture;
  if (upper(p[0]) == 'B' && upper(p[1]) == 'M')
    picture = std::make_unique<TBitmap>();
  else if (data.Length() >= 3 && upper(p[0]) == 'G' && upper(p[1]) == 'I' && upper(p[2]) == 'F')
    return nullptr;  // GIF is not supported
  else if (static_cast<unsigned char>(p[0]) == 0xFF && static_cast<unsigned char>(p[1]) == 0xD8)
    picture = std::make_unique<TJPEGImage>();
  else
    return nullptr;
  try {
    TMemoryStream stream;
    stream.WriteBuffer(p, data.Length());
    // Writing leaves the position at the end, where the loader would find nothing to read.
    stream.SetPosition(0);
    picture->LoadFromStream(stream);
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    // A damaged picture comes back as far as it could be read.
  }
  // A non-null result only says that the signature was known, not that loading succeeded.
  return picture.release();
}

TRect ControlScreenRect(TControl* control) {
  if (!control) return TRect();
  // A form is captured with its window frame, as the user sees it; any other
  // control at its own place on the screen.
  if (auto* form = dynamic_cast<TCustomForm*>(control)) return WindowScreenRect(*form);
  return TRect(control->ClientToScreen(TPoint(0, 0)),
               control->ClientToScreen(TPoint(control->Width(), control->Height())));
}

void ControlToBmp(TControl* control, TStream* stream, TGraphic* graphic, TBitmap* previous) {
  // Tested before the control, so a null stream returns quietly even when the control is null too.
  if (!stream) return;
  if (!control) throw Exception("ControlToBmp: no control");
  TBitmap capture;
  CaptureScreen(ControlScreenRect(control), capture);
  // Copied before encoding, so previous holds the capture even if saving fails.
  if (previous) previous->Assign(capture);
  if (graphic) {
    // Replaces whatever graphic held; the caller's object serves as encoder and keeps the capture
    // afterwards.
    graphic->Assign(capture);
    graphic->SaveToStream(*stream);
  } else {
    capture.SaveToStream(*stream);
  }
}

void ControlToBmp(TControl* control, const clsString& fileName, TGraphic* graphic, TBitmap* previous) {
  // Capture and encoding finish in memory first, so an error there leaves an existing file
  // untouched.
  TMemoryStream stream;
  stream.SetPosition(0);
  ControlToBmp(control, &stream, graphic, previous);
  stream.SetPosition(0);
  stream.SaveToFile(ClsStringToAnsi(fileName));
}

void SnapShot(TControl* control) {
  clsString file = TempFileName("Snap", "bmp", /*unique=*/false);
  ControlToBmp(control, file, /*graphic=*/nullptr, /*previous=*/nullptr);
  // The file must be complete before the viewer opens it, and it is not deleted here, since the
  // viewer may still be reading it.
  ShellOpen(ClsStringToAnsi(file), AnsiString());
}

LRESULT SetTabStops(TWinControl* control, int tabWidth) {
  if (!control) return 0;
  // The message takes a pointer to an array, and the 1 passed with it must match the number of
  // entries.
  int stops[1] = {tabWidth};
  return control->Perform(EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
}
