// The words of a PDF of pages as pdftotext reads them, checked against the
// page's margins and footer: for the tests of pagine's pages, in the window
// and on a desktop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pdf/tests/pdf_tools.h"

namespace qarngrafica::test {

// The words of text, one blank between each two.
inline std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string all;
  for (std::string w; in >> w;) all += (all.empty() ? "" : " ") + w;
  return all;
}

// Every word of every page of the A4 PDF file lies inside the margins
// (marginDmm on each side) and above the footer, the line of the page
// number ("N / M" or "Pagina N di M"), which lies inside them too. Answers
// each page's first line of text.
inline std::vector<std::string> ExpectWordsInsideTheMarginsAndAboveTheFooter(const std::string& file,
                                                                             double marginDmm) {
  std::vector<std::string> firstLines;
  const int count = pdf::test::PdfPages(file);
  // A4 points, the margins as the printer has them.
  const double margin = marginDmm * 72 / 254.0, width = 595.3, height = 841.9;
  // Each reader once for the whole file: pages end with a form feed in the
  // text, and begin with "<page " in the boxes.
  const std::string text = pdf::test::Run("pdftotext -layout '" + file + "' -");
  const std::string boxes = pdf::test::Run("pdftotext -bbox '" + file + "' -");
  size_t textAt = 0, boxesAt = boxes.find("<page ");
  for (int page = 1; page <= count; ++page) {
    const size_t textEnd = std::min(text.find('\f', textAt), text.size());
    std::istringstream layout(text.substr(textAt, textEnd - textAt));
    textAt = textEnd + 1;
    std::string first;
    while (first.empty() && std::getline(layout, first)) first = Words(first);
    firstLines.push_back(first);
    const size_t boxesEnd = std::min(boxes.find("<page ", boxesAt + 1), boxes.size());
    const std::string html = boxes.substr(boxesAt, boxesEnd - boxesAt);
    boxesAt = boxesEnd;
    struct Word {
      pdf::test::Box box;
      std::string text;
    };
    std::vector<Word> words;
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
      auto value = [&](const char* name) {
        return std::stod(html.substr(html.find(std::string(name) + "=\"", at) + std::strlen(name) + 2));
      };
      const size_t from = html.find('>', at) + 1;
      words.push_back({{value("xMin"), value("yMin"), value("xMax"), value("yMax")},
                       html.substr(from, html.find('<', from) - from)});
    }
    // The footer is the line of the page number: the lowest "/" or "Pagina".
    double footerTop = 0;
    for (const Word& w : words)
      if (w.text == "/" || w.text == "Pagina") footerTop = std::max(footerTop, w.box.yMin);
    EXPECT_GT(footerTop, height / 2) << "page " << page << " has no footer";
    EXPECT_LT(footerTop, height - margin + 1) << page;
    for (const Word& w : words) {
      const bool footer =
          std::abs(w.box.yMin - footerTop) < 1 && (std::isdigit(static_cast<unsigned char>(w.text[0])) ||
                                                   w.text == "/" || w.text == "Pagina" || w.text == "di");
      if (footer) continue;
      EXPECT_GE(w.box.xMin, margin - 1) << page << " " << w.text;
      EXPECT_LE(w.box.xMax, width - margin + 1) << page << " " << w.text;
      EXPECT_GE(w.box.yMin, margin - 1) << page << " " << w.text;
      EXPECT_LE(w.box.yMax, footerTop) << page << " " << w.text;
    }
  }
  return firstLines;
}

}  // namespace qarngrafica::test
