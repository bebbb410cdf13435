// The document model and TQarnDocument, the page component for documents.
//
// clsDocObject is the abstract object of a document (a kind and a
// rectangle); clsDocument collects document objects and pages held as
// metafiles. TQarnDocument is a TQarnWord that owns one (empty) document:
// it lays out and draws its pages exactly as TQarnWord does. The model is
// the container a document's content is kept in; nothing fills it yet.
// GUI thread only.
#pragma once

#include "QarnBase/collection.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/metafile.h"
#include "print/qarn_word.h"

namespace qarndocument {

class clsDocObject {
 public:
  clsDocObject(int kind, const vcl::TRect& bounds) : Kind(kind), Bounds(bounds) {}
  virtual ~clsDocObject() = default;
  clsDocObject(const clsDocObject&) = delete;
  clsDocObject& operator=(const clsDocObject&) = delete;

  // Whether the object is ready to lay out and to draw.
  virtual bool IsValid() = 0;
  virtual bool IsDrawable() = 0;

  int Kind;
  vcl::TRect Bounds;
  // Free for the object's own use; 0 at first.
  int Flags = 0;
  int Page = 0;
  int Order = 0;
  int Tag = 0;
};

class clsDocument : public clsDocObject {
 public:
  clsDocument(int kind, const vcl::TRect& bounds) : clsDocObject(kind, bounds) {}
  // Pages go first, then the objects.
  ~clsDocument() override;

  bool IsValid() override { return true; }
  bool IsDrawable() override { return true; }

  // Both own their items.
  qarnbase::clsCollection<clsDocObject> Objects;
  qarnbase::clsCollection<vcl::TMetafile> Pages;
};

}  // namespace qarndocument

namespace qarngrafica {

class TQarnDocument : public TQarnWord {
 public:
  explicit TQarnDocument(vcl::TComponent* owner);
  ~TQarnDocument() override;

  void Compute(TCanvas* canvas) override;
  int DrawCustomPage(TCanvas* canvas, int page) override;

  qarndocument::clsDocument Document;
};

}  // namespace qarngrafica
