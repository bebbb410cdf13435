// The settings store that stands in for the registry: one text file per root
// key under $XDG_CONFIG_HOME/qarn/ (else $HOME/.config/qarn/), holding key
// paths and string values. Key paths and value names are compared without
// regard to letter case, as the registry does, and a leading '\' of a key
// path is ignored ("\Software\Qarn" and "software\qarn" are one key).
//
// Every write reads the file afresh under an advisory lock, changes it and
// writes it back through a temporary file that is renamed into place, so two
// programs writing at once lose nothing and a crash never leaves half a file.
// The files are made 0600: settings are the user's own.
//
// One TRegistry object is not thread-safe; distinct objects may be used from
// distinct threads and processes.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace win {

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u, HKEY_CURRENT_USER = 0x80000001u,
               HKEY_LOCAL_MACHINE = 0x80000002u, HKEY_USERS = 0x80000003u;

// Raised by the registry object for a value that cannot be read or written.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegistry {
 public:
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
  }

  // Opens key (library text); with canCreate a missing key is made (and
  // stored at once). False when the key is missing and may not be made, or
  // the store cannot be read or written.
  bool OpenKey(std::string_view key, bool canCreate);
  void CloseKey();
  bool KeyExists(std::string_view key);

  // Operations on the open key. ValueExists is false without an open key.
  bool ValueExists(std::string_view name) const;
  // Throws ERegistryException without an open key or when the value is
  // missing.
  std::string ReadString(std::string_view name) const;
  // Throws ERegistryException without an open key or when the store cannot
  // be written.
  void WriteString(std::string_view name, std::string_view value);
  // True when the value existed and is gone.
  bool DeleteValue(std::string_view name);

  // The file that holds the root key's settings; empty when no configuration
  // folder is known.
  static std::string StorePath(HKEY root);

 private:
  struct Folded {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Values = std::map<std::string, std::string, Folded>;
  using Keys = std::map<std::string, Values, Folded>;

  static std::string NormaliseKey(std::string_view key);
  static bool Load(const std::string& path, Keys& keys);
  static bool Save(const std::string& path, const Keys& keys);
  // Reads, applies change and writes back, under the store's lock.
  template <class Change>
  bool Update(Change change);

  HKEY root_;
  bool open_ = false;
  std::string key_;
  Values values_;
};

}  // namespace win
