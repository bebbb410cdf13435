// The lesson program's entry point: kestro [-site=<address>] [name=value ...]
#include <cstdio>
#include <cstring>

#include "app/kestro_application.h"
#include "app/kestro_form.h"
#include "app/web_form.h"
#include "platform/vcl/backend.h"
#include "platform/vcl/forms.h"

// Made before main runs: the framework reads the command line and the
// settings first.
clsKestro Kestro;

int main() {
  using vcl::Application;
  if (std::strcmp(vcl::Backend().Name(), "headless") == 0) {
    std::fprintf(stderr, "kestro: serve uno schermo per la finestra (%s); ./run.sh ne avvia uno virtuale\n",
                 vcl::NoDisplayReason(/*italian=*/true).c_str());
    return 1;
  }
  try {
    Application->Initialize();
    Application->SetTitle("Kestro");
    Application->CreateForm(frmKestro);
    Application->Run();
  } catch (const vcl::Exception& e) {
    Application->ShowException(e);
  } catch (const std::exception& e) {
    Application->ShowException(vcl::Exception(e.what()));
  }
  // The windows go while the program is whole: what they hold (the player,
  // its sound, a recording still open) is finished here rather than among
  // the last destructors of the program's static objects.
  delete frmWEB;
  delete frmKestro;
  return 0;
}
