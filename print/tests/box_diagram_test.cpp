// The box diagram: its text form written and read back (lenient and
// checked), the grid and snapping, hit search and removal with links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QarnBase/exception.h"
#include "print/box_diagram.h"
#include "print/tests/fixture.h"

namespace qarngrafica {
namespace {

using vcl::TRect;

std::vector<std::string> Lines(const clsConfig& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.Count(); ++i) out.emplace_back(c.GetItem(i)->c_str());
  return out;
}

clsConfig Config(const std::vector<std::string>& lines) {
  clsConfig c;
  for (const std::string& l : lines) c.AddCopy(clsString(l.c_str()));
  return c;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a default box of kind with name, as the writer puts them.
std::vector<std::string> DefaultBlock(const std::string& kind, const std::string& name) {
  return {"clsBox.Type=" + kind,
          "{",
          "Name=" + name,
          "Text=",
          "Type=" + kind,
          "Frame=0,0,1,1",
          "FontColor=0",
          "FontName=",
          "FontSize=10",
          "LinkSize=3",
          "LinkLineColor=16711680",
          "LinkSrcColor=255",
          "FillColor=16776960",
          "ShadowWidth=3",
          "ShadowColor=8421504",
          "Script=",
          "}"};
}

class BoxDiagramTest : public test::DiagramTest {
 protected:
  std::string TempPath(const char* name) { return dir_.Path(name); }
  test::TempDir dir_{"box_diagram"};
};

TEST_F(BoxDiagramTest, EmptyAndDefaultDiagramsWriteTheirExactLines) {
  clsGraf g(nullptr);
  clsConfig out;
  g.Save(out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"{", "clsGraf=", "Title=", "}"}));

  g.GrafName = "Flusso";
  g.Title = "Prova";
  AddBox(g, "R", TRect(0, 0, 1, 1));
  clsConfig one;
  g.Save(one);
  std::vector<std::string> expected{"{", "clsGraf=Flusso", "Title=Prova"};
  for (const std::string& l : DefaultBlock("clsBoxRectangle", "R")) expected.push_back(l);
  expected.push_back("}");
  EXPECT_EQ(Lines(one), expected);

  clsGraf back(nullptr);
  back.Load(one);
  ASSERT_EQ(back.GetBoxCount(), 1);
  clsConfig again;
  back.GrafName = "Flusso";
  back.Title = "Prova";
  back.Save(again);
  EXPECT_EQ(Lines(again), expected);
}

TEST_F(BoxDiagramTest, NestedFixtureRoundTripsByteForByte) {
  const std::string fixture = std::string(QARN_TEST_DATA) + "/diagram_nested.txt";
  clsGraf g(nullptr);
  g.LoadFromFile(fixture.c_str());
  ASSERT_EQ(g.GetBoxCount(), 3);
  clsBox* a = g.GetBox("A");
  ASSERT_NE(a, nullptr);
  // Links written before their targets' blocks are restored, both ways.
  ASSERT_EQ(a->Links.Count(), 2);
  EXPECT_EQ(a->Links.GetItem(0), g.GetBox("G0"));
  EXPECT_EQ(g.GetBox("B")->LinkedBy.GetItem(0), a);
  EXPECT_EQ(a->Script.Count(), 2);
  EXPECT_STREQ(a->Script.GetString(1).c_str(), "y=2");
  EXPECT_EQ(a->Variables.Count(), 2) << "duplicate variable names are kept";
  EXPECT_EQ(g.GetBox("B")->FillColor, -16777211);
  auto* g0 = dynamic_cast<clsBoxGroup*>(g.GetBox("G0"));
  ASSERT_NE(g0, nullptr);
  ASSERT_EQ(g0->Graf->GetBoxCount(), 2);
  auto* g1 = dynamic_cast<clsBoxGroup*>(g0->Graf->GetBox("G1"));
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->Graf->GetBox("Fondo")->Frame, TRect(5, 5, 50, 30));
  EXPECT_EQ(g0->Graf->Owner, g0) << "a reloaded nested diagram keeps its group";

  const std::string saved = TempPath("out.txt");
  g.SaveToFile(saved.c_str());
  EXPECT_EQ(ReadFile(saved), ReadFile(fixture));
  std::remove(saved.c_str());
}

TEST_F(BoxDiagramTest, LenientReaderSkipsWhatItDoesNotKnow) {
  std::vector<std::string> text{"{", "clsGraf=", "Title="};
  for (const char* l : {"clsBox.Type=clsBoxNessuno", "{", "Name=X", "}"}) text.push_back(l);
  text.push_back("clsBox.Type=clsBoxRectangle");
  for (const char* l : {"{", "name=Y", "Colour=5", "Frame=1,2", "FontSize=dodici", "LinkSize=7", "Text=a"})
    text.push_back(l);
  text.push_back("}");
  text.push_back("}");
  clsGraf g(nullptr);
  g.Load(Config(text));
  ASSERT_EQ(g.GetBoxCount(), 1) << "the unknown kind is skipped with its block";
  clsBox* y = g.GetBox(0);
  EXPECT_STREQ(y->Name.c_str(), "Y") << "keys are read without regard to case";
  EXPECT_EQ(y->Frame, TRect(1, 2, 0, 0)) << "missing parts read as 0";
  EXPECT_EQ(y->FontSize, 0);
  EXPECT_EQ(y->LinkSize, 7) << "lines after an unknown key are still read";
  EXPECT_STREQ(y->Text.c_str(), "a");
}

TEST_F(BoxDiagramTest, ScriptLinesJoinWithTabs) {
  clsGraf g(nullptr);
  clsBox* b = AddBox(g, "S", TRect(0, 0, 1, 1));
  b->Script.Add(clsString("a"));
  b->Script.Add(clsString("b\tc"));
  clsConfig out;
  g.Save(out);
  EXPECT_EQ(Lines(out)[18], "Script=a\tb\tc");
  clsGraf back(nullptr);
  back.Load(out);
  EXPECT_EQ(back.GetBox(0)->Script.Count(), 3) << "a TAB inside a line splits it";
}

// Outside text that the checked reader refuses, leaving the diagram alone.
TEST_F(BoxDiagramTest, CheckedReaderRefusesBadInputAndKeepsTheDiagram) {
  auto withBox = [](std::vector<std::string> boxLines) {
    std::vector<std::string> t{"{", "clsGraf=", "Title=", "clsBox.Type=clsBoxRectangle", "{"};
    t.insert(t.end(), boxLines.begin(), boxLines.end());
    t.push_back("}");
    t.push_back("}");
    return t;
  };
  std::vector<std::string> deep{"{", "clsGraf=", "Title="};
  for (int i = 0; i < 40; ++i)
    for (const char* l : {"clsBox.Type=clsBoxGroup", "{", "{", "Name=G", "Graf=", "{"}) deep.push_back(l);
  for (int i = 0; i < 40; ++i)
    for (const char* l : {"}", "}", "}"}) deep.push_back(l);
  deep.push_back("}");
  struct Case {
    const char* what;
    std::vector<std::string> text;
    const char* message;
  };
  const Case cases[] = {
      {"bad number", withBox({"Name=X", "FontSize=12a"}), "riga 7: numero non valido per FontSize"},
      {"frame of three", withBox({"Frame=1,2,3"}), "riga 6: Frame vuole quattro numeri"},
      {"unknown key", withBox({"Name=X", "Colour=5"}), "riga 7: chiave sconosciuta \"Colour\""},
      {"absurd frame", withBox({"Frame=0,0,2000000,10"}), "riga 6: valore fuori misura per Frame"},
      {"absurd link size", withBox({"LinkSize=-1"}), "valore fuori misura per LinkSize"},
      {"unknown kind",
       {"{", "clsBox.Type=clsBoxNessuno", "{", "}", "}"},
       "riga 2: tipo di riquadro sconosciuto"},
      {"unclosed box",
       {"{", "clsBox.Type=clsBoxRectangle", "{", "Name=X"},
       "riga 3: blocco \"{\" senza \"}\""},
      {"stray line", {"{", "Scatola", "}"}, "riga 2: riga inattesa"},
      {"stray close", {"{", "}", "}"}, "riga 3: \"}\" senza \"{\""},
      {"too deep", deep, "gruppi annidati oltre 32 livelli"},
  };
  for (const Case& c : cases) {
    clsGraf g(nullptr);
    AddBox(g, "keep", TRect(1, 1, 9, 9));
    try {
      g.LoadChecked(Config(c.text));
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const qarnbase::clsException& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    ASSERT_EQ(g.GetBoxCount(), 1) << c.what;
    EXPECT_STREQ(g.GetBox(0)->Name.c_str(), "keep") << c.what;
  }
  // Values at the limits are read.
  clsGraf edge(nullptr);
  edge.LoadChecked(Config(withBox({"LinkSize=1000", "FontSize=-1000", "Frame=-1000000,0,1000000,+10"})));
  ASSERT_EQ(edge.GetBoxCount(), 1);
  EXPECT_EQ(edge.GetBox(0)->LinkSize, 1000);
  EXPECT_EQ(edge.GetBox(0)->Frame, TRect(-1000000, 0, 1000000, 10));
  // The lenient reader survives the deep nesting too, stopping at its limit.
  clsGraf lenient(nullptr);
  lenient.Load(Config(deep));
  EXPECT_EQ(lenient.GetBoxCount(), 1);
}

// The name of box i of a long diagram: a long common start, as names
// numbered within a long title are, makes each comparison of two names
// cost its length.
std::string LongName(int i) { return std::string(100, 'n') + std::to_string(i); }

// The text of a chain of boxes, each block naming the next box before that
// box's block comes, and every box linked to the last few boxes as well.
std::string ChainText(int boxes, int toLast) {
  std::string text = "{\nclsGraf=\nTitle=\n";
  for (int i = 0; i < boxes; ++i) {
    text += "clsBox.Type=clsBoxRectangle\n{\nName=" + LongName(i) + "\nFrame=0,0,10,10\n";
    if (i + 1 < boxes) text += "Link=" + LongName(i + 1) + "\n";
    for (int k = boxes - toLast; k < boxes; ++k)
      if (k > i + 1) text += "Link=" + LongName(k) + "\n";
    text += "}\n";
  }
  return text + "}\n";
}

TEST_F(BoxDiagramTest, ManyLinksLoadInTimeProportionalToTheirNumber) {
  // Names are found through an index and link lists checked through their
  // keys: a scan of the diagram per link, and of a target's list per link
  // to it, made this some half a minute and a diagram of 100,000 boxes
  // linked in a chain two. The bound only catches that; a sound load takes
  // a small part of it.
  constexpr int kBoxes = 5000, kToLast = 5;
  const std::string path = TempPath("chain.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << ChainText(kBoxes, kToLast);
  }
  clsGraf g(nullptr);
  // The load's own processor time: other programs on a busy machine stretch
  // the wall time (past 15 s here beside two test runs under the sanitizers).
  const std::clock_t start = std::clock();
  g.LoadFromFile(path.c_str());
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  EXPECT_LT(seconds, 10.0);
  ASSERT_EQ(g.GetBoxCount(), kBoxes);
  EXPECT_EQ(g.GetBox(0)->Links.Count(), 1 + kToLast);
  EXPECT_EQ(g.GetBox(0)->Links.GetItem(0), g.GetBox(1));
  EXPECT_EQ(g.GetBox(kBoxes - 1)->LinkedBy.Count(), kBoxes - 1);
  EXPECT_EQ(g.GetBox(kBoxes - 1)->LinkedBy.GetItem(kBoxes - 2), g.GetBox(kBoxes - 2));
  EXPECT_TRUE(g.Compute(LongName(0).c_str(), /*upstream=*/false, /*reset=*/false));
  EXPECT_EQ(g.GetBox(kBoxes - 1)->State, bsComputed);
  std::remove(path.c_str());
}

TEST_F(BoxDiagramTest, IndexedLinksMatchLinksResolvedOneByOne) {
  // Names compare without regard to case and the first box of a name is
  // the one linked; link lists keep one entry per name, both ways.
  struct Box {
    const char* name;
    const char* pending;
  };
  const std::vector<Box> boxes{
      {"A", "b,B,c,,nobody,a,"}, {"b", "C,"}, {"B", "a,"}, {"c", "A,c,"}, {"", "A,"}, {"a", "c,"}, {"", "b,"},
  };
  // Lists longer than a few entries: "hub" links to twenty boxes (one of
  // them twice, in another case) and each of them links back.
  std::string hubLinks;
  std::vector<std::string> spokes;
  for (int i = 0; i < 20; ++i) spokes.push_back("n" + std::to_string(i));
  for (const std::string& n : spokes) hubLinks += n + ",";
  hubLinks += "N7,hub,";
  auto build = [&](clsGraf& g) {
    for (const Box& b : boxes) AddBox(g, b.name, TRect(0, 0, 1, 1))->PendingLinks = b.pending;
    AddBox(g, "hub", TRect(0, 0, 1, 1))->PendingLinks = hubLinks.c_str();
    for (const std::string& n : spokes) AddBox(g, n.c_str(), TRect(0, 0, 1, 1))->PendingLinks = "HUB,A,hub,";
    AddBox(g, "N7", TRect(0, 0, 1, 1))->PendingLinks = "hub,";
  };
  clsGraf one(nullptr), all(nullptr);
  build(one);
  build(all);
  for (int i = 0; i < one.GetBoxCount(); ++i) ResolveLinks(one.GetBox(i), &one);
  ResolveAllLinks(&all);
  ASSERT_EQ(one.GetBox("hub")->Links.Count(), 21) << "twenty spokes and itself";
  for (int i = 0; i < one.GetBoxCount(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(one.GetBox(i)->Links.Count(), all.GetBox(i)->Links.Count());
    ASSERT_EQ(one.GetBox(i)->LinkedBy.Count(), all.GetBox(i)->LinkedBy.Count());
    for (int k = 0; k < one.GetBox(i)->Links.Count(); ++k)
      EXPECT_EQ(one.IndexOf(one.GetBox(i)->Links.GetItem(k)), all.IndexOf(all.GetBox(i)->Links.GetItem(k)));
    for (int k = 0; k < one.GetBox(i)->LinkedBy.Count(); ++k)
      EXPECT_EQ(one.IndexOf(one.GetBox(i)->LinkedBy.GetItem(k)),
                all.IndexOf(all.GetBox(i)->LinkedBy.GetItem(k)));
  }
}

TEST_F(BoxDiagramTest, LoadFromFileRefusesMissingFiles) {
  clsGraf g(nullptr);
  EXPECT_THROW(g.LoadFromFile(TempPath("missing.txt").c_str()), qarnbase::clsException);
}

// Groups are read in place: a file nested far past the limit is refused as
// too deep, at the line of the first group too many, rather than copied
// level by level until the memory runs out.
TEST_F(BoxDiagramTest, DeepGroupsAreRefusedAsTooDeepAtTheirLine) {
  const std::string path = TempPath("deep.txt");
  {
    std::ofstream out(path, std::ios::binary);
    out << "{\nclsGraf=\nTitle=\n";
    for (int i = 0; i < 20000; ++i) out << "clsBox.Type=clsBoxGroup\n{\n{\nName=G\nGraf=\n{\n";
    for (int i = 0; i < 20000; ++i) out << "}\n}\n}\n";
    out << "}\n";
  }
  clsGraf g(nullptr);
  AddBox(g, "keep", TRect(1, 1, 9, 9));
  try {
    g.LoadFromFile(path.c_str());
    ADD_FAILURE() << "accepted";
  } catch (const qarnbase::clsException& e) {
    // Line 8 + 6 x 32: the "Graf=" of the 33rd group inside another.
    EXPECT_NE(std::string(e.what()).find("riga 200: gruppi annidati oltre 32 livelli"), std::string::npos)
        << e.what();
  }
  ASSERT_EQ(g.GetBoxCount(), 1);
  EXPECT_STREQ(g.GetBox(0)->Name.c_str(), "keep");
}

TEST_F(BoxDiagramTest, GridConversionsAndSnapping) {
  clsGraf g(nullptr);
  EXPECT_EQ(g.SnapX(100), 87) << "4 * 2100 / 97 + 1";
  struct Case {
    int width, height, columns, rows, x, y, snappedX, snappedY;
  };
  const Case cases[] = {
      {400, 300, 0, 0, 0, 0, 1, 1},      // a tenth of the size: cells of 10 pixels
      {400, 300, 0, 0, 19, 20, 11, 21},  // the cell's first coordinate is one past the boundary
      {400, 300, 0, 0, 9, 29, 1, 21},   {400, 300, 8, 6, 99, 100, 51, 101},  // 8 columns of 50, 6 rows of 50
      {0, 300, 0, 0, 37, 37, 37, 31},                                        // no width: no snapping across
  };
  for (const Case& c : cases) {
    g.SetPage(c.width, c.height, c.columns, c.rows);
    EXPECT_EQ(g.SnapX(c.x), c.snappedX) << c.width << "x" << c.height << " at " << c.x;
    EXPECT_EQ(g.SnapY(c.y), c.snappedY) << c.width << "x" << c.height << " at " << c.y;
  }
  g.SetPage(400, 300, 0, 0);
  g.GridAlignTo = false;
  EXPECT_EQ(g.SnapX(19), 19);
  EXPECT_EQ(g.X2Chars(399), 39);
  EXPECT_EQ(g.Chars2Y(3), 31);
}

TEST_F(BoxDiagramTest, FindBoxAtTakesTheTopmostUnlockedBox) {
  clsGraf g(nullptr);
  clsBox* below = AddBox(g, "below", TRect(0, 0, 100, 100));
  clsBox* above = AddBox(g, "above", TRect(50, 50, 150, 150));
  EXPECT_EQ(g.FindBoxAt(60, 60), above);
  EXPECT_EQ(g.FindBoxAt(10, 10), below);
  EXPECT_EQ(g.FindBoxAt(150, 150), nullptr);
  above->Locked = true;
  EXPECT_EQ(g.FindBoxAt(60, 60), below);
  g.UnlockAll = true;
  EXPECT_EQ(g.FindBoxAt(60, 60), above);
  EXPECT_EQ(g.GetExtentRight(), 150);
  EXPECT_EQ(g.GetExtentBottom(), 150);
}

TEST_F(BoxDiagramTest, RemoveBoxTakesItsLinksAndSelection) {
  clsGraf g(nullptr);
  clsBox* a = AddBox(g, "A", TRect(0, 0, 10, 10));
  clsBox* b = AddBox(g, "B", TRect(20, 0, 30, 10));
  clsBox* c = AddBox(g, "C", TRect(40, 0, 50, 10));
  AddLink(a, b);
  AddLink(b, c);
  AddLink(c, b);
  g.Selected = b;
  g.RemoveBox("nobody");
  EXPECT_EQ(g.GetBoxCount(), 3);
  g.RemoveBox("B");
  EXPECT_EQ(g.GetBoxCount(), 2);
  EXPECT_EQ(g.Selected, nullptr);
  EXPECT_EQ(a->Links.Count(), 0);
  EXPECT_EQ(c->Links.Count(), 0);
  EXPECT_EQ(c->LinkedBy.Count(), 0);
}

TEST_F(BoxDiagramTest, NamesAndScriptsOfOneKind) {
  clsGraf g(nullptr);
  AddBox(g, "R1", TRect(0, 0, 1, 1))->Script.Add(clsString("uno"));
  AddBox(g, "L", TRect(0, 0, 1, 1), "clsBoxLine");
  AddBox(g, "R2", TRect(0, 0, 1, 1));
  qarnbase::clsCStrings names;
  EXPECT_EQ(g.GetNames("clsboxrectangle", names), 2);
  EXPECT_STREQ(names.GetItem(1)->c_str(), "R2");
  clsCollection<clsStrings> scripts;
  EXPECT_EQ(g.GetScripts("clsBoxRectangle", scripts), 2);
  EXPECT_STREQ(scripts.Find("R1")->GetString(0).c_str(), "uno");
}

}  // namespace
}  // namespace qarngrafica
