// Reads arbitrary bytes as XML and every element of it as a drawing style,
// as a printer configuration's "Styles" are read: the reader must take any
// text (numbers, colours, ordinals, font style words) without crashing, and
// a style it read must write itself out and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "QarnBase/xml.h"
#include "print/qarn_style.h"

using qarnbase::clsString;
using qarnbase::clsXML;
using qarngrafica::TQarnStyle;

namespace {

bool Same(const TQarnStyle& a, const TQarnStyle& b) {
  if (a.Frame != b.Frame || a.ExtraFrame != b.ExtraFrame || a.PenWidthDmm != b.PenWidthDmm ||
      a.ShadowColor != b.ShadowColor || a.FixedWidthDmm != b.FixedWidthDmm || a.xMarginDmm != b.xMarginDmm ||
      !a.Font != !b.Font || !a.Pen != !b.Pen || !a.Brush != !b.Brush)
    return false;
  if (a.Pen && (a.Pen->Mode() != b.Pen->Mode() || a.Pen->Style() != b.Pen->Style() ||
                a.Pen->Width() != b.Pen->Width() || a.Pen->Color() != b.Pen->Color()))
    return false;
  if (a.Brush && (a.Brush->Style() != b.Brush->Style() || a.Brush->Color() != b.Brush->Color())) return false;
  return !a.Font || (a.Font->Style() == b.Font->Style() && a.Font->Color() == b.Font->Color());
}

void ReadEvery(clsXML* node, int depth) {
  if (!node || depth > 8) return;
  for (int i = 0; i < node->ChildCount() && i < 64; ++i) {
    clsXML* child = node->GetChildAt(i);
    TQarnStyle style("");
    style.ImportXML(child);
    if (style.Name.Length() > 0) {
      clsXML out(clsXML::xkDocument);
      style.ExportXML(&out);
      TQarnStyle again("");
      again.ImportXML(out.GetChildAt(0));
      if (!Same(style, again)) std::abort();
    }
    ReadEvery(child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clsString text;
  text.SetBytes(data, static_cast<int>(size));
  clsXML root(clsXML::xkDocument);
  root.Parse(text);
  ReadEvery(&root, 0);
  TQarnStyle::TextToColor(text);
  TQarnStyle::TextToFontStyles(text);
  return 0;
}
