// The progress bar, the tool bar with its buttons and actions, tooltips,
// image lists cut from PNG strips and the screen cursor, on the headless
// backend.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/popup.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

// Drives the tool bar, progress bar, image list, tooltip and cursor code through a form on the
// headless backend, then checks geometry, single pixels and events. The form and tool bar fixtures
// build a fresh form for each test, and the tests send it mouse input in form coordinates. Click
// and execute handlers append to this one shared log, which the fixture empties before each test,
// so a test can compare the whole log or its size. Tooltips depend on elapsed time, so their test
// pumps the message loop until a condition holds or a deadline passes.
std::vector<std::string> comctrls_log;

// A PNG strip of count pictures of size x size, each filled with one of
// colours (0xAARRGGBB), written by cairo.
void WritePngStrip(TMemoryStream& out, int size, const std::vector<uint32_t>& colours) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size * static_cast<int>(colours.size()), size);
  cairo_t* cr = cairo_create(s);
  for (size_t i = 0; i < colours.size(); ++i) {
    uint32_t c = colours[i];
    cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0,
                          (c >> 24) / 255.0);
    // SOURCE replaces the pixels, alpha included, instead of blending, so a colour such as
    // 0x00000000 gives a fully transparent picture.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, static_cast<double>(i) * size, 0, size, size);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo hands over the PNG in pieces; each is appended at the stream's current position.
        static_cast<TMemoryStream*>(closure)->WriteBuffer(data, static_cast<int>(length));
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  // Writing leaves the position at the end, so it is rewound for the caller to read the PNG from
  // its first byte.
  out.SetPosition(0);
}

// The form is the owner passed to the controls the tests create, so deleting it in TearDown frees
// them too and the tests don't delete them.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    comctrls_log.clear();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override {
    // The screen cursor belongs to the global Screen, not to the form, so it is put back here or
    // it would carry over into the next test.
    Screen->SetCursor(crDefault);
    delete form;
  }
  TForm* form;
};

TEST_F(ComTest, ProgressBarKeepsItsRangeAndFillsFromTheBottomWhenVertical) {
  auto* bar = new TProgressBar(form);
  bar->SetParent(form);
  bar->SetBounds(10, 10, 20, 100);
  bar->SetOrientation(pbVertical);
  EXPECT_EQ(bar->Width(), 100) << "turning swaps the sides";
  // The orientation change has just made the bar 100 wide, so the upright bounds are set again,
  // now 102 high.
  bar->SetBounds(10, 10, 20, 102);
  bar->SetSmooth(true);
  bar->SetPosition(150);
  EXPECT_EQ(bar->Position(), 100);
  // The inside is 98 rows high, so position 50 of 100 fills 49 of them from the bottom: rows 61 to
  // 109. Row 60 is the first empty one.
  bar->SetPosition(50);
  // Inside the sunken frame and a one-pixel gap: rows 12 to 109.
  EXPECT_EQ(headless::PixelAt(*form, 20, 109), ColorToRGB(clHighlight));
  EXPECT_EQ(headless::PixelAt(*form, 20, 60), ColorToRGB(clBtnFace));
  EXPECT_EQ(headless::PixelAt(*form, 20, 61), ColorToRGB(clHighlight));
  bar->SetStep(30);
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 80);
  // 80 + 30 passes the maximum of 100, so the position wraps to 0 and is not clamped as
  // SetPosition(150) was.
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 0) << "a step past the end starts again";
  bar->StepBy(-5);
  EXPECT_EQ(bar->Position(), 0);
}

class ToolBarTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    bar = new TToolBar(form);
    bar->SetParent(form);
    bar->SetButtonWidth(40);
    bar->SetButtonHeight(30);
    actions = new TActionList(form);
  }
  // Buttons take their place on the bar in the order they are made here. The handler holds its own
  // copy of the name, since it runs after this call has returned.
  TToolButton* NewButton(const char* name, TToolButtonStyle style = tbsButton) {
    auto* b = new TToolButton(form);
    b->SetParent(bar);
    b->SetStyle(style);
    std::string n = name;
    b->OnClick = [n](TObject*) { comctrls_log.push_back(n + " clicked"); };
    return b;
  }
  TToolBar* bar;
  TActionList* actions;
};

TEST_F(ToolBarTest, ButtonsAndControlsLineUpAndWrap) {
  bar->SetAutoSize(true);
  TToolButton* b1 = NewButton("b1");
  TToolButton* b2 = NewButton("b2");
  TToolButton* sep = NewButton("sep", tbsSeparator);
  TToolButton* b3 = NewButton("b3");
  TToolButton* hidden = NewButton("hidden");
  hidden->SetVisible(false);
  auto* gauge = new TProgressBar(form);
  gauge->SetParent(bar);
  gauge->SetBounds(0, 0, 16, 30);
  TToolButton* b4 = NewButton("b4");
  TToolButton* b5 = NewButton("b5");
  bar->SetAlign(alNone);
  // At 200 wide, b4 ends at 184 and b5 would need 224, so b5 opens a second row. The hidden button
  // takes no room: the gauge starts at 128, right where b3 ends.
  bar->SetWidth(200);
  EXPECT_EQ(b1->BoundsRect(), TRect(0, 0, 40, 30));
  EXPECT_EQ(b2->Left(), 40);
  EXPECT_EQ(sep->BoundsRect(), TRect(80, 0, 88, 30));
  EXPECT_EQ(b3->Left(), 88);
  EXPECT_EQ(gauge->BoundsRect(), TRect(128, 0, 144, 30));
  EXPECT_EQ(b4->Left(), 144);
  EXPECT_EQ(b5->BoundsRect(), TRect(0, 30, 40, 60)) << "the next row";
  // Two rows of 30 plus 2 pixels beyond the rows.
  EXPECT_EQ(bar->Height(), 62);
  // Once shown, the button takes 128 to 168 and pushes the gauge to 184; b4 would then end at 224,
  // so it moves to the next row.
  hidden->SetVisible(true);
  EXPECT_EQ(hidden->Left(), 128);
  EXPECT_EQ(b4->BoundsRect().TopLeft(), TPoint(0, 30));
  // Wrap ends the row after the button that carries it, so b1 stays and b2 starts the second row
  // although there is room beside b1.
  b1->SetWrap(true);
  EXPECT_EQ(b2->BoundsRect().TopLeft(), TPoint(0, 30));
}

TEST_F(ToolBarTest, CheckButtonsStayDownAndGroupsKeepOneDown) {
  TToolButton* pause = NewButton("pause", tbsCheck);
  pause->SetAllowAllUp(true);
  TToolButton* zoomA = NewButton("a", tbsCheck);
  TToolButton* zoomB = NewButton("b", tbsCheck);
  zoomA->SetGrouped(true);
  zoomB->SetGrouped(true);
  // Left and Top are relative to the bar but Click takes form coordinates; the two agree because
  // the bar sits in the form's top left corner.
  auto click = [&](TToolButton* b) { headless::Click(*form, b->Left() + 5, b->Top() + 5); };
  // Quick clicks on a button are clicks, never a double click.
  const std::vector<std::pair<TToolButton*, std::vector<bool>>> steps = {
      {pause, {true, false, false}}, {pause, {false, false, false}}, {zoomA, {false, true, false}},
      {zoomA, {false, true, false}},  // a group without AllowAllUp keeps one down
      {zoomB, {false, false, true}},
  };
  for (auto& [button, down] : steps) {
    click(button);
    EXPECT_EQ(pause->Down(), down[0]);
    EXPECT_EQ(zoomA->Down(), down[1]);
    EXPECT_EQ(zoomB->Down(), down[2]);
  }
  zoomA->SetAllowAllUp(true);
  zoomB->SetAllowAllUp(true);
  click(zoomB);
  EXPECT_FALSE(zoomB->Down());
  // Five steps and the last click make six: a click is reported even when it leaves the Down state
  // unchanged, as the second one on zoomA does.
  EXPECT_EQ(comctrls_log.size(), 6u);
}

TEST_F(ToolBarTest, ButtonsFollowTheirActionAndExecuteIt) {
  auto* run = new TAction(form);
  run->SetActionList(actions);
  run->SetCaption("Avvia");
  run->SetHint("avvia la lezione|");
  run->SetImageIndex(1);
  run->OnExecute = [](TObject*) { comctrls_log.push_back("run executed"); };
  // Made without NewButton, whose OnClick would log clicks of its own; here only the action may
  // write to the log.
  auto* button = new TToolButton(form);
  button->SetParent(bar);
  button->SetAction(run);
  EXPECT_EQ(button->Caption(), "Avvia");
  EXPECT_EQ(button->Hint(), "avvia la lezione|");
  EXPECT_EQ(button->ImageIndex(), 1);
  headless::Click(*form, 10, 10);
  run->SetEnabled(false);
  EXPECT_FALSE(button->Enabled());
  headless::Click(*form, 10, 10);
  run->SetEnabled(true);
  run->SetVisible(false);
  EXPECT_FALSE(button->Visible());
  headless::Click(*form, 10, 10);
  // Three clicks but one entry: the second met a disabled action and the third a hidden one.
  EXPECT_EQ(comctrls_log, (std::vector<std::string>{"run executed"}));
  // A check button shows its action's checked state.
  auto* zoom = new TAction(form);
  auto* check = NewButton("zoom", tbsCheck);
  check->SetAction(zoom);
  zoom->SetChecked(true);
  EXPECT_TRUE(check->Down());
  // Deleting an action that is still attached must clear the button's pointer to it.
  delete zoom;
  EXPECT_EQ(check->Action(), nullptr);
}

TEST_F(ToolBarTest, PicturesComeFromTheBarsImagesAndGreyWhenDisabled) {
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  TMemoryStream png;
  WritePngStrip(png, 16, {0xFFFF0000, 0x00000000});
  // The return value is the index of the first picture added; the 32 x 16 strip is cut into two by
  // the list's 16 x 16 size.
  ASSERT_EQ(images.AddPngStrip(png), 0);
  ASSERT_EQ(images.Count(), 2);
  bar->SetImages(&images);
  TToolButton* b = NewButton("b");
  b->SetImageIndex(0);
  // The button covers 40 x 30 from the corner, so (20, 15) is its middle, inside the centred
  // picture.
  EXPECT_EQ(headless::PixelAt(*form, 20, 15), clRed);
  b->SetImageIndex(1);
  EXPECT_EQ(headless::PixelAt(*form, 20, 15), ColorToRGB(clBtnFace)) << "a transparent picture";
  b->SetImageIndex(0);
  b->SetEnabled(false);
  TColor grey = headless::PixelAt(*form, 20, 15);
  EXPECT_NE(grey, clRed);
  EXPECT_NEAR(GetRValue(grey), GetGValue(grey), 8) << "grey over the face";
  EXPECT_NEAR(GetGValue(grey), GetBValue(grey), 8);
  // The local list is destroyed before TearDown deletes the form, so the bar must let go of it
  // first.
  bar->SetImages(nullptr);
}

TEST_F(ToolBarTest, FlatButtonsShowAFrameUnderThePointer) {
  bar->SetFlat(true);
  NewButton("b");
  TColor face = ColorToRGB(clBtnFace);
  // The corner pixel belongs to the frame, so it has the face colour until the pointer enters the
  // button.
  EXPECT_EQ(headless::PixelAt(*form, 0, 0), face);
  headless::MouseMove(*form, 20, 15);
  EXPECT_EQ(headless::PixelAt(*form, 0, 0), ColorToRGB(clBtnHighlight));
  headless::MouseLeave(*form);
  EXPECT_EQ(headless::PixelAt(*form, 0, 0), face);
}

TEST(ImageListPng, BadDataLeavesTheListAsItWas) {
  TImageList images(nullptr);
  TMemoryStream junk;
  junk.WriteBuffer("not a png", 9);
  junk.SetPosition(0);
  EXPECT_THROW(images.AddPngStrip(junk), EInvalidGraphic);
  EXPECT_EQ(images.Count(), 0);
  EXPECT_THROW(images.AddPngStrip("/nonexistent/strip.png"), EFOpenError);
}

// The shown tooltip window and its text, or "" when none shows.
AnsiString ShownHint() {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->WindowKind() == TWindowKind::kTooltip && f->IsShown()) return f->Caption();
  }
  return "";
}

template <class F>
bool RunUntil(F done) {
  // A steady clock keeps the three-second limit unaffected by changes to the system time. The
  // condition is tested before the loop is pumped, so one that already holds returns true at once.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(ToolBarTest, HintShowsAfterAPauseAndGoesOnAPress) {
  Application->SetHintPause(20);
  // Long enough that the tooltip cannot time out by itself, so only the press can explain its
  // going away.
  Application->SetHintHidePause(100000);
  form->SetShowHint(true);
  TToolButton* b = NewButton("b");
  b->SetHint("avvia la lezione|la lezione selezionata");
  TToolButton* quiet = NewButton("quiet");
  headless::MouseMove(*form, 20, 15);
  EXPECT_EQ(ShownHint(), "");
  // Only the part of the hint before the bar character is shown as the tooltip.
  ASSERT_TRUE(RunUntil([] { return ShownHint() == "avvia la lezione"; }));
  headless::MouseDown(*form, 20, 15);
  EXPECT_EQ(ShownHint(), "");
  headless::MouseUp(*form, 20, 15);
  headless::MouseMove(*form, 60, 15);  // a button without a hint
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  EXPECT_EQ(ShownHint(), "");
  // Without ShowHint anywhere up the parents nothing shows.
  form->SetShowHint(false);
  headless::MouseMove(*form, 20, 15);
  // Waits twice the 20 ms hint pause, so a tooltip that was due would appear in the next
  // ProcessMessages.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  Application->ProcessMessages();
  EXPECT_EQ(ShownHint(), "");
  (void)quiet;
}

TEST_F(ComTest, ScreenCursorOverridesEveryFormAndGivesBackTheControls) {
  auto* strip = new TPanel(form);
  strip->SetParent(form);
  strip->SetBounds(0, 0, 100, 20);
  strip->SetCursor(crHSplit);
  headless::MouseMove(*form, 10, 10);
  EXPECT_EQ(headless::WindowCursor(*form), crHSplit);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(headless::WindowCursor(*form), crHourGlass);
  auto* later = new TForm(form);
  later->Show();
  EXPECT_EQ(headless::WindowCursor(*later), crHourGlass) << "a window made during the wait";
  // The pointer has not moved since it came to rest on the strip, so the strip's own cursor must
  // return without a new mouse event.
  Screen->SetCursor(crDefault);
  EXPECT_EQ(headless::WindowCursor(*form), crHSplit);
}

}  // namespace
}  // namespace vcl
