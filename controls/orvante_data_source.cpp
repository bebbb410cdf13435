// The data source: binds controls to one query holder.
#include "controls/orvante_data_source.h"

// Holds the reference to the query holder: SetOrvanteDataSet changes it through the base's Rebind,
// and Notification clears it when that holder is removed, so no dangling pointer remains.
TOrvanteDataSource::TOrvanteDataSource(vcl::TComponent* owner) : TOrvanteControl(owner) {
  SetVisible(false);
  SetShowName(false);
}

void TOrvanteDataSource::SetOrvanteDataSet(TOrvanteDataSet* dataSet) {
  Rebind(dataSet_, dataSet, "FOrvanteDataSet");
}

void TOrvanteDataSource::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TOrvanteControl::Notification(component, operation);
  if (operation == vcl::opRemove && component == dataSet_) dataSet_ = nullptr;
}
