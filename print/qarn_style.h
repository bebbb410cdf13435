// TQarnStyle: the drawing style of the page-layout components, a named
// bundle of a font, a pen, a brush and a few lengths (dmm) and flag words
// that say how a piece of text is drawn in a rectangle: font, border lines,
// shadow, background and inner margins. Page printers keep their styles in
// a keyed list and address them by index or name; cells, table elements and
// the style sample draw with them. Its XML form ("Style" elements) is the
// only stored form of a style.
//
// The style owns its font, pen and brush; each may be absent, and drawing
// code then keeps the canvas's own. Not thread-safe; GUI thread only.
#pragma once

#include <memory>

#include "QarnBase/string.h"
#include "QarnBase/xml.h"
#include "platform/vcl/graphics.h"

namespace qarngrafica {

using qarnbase::clsString;
using qarnbase::clsXML;

class TQarnStyle {
 public:
  // A style of that name without font, pen or brush, with the default
  // lengths and frame words below.
  explicit TQarnStyle(const clsString& name);
  virtual ~TQarnStyle();
  TQarnStyle(const TQarnStyle&) = delete;
  TQarnStyle& operator=(const TQarnStyle&) = delete;

  // Copies the name and every number; a font, pen or brush of other is
  // copied into this style's own (made when missing), while one that other
  // lacks stays as it is here. A failure stops the copy where it happened.
  void Assign(const TQarnStyle& other);
  int SetFrame(int frame) { return Frame = frame; }
  int SetExtraFrame(int extraFrame) { return ExtraFrame = extraFrame; }
  // Makes the font when missing and sets face, size (points), styles and
  // colour in this order.
  vcl::TFont* SetFont(const clsString& faceName, int size, vcl::TFontStyles styles, vcl::TColor color);
  // Makes the font when missing and copies font into it.
  vcl::TFont* AssignFont(const vcl::TFont* font);
  // Makes the pen when missing and sets width (pixels), colour, mode and
  // style in this order.
  vcl::TPen* SetPen(int width, vcl::TColor color, vcl::TPenMode mode, vcl::TPenStyle style);
  vcl::TBrush* SetBrush(vcl::TColor color, vcl::TBrushStyle style);

  // Writes the style as a "Style" element below parent: the first element
  // of that name whose "Name" attribute is this style's name (parent and
  // its subtree searched depth first), else a new child. Nothing for an
  // unnamed style or a null parent. True.
  bool ExportXML(clsXML* parent) const;
  // The same through a finder of "Style" elements by "Name" kept over the
  // parent, for writing many styles: each then costs its own element only.
  bool ExportXML(clsXML::clsAttributeFinder& styles) const;
  // Reads one "Style" element: the name, every number (a missing one is 0,
  // FixedWidthDmm -1), and the font, pen and brush that the element holds.
  // True.
  bool ImportXML(clsXML* element);

  // The colour text of the XML form: "#" and at least eight upper-case
  // hexadecimal digits of the colour widened with its sign (sixteen for a
  // system colour).
  static clsString ColorToText(vcl::TColor color);
  // The first character dropped, hexadecimal digits read into 32 bits
  // (wrapping), a "-" anywhere negating; 0 for an empty text.
  static vcl::TColor TextToColor(const clsString& text);
  // "BOLD|ITALIC|UNDERLINED|STRIKEOUT" for the styles set, in this order.
  static clsString FontStylesToText(vcl::TFontStyles styles);
  // Every style whose word occurs in text, letter case ignored.
  static vcl::TFontStyles TextToFontStyles(const clsString& text);

  clsString Name;
  std::unique_ptr<vcl::TFont> Font;
  std::unique_ptr<vcl::TPen> Pen;
  std::unique_ptr<vcl::TBrush> Brush;
  // Pen width; the printer gives each style's pen this width in pixels
  // (at least 1) whenever it prepares a canvas.
  int PenWidthDmm = 1;
  // Inner spacing: the text margin of table cells.
  int DoubleBorderSizeDmm = 4;
  int ShadowSizeDmm = 0;
  vcl::TColor ShadowColor = vcl::clSilver;
  // Frame word of TextDraw: border lines, shadows, text layout; 340 is a
  // single line on all four edges.
  int Frame = 340;
  // Second flags word of TextDraw: bits 20-22 the pen style of the lines,
  // bit 0 a vertical line at the middle.
  int ExtraFrame = 0;
  // A fixed width; -1 none.
  int FixedWidthDmm = -1;
  int xMarginDmm = 0;
  int yMarginDmm = 0;

 private:
  // The values written into the style's element; nothing for null.
  void WriteXML(clsXML* element) const;
};

}  // namespace qarngrafica
