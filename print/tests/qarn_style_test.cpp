/*
 * Checks how a style is written to XML, read back and copied to another style. Plain values become
 * child elements of a Style element, while font, pen and brush are optional objects that are
 * written when they exist and made when their element is read. The reading cases feed in missing,
 * loosely written and out-of-range values and pin down what each falls back to.
 */
#include "print/qarn_style.h"

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::S;

// The fallback text tells a missing element from one that is present but empty.
std::string Child(clsXML* style, const char* path) { return S(style->GetValue(path, "<none>")); }

TEST(QarnStyleXml, ANewStyleWritesItsDefaultsAndNoObjects) {
  clsXML root(clsXML::xkDocument);
  clsXML* styles = root.AddChild("Styles");
  TQarnStyle s("Body");
  s.ExportXML(styles);
  clsXML* e = styles->GetChild("Style");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(S(e->GetAttribute("Name")), "Body");
  struct Case {
    const char* child;
    const char* text;
  } cases[] = {{"PenWidthDmm", "1"},    {"DoubleBorderSizeDmm", "4"},
               {"ShadowSizeDmm", "0"},  {"ShadowColor", "#00C0C0C0"},
               {"Frame", "340"},        {"ExtraFrame", "0"},
               {"FixedWidthDmm", "-1"}, {"xMarginDmm", "0"},
               {"yMarginDmm", "0"},     {"Font", "<none>"},
               {"Pen", "<none>"},       {"Brush", "<none>"}};
  for (const Case& c : cases) EXPECT_EQ(Child(e, c.child), c.text) << c.child;
  // Read back into a style whose every value differs, the defaults return.
  TQarnStyle back("Other");
  // No default is 9 and the default shadow is not red, so a value that ImportXML skipped would
  // show up below.
  back.PenWidthDmm = back.DoubleBorderSizeDmm = back.ShadowSizeDmm = 9;
  back.Frame = back.ExtraFrame = back.FixedWidthDmm = back.xMarginDmm = back.yMarginDmm = 9;
  back.ShadowColor = clRed;
  back.ImportXML(e);
  EXPECT_EQ(S(back.Name), "Body");
  // Both arrays must list the fields in the same order, since they are compared by index and a
  // failure prints that index.
  const int values[] = {back.PenWidthDmm, back.DoubleBorderSizeDmm, back.ShadowSizeDmm, back.Frame,
                        back.ExtraFrame,  back.FixedWidthDmm,       back.xMarginDmm,    back.yMarginDmm};
  const int defaults[] = {s.PenWidthDmm, s.DoubleBorderSizeDmm, s.ShadowSizeDmm, s.Frame,
                          s.ExtraFrame,  s.FixedWidthDmm,       s.xMarginDmm,    s.yMarginDmm};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], defaults[i]) << i;
  EXPECT_EQ(back.ShadowColor, clSilver);
  // Writing again updates the same element.
  s.Frame = 4;
  // The earlier pointer e is used again below, which works because the element is updated in place
  // and not replaced.
  s.ExportXML(styles);
  EXPECT_EQ(styles->ChildCount(), 1);
  EXPECT_EQ(Child(e, "Frame"), "4");
  // An unnamed style writes nothing.
  TQarnStyle unnamed("");
  unnamed.ExportXML(styles);
  EXPECT_EQ(styles->ChildCount(), 1);
}

TEST(QarnStyleXml, RoundTripOfFontPenAndBrush) {
  TQarnStyle s("Head");
  s.SetFont("Georgia", 14, TFontStyles{fsBold, fsUnderline}, clNavy);
  s.SetPen(3, clRed, pmNotXor, psDot);
  // The top bit makes this colour negative. It is written widened to 64 bits, so eight digits of F
  // come before FF00000F, and reading must bring the same negative value back.
  s.SetBrush(static_cast<TColor>(0xFF00000F), bsCross);
  s.ShadowColor = clGray;
  s.xMarginDmm = 12;
  clsXML root(clsXML::xkDocument);
  s.ExportXML(&root);
  clsXML* e = root.GetChild("Style");
  EXPECT_EQ(Child(e, "Font/Style"), "BOLD|UNDERLINED");
  EXPECT_EQ(Child(e, "Font/Name"), "Georgia");
  EXPECT_EQ(Child(e, "Font/Size"), "14");
  // Modes are stored as their ordinal, unlike font styles, which are stored as words.
  EXPECT_EQ(Child(e, "Pen/Mode"), "15");
  EXPECT_EQ(Child(e, "Brush/Color"), "#FFFFFFFFFF00000F") << "a system colour keeps its sign";
  // Through text and back into a new style.
  clsXML reread(clsXML::xkDocument);
  // Parse returns -1 when the text was read without error.
  ASSERT_EQ(reread.Parse(root.GetXML()), -1);
  TQarnStyle t("");
  t.ImportXML(reread.GetChild("Style"));
  EXPECT_EQ(S(t.Name), "Head");
  EXPECT_EQ(t.Font->Name(), "Georgia");
  EXPECT_EQ(t.Font->Size(), 14);
  EXPECT_EQ(t.Font->Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(t.Font->Color(), clNavy);
  EXPECT_EQ(t.Pen->Width(), 3);
  EXPECT_EQ(t.Pen->Mode(), pmNotXor);
  EXPECT_EQ(t.Pen->Style(), psDot);
  EXPECT_EQ(t.Brush->Color(), static_cast<TColor>(0xFF00000F));
  EXPECT_EQ(t.Brush->Style(), bsCross);
  EXPECT_EQ(t.ShadowColor, clGray);
  EXPECT_EQ(t.xMarginDmm, 12);
  EXPECT_EQ(t.Frame, 340);
}

TEST(QarnStyleXml, ReadingTolerantTexts) {
  clsXML root(clsXML::xkDocument);
  ASSERT_EQ(root.Parse("<Style Name=\"Bare\"/>"), -1);
  TQarnStyle s("x");
  s.ImportXML(root.GetChild("Style"));
  EXPECT_EQ(S(s.Name), "Bare");
  // An absent element reads as 0 and not as the default of a new style: pen width 0 instead of 1,
  // Frame 0 instead of 340. FixedWidthDmm is the exception and goes to -1.
  EXPECT_EQ(s.PenWidthDmm, 0);
  EXPECT_EQ(s.DoubleBorderSizeDmm, 0);
  EXPECT_EQ(s.Frame, 0);
  EXPECT_EQ(s.FixedWidthDmm, -1);
  EXPECT_EQ(s.ShadowColor, clBlack);
  EXPECT_EQ(s.Font, nullptr);
  EXPECT_EQ(s.Pen, nullptr);
  EXPECT_EQ(s.Brush, nullptr);

  // In the first five rows the digits are hexadecimal, with or without the hash and in either
  // case, so "#-10" gives -16. The empty text follows a green row on the same style, so its 0
  // cannot be a value left over.
  struct ColorCase {
    const char* text;
    TColor want;
  } colors[] = {{"#00C0C0C0", clSilver}, {"00FF00", 0x0FF00}, {"", 0},
                {"#-10", -16},           {"#ff", 0xFF},       {"#02632256", clGray}};
  for (const ColorCase& c : colors) {
    clsXML doc(clsXML::xkDocument);
    clsXML* e = doc.AddChild("Style");
    e->SetAttribute("Name", "c");
    e->SetValue("ShadowColor", c.text);
    s.ImportXML(e);
    EXPECT_EQ(s.ShadowColor, c.want) << c.text;
  }
  // Reading is looser than writing: lower case, commas and blanks are accepted, where the writer
  // gives capitals joined by a bar.
  EXPECT_EQ(TQarnStyle::TextToFontStyles("italic, bold"), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(S(TQarnStyle::FontStylesToText(TFontStyles())), "");
  EXPECT_EQ(S(TQarnStyle::ColorToText(clGray)), "#00808080");

  // Ordinals a file may hold beyond the platform's lists fall back.
  clsXML doc(clsXML::xkDocument);
  ASSERT_EQ(doc.Parse("<Style Name=\"odd\"><Frame> 12x</Frame><Pen><Mode>99</Mode><Style>-3</Style></Pen>"
                      "<Brush><Type>42</Type></Brush></Style>"),
            -1);
  s.ImportXML(doc.GetChild("Style"));
  // The number ends at the first character that does not belong to it, and the leading blank is
  // skipped: " 12x" gives 12.
  EXPECT_EQ(s.Frame, 12);
  EXPECT_EQ(s.Pen->Mode(), pmBlack);
  EXPECT_EQ(s.Pen->Style(), psSolid);
  EXPECT_EQ(s.Brush->Style(), bsSolid);
}

TEST(QarnStyle, AssignCopiesValuesAndKeepsWhatTheOtherLacks) {
  TQarnStyle a("A"), b("B");
  a.SetFont("Verdana", 9, TFontStyles{fsItalic}, clRed);
  a.Frame = 77;
  a.FixedWidthDmm = 300;
  b.SetPen(2, clBlue, pmCopy, psSolid);
  b.Assign(a);
  EXPECT_EQ(S(b.Name), "A");
  EXPECT_EQ(b.Frame, 77);
  EXPECT_EQ(b.FixedWidthDmm, 300);
  ASSERT_NE(b.Font, nullptr);
  // The font is a separate object with equal values, so changing one style's font later leaves the
  // other's alone.
  EXPECT_NE(b.Font.get(), a.Font.get());
  EXPECT_EQ(b.Font->Style(), TFontStyles{fsItalic});
  ASSERT_NE(b.Pen, nullptr);
  EXPECT_EQ(b.Pen->Color(), clBlue) << "a pen the other lacks stays";
  // Neither style had a brush, and copying does not make one.
  EXPECT_EQ(b.Brush, nullptr);
}

}  // namespace
}  // namespace qarngrafica
