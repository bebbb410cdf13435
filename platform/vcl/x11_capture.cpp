// Reading the root window's pixels: MIT-SHM when the server shares memory
// with this client, GetImage otherwise. The server's pointer is a sprite
// that GetImage leaves out, so captures never show it.
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/vcl/x11_internal.h"

namespace vcl::x11 {

namespace {

// One shared image kept between captures of the same size: a recording
// captures the same rectangle at every tick.
struct SharedImage {
  Display* display = nullptr;
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  bool unavailable = false;

  void Release() {
    if (!image) return;
    XShmDetach(display, &info);
    XDestroyImage(image);  // frees the XImage, not the shared data
    shmdt(info.shmaddr);
    image = nullptr;
  }

  // An image of w x h attached to the server, or null when shared memory
  // cannot be used here (remote display, no MIT-SHM, no segment).
  XImage* Get(Display* d, int w, int h) {
    if (unavailable) return nullptr;
    if (image && display == d && image->width == w && image->height == h) return image;
    Release();
    display = d;
    if (!XShmQueryExtension(d)) {
      unavailable = true;
      return nullptr;
    }
    int screen = DefaultScreen(d);
    image =
        XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr, &info, w, h);
    if (!image) return nullptr;
    info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
    if (info.shmid < 0) {
      XDestroyImage(image);
      image = nullptr;
      unavailable = true;
      return nullptr;
    }
    info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    info.readOnly = False;
    bool attached = false;
    if (info.shmaddr != reinterpret_cast<char*>(-1)) {
      ErrorTrap trap(d);
      XShmAttach(d, &info);
      attached = trap.Sync() == 0;
    }
    // Marked for removal now: it goes when both sides have detached, even
    // if the process ends abruptly.
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (!attached) {
      if (info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      image = nullptr;
      unavailable = true;
      return nullptr;
    }
    return image;
  }
};

SharedImage& Shared() {
  static SharedImage shared;
  return shared;
}

int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Scales the channel under mask (starting at bit shift) to 8 bits.
uint32_t To8(uint32_t v, unsigned long mask, int shift) {
  unsigned long m = mask >> shift;
  if (!m) return 0;
  return static_cast<uint32_t>(((v >> shift) & m) * 255 / m);
}

// Copies img into the surface rows at (dx, dy).
void CopyImage(XImage* img, uint8_t* data, int stride, int dx, int dy) {
  // The usual 24-bit TrueColor screen stores pixels exactly as cairo's
  // RGB24 does: whole rows are copied. Other layouts go pixel by pixel.
  bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xFF0000 &&
                img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
  int rs = ShiftOf(img->red_mask), gs = ShiftOf(img->green_mask), bs = ShiftOf(img->blue_mask);
  for (int y = 0; y < img->height; ++y) {
    uint32_t* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(dy + y) * stride) + dx;
    if (direct) {
      std::memcpy(out, img->data + static_cast<size_t>(y) * img->bytes_per_line,
                  static_cast<size_t>(img->width) * 4);
      continue;
    }
    for (int x = 0; x < img->width; ++x) {
      uint32_t p = static_cast<uint32_t>(XGetPixel(img, x, y));
      out[x] =
          (To8(p, img->red_mask, rs) << 16) | (To8(p, img->green_mask, gs) << 8) | To8(p, img->blue_mask, bs);
    }
  }
}

}  // namespace

void CaptureRoot(Display* d, const TRect& area, TBitmap& bmp) {
  int screen = DefaultScreen(d);
  TRect on = IntersectRect(area, TRect(0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)));
  if (on.IsEmpty()) return;
  Window root = RootWindow(d, screen);
  cairo_surface_t* s = bmp.Surface();
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  int dx = on.Left - area.Left, dy = on.Top - area.Top;

  if (XImage* img = Shared().Get(d, on.Width(), on.Height())) {
    ErrorTrap trap(d);
    if (XShmGetImage(d, root, img, on.Left, on.Top, AllPlanes) && trap.Sync() == 0) {
      CopyImage(img, data, stride, dx, dy);
      cairo_surface_mark_dirty(s);
      return;
    }
  }
  ErrorTrap trap(d);
  XImage* img = XGetImage(d, root, on.Left, on.Top, on.Width(), on.Height(), AllPlanes, ZPixmap);
  if (!img) throw Exception("Cannot read the screen");
  CopyImage(img, data, stride, dx, dy);
  XDestroyImage(img);
  cairo_surface_mark_dirty(s);
}

}  // namespace vcl::x11
