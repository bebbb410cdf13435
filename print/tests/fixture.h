// What the print tests share: the temporary folder, a sheet of given size
// and margins, and a diagram with its box types registered. (The files that
// draw forms without a display include platform/vcl/tests/fixture.h too.)
#pragma once

#include <gtest/gtest.h>

#include "QarnBase/tests/test_support.h"
#include "print/box_diagram.h"
#include "print/diagram_box.h"

namespace qarngrafica::test {

using qarnbase::test::S;
using qarnbase::test::TempDir;

// Sets a page component's sheet, in tenths of a millimetre, with the same
// margin on every side.
template <class Page>
void SetSheetDmm(Page& page, int width, int height, int margin) {
  page.SetPageWidthDmm(width);
  page.SetPageHeightDmm(height);
  page.SetPageLeftMargin(margin);
  page.SetPageRightMargin(margin);
  page.SetPageTopMargin(margin);
  page.SetPageBottomMargin(margin);
}

// Tests of diagrams: every box type registered, boxes added by name.
class DiagramTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBoxTypes(); }
  clsBox* AddBox(clsGraf& g, const char* name, vcl::TRect frame, const char* kind = "clsBoxRectangle") {
    clsBox* b = CreateBoxByType(&g, kind);
    b->Name = name;
    b->Frame = frame;
    g.Add(b->Name, b);
    return b;
  }
};

}  // namespace qarngrafica::test
