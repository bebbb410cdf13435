// The box drawing of the diagram fuzzer: boxes draw nothing, so the fuzzer
// links the diagram reader without the text painter and what it pulls in
// (bar codes, the application's utilities). Only the reader is fuzzed.
#include "print/box_diagram.h"

namespace qarngrafica {

void clsBox::ApplyFont(vcl::TCanvas*) const {}
void clsBox::Draw(vcl::TCanvas*, bool, bool, bool, bool) {}
void clsBox::DrawFlag(vcl::TCanvas*) const {}
void clsBox::DrawLinks(vcl::TCanvas*, const clsGraf*) const {}
void clsBoxRectangle::Draw(vcl::TCanvas*, bool, bool, bool, bool) {}
void clsBoxLine::Draw(vcl::TCanvas*, bool, bool, bool, bool) {}
void clsBoxPicture::Draw(vcl::TCanvas*, bool, bool, bool, bool) {}

}  // namespace qarngrafica
