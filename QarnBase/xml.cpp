// clsXML: nodes, lookups, copies and the writer.
#include "QarnBase/xml.h"
#include "QarnBase/xml_text.h"

#include <cstring>
#include <vector>

#include "QarnBase/exception.h"

namespace qarnbase {

namespace {

// Appends a C string (Append with -1 only works on an empty string).
void Put(clsString& out, const char* text) { out.Append(text, int(std::strlen(text))); }

// Appends a local name as the writer puts it into a tag: escaped, then every
// "--" turned into "==" so that no name can end a comment.
void AppendTagName(clsString& out, const clsString& name) {
  // Looks for a pair first, so a name without one skips the extra escaped copy and goes straight
  // to AppendEscaped. "a--b" is written as "a==b", while the single hyphen in "a-b" stays.
  const int n = name.Length();
  const char* d = name.c_str();
  for (int i = 0; i + 1 < n; ++i) {
    if (d[i] == '-' && d[i + 1] == '-') {
      out.Append(name.XmlEscape(/*enclose=*/false, /*numericReferences=*/false)
                     .Replace("--", "==", /*firstOnly=*/false, /*matchCase=*/true, /*wordStart=*/false));
      return;
    }
  }
  AppendEscaped(out, name);
}

// The first attribute of that name (letter case ignored); null when absent.
const clsString* FindAttribute(const clsStrings& attributes, const clsString& name) {
  // Returns a pointer so that a caller can tell a missing attribute from one whose value is empty.
  return attributes.clsCollection<clsString>::Find(name.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

clsXML::clsXML(int kind, clsXML* parent, const clsString& name)
    : parent_(parent),
      kind_(kind),
      children_(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/false, 0) {
  if (kind < xkDocument || kind > xkCData) throw clsException("invalid xml type");
  const CheckOnExit checked(*this);
  SetName(name);
}

// Looks at this node, its direct children and its chain of parents, not at the whole subtree.
// Empty child slots are allowed. The body drops out when kChecksOn is false.
void clsXML::CheckInvariants() const {
  if constexpr (kChecksOn) {
    QARN_DCHECK(kind_ >= xkDocument && kind_ <= xkCData);
    for (int i = 0; i < children_.Count(); ++i) {
      const clsXML* child = children_.GetItem(i);
      QARN_DCHECK(!child || child->parent_ == this);
    }
    // Two cursors up the parent chain, one twice as fast, meet only on a cycle.
    const clsXML* slow = this;
    const clsXML* fast = this;
    while (fast && fast->parent_) {
      slow = slow->parent_;
      fast = fast->parent_->parent_;
      QARN_DCHECK(slow != fast);
      // Ends the loop on a cycle even when QARN_DCHECK returns.
      if (slow == fast) break;
    }
  }
}

// Empties the node but keeps its kind and its place under its parent.
void clsXML::Clear() {
  const CheckOnExit checked(*this);
  prefix_.Clear(/*release=*/true);
  local_.Clear(/*release=*/true);
  text_.Clear(/*release=*/true);
  attributes_.Clear(true);
  // The subtree goes without recursion, however deep it is: each node is
  // taken off its parent, its children queued, and it is deleted childless.
  std::vector<clsXML*> doomed;
  const auto take = [&doomed](clsXML& node) {
    for (int i = 0; i < node.children_.Count(); ++i)
      if (clsXML* child = node.children_.GetItem(i)) doomed.push_back(child);
    // Detaching matters because children_ owns its items: the queued nodes are deleted from
    // doomed, and would otherwise be deleted here as well.
    node.children_.RemoveFrom(0, /*shift=*/false, /*detach=*/true, /*fillFromEnd=*/false);
  };
  take(*this);
  while (!doomed.empty()) {
    clsXML* node = doomed.back();
    doomed.pop_back();
    take(*node);
    // The parent was deleted before its queued children, so this pointer is stale by now and must
    // be gone before the destructor runs.
    node->parent_ = nullptr;
    delete node;
  }
}

// ---------------------------------------------------------------------------
// Names, attributes, text

void clsXML::SetName(const clsString& name) {
  const CheckOnExit checked(*this);
  // The first colon splits the name: "a:b:c" gives the prefix "a" and the local name "b:c". A
  // colon at position 0 counts too and gives an empty prefix.
  int colon = name.Find(':', 0);
  if (colon >= 0) {
    prefix_ = name.Left(colon);
    local_ = name.Mid(colon + 1);
  } else {
    local_ = name;
  }
}

clsString clsXML::GetName(bool withPrefix) const {
  if (withPrefix && !prefix_.IsEmpty()) return prefix_ + ":" + local_;
  return local_;
}

// Inheritance reaches one level, to the direct parent and no further. An attribute present here
// with an empty value still hides the parent's. A missing attribute reads as the empty text.
clsString clsXML::GetAttribute(const clsString& name, bool inherited) const {
  const clsString* value = FindAttribute(attributes_, name);
  if (value) return *value;
  if (inherited && parent_) {
    value = FindAttribute(parent_->attributes_, name);
    if (value) return *value;
  }
  return clsString();
}

clsXML* clsXML::SetAttribute(const clsString& name, const clsString& value) {
  const CheckOnExit checked(*this);
  if (!name.IsEmpty()) attributes_.AddValue(name, value, /*set=*/true, /*unique=*/false);
  return this;
}

clsXML* clsXML::SetText(const clsString& text) {
  const CheckOnExit checked(*this);
  text_ = text;
  return this;
}

int clsXML::ChildCount() const { return children_.Count(); }

clsXML* clsXML::GetChildAt(int index) const { return children_.GetItem(index); }

// ---------------------------------------------------------------------------
// Children

clsXML* clsXML::AddNode(int kind, const clsString& name) {
  const CheckOnExit checked(*this);
  if (name.IsEmpty()) return nullptr;
  clsXML* child = new clsXML(kind, this, name);
  // The key is the name as given, prefix included, although the node stores the two parts apart.
  // Searches through children_.Find go by this key, whereas GetChild compares the local name.
  if (children_.Add(name, child, /*notOwned=*/false) < 0) {
    // A refused child belongs to no collection, so it has to be deleted here.
    delete child;
    return nullptr;
  }
  return child;
}

clsXML* clsXML::AddValue(const clsString& name, const clsString& text) {
  clsXML* child = AddNode(xkText, name);
  if (child) child->SetText(text);
  return child;
}

// Builds a subtree from a text such as "a(b,c)": '(' adds a below this node and steps into it, ','
// adds b, and ')' adds c and steps back up, so a balanced text returns this node. A ')' too many
// at the root leaves no current node, which ends the loop and returns null.
clsXML* clsXML::AddTree(const clsString& spec) {
  const CheckOnExit checked(*this);
  clsXML* current = this;
  clsString pending;
  for (int i = 0; i < spec.Length() && current; ++i) {
    char c = spec[i];
    if (c == '(') {
      current = current->AddChild(pending);
      pending.Clear();
    } else if (c == ',') {
      current->AddChild(pending);
      pending.Clear();
    } else if (c == ')') {
      current->AddChild(pending);
      current = current->parent_;
      pending.Clear();
    } else {
      pending.Append(c);
    }
  }
  return current;
}

// Takes the first child in order whose local name matches, whatever its prefix. With create, a
// child is added when none matched.
clsXML* clsXML::GetChild(const clsString& name, bool create) {
  for (int i = 0; i < children_.Count(); ++i) {
    clsXML* child = children_.GetItem(i);
    if (child && SameText(child->local_, name)) return child;
  }
  return create ? AddChild(name) : nullptr;
}

clsString clsXML::GetChildText(const clsString& name) const {
  const clsXML* child = children_.Find(name.c_str());
  return child ? child->text_ : clsString();
}

clsXML* clsXML::GetRoot() {
  clsXML* node = this;
  while (node->parent_) node = node->parent_;
  return node;
}

// A node counts as inside itself. A null ancestor gives false, since the loop stops before n is
// null.
bool clsXML::IsInside(const clsXML* ancestor) const {
  for (const clsXML* n = this; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Paths and searches

clsXML* clsXML::FindNode(const clsString& path, const clsString& attribute, const clsString& value) {
  // Each step follows the one child that Find gives and never goes back to try a sibling. An empty
  // path means this node itself.
  clsXML* node = this;
  if (!path.IsEmpty()) {
    bool stepped = false;
    int pos = 0;
    while (pos >= 0 && node) {
      clsString piece = path.GetToken('/', pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
      // Empty pieces are skipped, so "/a//b" walks like "a/b".
      if (piece.IsEmpty()) continue;
      node = node->children_.Find(piece.c_str());
      stepped = true;
    }
    // A path made of slashes alone takes no step and finds nothing, unlike the empty path.
    if (!stepped || !node) return nullptr;
  }
  if (attribute.IsEmpty()) return node;
  return node->FindByAttribute(attribute, value, clsString(), /*create=*/false);
}

// The default stands in for a missing node; a node that exists with empty text gives the empty
// text.
clsString clsXML::GetValue(const clsString& path, const clsString& defaultText) {
  clsXML* node = FindNode(path);
  return node ? node->text_ : defaultText;
}

clsXML* clsXML::SetValue(const clsString& path, const clsString& text) {
  const CheckOnExit checked(*this);
  clsXML* node = FindNode(path);
  if (node) {
    node->SetText(text);
    return node;
  }
  return AddValue(path, text);
}

// Searches depth first, this node before its children. The name is not tested on this node, but a
// hit from below must carry it unless it is empty.
clsXML* clsXML::FindByAttribute(const clsString& attribute, const clsString& value, const clsString& name,
                                bool create) {
  // A missing attribute reads as the empty text, so an empty value also matches a node without the
  // attribute.
  if (SameText(GetAttribute(attribute), value)) return this;
  for (int i = 0; i < children_.Count(); ++i) {
    clsXML* child = children_.GetItem(i);
    if (!child) continue;
    // Create is off for the descent so that a new node can come from the outermost call alone, as
    // a direct child of the node the search began at.
    clsXML* hit = child->FindByAttribute(attribute, value, clsString(), /*create=*/false);
    if (hit && (name.IsEmpty() || SameText(hit->local_, name))) return hit;
  }
  if (create && !name.IsEmpty()) {
    clsXML* child = AddChild(name);
    if (child) child->SetAttribute(attribute, value);
    return child;
  }
  return nullptr;
}

int clsXML::FindAll(const clsString& name, clsPCollection<clsXML>& found, tagStringCompare mode) {
  // The nodes belong to the tree. A collection that owns its items would delete them a second
  // time, so it is left unchanged.
  if (found.Owns()) return found.Count();
  if (local_.Match(name, mode)) found.Add(this);
  for (int i = 0; i < children_.Count(); ++i)
    if (clsXML* child = children_.GetItem(i)) child->FindAll(name, found, mode);
  // The count includes whatever the collection held before the call.
  return found.Count();
}

// Lists the text nodes of the subtree, parents before children. With the prefix "p.", a node x
// with id 7 and text t gives "p.x:7=t" for the attribute list "id".
int clsXML::ListValues(const clsString& prefix, const clsCStrings& attributeNames, clsCStrings& lines) {
  if (kind_ == xkText) {
    clsString line = prefix + local_;
    for (int i = 0; i < attributeNames.Count(); ++i) {
      const clsString* a = attributeNames.GetItem(i);
      // The colon is written even when the attribute is missing, so the fields keep their
      // positions: "p.x:=t".
      line.Append(':');
      if (a) line.Append(GetAttribute(*a));
    }
    line.Append('=');
    line.Append(text_);
    lines.Add(new clsString(line));
  }
  for (int i = 0; i < children_.Count(); ++i)
    if (clsXML* child = children_.GetItem(i)) child->ListValues(prefix, attributeNames, lines);
  return lines.Count();
}

// ---------------------------------------------------------------------------
// Writing

clsString clsXML::GetXML(const clsString& indent, bool compact) const {
  clsString out;
  // A working copy, because WriteLines adds and removes tabs on it while it descends.
  clsString ind = compact ? clsString() : indent;
  WriteLines(out, ind, compact);
  return out;
}

void clsXML::WriteLines(clsString& out, clsString& indent, bool compact) const {
  // Indexed by the node kind, so the entries must stay in the order of the kind values, with the
  // document at 0.
  static const char* const kOpeners[] = {"", "<", "<", "<", "<?", "<!--", "<![CDATA["};
  const char* eol = compact ? "" : "\r\n";
  const bool hasChildren = children_.Count() > 0;
  // Text set on an element by SetText or a merge is written as well: such an
  // element is written like an element with text.
  int kind = kind_;
  if ((kind == xkElement || kind == xkEmpty) && !text_.IsEmpty()) kind = xkText;

  if (kind >= xkElement && kind <= xkCData) {
    out.Append(indent);
    Put(out, kOpeners[kind]);
    AppendTagName(out, local_);
    for (int i = 0; i < attributes_.Count(); ++i) {
      const clsString* value = attributes_.GetItem(i);
      if (!value) continue;
      out.Append(' ');
      // The key as GetKeyText gives it, without its copy for a text key.
      const clsVariant* key = attributes_.GetKey(i);
      if (const auto* text = dynamic_cast<const clsVariantString*>(key))
        out.Append(text->Value());
      else if (key)
        out.Append(key->AsString());
      out.Append("=\"", 2);
      AppendEscaped(out, *value);
      out.Append('"');
    }
    switch (kind) {
      case xkElement:
        // Without children the element is closed at once; the second switch tests the same flag,
        // so it writes no end tag for it.
        Put(out, hasChildren ? ">" : " />");
        Put(out, eol);
        break;
      case xkEmpty:
        out.Append("/>", 2);
        Put(out, eol);
        break;
      case xkText:
        // No line end follows, as it would become part of the text.
        out.Append('>');
        AppendEscaped(out, text_);
        break;
      case xkProcessing:
        out.Append("?>", 2);
        Put(out, eol);
        break;
      // Comment and CDATA text is written unescaped, because XML does not expand entities inside
      // them.
      default: out.Append(text_); break;
    }
  }

  if (hasChildren) {
    // A document writes no tag of its own, so its children stay at the caller's indent.
    const bool nested = kind != xkDocument && !compact;
    if (nested) indent.Append('\t');
    for (int i = 0; i < children_.Count(); ++i)
      if (const clsXML* child = children_.GetItem(i)) child->WriteLines(out, indent, compact);
    // All levels share one indent string, so it must leave as it came: the next sibling and the
    // end tag below rely on it.
    if (nested) indent.CutRight(1);
  }

  switch (kind) {
    case xkElement:
      if (hasChildren) {
        out.Append(indent);
        out.Append("</", 2);
        AppendEscaped(out, local_);
        out.Append('>');
        Put(out, eol);
      }
      break;
    case xkText:
      // No indent here, since the end tag directly follows the text or the last child.
      out.Append("</", 2);
      AppendEscaped(out, local_);
      out.Append('>');
      Put(out, eol);
      break;
    case xkComment:
      out.Append("-->", 3);
      Put(out, eol);
      break;
    case xkCData:
      out.Append("]]>", 3);
      Put(out, eol);
      break;
    default: break;
  }
}

// Copies the subtree recursively. The copy knows its parent but is not added to the parent's
// children; that is left to the caller, as the loop below does for each nested copy.
clsXML* clsXML::Clone(const clsXML& source, clsXML* parent) {
  // Built with an empty name and filled part by part, because a joined name would be split again
  // at its first colon.
  clsXML* copy = new clsXML(source.kind_, parent, clsString());
  copy->prefix_ = source.prefix_;
  copy->local_ = source.local_;
  copy->attributes_.AddFrom(source.attributes_, /*addAll=*/true);
  copy->text_ = source.text_;
  for (int i = 0; i < source.children_.Count(); ++i) {
    const clsXML* child = source.children_.GetItem(i);
    if (!child) continue;
    clsXML* c = Clone(*child, copy);
    copy->children_.Add(c->local_, c, /*notOwned=*/false);
  }
  return copy;
}

// ---------------------------------------------------------------------------
// Files

bool clsXML::SaveToFile(const clsString& path, bool overwrite) {
  // Writes the indented form with CRLF line ends, starting without indent. No XML declaration is
  // added beyond the nodes the tree holds.
  return GetXML(clsString(), /*compact=*/false).SaveToFile(path, overwrite);
}

}  // namespace qarnbase
