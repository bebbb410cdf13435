// clsXML: the directives "vk:include", "vk:merge", "vk:update" and
// "vk:class", and the copy and merge operations they use.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "QarnBase/ascii.h"
#include "QarnBase/file.h"
#include "QarnBase/xml.h"
#include "QarnBase/xml_text.h"

namespace qarnbase {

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
    nodes[Folded(node->GetAttribute(key))].emplace(path, node);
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
    auto list = nodes.find(Folded(value));
    if (list == nodes.end()) return nullptr;
    auto hit = list->second.upper_bound(at);
    if (hit == list->second.end() || hit->first.size() <= at.size() ||
        !std::equal(at.begin(), at.end(), hit->first.begin()))
      return nullptr;
    found = hit->first;
    return hit->second;
  }

  // Equal for texts SameText finds equal: the length, then the bytes with
  // letters folded, up to the first NUL (the comparison stops there).
  static std::string Folded(const clsString& text) {
    const int n = text.Length();
    std::string folded(reinterpret_cast<const char*>(&n), sizeof n);
    const char* d = text.c_str();
    for (int i = 0; i < n && d[i] != 0; ++i) folded.push_back(static_cast<char>(AsciiFold(d[i])));
    return folded;
  }

  const clsString& key;
  std::unordered_map<std::string, std::map<Path, clsXML*>> nodes;
};

namespace {

// An included file must lie inside the including document's folder: an
// absolute name, a drive or scheme (':') and any ".." piece are refused, as
// is every include of a text that came without a folder.
bool IsSafeIncludeName(const clsString& folder, const clsString& name) {
  if (folder.IsEmpty() || name.IsEmpty()) return false;
  if (name[0] == '/' || name[0] == '\\' || name.Find(':', 0) >= 0) return false;
  int start = 0;
  for (int i = 0; i <= name.Length(); ++i) {
    if (i == name.Length() || name[i] == '/' || name[i] == '\\') {
      if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
      start = i + 1;
    }
  }
  return true;
}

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

void clsXML::ApplyDirective(const clsString& name, const clsString& value, ParseContext& ctx) {
  clsCStrings items;
  items.SetText(value, ',', false, 0);
  const bool isClass = SameText(name, "vk:class");
  const bool isInclude = SameText(name, "vk:include");
  for (int i = 0; i < items.Count(); ++i) {
    const clsString* item = items.GetItem(i);
    if (!item) continue;
    int pos = 0;
    clsString file = item->GetToken('|', pos, false, false, '\'');
    clsString options = pos >= 0 ? item->Mid(pos) : clsString();
    if (isClass) {
      ctx.pending.Add(new clsMergeClass(this, file));
      continue;
    }

    IncludeState& includes = *ctx.includes;
    if (includes.exceeded) return;
    if (!IsSafeIncludeName(ctx.folder, file)) continue;
    clsString path(file);
    path.PrependPath(ctx.folder);
    if (includes.chain.Count() >= kMaxIncludeDepth || includes.total >= kMaxIncludes) continue;
    bool cycle = false;
    for (int k = 0; k < includes.chain.Count() && !cycle; ++k) {
      const clsString* open = includes.chain.GetItem(k);
      cycle = open && open->Length() == path.Length() && open->Compare(path) == 0;
    }
    if (cycle) continue;
    ++includes.total;

    // Each include is read anew, so a small file named a thousand times
    // weighs a thousand times: the whole Parse has one allowance of bytes.
    const long long size = clsFile::GetSize(path);
    if (size > kMaxIncludeBytes - includes.bytes) {
      includes.exceeded = true;
      return;
    }
    clsString content;
    content.LoadFromFile(path);
    includes.bytes += content.Length();
    if (includes.bytes > kMaxIncludeBytes) {  // the file grew after it was measured
      includes.exceeded = true;
      return;
    }
    content.RemoveBOM();
    includes.chain.Add(new clsString(path));
    if (SameText(file.GetExtension(), "dfm")) {
      ImportDfmTable(content, options);
    } else {
      // The root element's content: what lies after the first '>' and before
      // the last '<'.
      content.CutThroughFirst('>');
      content.CutAtLast('<', true);
      if (isInclude) {
        ParseText(content, ctx.folder, ctx.includes, ctx.nesting);
      } else {
        clsXML temporary(xkDocument, nullptr, clsString());
        temporary.ParseText(content, ctx.folder, ctx.includes, ctx.nesting);
        MergeChildren(temporary, clsString("id"), !SameText(name, "vk:merge"));
      }
    }
    includes.chain.Delete(includes.chain.Count() - 1, true);
  }
}

// Turns the field definitions of one table component of a form file into
// "field" elements: "forms.dfm|table=Customers".
void clsXML::ImportDfmTable(const clsString& content, const clsString& options) {
  int pos = 0;
  clsString option = Trimmed(options.GetToken('=', pos, false, false, '\''));
  if (!SameText(option, "table") || pos < 0) return;
  const clsString header = clsString("object ") + options.Mid(pos) + ": TTable";

  enum { kSearching, kTable, kField } state = kSearching;
  int tableIndent = 0;
  clsStrings props;
  clsCStrings lines;
  lines.SetText(content, '\n', false, 0);
  for (int i = 0; i < lines.Count(); ++i) {
    const clsString* raw = lines.GetItem(i);
    if (!raw) continue;
    clsString line(*raw);
    line.TrimRight('\r');
    int indent = 0;
    while (indent < line.Length() && line[indent] == ' ') ++indent;
    clsString t = Trimmed(line);

    if (state == kSearching) {
      if (t.Length() == header.Length() && t.Compare(header) == 0) {
        state = kTable;
        tableIndent = indent;
      }
    } else if (state == kTable) {
      int p = 0;
      clsString word = t.GetToken(' ', p, false, false, '\'');
      if (!SameText(word, "object")) continue;
      if (indent <= tableIndent) return;
      props.Clear(true);
      int colon = t.Find(':', 0);
      clsString type = colon >= 0 ? Trimmed(t.Mid(colon + 1)) : clsString();
      type = type.Length() > 6 ? type.Mid(1, type.Length() - 6).Lower() : clsString();
      if (SameText(type, "autoinc")) type = "integer";
      if (SameText(type, "bcd")) type = "currency";
      props.AddValue(clsString("FieldType"), type, false, false);
      state = kField;
    } else {
      if (SameText(t, "end")) {
        const clsString* fieldKind = props.clsCollection<clsString>::Find("FieldKind");
        if (!fieldKind || SameText(*fieldKind, "fkData")) {
          clsXML* field = AddNode(xkEmpty, clsString("field"));
          if (field) {
            field->SetAttribute(clsString("id"), props.GetValue(clsString("FieldName")));
            field->SetAttribute(clsString("type"), props.GetValue(clsString("FieldType")));
          }
        }
        props.Clear(true);
        state = kTable;
        continue;
      }
      int p = 0;
      clsString propName = Trimmed(t.GetToken('=', p, false, false, '\''));
      clsString rest = p >= 0 ? t.Mid(p) : clsString();
      clsString propValue;
      if (SameText(propName, "FieldName")) {
        int q = 0;
        propValue = rest.Between('\'', '\'', q);
        if (propValue.Length() >= 2 && propValue[0] == 'I' && propValue[1] == 'd') propValue[0] = 'i';
      } else {
        propValue = Trimmed(rest);
      }
      props.AddValue(propName, propValue, false, false);
    }
  }
}

}  // namespace qarnbase
