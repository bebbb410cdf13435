// TOrvanteSourceGrid: subscribing to a data source and forgetting it.
#include "controls/orvante_source_grid.h"

#include <exception>

TOrvanteSourceGrid::TOrvanteSourceGrid(vcl::TComponent* owner) : vcl::TCustomGrid(owner) {
  // Made before any source can be set, so that SetOrvanteDataSource finds a hub to link.
  notifier_ = new clsComponentNotify(this);
  SetDoubleBuffered(true);
}

TOrvanteSourceGrid::~TOrvanteSourceGrid() {
  // Leaves the source's hub first, so that it doesn't keep a pointer to a destroyed grid.
  if (dataSource_ && dataSource_->Notifier()) dataSource_->Notifier()->RemoveClient(this);
  clsComponentNotify* hub = notifier_;
  // Cleared before the delete, so that code reached while the hub goes down finds null, which the
  // other methods test for.
  notifier_ = nullptr;
  try {
    delete hub;
  } catch (const std::exception&) {
  }
}

void TOrvanteSourceGrid::SetOrvanteDataSource(TOrvanteDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_ && dataSource_->Notifier()) dataSource_->Notifier()->RemoveClient(this);
  dataSource_ = source;
  if (source) {
    // Asks to be told when the source is destroyed; Notification then drops the pointer before it
    // dangles.
    FreeNotification(source);
    if (source->Notifier()) source->Notifier()->AddClient(this, 0xFFFF);
  }
  if (notifier_) notifier_->Link("FOrvanteDataSource", source);
}

void TOrvanteSourceGrid::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TCustomGrid::Notification(component, operation);
  if (operation == vcl::opRemove && component == dataSource_) {
    dataSource_ = nullptr;
    if (notifier_) notifier_->Link("FOrvanteDataSource", nullptr);
  }
}

bool TOrvanteSourceGrid::AnswerCommonNotice(int kind) {
  switch (kind) {
    case NM_DISCONNECTED:
    case NM_SENDER_GONE:
    case NM_UNLINK:
      HideEditor();
      Invalidate();
      return true;
    case NM_DATA_CHANGED:
    case NM_ARRAY_INDEX_CHANGED:
    case NM_STRUCTURE_CHANGED:
    case NM_REFRESH: Invalidate(); return true;
    // Only these two rebuild the grid; the data notices above just repaint what it already has.
    case NM_CONNECTED:
    case NM_RELOAD: ShowData(); return true;
    default: return false;
  }
}
