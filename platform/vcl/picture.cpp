// TPicture and the one table of picture formats it chooses decoders from.
#include <algorithm>
#include <cstring>

#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/metafile.h"

namespace vcl {

namespace {

// One picture kind: the file extensions that name it, the bytes a file of
// it starts with, and the graphic class that decodes and encodes it.
struct TPictureFormat {
  const char* extensions[3];
  const char* signature;
  size_t signatureSize;
  std::unique_ptr<TGraphic> (*make)();
  bool (*holds)(const TGraphic&);
};

template <class G>
std::unique_ptr<TGraphic> Make() {
  return std::make_unique<G>();
}

template <class G>
bool Holds(const TGraphic& g) {
  return dynamic_cast<const G*>(&g) != nullptr;
}

// A PNG image is also a bitmap: the more derived kinds come first, so that
// the first format holding a graphic is its own.
constexpr TPictureFormat kFormats[] = {
    {{"jpg", "jpeg", "jpe"}, "\xFF\xD8\xFF", 3, Make<TJPEGImage>, Holds<TJPEGImage>},
    {{"png"}, "\x89PNG\r\n\x1A\n", 8, Make<TPngImage>, Holds<TPngImage>},
    {{"bmp"}, "BM", 2, Make<TBitmap>, Holds<TBitmap>},
};
constexpr size_t kLongestSignature = 8;

AnsiString Extension(const AnsiString& path) {
  for (int i = path.Length(); i >= 1; --i) {
    char c = path[i];
    if (c == '.') return path.SubString(i + 1, path.Length()).LowerCase();
    if (c == '\\' || c == '/') break;
  }
  return {};
}

const TPictureFormat* FormatOfExtension(const AnsiString& ext) {
  for (const TPictureFormat& f : kFormats)
    for (const char* e : f.extensions)
      if (e && ext == e) return &f;
  return nullptr;
}

const TPictureFormat* FormatOfBytes(const uint8_t* head, size_t size) {
  for (const TPictureFormat& f : kFormats)
    if (size >= f.signatureSize && std::memcmp(head, f.signature, f.signatureSize) == 0) return &f;
  return nullptr;
}

// A metafile stays a metafile (it has no file form that is read, so it is
// not in the table); a graphic of any other unknown kind is copied as a
// bitmap.
std::unique_ptr<TGraphic> NewGraphicLike(const TGraphic& g) {
  for (const TPictureFormat& f : kFormats)
    if (f.holds(g)) return f.make();
  if (Holds<TMetafile>(g)) return std::make_unique<TMetafile>();
  return std::make_unique<TBitmap>();
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(TGraphic* graphic) {
  if (!graphic) {
    graphic_.reset();
  } else {
    std::unique_ptr<TGraphic> copy = NewGraphicLike(*graphic);
    copy->Assign(*graphic);
    graphic_ = std::move(copy);
  }
  Changed();
}

TBitmap* TPicture::Bitmap() {
  auto* b = dynamic_cast<TBitmap*>(graphic_.get());
  if (!b) {
    graphic_ = std::make_unique<TBitmap>();
    b = static_cast<TBitmap*>(graphic_.get());
    Changed();
  }
  return b;
}

TMetafile* TPicture::Metafile() {
  auto* m = dynamic_cast<TMetafile*>(graphic_.get());
  if (!m) {
    graphic_ = std::make_unique<TMetafile>();
    m = static_cast<TMetafile*>(graphic_.get());
    Changed();
  }
  return m;
}

void TPicture::LoadFromFile(const AnsiString& path) {
  AnsiString ext = Extension(path);
  const TPictureFormat* format = FormatOfExtension(ext);
  if (!format) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g = format->make();
  g->LoadFromFile(path);
  graphic_ = std::move(g);
  Changed();
}

void TPicture::LoadFromStream(TStream& stream) {
  uint8_t head[kLongestSignature];
  int64_t start = stream.Position();
  int got = stream.Read(head, sizeof head);
  stream.SetPosition(start);
  const TPictureFormat* format = FormatOfBytes(head, static_cast<size_t>(std::max(got, 0)));
  if (!format) throw EInvalidGraphic("Unknown picture format");
  std::unique_ptr<TGraphic> g = format->make();
  g->LoadFromStream(stream);
  graphic_ = std::move(g);
  Changed();
}

void TPicture::SaveToFile(const AnsiString& path) {
  if (graphic_) graphic_->SaveToFile(path);
}

void TPicture::Assign(const TPersistent& source) {
  if (auto* p = dynamic_cast<const TPicture*>(&source)) {
    SetGraphic(p->graphic_.get());
    return;
  }
  if (auto* g = dynamic_cast<const TGraphic*>(&source)) {
    SetGraphic(const_cast<TGraphic*>(g));
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace vcl
