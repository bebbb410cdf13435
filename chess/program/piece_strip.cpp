// Draws the board's picture strip at build time: a light and a dark square,
// then the twelve pieces (white king, queen, rook, bishop, knight, pawn,
// then black's) from the chess symbols of the DejaVu Sans font, as one PNG
// of 14 square tiles. Piece tiles are magenta where they are transparent:
// the board's image list takes that colour as its mask.
//
//   chess_piece_strip SIZE OUT.png
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Rgb {
  double r, g, b;
};
constexpr Rgb kLight{0xF0 / 255.0, 0xD9 / 255.0, 0xB5 / 255.0};
constexpr Rgb kDark{0xB5 / 255.0, 0x88 / 255.0, 0x63 / 255.0};
constexpr Rgb kMask{1, 0, 1};

// The filled symbols (U+265A..U+265F) give each piece's silhouette; the
// outlined ones (U+2654..U+2659) its lines.
const char* const kFilled[6] = {"\u265A", "\u265B", "\u265C", "\u265D", "\u265E", "\u265F"};
const char* const kOutlined[6] = {"\u2654", "\u2655", "\u2656", "\u2657", "\u2658", "\u2659"};

void Glyph(cairo_t* cr, const char* text, int size, Rgb colour) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, kFilled[0], &e);  // every piece stands on the king's baseline
  cairo_text_extents_t own;
  cairo_text_extents(cr, text, &own);
  const double x = (size - own.width) / 2 - own.x_bearing;
  const double y = (size - e.height) / 2 - e.y_bearing;
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text);
}

// One piece on a transparent tile, antialiased.
cairo_surface_t* Piece(int index, bool white, int size) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // The king's ink fills 84% of the tile's height.
  cairo_set_font_size(cr, size);
  cairo_text_extents_t king;
  cairo_text_extents(cr, kFilled[0], &king);
  cairo_set_font_size(cr, size * 0.84 * size / king.height);
  if (white) {
    Glyph(cr, kFilled[index], size, Rgb{1, 1, 1});
    Glyph(cr, kOutlined[index], size, Rgb{0, 0, 0});
  } else {
    Glyph(cr, kFilled[index], size, Rgb{0.08, 0.08, 0.08});
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// Copies a piece into the strip with a one-bit mask: pixels mostly covered
// become opaque, blended over the mean of the two square colours so their
// soft edge suits either square; the rest take the mask colour.
void PutPiece(cairo_surface_t* strip, cairo_surface_t* piece, int left, int size) {
  const Rgb edge{(kLight.r + kDark.r) / 2, (kLight.g + kDark.g) / 2, (kLight.b + kDark.b) / 2};
  unsigned char* dst = cairo_image_surface_get_data(strip);
  const int dstStride = cairo_image_surface_get_stride(strip);
  const unsigned char* src = cairo_image_surface_get_data(piece);
  const int srcStride = cairo_image_surface_get_stride(piece);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint32_t p;
      std::memcpy(&p, src + y * srcStride + x * 4, 4);
      const double a = ((p >> 24) & 0xFF) / 255.0;
      Rgb c = kMask;
      if (a >= 0.45) {
        // Premultiplied colour over the edge colour.
        c.r = ((p >> 16) & 0xFF) / 255.0 + edge.r * (1 - a);
        c.g = ((p >> 8) & 0xFF) / 255.0 + edge.g * (1 - a);
        c.b = (p & 0xFF) / 255.0 + edge.b * (1 - a);
      }
      const uint32_t out = 0xFF000000u | (uint32_t(std::lround(c.r * 255)) << 16) |
                           (uint32_t(std::lround(c.g * 255)) << 8) | uint32_t(std::lround(c.b * 255));
      std::memcpy(dst + y * dstStride + (left + x) * 4, &out, 4);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 8 || size > 512) {
    std::fprintf(stderr, "usage: chess_piece_strip SIZE(8..512) OUT.png\n");
    return 2;
  }
  cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 14 * size, size);
  cairo_t* cr = cairo_create(strip);
  cairo_set_source_rgb(cr, kLight.r, kLight.g, kLight.b);
  cairo_rectangle(cr, 0, 0, size, size);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, kDark.r, kDark.g, kDark.b);
  cairo_rectangle(cr, size, 0, size, size);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(strip);
  for (int i = 0; i < 12; ++i) {
    cairo_surface_t* piece = Piece(i % 6, /*white=*/i < 6, size);
    PutPiece(strip, piece, (i + 2) * size, size);
    cairo_surface_destroy(piece);
  }
  cairo_surface_mark_dirty(strip);
  const cairo_status_t status = cairo_surface_write_to_png(strip, argv[2]);
  cairo_surface_destroy(strip);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "chess_piece_strip: cannot write %s: %s\n", argv[2], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
