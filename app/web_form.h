// TfrmWEB: the capture window, a see-through frame that the user places
// over the part of the screen to record. Inside the frame the screen beneath
// shows and takes the clicks; the recorder captures what lies inside the
// frame (never the title bar and border the window manager draws, nor the
// frame's own yellow edge) and records the pointer relative to its top-left
// corner.
//
// Made by the main window when recording is first asked for, owned by the
// application, alive to the end of the program. GUI thread only.
#pragma once

#include "platform/vcl/forms.h"

class TfrmWEB : public vcl::TForm {
 public:
  // Caption "Kestro WEB", 800 x 600 centred on the screen, light yellow.
  explicit TfrmWEB(vcl::TComponent* owner);
  ~TfrmWEB() override;

  // The client colour: the frame that stays visible shows it.
  static constexpr vcl::TColor kColor = 8454143;
  // The width of the visible frame along the window's edges, in pixels.
  static constexpr int kFrameWidth = 6;
};

// The capture window, once made.
extern TfrmWEB* frmWEB;
