// TOrvanteDataSource: stands between one query holder and the controls that
// show its data. Controls name a data source, never the query holder; the
// data source subscribes to the query holder and, through the routing of its
// base, passes the holder's notifications on to its controls while it is
// connected. Several data sources may serve one query holder.
//
// The query holder is the caller's; the reference is cleared when it is
// destroyed. Invisible. GUI thread only.
#pragma once

#include "controls/orvante_control.h"
#include "controls/orvante_data_set.h"

class TOrvanteDataSource : public TOrvanteControl {
 public:
  explicit TOrvanteDataSource(vcl::TComponent* owner);

  // The query holder or null; controls treat null as no data.
  TOrvanteDataSet* GetOrvanteDataSet() const { return dataSet_; }
  // Subscribes to the new query holder (and leaves the old one); the
  // connected state does not change.
  void SetOrvanteDataSet(TOrvanteDataSet* dataSet);

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  TOrvanteDataSet* dataSet_ = nullptr;
};
