// The document model and the document page component.
#include "print/qarn_document.h"

namespace qarndocument {

clsDocument::~clsDocument() {
  Pages.Clear(true);
  Objects.Clear(true);
}

}  // namespace qarndocument

namespace qarngrafica {

TQarnDocument::TQarnDocument(vcl::TComponent* owner)
    : TQarnWord(owner), Document(0, vcl::TRect(0, 0, 0, 0)) {}

TQarnDocument::~TQarnDocument() = default;

void TQarnDocument::Compute(TCanvas* canvas) { TQarnWord::Compute(canvas); }

int TQarnDocument::DrawCustomPage(TCanvas* canvas, int page) {
  return TQarnWord::DrawCustomPage(canvas, page);
}

}  // namespace qarngrafica
