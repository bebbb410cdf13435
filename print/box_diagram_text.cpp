// The text form of box diagrams: key=value lines with "{" and "}" blocks,
// written by the diagram and its boxes and read back leniently (Load) or,
// for outside input, checked line by line first (LoadChecked).
#include <cxxabi.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "QarnBase/exception.h"
#include "QarnBase/file.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"
#include "platform/vcl/language.h"
#include "print/box_diagram.h"
#include "print/diagram_box.h"

namespace qarngrafica {

namespace {

// Limits of the checked reader: nothing a real diagram comes near, and small
// enough that a hostile file cannot make the reader exhaust the stack or the
// memory.
constexpr int kMaxNesting = 32;
constexpr int kMaxBoxes = 100000;
constexpr int kMaxCoordinate = 1000000;
constexpr int kMaxLength = 1000;
constexpr long long kMaxFileBytes = 16LL << 20;

// The reading under way on this thread: how strict it is, how deep in
// nested groups, how many boxes it read, and where the block being read
// ends. Every block is a range of the one list of lines, so an index is
// also the line number of a message.
struct tagReadContext {
  bool strict = false;
  int depth = 0;
  int boxes = 0;
  int end = INT_MAX;  // one past the last line of the block being read
};
thread_local tagReadContext* reading = nullptr;

// Makes context the reading under way until the scope ends; without
// context, keeps the one under way and only makes sure one exists.
class ReadingScope {
 public:
  explicit ReadingScope(tagReadContext* context) : outer_(reading) {
    if (context || !reading) reading = context ? context : &own_;
  }
  ~ReadingScope() { reading = outer_; }
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  tagReadContext* outer_;
  tagReadContext own_;
};

// Sets the end of the block being read for the duration of one read: a
// nested block found inside it stops there too.
class EndScope {
 public:
  explicit EndScope(int end) : saved_(reading->end) { reading->end = end; }
  ~EndScope() { reading->end = saved_; }
  EndScope(const EndScope&) = delete;
  EndScope& operator=(const EndScope&) = delete;

 private:
  int saved_;
};

[[noreturn]] void Refuse(int index, const std::string& what) {
  throw qarnbase::clsException("Diagramma non valido, riga " + std::to_string(index + 1) + ": " + what);
}

[[noreturn]] void NestingRefused(int index) {
  Refuse(index, "gruppi annidati oltre " + std::to_string(kMaxNesting) + " livelli");
}

bool Strict() { return reading && reading->strict; }

// Outside text quoted in a message, cut short when long.
std::string Quoted(const clsString& text) {
  constexpr int kShown = 60;
  std::string shown(text.c_str(), std::min(text.Length(), kShown));
  return "\"" + shown + (text.Length() > kShown ? "...\"" : "\"");
}

// Splits a line at its first "=": no "=" makes the whole line the key.
void SplitKey(const clsString& line, clsString& key, clsString& value) {
  const int eq = line.Find('=', 0);
  if (eq < 0) {
    key = line;
    value = clsString();
  } else {
    key = line.Mid(0, eq);
    value = line.Mid(eq + 1);
  }
}

bool Is(const clsString& key, const char* name) { return key.Compare(name) == 0; }

// The C library's reading of a decimal: blanks, a sign, digits up to the
// first other character; 0 when there are none. Values beyond 32 bits stop
// at the nearest limit instead of wrapping.
int LenientInt(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v <= INT_MAX) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// A whole decimal in [low, high], or a refusal naming the key.
int CheckedInt(const clsString& text, int low, int high, int index, const char* key) {
  const char* p = text.c_str();
  const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
  bool ok = *digits != 0 && std::strlen(digits) <= 11;
  for (const char* q = digits; ok && *q; ++q) ok = *q >= '0' && *q <= '9';
  if (!ok) Refuse(index, std::string("numero non valido per ") + key + ": " + Quoted(text));
  const long long v = std::strtoll(p, nullptr, 10);
  if (v < low || v > high) Refuse(index, std::string("valore fuori misura per ") + key + ": " + text.c_str());
  return static_cast<int>(v);
}

int ReadInt(const clsString& text, int low, int high, int index, const char* key) {
  return Strict() ? CheckedInt(text, low, high, index, key) : LenientInt(text.c_str());
}

// The integer keys of a box, with the range the checked reader accepts.
struct tagIntKey {
  const char* key;
  int clsBox::*field;
  int low;
  int high;
};
constexpr tagIntKey kIntKeys[] = {
    {"FontColor", &clsBox::FontColor, INT_MIN, INT_MAX},
    {"FontSize", &clsBox::FontSize, -kMaxLength, kMaxLength},
    {"LinkSize", &clsBox::LinkSize, 0, kMaxLength},
    {"LinkLineColor", &clsBox::LinkLineColor, INT_MIN, INT_MAX},
    {"LinkSrcColor", &clsBox::LinkSrcColor, INT_MIN, INT_MAX},
    {"FillColor", &clsBox::FillColor, INT_MIN, INT_MAX},
    {"ShadowWidth", &clsBox::ShadowWidth, 0, kMaxLength},
    {"ShadowColor", &clsBox::ShadowColor, INT_MIN, INT_MAX},
};

clsString Entry(const char* key, const clsString& value) { return clsString(key).Append('=').Append(value); }

clsString Decimal(int value) {
  clsString text;
  text = value;
  return text;
}

clsString Entry(const char* key, int value) { return clsString(key).Append('=').Append(Decimal(value)); }

void AddLine(clsConfig& lines, const clsString& line) { lines.AddCopy(line); }

// The end (one past its last line) of the block that starts at index in
// lines, stopping at end: the lines clsConfig::GetBlock would copy, read in
// place instead, so that nested groups cost no copies. The checked reader
// wants a closed "{" ... "}" block.
int BoxBlockEnd(const clsConfig& lines, int index, int end) {
  end = std::min(end, lines.Count());
  int depth = 0;
  int at = index;
  bool closed = false;
  for (; at >= 0 && at < end; ++at) {
    const clsString* line = lines.GetItem(at);
    if (!line) break;
    if (line->Compare(lines.BlockOpenText()) == 0)
      ++depth;
    else if (line->Compare(lines.BlockCloseText()) == 0)
      --depth;
    if (depth <= 0) {
      closed = depth == 0;
      ++at;
      break;
    }
  }
  if (Strict()) {
    const clsString* first = index >= 0 && index < end ? lines.GetItem(index) : nullptr;
    if (!first || first->Compare(lines.BlockOpenText()) != 0) Refuse(index, "manca il blocco \"{\"");
    if (!closed) Refuse(index, "blocco \"{\" senza \"}\"");
  }
  return std::max(at, index);
}

}  // namespace

// ---- Boxes ----

void clsBox::Save(clsConfig& lines) const {
  AddLine(lines, Entry("Name", Name));
  AddLine(lines, Entry("Text", Text));
  AddLine(lines, Entry("Type", clsString(TypeName())));
  clsString frame = Decimal(Frame.Left);
  frame.Append(',').Append(Decimal(Frame.Top)).Append(',').Append(Decimal(Frame.Right)).Append(',');
  AddLine(lines, Entry("Frame", frame.Append(Decimal(Frame.Bottom))));
  AddLine(lines, Entry("FontColor", FontColor));
  AddLine(lines, Entry("FontName", FontName));
  AddLine(lines, Entry("FontSize", FontSize));
  AddLine(lines, Entry("LinkSize", LinkSize));
  AddLine(lines, Entry("LinkLineColor", LinkLineColor));
  AddLine(lines, Entry("LinkSrcColor", LinkSrcColor));
  AddLine(lines, Entry("FillColor", FillColor));
  AddLine(lines, Entry("ShadowWidth", ShadowWidth));
  AddLine(lines, Entry("ShadowColor", ShadowColor));
  AddLine(lines, Entry("Script", Script.Join("\t", true, false, "", 0, -1, 0)));
  for (int i = 0; i < Links.Count(); ++i)
    if (const clsBox* target = Links.GetItem(i)) AddLine(lines, Entry("Link", target->Name));
  for (int i = 0; i < Variables.Count(); ++i)
    AddLine(lines,
            clsString(":=").Append(Variables.GetKeyText(i)).Append('=').Append(Variables.GetString(i)));
}

void clsBox::Load(const clsConfig& lines) { LoadRange(lines, 0, lines.Count()); }

void clsBox::LoadRange(const clsConfig& lines, int first, int end) {
  ReadingScope scope(nullptr);
  EndScope limit(end);
  clsString key, value;
  for (int i = first; i < end && i < lines.Count(); ++i) {
    const clsString* line = lines.GetItem(i);
    if (!line) continue;
    SplitKey(*line, key, value);
    if (Is(key, "{") || Is(key, "}") || Is(key, "Type")) continue;
    if (Is(key, "Name")) {
      Name = value;
    } else if (Is(key, "Text")) {
      Text = value;
    } else if (Is(key, ":")) {
      clsString name, variable;
      SplitKey(value, name, variable);
      Variables.AddValue(name, variable);
    } else if (Is(key, "Frame")) {
      qarnbase::clsCStrings parts;
      parts.SetText(value, ',');
      if (Strict() && parts.Count() != 4) Refuse(i, "Frame vuole quattro numeri: " + Quoted(value));
      int edges[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4 && k < parts.Count(); ++k)
        if (const clsString* part = parts.GetItem(k))
          edges[k] = ReadInt(*part, -kMaxCoordinate, kMaxCoordinate, i, "Frame");
      Frame = vcl::TRect(edges[0], edges[1], edges[2], edges[3]);
    } else if (Is(key, "FontName")) {
      FontName = value;
    } else if (Is(key, "Link")) {
      PendingLinks.Append(value).Append(',');
    } else if (Is(key, "Script")) {
      Script.Clear(/*deleteNodes=*/true);
      for (int from = 0; value.Length() > 0 && from <= value.Length();) {
        int tab = value.Find('\t', from);
        if (tab < 0) tab = value.Length();
        Script.Add(value.Mid(from, tab - from));
        from = tab + 1;
      }
    } else {
      bool done = false;
      for (const tagIntKey& k : kIntKeys)
        if (Is(key, k.key)) {
          this->*k.field = ReadInt(value, k.low, k.high, i, k.key);
          done = true;
          break;
        }
      if (done) continue;
      if (Strict() && !ReadsKey(key)) Refuse(i, "chiave sconosciuta " + Quoted(key));
      LoadKey(lines, key, i, value);
    }
  }
}

void clsBoxGroup::Save(clsConfig& lines) const {
  lines.OpenBlock();
  clsBox::Save(lines);
  if (Graf) {
    AddLine(lines, clsString("Graf="));
    Graf->Save(lines);
  }
  lines.CloseBlock();
}

bool clsBoxGroup::LoadKey(const clsConfig& lines, const clsString& key, int& index, const clsString& value) {
  if (!Is(key, "Graf")) return clsBoxRectangle::LoadKey(lines, key, index, value);
  // Too deep is refused before the nested block is even looked for.
  if (reading && reading->strict && reading->depth > kMaxNesting) NestingRefused(index);
  const int start = index + 1;
  const int end = BoxBlockEnd(lines, start, reading ? reading->end : lines.Count());
  index = end - 1;
  if (Graf) {
    Graf->Clear();
    Graf->LoadRange(lines, start, end);
  }
  return true;
}

// ---- Diagrams ----

void clsGraf::Save(clsConfig& lines) const {
  lines.OpenBlock();
  AddLine(lines, Entry("clsGraf", GrafName));
  AddLine(lines, Entry("Title", Title));
  for (int i = 0; i < Count(); ++i) {
    const clsBox* box = GetItem(i);
    if (!box) continue;
    AddLine(lines, Entry("clsBox.Type", clsString(box->TypeName())));
    lines.OpenBlock();
    box->Save(lines);
    lines.CloseBlock();
  }
  lines.CloseBlock();
}

void clsGraf::Load(const clsConfig& lines) { LoadRange(lines, 0, lines.Count()); }

void clsGraf::LoadRange(const clsConfig& lines, int first, int end) {
  // The outermost read sets up the context the nested ones share.
  ReadingScope scope(nullptr);
  EndScope limit(end);

  Clear();
  if (reading->depth > kMaxNesting) {
    if (reading->strict) NestingRefused(first);
    return;
  }
  ++reading->depth;
  end = std::min(end, lines.Count());
  try {
    clsString key, value;
    int braces = 0;
    for (int i = first; i < end;) {
      const clsString* line = lines.GetItem(i);
      if (!line) {
        ++i;
        continue;
      }
      SplitKey(*line, key, value);
      if (!Is(key, "clsBox.Type")) {
        // The name and title are read back too: a diagram saved after
        // loading keeps them.
        if (Is(key, "clsGraf"))
          GrafName = value;
        else if (Is(key, "Title"))
          Title = value;
        if (reading->strict) {
          if (line->Compare(lines.BlockOpenText()) == 0) {
            if (braces++ > 0) Refuse(i, "\"{\" fuori posto");
          } else if (line->Compare(lines.BlockCloseText()) == 0) {
            if (--braces < 0) Refuse(i, "\"}\" senza \"{\"");
          } else if (line->Length() > 0 && !Is(key, "clsGraf") && !Is(key, "Title")) {
            Refuse(i, "riga inattesa " + Quoted(*line));
          }
        }
        ++i;
        continue;
      }
      const int blockEnd = BoxBlockEnd(lines, i + 1, end);
      clsBox* box = CreateBoxByType(this, value);
      if (!box && reading->strict) Refuse(i, "tipo di riquadro sconosciuto " + Quoted(value));
      if (box) {
        if (reading->strict && ++reading->boxes > kMaxBoxes)
          Refuse(i, "piu' di " + std::to_string(kMaxBoxes) + " riquadri");
        try {
          box->LoadRange(lines, i + 1, blockEnd);
        } catch (...) {
          delete box;
          throw;
        }
        Add(box->Name, box);
      }
      i = std::max(blockEnd, i + 1);
    }
    if (reading->strict && braces != 0) Refuse(end - 1, "blocco \"{\" senza \"}\"");
  } catch (const abi::__forced_unwind&) {
    --reading->depth;
    throw;
  } catch (...) {
    if (reading->strict) {
      --reading->depth;
      throw;
    }
    // The lenient reader keeps what it read so far.
  }
  --reading->depth;
  ResolveAllLinks(this);
}

void clsGraf::LoadChecked(const clsConfig& lines) {
  clsGraf scratch(nullptr);
  {
    tagReadContext strict;
    strict.strict = true;
    ReadingScope scope(&strict);
    try {
      scratch.Load(lines);
    } catch (const qarnbase::clsException&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw qarnbase::clsException("Diagramma troppo grande per la memoria");
    }
  }
  // Checked and read in full: the boxes move over as they are, links and
  // nested diagrams with them, rather than being read a second time.
  Clear();
  GrafName = scratch.GrafName;
  Title = scratch.Title;
  for (int i = 0; i < scratch.Count(); ++i) {
    clsBox* box = scratch.GetItem(i);
    if (!box) continue;
    scratch.RemoveAt(i, /*shift=*/false, /*detach=*/true, /*fillFromEnd=*/false);
    box->Owner = this;
    if (clsCollection<clsBox>::Add(box->Name, box) < 0) {
      delete box;
      Clear();
      throw qarnbase::clsException("Diagramma troppo grande per la memoria");
    }
  }
}

void clsGraf::LoadFromFile(const clsString& path) {
  // A FIFO or a device is said as what it is.
  const auto unreadable = [&path] {
    const std::string notAFile = qarntext::NotAFileReason(qarntext::OsPath(path.c_str()));
    return qarnbase::clsException(std::string("Impossibile leggere il diagramma ") + path.c_str() +
                                  (notAFile.empty() ? std::string() : ": " + vcl::SaidText(notAFile)));
  };
  const long long size = qarnbase::clsFile::GetSize(path);
  if (size < 0) throw unreadable();
  if (size > kMaxFileBytes)
    throw qarnbase::clsException(std::string("Diagramma troppo grande: ") + path.c_str());
  try {
    clsConfig lines;
    if (!lines.LoadFromFile(path)) throw unreadable();
    LoadChecked(lines);
  } catch (...) {
    // The lines of a refused file (small blocks by the million) are free
    // by now; the allocator is asked to give their pages back, or the
    // program would keep the size of the largest file it ever refused.
    malloc_trim(0);
    throw;
  }
}

std::string clsGraf::Text() const {
  clsConfig lines;
  Save(lines);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i)
    if (const clsString* line = lines.GetItem(i)) text.append(line->c_str(), line->Length()).push_back('\n');
  return text;
}

void clsGraf::SaveToFile(const clsString& path) const {
  const std::string text = Text();
  // Written beside and renamed: a failure mid-save leaves the old diagram.
  if (!qarntext::WriteFileAtomic(qarntext::OsPath(path.c_str()), text.data(), text.size())) {
    const int error = errno;
    throw qarnbase::clsException(std::string("Impossibile scrivere il diagramma ") + path.c_str() + ": " +
                                 std::strerror(error));
  }
}

}  // namespace qarngrafica
