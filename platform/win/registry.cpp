// The settings store that stands in for the registry: one text file per root key.
#include "platform/win/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/text/text.h"
#include "platform/win/files.h"

namespace win {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes that would break the line structure are written as \xHH; so is
// every byte of `extra` (the '=' of a name, the ']' of a key).
std::string Escape(std::string_view text, std::string_view extra) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Control bytes cover the newline that would end a line and the CR that Load strips from its
    // end. A leading '[' is escaped too, or a name "[a" with the value "b]" would be written as
    // "[a=b]", which Load takes for a key.
    bool special = c < 0x20 || c == 0x7F || extra.find(static_cast<char>(c)) != std::string_view::npos ||
                   (i == 0 && c == '[');
    if (c == '\\') {
      out += "\\\\";
    } else if (special) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Escape: "\x3D" gives 3 * 16 + 13 = 61, the '='. A backslash that starts neither "\\" nor
// a full "\xHH" is kept as it stands, so malformed text never fails.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
      if (text[i + 1] == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
          HexDigit(text[i + 3]) >= 0) {
        out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// An exclusive advisory lock on "<store>.lock" for the life of the object.
class StoreLock {
 public:
  // Waits until no other holder is left. The lock sits on a file beside the store because Save
  // renames a new file over the store, and a lock on the replaced file would no longer keep others
  // out.
  explicit StoreLock(const std::string& store) {
    fd_ = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

// Only A-Z is folded; other bytes must match exactly. Bytes compare as unsigned, and a name that
// is the start of a longer one sorts first.
bool TRegistry::Folded::operator()(const std::string& a, const std::string& b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(FoldAscii(a[i])),
                  y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::string TRegistry::StorePath(HKEY root) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    return {};
  const char* file = "user.reg";
  switch (root) {
    case HKEY_CLASSES_ROOT: file = "classes.reg"; break;
    case HKEY_LOCAL_MACHINE: file = "machine.reg"; break;
    case HKEY_USERS: file = "users.reg"; break;
    // HKEY_CURRENT_USER and any unlisted root share user.reg.
    default: break;
  }
  return base + "/qarn/" + file;
}

// "/Software/Qarn/" becomes "Software\Qarn". Repeated separators inside the path stay, letter case
// is left to Folded, and a path of separators alone gives the empty key.
std::string TRegistry::NormaliseKey(std::string_view key) {
  std::string k(key);
  for (char& c : k)
    if (c == '/') c = '\\';
  size_t from = k.find_first_not_of('\\');
  if (from == std::string::npos) return {};
  size_t to = k.find_last_not_of('\\');
  return k.substr(from, to - from + 1);
}

bool TRegistry::Load(const std::string& path, Keys& keys) {
  keys.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;  // no store yet: no keys
  std::string line;
  Values* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '[' && line.back() == ']') {
      // The pointer stays good while more keys are added, since a std::map does not move its
      // elements. A header that comes twice adds to the same key.
      current = &keys[Unescape(std::string_view(line).substr(1, line.size() - 2))];
      continue;
    }
    // The first '=' is the separator, because Escape writes one inside a name as \x3D; a value may
    // hold it plain.
    size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;  // a line we did not write: skip it
    (*current)[Unescape(std::string_view(line).substr(0, eq))] =
        Unescape(std::string_view(line).substr(eq + 1));
  }
  // Reaching the end of the file does not set bad(). A read error does, and the false keeps Update
  // from saving a partly read store.
  return !in.bad();
}

bool TRegistry::Save(const std::string& path, const Keys& keys) {
  std::string text;
  for (const auto& [key, values] : keys) {
    // The header is written even for a key without values, so a key just made by OpenKey lasts.
    text += "[" + Escape(key, "]") + "]\n";
    for (const auto& [name, value] : values) text += Escape(name, "=") + "=" + Escape(value, "") + "\n";
  }
  return WriteFileAtomic(qarntext::Utf8ToCp1252(path), text.data(), text.size(), 0600);
}

template <class Change>
bool TRegistry::Update(Change change) {
  // The folder must exist before the lock file can be made in it, and the store is loaded only
  // under the lock, so change sees the latest contents. The lock is held until Save has returned.
  std::string path = StorePath(root_);
  if (path.empty() || !CreateFolderPath(qarntext::Utf8ToCp1252(path.substr(0, path.rfind('/')))))
    return false;
  StoreLock lock(path);
  if (!lock.Held()) return false;
  Keys keys;
  if (!Load(path, keys)) return false;
  change(keys);
  return Save(path, keys);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  // Closing first means a failed open leaves no key open.
  CloseKey();
  std::string k = NormaliseKey(key);
  std::string path = StorePath(root_);
  if (path.empty()) return false;
  Keys keys;
  if (!Load(path, keys)) return false;
  auto it = keys.find(k);
  if (it != keys.end()) {
    // A copy: reads are answered from it, so what other programs write later shows only after the
    // key is opened again.
    values_ = it->second;
  } else {
    if (!canCreate || !Update([&](Keys& all) { all[k]; })) return false;
    values_.clear();
  }
  key_ = k;
  open_ = true;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  key_.clear();
  values_.clear();
}

// Only stored keys count: "Software\Qarn" alone does not make "Software" exist.
bool TRegistry::KeyExists(std::string_view key) {
  std::string path = StorePath(root_);
  Keys keys;
  return !path.empty() && Load(path, keys) && keys.count(NormaliseKey(key)) > 0;
}

bool TRegistry::ValueExists(std::string_view name) const {
  return open_ && values_.count(std::string(name)) > 0;
}

std::string TRegistry::ReadString(std::string_view name) const {
  if (!open_) throw ERegistryException("No key is open");
  auto it = values_.find(std::string(name));
  if (it == values_.end()) throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return it->second;
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  if (!open_) throw ERegistryException("No key is open");
  std::string n(name), v(value);
  // Stored before values_ changes, so a failed write leaves the copy as it was.
  if (!Update([&](Keys& all) { all[key_][n] = v; }))
    throw ERegistryException("Failed to set data for '" + n + "'");
  values_[n] = v;
}

bool TRegistry::DeleteValue(std::string_view name) {
  // The copy decides first; existed then tells whether the store still had the value, so one
  // already removed by another program gives false.
  if (!open_ || !values_.count(std::string(name))) return false;
  std::string n(name);
  bool existed = false;
  if (!Update([&](Keys& all) { existed = all[key_].erase(n) > 0; })) return false;
  values_.erase(n);
  return existed;
}

}  // namespace win
