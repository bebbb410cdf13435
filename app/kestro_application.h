// clsKestro: the lesson program's application object on the application
// framework, named "Kestro" with the product code "KTRO". Its web site
// serves the lesson list, the lessons and the program's releases; the
// framework lets the setting "site" or the command-line pair
// "-site=<address>" name another one.
//
// One instance lives for the whole run (the program's static object); GUI
// thread only.
#pragma once

#include "framework/vcl_application.h"

// The web site the program uses unless told otherwise.
extern const char* const kKestroSite;

class clsKestro : public clsVCLApplication {
 public:
  clsKestro();
  ~clsKestro() override;
};
