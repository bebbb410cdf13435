// clsXML: the copy and merge operations behind the directives "vk:merge",
// "vk:update", "vk:class" and "vk:null".
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/xml.h"
#include "QarnBase/xml_text.h"

namespace qarnbase {

namespace {

// Equal for texts SameText finds equal: the length, then the bytes with
// letters folded, up to the first NUL (the comparison stops there).
std::string FoldedKey(const clsString& text) {
  const int n = text.Length();
  std::string folded(reinterpret_cast<const char*>(&n), sizeof n);
  const char* d = text.c_str();
  for (int i = 0; i < n && d[i] != 0; ++i) folded.push_back(static_cast<char>(AsciiFold(d[i])));
  return folded;
}

}  // namespace

clsXML::clsAttributeFinder::clsAttributeFinder(clsXML& node, const clsString& attribute,
                                               const clsString& name)
    : node_(node), attribute_(attribute), name_(name) {
  // FindByAttribute asks each child's subtree in turn for its first node of
  // the value, and takes it when its name fits: a value's answer is the first
  // child whose first node of that value has the name.
  std::vector<clsXML*> pending;
  std::unordered_set<std::string> seen;
  for (int i = 0; i < node.children_.Count(); ++i) {
    clsXML* child = node.children_.GetItem(i);
    if (!child) continue;
    seen.clear();
    pending.push_back(child);
    while (!pending.empty()) {
      clsXML* at = pending.back();
      pending.pop_back();
      std::string key = FoldedKey(at->GetAttribute(attribute_));
      if (seen.insert(key).second && (name_.IsEmpty() || SameText(at->local_, name_)))
        first_.emplace(std::move(key), at);
      for (int k = at->children_.Count() - 1; k >= 0; --k)
        if (clsXML* below = at->children_.GetItem(k)) pending.push_back(below);
    }
  }
}

clsXML* clsXML::clsAttributeFinder::Find(const clsString& value, bool create) {
  if (SameText(node_.GetAttribute(attribute_), value)) return &node_;
  std::string key = FoldedKey(value);
  if (const auto hit = first_.find(key); hit != first_.end()) return hit->second;
  if (!create || name_.IsEmpty()) return nullptr;
  clsXML* child = node_.AddChild(name_);
  if (!child) return nullptr;
  child->SetAttribute(attribute_, value);
  first_.emplace(std::move(key), child);
  return child;
}

// The nodes of a merge target's subtree by their key value, so that each
// source child finds its match in one look-up instead of a walk of the whole
// subtree (a merge of n children into n nodes would be quadratic).
//
// A match must be what FindByAttribute gives: the first node in depth-first
// order. Each node is therefore filed under its path of child positions from
// the merge's root; paths compare as depth-first order does, and they stay
// valid while the merge runs, because it only appends children.
struct clsXML::MergeIndex {
  using Path = std::vector<int>;

  explicit MergeIndex(const clsString& k) : key(k) {}

  // Files node and its subtree; path is node's own.
  void AddSubtree(clsXML* node, Path& path) {
    nodes[FoldedKey(node->GetAttribute(key))].emplace(path, node);
    for (int i = 0; i < node->children_.Count(); ++i) {
      clsXML* child = node->children_.GetItem(i);
      if (!child) continue;
      path.push_back(i);
      AddSubtree(child, path);
      path.pop_back();
    }
  }

  // FindByAttribute(key, value) on within, whose path is at: within itself,
  // else the first filed node of its subtree. found receives the match's path.
  clsXML* Find(clsXML* within, const Path& at, const clsString& value, Path& found) const {
    if (SameText(within->GetAttribute(key), value)) {
      found = at;
      return within;
    }
    auto list = nodes.find(FoldedKey(value));
    if (list == nodes.end()) return nullptr;
    auto hit = list->second.upper_bound(at);
    if (hit == list->second.end() || hit->first.size() <= at.size() ||
        !std::equal(at.begin(), at.end(), hit->first.begin()))
      return nullptr;
    found = hit->first;
    return hit->second;
  }

  const clsString& key;
  std::unordered_map<std::string, std::map<Path, clsXML*>> nodes;
};

namespace {

// Nodes of a subtree, counted up to limit + 1, and the subtree's height.
int CountNodes(const clsXML& node, int limit, int& height) {
  int count = 1;
  int deepest = 0;
  for (int i = 0; i < node.ChildCount() && count <= limit; ++i) {
    const clsXML* child = node.GetChildAt(i);
    if (!child) continue;
    int h = 0;
    count += CountNodes(*child, limit - count, h);
    if (h > deepest) deepest = h;
  }
  height = deepest + 1;
  return count;
}

int DepthOf(const clsXML* node) {
  int depth = 0;
  for (; node; node = node->GetParent()) ++depth;
  return depth;
}

}  // namespace

clsXML::clsMergeClass::clsMergeClass(clsXML* n, const clsString& s) : node(n), spec(s) {
  int pos = 0;
  path = spec.GetToken(':', pos, false, false, '\'');
  if (pos >= 0) attribute = spec.GetToken('=', pos, false, false, '\'');
  if (pos >= 0) value = spec.Mid(pos);
}

clsXML* clsXML::AppendChildCopies(const clsXML& source) {
  // Counted first: source may be this very node.
  const int n = source.children_.Count();
  for (int i = 0; i < n; ++i) {
    const clsXML* child = source.children_.GetItem(i);
    if (!child) continue;
    clsXML* copy = Clone(*child, this);
    if (children_.Add(copy->local_, copy, false) < 0) delete copy;
  }
  return this;
}

clsXML* clsXML::MergeChildren(const clsXML& source, const clsString& key, bool appendAll) {
  // Merging a tree into itself, an ancestor or a descendant would change the
  // source while it is walked: merge from a snapshot instead.
  if (IsInside(&source) || source.IsInside(this)) {
    clsXML* snapshot = Clone(source, nullptr);
    MergeChildren(*snapshot, key, appendAll);
    delete snapshot;
    return this;
  }
  MergeIndex index(key);
  MergeIndex::Path path;
  index.AddSubtree(this, path);
  MergeIndexed(source, appendAll, index, path);
  return this;
}

void clsXML::MergeIndexed(const clsXML& source, bool appendAll, MergeIndex& index,
                          const std::vector<int>& at) {
  MergeIndex::Path found;
  for (int i = 0; i < source.children_.Count(); ++i) {
    const clsXML* child = source.children_.GetItem(i);
    if (!child) continue;
    clsXML* target = index.Find(this, at, child->GetAttribute(index.key), found);
    if (target) {
      // The target's key value stays as it was: an appended attribute of the
      // same name comes after the one that matched.
      target->attributes_.AddFrom(child->attributes_, appendAll);
      target->text_ = child->text_;
      const MergeIndex::Path targetPath = found;
      target->MergeIndexed(*child, appendAll, index, targetPath);
    } else {
      clsXML* copy = Clone(*child, this);
      const int position = children_.Add(copy->local_, copy, false);
      if (position < 0) {
        delete copy;
        continue;
      }
      // Later source children may match inside the copy.
      MergeIndex::Path path = at;
      path.push_back(position);
      index.AddSubtree(copy, path);
    }
  }
}

clsXML* clsXML::MergeFrom(const clsXML& source, const clsString& key) {
  if (IsInside(&source) || source.IsInside(this)) {
    clsXML* snapshot = Clone(source, nullptr);
    MergeFrom(*snapshot, key);
    delete snapshot;
    return this;
  }
  attributes_.AddFrom(source.attributes_, false);
  text_ = source.text_;
  return MergeChildren(source, key, false);
}

bool clsXML::ApplyClassMerges(clsPCollection<clsMergeClass>& list) {
  int budget = kMaxClassCopies;
  return ApplyClassMerges(list, budget);
}

bool clsXML::ApplyClassMerges(clsPCollection<clsMergeClass>& list, int& budget) {
  clsXML* root = GetRoot();
  for (int i = 0; i < list.Count(); ++i) {
    clsMergeClass* entry = list.GetItem(i);
    if (!entry || !entry->node) continue;
    clsXML* target = root->FindNode(entry->path, entry->attribute, entry->value);
    if (!target) continue;
    // Chained classes copy copies: bound the nodes and the depth they add.
    int height = 0;
    int count = CountNodes(*target, budget, height);
    if (count > budget || DepthOf(entry->node) + height > 2 * kMaxDepth) return false;
    budget -= count;
    entry->node->MergeFrom(*target, entry->attribute);
  }
  return true;
}

}  // namespace qarnbase
