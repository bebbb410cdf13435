// The text line of a row: one text per field, tab- or ";"-separated.
#include <cstring>
#include <exception>
#include <string>

#include "QarnOrvante/record/field_text.h"
#include "QarnOrvante/record/row.h"

namespace orvante {

namespace {

// True when every double quote of token is closed (an even count).
bool QuotesClosed(const clsString& token) {
  int quotes = 0;
  for (int i = 0; i < token.Length(); ++i) quotes += token[i] == '"';
  return quotes % 2 == 0;
}

}  // namespace

// A token that begins with a double quote is a quoted text (as ToText writes
// text fields) and runs to its closing quote, so a tab inside the text does
// not split the field; other tokens end at the next tab. A quote that is
// never closed would swallow every later field of the line, so such a token
// ends at the next tab too.
clsString NextTextToken(const clsString& line, int& pos, bool quoted) {
  if (quoted && pos >= 0 && pos < line.Length() && line[pos] == '"') {
    int next = pos;
    clsString token = line.GetToken('\t', next, /*honourQuotes=*/true, /*skipEmpty=*/false, '"');
    if (QuotesClosed(token)) {
      pos = next;
      return token;
    }
  }
  return line.GetToken('\t', pos);
}

bool clsRowData::ToText(clsString& out, bool trim, int mode, const clsString& lineBreak) const {
  out = clsString();
  // Only modes 0 (tab) and 1 (";") have a separator; any other leaves the
  // line empty.
  if (mode != 0 && mode != 1) return true;
  const char separator = mode == 0 ? '\t' : ';';
  try {
    for (int i = 0; i < fieldCount_; ++i) {
      clsFieldView view;
      const clsField* f = ViewField(i, view);
      clsString text = f ? f->ToText(lineBreak) : clsString();
      if (trim) text.Trim(' ');
      if (i > 0) out.Append(separator);
      out.Append(text);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool QuotedTextKind(char type) { return type == '\0' || std::strchr("BCDFHILSUbcdfhilstu", type) == nullptr; }

std::string NulFault(const clsString& text, const char* subject) {
  if (text.Length() <= 0) return std::string();
  const void* nul = std::memchr(text.Data(), '\0', static_cast<size_t>(text.Length()));
  if (!nul) return std::string();
  return std::string(subject) + " holds a NUL character at byte " +
         std::to_string(static_cast<const char*>(nul) - text.Data() + 1) + ", which no field keeps";
}

std::string ReadTextLine(const clsString& line, const clsString& types, int fields, bool trim,
                         const clsString& lineBreak, bool useMap, const clsPCollection<int>* map,
                         int autoField, std::vector<clsRowValue>& out, int* badField) {
  if (std::string fault = NulFault(line, "it"); !fault.empty()) return fault;
  const int n = useMap ? (map ? map->Count() : 0) : fields;
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    const int d = useMap ? map->GetValue(i) : i;
    const char type = d >= 0 && d < types.Length() ? types[d] : '\0';
    clsString token = NextTextToken(line, pos, QuotedTextKind(type));
    if (d < 0 || d >= fields) continue;
    if (trim) token.Trim(' ');
    if (d == autoField) {
      // An auto-increment value below 1 means "not given": keep the
      // value the row drew when it was made.
      int value = 0;
      token.GetValue(value);
      if (value < 1) continue;
    }
    clsFieldText read = ReadFieldLine(type, token, lineBreak);
    if (!read.why.empty()) {
      if (badField) *badField = d;
      return read.why;
    }
    out.push_back({d, std::move(read.text)});
  }
  return std::string();
}

std::string ReadRowTexts(const clsCStrings& values, const clsString& types, int fields, const clsCInts& skip,
                         std::vector<clsRowValue>& out, int* badField) {
  for (int i = 0; i < fields; ++i) {
    if (skip.IndexOf(i) >= 0) continue;
    clsFieldText read =
        ReadFieldText(i < types.Length() ? types[i] : '\0', values.GetValue(i), /*literal=*/true);
    if (!read.why.empty()) {
      if (badField) *badField = i;
      return read.why;
    }
    out.push_back({i, std::move(read.text)});
  }
  return std::string();
}

bool clsRowData::FromText(const clsString& line, bool trim, const clsString& lineBreak, bool useMap,
                          const clsPCollection<int>* map, int autoField) {
  try {
    // Every token is read before the first field changes: a line that
    // cannot be stored whole changes nothing.
    std::vector<clsRowValue> values;
    if (!ReadTextLine(line, owner_ ? owner_->GetTableInfo().FieldTypes : clsString(), fieldCount_, trim,
                      lineBreak, useMap, map, autoField, values)
             .empty())
      return false;
    SetModified();
    tag_ = 0;
    for (const clsRowValue& v : values)
      if (clsField* f = GetField(v.field)) f->FromText(v.text, lineBreak);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace orvante
