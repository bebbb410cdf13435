// TQarnStyle: the drawing style, its copy and its XML form.
#include "print/qarn_style.h"

#include <cstdio>
#include <exception>

namespace qarngrafica {

namespace {

using namespace vcl;

// A shadow colour older files hold for grey.
constexpr TColor kLegacyGrey = 0x02632256;

// Applied both when reading and when writing the shadow colour, so a style still holding the old
// value in memory is also saved as clGray.
TColor ShadowFix(TColor c) { return c == kLegacyGrey ? clGray : c; }

// A decimal integer as the C library reads a long: blanks, sign, digits.
int ReadInt(const clsString& text) {
  // Zero is the result whenever GetValue stores nothing.
  int value = 0;
  text.GetValue(value);
  return value;
}

clsString Decimal(int value) {
  clsString s;
  s.SetInt(value);
  return s;
}

// An ordinal read from a file, or fallback when it names no value.
template <class E>
E Ordinal(const clsString& text, E last, E fallback) {
  // The range is checked before the cast, so a number from a damaged file cannot become a value
  // outside the enumeration.
  int v = ReadInt(text);
  return v >= 0 && v <= static_cast<int>(last) ? static_cast<E>(v) : fallback;
}

struct StyleWord {
  TFontStyle style;
  const char* word;
};
// Both conversions of font styles use this table, so a word written is also the word looked for.
// Its order is the order of the words in the text.
constexpr StyleWord kStyleWords[] = {
    {fsBold, "BOLD"}, {fsItalic, "ITALIC"}, {fsUnderline, "UNDERLINED"}, {fsStrikeOut, "STRIKEOUT"}};

}  // namespace

TQarnStyle::TQarnStyle(const clsString& name) : Name(name) {}

TQarnStyle::~TQarnStyle() = default;

void TQarnStyle::Assign(const TQarnStyle& other) {
  if (&other == this) return;
  // The name and numbers come first, so they are already copied if a font, pen or brush then
  // fails.
  try {
    Name = other.Name;
    PenWidthDmm = other.PenWidthDmm;
    DoubleBorderSizeDmm = other.DoubleBorderSizeDmm;
    ShadowSizeDmm = other.ShadowSizeDmm;
    ShadowColor = other.ShadowColor;
    Frame = other.Frame;
    ExtraFrame = other.ExtraFrame;
    FixedWidthDmm = other.FixedWidthDmm;
    xMarginDmm = other.xMarginDmm;
    yMarginDmm = other.yMarginDmm;
    if (other.Font) {
      AssignFont(other.Font.get());
      Font->SetStyle(other.Font->Style());
    }
    if (other.Pen) {
      if (!Pen) Pen = std::make_unique<TPen>();
      Pen->Assign(*other.Pen);
    }
    if (other.Brush) {
      if (!Brush) Brush = std::make_unique<TBrush>();
      Brush->Assign(*other.Brush);
    }
  } catch (const std::exception&) {
    // The copy stops where the drawing objects failed.
  }
}

TFont* TQarnStyle::SetFont(const clsString& faceName, int size, TFontStyles styles, TColor color) {
  // An existing font is changed in place, not replaced, so a pointer returned by an earlier call
  // still points to this style's font. The pen and brush setters work the same way.
  if (!Font) Font = std::make_unique<TFont>();
  Font->SetName(AnsiString(std::string(faceName.c_str(), faceName.Length())));
  Font->SetSize(size);
  Font->SetStyle(styles);
  Font->SetColor(color);
  return Font.get();
}

TFont* TQarnStyle::AssignFont(const TFont* font) {
  if (!Font) Font = std::make_unique<TFont>();
  // With a null font the style still gets a font of its own, and one it already had is returned
  // unchanged.
  if (font) Font->Assign(*font);
  return Font.get();
}

TPen* TQarnStyle::SetPen(int width, TColor color, TPenMode mode, TPenStyle style) {
  if (!Pen) Pen = std::make_unique<TPen>();
  Pen->SetWidth(width);
  Pen->SetColor(color);
  Pen->SetMode(mode);
  Pen->SetStyle(style);
  return Pen.get();
}

TBrush* TQarnStyle::SetBrush(TColor color, TBrushStyle style) {
  if (!Brush) Brush = std::make_unique<TBrush>();
  Brush->SetColor(color);
  Brush->SetStyle(style);
  return Brush.get();
}

clsString TQarnStyle::ColorToText(TColor color) {
  char text[24];
  // Widening through a signed type repeats the sign bit: 0x000000FF gives "#000000FF", but a
  // 32-bit colour of 0x8000000F gives "#FFFFFFFF8000000F". The longer form needs 18 characters
  // with its end mark, which the buffer holds.
  std::snprintf(text, sizeof text, "#%08llX", static_cast<unsigned long long>(static_cast<long long>(color)));
  return clsString(text);
}

TColor TQarnStyle::TextToColor(const clsString& text) {
  uint32_t value = 0;
  bool negative = false;
  // Starting at 1 skips the "#" without checking it. Characters that are neither digits nor "-"
  // are passed over. Since value keeps 32 bits, the sixteen digits of "#FFFFFFFF8000000F" end as
  // 0x8000000F, which undoes the widening in ColorToText.
  for (int i = 1; i < text.Length(); ++i) {
    char c = text.c_str()[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (c == '-')
      negative = true;
    else if (digit >= 0)
      value = value * 16 + static_cast<uint32_t>(digit);
  }
  // Negating in unsigned arithmetic wraps without overflow: "#-10" gives 0xFFFFFFF0.
  if (negative) value = 0u - value;
  return static_cast<TColor>(value);
}

clsString TQarnStyle::FontStylesToText(TFontStyles styles) {
  clsString text;
  for (const StyleWord& w : kStyleWords)
    if (styles.Contains(w.style)) text.AppendSeparated(clsString(w.word), "|");
  return text;
}

TFontStyles TQarnStyle::TextToFontStyles(const clsString& text) {
  TFontStyles styles;
  // Words are searched for anywhere in the text, not split at the separator. This works because
  // none of the four contains another, and a word added to the table must keep to that.
  for (const StyleWord& w : kStyleWords)
    if (text.Contains(clsString(w.word))) styles << w.style;
  return styles;
}

bool TQarnStyle::ExportXML(clsXML* parent) const {
  if (Name.Length() == 0 || !parent) return true;
  WriteXML(parent->FindByAttribute("Name", Name, "Style", /*create=*/true));
  return true;
}

bool TQarnStyle::ExportXML(clsXML::clsAttributeFinder& styles) const {
  if (Name.Length() == 0) return true;
  WriteXML(styles.Find(Name, /*create=*/true));
  return true;
}

// Values are set in an element that may already exist. A font, pen or brush this style lacks
// writes nothing and also removes nothing, so a child element stored earlier for it stays.
void TQarnStyle::WriteXML(clsXML* e) const {
  if (!e) return;
  e->SetValue("PenWidthDmm", Decimal(PenWidthDmm));
  e->SetValue("DoubleBorderSizeDmm", Decimal(DoubleBorderSizeDmm));
  e->SetValue("ShadowSizeDmm", Decimal(ShadowSizeDmm));
  e->SetValue("ShadowColor", ColorToText(ShadowFix(ShadowColor)));
  e->SetValue("Frame", Decimal(Frame));
  e->SetValue("ExtraFrame", Decimal(ExtraFrame));
  e->SetValue("FixedWidthDmm", Decimal(FixedWidthDmm));
  e->SetValue("xMarginDmm", Decimal(xMarginDmm));
  e->SetValue("yMarginDmm", Decimal(yMarginDmm));
  if (Font) {
    clsXML* f = e->GetChild("Font", /*create=*/true);
    f->SetValue("Color", ColorToText(Font->Color()));
    f->SetValue("Name", clsString(Font->Name().c_str()));
    f->SetValue("Size", Decimal(Font->Size()));
    f->SetValue("Style", FontStylesToText(Font->Style()));
  }
  if (Pen) {
    clsXML* p = e->GetChild("Pen", /*create=*/true);
    p->SetValue("Color", ColorToText(Pen->Color()));
    // Mode and pen style are stored as plain enumeration numbers, as is the brush style below.
    // Renumbering those enumerations would change the meaning of saved styles.
    p->SetValue("Mode", Decimal(Pen->Mode()));
    p->SetValue("Style", Decimal(Pen->Style()));
    p->SetValue("Width", Decimal(Pen->Width()));
  }
  if (Brush) {
    clsXML* b = e->GetChild("Brush", /*create=*/true);
    b->SetValue("Color", ColorToText(Brush->Color()));
    b->SetValue("Type", Decimal(Brush->Style()));
  }
}

bool TQarnStyle::ImportXML(clsXML* element) {
  if (!element) return true;
  Name = element->GetAttribute("Name");
  PenWidthDmm = ReadInt(element->GetChildText("PenWidthDmm"));
  DoubleBorderSizeDmm = ReadInt(element->GetChildText("DoubleBorderSizeDmm"));
  ShadowSizeDmm = ReadInt(element->GetChildText("ShadowSizeDmm"));
  // A missing colour reads as 0, which is black, not as the clSilver a new style starts with.
  ShadowColor = ShadowFix(TextToColor(element->GetChildText("ShadowColor")));
  Frame = ReadInt(element->GetChildText("Frame"));
  ExtraFrame = ReadInt(element->GetChildText("ExtraFrame"));
  // Read apart from the other lengths, because ReadInt would turn a missing value into 0, while -1
  // is what stands for no fixed width.
  clsString fixed = element->GetChildText("FixedWidthDmm");
  FixedWidthDmm = fixed.Length() ? ReadInt(fixed) : -1;
  xMarginDmm = ReadInt(element->GetChildText("xMarginDmm"));
  yMarginDmm = ReadInt(element->GetChildText("yMarginDmm"));
  // A child element that is absent leaves the style's present font as it is, so importing into a
  // style already in use mixes old and new. The same holds for pen and brush.
  if (clsXML* f = element->GetChild("Font")) {
    if (!Font) Font = std::make_unique<TFont>();
    Font->SetColor(TextToColor(f->GetChildText("Color")));
    clsString face = f->GetChildText("Name");
    Font->SetName(AnsiString(std::string(face.c_str(), face.Length())));
    Font->SetSize(ReadInt(f->GetChildText("Size")));
    Font->SetStyle(TextToFontStyles(f->GetChildText("Style")));
  }
  if (clsXML* p = element->GetChild("Pen")) {
    if (!Pen) Pen = std::make_unique<TPen>();
    Pen->SetColor(TextToColor(p->GetChildText("Color")));
    // A number outside the enumeration falls back to pmBlack here and to psSolid for the style
    // below.
    Pen->SetMode(Ordinal(p->GetChildText("Mode"), pmNotXor, pmBlack));
    Pen->SetStyle(Ordinal(p->GetChildText("Style"), psInsideFrame, psSolid));
    Pen->SetWidth(ReadInt(p->GetChildText("Width")));
  }
  if (clsXML* b = element->GetChild("Brush")) {
    if (!Brush) Brush = std::make_unique<TBrush>();
    Brush->SetColor(TextToColor(b->GetChildText("Color")));
    Brush->SetStyle(Ordinal(b->GetChildText("Type"), bsDiagCross, bsSolid));
  }
  return true;
}

}  // namespace qarngrafica
