// What a message for an Italian program may not hold: an English word (the
// untranslated reason of the system, the network or the database), or the
// name of a function ("StartRecording: ..."). Shared by the tests of every
// program that shows such messages.
#pragma once

#include <cctype>
#include <regex>
#include <set>
#include <string>

namespace vcl::test {

// The first English word of message (Windows-1252 or UTF-8), empty when it
// has none. The words are those the reasons and frames of the libraries
// use and Italian never does.
inline std::string EnglishWordIn(const std::string& message) {
  static const std::set<std::string> english = {
      "the",     "is",      "not",     "no",       "cannot",    "can",         "could",       "couldn",
      "failed",  "failure", "unable",  "such",     "directory", "denied",      "refused",     "error",
      "of",      "to",      "from",    "by",       "available", "reached",     "constraint",  "permission",
      "device",  "open",    "write",   "read",     "create",    "empty",       "timed",       "out",
      "connect", "resolve", "reply",   "bytes",    "larger",    "cancelled",   "done",        "site",
      "unknown", "invalid", "printer", "space",    "left",      "file-backed", "sound",       "input",
      "within",  "answer",  "address", "wrong",    "with",      "and",         "bad",         "row",
      "block",   "archive", "chunk",   "channels", "missing",   "too",         "old",         "holds",
      "its",     "has",     "does",    "but",      "only",      "change",      "process",     "kept",
      "was",     "engine",  "newer",   "header",   "samples",   "allowed",     "registration"};
  // A path, an address or a setting's name is no word of the message: it
  // is skipped whole.
  static const std::regex paths("\\S*[/\\\\_=]\\S*");
  const std::string text = std::regex_replace(message, paths, " ");
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    if (std::isalpha(c) || (c == '-' && !word.empty())) {
      word += static_cast<char>(std::tolower(c));
      continue;
    }
    if (english.count(word)) return word;
    word.clear();
  }
  return {};
}

// Whether message names a function or a class: a word of joined
// capitalised parts before a colon ("StartRecording:", "clsRowSet:") or a
// call ("Open()").
inline bool NamesAFunction(const std::string& message) {
  static const std::regex function("\\b[A-Za-z][a-z]+(?:[A-Z][a-z0-9]*)+\\s*:|\\b[A-Za-z_]\\w*\\(\\)");
  return std::regex_search(message, function);
}

}  // namespace vcl::test
