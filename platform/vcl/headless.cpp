// The headless backend: each window is an image surface that nobody shows.
// Input comes only from vcl::headless (tests) or from other code calling the
// forms' input entry points.
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/vcl/backend.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/x11_backend.h"

namespace vcl {

namespace {

class THeadlessHost : public TWindowHost {
 public:
  THeadlessHost() : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)) {}
  ~THeadlessHost() override { cairo_surface_destroy(surface_); }

  cairo_surface_t* Surface() override { return surface_; }
  void Resize(int width, int height) override {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == cairo_image_surface_get_width(surface_) &&
        height == cairo_image_surface_get_height(surface_))
      return;
    surface_ = ResizeBackBuffer(surface_, width, height);
  }
  void Move(int, int) override {}
  void SetCaption(const AnsiString& caption) override { caption_ = caption; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void Present(const TRect&) override { ++presents_; }
  void SetCursor(TCursor cursor) override { cursor_ = cursor; }

  AnsiString caption_;
  bool visible_ = false;
  TCursor cursor_ = crDefault;
  int presents_ = 0;

 private:
  cairo_surface_t* surface_;
};

class THeadlessBackend : public TBackend {
 public:
  const char* Name() const override { return "headless"; }
  std::unique_ptr<TWindowHost> CreateWindowHost(TCustomForm&) override {
    return std::make_unique<THeadlessHost>();
  }
  void Pump() override {}
  void Wait(int timeoutMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeoutMs < 0)
      cv_.wait(lock, [this] { return woken_; });
    else
      cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
    woken_ = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    cv_.notify_all();
  }
  TSize ScreenSize() const override { return TSize{1280, 1024}; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

std::vector<std::function<std::unique_ptr<TBackend>()>>& Factories() {
  static auto* factories = new std::vector<std::function<std::unique_ptr<TBackend>()>>;
  return *factories;
}

// Delivers one piece of input as the loop would: exceptions of handlers go
// to the application object.
template <class F>
void Deliver(F&& f) {
  try {
    f();
  } catch (...) {
    Application->HandleException(nullptr);
  }
}

THeadlessHost* HostOf(TCustomForm& form) { return dynamic_cast<THeadlessHost*>(form.WindowHost()); }

}  // namespace

std::unique_ptr<TBackend> NewHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

cairo_surface_t* ResizeBackBuffer(cairo_surface_t* old, int width, int height) {
  cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(fresh);
  cairo_set_source_surface(cr, old, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(old);
  return fresh;
}

void RegisterBackendFactory(std::function<std::unique_ptr<TBackend>()> factory) {
  Factories().push_back(std::move(factory));
}

TBackend& Backend() {
  static TBackend* backend = [] {
    // QARN_BACKEND=headless keeps tests off a display that happens to exist.
    const char* forced = std::getenv("QARN_BACKEND");
    bool headlessOnly = forced && std::string(forced) == "headless";
    if (!headlessOnly) {
      for (auto& f : Factories())
        if (std::unique_ptr<TBackend> b = f()) return b.release();
      if (std::unique_ptr<TBackend> b = x11::OpenBackend()) return b.release();
    }
    return NewHeadlessBackend().release();
  }();
  return *backend;
}

namespace headless {

std::unique_ptr<TBitmap> Snapshot(TCustomForm& form) {
  form.PaintNow();
  auto bmp = std::make_unique<TBitmap>();
  cairo_surface_t* s = form.BackBuffer();
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  bmp->SetSize(w, h);
  bmp->Canvas()->DrawSurface(s, TRect(0, 0, w, h), TRect(0, 0, w, h));
  return bmp;
}

TColor PixelAt(TCustomForm& form, int x, int y) {
  form.PaintNow();
  cairo_surface_t* s = form.BackBuffer();
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
    return -1;
  cairo_surface_flush(s);
  uint32_t p = *reinterpret_cast<const uint32_t*>(
      cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s) + x * 4);
  return static_cast<TColor>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
}

void MouseDown(TCustomForm& form, int x, int y, TMouseButton button, TShiftState shift) {
  Deliver([&] { form.InputMouseDown(button, shift, x, y); });
}

void MouseUp(TCustomForm& form, int x, int y, TMouseButton button, TShiftState shift) {
  Deliver([&] { form.InputMouseUp(button, shift, x, y); });
}

void MouseMove(TCustomForm& form, int x, int y, TShiftState shift) {
  Deliver([&] { form.InputMouseMove(shift, x, y); });
}

void Click(TCustomForm& form, int x, int y, TMouseButton button, TShiftState shift) {
  MouseDown(form, x, y, button, shift);
  MouseUp(form, x, y, button, shift);
}

void DoubleClick(TCustomForm& form, int x, int y) {
  Click(form, x, y);
  Click(form, x, y);
}

void Wheel(TCustomForm& form, int x, int y, int delta, TShiftState shift) {
  Deliver([&] { form.InputMouseWheel(shift, delta, x, y); });
}

void Key(TCustomForm& form, Word key, TShiftState shift) {
  Deliver([&] { form.InputKeyDown(key, shift); });
  Deliver([&] { form.InputKeyUp(key, shift); });
}

void Type(TCustomForm& form, const AnsiString& text) {
  for (int i = 1; i <= text.Length(); ++i) {
    char c = text[i];
    Word vk = static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'z') vk = static_cast<Word>(c - 32);
    TShiftState shift;
    if (c >= 'A' && c <= 'Z') shift << ssShift;
    Deliver([&] { form.InputKeyDown(vk, shift); });
    Deliver([&] { form.InputChar(c); });
    Deliver([&] { form.InputKeyUp(vk, shift); });
  }
}

AnsiString WindowCaption(TCustomForm& form) {
  THeadlessHost* h = HostOf(form);
  return h ? h->caption_ : AnsiString();
}

bool WindowVisible(TCustomForm& form) {
  THeadlessHost* h = HostOf(form);
  return h && h->visible_;
}

TCursor WindowCursor(TCustomForm& form) {
  THeadlessHost* h = HostOf(form);
  return h ? h->cursor_ : crDefault;
}

}  // namespace headless
}  // namespace vcl
