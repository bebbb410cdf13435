// Token, equality and fill functions: FEQ FTOKEN FTOKENL FTOKENR FTOKENLW
// FTOKENRW FFILL. A separator or fill character is the first character of
// its argument, NUL when that is empty (a NUL separator makes the whole text
// one token).
#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"

namespace orvante {

int FnFEQ(clsCall& call) {
  if (call.Count < 2) return call.Fail(clsParser::peParameters);
  const clsString value = call.Arg(1).GetText();
  bool equal = false;
  for (int i = 2; i <= call.Count && !equal; ++i) equal = call.Arg(i).GetText().Compare(value) == 0;
  call.Result().SetText(clsString(equal ? "1" : "0"));
  return 0;
}

namespace {

enum class tokenPart { token, left, right };

// FTOKEN, FTOKENLW, FTOKENRW: token index, or the text before or after the
// separator that ends it; an empty answer for a token that exists takes the
// token at the default index.
int TokenAt(clsCall& call, tokenPart part) {
  if (call.Count < 3) return call.Fail(clsParser::peParameters);
  const int index = call.Arg(3).AsInt();
  const int fallback = call.Count >= 4 ? call.Arg(4).AsInt() : index;
  if (fallback > index) return call.Fail(feDefaultIndex);
  const clsString text = call.Arg(1).GetText();
  const char sep = call.Arg(2).GetText().FirstChar();
  clsString result;
  clsString remembered;
  int pos = 0;
  // pos turns -1 once a token reaches the end: no further token is read.
  for (int i = 0; i <= index && pos >= 0; ++i) {
    const clsString token = text.GetToken(sep, pos);
    if (i == fallback) remembered = token;
    if (i != index) continue;
    switch (part) {
      case tokenPart::token: result = token; break;
      case tokenPart::left: result = pos < 0 ? text : text.Left(pos - 1); break;
      case tokenPart::right: result = pos < 0 ? clsString() : text.Mid(pos); break;
    }
    if (fallback != index && result.IsEmpty()) result = remembered;
  }
  call.Result().SetText(result);
  return 0;
}

}  // namespace

int FnFTOKEN(clsCall& call) { return TokenAt(call, tokenPart::token); }
int FnFTOKENLW(clsCall& call) { return TokenAt(call, tokenPart::left); }
int FnFTOKENRW(clsCall& call) { return TokenAt(call, tokenPart::right); }

int FnFTOKENL(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString text = call.Arg(1).GetText();
  int pos = 0;
  call.Result().SetText(text.GetToken(call.Arg(2).GetText().FirstChar(), pos));
  return 0;
}

int FnFTOKENR(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString text = call.Arg(1).GetText();
  int pos = 0;
  text.GetToken(call.Arg(2).GetText().FirstChar(), pos);
  call.Result().SetText(pos < 0 ? clsString() : text.Mid(pos));
  return 0;
}

int FnFFILL(clsCall& call) {
  if (call.Count != 3) return call.Fail(clsParser::peParameters);
  // In 64 bits, so that -2^31 turns positive; a width past the limit of a
  // built text is refused rather than allocated.
  const int64_t width = call.Arg(2).AsInt();
  if (width > kMaxBuiltText || -width > kMaxBuiltText) return call.Fail(feBadParameter2);
  clsString text = call.Arg(1).GetText();
  const char fill = call.Arg(3).GetText().FirstChar();
  if (width > 0)
    text.PadLeft(fill, static_cast<int>(width));
  else
    text.PadRight(fill, static_cast<int>(-width));
  call.Result().SetText(text);
  return 0;
}

}  // namespace orvante
