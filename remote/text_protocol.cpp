// The receiving end of a text-protocol connection: commands and bodies cut
// out of the byte stream.
#include "remote/text_protocol.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "remote/byte_order.h"

namespace qsockets {

namespace {

// The words that may come without their zero byte.
constexpr const char* kWords[] = {"WHO?", "PING", "PONG", "LOGOUT", "DOWNLOAD", "UPLOAD", "LOGIN"};

bool StartsWithWord(const std::string& text, const char* word, size_t n) {
  return text.size() >= n && ::strncasecmp(text.data(), word, n) == 0;
}

}  // namespace

std::string clsTextStream::BodyBytes(const char* data, int length) {
  std::string out(4, '\0');
  StoreLE32(out.data(), static_cast<uint32_t>(length));
  out.append(data, static_cast<size_t>(length));
  return out;
}

bool clsTextStream::Is(const char* word) const {
  return fields_.Count() > 0 && fields_.GetString(0).Compare(word) == 0;
}

clsTextStream::enItem clsTextStream::TakeCommand(size_t end, size_t skip) {
  qarnbase::clsString text;
  text.SetBytes(in_.data(), static_cast<int>(end));
  in_.erase(0, end + skip);
  fields_.Clear(true);
  // Fields are cut at every tab, empty ones kept.
  int from = 0;
  for (int i = 0; i <= text.Length(); ++i) {
    if (i == text.Length() || text.c_str()[i] == '\t') {
      fields_.Add(text.Mid(from).Left(i - from));
      from = i + 1;
    }
  }
  return itCommand;
}

size_t clsTextStream::BodyNeeded() const {
  if (want_ != kWantBytes) return 0;
  return body_.size() + std::min(in_.size(), static_cast<size_t>(length_) - body_.size());
}

void clsTextStream::GrowBody(size_t capacity) {
  // A new string of that capacity takes the bytes: a reserve on the body
  // itself may take up to twice its old capacity instead.
  std::string grown;
  grown.reserve(std::min(capacity, static_cast<size_t>(length_)));
  grown.append(body_);
  body_.swap(grown);
}

void clsTextStream::SkipText() {
  const size_t zero = in_.find('\0');
  in_.erase(0, zero == std::string::npos ? in_.size() : zero + 1);
}

clsTextStream::enItem clsTextStream::Next() {
  if (want_ == kWantLength) {
    if (in_.size() < 4) return itNone;
    const int32_t length = static_cast<int32_t>(LoadLE32(in_.data()));
    in_.erase(0, 4);
    if (length <= 0 || length > limit_) return itBad;
    length_ = length;
    body_.clear();
    want_ = kWantBytes;
    return itLength;
  }
  if (want_ == kWantBytes) {
    // The body grows with what arrives, never from the length alone.
    const size_t take = std::min(in_.size(), static_cast<size_t>(length_) - body_.size());
    body_.append(in_, 0, take);
    in_.erase(0, take);
    if (body_.size() < static_cast<size_t>(length_)) return itNone;
    want_ = kWantCommand;
    return itBody;
  }
  // A zero byte between commands is the end of an earlier one.
  size_t lead = 0;
  while (lead < in_.size() && in_[lead] == '\0') ++lead;
  in_.erase(0, lead);
  if (in_.empty()) return itNone;
  for (const char* word : kWords) {
    const size_t n = std::strlen(word);
    if (!StartsWithWord(in_, word, std::min(n, in_.size()))) continue;
    if (in_.size() < n) return itNone;  // the word is still arriving
    const bool login = std::strcmp(word, "LOGIN") == 0;
    // "UPLOAD" takes no fields: the byte after it is its body's length,
    // whose first byte is a tab for a body of 9 bytes (265, 521, ...).
    const bool upload = std::strcmp(word, "UPLOAD") == 0;
    if (!upload && in_.size() > n && in_[n] == '\t') {
      // Fields follow, up to the zero byte.
      const size_t zero = in_.find('\0');
      if (zero != std::string::npos && zero <= kMaxCommand) return TakeCommand(zero, 1);
      return in_.size() > kMaxCommand ? itBad : itNone;
    }
    // A login without fields still ends with its zero byte.
    if (login) return in_.size() == n ? itNone : in_[n] == '\0' ? TakeCommand(n, 1) : itBad;
    // A word alone: what follows is the next item ("UPLOAD" is followed at
    // once by its body's length).
    return TakeCommand(n, 0);
  }
  return itBad;
}

}  // namespace qsockets
