// The clipboard on the X11 backend: the CLIPBOARD selection of the
// backend's connection. Not a public header of the layer: clipbrd.cpp
// chooses it. GUI thread only.
#pragma once

#include <memory>

#include "platform/vcl/clipbrd.h"

namespace vcl::x11 {

// A clipboard store on the CLIPBOARD selection, or null when the layer does
// not run on X11 (call after the backend is chosen).
std::unique_ptr<TClipboardStore> NewClipboardStore();

}  // namespace vcl::x11
