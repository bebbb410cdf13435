// The application framework: the application object, the common and
// graphic utilities, bar codes, the caption label, and the bindings of the
// audio and command libraries.
#pragma once

#include "framework/audio.h"
#include "framework/barcode.h"
#include "framework/draw_script.h"
#include "framework/qarn_call.h"
#include "framework/qarn_label.h"
#include "framework/release_list.h"
#include "framework/utilitiescomuni.h"
#include "framework/utilitiesgrafiche.h"
#include "framework/vcl_application.h"
