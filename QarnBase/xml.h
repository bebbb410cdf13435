// clsXML: the library's element tree, at once a node and a document.
//
// Settings, configurations, command requests, styles and table exports travel
// as clsXML. The reader is a small tokenising reader of its own, not a
// conforming XML parser: it keeps the library's historic reading rules
// (whitespace collapses everywhere, single-quoted attribute values do not
// protect '<' and '>', a CDATA section becomes ordinary text), because stored
// files depend on them. The writer uses CR LF line ends and TAB indentation.
//
// Ownership: a node owns its attributes, its text and its children; deleting
// a node deletes its subtree. The parent pointer is not an ownership link.
// Node lists handed to callers (FindAll) never own their items.
//
// Not thread-safe: one thread at a time uses a tree; callers serialise.
//
// The reader also carries the directives "vk:include", "vk:merge",
// "vk:update", "vk:class" and "vk:null" (xml_read.cpp, with the merges of
// xml_merge.cpp), the JSON conversion (xml_read.cpp) and the textual form
// reader (dfm.cpp).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "QarnBase/collection.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"
#include "QarnBase/strings.h"

namespace qarnbase {

class clsJSON;
class clsXML;

// A list of nodes that does not own them (what FindAll fills).
class clsXMLCollection : public clsPCollection<clsXML> {
 public:
  clsXMLCollection() : clsPCollection<clsXML>(0) {}
};

class clsXML {
 public:
  // Node kinds.
  enum {
    xkDocument = 0,    // container without tags of its own
    xkElement = 1,     // start tag, children, end tag
    xkEmpty = 2,       // a tag read as "<name/>"
    xkText = 3,        // element with text, written on one line
    xkProcessing = 4,  // "<?name ...?>"
    xkComment = 5,     // "<!-- -->" or another "<!" declaration
    xkCData = 6,       // "<![CDATA[ ]]>"
  };

  // One pending "vk:class" directive: the element that carries it and the
  // item "path:attribute=value" it names, applied once the whole text is read.
  class clsMergeClass {
   public:
    clsMergeClass(clsXML* node, const clsString& spec);
    clsXML* node;  // not owned; null once the element was deleted
    clsString spec;
    clsString path;
    clsString attribute;
    clsString value;
  };

  // An empty node of a kind 0..6; the name goes through SetName. Any other
  // kind throws clsException("invalid xml type").
  explicit clsXML(int kind = xkDocument, clsXML* parent = nullptr, const clsString& name = clsString());
  // A document node that at once reads text with Parse(text, folder); the
  // result code is not kept. folder resolves the files named by includes.
  clsXML(const clsString& text, clsXML* parent, const clsString& folder);
  clsXML(const clsXML&) = delete;
  clsXML& operator=(const clsXML&) = delete;
  virtual ~clsXML();

  // Reads a whole file into this node (Parse with the file's folder). With
  // signedEnvelope the XML is first cut out of a signed container (possibly
  // base64-encoded, possibly in BER chunks). 0 for a missing or empty file or
  // an envelope whose XML cannot be located; otherwise the Parse result.
  virtual int LoadFromFile(const clsString& path, bool signedEnvelope = false);
  // GetXML("", false) written to the file: replaced with overwrite, appended
  // otherwise. No XML declaration is added. False when not written.
  virtual bool SaveToFile(const clsString& path, bool overwrite = true);
  // Reads a textual form description into elements after the existing
  // children (dfm.cpp). keepDataLines keeps the lines of "{" data values.
  // Returns -1; a file nested deeper than kMaxDepth, or naming an element
  // longer than kMaxDfmName, is refused: the number of the line (from 1)
  // where reading stopped, and nothing of the file is kept.
  virtual int LoadFromDfm(const clsString& path, bool keepDataLines = false);
  // JSON conversion (xml_read.cpp): the JSON tree becomes XML text that replaces
  // this node's children. Results are those of Parse.
  virtual int LoadFromJSONFile(const clsString& path);
  virtual int LoadFromJSON(const clsJSON& json);
  // A JSON text that fails half-way is converted as far as it was read.
  virtual int ParseJSON(const clsString& text);
  // Skips the "_object_" wrappers the JSON conversion makes, then FindNode(path).
  virtual clsXML* FindObject(const clsString& path);

  // Frees the texts, deletes all attributes and children. Kind and parent stay.
  void Clear();

  // What every operation leaves true: a kind of 0..6, every child's parent
  // this node, and a parent chain without cycles. The operations of this
  // file that change a node check it on their way out when QARN_DCHECK is on.
  void CheckInvariants() const;

  // ---- Names, attributes, text ----
  // With a ':' the prefix is the text before the first ':' and the local name
  // the rest; without one only the local name is set (the prefix stays).
  void SetName(const clsString& name);
  // The local name; with withPrefix and a prefix, "prefix:local".
  clsString GetName(bool withPrefix = false) const;
  // Value of the first attribute of that name (letter case ignored); when
  // absent and inherited, the parent's own attribute (one level only).
  clsString GetAttribute(const clsString& name, bool inherited = false) const;
  // Replaces the value of the attribute of that name, or adds it. An empty
  // name does nothing. Returns this.
  clsXML* SetAttribute(const clsString& name, const clsString& value);
  clsString GetText() const { return text_; }
  clsXML* SetText(const clsString& text);

  int GetKind() const { return kind_; }
  clsXML* GetParent() const { return parent_; }
  const clsString& GetPrefix() const { return prefix_; }
  // Attribute name as key, value as item, in insertion order; duplicates possible.
  clsStrings& Attributes() { return attributes_; }
  const clsStrings& Attributes() const { return attributes_; }
  // Children in order, each under the key it was added with.
  clsCollection<clsXML>& Children() { return children_; }
  const clsCollection<clsXML>& Children() const { return children_; }
  int ChildCount() const;
  // The child at a position; null when out of range.
  clsXML* GetChildAt(int index) const;

  // ---- Children ----
  // New child of a kind, added last under the key name; null for an empty name.
  clsXML* AddNode(int kind, const clsString& name);
  clsXML* AddChild(const clsString& name) { return AddNode(xkElement, name); }
  // A kind-3 child with a text.
  clsXML* AddValue(const clsString& name, const clsString& text);
  // Nested elements from a compact spec: "a(b,c)" adds a with children b and
  // c. Returns the node reached at the end (null when the walk left the tree).
  clsXML* AddTree(const clsString& spec);
  // First direct child whose local name equals name (letter case ignored);
  // with create, a new child when there is none.
  clsXML* GetChild(const clsString& name, bool create = false);
  // Text of the first direct child under the key name; empty when none.
  clsString GetChildText(const clsString& name) const;
  // The topmost ancestor (this node when it has no parent).
  clsXML* GetRoot();

  // ---- Paths and searches ----
  // Walks the '/'-separated path by child keys (empty pieces skipped), then,
  // with an attribute, FindByAttribute from the node reached. Null when a
  // step finds nothing or the path holds no piece at all.
  clsXML* FindNode(const clsString& path, const clsString& attribute = clsString(),
                   const clsString& value = clsString());
  // Text of FindNode(path), or defaultText when there is no such node.
  clsString GetValue(const clsString& path, const clsString& defaultText = clsString());
  // Replaces the text of FindNode(path), or adds one direct child whose name
  // is the whole path. Returns the node changed or added.
  clsXML* SetValue(const clsString& path, const clsString& text);
  // Depth-first search for the node whose attribute equals value (letter case
  // ignored; absent counts as empty): this node first, then each child's
  // subtree. A hit whose local name differs from a non-empty name is passed
  // over. With create and a name, a new child carrying the attribute when
  // nothing is found.
  clsXML* FindByAttribute(const clsString& attribute, const clsString& value,
                          const clsString& name = clsString(), bool create = false);
  // Appends this node and its descendants (depth first) whose local name
  // matches under clsString::Match with mode. Nothing is done to a list that
  // owns its items. Returns the count of found.
  int FindAll(const clsString& name, clsPCollection<clsXML>& found, tagStringCompare mode = scEqual);
  // One line per kind-3 node of the subtree: prefix + local name, ":" + each
  // listed attribute's value, "=" + text. Returns the number of lines.
  int ListValues(const clsString& prefix, const clsCStrings& attributeNames, clsCStrings& lines);

  // FindByAttribute(attribute, value, name, create) on one node for one
  // non-empty value after another: the node's subtree is filed once, so n
  // look-ups cost n rather than n times the subtree. The answers stay those
  // of FindByAttribute while the subtree grows only by the children Find
  // adds and by nodes without the attribute.
  class clsAttributeFinder {
   public:
    clsAttributeFinder(clsXML& node, const clsString& attribute, const clsString& name);
    clsXML* Find(const clsString& value, bool create);

   private:
    clsXML& node_;
    clsString attribute_;
    clsString name_;
    std::unordered_map<std::string, clsXML*> first_;  // folded value: the hit
  };

  // ---- Reading and writing ----
  // Deletes all children, then reads text into this node. -1 on success; else
  // the positive token index at which reading stopped (mismatched or malformed
  // tag, nesting deeper than kMaxDepth, more than kMaxNodes elements, files
  // included beyond kMaxIncludeBytes, or "vk:class" copies beyond
  // kMaxClassCopies nodes). Attributes, text, name and kind are not reset.
  // Files named by "vk:include", "vk:merge" and "vk:update" are read from
  // folder; a name that would leave it (absolute, with a drive or "..") is
  // refused, and a text read without a folder includes nothing.
  int Parse(const clsString& text, const clsString& folder = clsString());
  // The line (from 1) of text at which Parse(text) stopped with the result
  // stop, to tell a person where a document is broken; 0 for a result that
  // is no stop (-1, 0) or lies past the text.
  static int LineOfParseStop(const clsString& text, int stop);
  // The node and its subtree as text: CR LF line ends and TAB indentation,
  // or one line without either when compact.
  clsString GetXML(const clsString& indent = clsString(), bool compact = false) const;
  // Deep copy with the given parent; the caller adds it to the parent.
  static clsXML* Clone(const clsXML& source, clsXML* parent);

  // ---- Merging (xml_merge.cpp) ----
  // Merges the children of source into this node by the attribute key: a
  // child that matches a node of this subtree is merged into it (attributes
  // appended, all with appendAll, else only missing ones; text replaced);
  // others are added as copies. A source that overlaps this node's tree is
  // merged from a snapshot. Returns this.
  clsXML* MergeChildren(const clsXML& source, const clsString& key, bool appendAll);
  // Missing attributes and the text of source, then MergeChildren(source, key, false).
  clsXML* MergeFrom(const clsXML& source, const clsString& key);
  // A copy of every child of source added under its local name. Returns this.
  clsXML* AppendChildCopies(const clsXML& source);
  // Applies pending "vk:class" directives from the root of this node's tree
  // (entries without node are skipped). False when the copies would exceed
  // kMaxClassCopies nodes; the remaining entries are then not applied.
  bool ApplyClassMerges(clsPCollection<clsMergeClass>& list);
  // The same against a budget of nodes that the caller carries over calls.
  bool ApplyClassMerges(clsPCollection<clsMergeClass>& list, int& budget);

  // Elements nested deeper than this make Parse fail instead of exhausting
  // the stack.
  static constexpr int kMaxDepth = 1000;
  // The longest class or property name the form reader makes an element of
  // (the notation's identifiers are no longer): an item without a class is
  // named after its collection, so a longer name would be copied once per
  // item.
  static constexpr int kMaxDfmName = 255;
  // Includes nested deeper than this are refused, as is a file that is
  // already being read further up (a file including itself), and any include
  // beyond kMaxIncludes files in one Parse.
  static constexpr int kMaxIncludeDepth = 16;
  static constexpr int kMaxIncludes = 1000;
  // Upper bound of nodes copied by the "vk:class" directives of one Parse,
  // included files counted in: chained classes double the tree at every step.
  static constexpr int kMaxClassCopies = 1000000;
  // Upper bounds of one Parse, included files counted in: the bytes read
  // through includes, and the elements read. A file included many times
  // would otherwise multiply memory without end.
  static constexpr long long kMaxIncludeBytes = 16LL << 20;
  static constexpr int kMaxNodes = 2000000;

 private:
  // What the nested readers of one Parse share: the files being included,
  // outermost first, how many were read in all and their bytes, the elements
  // read, what remains of the class copy budget, and whether a bound was
  // passed (the whole Parse then fails).
  struct IncludeState {
    clsCStrings chain;
    int total = 0;
    long long bytes = 0;
    int nodes = 0;
    int classBudget = kMaxClassCopies;
    bool exceeded = false;
  };
  struct MergeIndex;
  void MergeIndexed(const clsXML& source, bool appendAll, MergeIndex& index, const std::vector<int>& at);
  // State of one running Parse: the pending "vk:class" directives, the folder
  // that resolves includes, and the depths that keep bad input from
  // exhausting the stack or the memory. key is reused for the key of every
  // child added, so its buffer is not made anew per node.
  struct ParseContext {
    clsPCollection<clsMergeClass> pending{1};
    clsString folder;
    IncludeState* includes = nullptr;
    int nesting = 0;
    clsVariantString key;
  };

  int ParseText(const clsString& text, const clsString& folder, IncludeState* includes, int nesting);
  struct TokenList;
  static int ParseContent(clsXML* node, const TokenList& tokens, int& index, ParseContext& ctx);
  static int ParseElement(clsXML* node, const TokenList& tokens, int& index, ParseContext& ctx);
  static void DropPending(ParseContext& ctx, const clsXML* deleted);
  void WriteLines(clsString& out, clsString& indent, bool compact) const;
  bool IsInside(const clsXML* ancestor) const;
  // A directive attribute met while reading a tag.
  void ApplyDirective(const clsString& name, const clsString& value, ParseContext& ctx);
  // dfm.cpp: the fields of a form's table component, for "vk:include".
  void ImportDfmTable(const clsString& content, const clsString& options);
  static bool ExtractEnvelope(clsString& content);

  clsXML* parent_;
  int kind_;
  clsString prefix_;
  clsString local_;
  clsStrings attributes_;
  clsString text_;
  clsCollection<clsXML> children_;
};

}  // namespace qarnbase
