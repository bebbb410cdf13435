// clsJSON: a light tree of names, values and children into which JSON text is
// read; the library converts it to XML text (ToXml) and works on the clsXML
// tree read from that (clsXML::LoadFromJSON, ParseJSON, FindObject).
//
// The reader is token-level with the library's own simplifications: a scalar
// item must begin with a digit or be null, true or false; brackets are not
// matched against each other. A bad token writes the line
// "# bad JSON token: '<token>'" to the process-wide text sink and stops the
// reading; what was read before stays in the tree.
//
// Tracing of every token read (and of the tokens around a bad one) goes to the
// text sink only when switched on with SetTracing: values may be secrets.
//
// Ownership: a node owns its children. Not thread-safe: one thread at a time
// uses a tree. The tracing switches are process-wide and may be set from any
// thread.
#pragma once

#include "QarnBase/collection.h"
#include "QarnBase/string.h"

namespace qarnbase {

class clsJSON {
 public:
  clsJSON() : children_(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/false, 0) {}
  clsJSON(const clsString& name, const clsString& value);
  clsJSON(const clsJSON&) = delete;
  clsJSON& operator=(const clsJSON&) = delete;
  virtual ~clsJSON();

  // Reads JSON text into this node, adding children. 1 when the reader
  // reached the end of the tokens or a closing bracket; 0 on a bad token or
  // on nesting deeper than kMaxDepth.
  int Parse(const clsString& text);
  // clsString::LoadFromFile, then Parse; a file that cannot be read reads as
  // an empty text (1).
  int LoadFromFile(const clsString& path);
  // The child at an index; null when out of range.
  clsJSON* GetChild(int index) const { return children_.GetItem(index); }
  int ChildCount() const { return children_.Count(); }
  // Member name (empty for items), and scalar value as text (strings
  // unquoted with their escapes resolved; empty for objects and arrays).
  const clsString& GetName() const { return name_; }
  const clsString& GetValue() const { return value_; }
  // Members under their names, scalar items under "_object_", nested objects
  // and arrays that are items without key.
  const clsCollection<clsJSON>& Children() const { return children_; }

  // This node and its subtree as XML text: an element per node, named after
  // the member or "_object_", CR LF before every start tag.
  clsString ToXml(const clsString& indent = clsString()) const;

  // Process-wide switches, off and empty by default: the trace of every token
  // to the text sink, and the file that receives the XML text of each
  // clsXML::LoadFromJSON (replaced every time; nothing is written while empty).
  static void SetTracing(bool on);
  static bool Tracing();
  static void SetTraceFile(const clsString& path);
  static clsString TraceFile();

  // Objects and arrays nested deeper than this fail the reading instead of
  // exhausting the stack.
  static constexpr int kMaxDepth = 400;

 private:
  bool ReadItems(const clsPCollection<clsString>& tokens, int& pos, int depth);
  void AppendXml(clsString& out, clsString& indent) const;

  clsString name_;
  clsString value_;
  clsCollection<clsJSON> children_;
};

}  // namespace qarnbase
