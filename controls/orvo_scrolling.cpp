// The in-place-editor control with its own two scroll bars.
#include "controls/orvo_scrolling.h"

#include <exception>

// Each bar's OnChange goes through a lambda to a virtual handler, so a descendant's override
// receives the movement. The bars' docked positions then set the free area that the size methods
// report.
TOrvoScrolling::TOrvoScrolling(vcl::TComponent* owner) : TOrvoEdit(owner) {
  horizontal_ = new vcl::TScrollBar(this);
  vertical_ = new vcl::TScrollBar(this);
  vertical_->SetKind(vcl::sbVertical);
  horizontal_->SetAlign(vcl::alBottom);
  vertical_->SetAlign(vcl::alRight);
  horizontal_->OnChange = [this](vcl::TObject* sender) { HorizontalScrollBarChanged(sender); };
  vertical_->OnChange = [this](vcl::TObject* sender) { VerticalScrollBarChanged(sender); };
  horizontal_->SetParent(this);
  vertical_->SetParent(this);
  if (Editor()) Editor()->SetVisible(false);
}

void TOrvoScrolling::HorizontalScrollBarChanged(vcl::TObject*) {}
void TOrvoScrolling::VerticalScrollBarChanged(vcl::TObject*) {}

void TOrvoScrolling::ResetScrollBars() {
  // A standard exception from the horizontal bar skips the vertical one too, and ends here without
  // telling the caller.
  try {
    horizontal_->SetParams(0, 0, 100);
    vertical_->SetParams(0, 0, 100);
  } catch (const std::exception&) {
  }
}

void TOrvoScrolling::SetShowScrollBars(bool show) {
  if (show == showScrollBars_) return;
  showScrollBars_ = show;
  horizontal_->SetVisible(show);
  vertical_->SetVisible(show);
  if (show) {
    vertical_->SetAlign(vcl::alRight);
    horizontal_->SetAlign(vcl::alBottom);
  } else {
    // Alignment is dropped before the move, since the layout would put an aligned bar back at its
    // edge.
    vertical_->SetAlign(vcl::alNone);
    horizontal_->SetAlign(vcl::alNone);
    // A bar 16 wide gets Left -20, so it ends 4 pixels outside the control.
    vertical_->SetLeft(-(vertical_->Width() + 4));
    horizontal_->SetTop(-(horizontal_->Height() + 4));
  }
  Invalidate();
}

// A hidden bar's Left is negative, so the client width stands in for it.
int TOrvoScrolling::FreeWidth() const { return showScrollBars_ ? vertical_->Left() - 1 : ClientWidth() - 1; }

int TOrvoScrolling::FreeHeight() const {
  return showScrollBars_ ? horizontal_->Top() - 1 : ClientHeight() - 1;
}

vcl::TRect TOrvoScrolling::FreeRect() const {
  const vcl::TRect client = ClientRect();
  return vcl::TRect(client.Left, client.Top, client.Left + FreeWidth(), client.Top + FreeHeight());
}
