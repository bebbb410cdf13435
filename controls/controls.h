// The data-aware controls: the change notification hub, the control base,
// the query holder and data source, the in-place editor control, and the
// field edit and memo, the owner-drawn grid and its dataset and
// table-description forms, and the array index selector.
#pragma once

#include "QarnOrvante/archive/notify/component_notify.h"
#include "controls/orvante_control.h"
#include "controls/orvante_data_set.h"
#include "controls/orvante_data_source.h"
#include "controls/orvante_edit.h"
#include "controls/orvo_array_index.h"
#include "controls/orvante_grid.h"
#include "controls/orvante_sheet.h"
#include "controls/orvo_edit.h"
#include "controls/orvo_grid.h"
#include "controls/orvo_grid_tcp.h"
#include "controls/orvo_scrolling.h"
#include "controls/orvo_table_info.h"
