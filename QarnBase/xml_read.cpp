// clsXML's reader: text, files and JSON into a tree, with its directives.
//
// The directives met on the way (included and merged files, classes, null
// elements) act while the text is read; a file may come in a signed
// envelope; the JSON conversion reads the XML text made from a JSON tree.
#include <algorithm>
#include <cstring>
#include <vector>

#include "QarnBase/check.h"
#include "QarnBase/file.h"
#include "QarnBase/json.h"
#include "QarnBase/xml.h"
#include "QarnBase/xml_text.h"

namespace qarnbase {

namespace {

// Directive attributes are not stored: the reader acts on them.
bool IsDirective(const clsString& name) {
  return SameText(name, "vk:include") || SameText(name, "vk:merge") || SameText(name, "vk:update") ||
         SameText(name, "vk:class");
}

// A stretch of the prepared document text: a token, a tag or a piece of one.
struct Span {
  const char* p = "";
  int n = 0;
  bool IsEmpty() const { return n == 0; }
  bool Is(char c) const { return n == 1 && p[0] == c; }
  char First() const { return n > 0 ? p[0] : 0; }
  char Last() const { return n > 0 ? p[n - 1] : 0; }
  bool Has(char c) const { return n > 0 && std::memchr(p, c, static_cast<size_t>(n)) != nullptr; }
  Span Trimmed() const {
    Span s = *this;
    while (s.n > 0 && s.p[0] == ' ') ++s.p, --s.n;
    while (s.n > 0 && s.p[s.n - 1] == ' ') --s.n;
    return s;
  }
  clsString Text() const {
    clsString s;
    if (n > 0) s.Assign(n, p, 0);
    return s;
  }
  // The text with its entities decoded (clsString::XmlUnescape), which
  // leaves a text without '&' as it is.
  clsString Unescaped() const { return Has('&') ? Text().XmlUnescape() : Text(); }
};

// The token stream of clsString::Tokenize with the separators sep1 and sep2,
// the quote bytes quote1 and quote2, no escape byte and quotes not kept, and,
// with cdata, "<![CDATA[" ... "]]>" as verbatim blocks. Each token is handed
// to emit as a span of text; a reader walking the stream needs no string per
// token.
template <class Emit>
void ScanTokens(const char* d, int n, char sep1, char sep2, char quote1, char quote2, bool cdata,
                Emit&& emit) {
  int tokenStart = 0;
  char open = 0;  // the byte that opened the current quoted stretch
  bool verbatim = false;
  for (int i = 0; i <= n; ++i) {
    if (verbatim) {
      if (i + 3 <= n && d[i] == ']' && std::memcmp(d + i, "]]>", 3) == 0) {
        emit(Span{d + tokenStart, i - tokenStart});
        tokenStart = i + 3;
        i += 2;
        verbatim = false;
      }
      continue;
    }
    // The end of the text reads as a NUL, which cuts like a separator.
    const char b = i < n ? d[i] : 0;
    if (cdata && b == '<' && i + 9 <= n && std::memcmp(d + i, "<![CDATA[", 9) == 0) {
      // Pending text before the section is dropped.
      tokenStart = i + 9;
      i += 8;
      verbatim = true;
      continue;
    }
    if (open) {
      if (b != 0 && b != open) continue;
      // A doubled quote stays inside; a NUL inside a stretch takes the next
      // byte with it, so a stretch still open at the end adds nothing more.
      if (b == 0 || (i + 1 < n && d[i + 1] == open)) {
        ++i;
        continue;
      }
      open = 0;
      continue;
    }
    if (b != 0 && (b == quote1 || b == quote2)) {
      open = b;
      continue;
    }
    if (b == 0 || b == sep1 || b == sep2) {
      if (i > tokenStart) emit(Span{d + tokenStart, i - tokenStart}.Trimmed());
      emit(Span{d + i, b == 0 ? 0 : 1});
      tokenStart = i + 1;
    }
  }
}

// Whether a closing tag's word names the node: GetName(true), letter case
// ignored, compared without building the name.
bool NamesNode(const Span& word, const clsString& prefix, const clsString& local) {
  if (prefix.IsEmpty()) return word.n == local.Length() && AsciiEqualNoCase(word.p, local.c_str(), word.n);
  const int at = prefix.Length();
  return word.n == at + 1 + local.Length() && AsciiEqualNoCase(word.p, prefix.c_str(), at) &&
         word.p[at] == ':' && AsciiEqualNoCase(word.p + at + 1, local.c_str(), local.Length());
}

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

}  // namespace

// The token stream of a document, as spans over the prepared text: "<" and
// ">" cut, the double quote protects them, CDATA sections are verbatim.
struct clsXML::TokenList {
  // Offset and length in the text: half the size of a span, since a
  // document has about one token for every six bytes.
  struct Entry {
    int from;
    int length;
  };
  const char* text;
  std::vector<Entry> items;
  int Count() const { return static_cast<int>(items.size()); }
  Span At(int index) const {
    if (index < 0 || index >= Count()) return Span();
    const Entry& e = items[static_cast<size_t>(index)];
    return Span{text + e.from, e.length};
  }

  explicit TokenList(const clsString& source) : text(source.c_str()) {
    items.reserve(static_cast<size_t>(source.Length() / 4 + 2));
    ScanTokens(text, source.Length(), '<', '>', '"', 0, /*cdata=*/true, [this](Span s) {
      items.push_back(Entry{static_cast<int>(s.p - text), s.n});
    });
  }
};

// ---------------------------------------------------------------------------
// Construction

clsXML::clsXML(const clsString& text, clsXML* parent, const clsString& folder)
    : parent_(parent),
      kind_(xkDocument),
      children_(/*ownsItems=*/true, /*secondOption=*/false, /*descending=*/false, 0) {
  const CheckOnExit checked(*this);
  Parse(text, folder);
}

// The destructor is the class's first virtual operation, so its vtable,
// which names every virtual operation, is emitted here: in the file that
// stands above all of them (the reader, the files, the form and JSON
// conversions).
clsXML::~clsXML() { Clear(); }
// ---------------------------------------------------------------------------
// Reading

namespace {

// The text as the reader walks it: every TAB, LF and CR becomes a blank and
// runs of blanks outside quotes collapse, so text content is normalised as
// well. Only blanks (and a leading BOM) are taken out.
clsString PreparedText(const clsString& text) {
  clsString copy(text);
  copy.RemoveBOM();
  char* d = copy.Data();
  for (int i = 0, n = copy.Length(); i < n; ++i)
    if (d[i] == '\t' || d[i] == '\n' || d[i] == '\r') d[i] = ' ';
  return copy.CompactBlanks(false);
}

}  // namespace

int clsXML::LineOfParseStop(const clsString& text, int stop) {
  const clsString prepared = PreparedText(text);
  const TokenList tokens(prepared);
  if (stop <= 0 || stop > tokens.Count()) return 0;
  // The last token read before the stop.
  const Span last = tokens.At(stop - 1);
  const int target = static_cast<int>(last.p - prepared.c_str());
  // The prepared text lacks only blanks of the original: walking both,
  // a byte that differs is one the preparing took out.
  const char* o = text.c_str();
  int i = 0, n = text.Length(), line = 1;
  if (n >= 3 && static_cast<unsigned char>(o[0]) == 0xEF && static_cast<unsigned char>(o[1]) == 0xBB &&
      static_cast<unsigned char>(o[2]) == 0xBF)
    i = 3;
  const char* p = prepared.c_str();
  for (int j = 0; i < n; ++i) {
    const char c = o[i] == '\t' || o[i] == '\n' || o[i] == '\r' ? ' ' : o[i];
    if (c == p[j] && j++ == target) break;
    if (o[i] == '\n') ++line;
  }
  return line;
}

int clsXML::Parse(const clsString& text, const clsString& folder) {
  return ParseText(text, folder, /*includes=*/nullptr, 0);
}

int clsXML::ParseText(const clsString& text, const clsString& folder, IncludeState* includes, int nesting) {
  const CheckOnExit checked(*this);
  children_.Clear(true);

  const clsString copy = PreparedText(text);
  const TokenList tokens(copy);

  ParseContext ctx;
  ctx.folder = folder;
  IncludeState ownIncludes;
  ctx.includes = includes ? includes : &ownIncludes;
  ctx.nesting = nesting;
  int index = 0;
  int result = ParseContent(this, tokens, index, ctx);
  if (result == -1 && !ApplyClassMerges(ctx.pending, ctx.includes->classBudget))
    ctx.includes->exceeded = true;
  if (result == -1 && ctx.includes->exceeded) result = tokens.Count() > 0 ? tokens.Count() : 1;
  return result;
}

// Forgets the pending class directives of a subtree that is about to go.
void clsXML::DropPending(ParseContext& ctx, const clsXML* deleted) {
  for (int i = 0; i < ctx.pending.Count(); ++i) {
    clsMergeClass* entry = ctx.pending.GetItem(i);
    if (entry && entry->node && entry->node->IsInside(deleted)) entry->node = nullptr;
  }
}

int clsXML::ParseContent(clsXML* node, const TokenList& tokens, int& index, ParseContext& ctx) {
  const int count = tokens.Count();
  while (index < count) {
    // A bound of the whole Parse was passed, maybe by an included file.
    if (ctx.includes->exceeded) return index > 0 ? index : 1;
    const Span t = tokens.At(index);
    if (t.IsEmpty()) {
      ++index;
      continue;
    }
    if (t.First() != '<') {
      // Text pieces around child elements are joined into one text.
      if (t.Has('&'))
        node->text_.Append(t.Unescaped());
      else
        node->text_.Append(t.p, t.n);
      node->kind_ = xkText;
      ++index;
      continue;
    }
    const Span n = tokens.At(index + 1);
    int kind = xkElement;
    if (n.First() == '/') {
      // A closing tag is matched by its first word: the JSON conversion
      // writes a member name with a blank into both tags, and the start tag
      // reads it as a name and an attribute.
      Span word{n.p + 1, 0};
      while (word.n < n.n - 1 && word.p[word.n] != ' ' && word.p[word.n] != 0) ++word.n;
      index += 3;  // "<", the tag and the ">" after it
      if (word.IsEmpty() || NamesNode(word, node->prefix_, node->local_)) return -1;
      return index;
    }
    if (n.First() == '?') {
      kind = xkProcessing;
      if (tokens.At(index + 3).Is('>')) {
        index += 2;  // "<" and the tag were read
        return -1;
      }
    }

    if (++ctx.includes->nodes > kMaxNodes) {
      ctx.includes->exceeded = true;
      return index > 0 ? index : 1;
    }
    clsXML* child = new clsXML(kind, node, clsString());
    int result = ParseElement(child, tokens, index, ctx);
    if (child->local_.FirstChar() == '?') child->local_.CutLeft(1);

    static const clsVariantString kVkNull(clsString("vk:null"));
    const clsString* vkNull =
        child->attributes_.Count() > 0 ? child->attributes_.clsCollection<clsString>::Find(kVkNull) : nullptr;
    if (vkNull && SameText(*vkNull, "true")) {
      // The element dissolves into its parent; its class directives go with it.
      node->AppendChildCopies(*child);
      DropPending(ctx, child);
      delete child;
      continue;
    }
    if (result != -1) {
      DropPending(ctx, child);
      delete child;
      return result;
    }
    ctx.key.Set(child->local_);
    if (node->children_.Add(&ctx.key, child, /*notOwned=*/false) < 0) {
      DropPending(ctx, child);
      delete child;
      return index > 0 ? index : 1;
    }
  }
  // Elements left open at the end of the text are accepted.
  return -1;
}

int clsXML::ParseElement(clsXML* node, const TokenList& tokens, int& index, ParseContext& ctx) {
  if (!tokens.At(index).Is('<')) {
    ++index;
    return -1;
  }
  ++index;
  Span tag = tokens.At(index).Trimmed();
  ++index;
  if (!tokens.At(index).Trimmed().Is('>')) return index;
  ++index;

  if (tag.First() == '!') {
    node->kind_ = SameText(tag.p, tag.n, "![CDATA[") ? xkCData : xkComment;
    node->local_.Assign(tag.n, tag.p, 0);
    return -1;
  }

  bool hasContent = true;
  const char last = tag.Last();
  if (last == '?' || last == '/') {
    node->kind_ = last == '?' ? xkProcessing : xkEmpty;
    --tag.n;
    hasContent = false;
  }

  // The tag is cut at blanks, both quote bytes protecting them: the first
  // piece is the name (even when empty), every further non-empty piece an
  // attribute "name=value".
  bool first = true;
  ScanTokens(tag.p, tag.n, ' ', ' ', '\'', '"', /*cdata=*/false, [&](Span raw) {
    if (first) {
      first = false;
      if (!raw.Has('&') && !raw.Has(':'))
        node->local_.Assign(raw.n, raw.p, 0);  // what SetName does with a plain name
      else
        node->SetName(raw.Unescaped());
      return;
    }
    const Span trimmed = raw.Trimmed();
    if (trimmed.IsEmpty()) return;
    // Entities are decoded before the piece is cut at its first '=' (or NUL).
    clsString decoded;
    Span piece = trimmed;
    if (trimmed.Has('&')) {
      decoded = trimmed.Unescaped();
      piece = Span{decoded.c_str(), decoded.Length()};
    }
    if (piece.IsEmpty() || piece.Is('?')) return;
    int eq = 0;
    while (eq < piece.n && piece.p[eq] != '=' && piece.p[eq] != 0) ++eq;
    clsString name = Span{piece.p, eq}.Text();
    clsString value = eq + 1 < piece.n ? Span{piece.p + eq + 1, piece.n - eq - 1}.Text() : clsString();
    value.Unquote(/*strip=*/true, 0);
    if (IsDirective(name)) {
      node->kind_ = xkElement;
      if (!SameText(name, "vk:class")) hasContent = false;
      node->ApplyDirective(name, value, ctx);
      return;
    }
    // AddValue(name, value) without its copies: the key goes through the
    // reused key of the context, the value is moved into the new item.
    ctx.key.Set(name);
    clsString* item = new clsString(std::move(value));
    if (node->attributes_.clsCollection<clsString>::Add(&ctx.key, item, /*notOwned=*/false) < 0) delete item;
  });

  if (hasContent) {
    if (++ctx.nesting > kMaxDepth) return index > 0 ? index : 1;
    int result = ParseContent(node, tokens, index, ctx);
    --ctx.nesting;
    if (result != -1) return result;
  }
  return -1;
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

// ---------------------------------------------------------------------------
// Files

int clsXML::LoadFromFile(const clsString& path, bool signedEnvelope) {
  clsString content;
  if (content.LoadFromFile(path) <= 0) return 0;
  if (signedEnvelope && !ExtractEnvelope(content)) return 0;
  // A file named without a folder resolves its includes beside itself.
  clsString folder = path.ExtractFilePath('\\');
  if (folder.IsEmpty()) folder = ".";
  return Parse(content, folder);
}

// Cuts the XML out of a signed container: the XML lies in a BER OCTET STRING,
// possibly split into chunks, and the whole container may be base64-encoded.
// Every length comes from the data, so every step is checked against the end.
bool clsXML::ExtractEnvelope(clsString& content) {
  const clsString declaration("<?xml ");
  int start = content.FindUnquoted(declaration, 0, 0, 0);
  if (start < 0) {
    content.DecodeBase64();
    start = content.FindUnquoted(declaration, 0, 0, 0);
    if (start < 0) return false;
  }

  // The root element: the first tag after the declaration that is not "<?".
  int pos = content.Find('<', start + 1);
  clsString token;
  for (;;) {
    if (pos < 0) return false;
    token = content.GetToken(' ', pos, /*honourQuotes=*/false, /*skipEmpty=*/false, '\'');
    if (token.IsEmpty()) return false;
    if (token.Length() < 2 || token[1] != '?') break;
    if (pos < 0) return false;
    pos = content.Find('<', pos + 1);
  }
  if (pos < 0) return false;
  clsString closing = clsString("</") + token.Mid(1) + ">";
  int end = content.FindUnquoted(closing, pos + 1, 0, 0);
  if (end < 0) return false;
  int gt = content.Find('>', end);
  if (gt < 0) return false;
  content = content.Mid(start, gt - start + 1);

  // Chunk headers: 04 LL, 04 81 LL, 04 82 HH LL, each followed by LL bytes
  // that are taken as they are. The text is compacted in one pass: r reads,
  // w writes. A header cut off by the end stops the scan and what is left
  // stays.
  char* d = content.Data();
  const int n = content.Length();
  int r = 0;
  int w = 0;
  while (r < n) {
    if (static_cast<unsigned char>(d[r]) != 0x04) {
      d[w++] = d[r++];
      continue;
    }
    if (r + 1 >= n) break;
    const unsigned char form = static_cast<unsigned char>(d[r + 1]);
    const int header = form == 0x81 ? 3 : form == 0x82 ? 4 : 2;
    if (r + header > n) break;
    int length;
    if (form == 0x81)
      length = static_cast<unsigned char>(d[r + 2]);
    else if (form == 0x82)
      length = static_cast<unsigned char>(d[r + 2]) << 8 | static_cast<unsigned char>(d[r + 3]);
    else
      length = form;
    r += header;
    const int take = std::min(length, n - r);
    std::memmove(d + w, d + r, static_cast<size_t>(take));
    w += take;
    r += take;
  }
  std::memmove(d + w, d + r, static_cast<size_t>(n - r));
  content.Truncate(w + n - r);
  return true;
}

// ---------------------------------------------------------------------------
// The JSON operations of clsXML

int clsXML::LoadFromJSONFile(const clsString& path) {
  clsJSON json;
  json.LoadFromFile(path);
  return LoadFromJSON(json);
}

int clsXML::LoadFromJSON(const clsJSON& json) {
  clsString text = json.ToXml(clsString());
  clsString traceFile = clsJSON::TraceFile();
  if (!traceFile.IsEmpty()) text.SaveToFile(traceFile, /*overwrite=*/true);
  return Parse(text, clsString());
}

int clsXML::ParseJSON(const clsString& text) {
  clsJSON json;
  json.Parse(text);
  return LoadFromJSON(json);
}

clsXML* clsXML::FindObject(const clsString& path) {
  clsXML* node = this;
  while (clsXML* inner = node->children_.Find("_object_")) node = inner;
  if (path.IsEmpty()) return node;
  return node->FindNode(path);
}

}  // namespace qarnbase
