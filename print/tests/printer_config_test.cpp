/*
 * Checks that a printer's page setup, styles and variables survive being exported to an XML tree
 * and loaded back, and what loading does with absent, odd or unnamed entries. ExportConfiguration
 * writes one named Module node under the root, and LoadConfiguration looks for the module by that
 * name. The first test also goes through a file; the others work on trees in memory. Parse and
 * LoadFromFile return -1 on success.
 */
#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/tests/fixture.h"
#include "print/tests/test_printer.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::test::S;
using qarnbase::test::TempDir;
using test::TTestPrinter;

TEST(PrinterConfiguration, RoundTripThroughAFile) {
  TTestPrinter a;
  a.SetPageOrientation(1);
  a.SetPageWidthDmm(2159);
  a.SetPageLeftMargin(120);
  a.SetPageFrame(3);
  a.SetPageVerticalBands(2);
  a.SetPageVerticalBandDmm(450);
  a.SetAutoZoom(true);
  // Zooms are stored as percentages, 0.75 as 75. Both factors used here are exact in binary, so
  // they can be compared with plain equality after the round trip.
  a.SetPageZoomWidth(0.75);
  a.SetPageZoomHeight(0.5);
  a.CreateStyle("Title", "Georgia", 16, 0x10000 + 340, TFontStyles(), clNavy, 2, clRed, clYellow, bsSolid, 0);
  a.CreateStyle("Body", 340, 0);
  a.SetVarStr("copia", "2");
  // The byte E8 lies outside ASCII, so this value also checks that saving and reading the file
  // give the same byte back.
  a.SetVarStr("titolo", "Conto \xE8 saldato");

  clsXML root(clsXML::xkDocument);
  ASSERT_TRUE(a.ExportConfiguration(&root, "Report"));
  clsXML* page = root.FindNode("Module/Page");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(S(page->GetChildText("ZoomWidth")), "75");
  EXPECT_EQ(S(page->GetChildText("ZoomHeight")), "50");
  EXPECT_EQ(S(page->GetChildText("AutoZoom")), "S\xEC");
  EXPECT_EQ(S(root.GetValue("Module/Parameters/copia")), "2");

  TempDir dir;
  ASSERT_TRUE(root.SaveToFile(dir.LibPath("report.xml")));
  clsXML reread(clsXML::xkDocument);
  ASSERT_EQ(reread.LoadFromFile(dir.LibPath("report.xml")), -1);

  TTestPrinter b;
  // Loading replaces the variables rather than adding to them, so this one must be gone
  // afterwards.
  b.SetVarStr("stale", "x");
  ASSERT_TRUE(b.LoadConfiguration(&reread, "Report"));
  EXPECT_EQ(b.PageOrientation(), 1);
  EXPECT_EQ(b.PageWidthDmm(), 2159);
  // The height was not set before the export, so it comes back as the default.
  EXPECT_EQ(b.PageHeightDmm(), 2970);
  EXPECT_EQ(b.PageLeftMargin(), 120);
  EXPECT_EQ(b.PageFrame(), 3);
  EXPECT_EQ(b.PageVerticalBands(), 2);
  EXPECT_EQ(b.PageVerticalBandDmm(), 450);
  EXPECT_TRUE(b.AutoZoom());
  EXPECT_EQ(b.PageZoomWidth(), 0.75);
  EXPECT_EQ(b.PageZoomHeight(), 0.5);
  ASSERT_EQ(b.GetStylesCount(), 2);
  // Styles keep their order: the first one created has index 0 again.
  EXPECT_EQ(b.GetStyle("Title"), 0);
  EXPECT_EQ(b.GetStyleP("Title")->Font->Name(), "Georgia");
  EXPECT_EQ(b.GetStyleP("Title")->Pen->Color(), clRed);
  EXPECT_EQ(b.GetStyleP("Title")->PenWidthDmm, 2);
  EXPECT_FALSE(b.VarExists("stale"));
  EXPECT_EQ(b.GetVarInt("copia", 0), 2);
  EXPECT_EQ(S(b.GetVarStr("titolo")), "Conto \xE8 saldato");
}

TEST(PrinterConfiguration, ReadDefaultsAndBooleans) {
  struct Case {
    const char* autoZoom;
    bool want;
  } cases[] = {{"S\xEC", true}, {"Yes", true},    {"1", true}, {"No", false},
               {"0", false},    {"false", false}, {"", false}};
  for (const Case& c : cases) {
    clsXML root(clsXML::xkDocument);
    ASSERT_EQ(root.Parse(clsString("<Module Name=\"M\"><Page><Width>1480</Width><AutoZoom>") + c.autoZoom +
                         "</AutoZoom></Page></Module>"),
              -1);
    TQarnPrinter p(nullptr);
    // The XML holds no zoom, so this value must give way to 1.0. A module that is found resets the
    // page fields it does not mention instead of leaving them as they were.
    p.SetPageZoomWidth(0.3);
    ASSERT_TRUE(p.LoadConfiguration(&root, "M"));
    EXPECT_EQ(p.AutoZoom(), c.want) << c.autoZoom;
    EXPECT_EQ(p.PageWidthDmm(), 1480);
    EXPECT_EQ(p.PageHeightDmm(), 2970);
    EXPECT_EQ(p.PageLeftMargin(), 50);
    EXPECT_EQ(p.PageBottomMargin(), 50);
    EXPECT_EQ(p.PageOrientation(), 0);
    EXPECT_EQ(p.PageZoomWidth(), 1.0);
  }
}

TEST(PrinterConfiguration, OneModulePerNodeAndAMissingModule) {
  TTestPrinter a;
  clsXML root(clsXML::xkDocument);
  a.ExportConfiguration(&root, "A");
  a.SetPageWidthDmm(1000);
  // A second export to the same root replaces the first module even though its name differs, so
  // only B is left.
  a.ExportConfiguration(&root, "B");
  ASSERT_EQ(root.ChildCount(), 1);
  EXPECT_EQ(S(root.GetChildAt(0)->GetAttribute("Name")), "B");
  EXPECT_EQ(S(root.GetValue("Module/Page/Width")), "1000");

  TTestPrinter b;
  b.CreateStyle("S", 340, 0);
  b.SetVarStr("v", "1");
  b.SetPageWidthDmm(777);
  // The root holds only B, so the load fails. By then the styles and variables are already
  // cleared, while the page width of 777 is kept: a failed load does not leave the printer as it
  // was.
  EXPECT_FALSE(b.LoadConfiguration(&root, "A"));
  EXPECT_EQ(b.GetStylesCount(), 0);
  EXPECT_FALSE(b.VarExists("v"));
  EXPECT_EQ(b.PageWidthDmm(), 777) << "the page setup stays";
  EXPECT_FALSE(b.LoadConfiguration(nullptr, "A"));
  EXPECT_FALSE(b.ExportConfiguration(nullptr, "A"));
}

TEST(PrinterConfiguration, StylesWithoutANameAreDropped) {
  clsXML root(clsXML::xkDocument);
  // The list mixes a named style, a style without a name and an XML comment; only the first may
  // become a style. The prefixed parameter must be found under its local name.
  ASSERT_EQ(root.Parse("<Module Name=\"M\"><Styles><Style Name=\"Kept\"><Frame>4</Frame></Style>"
                       "<Style><Frame>8</Frame></Style><!-- a note --></Styles>"
                       "<Parameters><copia>2</copia><vk:pref>x</vk:pref></Parameters></Module>"),
            -1);
  TQarnPrinter p(nullptr);
  ASSERT_TRUE(p.LoadConfiguration(&root, "M"));
  ASSERT_EQ(p.GetStylesCount(), 1);
  EXPECT_EQ(p.GetStyleP("Kept")->Frame, 4);
  EXPECT_EQ(p.GetVarInt("copia", 0), 2);
  EXPECT_EQ(S(p.GetVarStr("pref")), "x") << "a prefix is not part of the name";
}

}  // namespace
}  // namespace qarngrafica
