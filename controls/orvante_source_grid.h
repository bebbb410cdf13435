// TOrvanteSourceGrid: a grid of the window layer bound to a data source, the
// common ground of the dataset grid and the spreadsheet control. It takes the
// source's notices (all of them; the control filters), keeps a hub of its own
// linked to the source, and forgets the source when the source goes. The data
// source is the caller's; the control owns its hub. GUI thread only.
#pragma once

#include "QarnOrvante/archive/notify/component_notify.h"
#include "controls/orvante_data_source.h"
#include "platform/vcl/grids.h"

class TOrvanteSourceGrid : public vcl::TCustomGrid {
 public:
  explicit TOrvanteSourceGrid(vcl::TComponent* owner);
  // Leaves the data source's hub, then releases its own.
  ~TOrvanteSourceGrid() override;

  TOrvanteDataSource* GetOrvanteDataSource() const { return dataSource_; }
  // Leaves the old source's hub and joins the new one's; no reload until
  // the source connects or reloads.
  void SetOrvanteDataSource(TOrvanteDataSource* source);
  clsComponentNotify* Notifier() const { return notifier_; }
  // Reads the grid's cells from the source again.
  virtual void ShowData() = 0;

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
  // Answers the notices both grids meet alike (the source gone, data
  // changed, a reload); false for the others, which each grid answers.
  bool AnswerCommonNotice(int kind);

  TOrvanteDataSource* dataSource_ = nullptr;
  clsComponentNotify* notifier_ = nullptr;
};
