// The lesson program's application object.
#include "app/kestro_application.h"

const char* const kKestroSite = "https://www.qarn.it";

clsKestro::clsKestro() : clsVCLApplication("Kestro", "KTRO", kKestroSite) {}

clsKestro::~clsKestro() = default;
