// Byte strings of archive files written by hand in tests: varints, texts and
// the framing codes, appended to one buffer.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct FileBytes {
  Bytes b;
  FileBytes& V(unsigned v) {
    while (v >= 0x80) {
      b.push_back(static_cast<unsigned char>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  FileBytes& T(const std::string& text) {
    V(static_cast<unsigned>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return *this;
  }
  FileBytes& Raw(std::initializer_list<unsigned char> bytes) {
    b.insert(b.end(), bytes);
    return *this;
  }
  FileBytes& Add(const FileBytes& other) {
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
  }
  void Save(const std::string& osPath) const {
    std::ofstream out(osPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};

inline Bytes ReadBytes(const std::string& osPath) {
  std::ifstream in(osPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table block of the given fields with no rows, folder 4 and plain widths;
// rows (row records) may be spliced in.
inline FileBytes TableBlock(const std::string& name, const std::string& fields, const std::string& types,
                            const FileBytes& rows = {}, unsigned rowCount = 0) {
  FileBytes t;
  t.V(0x12435687).V(0x002).T(name).V(static_cast<unsigned>(types.size())).V(rowCount).T(fields).T(types);
  t.Add(rows).V(4);
  for (size_t i = 0; i < types.size(); ++i) t.V(80);
  t.V(0xBACDFE00u);
  return t;
}

// An archive header of the given version and table count, key flag 0.
inline FileBytes ArchiveHeader(unsigned version, unsigned tables) {
  FileBytes h;
  h.V(0x11AA22BB).V(version).V(1).V(3).V(0x1234).V(0);
  if (version < 10) h.V(0);
  h.V(tables).V(0);
  return h;
}
