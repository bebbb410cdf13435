// Diagram boxes: hit tests, positions, links, the registry of kinds, the
// compute walk with its cycles, and how boxes and connectors paint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/graphics.h"
#include "print/box_diagram.h"
#include "print/tests/fixture.h"

namespace qarngrafica {
namespace {

using namespace vcl;

class DiagramBoxTest : public test::DiagramTest {};

TEST_F(DiagramBoxTest, HitTestsOfLinesAndRectangles) {
  struct Case {
    const char* kind;
    TRect frame;
    int x, y;
    bool hit;
  };
  const Case cases[] = {
      {"clsBoxLine", TRect(10, 20, 50, 20), 10, 20, true},
      {"clsBoxLine", TRect(10, 20, 50, 20), 49, 20, true},
      {"clsBoxLine", TRect(10, 20, 50, 20), 50, 20, false},  // the end point is not part of it
      {"clsBoxLine", TRect(10, 20, 50, 20), 30, 21, false},
      {"clsBoxLine", TRect(10, 20, 10, 60), 10, 59, true},
      {"clsBoxLine", TRect(10, 20, 10, 60), 10, 60, false},
      {"clsBoxLine", TRect(10, 20, 10, 60), 11, 40, false},
      {"clsBoxLine", TRect(0, 0, 100, 100), 50, 50, true},     // on the diagonal
      {"clsBoxLine", TRect(0, 0, 100, 100), 53, 50, true},     // 2.1 units away
      {"clsBoxLine", TRect(0, 0, 100, 100), 57, 50, true},     // 4.95 units away
      {"clsBoxLine", TRect(0, 0, 100, 100), 58, 50, false},    // 5.66 units away
      {"clsBoxLine", TRect(0, 0, 100, 100), 56, 50, true},     // 4.2 units away
      {"clsBoxLine", TRect(0, 0, 100, 100), 101, 100, false},  // outside the bounding range
      {"clsBoxLine", TRect(100, 0, 0, 100), 50, 50, true},     // drawn right to left
      {"clsBoxRectangle", TRect(0, 0, 1, 1), 0, 0, true},
      {"clsBoxRectangle", TRect(0, 0, 1, 1), 1, 0, false},
      {"clsBoxRectangle", TRect(0, 0, 1, 1), 0, 1, false},
      {"clsBoxRectangle", TRect(0, 0, 1, 1), -1, 0, false},
      {"clsBoxGroup", TRect(10, 10, 20, 20), 19, 19, true},
  };
  clsGraf g(nullptr);
  for (const Case& c : cases) {
    clsBox* b = AddBox(g, "b", c.frame, c.kind);
    EXPECT_EQ(b->HitTest(c.x, c.y), c.hit)
        << c.kind << " (" << c.frame.Left << "," << c.frame.Top << "," << c.frame.Right << ","
        << c.frame.Bottom << ") at " << c.x << "," << c.y;
  }
}

TEST_F(DiagramBoxTest, SetPositionKeepsOrMovesTheFarEdges) {
  struct Case {
    int x, y, w, h;
    TRect after;
  };
  const Case cases[] = {
      {5, 6, 0, 0, TRect(5, 6, 105, 56)},    // moves without resizing
      {5, 6, -1, -1, TRect(5, 6, 110, 60)},  // the bottom-right corner stays
      {5, 6, 20, 30, TRect(5, 6, 25, 36)},
      {5, 6, -1, 30, TRect(5, 6, 110, 36)},
  };
  for (const Case& c : cases) {
    clsBoxRectangle b(nullptr);
    b.Frame = TRect(10, 10, 110, 60);
    b.SetPosition(c.x, c.y, c.w, c.h);
    EXPECT_EQ(b.Frame, c.after) << c.w << "," << c.h;
  }
}

TEST_F(DiagramBoxTest, LinksAreKeyedByTargetName) {
  clsGraf g(nullptr);
  clsBox* a = AddBox(g, "A", TRect(0, 0, 1, 1));
  clsBox* b = AddBox(g, "B", TRect(0, 0, 1, 1));
  AddLink(a, b);
  AddLink(a, b);
  AddLink(a, nullptr);
  EXPECT_EQ(a->Links.Count(), 1);
  EXPECT_EQ(b->LinkedBy.Count(), 1);
  // Two unnamed targets share the empty name: only the first link is kept.
  clsBox* u1 = AddBox(g, "", TRect(0, 0, 1, 1));
  clsBox* u2 = AddBox(g, "", TRect(0, 0, 1, 1));
  AddLink(a, u1);
  AddLink(a, u2);
  EXPECT_EQ(a->Links.Count(), 2);
  EXPECT_EQ(a->Links.GetItem(1), u1);
  a->PendingLinks = ",B,nobody,";
  clsBox* c = AddBox(g, "C", TRect(0, 0, 1, 1));
  c->PendingLinks = "A,nobody,B,";
  ResolveLinks(c, &g);
  EXPECT_EQ(c->Links.Count(), 2);
  RemoveLinksTo(c, a);
  ASSERT_EQ(c->Links.Count(), 1);
  EXPECT_EQ(c->Links.GetItem(0), b);
}

clsBox* CreateFirst(clsGraf* g) { return new clsBoxLine(g); }
clsBox* CreateSecond(clsGraf* g) { return new clsBoxRectangle(g); }

TEST_F(DiagramBoxTest, RegistryKeepsTheFirstCreatorOfAName) {
  RegisterBoxFunction("clsProvaDoppia", &CreateFirst);
  RegisterBoxFunction("clsProvaDoppia", &CreateSecond);
  clsBox* b = CreateBoxByType(nullptr, "clsProvaDoppia");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->TypeName(), "clsBoxLine");
  delete b;
  EXPECT_EQ(CreateBoxByType(nullptr, "clsMaiVisto"), nullptr);
  for (const char* kind : {"clsBoxRectangle", "clsBoxGroup", "clsBoxLine", "clsBoxPicture"}) {
    clsGraf g(nullptr);
    clsBox* made = CreateBoxByType(&g, kind);
    ASSERT_NE(made, nullptr) << kind;
    EXPECT_STREQ(made->TypeName(), kind);
    EXPECT_EQ(made->Owner, &g);
    delete made;
  }
}

// A kind of an embedding program that counts its computations and may fail.
class CountingBox : public clsBoxRectangle {
 public:
  using clsBoxRectangle::clsBoxRectangle;
  bool OnCompute(clsBox*, bool) override {
    ++computed;
    return !fail;
  }
  void OnReset() override { ++resets; }
  int computed = 0;
  int resets = 0;
  bool fail = false;
};

TEST_F(DiagramBoxTest, ComputeWalksEachBoxOnceAndStopsAtTheFirstFailure) {
  // A -> B -> D and A -> C -> D: D is reached twice but computed once.
  clsGraf g(nullptr);
  auto add = [&](const char* name) {
    auto* b = new CountingBox(&g);
    b->Name = name;
    g.Add(b->Name, b);
    return b;
  };
  CountingBox *a = add("A"), *b = add("B"), *c = add("C"), *d = add("D");
  AddLink(a, b);
  AddLink(a, c);
  AddLink(b, d);
  AddLink(c, d);
  EXPECT_TRUE(g.Compute("A", /*upstream=*/false, /*reset=*/false));
  EXPECT_EQ(d->computed, 1);
  for (CountingBox* x : {a, b, c, d}) EXPECT_EQ(x->State, bsComputed) << x->Name.c_str();
  EXPECT_TRUE(g.Compute("D", /*upstream=*/true, /*reset=*/true));
  EXPECT_EQ(a->resets, 1) << "upstream walks follow LinkedBy";
  EXPECT_EQ(d->computed, 1);

  b->fail = true;
  EXPECT_FALSE(g.Compute("A", false, false));
  EXPECT_EQ(b->State, bsFailed);
  EXPECT_EQ(a->State, bsFailed);
  EXPECT_EQ(c->computed, 1) << "C is not reached after B failed";
  EXPECT_EQ(g.ComputeError.Length(), 0) << "a plain failure is no cycle";
  EXPECT_FALSE(g.Compute("nobody", false, false));
}

TEST_F(DiagramBoxTest, CyclicDiagramEndsWithItsError) {
  clsGraf g(nullptr);
  clsBox* a = AddBox(g, "A", TRect(0, 0, 1, 1));
  clsBox* b = AddBox(g, "B", TRect(0, 0, 1, 1));
  clsBox* c = AddBox(g, "C", TRect(0, 0, 1, 1));
  AddLink(a, b);
  AddLink(b, c);
  AddLink(c, a);
  EXPECT_FALSE(g.Compute("A", false, false));
  EXPECT_STREQ(g.ComputeError.c_str(), "Ciclo nel diagramma: A -> B -> C -> A");
  for (clsBox* x : {a, b, c}) EXPECT_EQ(x->State, bsFailed) << x->Name.c_str();
  // A box linked to itself, computed upstream.
  AddLink(b, b);
  EXPECT_FALSE(g.Compute("B", /*upstream=*/true, false));
  EXPECT_NE(g.ComputeError.Length(), 0);
  // Without the cycle the next walk succeeds and clears the error.
  RemoveLinksTo(c, a);
  RemoveLinksTo(b, b);
  EXPECT_TRUE(g.Compute("A", false, false));
  EXPECT_EQ(g.ComputeError.Length(), 0);
}

TEST_F(DiagramBoxTest, LongChainsComputeWithoutRecursion) {
  // Far longer than the thread's stack holds as nested calls: the walk
  // keeps its own stack.
  constexpr int kBoxes = 100000;
  clsGraf g(nullptr);
  std::vector<CountingBox*> chain;
  chain.reserve(kBoxes);
  for (int i = 0; i < kBoxes; ++i) {
    auto* b = new CountingBox(&g);
    b->Name = ("B" + std::to_string(i)).c_str();
    g.Add(b->Name, b);
    if (i > 0) AddLink(chain.back(), b);
    chain.push_back(b);
  }
  EXPECT_TRUE(g.Compute("B0", /*upstream=*/false, /*reset=*/false));
  EXPECT_EQ(chain.back()->computed, 1);
  EXPECT_EQ(chain.front()->State, bsComputed);
  const std::string tail = "B" + std::to_string(kBoxes - 1);
  EXPECT_TRUE(g.Compute(tail.c_str(), /*upstream=*/true, /*reset=*/true));
  EXPECT_EQ(chain.front()->resets, 1);

  // The end of the chain fails: every box before it fails in turn.
  chain.back()->fail = true;
  EXPECT_FALSE(g.Compute("B0", false, false));
  EXPECT_EQ(chain.front()->State, bsFailed);
  EXPECT_EQ(chain[kBoxes / 2]->State, bsFailed);
  EXPECT_EQ(g.ComputeError.Length(), 0);

  // Closed into a ring, the walk ends and names the whole cycle.
  chain.back()->fail = false;
  AddLink(chain.back(), chain.front());
  EXPECT_FALSE(g.Compute("B1", false, false));
  const std::string error = g.ComputeError.c_str();
  EXPECT_EQ(error.rfind("Ciclo nel diagramma: B1 -> B2 -> ", 0), 0u) << error.substr(0, 80);
  const std::string closing = " -> B0 -> B1";
  EXPECT_EQ(error.substr(error.size() - closing.size()), closing) << "closes on the box reached again";
  for (CountingBox* b : {chain.front(), chain[1], chain.back()}) EXPECT_EQ(b->State, bsFailed);
}

// Boxes painted on a white bitmap.
class DiagramPaintTest : public DiagramBoxTest {
 protected:
  void SetUp() override {
    DiagramBoxTest::SetUp();
    bitmap.SetWidth(300);
    bitmap.SetHeight(200);
    g.SetPage(300, 200, 0, 0);
    g.GridAlignTo = false;
  }
  TColor At(int x, int y) { return bitmap.Canvas()->Pixel(x, y); }
  TBitmap bitmap;
  clsGraf g{nullptr};
};

TEST_F(DiagramPaintTest, RectanglesFillSelectionFramesAndFlags) {
  clsBox* a = AddBox(g, "A", TRect(40, 60, 120, 120));
  a->ShadowWidth = 3;
  clsBox* white = AddBox(g, "W", TRect(160, 60, 240, 120));
  white->FillColor = clWhite;
  g.Selected = a;
  a->State = bsComputed;
  white->State = bsFailed;
  g.DrawOn(bitmap.Canvas(), /*fill=*/true, /*showName=*/false, /*showText=*/false, /*drawFlags=*/true);
  EXPECT_EQ(At(80, 90), clAqua);
  EXPECT_EQ(At(200, 90), clWhite) << "white means no fill";
  EXPECT_EQ(At(80, 54), clBlue) << "the selection frame 2 x ShadowWidth outside";
  EXPECT_EQ(At(200, 54), clWhite) << "no frame around the unselected box";
  EXPECT_EQ(At(30, 40), clLime) << "the computed flag above the left edge";
  EXPECT_EQ(At(140, 70), clRed) << "the failed flag beside the left edge";
}

TEST_F(DiagramPaintTest, LinksBothWaysRunSideBySide) {
  clsBox* a = AddBox(g, "A", TRect(20, 20, 100, 60));
  clsBox* b = AddBox(g, "B", TRect(20, 140, 100, 180));
  AddLink(a, b);
  AddLink(b, a);
  g.DrawOn(bitmap.Canvas(), true, false, false, false);
  // Centre x 60, LinkSize 3: A -> B leaves A's bottom at x 66, B -> A leaves
  // B's top at x 54; each starts with a red square and ends in a circle.
  EXPECT_EQ(At(66, 100), clBlue);
  EXPECT_EQ(At(54, 100), clBlue);
  EXPECT_EQ(At(60, 100), clWhite);
  EXPECT_EQ(At(66, 60), clRed);
  EXPECT_EQ(At(54, 140), clRed);
  EXPECT_EQ(At(66, 140), clBlue);
}

TEST_F(DiagramPaintTest, LinesAndMissingPicturesDrawPlainly) {
  clsBox* line = AddBox(g, "L", TRect(10, 100, 200, 100), "clsBoxLine");
  auto* picture = dynamic_cast<clsBoxPicture*>(AddBox(g, "P", TRect(220, 20, 280, 80), "clsBoxPicture"));
  picture->PictureFile = "/nonexistent/picture.bmp";
  (void)line;
  g.DrawOn(bitmap.Canvas(), true, false, false, false);
  EXPECT_EQ(At(100, 100), clBlack);
  EXPECT_EQ(At(100, 101), clWhite);
  EXPECT_EQ(At(250, 50), clAqua) << "a picture that cannot be read leaves the rectangle";
}

}  // namespace
}  // namespace qarngrafica
