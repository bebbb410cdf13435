// Boxes of a box diagram: framed texts, lines, groups that hold a diagram of
// their own, and pictures, joined by directed links. A box carries a name, a
// text, colours, a script the system stores but never runs, and named
// variables. Boxes draw themselves, answer hit tests, write and read their
// part of the diagram's text form (box_diagram_text.cpp), and take part in
// the compute walk that follows the links.
//
// The diagram (clsGraf, box_diagram.h) owns its boxes; link lists never own
// the boxes they name. Kinds are created by type name through a registry of
// creators so that an embedding program can add its own.
//
// GUI thread only.
#pragma once

#include "QarnBase/collection.h"
#include "QarnBase/strings.h"
#include "platform/vcl/graphics.h"

namespace qarngrafica {

using qarnbase::clsCollection;
using qarnbase::clsConfig;
using qarnbase::clsString;
using qarnbase::clsStrings;

class clsGraf;

// Compute states of a box.
enum tagBoxState { bsNeverComputed = 0, bsComputing = 1, bsComputed = 2, bsFailed = 3 };

class clsBox {
 public:
  // owner: the diagram that creates the box; may be null.
  explicit clsBox(clsGraf* owner);
  clsBox(const clsBox&) = delete;
  clsBox& operator=(const clsBox&) = delete;

  // Reads one key of the text form that the common reader does not know;
  // index points at the key's line and may be advanced past lines the kind
  // consumes. The base consumes nothing and returns true.
  virtual bool LoadKey(const clsConfig& lines, const clsString& key, int& index, const clsString& value);
  // Hooks of the compute walk for kinds of an embedding program; the base
  // succeeds and does nothing.
  virtual bool OnCompute(clsBox* caller, bool upstream);
  virtual void OnReset();
  virtual ~clsBox();
  // Walks the links (LinkedBy when upstream, else Links), computing each box
  // reached, then this box's own OnCompute (or OnReset when reset). A walk
  // starts with a null caller; within one walk each box is computed once
  // and a box reached again while it is being computed closes a cycle: that
  // path fails and the owning diagram's ComputeError names the cycle. The
  // walk keeps its own stack, so a chain of any length is walked.
  bool Compute(clsBox* caller, bool upstream, bool reset);
  virtual void Draw(vcl::TCanvas* canvas, bool selected, bool showName, bool showText, bool drawFlags);
  // Left <= x < Right and Top <= y < Bottom.
  virtual bool HitTest(int x, int y) const;
  // Appends the box's own lines of the text form.
  virtual void Save(clsConfig& lines) const;
  // Reads the box's block of the text form (box_diagram_text.cpp).
  virtual void Load(const clsConfig& lines);
  // The same for the block that is lines first..end-1 of a longer text:
  // nested groups are read in place, never copied.
  void LoadRange(const clsConfig& lines, int first, int end);
  virtual const char* TypeName() const = 0;
  // Whether LoadKey of this kind reads key; the checked reader refuses any
  // other key it does not know.
  virtual bool ReadsKey(const clsString& key) const;

  // Font face (when FontName is set), size (when FontSize is not 0) and
  // colour of the canvas font.
  void ApplyFont(vcl::TCanvas* canvas) const;
  // Moves the top-left corner to (x, y). width 0 keeps the width, a negative
  // width keeps the right edge, a positive one sets it; height likewise.
  void SetPosition(int x, int y, int width, int height);
  // Draws the outgoing links: a line from this box's edge to the target's,
  // a square at the source end and a circle at the target end. Coordinates
  // are snapped by the diagram.
  void DrawLinks(vcl::TCanvas* canvas, const clsGraf* diagram) const;
  // The compute-state flag: a green flag above the box when computed, a red
  // one beside it when the compute failed.
  void DrawFlag(vcl::TCanvas* canvas) const;

  clsCollection<clsBox> Links{/*ownsItems=*/false};
  clsCollection<clsBox> LinkedBy{/*ownsItems=*/false};
  // Names of link targets read from text, each followed by ",".
  clsString PendingLinks;
  int State = bsNeverComputed;
  bool Locked = false;
  clsGraf* Owner = nullptr;
  int LinkSize = 3;
  vcl::TColor LinkLineColor = vcl::clBlue;
  vcl::TColor LinkSrcColor = vcl::clRed;
  vcl::TColor LinkDstColor = vcl::clBlue;
  int ShadowWidth = 3;
  clsString Name;
  clsString Text;
  clsStrings Script;
  // Key = variable name, item = value; names may repeat.
  clsStrings Variables;
  vcl::TColor FontColor = vcl::clBlack;
  clsString FontName;
  int FontSize = 10;
  vcl::TColor FillColor = vcl::clAqua;
  vcl::TColor ShadowColor = vcl::clGray;
  vcl::TRect Frame{0, 0, 1, 1};

 private:
  // The walk that last reached this box (see Compute).
  unsigned walk_ = 0;
};

// A framed, filled text area.
class clsBoxRectangle : public clsBox {
 public:
  using clsBox::clsBox;
  void Draw(vcl::TCanvas* canvas, bool selected, bool showName, bool showText, bool drawFlags) override;
  const char* TypeName() const override { return "clsBoxRectangle"; }
};

// A straight line from (Left, Top) to (Right, Bottom).
class clsBoxLine : public clsBox {
 public:
  using clsBox::clsBox;
  void Draw(vcl::TCanvas* canvas, bool selected, bool showName, bool showText, bool drawFlags) override;
  // Inside the line's bounding range and less than 5 units from the line;
  // horizontal and vertical lines exclude their end point.
  bool HitTest(int x, int y) const override;
  const char* TypeName() const override { return "clsBoxLine"; }
};

// A rectangle holding a nested diagram, which it owns.
class clsBoxGroup : public clsBoxRectangle {
 public:
  explicit clsBoxGroup(clsGraf* owner);
  ~clsBoxGroup() override;
  // Reads "Graf": the nested diagram's block on the lines that follow.
  bool LoadKey(const clsConfig& lines, const clsString& key, int& index, const clsString& value) override;
  void Save(clsConfig& lines) const override;
  bool ReadsKey(const clsString& key) const override;
  const char* TypeName() const override { return "clsBoxGroup"; }

  clsGraf* Graf = nullptr;
};

// A rectangle with a picture file stretched over it, read on every paint.
class clsBoxPicture : public clsBoxRectangle {
 public:
  using clsBoxRectangle::clsBoxRectangle;
  // The rectangle, then the picture; a file that cannot be read leaves the
  // rectangle alone.
  void Draw(vcl::TCanvas* canvas, bool selected, bool showName, bool showText, bool drawFlags) override;
  const char* TypeName() const override { return "clsBoxPicture"; }

  // Set by the embedding program; not part of the text form.
  clsString PictureFile;
};

// Links source to target (and target back to source) unless a link of the
// same target name exists already. Nothing for a null target.
void AddLink(clsBox* source, clsBox* target);
// Links box to every box of diagram named in its PendingLinks; names that
// match no box are skipped. PendingLinks stays.
void ResolveLinks(clsBox* box, const clsGraf* diagram);
// ResolveLinks for every box of diagram in list order, with the same
// result, but finding names through one index of the diagram rather than a
// scan of it per link: a diagram of many thousand boxes loads in time
// proportional to its size.
void ResolveAllLinks(clsGraf* diagram);
// Removes every entry of box's Links that refers to removed.
void RemoveLinksTo(clsBox* box, const clsBox* removed);

// A creator of one kind of box.
struct clsBoxFunction {
  clsBox* (*Create)(clsGraf* owner) = nullptr;
};

// The registry of kinds by type name; lives for the whole program.
clsCollection<clsBoxFunction>& BoxFunctions();
// Registers a creator; a name registered already keeps its first creator.
void RegisterBoxFunction(const clsString& typeName, clsBox* (*create)(clsGraf* owner));
// A new box of that kind owned by nobody yet (the caller adds it to the
// diagram), or null when the kind is not registered or its creator fails.
clsBox* CreateBoxByType(clsGraf* diagram, const clsString& typeName);
// Registers the four kinds of this file.
void RegisterBoxTypes();

}  // namespace qarngrafica
