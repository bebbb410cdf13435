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

// The box of the first word of a page as pdftotext -bbox reports it, in
// points from the page's top-left corner; all -1 when the word is missing.
struct Box {
  double xMin = -1, yMin = -1, xMax = -1, yMax = -1;
};
inline Box WordBox(const std::string& path, int page, const std::string& word) {
  std::string n = std::to_string(page);
  std::string html = Run("pdftotext -bbox -f " + n + " -l " + n + " '" + path + "' -");
  size_t end = html.find("\">" + word + "</word>");
  size_t start = end == std::string::npos ? end : html.rfind("<word ", end);
  if (start == std::string::npos) return {};
  std::string tag = html.substr(start, end - start);
  auto value = [&](const char* name) {
    size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? -1.0 : std::stod(tag.substr(at + std::string(name).size() + 2));
  };
  return {value("xMin"), value("yMin"), value("xMax"), value("yMax")};
}

}  // namespace pdf::test
