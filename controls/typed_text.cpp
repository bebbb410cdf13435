// Typed field values read by the format settings into the forms the engine reads exactly.
#include "controls/typed_text.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "QarnBase/datetime.h"
#include "QarnOrvante/record/field_text.h"
#include "platform/vcl/sysutils.h"

namespace {

using qarnbase::clsString;

[[noreturn]] void Refuse(const std::string& typed, const char* what) {
  throw vcl::EConvertError(vcl::AnsiString("'" + typed + "' is not a valid " + what + "."));
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// A number written with the decimal separator and, in its whole part
// only, thousands separators between groups of three digits, and an
// exponent; with fraction the part after the separator is allowed. The
// result has '.' and no separators; false when the text does not read
// whole.
bool PlainNumber(const std::string& text, bool fraction, std::string& plain) {
  size_t i = 0;
  plain.clear();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  size_t whole = 0, group = 0;
  bool grouped = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (Digit(c)) {
      plain += c;
      ++whole;
      ++group;
    } else if (c == vcl::ThousandSeparator && c != vcl::DecimalSeparator) {
      // The first group holds one to three digits, every later one three.
      if (group == 0 || (grouped ? group != 3 : group > 3)) return false;
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (whole == 0 || (grouped && group != 3)) return false;
  if (i < text.size() && text[i] == vcl::DecimalSeparator) {
    if (!fraction) return false;
    plain += '.';
    size_t decimals = 0;
    for (++i; i < text.size() && Digit(text[i]); ++i, ++decimals) plain += text[i];
    if (decimals == 0) return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') plain += '-';
      ++i;
    }
    size_t digits = 0;
    for (; i < text.size() && Digit(text[i]); ++i, ++digits) plain += text[i];
    if (digits == 0) return false;
  }
  return i == text.size();
}

}  // namespace

clsString ReadTypedText(char type, const clsString& typed) {
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 32);
  if (type == 'T' || type == '=' || type == '\0') return typed;
  const std::string raw(typed.c_str(), typed.Length());
  const std::string text = Trim(raw);
  if (text.empty()) return clsString();
  std::string plain;
  // Read by the settings into the plain form, then by the field's own rules
  // (range, digits kept, yes/no words), which every writer of a field
  // shares, with their reason ("lies outside the range of its field ...").
  auto field = [&] {
    orvante::clsFieldText read = orvante::ReadFieldText(type, clsString(plain.c_str()), /*literal=*/true);
    if (!read.why.empty()) throw vcl::EConvertError(vcl::AnsiString("'" + raw + "' " + read.fault + "."));
    return read.text;
  };
  switch (type) {
    case 'D': {
      // A fraction of a second after the time ("10:20:30.25") goes to the
      // field's reading, which keeps milliseconds and refuses finer ones.
      std::string body = text, fraction;
      if (const size_t dot = text.rfind('.');
          dot != std::string::npos && dot + 1 < text.size() && dot > 0 && Digit(text[dot - 1]) &&
          text.find(' ') < dot && text.find(vcl::TimeSeparator, text.find(' ')) < dot &&
          text.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
        body = text.substr(0, dot);
        fraction = text.substr(dot + 1);
      }
      vcl::TDateTime value = 0;
      if (!vcl::TryStrToDateTime(vcl::AnsiString(body), value)) Refuse(raw, "date");
      vcl::Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
      vcl::DecodeDate(value, y, m, d);
      vcl::DecodeTime(value, h, n, s, ms);
      const qarnbase::clsDateTime date(y, m, d, h, n, s * 1000 + ms);
      if (!date.IsValid()) Refuse(raw, "date");
      if (fraction.empty()) return date.GetIsoText(/*compact=*/false);
      plain = std::string(date.GetIsoText(/*compact=*/false).c_str()) + "." + fraction;
      return field();
    }
    case 'F':
    case 'S':
      if (!PlainNumber(text, /*fraction=*/true, plain)) Refuse(raw, "number");
      return field();
    case 'C':
      if (!PlainNumber(text, /*fraction=*/true, plain)) Refuse(raw, "amount");
      return field();
    case 'L':
    case 'I':
    case 'U':
      if (!PlainNumber(text, /*fraction=*/false, plain)) Refuse(raw, "whole number");
      return field();
    case 'B':
      plain = text;
      if (orvante::ReadFieldText(type, clsString(plain.c_str()), /*literal=*/true).why.empty())
        return field();
      Refuse(raw, "yes/no value");
    case 'H':
      if (raw.size() > 1) Refuse(raw, "character");
      return typed;
    default: return typed;
  }
}
