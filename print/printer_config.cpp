// TQarnPrinter: the page setup, styles and variables as an XML module.
#include <cxxabi.h>

#include "print/qarn_printer.h"

namespace qarngrafica {

namespace {

clsString Decimal(int value) {
  clsString s;
  s.SetInt(value);
  return s;
}

// Zoom factors are stored as percentages, 0.85 as 85; ReadFactor divides by 100 on the way back.
clsString Percent(double factor) {
  clsString s;
  s.SetDouble(factor * 100);
  return s;
}

// The text of a child element, or the default when it is absent or empty.
int ReadInt(clsXML* page, const char* name, int defaultValue) {
  clsString text = page->GetChildText(name);
  // Only missing or empty text gives the default; a stored 0 is returned as 0.
  if (text.Length() == 0) return defaultValue;
  int value = 0;
  text.GetValue(value);
  return value;
}

double ReadFactor(clsXML* page, const char* name) {
  // No stored factor means 1.0, no zoom. The dot is a decimal point here, so 87.5 reads as 0.875.
  clsString text = page->GetChildText(name);
  return text.Length() == 0 ? 1.0 : text.ToDouble(100.0, /*dotIsThousands=*/false) / 100.0;
}

// Lets the loading loops pass over child nodes of other kinds, which would otherwise become styles
// or variables.
bool IsElement(const clsXML* node) {
  int kind = node->GetKind();
  return kind == clsXML::xkElement || kind == clsXML::xkEmpty || kind == clsXML::xkText;
}

}  // namespace

bool TQarnPrinter::ExportConfiguration(clsXML* node, const clsString& moduleName) {
  if (!node) return false;
  try {
    // One module per configuration: another name renames the first one.
    clsXML* m = node->GetChild("Module", /*create=*/true);
    if (!m) return false;
    m->SetAttribute("Name", moduleName);
    clsXML* p = m->GetChild("Page", /*create=*/true);
    p->SetValue("Orientation", Decimal(page_orientation_));
    p->SetValue("Width", Decimal(page_width_dmm_));
    p->SetValue("Height", Decimal(page_height_dmm_));
    p->SetValue("LeftMargin", Decimal(page_left_margin_));
    p->SetValue("RightMargin", Decimal(page_right_margin_));
    p->SetValue("TopMargin", Decimal(page_top_margin_));
    p->SetValue("BottomMargin", Decimal(page_bottom_margin_));
    // The accented letter is written as the single byte 0xEC, whatever the encoding of this
    // source; LoadConfiguration reads the word with ToBool.
    p->SetValue("AutoZoom", clsString(auto_zoom_ ? "S\xEC" : "No"));
    p->SetValue("ZoomWidth", Percent(page_zoom_width_));
    p->SetValue("ZoomHeight", Percent(page_zoom_height_));
    p->SetValue("VerticalBands", Decimal(page_vertical_bands_));
    p->SetValue("VerticalBandDmm", Decimal(page_vertical_band_dmm_));
    p->SetValue("PageFrame", Decimal(page_frame_));
    clsXML* s = m->GetChild("Styles", /*create=*/true);
    clsXML::clsAttributeFinder found(*s, clsString("Name"), clsString("Style"));
    for (int i = 0; i < styles_.Count(); ++i)
      if (TQarnStyle* style = styles_.GetItem(i)) style->ExportXML(found);
    clsXML* v = m->GetChild("Parameters", /*create=*/true);
    // The variable's name becomes the element's name, which is where LoadConfiguration takes it
    // from.
    for (int i = 0; i < variables_.Count(); ++i)
      v->SetValue(variables_.GetKeyText(i), variables_.GetString(i));
    return true;
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation in glibc unwinds with this type and must go on: a handler that swallowed
    // it would abort the process.
    throw;
  } catch (const std::exception&) {
    // There is no rollback: what was written before the exception stays in node.
    return false;
  }
}

// Styles and variables are cleared before anything is checked, so they are gone even when this
// returns false. The page setup changes only if the module has a Page element.
bool TQarnPrinter::LoadConfiguration(clsXML* node, const clsString& moduleName) {
  ClearParameters();
  ClearStyles();
  if (!node) return false;
  // Looks for the module by name, whereas ExportConfiguration takes the first Module and renames
  // it.
  clsXML* m = node->FindNode("Module", "Name", moduleName);
  if (!m) return false;
  if (clsXML* p = m->GetChild("Page")) {
    page_orientation_ = ReadInt(p, "Orientation", 0);
    // The defaults are A4 in tenths of a millimetre, before orientation: with Orientation 1 the
    // getters swap them to 2970 wide and 2100 high.
    page_width_dmm_ = ReadInt(p, "Width", 2100);
    page_height_dmm_ = ReadInt(p, "Height", 2970);
    page_left_margin_ = ReadInt(p, "LeftMargin", 50);
    page_right_margin_ = ReadInt(p, "RightMargin", 50);
    page_top_margin_ = ReadInt(p, "TopMargin", 50);
    page_bottom_margin_ = ReadInt(p, "BottomMargin", 50);
    auto_zoom_ = p->GetChildText("AutoZoom").ToBool(false);
    // With auto_zoom_ set, SetCanvas replaces both factors once the content and sheet widths are
    // nonzero.
    page_zoom_width_ = ReadFactor(p, "ZoomWidth");
    page_zoom_height_ = ReadFactor(p, "ZoomHeight");
    page_vertical_bands_ = ReadInt(p, "VerticalBands", 0);
    page_vertical_band_dmm_ = ReadInt(p, "VerticalBandDmm", 0);
    page_frame_ = ReadInt(p, "PageFrame", 0);
  }
  if (clsXML* s = m->GetChild("Styles"))
    for (int i = 0; i < s->ChildCount(); ++i)
      if (clsXML* e = s->GetChildAt(i); e && IsElement(e)) CreateStyle(e);
  if (clsXML* v = m->GetChild("Parameters"))
    for (int i = 0; i < v->ChildCount(); ++i)
      if (clsXML* e = v->GetChildAt(i); e && IsElement(e))
        SetVarStr(e->GetName(/*withPrefix=*/false), e->GetText());
  // True means the module was found; Page, Styles and Parameters may each be absent.
  return true;
}

}  // namespace qarngrafica
