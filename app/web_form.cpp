// The capture window: its size, place, colour and see-through middle.
#include "app/web_form.h"

#include <algorithm>

#include "platform/vcl/border_icons.h"
#include "platform/vcl/see_through.h"

using namespace vcl;

TfrmWEB* frmWEB = nullptr;

TfrmWEB::TfrmWEB(TComponent* owner) : TForm(owner) {
  SetName("frmWEB");
  SetCaption("Kestro WEB");
  SetColor(kColor);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  const int width = 800, height = 600;
  SetBounds(std::max(0, (Screen->Width() - width) / 2), std::max(0, (Screen->Height() - height) / 2), width,
            height);
  // Where the window system cannot cut the middle out the window stays a
  // plain yellow panel: the recorder then captures the panel, which the
  // user sees, so nothing is recorded unseen.
  SetSeeThrough(*this, kFrameWidth);
  // No buttons on the title bar: the frame is moved and sized, never
  // closed or shrunk to an icon, and lives to the end of the program.
  SetBorderIcons(*this, TBorderIcons());
  // A window manager that keeps the close button anyway (openbox) closes
  // nothing: the frame stays where the person put it.
  OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
}

TfrmWEB::~TfrmWEB() {
  if (frmWEB == this) frmWEB = nullptr;
}
