// clsString: file-path helpers.
//
// Paths keep the system's own form at string level: folders are joined with
// '\' and '/' is turned into '\' when paths are combined. The translation to
// the operating system's form happens in one place only, where a path reaches
// the file system (qarntext::OsPath), so stored paths and their tests stay the
// same on every platform.
#include <cstring>
#include <utility>

#include "QarnBase/string.h"

namespace qarnbase {

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

int LastIndexOf(const char* d, int n, char c) {
  for (int i = n - 1; i >= 0; --i)
    if (d[i] == c) return i;
  return -1;
}

}  // namespace

clsString& clsString::SetExtension(const clsString& ext) {
  const CheckOnExit checked(*this);
  const clsString copy = (&ext == this) ? clsString(ext) : clsString();
  const clsString& e = (&ext == this) ? copy : ext;
  const int dot = LastIndexOf(data_, length_, '.');
  if (dot >= 0) Truncate(dot);
  if (e.length_ > 0) {
    if (e.data_[0] != '.') Append('.');
    Append(e);
  }
  return *this;
}

clsString clsString::GetExtension() const { return AfterLast('.'); }

clsString& clsString::PrependPath(const clsString& folder) {
  const CheckOnExit checked(*this);
  if (folder.length_ > 0) {
    int folderLen = folder.length_;
    if (IsSlash(folder.data_[folderLen - 1])) --folderLen;
    const int skip = (length_ > 0 && IsSlash(data_[0])) ? 1 : 0;
    const int rest = length_ - skip;
    const int total = folderLen + 1 + rest;
    clsString joined;
    joined.Reserve(total + 2, /*keep=*/false, /*zero=*/false);
    if (joined.data_) {
      char* out = joined.data_;
      if (folderLen > 0) std::memcpy(out, folder.data_, static_cast<size_t>(folderLen));
      out[folderLen] = '\\';
      if (rest > 0) std::memcpy(out + folderLen + 1, data_ + skip, static_cast<size_t>(rest));
      for (int i = 0; i < total; ++i)
        if (out[i] == '/') out[i] = '\\';
      joined.SetLength(total, /*keep=*/true);
    }
    *this = std::move(joined);
  }
  if (length_ > 0 && IsSlash(data_[length_ - 1])) Truncate(length_ - 1);
  return *this;
}

clsString& clsString::AppendPath(const clsString& name) {
  const CheckOnExit checked(*this);
  *this = CombinePath(*this, name);
  return *this;
}

clsString clsString::CombinePath(const clsString& folder, const clsString& name) {
  clsString path(name);
  path.PrependPath(folder);
  return path;
}

clsString clsString::ToBackslash() const { return ReplaceChar('/', '\\', /*bothCases=*/false); }

clsString clsString::ToSlash() const { return ReplaceChar('\\', '/', /*bothCases=*/false); }

clsString clsString::ExtractFilePath(char separator) const {
  if (length_ == 0) return clsString();
  const char other = separator == '\\' ? '/' : (separator == '/' ? '\\' : 0);
  clsString path = other ? ReplaceChar(other, separator, /*bothCases=*/false) : Copy();
  const int at = LastIndexOf(path.data_, path.length_, separator);
  if (at <= 0) return clsString();
  path.Truncate(at);
  return path;
}

clsString clsString::ExtractFileName(bool keepExtension, bool keepFolder) const {
  if (length_ == 0) return clsString();
  int start = 0;
  for (int i = length_ - 1; i >= 0; --i) {
    if (IsSlash(data_[i]) || data_[i] == ':') {
      start = i + 1;
      break;
    }
  }
  int end = length_;
  if (!keepExtension) {
    const int dot = LastIndexOf(data_ + start, length_ - start, '.');
    if (dot >= 0) end = start + dot;
  }
  clsString name;
  if (end > start) name.Assign(end - start, data_ + start, 0);
  if (keepFolder) return CombinePath(ExtractFilePath('\\'), name);
  return name;
}

}  // namespace qarnbase
