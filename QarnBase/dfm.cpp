// clsXML::LoadFromDfm and the "vk:include" of a form's table: textual form
// descriptions into elements.
//
// A line-based reader, not a full parser of the notation: every component
// ("object", "inherited", "item" ... "end") becomes an element named after its
// class, every string or set property a text element named after the
// property; lists "( )" and collections "< >" become elements with children.
#include "QarnBase/xml.h"
#include "QarnBase/xml_text.h"

namespace qarnbase {

int clsXML::LoadFromDfm(const clsString& path, bool keepDataLines) {
  const CheckOnExit checked(*this);
  // Each line whole: the rest of a long text cut off would be read as
  // structure of the form.
  clsCStrings lines;
  lines.LoadWholeLines(path);

  clsPCollection<clsXML> stack(0);  // open elements, not owned
  clsXML* current = nullptr;
  bool listMode = false;
  bool dataMode = false;
  const int before = children_.Count();
  // A refused file leaves nothing of itself behind: the children it added go.
  const auto refuse = [&](int line) {
    children_.RemoveFrom(before, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
    return line + 1;
  };

  for (int i = 0; i < lines.Count(); ++i) {
    const clsString* raw = lines.GetItem(i);
    if (!raw) continue;
    clsString line(*raw);
    // Form files come with CR LF line ends; the CR is no part of the line.
    line.TrimRight('\r');
    line.Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
    int pos = 0;
    clsString word = line.GetToken(' ', pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
    const clsString rest = pos >= 0 ? line.Mid(pos) : clsString();

    if (word.LastChar() == '>') {
      current = stack.PopItem();
      word.CutRight(1);
    }
    clsXML* parent = current ? current : this;

    if (SameText(word, "object") || SameText(word, "inherited") || SameText(word, "item")) {
      int p = 0;
      clsString name = Trimmed(rest.GetToken(':', p, /*honourQuotes=*/false, /*skipEmpty=*/false, '\''));
      clsString cls = p >= 0 ? Trimmed(rest.Mid(p)) : clsString();
      // An item inside an item (no collection between them) keeps its
      // parent's name: each level adding ".item" again would make names, and
      // memory, grow with the square of the depth.
      if (cls.IsEmpty() && current)
        cls = current->local_.Right(5).Compare(".item") == 0 ? current->local_ : current->local_ + ".item";
      if (cls.Length() > kMaxDfmName || stack.Count() >= kMaxDepth) return refuse(i);
      clsXML* element = parent->AddChild(cls);
      if (element && !name.IsEmpty()) element->SetAttribute(clsString("Name"), name);
      if (element && SameText(word, "inherited"))
        element->SetAttribute(clsString("Inherited"), clsString("true"));
      stack.Push(current);
      current = element;
    } else if (SameText(word, "end")) {
      current = stack.PopItem();
    } else if (listMode || dataMode) {
      bool ended = false;
      int lastChar = word.LastChar();
      if (lastChar == ')' || lastChar == ']' || lastChar == '}') {
        word.CutRight(1);
        ended = true;
      }
      if (listMode) {
        clsXML* item = parent->AddChild(clsString("item"));
        if (item) item->SetText(word);
      } else if (keepDataLines) {
        // A data line is a CDATA node without a name.
        clsXML* data = new clsXML(xkCData, parent, clsString());
        data->SetText(word);
        if (parent->children_.Add(clsString(), data, /*notOwned=*/false) < 0) delete data;
      }
      if (ended) {
        listMode = dataMode = false;
        current = stack.PopItem();
      }
    } else if (line.Find('=', 0) >= 0) {
      clsString value = Trimmed(line.AfterFirst('=', /*emptyIfAbsent=*/true));
      const char first = value.FirstChar();
      if (first == '\'' || first == '[') {
        // Stored as plain text: the writer escapes it once.
        parent->AddValue(word, value.Length() >= 2 ? value.Mid(1, value.Length() - 2) : clsString());
      } else if (first == '(' || first == '<' || first == '{') {
        if (word.Length() > kMaxDfmName || stack.Count() >= kMaxDepth) return refuse(i);
        clsXML* element = parent->AddChild(word);
        stack.Push(current);
        current = element;
        if (first == '(') listMode = true;
        if (first == '{') dataMode = true;
      }
    }
  }
  return -1;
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
