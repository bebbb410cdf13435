// clsXML::LoadFromDfm: textual form descriptions into elements.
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
  clsCStrings lines;
  lines.LoadFromFile(path);

  clsPCollection<clsXML> stack(0);  // open elements, not owned
  clsXML* current = nullptr;
  bool listMode = false;
  bool dataMode = false;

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
      if (cls.IsEmpty() && current) cls = current->local_ + ".item";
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

}  // namespace qarnbase
