// Reading the command library's requests: the XML command list and the
// speech command, and the tags in front of a spoken text.
#include "platform/qarncall/request.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qarncall {
namespace {

// The document owns every node of its tree, so a node pointer is good only while the DocPtr lives.
// ReadRequest copies all texts into strings before it returns.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Names match without regard to case. A null node or one that is not an element (white space, a
// comment) gives false, so callers may pass any node unchecked.
bool NameIs(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

// Looks at direct children only, and a null parent gives null, so lookups can be chained without a
// test in between.
const xmlNode* FirstChild(const xmlNode* parent, const char* name) {
  for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (NameIs(n, name)) return n;
  return nullptr;
}

// The document is read as ISO-8859-1, so every byte became the code point
// of the same value; this turns libxml2's UTF-8 back into those bytes. A
// character above U+00FF (only a numeric reference can make one) does not
// fit the program's text: false.
bool ToBytes(const xmlChar* utf8, std::string& out) {
  out.clear();
  if (!utf8) return true;
  for (const unsigned char* p = utf8; *p;) {
    if (*p < 0x80) {
      out += static_cast<char>(*p++);
    } else if ((*p & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
      // The byte 0xE8 arrives as C3 A8 and goes back as (0x03 << 6) | 0x28 = 0xE8. U+0100 arrives
      // as C4 80, gives 0x100 and is refused. Reading p[1] stays inside the text: at worst it is
      // the closing NUL, which fails the test above.
      unsigned code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      if (code > 0xFF) return false;
      out += static_cast<char>(code);
      p += 2;
    } else {
      return false;
    }
  }
  return true;
}

// A null node has no content and gives an empty text with true, so a missing element looks like an
// empty one. The content is libxml2's own copy and must be freed here.
bool Text(const xmlNode* node, std::string& out) {
  xmlChar* content = xmlNodeGetContent(node);
  bool ok = ToBytes(content, out);
  xmlFree(content);
  return ok;
}

// An absent attribute gives an empty text and true. False means only that a character does not fit
// a single byte.
bool Attribute(const xmlNode* node, const char* name, std::string& out) {
  out.clear();
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  bool ok = ToBytes(value, out);
  xmlFree(value);
  return ok;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because std::equal reads as many characters of b as a has.
  // The casts keep bytes above 0x7F from reaching tolower as negative values, which it does not
  // allow.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool ReadCommand(const xmlNode* node, WebCommand& command, std::string& error) {
  std::string type;
  if (!Attribute(node, "type", type)) return error = "bad characters in the command type", false;
  // A missing type or any other word, such as "put", becomes Post rather than an error.
  command.method = EqualsNoCase(type, "get")     ? WebMethod::Get
                   : EqualsNoCase(type, "patch") ? WebMethod::Patch
                                                 : WebMethod::Post;
  if (!Text(FirstChild(node, "url"), command.url)) return error = "bad characters in the address", false;
  // Catches both an empty address and a missing one, since Text reports the two alike.
  if (command.url.empty()) return error = "a command without address", false;
  for (const xmlNode* f = FirstChild(node, "fields") ? FirstChild(node, "fields")->children : nullptr; f;
       f = f->next) {
    if (!NameIs(f, "field")) continue;
    std::string name, value;
    if (!Attribute(f, "name", name) || !Text(f, value)) return error = "bad characters in a field", false;
    // Repeated names are kept as separate entries, in document order.
    command.fields.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

// The ISO-8859-1 reading must not be overruled by a declaration inside the
// text: the program writes single bytes and never declares an encoding.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;

}  // namespace

// Each failure sets error and then gives false through the comma operator. After a failure request
// may already hold the commands read before the bad one, so it is to be used only on true.
bool ReadRequest(std::string_view text, Request& request, std::string& error) {
  request = Request();
  // Must come before the cast below, as libxml2 takes the length as an int.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return error = "request too long", false;
  DocPtr doc(
      xmlReadMemory(text.data(), static_cast<int>(text.size()), "request.xml", "ISO-8859-1", kParseOptions));
  if (!doc) return error = "the request is not well-formed XML", false;
  // Entity declarations could make a small request expand to a huge one;
  // the program never writes a document type.
  if (doc->intSubset || doc->extSubset) return error = "a request may not hold a document type", false;
  const xmlNode* root = xmlDocGetRootElement(doc.get());

  if (NameIs(root, "voice")) {
    std::string command, words;
    if (!Attribute(root, "command", command)) return error = "bad characters in the speech command", false;
    // STOP wins even when the element also holds a text.
    if (EqualsNoCase(command, "STOP")) {
      request.kind = Request::Kind::StopSpeaking;
      return true;
    }
    const xmlNode* textNode = FirstChild(root, "text");
    if (!textNode) return error = "a speech command without text", false;
    // Text returns character data only, so the speech tags reach ReadSpeechText only if they were
    // escaped or put in a CDATA section. Markup of real child elements would be lost.
    if (!Text(textNode, words)) return error = "bad characters in the spoken text", false;
    request.kind = Request::Kind::Speak;
    request.speech = ReadSpeechText(words);
    return true;
  }

  if (!NameIs(root, "qarn")) return error = "neither a command list nor a speech command", false;
  const xmlNode* commands = FirstChild(root, "commands");
  for (const xmlNode* c = commands ? commands->children : nullptr; c; c = c->next) {
    if (!NameIs(c, "command")) continue;
    WebCommand command;
    // One bad command refuses the whole list, and CallExecute carries nothing out until the list
    // has been read to its end.
    if (!ReadCommand(c, command, error)) return false;
    request.commands.push_back(std::move(command));
  }
  if (request.commands.empty()) return error = "a command list without commands", false;
  request.kind = Request::Kind::Web;
  return true;
}

namespace {

// The value of name='value' (or "value") inside a tag; empty when absent.
std::string TagValue(std::string_view tag, std::string_view name) {
  // Tries each place where name occurs until one is followed by an equals sign. In volume
  // level='70' the name level is found at 7, the quote at 13 and its partner at 16, which gives
  // the two characters from 14: 70.
  for (size_t at = 0; (at = tag.find(name, at)) != std::string_view::npos; at += name.size()) {
    size_t p = at + name.size();
    while (p < tag.size() && tag[p] == ' ') ++p;
    if (p >= tag.size() || tag[p] != '=') continue;
    ++p;
    while (p < tag.size() && tag[p] == ' ') ++p;
    if (p >= tag.size()) return "";
    char quote = tag[p];
    if (quote != '\'' && quote != '"') {
      // Without quotes the value ends at a space or semicolon, so a list such as
      // Language=410;Gender=Male needs quotes to arrive whole.
      size_t end = tag.find_first_of(" ;", p);
      return std::string(tag.substr(p, end == std::string_view::npos ? end : end - p));
    }
    // Only the same kind of quote closes the value, so the other kind may stand inside it. An
    // unclosed value counts as absent.
    size_t end = tag.find(quote, p + 1);
    if (end == std::string_view::npos) return "";
    return std::string(tag.substr(p + 1, end - p - 1));
  }
  return "";
}

int Clamped(std::string_view text, int low, int high, int fallback) {
  std::string digits(text);
  char* end = nullptr;
  // Reads the leading number and ignores what follows, so "70%" gives 70, while text without a
  // number gives the fallback. The clamp works on the long, before the narrowing to int: a volume
  // of 250 becomes 100.
  long v = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || end == digits.c_str()) return fallback;
  return static_cast<int>(std::clamp<long>(v, low, high));
}

// Windows language identifiers (hexadecimal) of the voices a program may
// ask for, and the espeak-ng language that speaks them.
struct LanguageCode {
  unsigned id;
  const char* language;
};
constexpr LanguageCode kLanguages[] = {
    {0x410, "it"}, {0x810, "it"}, {0x409, "en-us"}, {0x809, "en"},    {0x407, "de"},
    {0x40C, "fr"}, {0x40A, "es"}, {0xC0A, "es"},    {0x416, "pt-br"}, {0x816, "pt"},
};

// "Language=410;Gender=Male" into the speech choices.
void ReadRequired(std::string_view required, SpeechText& speech) {
  size_t from = 0;
  // A closing semicolon leaves an empty last item, which has no equals sign and is passed over.
  // When a key is repeated, the later valid choice replaces the earlier.
  while (from <= required.size()) {
    size_t end = required.find(';', from);
    std::string_view item = required.substr(from, end == std::string_view::npos ? end : end - from);
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
      if (EqualsNoCase(key, "Language")) {
        // The digits are hexadecimal without needing a prefix: "410" is 0x410, Italian. An
        // identifier outside the table leaves the language as it was.
        unsigned id = static_cast<unsigned>(std::strtoul(std::string(value).c_str(), nullptr, 16));
        for (const LanguageCode& code : kLanguages)
          if (code.id == id) speech.language = code.language;
      } else if (EqualsNoCase(key, "Gender")) {
        speech.gender = EqualsNoCase(value, "Male") ? 1 : EqualsNoCase(value, "Female") ? 2 : 0;
      }
    }
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
}

}  // namespace

// From "<pitch absmiddle='-4'><volume level='70'>Ciao" come pitch -4, volume 70 and the words
// "Ciao". The first character that is neither a space nor the start of a tag ends the choices, so
// later tags stay in the words.
SpeechText ReadSpeechText(std::string_view text) {
  SpeechText speech;
  size_t at = 0;
  for (;;) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at >= text.size() || text[at] != '<') break;
    size_t end = text.find('>', at);
    // A "<" that is never closed is no tag: it and all after it are spoken as words.
    if (end == std::string_view::npos) break;
    std::string_view tag = text.substr(at + 1, end - at - 1);
    if (tag.starts_with("voice"))
      ReadRequired(TagValue(tag, "required"), speech);
    else if (tag.starts_with("pitch"))
      speech.pitch = Clamped(TagValue(tag, "absmiddle"), -10, 10, 0);
    else if (tag.starts_with("volume"))
      speech.volume = Clamped(TagValue(tag, "level"), 0, 100, 100);
    at = end + 1;
  }
  // at never passes the end of the text, so substr cannot throw. A text of tags alone gives empty
  // words.
  speech.words = std::string(text.substr(at));
  return speech;
}

}  // namespace qarncall
