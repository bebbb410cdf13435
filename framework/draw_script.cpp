// The drawing-script language: reading one command line into a command.
#include "framework/draw_script.h"

using qarnbase::clsString;

namespace {

// A whole decimal number; an empty (or blank) token is 0.
bool ReadNumber(clsString token, int& value, clsString& error) {
  token.Trim(' ', /*alsoRight=*/true);
  value = 0;
  // An empty token reads from "", so that p[0] below is a zero character and the result is 0.
  const char* p = token.Length() ? token.c_str() : "";
  const int n = token.Length();
  int i = 0;
  // True for either sign, as it only says that a first character is to be skipped; the sign itself
  // is taken from p[0] at the end.
  const bool negative = n > 0 && (p[0] == '-' || p[0] == '+');
  if (negative) ++i;
  // A sign without digits is an error, unlike an empty token.
  if (i == n && n > 0) {
    error = clsString("bad number '") + token + "'";
    return false;
  }
  long long v = 0;
  for (; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') {
      error = clsString("bad number '") + token + "'";
      return false;
    }
    v = v * 10 + (p[i] - '0');
    // Tested after each digit, so a long run of digits stops as soon as it passes the limit; the
    // limit holds for the magnitude, whatever the sign.
    if (v > kScriptNumberLimit) {
      error = clsString("number out of range '") + token + "'";
      return false;
    }
  }
  value = static_cast<int>(p[0] == '-' ? -v : v);
  return true;
}

}  // namespace

bool ParseScriptLine(const clsString& line, tagScriptCommand& command, clsString& error) {
  // The reset means that an ignored line returns true with a default command, and nothing of an
  // earlier line remains.
  command = tagScriptCommand();
  int pos = 0;
  // Empty tokens are kept so that later ones hold their places: "T,10,,30,40,Hi" gives the numbers
  // 10, 0, 30, 40 and the rest "Hi". Each call moves pos on, so the tokens have to be taken in the
  // order of the line.
  auto token = [&] { return line.GetToken(',', pos, /*honourQuotes=*/true, /*skipEmpty=*/false, '\''); };
  auto rest = [&] { return pos >= 0 && pos < line.Length() ? line.Mid(pos) : clsString(); };
  auto numbers = [&](int count) {
    for (int i = 0; i < count; ++i)
      if (!ReadNumber(token(), command.n[i], error)) return false;
    return true;
  };
  clsString name = token();
  name.Trim(' ', /*alsoRight=*/true);
  if (name.Length() != 1) return true;  // not a command of the language: ignored
  switch (name.c_str()[0]) {
    case 'F':
    case 'f': {
      command.kind = tagScriptCommand::kFont;
      clsString size = token();
      size.Trim(' ', /*alsoRight=*/true);
      // An omitted size and a written 0 both leave 0 in n[0]; this flag tells them apart.
      command.defaultSize = size.Length() == 0;
      if (!ReadNumber(size, command.n[0], error) || !ReadNumber(token(), command.n[1], error)) return false;
      command.word = token();
      if (!ReadNumber(token(), command.n[2], error)) return false;
      // The text is taken unsplit from pos, so commas in it are kept.
      command.rest = rest();
      return true;
    }
    case 'N':
    case 'n':
      command.kind = tagScriptCommand::kPen;
      if (!ReadNumber(token(), command.n[0], error) || !ReadNumber(token(), command.n[1], error))
        return false;
      command.word = token();
      return ReadNumber(token(), command.n[2], error);
    case 'T':
    case 't':
    case 'I':
    case 'i':
      // Setting bit 0x20 makes an ASCII letter lower case, so one comparison serves both
      // spellings.
      command.kind = (name.c_str()[0] | 0x20) == 't' ? tagScriptCommand::kText : tagScriptCommand::kPicture;
      if (!numbers(4)) return false;
      command.rest = rest();
      return true;
    case 'P':
    case 'p': command.kind = tagScriptCommand::kPage; return true;
    case 'L':
    case 'l':
    case 'B':
    case 'b':
      command.kind = (name.c_str()[0] | 0x20) == 'l' ? tagScriptCommand::kLine : tagScriptCommand::kBox;
      return numbers(4);
    default: return true;
  }
}
