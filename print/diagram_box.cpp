// Diagram boxes: construction, positions, hit tests, links, the compute walk
// and the registry of kinds.
#include "print/diagram_box.h"

#include <cxxabi.h>

#include <cmath>
#include <new>
#include <vector>

#include "QarnBase/variant.h"
#include "print/box_diagram.h"

namespace qarngrafica {

clsBox::clsBox(clsGraf* owner) : Owner(owner) {}

clsBox::~clsBox() = default;

bool clsBox::LoadKey(const clsConfig&, const clsString&, int&, const clsString&) { return true; }

bool clsBox::OnCompute(clsBox*, bool) { return true; }

void clsBox::OnReset() {}

bool clsBox::ReadsKey(const clsString&) const { return false; }

bool clsBox::HitTest(int x, int y) const {
  return Frame.Left <= x && x < Frame.Right && Frame.Top <= y && y < Frame.Bottom;
}

void clsBox::SetPosition(int x, int y, int width, int height) {
  const int oldWidth = Frame.Right - Frame.Left;
  const int oldHeight = Frame.Bottom - Frame.Top;
  Frame.Left = x;
  Frame.Top = y;
  if (width == 0)
    Frame.Right = x + oldWidth;
  else if (width > 0)
    Frame.Right = x + width;
  if (height == 0)
    Frame.Bottom = y + oldHeight;
  else if (height > 0)
    Frame.Bottom = y + height;
}

bool clsBoxLine::HitTest(int x, int y) const {
  const int l = Frame.Left, t = Frame.Top, r = Frame.Right, b = Frame.Bottom;
  if ((x < l && x < r) || (x > l && x > r) || (y < t && y < b) || (y > t && y > b)) return false;
  if (l == r) return x == l && t <= y && y < b;
  if (t == b) return y == t && l <= x && x < r;
  const double m = double(b - t) / double(r - l);
  const double q = t - l * m;
  const double dx = x - (y - q) / m;
  const double dy = (q + x * m) - y;
  const double h = std::sqrt(dx * dx + dy * dy);
  if (h == 0) return true;
  // The triangle's area twice over its hypotenuse: the distance to the line.
  return std::fabs(dx * dy * 0.5) * 2 / h < 5;
}

clsBoxGroup::clsBoxGroup(clsGraf* owner) : clsBoxRectangle(owner), Graf(new clsGraf(this)) {}

clsBoxGroup::~clsBoxGroup() { delete Graf; }

bool clsBoxGroup::ReadsKey(const clsString& key) const { return key.Compare("Graf") == 0; }

// ---- Links ----

void AddLink(clsBox* source, clsBox* target) {
  if (!source || !target) return;
  source->Links.AddUnique(target->Name, target);
  target->LinkedBy.AddUnique(source->Name, source);
}

void ResolveLinks(clsBox* box, const clsGraf* diagram) {
  if (!box || !diagram) return;
  qarnbase::clsCStrings names;
  names.SetText(box->PendingLinks, ',');
  for (int i = 0; i < names.Count(); ++i) {
    const clsString* name = names.GetItem(i);
    if (!name || name->Length() == 0) continue;
    if (clsBox* found = diagram->FindBox(*name)) AddLink(box, found);
  }
}

void RemoveLinksTo(clsBox* box, const clsBox* removed) {
  if (!box) return;
  for (int i = box->Links.Count() - 1; i >= 0; --i)
    if (box->Links.GetItem(i) == removed) box->Links.RemoveAt(i, /*shift=*/true, /*detach=*/true, false);
}

// ---- The compute walk ----

namespace {

// The walk under way: its number, and the boxes being computed from the
// start box down to the one computing now (to name a cycle).
unsigned currentWalk = 1;
std::vector<clsBox*> walkPath;

clsString CycleText(const clsBox* again) {
  clsString text("Ciclo nel diagramma: ");
  size_t from = 0;
  while (from < walkPath.size() && walkPath[from] != again) ++from;
  for (size_t i = from; i < walkPath.size(); ++i) text.Append(walkPath[i]->Name).Append(" -> ");
  return text.Append(again->Name);
}

}  // namespace

bool clsBox::Compute(clsBox* caller, bool upstream, bool reset) {
  if (!caller) {
    ++currentWalk;
    walkPath.clear();
    if (Owner) Owner->ComputeError = clsString();
  }
  if (walk_ == currentWalk) {
    // Reached again in this walk: computed already, or still being computed
    // further up the path, which closes a cycle.
    if (State != bsComputing) return State == bsComputed;
    if (Owner && Owner->ComputeError.Length() == 0) Owner->ComputeError = CycleText(this);
    return false;
  }
  walk_ = currentWalk;
  State = bsComputing;
  walkPath.push_back(this);
  bool ok = true;
  const clsCollection<clsBox>& next = upstream ? LinkedBy : Links;
  for (int i = 0; i < next.Count() && ok; ++i)
    if (clsBox* box = next.GetItem(i)) ok = box->Compute(this, upstream, reset);
  bool result;
  if (reset) {
    OnReset();
    result = ok;
  } else {
    result = ok && OnCompute(caller, upstream);
  }
  walkPath.pop_back();
  State = result ? bsComputed : bsFailed;
  return result;
}

// ---- The registry of kinds ----

clsCollection<clsBoxFunction>& BoxFunctions() {
  static clsCollection<clsBoxFunction> functions;
  return functions;
}

void RegisterBoxFunction(const clsString& typeName, clsBox* (*create)(clsGraf* owner)) {
  if (BoxFunctions().FindIndex(qarnbase::clsVariantString(typeName)) >= 0) return;
  auto* entry = new clsBoxFunction;
  entry->Create = create;
  BoxFunctions().Add(typeName, entry);
}

clsBox* CreateBoxByType(clsGraf* diagram, const clsString& typeName) {
  const clsBoxFunction* entry = BoxFunctions().Find(qarnbase::clsVariantString(typeName));
  if (!entry || !entry->Create) return nullptr;
  try {
    return entry->Create(diagram);
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    return nullptr;
  }
}

namespace {
template <class Kind>
clsBox* CreateKind(clsGraf* owner) {
  return new Kind(owner);
}
}  // namespace

void RegisterBoxTypes() {
  RegisterBoxFunction("clsBoxRectangle", &CreateKind<clsBoxRectangle>);
  RegisterBoxFunction("clsBoxGroup", &CreateKind<clsBoxGroup>);
  RegisterBoxFunction("clsBoxLine", &CreateKind<clsBoxLine>);
  RegisterBoxFunction("clsBoxPicture", &CreateKind<clsBoxPicture>);
}

}  // namespace qarngrafica
