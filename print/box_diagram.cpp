// The box diagram: its list of boxes, the grid and snapping, painting, hit
// search, removal and the compute entry point.
#include "print/box_diagram.h"

#include <cxxabi.h>

#include <algorithm>

#include "QarnBase/variant.h"
#include "framework/utilitiesgrafiche.h"

namespace qarngrafica {

using namespace vcl;

clsGraf::clsGraf(clsBoxGroup* owner) : clsCollection<clsBox>(/*ownsItems=*/true), Owner(owner) {}

clsGraf::~clsGraf() { Clear(); }

void clsGraf::Clear() {
  // Dropped before the boxes are deleted, so Selected never points at a deleted box.
  Selected = nullptr;
  clsCollection<clsBox>::Clear(/*deleteNodes=*/true);
}

void clsGraf::Add(const clsString& name, clsBox* box) { clsCollection<clsBox>::Add(name, box); }

clsBox* clsGraf::GetBox(int index) const { return GetItem(index); }

clsBox* clsGraf::GetBox(const clsString& name) const { return Find(qarnbase::clsVariantString(name)); }

void clsGraf::SetPage(int width, int height, int columns, int rows) {
  PageWidth = width;
  PageHeight = height;
  // A width of 2100 without a column count gives 210 columns; a width below 10 gives 0, which
  // SnapX treats as no grid.
  Columns = columns > 0 ? columns : width / 10;
  Rows = rows > 0 ? rows : height / 10;
}

namespace {
// a * b / c in 32-bit arithmetic as the grid has always computed it, but
// without the fault of a zero divisor (0) or of INT_MIN / -1.
int MulDivTruncated(int a, int b, int c) {
  if (c == 0) return 0;
  // The product is made in unsigned arithmetic, where overflow is defined, and then wraps to 32
  // bits: 50000 * 50000 becomes -1794967296. The division runs in 64 bits, so INT_MIN / -1 does
  // not fault.
  const long long v =
      static_cast<long long>(static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)));
  return static_cast<int>(v / c);
}
}  // namespace

int clsGraf::X2Chars(int x) const { return MulDivTruncated(x, Columns, PageWidth); }
int clsGraf::Y2Chars(int y) const { return MulDivTruncated(y, Rows, PageHeight); }
// The + 1 makes up for the truncated division. With 2100 units and 97 columns, cell 9 starts at
// 194 + 1 = 195, which X2Chars maps back to 9, while 194 would still fall in cell 8.
int clsGraf::Chars2X(int c) const { return MulDivTruncated(c, PageWidth, Columns) + 1; }
int clsGraf::Chars2Y(int r) const { return MulDivTruncated(r, PageHeight, Rows) + 1; }

// With the default page, 215 lies in cell 9 and becomes 195; snapping 195 again leaves it there.
int clsGraf::SnapX(int x) const {
  return Columns != 0 && PageWidth != 0 && GridAlignTo ? Chars2X(X2Chars(x)) : x;
}

int clsGraf::SnapY(int y) const {
  return Rows != 0 && PageHeight != 0 && GridAlignTo ? Chars2Y(Y2Chars(y)) : y;
}

void clsGraf::DrawOn(TCanvas* canvas, bool fill, bool showName, bool showText, bool drawFlags) const {
  if (!canvas) return;
  try {
    canvas->Brush()->SetColor(clWhite);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->SetTextTransparent();
    if (fill) canvas->FillRect(TRect(0, 0, PageWidth, PageHeight));
    if (GridShow) DrawGrid(canvas, PageWidth, PageHeight, Columns, Rows, GridColor);
    canvas->Pen()->SetColor(clBlack);
    canvas->Pen()->SetStyle(psSolid);
    for (int i = 0; i < Count(); ++i)
      if (clsBox* box = GetItem(i)) box->Draw(canvas, box == Selected, showName, showText, drawFlags);
    canvas->Pen()->SetColor(clBlue);
    // A second pass, so that no box painted later covers a link.
    for (int i = 0; i < Count(); ++i)
      if (clsBox* box = GetItem(i)) box->DrawLinks(canvas, this);
    canvas->Pen()->SetColor(clBlack);
  } catch (const abi::__forced_unwind&) {
    // The unwinding of a cancelled thread must go on; the C library ends the process when it is
    // swallowed.
    throw;
  } catch (...) {
    // What was painted stays; a diagram never takes its window down.
  }
}

clsBox* clsGraf::FindBoxAt(int x, int y) const {
  // Runs backwards because later boxes are painted over earlier ones, so the box seen on top is
  // the one found.
  for (int i = Count() - 1; i >= 0; --i) {
    clsBox* box = GetItem(i);
    if (!box || (box->Locked && !UnlockAll)) continue;
    if (box->HitTest(x, y)) return box;
  }
  return nullptr;
}

void clsGraf::RemoveBox(const clsString& name) {
  clsBox* removed = GetBox(name);
  if (!removed) return;
  // Links are cut on both sides before the box is deleted, as other boxes hold plain pointers to
  // it in Links and LinkedBy.
  for (int i = 0; i < Count(); ++i) RemoveLinksTo(GetItem(i), removed);
  for (int i = 0; i < removed->Links.Count(); ++i) {
    clsBox* target = removed->Links.GetItem(i);
    if (!target) continue;
    // Goes down from the end because each removal shifts the later entries; the ones still to be
    // visited keep their index, and repeated entries are all removed.
    for (int j = target->LinkedBy.Count() - 1; j >= 0; --j)
      if (target->LinkedBy.GetItem(j) == removed)
        target->LinkedBy.RemoveAt(j, /*shift=*/true, /*detach=*/true, false);
  }
  if (Selected == removed) Selected = nullptr;
  // Not detached, so the list, which owns its boxes, deletes this one; removed must not be used
  // afterwards.
  RemoveAt(IndexOf(removed), /*shift=*/true, /*detach=*/false, false);
}

int clsGraf::GetExtentRight() const {
  // Starting from 0 means that frames lying wholly at negative coordinates give 0 too.
  int extent = 0;
  for (int i = 0; i < Count(); ++i)
    if (const clsBox* box = GetItem(i)) extent = std::max(extent, box->Frame.Right);
  return extent;
}

int clsGraf::GetExtentBottom() const {
  int extent = 0;
  for (int i = 0; i < Count(); ++i)
    if (const clsBox* box = GetItem(i)) extent = std::max(extent, box->Frame.Bottom);
  return extent;
}

int clsGraf::GetNames(const clsString& typeName, qarnbase::clsCStrings& names) const {
  for (int i = 0; i < Count(); ++i)
    if (const clsBox* box = GetItem(i); box && typeName.Compare(box->TypeName()) == 0)
      names.AddCopy(box->Name);
  // Counts the whole list, including names it held before the call.
  return names.Count();
}

int clsGraf::GetScripts(const clsString& typeName, clsCollection<clsStrings>& scripts) const {
  for (int i = 0; i < Count(); ++i)
    if (const clsBox* box = GetItem(i); box && typeName.Compare(box->TypeName()) == 0)
      scripts.Add(box->Name, new clsStrings(box->Script));
  return scripts.Count();
}

bool clsGraf::Compute(const clsString& name, bool upstream, bool reset) {
  // Cleared first, so a name that is not found returns false without the message of an earlier
  // run.
  ComputeError = clsString();
  clsBox* box = GetBox(name);
  return box && box->Compute(nullptr, upstream, reset);
}

}  // namespace qarngrafica
