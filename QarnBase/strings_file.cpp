// File forms of the string lists: clsStrings and clsCStrings loaded from and
// saved to files.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/strings.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace qarnbase {
namespace {

// A whole list goes through the safe replacement (a full disk or a crash
// leaves the old file whole); an append adds to the file as it is.
bool WriteText(const clsString& path, const std::string& text, bool overwrite) {
  if (overwrite) return qarntext::WriteFileAtomic(qarntext::OsPath(path.c_str()), text.data(), text.size());
  clsFile file;
  if (!file.Open(path, "a+b")) return false;
  bool ok = text.empty() || file.WriteRaw(text.data(), static_cast<int>(text.size()));
  ok = ok && file.IsOk();
  file.Close();
  return ok;
}

// Lines are read in pieces of at most this many bytes (a line buffer of
// 65,535 bytes with room for the terminator); a longer line becomes several
// items.
constexpr int kLinePiece = 65534;
// A line read whole is as long as the file lets it be (a text's length is
// an int).
constexpr int kWholeLine = INT_MAX - 2;

// Reads a text file as the C library's text mode does on the system's home
// platform: every CR LF pair is one line end. Each line, or each piece of at
// most pieceLimit bytes of a long line, goes to emit without its line end. A
// CR not followed by LF is data. False when emit fails.
template <class F>
bool ReadTextLines(clsFile& file, int pieceLimit, F emit) {
  const int kLinePiece = pieceLimit;
  std::vector<char> raw(1 << 16);
  clsString piece;
  piece.Reserve(std::min(kLinePiece, 1 << 16) + 2);
  bool ok = true;
  auto flush = [&] {
    ok = emit(piece);
    piece.SetLength(0);
  };
  // Adds bytes of a line, handing on every piece that reaches the limit at
  // once: the next read starts a new piece, even when it is just the line end.
  auto append = [&](const char* bytes, int n) {
    while (n > 0 && ok) {
      const int take = std::min(n, kLinePiece - piece.Length());
      piece.Append(bytes, take);
      bytes += take;
      n -= take;
      if (piece.Length() >= kLinePiece) flush();
    }
  };
  bool pendingCR = false;
  for (;;) {
    const int n = file.Read(raw.data(), static_cast<int>(raw.size()));
    if (n <= 0) break;
    const char* data = raw.data();
    int i = 0;
    while (i < n && ok) {
      if (pendingCR) {
        pendingCR = false;
        if (data[i] == '\n') {
          flush();
          ++i;
          continue;
        }
        append("\r", 1);
      }
      int end = i;
      while (end < n && data[end] != '\r' && data[end] != '\n') ++end;
      append(data + i, end - i);
      i = end;
      if (i < n && ok) {
        if (data[i] == '\n')
          flush();
        else
          pendingCR = true;
        ++i;
      }
    }
    if (!ok) return false;
  }
  if (pendingCR) append("\r", 1);
  // The last line keeps its text even without a line end.
  if (ok && piece.Length() > 0) flush();
  return ok;
}

// Key or item text as the escaped file form writes it: in double quotes
// (inner ones doubled), then every backslash doubled.
clsString Escaped(const clsString& text) {
  return text.Quote('"').Replace("\\", "\\\\", /*firstOnly=*/false, /*matchCase=*/true, /*wordStart=*/false);
}

}  // namespace

bool clsStrings::LoadFromFile(const clsString& path, int n) {
  Clear(true);
  clsString content;
  content.LoadFromFile(path);
  if (n <= 0) {
    SetText(content, 0, /*unquote=*/false);
    return true;
  }
  for (int pos = 0; pos < content.Length(); pos += n)
    Add(content.Data() + pos, std::min(n, content.Length() - pos));
  return true;
}

bool clsStrings::SaveToFile(const clsString& path, bool withKeys, bool escape, bool overwrite,
                            char keySeparator) const {
  std::string text;
  clsString line;
  for (int i = 0; i < Count(); ++i) {
    const clsString* item = GetItem(i);
    if (!item) continue;
    line.Clear();
    if (withKeys) {
      if (const clsVariant* key = GetKey(i)) line.Append(escape ? Escaped(key->AsString()) : key->AsString());
      if (keySeparator) line.Append(keySeparator);
    }
    line.Append(escape ? Escaped(*item) : *item);
    line.Append("\r\n", 2);
    text.append(line.Data(), static_cast<size_t>(line.Length()));
  }
  return WriteText(path, text, overwrite);
}

// ---------------------------------------------------------------------------

bool clsCStrings::LoadFromFile(const clsString& path) {
  Clear(/*deleteItems=*/true, /*keepArray=*/true);
  return AppendFromFile(path);
}

bool clsCStrings::AppendFromFile(const clsString& path) { return AppendLines(path, kLinePiece); }

bool clsCStrings::LoadWholeLines(const clsString& path) {
  Clear(/*deleteItems=*/true, /*keepArray=*/true);
  return AppendLines(path, kWholeLine);
}

bool clsCStrings::AppendLines(const clsString& path, int pieceLimit) {
  clsFile file;
  if (!file.Open(path, "rb")) return false;
  const bool ok =
      ReadTextLines(file, pieceLimit, [this](const clsString& line) { return AddCopy(line, 1) >= 0; });
  file.Close();
  return ok;
}

bool clsCStrings::SaveToFile(const clsString& path, const clsString& lineEnd, bool overwrite) const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    const clsString* item = GetItem(i);
    if (!item) continue;
    if (item->Length() > 0) text.append(item->Data(), static_cast<size_t>(item->Length()));
    if (lineEnd.Length() > 0) text.append(lineEnd.Data(), static_cast<size_t>(lineEnd.Length()));
  }
  return WriteText(path, text, overwrite);
}

}  // namespace qarnbase
