/*
 * Checks the two named lists a printer keeps, its styles and its variables. Styles are reached by
 * index or by name: creating one under a known name replaces it in place, the Need calls add one
 * only if it is absent, and a removal shifts the later indexes, so an index kept across it goes
 * stale. Variables are given as text or numbers and interpreted by the typed read that asks for
 * them, which mostly takes a default for a missing name.
 */
#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "platform/vcl/tests/fixture.h"
#include "print/tests/test_printer.h"

namespace qarngrafica {
namespace {

using namespace vcl;
using qarnbase::clsCurrency;
using qarnbase::test::S;

TEST(PrinterStyles, CreateReplaceRemoveAndNeed) {
  TQarnPrinter p(nullptr);
  // In the frame value, 0x10000 makes the font bold and 0x20000 makes it italic; the whole value
  // also stays readable in Frame.
  int title = p.CreateStyle("Title", 0x10000 + 340, 0);
  TQarnStyle* s = p.GetStyleP(title);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Font->Name(), "Verdana");
  EXPECT_EQ(s->Font->Size(), 10);
  EXPECT_TRUE(s->Font->Style().Contains(fsBold));
  EXPECT_FALSE(s->Font->Style().Contains(fsItalic));
  EXPECT_EQ(s->Pen->Mode(), pmCopy);
  EXPECT_EQ(s->Brush->Color(), clWhite);
  EXPECT_EQ(s->PenWidthDmm, 1);
  int other = p.CreateStyle("Other", 340, 0);
  // The same name again keeps its index and replaces the style.
  EXPECT_EQ(p.CreateStyle("title", 0x20000 + 4, 0), title);
  EXPECT_EQ(p.GetStylesCount(), 2);
  // The style is looked up again because the pointer in s belongs to the style that was replaced.
  EXPECT_TRUE(p.GetStyleP("Title")->Font->Style().Contains(fsItalic));
  EXPECT_EQ(p.GetStyleP("Title")->Frame, 0x20000 + 4);
  EXPECT_EQ(p.CreateStyle(clsString(), 340, 0), 2) << "an unnamed style is appended";
  // The answer matches the number of styles left, three less one.
  EXPECT_EQ(p.RemoveStyle("Title"), 2);
  EXPECT_EQ(p.GetStyle("Other"), other - 1) << "later styles move down";
  EXPECT_EQ(p.GetStyle("Title"), -1);
  EXPECT_EQ(p.GetStyleP(99), nullptr);
  EXPECT_EQ(p.GetStyleP(clsString("nothing")), nullptr);

  TQarnPrinter q(nullptr);
  // The nullptr ends the list, as the call passes no count.
  const char* names[] = {"A", "B", nullptr};
  q.NeedStyles(names);
  EXPECT_EQ(q.GetStyle("A"), 0);
  EXPECT_EQ(q.GetStyle("B"), 1);
  // A style made from a name alone gets the frame 1364, and the later NeedStyle with 4 must not
  // overwrite it.
  EXPECT_EQ(q.GetStyleP("B")->Frame, 1364);
  EXPECT_EQ(q.NeedStyle("A", 4), 0) << "an existing style is kept";
  EXPECT_EQ(q.GetStyleP("A")->Frame, 1364);
  q.RemoveStyle("A");
  EXPECT_EQ(q.GetStyle("B"), 0);
  q.ClearStyles();
  EXPECT_EQ(q.GetStylesCount(), 0);
}

// Names are kept by key; a list reordered or grown directly is still
// searched right, by the list's own rule (ASCII letters without case).
TEST(PrinterStyles, NamesAreFoundAfterTheListChangesBehindThePrinter) {
  TQarnPrinter p(nullptr);
  p.CreateStyle("A", 0, 0);
  p.CreateStyle("\xC9tiquette", 0, 0);
  EXPECT_EQ(p.GetStyle("a"), 0);
  EXPECT_EQ(p.GetStyle("\xC9TIQUETTE"), 1);
  EXPECT_EQ(p.GetStyle("\xE9tiquette"), -1);
  // Move and Add act on the list itself, so a lookup that trusted a remembered position would
  // still answer 0 for A.
  p.Styles().Move(1, 0);
  EXPECT_EQ(p.GetStyle("A"), 1);
  EXPECT_EQ(p.GetStyle("\xC9tiquette"), 0);
  p.Styles().Add(clsString("C"), new TQarnStyle(clsString("C")));
  EXPECT_EQ(p.GetStyle("c"), 2);
  EXPECT_EQ(p.CreateStyle("C", 4, 0), 2) << "replaced in its place";
  EXPECT_EQ(p.GetStylesCount(), 3);
}

TEST(PrinterStyles, SimilarAndDefaultStylesCopyTheirModel) {
  TQarnPrinter p(nullptr);
  int title = p.CreateStyle("Title", "Courier New", 14, 0x10000, TFontStyles(), clRed, 3, clBlue, clYellow,
                            bsSolid, 0x100000);
  // The shadow size is not among the arguments of CreateStyle, so it is set apart; the copy must
  // carry it too.
  p.GetStyleP(title)->ShadowSizeDmm = 7;
  int sub = p.NeedStyleSimilarTo("Sub", "Title");
  TQarnStyle* s = p.GetStyleP(sub);
  EXPECT_EQ(S(s->Name), "Sub");
  EXPECT_EQ(s->Font->Name(), "Courier New");
  EXPECT_EQ(s->Font->Color(), clRed);
  EXPECT_EQ(s->Pen->Color(), clBlue);
  EXPECT_EQ(s->Brush->Color(), clYellow);
  EXPECT_EQ(s->PenWidthDmm, 3);
  EXPECT_EQ(s->ShadowSizeDmm, 7);
  EXPECT_EQ(s->ExtraFrame, 0x100000);
  // An existing style is returned as it is, so the model's name, here one that no style has, makes
  // no difference.
  EXPECT_EQ(p.NeedStyleSimilarTo("Sub", "whatever"), sub);

  EXPECT_EQ(p.SetDefault(s), nullptr) << "no defaults yet";
  auto* model = new TQarnStyle("Sub");
  model->Frame = 4;
  // Defaults are matched by name: Sub takes the frame 4 of this model, while Title has no default
  // and keeps its own.
  p.DefaultStyles().Add(clsString("Sub"), model);
  p.SetDefaultStyles();
  EXPECT_EQ(p.GetStyleP("Sub")->Frame, 4);
  EXPECT_EQ(p.GetStyleP("Title")->Frame, 0x10000);
}

TEST(PrinterVariables, TypedReads) {
  TQarnPrinter p(nullptr);
  p.SetVarStr("text", "Line 1\xA7Line 2|x");
  p.SetVarStr("int1", "12abc");
  p.SetVarStr("int2", "abc");
  p.SetVarStr("int3", "");
  p.SetVarStr("neg", "-7");
  p.SetVarStr("dec", "3,5");
  p.SetVarStr("rect", "10,20,100,50");
  p.SetVarStr("short", "10,20");
  p.SetVarInt("n", 42);
  EXPECT_EQ(S(p.GetVarStr("text")), "Line 1\nLine 2\tx");
  EXPECT_EQ(S(p.GetVarStr("missing")), "");
  // Leading digits are enough, so 12abc reads as 12, and text without any reads as 0. The default
  // 99 serves only a missing or empty variable.
  struct IntCase {
    const char* name;
    int want;
  } ints[] = {{"int1", 12}, {"int2", 0}, {"int3", 99}, {"neg", -7}, {"n", 42}, {"missing", 99}};
  for (const IntCase& c : ints) EXPECT_EQ(p.GetVarInt(c.name, 99), c.want) << c.name;
  // Even the word false and an empty text read as true. The default passed below is the opposite
  // of the wanted answer, so a read that fell back on it would fail.
  struct BoolCase {
    const char* value;
    bool want;
  } bools[] = {{"No", false}, {"no", false},   {"0", false}, {"S\xEC", true},
               {"1", true},   {"false", true}, {"", true}};
  for (const BoolCase& c : bools) {
    p.SetVarStr("flag", c.value);
    EXPECT_EQ(p.GetVarBool("flag", !c.want), c.want) << c.value;
  }
  EXPECT_TRUE(p.GetVarBool("missing", true));
  EXPECT_FALSE(p.GetVarBool("missing", false));
  EXPECT_EQ(p.GetVarDouble("dec", 0), 3.5);
  EXPECT_EQ(p.GetVarDouble("missing", 1.25), 1.25);
  EXPECT_EQ(p.GetVarCurr("dec", clsCurrency(0.0)).GetDouble(), 3.5);
  // Currency keeps four decimals: 0,00025 is 2.5 ten-thousandths and goes to the even 2, while
  // 0,00035 is 3.5 and goes to 4.
  p.SetVarStr("cents", "0,00005");
  EXPECT_EQ(p.GetVarCurr("cents", clsCurrency(0.0)).GetDouble(), 0.0) << "ties go to the even ten-thousandth";
  p.SetVarStr("cents", "0,00025");
  EXPECT_EQ(p.GetVarCurr("cents", clsCurrency(0.0)).GetDouble(), 0.0002);
  p.SetVarStr("cents", "0,00035");
  EXPECT_EQ(p.GetVarCurr("cents", clsCurrency(0.0)).GetDouble(), 0.0004);
  EXPECT_EQ(p.GetVarCurr("missing", clsCurrency(2.5)).GetDouble(), 2.5);
  // The text holds left, top, width and height, and the default's corner is an offset: 10 + 5 = 15
  // on the left, 15 + 100 = 115 on the right. Sizes left out count as 0, and a missing variable
  // gives an empty rectangle, not the default.
  EXPECT_EQ(p.GetVarRect("rect", TRect(5, 5, 0, 0)), TRect(15, 25, 115, 75));
  EXPECT_EQ(p.GetVarRect("short", TRect(0, 0, 0, 0)), TRect(10, 20, 10, 20));
  EXPECT_EQ(p.GetVarRect("missing", TRect(5, 5, 9, 9)), TRect());
}

TEST(PrinterVariables, NeedSetRemoveAndClear) {
  TQarnPrinter p(nullptr);
  p.SetVarStr("copia", "???");
  EXPECT_FALSE(p.NeedVar("copia", "1"));
  EXPECT_EQ(S(p.GetVarStr("copia")), "1");
  EXPECT_TRUE(p.NeedVar("copia", "2"));
  EXPECT_EQ(S(p.GetVarStr("copia")), "1");
  EXPECT_EQ(p.NeedVarInt("copie", 3), 3);
  EXPECT_EQ(p.NeedVarInt("copie", 4), 3);
  EXPECT_FALSE(p.NeedVarBool("fronte", false));
  EXPECT_EQ(S(p.GetVarStr("fronte")), "No");
  EXPECT_TRUE(p.NeedVarBool("retro", true));
  EXPECT_EQ(S(p.GetVarStr("retro")), "S\xEC");
  // The answer has gone through the same conversion as a read, which turns the bar into a tab.
  EXPECT_EQ(S(p.NeedVarStr("titolo", "Rendiconto|2024")), "Rendiconto\t2024");
  EXPECT_TRUE(p.SetVarStr("COPIA", "5")) << "names ignore letter case";
  EXPECT_EQ(p.GetVarInt("copia", 0), 5);
  // COPIA wrote to the existing copia, so the names are copia, copie, fronte, retro and titolo.
  EXPECT_EQ(p.Variables().Count(), 5);
  EXPECT_TRUE(p.RemoveVar("copia"));
  // Removing a name that is already gone also answers true.
  EXPECT_TRUE(p.RemoveVar("copia"));
  EXPECT_FALSE(p.VarExists("copia"));
  p.ClearParameters();
  EXPECT_EQ(p.Variables().Count(), 0);
}

}  // namespace
}  // namespace qarngrafica
