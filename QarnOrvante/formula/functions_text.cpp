// Text and encoding functions: FTRIM FTRIML FTRIMR FLEN FCASE FTEXT FCHAR
// FMD5 FHEX FBIN F64 FREVERSE FINSTR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "QarnOrvante/formula/builtins.h"
#include "QarnOrvante/formula/parser.h"
#include "platform/text/text.h"

namespace orvante {

namespace {

// FTRIM, FTRIML, FTRIMR: argument 2 is exactly one character, not NUL.
int TrimWith(clsCall& call, bool alsoRight, bool rightOnly) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString what = call.Arg(2).GetText();
  if (what.Length() != 1 || what[0] == 0) return call.Fail(feBadParameter2);
  clsString text = call.Arg(1).GetText();
  text.Trim(what[0], alsoRight, rightOnly);
  call.Result().SetText(text);
  return 0;
}

// FHEX, FBIN, F64: the 64-bit value as unsigned digits.
clsString Digits(const clsOperando& value, int base, int minDigits) {
  clsString text;
  text.FormatInteger(value.AsInt64(), /*negative=*/false, base, minDigits, /*letters=*/false);
  return text;
}

// The canonical form of a path, or empty when it does not resolve.
std::string Canonical(const std::string& osPath) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(osPath.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// The bytes of the file FTEXT names, up to the first NUL; false when the
// file may not or cannot be read. Formulas come from archives and remote
// peers, so a name reaches only regular files below the parser's base
// folder, after every link and ".." is resolved, and no larger than a built
// text may be.
bool ReadBelowBase(const clsParser& parser, const clsString& name, clsString& text) {
  if (!(parser.GetCapabilities() & clsParser::pcReadFiles)) return false;
  if (parser.GetFileBase().IsEmpty() || name.IsEmpty()) return false;
  const std::string base = Canonical(qarntext::OsPath(parser.GetFileBase().c_str()));
  if (base.empty()) return false;
  std::string wanted = qarntext::OsPath(name.c_str());
  if (wanted[0] != '/') wanted = base + "/" + wanted;
  const std::string file = Canonical(wanted);
  const std::string inside = base == "/" ? base : base + "/";
  if (file.compare(0, inside.size(), inside) != 0) return false;
  // O_NONBLOCK: a FIFO planted there must not hang the evaluation at open;
  // O_NOFOLLOW: a link swapped in after the check is refused.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxBuiltText;
  std::string bytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;  // a file that shrank ends early
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  close(fd);
  if (!ok) return false;
  const size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  text.SetBytes(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

}  // namespace

int FnFTRIM(clsCall& call) { return TrimWith(call, /*alsoRight=*/true, /*rightOnly=*/false); }
int FnFTRIML(clsCall& call) { return TrimWith(call, /*alsoRight=*/false, /*rightOnly=*/false); }
int FnFTRIMR(clsCall& call) { return TrimWith(call, /*alsoRight=*/false, /*rightOnly=*/true); }

int FnFLEN(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetInteger(static_cast<uint64_t>(call.Arg(1).GetLength()));
  return 0;
}

int FnFCASE(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  const clsString text = call.Arg(1).GetText();
  switch (call.Arg(2).AsInt()) {
    case 0: call.Result().SetText(text.Upper()); break;
    case 1: call.Result().SetText(text.Lower()); break;
    case 2: call.Result().SetText(text.UpperFirst()); break;
    case 3: call.Result().SetText(text.Capitalize()); break;
    default: break;  // argument 1 stays, with its kind
  }
  return 0;
}

int FnFTEXT(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  clsString text;
  if (!ReadBelowBase(call.Parser, call.Arg(1).GetText(), text)) return call.Fail(feFileNotFound);
  call.Result().SetText(text);
  return 0;
}

int FnFCHAR(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  const char c = static_cast<char>(call.Arg(1).AsInt() & 0xFF);
  clsString text;
  if (c != 0) text.Append(c);
  call.Result().SetText(text);
  return 0;
}

int FnFMD5(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetText(call.Arg(1).GetText().MD5(false));
  return 0;
}

int FnFHEX(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetText(Digits(call.Arg(1), 16, 16));
  return 0;
}

int FnFBIN(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  call.Result().SetText(Digits(call.Arg(1), 2, 0));
  return 0;
}

int FnF64(clsCall& call) {
  if (call.Count != 1) return call.Fail(clsParser::peParameters);
  const clsString bits = Digits(call.Arg(1), 2, 64);
  clsString text;
  for (int i = 0; i < 64; i += 8) {
    text.Append(bits.Data() + i, 8);
    text.Append('\n');
  }
  call.Result().SetText(text);
  return 0;
}

int FnFREVERSE(clsCall& call) {
  if (call.Count != 2) return call.Fail(clsParser::peParameters);
  clsString text = call.Arg(1).GetText();
  text.ReverseBlocks(call.Arg(2).AsInt());
  call.Result().SetText(text);
  return 0;
}

int FnFINSTR(clsCall& call) {
  if (call.Count != 2 && call.Count != 3) return call.Fail(clsParser::peParameters);
  const int start = call.Count == 3 ? call.Arg(3).AsInt() : 0;
  const clsString sought = call.Arg(1).GetText();
  const clsString searched = call.Arg(2).GetText();
  call.Result().SetInt(start < 0 ? -1 : searched.FindUnquoted(sought, start, 0, 0));
  return 0;
}

}  // namespace orvante
