// The data-aware controls: the change notification hub that connects
// providers of data with the controls bound to them.
#pragma once

#include "controls/notify/component_notify.h"
