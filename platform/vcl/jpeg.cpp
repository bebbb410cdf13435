// JPEG through libjpeg-turbo. libjpeg's default error handler exits the
// process; ours jumps back and turns the failure into EJPEG. Pixels go
// straight between libjpeg and the bitmap's memory as B, G, R, X bytes, the
// layout of a 32-bit cairo image on a little-endian machine.
#include <cairo.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/jpeg.h"

namespace vcl {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel layout assumes a little-endian machine");

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

// Warnings that the data is corrupt or cut short are errors for us: libjpeg
// would go on and fill what it could not read with grey. The others (an
// unknown JFIF revision or Adobe colour transform) are harmless.
constexpr int kCorruptDataWarnings[] = {
    JWRN_ARITH_BAD_CODE, JWRN_BOGUS_PROGRESSION, JWRN_EXTRANEOUS_DATA, JWRN_HIT_MARKER,
    JWRN_HUFF_BAD_CODE,  JWRN_JPEG_EOF,          JWRN_MUST_RESYNC,     JWRN_NOT_SEQUENTIAL,
};

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  for (int code : kCorruptDataWarnings)
    if (cinfo->err->msg_code == code) ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {}

void InstallErrors(ErrorManager& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.emit_message = EmitMessage;
  e.pub.output_message = OutputMessage;
  e.message[0] = '\0';
}

// Decodes a whole JPEG file into BGRX rows. Returns false with a message on
// failure. No object with a destructor is created between setjmp and the
// calls that may jump back to it.
bool Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int& width, int& height,
            std::string& error) {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  cinfo.err = &errors.pub;
  InstallErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = errors.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  constexpr auto kSideLimit = static_cast<JDIMENSION>(TBitmap::kMaxSide);
  if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > kSideLimit ||
      cinfo.image_height > kSideLimit ||
      static_cast<long long>(cinfo.image_width) * cinfo.image_height > TBitmap::kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    error = "JPEG image too large";
    return false;
  }
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  // Grown a row at a time: a short file whose header claims a huge picture
  // fails at the rows its data runs out, having paid only for those.
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  pixels.clear();
  while (cinfo.output_scanline < cinfo.output_height) {
    pixels.resize(pixels.size() + rowBytes);
    JSAMPROW row = pixels.data() + pixels.size() - rowBytes;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool Encode(const uint8_t* rows, int stride, int width, int height, int quality, unsigned char** out,
            unsigned long* outSize, std::string& error) {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  cinfo.err = &errors.pub;
  InstallErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    error = errors.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rows + static_cast<size_t>(cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

void FillBitmap(TBitmap& bitmap, const std::vector<uint8_t>& pixels, int width, int height) {
  bitmap.SetPixelFormat(pf24bit == bitmap.PixelFormat() ? pf24bit : pfDevice);
  bitmap.SetSize(width, height);
  cairo_surface_t* s = bitmap.Surface();
  if (!s) return;
  cairo_surface_flush(s);
  uint8_t* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + static_cast<size_t>(y) * stride, pixels.data() + static_cast<size_t>(y) * width * 4,
                static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(s);
}

}  // namespace

TJPEGImage::TJPEGImage() : bitmap_(new TBitmap) {}

TJPEGImage::~TJPEGImage() = default;

int TJPEGImage::Width() const { return width_; }
int TJPEGImage::Height() const { return height_; }

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::SetCompressionQuality(int q) { quality_ = q < 1 ? 1 : q > 100 ? 100 : q; }

TBitmap& TJPEGImage::Decoded() const {
  if (!decoded_) {
    decoded_ = true;
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    std::string error;
    if (!Decode(data_.data(), data_.size(), pixels, w, h, error))
      throw EJPEG("JPEG error: " + AnsiString(error));
    FillBitmap(*bitmap_, pixels, w, h);
  }
  return *bitmap_;
}

TBitmap* TJPEGImage::Bitmap() { return &Decoded(); }

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r) {
  if (!canvas || Empty()) return;
  Decoded().Draw(canvas, r);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t size = stream.Size() - start;
  if (size <= 0) throw EJPEG("JPEG error: empty input file");
  if (size > (1LL << 30)) throw EJPEG("JPEG error: file too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), static_cast<int>(size));
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  if (!Decode(bytes.data(), bytes.size(), pixels, w, h, error))
    throw EJPEG("JPEG error: " + AnsiString(error));
  auto fresh = std::make_unique<TBitmap>();
  FillBitmap(*fresh, pixels, w, h);
  data_ = std::move(bytes);
  bitmap_ = std::move(fresh);
  width_ = w;
  height_ = h;
  decoded_ = true;
  Changed();
}

void TJPEGImage::SaveToStream(TStream& stream) {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int>(data_.size()));
}

void TJPEGImage::Compress(TBitmap& bitmap) {
  if (bitmap.Empty()) {
    data_.clear();
    width_ = height_ = 0;
    bitmap_ = std::make_unique<TBitmap>();
    decoded_ = true;
    Changed();
    return;
  }
  cairo_surface_t* s = bitmap.Surface();
  cairo_surface_flush(s);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  std::string error;
  bool ok = Encode(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), bitmap.Width(),
                   bitmap.Height(), quality_, &out, &outSize, error);
  if (ok) data_.assign(out, out + outSize);
  std::free(out);
  if (!ok) throw EJPEG("JPEG error: " + AnsiString(error));
  width_ = bitmap.Width();
  height_ = bitmap.Height();
  decoded_ = false;
  Changed();
}

void TJPEGImage::Assign(const TPersistent& source) {
  if (auto* j = dynamic_cast<const TJPEGImage*>(&source)) {
    if (j == this) return;
    data_ = j->data_;
    width_ = j->width_;
    height_ = j->height_;
    quality_ = j->quality_;
    decoded_ = false;
    if (data_.empty()) {
      bitmap_ = std::make_unique<TBitmap>();
      decoded_ = true;
    }
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(&source)) {
    Compress(const_cast<TBitmap&>(*b));
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent& dest) const {
  if (auto* b = dynamic_cast<TBitmap*>(&dest)) {
    b->Assign(Decoded());
    return;
  }
  TGraphic::AssignTo(dest);
}

}  // namespace vcl
