// Reading PDF files back with poppler's command-line tools (pdfinfo,
// pdftotext), readers written by others, for the tests of everything that
// writes PDF.
#pragma once

#include <stdio.h>

#include <string>

namespace pdf::test {

// The standard output of a shell command; paths are quoted by the callers.
inline std::string Run(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The value of one "Name: value" line of pdfinfo's report ("" when the file
// is not a PDF pdfinfo can read).
inline std::string PdfInfo(const std::string& path, const std::string& field) {
  std::string report = Run("pdfinfo '" + path + "'");
  size_t at = report.find("\n" + field + ":");
  if (at == std::string::npos && report.rfind(field + ":", 0) == 0)
    at = 0;
  else if (at == std::string::npos)
    return "";
  else
    ++at;
  size_t start = report.find_first_not_of(' ', at + field.size() + 1);
  size_t end = report.find('\n', start);
  return report.substr(start, end - start);
}

inline int PdfPages(const std::string& path) {
  std::string pages = PdfInfo(path, "Pages");
  return pages.empty() ? -1 : std::stoi(pages);
}

// The text of one page (1-based), as pdftotext extracts it.
inline std::string PdfText(const std::string& path, int page) {
  std::string n = std::to_string(page);
  return Run("pdftotext -f " + n + " -l " + n + " '" + path + "' -");
}

}  // namespace pdf::test
