// TPageControl and TTabSheet: tabs over a framed area showing one sheet.
#include "platform/vcl/page_control.h"

#include <algorithm>

#include "platform/vcl/stdctrls.h"

namespace vcl {

namespace {
constexpr int kTabHeight = 22;
constexpr int kTabPadding = 8;
constexpr int kMinTabWidth = 40;
constexpr int kPageFrame = 2;
}  // namespace

// A sheet starts hidden; SetActivePage shows it once it becomes the active one, so a sheet added
// behind another stays out of sight.
TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) { SetVisible(false); }

TTabSheet::~TTabSheet() {
  if (page_control_) page_control_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (page_control_) page_control_->RemovePage(this);
  // Set before InsertPage, because SetActivePage refuses a sheet whose page_control_ is not the
  // control itself; the first sheet would otherwise not be shown.
  page_control_ = pageControl;
  if (!pageControl) return;
  SetParent(pageControl);
  SetAlign(alClient);
  pageControl->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!page_control_) return -1;
  const auto& pages = page_control_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

// The page control draws the caption and sizes the tab from it, so a new text can also shift the
// tabs to its right.
void TTabSheet::SetCaption(const AnsiString& c) {
  TCustomControl::SetCaption(c);
  if (page_control_) page_control_->Invalidate();
}

TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 289, 193); }

TPageControl::~TPageControl() {
  // Sheets still inside are destroyed with the control's children; they
  // must not call back into a control that is going.
  for (TTabSheet* page : pages_) page->page_control_ = nullptr;
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  if (!active_) SetActivePage(page);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  const int index = static_cast<int>(it - pages_.begin());
  pages_.erase(it);
  if (active_ == page) {
    // Cleared first so that SetActivePage finds no old sheet and calls nothing on the leaving one,
    // which may be in its destructor.
    active_ = nullptr;
    // The sheet that followed takes over, or the new last one: removing index 2 of three leaves
    // two, and min(2, 1) picks index 1.
    if (!pages_.empty()) SetActivePage(pages_[std::min(index, PageCount() - 1)]);
  }
  Invalidate();
}

// Null passes the ownership check and hides the current sheet, leaving none active. OnChange is
// not raised here, only by a click in MouseDown.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->page_control_ != this) return;
  if (page == active_) return;
  TTabSheet* old = active_;
  active_ = page;
  if (page) page->Show();
  if (old) old->Hide();
  Invalidate();
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

// An index out of range is ignored, so -1 does not clear the active sheet.
void TPageControl::SetActivePageIndex(int index) {
  if (index >= 0 && index < PageCount()) SetActivePage(pages_[index]);
}

// Adds up the widths of the tabs before index, measured in the control's font. A 50-pixel caption
// gives 50 + 16 = 66, a 10-pixel one the minimum of 40; after a first tab of 66 the second starts
// at 68. An index without a sheet gives an empty rectangle.
TRect TPageControl::TabRect(int index) {
  Canvas()->Font()->Assign(*Font());
  int left = kPageFrame;
  for (int i = 0; i < PageCount(); ++i) {
    const int width = std::max(kMinTabWidth, Canvas()->TextWidth(pages_[i]->Caption()) + 2 * kTabPadding);
    if (i == index) return TRect(left, 0, left + width, kTabHeight);
    left += width;
  }
  return TRect();
}

void TPageControl::AdjustClientRect(TRect& rect) const {
  // A rectangle of (0, 0, 289, 193) becomes (2, 24, 287, 191).
  rect = TRect(rect.Left + kPageFrame, rect.Top + kTabHeight + kPageFrame, rect.Right - kPageFrame,
               rect.Bottom - kPageFrame);
}

void TPageControl::Paint() {
  TCanvas* c = Canvas();
  c->Font()->Assign(*Font());
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  // The frame starts at 20, above the tabs' lower edge at 22, so the tab fills below cover its top
  // line.
  TRect body(0, kTabHeight - 2, Width(), Height());
  Frame3D(c, body, clBtnHighlight, clBtnShadow, 1);
  for (int i = 0; i < PageCount(); ++i) {
    TRect tab = TabRect(i);
    const bool active = pages_[i] == active_;
    // Inactive tabs start two pixels lower, so the active one stands out.
    if (!active) tab.Top += 2;
    c->Brush()->SetColor(Color());
    c->FillRect(TRect(tab.Left, tab.Top, tab.Right, kTabHeight));
    c->Pen()->SetColor(clBtnHighlight);
    c->MoveTo(tab.Left, kTabHeight - 1);
    c->LineTo(tab.Left, tab.Top);
    c->LineTo(tab.Right - 1, tab.Top);
    c->Pen()->SetColor(clBtnShadow);
    c->LineTo(tab.Right - 1, kTabHeight - 1);
    c->Brush()->SetStyle(bsClear);
    const AnsiString& text = pages_[i]->Caption();
    TSize extent = c->TextExtent(text);
    // Centred in the visible tab: text 13 high starts at 4 on the active tab and at 2 + 7 / 2 = 5
    // on the others.
    c->TextOut(tab.Left + (tab.Width() - extent.cx) / 2, tab.Top + (kTabHeight - tab.Top - extent.cy) / 2,
               text);
    // The next tab's FillRect needs the solid brush again.
    c->Brush()->SetStyle(bsSolid);
  }
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft)
    for (int i = 0; i < PageCount(); ++i)
      if (TabRect(i).Contains(TPoint(x, y)) && pages_[i] != active_) {
        SetActivePage(pages_[i]);
        if (OnChange) OnChange(this);
        // Leaving the loop here also keeps it off pages_ after OnChange, whose handler may have
        // changed the sheets.
        break;
      }
  TCustomControl::MouseDown(button, shift, x, y);
}

}  // namespace vcl
