// The VCL-style layer: everything a component or form of the system needs
// from its window and component framework.
#pragma once

#include "platform/vcl/backend.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/combo_box.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/edit.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/language.h"
#include "platform/vcl/mplayer.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/system.h"
