// Data sources and data links: the notices of a dataset reach the controls, each with its window of rows.
#include <algorithm>

#include "platform/db/db.h"
#include "platform/vcl/forms.h"

namespace vcl {

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Detaching the dataset comes first, so links go inactive while the source still exists.
// Exceptions from handlers are reported here, because one leaving a destructor would end the
// program.
TDataSource::~TDataSource() {
  Destroying();
  // Letting go runs the handlers of the source and of its controls' links.
  try {
    SetDataSet(nullptr);
  } catch (...) {
    ReportException(this);
  }
  std::vector<TDataLink*> links;
  // Emptying links_ first and clearing each source_ keeps links, which may outlive the source,
  // from reaching back into it.
  links.swap(links_);
  for (TDataLink* l : links) {
    l->source_ = nullptr;
    try {
      l->UpdateState();
    } catch (...) {
      ReportException(this);
    }
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataset_) return;
  if (dataset_) {
    dataset_->RemoveClient(this);
    RemoveFreeNotification(dataset_);
  }
  dataset_ = dataSet;
  if (dataset_) {
    dataset_->AddClient(this);
    FreeNotification(dataset_);
  }
  // The state goes first because links drop other notices while inactive. Between two open
  // datasets the state may not differ, and then only the second notice makes links place their
  // windows again.
  DataEvent(deUpdateState, 0);
  DataEvent(deDataSetChange, 0);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == static_cast<TComponent*>(dataset_)) {
    dataset_ = nullptr;
    DataEvent(deUpdateState, 0);
  }
}

void TDataSource::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  DataEvent(deUpdateState, 0);
  DataEvent(deDataSetChange, 0);
}

TDataSetState TDataSource::State() const { return dataset_ && enabled_ ? dataset_->State() : dsInactive; }

void TDataSource::Edit() {
  if (auto_edit_ && State() == dsBrowse) dataset_->Edit();
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // State notices pass even while disabled, since that is how links learn of it. Links always get
  // them, but OnStateChange runs only when the state differs from the last one seen.
  if (event == deUpdateState) {
    TDataSetState state = State();
    if (state != last_state_) {
      last_state_ = state;
      if (OnStateChange) OnStateChange(this);
    }
  } else if (!enabled_) {
    return;
  }
  // Handlers may attach or detach links during the walk, so it runs over a copy and skips a link
  // no longer in links_. One attached meanwhile misses this notice.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* l : links)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->DataEvent(event, info);
  if (event == deUpdateRecord && OnUpdateData) OnUpdateData(this);
  if ((event == deFieldChange || event == deRecordChange || event == deDataSetChange ||
       event == deDataSetScroll || event == deLayoutChange) &&
      OnDataChange)
    OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
}

// ---- TDataLink ----

TDataLink::~TDataLink() {
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  source_ = source;
  if (source_) source_->links_.push_back(this);
  UpdateState();
}

void TDataLink::SetReadOnly(bool value) {
  if (value == read_only_) return;
  read_only_ = value;
  UpdateState();
}

// Each flag is stored before its handler runs, so a nested call finds no difference and does not
// repeat it. The window is placed before ActiveChanged, which can then rely on FirstRecord.
void TDataLink::UpdateState() {
  TDataSetState state = source_ ? source_->State() : dsInactive;
  bool active = state != dsInactive;
  bool editing = !read_only_ && (state == dsEdit || state == dsInsert);
  if (active != active_) {
    active_ = active;
    first_ = 0;
    if (active) AdjustWindow();
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(1, count);
  if (count == buffer_count_) return;
  buffer_count_ = count;
  if (active_) {
    AdjustWindow();
    DataSetChanged();
  }
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!active_ || !ds) return 0;
  return std::clamp(ds->RecordCount() - first_, 0, buffer_count_);
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!active_ || !ds || ds->CurrentIndex() < 0) return 0;
  return ds->CurrentIndex() - first_;
}

void TDataLink::SetActiveRecord(int index) {
  TDataSet* ds = DataSet();
  if (!active_ || !ds) return;
  int row = first_ + index;
  // -1 keeps the fields following the cursor if it moves later, where a fixed row number would
  // stay behind.
  ds->SetReadIndex(row == ds->CurrentIndex() ? -1 : row);
}

// Moves the window no further than needed. With 12 rows, 5 shown and first_ 0, a cursor at 7 gives
// first_ 3 and returns 3.
int TDataLink::AdjustWindow() {
  TDataSet* ds = DataSet();
  int old = first_;
  if (!ds) return 0;
  int cursor = std::max(0, ds->CurrentIndex());
  if (cursor < first_) first_ = cursor;
  if (cursor >= first_ + buffer_count_) first_ = cursor - buffer_count_ + 1;
  // No empty rows at the end while earlier rows could fill them.
  first_ = std::clamp(first_, 0, std::max(0, ds->RecordCount() - buffer_count_));
  if (cursor < first_) first_ = cursor;
  return first_ - old;
}

bool TDataLink::Edit() {
  if (!read_only_ && source_) source_->Edit();
  // editing_ changes only in UpdateState, so the answer is true only once the state notice has
  // come back through the source.
  return editing_;
}

// The flag stops UpdateData from re-entering itself through a notice it causes. It is cleared on
// an exception too, or later updates would be skipped.
void TDataLink::UpdateRecord() {
  if (updating_) return;
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange: RecordChanged(reinterpret_cast<TField*>(info)); break;
    case deDataSetChange:
      AdjustWindow();
      DataSetChanged();
      break;
    case deDataSetScroll: DataSetScrolled(AdjustWindow()); break;
    case deLayoutChange:
      AdjustWindow();
      LayoutChanged();
      break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    default: break;
  }
}

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const AnsiString& name) {
  if (name == field_name_) return;
  field_name_ = name;
  UpdateField();
}

// An inactive link, an empty name or an unknown column gives null. A different field discards the
// pending mark, as the control's value belonged to the old one.
void TFieldDataLink::UpdateField() {
  TDataSet* ds = DataSet();
  TField* field = Active() && ds && !field_name_.IsEmpty() ? ds->FindField(field_name_) : nullptr;
  if (field == field_) return;
  field_ = field;
  modified_ = false;
  if (OnDataChange) OnDataChange(Control);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

void TFieldDataLink::Reset() {
  modified_ = false;
  if (OnDataChange) OnDataChange(Control);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(Control);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(Control);
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
  // UpdateField stays silent when the field is the same, so the control is told here regardless.
  RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A change to another field leaves this control's pending value alone; null stands for the whole
  // row.
  if (field && field != field_) return;
  modified_ = false;
  if (OnDataChange) OnDataChange(Control);
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ && OnUpdateData) OnUpdateData(Control);
  // Cleared only after the handler returns, so a value it refuses by raising stays pending.
  modified_ = false;
}

}  // namespace vcl
