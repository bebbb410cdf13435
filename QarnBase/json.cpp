// clsJSON reader and its conversion to XML text.
#include "QarnBase/json.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "QarnBase/strings.h"
#include "QarnBase/thread.h"
#include "QarnBase/xml.h"
#include "QarnBase/xml_text.h"

namespace qarnbase {

namespace {

std::atomic<bool> gTracing{false};

// A function-local static is built on first use, so initialisers of other statics can already take
// this lock.
std::mutex& TraceFileLock() {
  static std::mutex lock;
  return lock;
}

clsString& TraceFilePath() {
  static clsString* path = new clsString();  // never destroyed: usable at exit
  return *path;
}

// Relaxed order is enough because the flag publishes no other data; a switch made on another
// thread may merely show a little late.
void Trace(const clsString& line) {
  if (gTracing.load(std::memory_order_relaxed)) ConsoleOutput().Write(line, /*endLine=*/true);
}

bool IsByte(const clsString& token, char c) { return token.Length() == 1 && token[0] == c; }

// A JSON string token as text: the enclosing quotes go, then the backslash
// escapes are resolved.
clsString JsonText(const clsString& token) {
  clsString text(token);
  text.Unquote(/*strip=*/true, 0);
  return text.UnescapeC();
}

// An index past the end or an empty slot reads as an empty string, so ReadItems can look one token
// ahead at the end of the text without its own bounds check.
const clsString& TokenAt(const clsPCollection<clsString>& tokens, int index) {
  const clsString* t = tokens.GetItem(index);
  return t ? *t : clsString::Empty();
}

}  // namespace

clsJSON::clsJSON(const clsString& name, const clsString& value)
    : name_(name),
      value_(value),
      children_(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/false, 0) {}

clsJSON::~clsJSON() { children_.Clear(true); }

void clsJSON::SetTracing(bool on) { gTracing.store(on); }

bool clsJSON::Tracing() { return gTracing.load(); }

void clsJSON::SetTraceFile(const clsString& path) {
  std::lock_guard<std::mutex> guard(TraceFileLock());
  TraceFilePath() = path;
}

clsString clsJSON::TraceFile() {
  std::lock_guard<std::mutex> guard(TraceFileLock());
  // The copy is made while the lock is held, so a concurrent SetTraceFile cannot change it
  // halfway.
  return TraceFilePath();
}

int clsJSON::LoadFromFile(const clsString& path) {
  clsString text;
  text.LoadFromFile(path);
  return Parse(text);
}

// The outermost bracket becomes an unnamed child, not this node: {"a":1} gives one child here,
// which in turn holds the member a with value 1.
int clsJSON::Parse(const clsString& text) {
  clsCStrings tokens;
  text.Tokenize(":{[,]}", tokens, /*keepQuoted=*/true, '"', '"', '\\', clsString(), clsString());
  const clsString crlf("\r\n");
  const clsString blank(" ");
  for (int i = 0; i < tokens.Count(); ++i) {
    clsString* token = tokens.GetItem(i);
    if (!token) continue;
    // Line ends and TABs between tokens are blanks; a CR LF pair is one blank.
    char* d = token->Data();
    const int n = token->Length();
    if (n > 0 && std::memchr(d, '\r', static_cast<size_t>(n))) {
      token->ReplaceInPlace(crlf, blank, /*firstOnly=*/false, /*matchCase=*/true, /*wordStart=*/false);
      // The replacement changes the length and may move the bytes, so the pointer is fetched again
      // and the loop below asks for the length anew.
      d = token->Data();
    }
    // Raw line ends inside quoted strings become blanks too; an escaped \n is still a backslash
    // and a letter here and is resolved later by JsonText.
    for (int k = 0, m = token->Length(); k < m; ++k)
      if (d[k] == '\r' || d[k] == '\n' || d[k] == '\t') d[k] = ' ';
    token->Trim(' ', /*alsoRight=*/true, /*rightOnly=*/false);
    if (Tracing()) Trace(clsString("token ") + i + ": <" + *token + ">");
  }
  // Tokens that were only blanks must go before reading: in "a" : 1 a leftover one would hide the
  // colon from the one-token look-ahead.
  tokens.RemoveEmpty();
  int pos = 0;
  return ReadItems(tokens, pos, 0) ? 1 : 0;
}

// All levels share pos, so when a nested call returns true it stands just behind that level's
// closing bracket and the caller reads on from there. Running out of tokens also counts as
// success, so unclosed brackets are accepted.
bool clsJSON::ReadItems(const clsPCollection<clsString>& tokens, int& pos, int depth) {
  const int count = tokens.Count();
  while (pos < count) {
    const int at = pos;
    // Parse has trimmed every token already.
    const clsString& t = TokenAt(tokens, pos++);
    Trace(t);

    if (IsByte(t, '{') || IsByte(t, '[')) {
      // Parse starts at depth 0, so 400 nested brackets are read and the 401st is refused.
      if (depth >= kMaxDepth) {
        ConsoleOutput().Write(clsString("# JSON nested too deeply at token ") + at, /*endLine=*/true);
        return false;
      }
      clsJSON* child = new clsJSON();
      // The child joins the tree before it is filled, so a failure further down leaks nothing and
      // keeps the items already read.
      children_.Add(child, /*notOwned=*/false);
      if (!child->ReadItems(tokens, pos, depth + 1)) return false;
      continue;
    }
    if (IsByte(t, ']') || IsByte(t, '}')) return true;
    if (IsByte(t, ',')) continue;

    if (t.FirstChar() == '"') {
      if (!IsByte(TokenAt(tokens, pos), ':')) {
        // A string item of an array is a scalar item like a number.
        children_.Add(clsString("_object_"), new clsJSON(clsString(), JsonText(t)), /*notOwned=*/false);
        continue;
      }
      ++pos;  // the ':'
      clsString name = JsonText(t);
      clsJSON* member = new clsJSON(name, clsString());
      children_.Add(name, member, /*notOwned=*/false);
      if (pos >= count) continue;
      const clsString& v = TokenAt(tokens, pos++);
      if (v.FirstChar() == '[' || v.FirstChar() == '{') {
        // The member itself takes the items, with no unnamed node between: {"a":[1]} puts the 1
        // directly under a. This path recurses as well, so it needs its own depth check.
        if (depth >= kMaxDepth) {
          ConsoleOutput().Write(clsString("# JSON nested too deeply at token ") + (pos - 1),
                                /*endLine=*/true);
          return false;
        }
        if (!member->ReadItems(tokens, pos, depth + 1)) return false;
      } else {
        member->value_ = JsonText(v);
        Trace(member->value_);
      }
      continue;
    }

    const char first = t.FirstChar();
    if ((first >= '0' && first <= '9') || SameText(t, "null") || SameText(t, "true") ||
        SameText(t, "false")) {
      children_.Add(clsString("_object_"), new clsJSON(clsString(), t), /*notOwned=*/false);
      continue;
    }

    if (Tracing()) {
      for (int k = at - 32; k <= at + 32; ++k)
        if (k >= 0 && k < count) Trace(TokenAt(tokens, k));
    }
    ConsoleOutput().Write(clsString("# bad JSON token: ") + t.Quote('\''), /*endLine=*/true);
    return false;
  }
  return true;
}

clsString clsJSON::ToXml(const clsString& indent) const {
  clsString out;
  clsString ind(indent);
  AppendXml(out, ind);
  return out;
}

// The text of ToXml, appended to one output: indent is this node's indent on
// entry and is given back unchanged.
void clsJSON::AppendXml(clsString& out, clsString& indent) const {
  // The parent adds one tab for each child and the child adds its own here, so with an empty
  // starting indent the elements stand at 1, 3, 5 tabs.
  indent.Append('\t');
  const bool quoted = name_.Length() >= 2 && name_[0] == '"' && name_.LastChar() == '"';
  const clsString tag = quoted ? name_.Mid(1, name_.Length() - 2) : clsString();
  const clsString& name = quoted ? tag : name_;
  static const clsString kObject("_object_");
  const clsString& element = name.IsEmpty() ? kObject : name;

  out.Append("\r\n", 2);
  out.Append(indent);
  out.Append('<');
  AppendEscaped(out, element);
  if (SameText(value_, "null")) {
    out.Append(" />", 3);
  } else {
    out.Append('>');
    // A value takes precedence over children. With neither, the end tag follows the start tag on
    // the same line.
    if (!value_.IsEmpty()) {
      AppendEscaped(out, value_);
    } else if (children_.Count() > 0) {
      for (int i = 0; i < children_.Count(); ++i) {
        const clsJSON* child = children_.GetItem(i);
        if (!child) continue;
        indent.Append('\t');
        child->AppendXml(out, indent);
        indent.CutRight(1);
      }
      out.Append("\r\n", 2);
      out.Append(indent);
    }
    out.Append("</", 2);
    out.Append(element);
    out.Append('>');
  }
  indent.CutRight(1);
}

}  // namespace qarnbase
