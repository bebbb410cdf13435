// TFont: fontconfig resolves every face name to one of the DejaVu families,
// so text metrics do not depend on what else a machine has installed.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "platform/vcl/graphics.h"
#include "platform/vcl/property.h"

#if defined(__SANITIZE_ADDRESS__)
#define QARN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QARN_LEAK_CHECKED 1
#endif
#endif

#ifdef QARN_LEAK_CHECKED
// fontconfig loses two blocks once per process while it parses its own
// configuration (scripts/lsan.supp says where): a checked program that looks
// up a face says so itself, also where its caller named no suppressions (a
// test run by hand, a program one started).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Silently: the count of what was suppressed is no news on a program's lines.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace vcl {

namespace {

// Face name fragments (upper case) that pick a family; the first match wins.
struct FamilyRule {
  const char* fragment;
  const char* family;
};
constexpr FamilyRule kFamilyRules[] = {
    {"MONO", "DejaVu Sans Mono"},  {"COURIER", "DejaVu Sans Mono"},  {"CONSOL", "DejaVu Sans Mono"},
    {"FIXED", "DejaVu Sans Mono"}, {"TERMINAL", "DejaVu Sans Mono"}, {"SANS", "DejaVu Sans"},
    {"TIMES", "DejaVu Serif"},     {"SERIF", "DejaVu Serif"},        {"GEORGIA", "DejaVu Serif"},
    {"GARAMOND", "DejaVu Serif"},  {"ROMAN", "DejaVu Serif"},        {"BOOK", "DejaVu Serif"},
};

const char* FamilyFor(const AnsiString& name) {
  AnsiString upper = name.UpperCase();
  for (const FamilyRule& r : kFamilyRules)
    if (upper.Pos(r.fragment) > 0) return r.family;
  return "DejaVu Sans";
}

// At most a dozen faces exist. Never destroyed: windows deleted at exit
// (the application's, with its menus) may still measure text on the way.
cairo_font_face_t* FaceFor(const char* family, bool bold, bool italic) {
  static auto* faces = new std::map<std::tuple<std::string, bool, bool>, cairo_font_face_t*>;
  auto& cache = *faces;
  auto key = std::make_tuple(std::string(family), bold, italic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  cairo_font_face_t* face = nullptr;
  if (match) {
    face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  } else {
    face = cairo_toy_font_face_create(family, italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  cache.emplace(key, face);
  return face;
}

cairo_font_options_t* TextOptions() {
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  return fo;
}

}  // namespace

TFont::TFont() = default;

TFont::~TFont() { Invalidate(); }

void TFont::Invalidate() {
  if (scaled_) cairo_scaled_font_destroy(scaled_);
  scaled_ = nullptr;
}

void TFont::SetName(const AnsiString& name) {
  if (name == name_ || name.IsEmpty()) return;
  name_ = name;
  Invalidate();
  Changed();
}

int TFont::Size() const {
  if (height_ < 0) return -MulDiv(height_, 72, ppi_);
  return MulDiv(static_cast<int>(std::lround(PixelSize())), 72, ppi_);
}

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, ppi_, 72)); }

void TFont::SetHeight(int pixels) {
  if (pixels == height_) return;
  height_ = pixels;
  Invalidate();
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Invalidate();
  Changed();
}

void TFont::SetColor(TColor c) {
  SetProperty(color_, c, [this] { Changed(); });
}

void TFont::SetPixelsPerInch(int ppi) {
  if (ppi <= 0 || ppi == ppi_) return;
  ppi_ = ppi;
  Changed();
}

void TFont::SetOrientation(int tenths) {
  SetProperty(orientation_, tenths, [this] { Changed(); });
}

void TFont::Assign(const TPersistent& source) {
  if (auto* f = dynamic_cast<const TFont*>(&source)) {
    name_ = f->name_;
    // A font keeps the resolution of its device and takes the other's size
    // in points: a screen font given to a printer's canvas prints at the
    // same physical size.
    height_ = f->ppi_ == ppi_ ? f->height_ : -MulDiv(f->Size(), ppi_, 72);
    style_ = f->style_;
    color_ = f->color_;
    orientation_ = f->orientation_;
    Invalidate();
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

AnsiString TFont::FaceFamily() const { return FamilyFor(name_); }

cairo_font_face_t* TFont::Face() const {
  return FaceFor(FamilyFor(name_), style_.Contains(fsBold), style_.Contains(fsItalic));
}

double TFont::PixelSize() const {
  if (height_ < 0) return -height_;
  if (height_ == 0) return 11;  // the platform's default size: 8 points at 96 dpi
  // A positive height is the cell (ascent + descent): scale the em to fit it.
  static auto* cells = new std::map<cairo_font_face_t*, double>;  // never destroyed, as the faces
  auto& cellPerEm = *cells;
  cairo_font_face_t* face = Face();
  auto it = cellPerEm.find(face);
  if (it == cellPerEm.end()) {
    cairo_matrix_t m, ctm;
    cairo_matrix_init_scale(&m, 1000, 1000);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &m, &ctm, fo);
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(sf, &fe);
    cairo_scaled_font_destroy(sf);
    cairo_font_options_destroy(fo);
    double ratio = (fe.ascent + fe.descent) / 1000;
    it = cellPerEm.emplace(face, ratio > 0 ? ratio : 1).first;
  }
  return height_ / it->second;
}

cairo_scaled_font_t* TFont::Scaled() const {
  if (!scaled_) {
    double size = PixelSize();
    cairo_matrix_t m, ctm;
    cairo_matrix_init_scale(&m, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* fo = TextOptions();
    scaled_ = cairo_scaled_font_create(Face(), &m, &ctm, fo);
    cairo_font_options_destroy(fo);
  }
  return scaled_;
}

}  // namespace vcl
