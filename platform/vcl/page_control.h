// A page control: a row of tabs over a framed area that shows one of its
// tab sheets at a time; a click on a tab shows that tab's sheet. Sheets
// join a page control through SetPageControl, which also parents them to
// it; a sheet takes the whole area inside the frame.
//
// GUI thread only.
#pragma once

#include <vector>

#include "platform/vcl/controls.h"

namespace vcl {

class TPageControl;

class TTabSheet : public TCustomControl {
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  TPageControl* PageControl() const { return page_control_; }
  // Moves the sheet to the end of pageControl's sheets (null: out of any).
  void SetPageControl(TPageControl* pageControl);
  // The sheet's place among its page control's sheets, or -1.
  int PageIndex() const;
  void SetCaption(const AnsiString& c) override;

 private:
  friend class TPageControl;
  TPageControl* page_control_ = nullptr;
};

class TPageControl : public TCustomControl {
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(index); }
  // The sheet shown, or null. Setting a sheet of another control does
  // nothing.
  TTabSheet* ActivePage() const { return active_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // The tab of a sheet in client coordinates.
  TRect TabRect(int index);
  void AdjustClientRect(TRect& rect) const override;

  // After a click on a tab showed another sheet.
  TNotifyEvent OnChange;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

}  // namespace vcl
