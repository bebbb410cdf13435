// The strip of buttons that moves the current element of an array field.
#include "controls/orvo_array_index.h"

#include <exception>

TOrvoArrayIndex::TOrvoArrayIndex(vcl::TComponent* owner) : TOrvanteControl(owner) {
  // Stays hidden until Reload finds that the column holds an array.
  SetVisible(false);
  SetAlign(vcl::alNone);
  CreateButtons();
}

void TOrvoArrayIndex::CreateButtons() {
  const char* captions[] = {"0", "<", ">"};
  for (int tag = 0; tag < 3; ++tag) {
    // Without an owner of its own the selector keeps its buttons.
    auto* button = new vcl::TBitBtn(Owner() ? Owner() : this);
    button->SetParent(this);
    button->SetKind(vcl::bkCustom);
    button->SetSpacing(-1);
    button->SetCaption(captions[tag]);
    // The tag is the button's place in the deltas table of ButtonClick, so captions and deltas
    // must keep the same order.
    button->SetTag(tag);
    button->OnClick = [this](vcl::TObject* sender) { ButtonClick(sender); };
    buttons_.push_back(button);
  }
}

// A column below 0 counts as none chosen. GetIndex then answers 0 and SetFieldArrayIndex does
// nothing.
TOrvanteDataSet* TOrvoArrayIndex::Ready() const {
  TOrvanteDataSet* ds = dataSource_ ? dataSource_->GetOrvanteDataSet() : nullptr;
  return ds && ds->GetConnected() && column_ >= 0 ? ds : nullptr;
}

int TOrvoArrayIndex::GetIndex() {
  TOrvanteDataSet* ds = Ready();
  return ds ? ds->GetFieldArrayIndex(column_) : 0;
}

int TOrvoArrayIndex::SetFieldArrayIndex(int index) {
  TOrvanteDataSet* ds = Ready();
  // Stops "<" at the first element: from index 0 it asks for -1, which is refused.
  if (!ds || index < 0) return 0;
  return ds->SetFieldArrayIndex(column_, index);
}

void TOrvoArrayIndex::SetIndex(int index) {
  if (index != GetIndex()) SetFieldArrayIndex(index);
}

void TOrvoArrayIndex::SetColumn(int column) {
  if (column == column_) return;
  column_ = column;
  // A new column starts at its first element, and Reload then decides whether the strip is shown.
  SetIndex(0);
  Reload(true);
}

bool TOrvoArrayIndex::IsArray() {
  TOrvanteDataSet* ds = dataSource_ ? dataSource_->GetOrvanteDataSet() : nullptr;
  return GetConnected() && ds && ds->IsArray(column_);
}

void TOrvoArrayIndex::SetOrvanteDataSource(TOrvanteDataSource* source) {
  Rebind(dataSource_, source, "FOrvanteDataSource");
}

void TOrvoArrayIndex::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TOrvanteControl::Notification(component, operation);
  if (operation == vcl::opRemove && component == dataSource_) dataSource_ = nullptr;
}

void TOrvoArrayIndex::ButtonClick(vcl::TObject* sender) {
  auto* button = dynamic_cast<vcl::TBitBtn*>(sender);
  if (!button) return;
  static const int deltas[] = {0, -1, +1};
  if (button->Tag() >= 0 && button->Tag() < 3) ChangeIndex(deltas[button->Tag()]);
}

void TOrvoArrayIndex::ChangeIndex(int delta) {
  try {
    // A delta of 0 means back to the first element, not stay; from index 4, "<" gives 3 and ">"
    // gives 5.
    SetFieldArrayIndex(delta == 0 ? 0 : GetIndex() + delta);
  } catch (const std::exception&) {
  }
}

bool TOrvoArrayIndex::Reload(const bool connect) {
  // Set before IsArray, which answers false while the control is not connected. For a column that
  // is no array it is taken back below.
  SetConnected(connect);
  const bool visible = connect && IsArray();
  SetVisible(visible);
  SetConnected(visible);
  return true;
}

void TOrvoArrayIndex::SetBounds(int left, int top, int width, int height) {
  TOrvanteControl::SetBounds(left, top, width, height);
  const int n = static_cast<int>(buttons_.size());
  if (n <= 0) return;
  // Whole pixels only: a width of 100 gives three buttons of 33 and leaves 1 pixel free at the
  // right.
  const int w = width / n;
  for (int i = 0; i < n; ++i) buttons_[i]->SetBounds(i * w, 1, w, height - 2);
}
