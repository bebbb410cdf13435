// The back buffer every window host draws into, resized keeping what fits.
#include <cairo.h>

#include "platform/vcl/backend.h"

namespace vcl {

cairo_surface_t* ResizeBackBuffer(cairo_surface_t* old, int width, int height, cairo_surface_t* fresh) {
  if (!fresh) fresh = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(fresh);
  cairo_set_source_surface(cr, old, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(old);
  return fresh;
}

}  // namespace vcl
