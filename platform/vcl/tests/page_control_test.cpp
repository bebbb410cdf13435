// The page control: sheets joining it, the one sheet shown, tabs clicked.
#include "platform/vcl/page_control.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Follows three sheets through joining, switching by mouse and leaving. Colours tell the sheets
// apart: the middle one is yellow and the others aqua, so a pixel shows which is drawn.
TEST(PageControl, ShowsOneSheetAndAClickedTabShowsItsOwn) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* pages = new TPageControl(&form);
  pages->SetParent(&form);
  pages->SetBounds(10, 10, 300, 200);
  TTabSheet* sheets[3];
  for (int i = 0; i < 3; ++i) {
    sheets[i] = new TTabSheet(pages);
    sheets[i]->SetCaption(i == 1 ? "Seconda pagina" : "Uno");
    sheets[i]->SetPageControl(pages);
    sheets[i]->SetColor(i == 1 ? clYellow : clAqua);
  }
  form.Show();
  ASSERT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->ActivePage(), sheets[0]) << "the first sheet is shown";
  EXPECT_EQ(sheets[2]->PageIndex(), 2);
  // In a control of 300 x 200 the sheet keeps 2 pixels free at the left, right and bottom, and 24
  // at the top for the tabs.
  EXPECT_EQ(sheets[0]->BoundsRect(), TRect(2, 24, 298, 198)) << "inside the tabs and the frame";
  EXPECT_TRUE(sheets[0]->Visible());
  EXPECT_FALSE(sheets[1]->Visible());
  EXPECT_EQ(headless::PixelAt(form, 150, 150), clAqua);

  int changes = 0;
  pages->OnChange = [&](TObject*) { ++changes; };
  const TRect second = pages->TabRect(1);
  EXPECT_GT(second.Width(), pages->TabRect(0).Width()) << "a longer caption, a wider tab";
  // TabRect is relative to the page control, which lies at 10, 10 in the form, so both coordinates
  // of the click add 10.
  headless::Click(form, 10 + second.Left + 5, 10 + 10);
  EXPECT_EQ(pages->ActivePageIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(headless::PixelAt(form, 150, 150), clYellow);
  headless::Click(form, 10 + second.Left + 5, 10 + 10);
  EXPECT_EQ(changes, 1) << "the shown tab again changes nothing";

  // The shown sheet going shows its neighbour; a sheet leaving is no page.
  delete sheets[1];
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), sheets[2]);
  // The sheet leaves the control but still exists, so it can be asked for its index and offered as
  // active page below.
  sheets[0]->SetPageControl(nullptr);
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(sheets[0]->PageIndex(), -1);
  TPageControl other(nullptr);
  pages->SetActivePage(sheets[0]);
  EXPECT_EQ(pages->ActivePage(), sheets[2]) << "a sheet of no page control is not shown";
}

}  // namespace
}  // namespace vcl
