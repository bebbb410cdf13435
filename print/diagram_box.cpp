// Diagram boxes: construction, positions, hit tests, links, the compute walk
// and the registry of kinds.
#include "print/diagram_box.h"

#include <cxxabi.h>

#include <cmath>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QarnBase/ascii.h"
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

namespace {

// A name as the link lists and the diagram compare it (letter case ignored,
// up to the first NUL byte), with a mark that keeps an empty name apart
// from one that starts with a NUL byte: names that compare equal have
// equal keys.
std::string NameKey(const char* name, int length) {
  std::string key(1, length > 0 ? '+' : '-');
  for (int i = 0; i < length && name[i] != 0; ++i)
    key.push_back(static_cast<char>(qarnbase::AsciiFold(name[i])));
  return key;
}

std::string NameKey(const clsString& name) { return NameKey(name.Data(), name.Length()); }

// Adds box under name to a link list unless an entry of that name is there
// (as AddUnique does): by the list's own scan while it is short, through
// the keys of its names, kept in keys, once it is long.
void AddOnce(clsCollection<clsBox>& list, const clsString& name, clsBox* box,
             std::unordered_map<const void*, std::unordered_set<std::string>>& keys) {
  constexpr int kScanned = 16;
  if (list.Count() < kScanned) {
    list.AddUnique(name, box);
    return;
  }
  auto [names, first] = keys.try_emplace(&list);
  if (first)
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetItem(i)) names->second.insert(NameKey(list.GetKeyText(i)));
  if (names->second.insert(NameKey(name)).second) list.Add(name, box);
}

}  // namespace

void ResolveAllLinks(clsGraf* diagram) {
  if (!diagram) return;
  std::unordered_map<std::string, clsBox*> byName;
  byName.reserve(static_cast<size_t>(diagram->Count()));
  for (int i = 0; i < diagram->Count(); ++i)
    if (clsBox* box = diagram->GetItem(i)) byName.emplace(NameKey(box->Name), box);
  std::unordered_map<const void*, std::unordered_set<std::string>> keys;
  for (int i = 0; i < diagram->Count(); ++i) {
    clsBox* box = diagram->GetItem(i);
    if (!box) continue;
    // The names between the commas, as ResolveLinks splits them.
    const char* text = box->PendingLinks.Data();
    const int length = box->PendingLinks.Length();
    for (int from = 0; from < length;) {
      int end = from;
      while (end < length && text[end] != ',') ++end;
      if (end > from) {
        const auto found = byName.find(NameKey(text + from, end - from));
        if (found != byName.end()) {
          clsBox* target = found->second;
          AddOnce(box->Links, target->Name, target, keys);
          AddOnce(target->LinkedBy, box->Name, box, keys);
        }
      }
      from = end + 1;
    }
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
  // Gathered in one buffer: a cycle may run through a whole large diagram.
  std::string text("Ciclo nel diagramma: ");
  size_t from = 0;
  while (from < walkPath.size() && walkPath[from] != again) ++from;
  for (size_t i = from; i < walkPath.size(); ++i)
    text.append(walkPath[i]->Name.Data(), walkPath[i]->Name.Length()).append(" -> ");
  text.append(again->Name.Data(), again->Name.Length());
  clsString result;
  result.Assign(static_cast<int>(text.size()), text.data(), 0);
  return result;
}

}  // namespace

// The walk keeps its own stack rather than recursing: a chain of links is as
// long as the diagram, and a diagram of many thousand boxes would otherwise
// run out of the thread's stack.
bool clsBox::Compute(clsBox* caller, bool upstream, bool reset) {
  if (!caller) {
    ++currentWalk;
    walkPath.clear();
    if (Owner) Owner->ComputeError = clsString();
  }
  // One box being computed: where it was reached from, the next of its
  // links to follow, and whether those followed so far succeeded.
  struct tagStep {
    clsBox* box;
    clsBox* caller;
    int next;
    bool ok;
  };
  // Starts computing box, or gives the answer for a box this walk has
  // reached before: computed already, or still being computed further up
  // the path, which closes a cycle.
  auto enter = [](clsBox* box, bool& answer) {
    if (box->walk_ == currentWalk) {
      if (box->State == bsComputing) {
        if (box->Owner && box->Owner->ComputeError.Length() == 0) box->Owner->ComputeError = CycleText(box);
        answer = false;
      } else {
        answer = box->State == bsComputed;
      }
      return false;
    }
    box->walk_ = currentWalk;
    box->State = bsComputing;
    walkPath.push_back(box);
    return true;
  };
  bool result = false;
  if (!enter(this, result)) return result;
  std::vector<tagStep> steps{{this, caller, 0, true}};
  while (!steps.empty()) {
    tagStep& step = steps.back();
    const clsCollection<clsBox>& next = upstream ? step.box->LinkedBy : step.box->Links;
    if (step.ok && step.next < next.Count()) {
      clsBox* box = next.GetItem(step.next++);
      bool answer = true;
      if (!box) continue;
      if (enter(box, answer))
        steps.push_back({box, step.box, 0, true});
      else
        step.ok = answer;
      continue;
    }
    clsBox* box = step.box;
    if (reset) {
      box->OnReset();
      result = step.ok;
    } else {
      result = step.ok && box->OnCompute(step.caller, upstream);
    }
    walkPath.pop_back();
    box->State = result ? bsComputed : bsFailed;
    steps.pop_back();
    if (!steps.empty()) steps.back().ok = result;
  }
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
