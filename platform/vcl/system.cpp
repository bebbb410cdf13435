// AnsiString, string lists, streams and files: the value types of the layer.
#include "platform/vcl/system.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace vcl {

namespace {

// The cast keeps bytes from 0x80 up out of the range: as a signed char they would be negative and
// count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

char& AnsiString::operator[](int index) {
  // Indexes count from 1 up to and including Length(), so an empty string has no valid index.
  if (index < 1 || index > Length()) throw ERangeError("String index out of range");
  return s_[index - 1];
}

char AnsiString::operator[](int index) const {
  if (index < 1 || index > Length()) throw ERangeError("String index out of range");
  return s_[index - 1];
}

AnsiString AnsiString::SubString(int start, int count) const {
  // A start before the string uses up count on positions that do not exist: start -1 with count 5
  // loses 2 and gives characters 1 to 3.
  if (start < 1) {
    count += start - 1;
    start = 1;
  }
  if (count <= 0 || start > Length()) return {};
  return AnsiString(s_.substr(start - 1, count));
}

int AnsiString::Pos(const AnsiString& sub) const {
  // Results count from 1, which leaves 0 free to mean "not found"; an empty sub gives 0 as well.
  if (sub.IsEmpty()) return 0;
  size_t p = s_.find(sub.s_);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

AnsiString& AnsiString::Delete(int start, int count) {
  // A start outside the string changes nothing, while a count past the end removes just what is
  // there.
  if (start >= 1 && start <= Length() && count > 0) s_.erase(start - 1, count);
  return *this;
}

AnsiString& AnsiString::Insert(const AnsiString& text, int index) {
  // Unlike in Delete, an index out of range is pulled to the nearer end, so the text still goes
  // in.
  if (index < 1) index = 1;
  if (index > Length() + 1) index = Length() + 1;
  s_.insert(index - 1, text.s_);
  return *this;
}

AnsiString AnsiString::UpperCase() const {
  // Only a to z change here; AnsiUpperChar also maps bytes above 0x7F.
  std::string r = s_;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return AnsiString(std::move(r));
}

AnsiString AnsiString::LowerCase() const {
  std::string r = s_;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return AnsiString(std::move(r));
}

char AnsiUpperChar(char ch) {
  auto c = static_cast<unsigned char>(ch);
  // 0xF7 stays as it is, just as 0xD7 does in AnsiLowerChar, which keeps the two mappings in step:
  // 0xE9 goes to 0xC9 and back.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char>(c - 0x20);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<char>(c - 0x10);
  if (c == 0xFF) return '\x9F';
  return ch;
}

char AnsiLowerChar(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char>(c + 0x20);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<char>(c + 0x10);
  if (c == 0x9F) return '\xFF';
  return ch;
}

AnsiString AnsiString::TrimLeft() const {
  size_t i = 0;
  while (i < s_.size() && IsBlank(s_[i])) ++i;
  return AnsiString(s_.substr(i));
}

AnsiString AnsiString::TrimRight() const {
  size_t n = s_.size();
  while (n > 0 && IsBlank(s_[n - 1])) --n;
  return AnsiString(s_.substr(0, n));
}

AnsiString AnsiString::Trim() const {
  // One copy, of what is kept: a tree or a list trims each of many captions.
  size_t first = 0, end = s_.size();
  while (first < end && IsBlank(s_[first])) ++first;
  while (end > first && IsBlank(s_[end - 1])) --end;
  return AnsiString(s_.substr(first, end - first));
}

int AnsiString::ToInt() const {
  const char* p = s_.c_str();
  char* end = nullptr;
  // A successful strtoll leaves errno alone, so an old ERANGE has to be cleared first. Parsing in
  // 64 bits lets 3000000000 be read in full and then refused by the int limits.
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  while (end && *end && IsBlank(*end)) ++end;
  // Blanks may follow the number but nothing else may: "12 " gives 12 and "12x" throws.
  if (s_.empty() || end == p || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw EConvertError("'" + *this + "' is not a valid integer value");
  return static_cast<int>(v);
}

int AnsiString::ToIntDef(int defaultValue) const {
  try {
    return ToInt();
  } catch (const EConvertError&) {
    return defaultValue;
  }
}

AnsiString& AnsiString::sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is formatted twice, once to measure and once to write. Each run uses up a va_list, so
  // the measuring run gets a copy.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
  } else {
    // The extra byte is room for the terminating zero that vsnprintf writes; the resize below cuts
    // it off again.
    s_.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(s_.data(), s_.size(), format, args);
    s_.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return *this;
}

void Abort() { throw EAbort("Operation aborted"); }

AnsiString IntToStr(int value) { return AnsiString(value); }

TRect Rect(int left, int top, int right, int bottom) { return TRect(left, top, right, bottom); }
TPoint Point(int x, int y) { return TPoint(x, y); }

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom));
  // Rectangles that lie apart give crossed edges, such as Left 20 and Right 10 for spans 0 to 10
  // and 20 to 30; callers get a default rectangle instead.
  if (r.IsEmpty()) return TRect();
  return r;
}

int MulDiv(int a, int b, int c) {
  // -1 reports a zero divisor or an overflow, but it is also an ordinary result, as for MulDiv(-1,
  // 1, 1).
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  bool negative = (p < 0) != (c < 0);
  unsigned long long ap =
      p < 0 ? 0ULL - static_cast<unsigned long long>(p) : static_cast<unsigned long long>(p);
  unsigned long long ac = c < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(c))
                                : static_cast<unsigned long long>(c);
  // Adding half the divisor rounds to the nearest, with halves going away from zero: 5 * 1 / 2
  // gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3 because the sign is put back afterwards.
  unsigned long long q = (ap + ac / 2) / ac;
  if (negative) {
    // The negative side reaches one further, since -2147483648 fits an int and 2147483648 does
    // not.
    if (q > 0x80000000ULL) return -1;
    return static_cast<int>(-static_cast<long long>(q));
  }
  if (q > 0x7FFFFFFFULL) return -1;
  return static_cast<int>(q);
}

// ---- TStrings ----

const AnsiString& TStrings::Strings(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  return items_[index].text;
}

void TStrings::SetStrings(int index, const AnsiString& value) {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  items_[index].text = value;
  Changed();
}

TObject* TStrings::Objects(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  return items_[index].object;
}

void TStrings::SetObjects(int index, TObject* object) {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  // Changing an object alone does not call Changed(), so OnChange stays silent.
  items_[index].object = object;
}

int TStrings::Add(const AnsiString& s) {
  items_.push_back({s, nullptr});
  Changed();
  return Count() - 1;
}

int TStrings::AddObject(const AnsiString& s, TObject* object) {
  // The update holds OnChange back until the object is stored, so a handler does not see the new
  // item without it.
  BeginUpdate();
  int i = Add(s);
  items_[i].object = object;
  EndUpdate();
  return i;
}

void TStrings::Insert(int index, const AnsiString& s) {
  // An index equal to Count() is valid here and appends.
  if (index < 0 || index > Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  items_.insert(items_.begin() + index, Item{s, nullptr});
  Changed();
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
  items_.erase(items_.begin() + index);
  Changed();
}

void TStrings::Clear() {
  items_.clear();
  Changed();
}

void TStrings::Assign(const TStrings& other) {
  if (&other == this) return;
  items_ = other.items_;
  Changed();
}

void TStrings::Changed() {
  // Changes during an update only leave a mark, which EndUpdate turns into a single OnChange.
  if (updating_ > 0) {
    changed_while_updating_ = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TStrings::EndUpdate() {
  // Updates nest, and only the call that brings the count back to 0 reports. The mark is cleared
  // before the handler runs, so changes it makes in an update of its own are noted afresh.
  if (updating_ > 0 && --updating_ == 0 && changed_while_updating_) {
    changed_while_updating_ = false;
    Changed();
  }
}

int TStrings::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].text == s) return i;
  return -1;
}

AnsiString TStrings::Text() const {
  std::string r;
  for (const Item& it : items_) {
    r += it.text.str();
    r += "\r\n";
  }
  return AnsiString(std::move(r));
}

void TStrings::SetText(const AnsiString& text) {
  items_.clear();
  const std::string& s = text.str();
  size_t start = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\r' || s[i] == '\n') {
      items_.push_back({AnsiString(s.substr(start, i - start)), nullptr});
      // A CR LF pair is one break, while a lone CR or LF is one each: "a\r\n\nb" gives "a", "" and
      // "b".
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only text after the last break makes another item, so the closing break that Text() writes
  // adds no empty line when read back.
  if (start < s.size()) items_.push_back({AnsiString(s.substr(start)), nullptr});
  Changed();
}

AnsiString TStrings::Values(const AnsiString& name) const {
  for (const Item& it : items_) {
    int eq = it.text.Pos("=");
    // Only the first "=" splits, so "a=b=c" holds "b=c" under "a". The count passed for the value
    // is larger than needed, and SubString stops at the end.
    if (eq > 0 && it.text.SubString(1, eq - 1) == name) return it.text.SubString(eq + 1, it.text.Length());
  }
  return {};
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value) {
  for (int i = 0; i < Count(); ++i) {
    const AnsiString& t = items_[i].text;
    int eq = t.Pos("=");
    if (eq > 0 && t.SubString(1, eq - 1) == name) {
      if (value.IsEmpty())
        Delete(i);
      else
        SetStrings(i, name + "=" + value);
      // The loop must end here, as t refers to an item that Delete has removed. Later lines with
      // the same name stay as they are.
      return;
    }
  }
  if (!value.IsEmpty()) Add(name + "=" + value);
}

void TStrings::LoadFromFile(const AnsiString& path) {
  // The file is read before the list is touched, so a failed read leaves the old lines in place.
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  SetText(AnsiString(std::string(bytes.begin(), bytes.end())));
}

void TStrings::SaveToFile(const AnsiString& path) const {
  AnsiString t = Text();
  WriteFileBytes(path, reinterpret_cast<const uint8_t*>(t.c_str()), static_cast<size_t>(t.Length()));
}

// ---- streams ----

int64_t TStream::Size() {
  // The size is found by seeking to the end, so the old position is noted first and restored for
  // the caller.
  int64_t here = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(here, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int count) {
  // A single Read has to deliver the whole count; a short one throws, although the position may
  // already have moved.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source from its start; another count copies from the source's
  // current position.
  if (count == 0) {
    source.Seek(0, soBeginning);
    count = source.Size();
  }
  int64_t done = 0;
  uint8_t buffer[65536];
  while (done < count) {
    // A copy of 150000 bytes runs as 65536, 65536 and 18928. If the source ends early ReadBuffer
    // throws, and the chunks before that stay written.
    int chunk = static_cast<int>(std::min<int64_t>(sizeof buffer, count - done));
    source.ReadBuffer(buffer, chunk);
    WriteBuffer(buffer, chunk);
    done += chunk;
  }
  return done;
}

int TMemoryStream::Read(void* buffer, int count) {
  // Seek allows a position past the end, where nothing can be read. Near the end the read is cut
  // short: 5 bytes asked at position 8 of 10 give 2.
  if (count <= 0 || pos_ >= static_cast<int64_t>(data_.size())) return 0;
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(data_.size()) - pos_);
  std::copy_n(data_.data() + pos_, n, static_cast<uint8_t*>(buffer));
  pos_ += n;
  return static_cast<int>(n);
}

int TMemoryStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  // Counts are 32-bit, as in the class library: so is the stream.
  if (pos_ + count > 0x7FFFFFFF) throw EStreamError("Stream too large");
  size_t end = static_cast<size_t>(pos_) + static_cast<size_t>(count);
  // Writing past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte stream make
  // it 12 long, with bytes 4 to 9 zero.
  if (end > data_.size()) data_.resize(end);
  std::copy_n(static_cast<const uint8_t*>(buffer), count, data_.data() + pos_);
  pos_ = static_cast<int64_t>(end);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : static_cast<int64_t>(data_.size());
  int64_t p = base + offset;
  // Only the lower side is clamped; a position past the end is kept, and the data grows when
  // something is written there.
  if (p < 0) p = 0;
  pos_ = p;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  if (size > 0x7FFFFFFF) throw EStreamError("Stream too large");
  data_.resize(static_cast<size_t>(size));
  // Shrinking pulls the position back to the new end; growing leaves it where it was.
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // The source's own position is ignored. Size() puts it back at 0, so the read below starts with
  // the first byte.
  source.Seek(0, soBeginning);
  int64_t n = source.Size();
  data_.resize(static_cast<size_t>(n));
  if (n > 0) source.ReadBuffer(data_.data(), static_cast<int>(n));
  pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
  // The whole content is written whatever pos_ is, starting at the target's current position.
  if (!data_.empty()) target.WriteBuffer(data_.data(), static_cast<int>(data_.size()));
}

void TMemoryStream::LoadFromFile(const AnsiString& path) {
  data_ = ReadFileBytes(path);
  pos_ = 0;
}

void TMemoryStream::SaveToFile(const AnsiString& path) const {
  WriteFileBytes(path, data_.data(), data_.size());
}

std::vector<uint8_t> ReadFileBytes(const AnsiString& path) {
  const std::string os = qarntext::OsPath(path.str());
  const int fd = qarntext::OpenToRead(os);
  if (fd < 0) {
    // A FIFO or a device is said as what it is.
    const std::string notAFile = qarntext::NotAFileReason(os);
    throw EFOpenError("Cannot open file \"" + path + "\"" +
                      (notAFile.empty() ? AnsiString() : AnsiString((": " + notAFile).c_str())));
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any data arrives; that is no failure, so it is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      // The descriptor has no owner that closes it, so this path closes it before throwing.
      throw EFOpenError("Cannot read file \"" + path + "\"");
    }
    if (n == 0) break;
    // The bytes are gathered until read returns 0, so the size need not be known beforehand.
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

void WriteFileBytes(const AnsiString& path, const uint8_t* data, size_t size) {
  // Through a temporary file: a full disk or a crash leaves the old file.
  if (!qarntext::WriteFileAtomic(qarntext::OsPath(path.str()), data, size))
    throw EFCreateError("Cannot write file \"" + path + "\": " + std::strerror(errno));
}

}  // namespace vcl
