// Moves in standard algebraic notation, matched against the root moves.
#include <string>

#include "chess/engine.h"

namespace qrnChess {

using qarnbase::clsString;

namespace {

bool IsFile(char c) { return c >= 'a' && c <= 'h'; }
bool IsRank(char c) { return c >= '1' && c <= '8'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char At(const std::string& s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// The SAN text as a pattern in the long move form, '?' matching anything:
// e4 -> P??-e4, Nbxd7 -> Nb?x?d7, exd5 -> ?e?x?d5, O-O -> Ke?-g?.
std::string SanPattern(const clsString& san) {
  std::string s;
  for (int i = 0; i < san.Length(); ++i)
    if (san[i] != '+' && san[i] != '#') s += san[i];
  const size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
  if (first == std::string::npos) return std::string();
  s = s.substr(first, last - first + 1);
  if (s[0] == 'O') {
    const clsString upper = clsString(s.c_str()).Upper();
    if (std::string(upper.c_str()) == "O-O") return "Ke?-g?";
    if (std::string(upper.c_str()) == "O-O-O") return "Ke?-c?";
    return std::string();
  }
  // A promotion written without '=' (e8Q) reads as e8=Q.
  if (s.size() >= 3 && s.find('=') == std::string::npos &&
      std::string("QRBN").find(s.back()) != std::string::npos &&
      (s[s.size() - 2] == '8' || s[s.size() - 2] == '1'))
    s.insert(s.size() - 1, "=");
  const bool promotion = s.find('=') != std::string::npos;
  if (s.size() == 2 || promotion) {
    s.insert(0, "P");
  } else if (!IsUpper(s[0])) {
    s.insert(0, "?");
  }
  if ((s.size() == 3 && s[1] != 'x') || (promotion && s.size() < 6)) {
    s.insert(1, "??");  // no origin given
  } else if (At(s, 1) == 'x') {
    s.insert(1, "??");
  } else {
    if (!IsFile(At(s, 1))) s.insert(1, "?");
    if (At(s, 2) == 'x' || !IsRank(At(s, 2))) s.insert(2, "?");
  }
  size_t target = 4;
  if (At(s, 3) == 'x') {
    if (!IsUpper(At(s, 4))) s.insert(4, "?");  // the captured piece
    target = 5;
  } else if (At(s, 3) != '-') {
    s.insert(3, "-");
  }
  if (!IsFile(At(s, target))) s.insert(target, "?");
  if (!IsRank(At(s, target + 1))) s.insert(target + 1, "?");
  return s;
}

bool Matches(const std::string& pattern, const clsString& entry) {
  bool afterEquals = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char e = i < size_t(entry.Length()) ? entry[int(i)] : '\0';
    const char p = pattern[i];
    if (p != '?') {
      const bool same = afterEquals ? ((p | 0x20) == (e | 0x20)) : p == e;
      if (!same) return false;
    }
    if (p == '=') afterEquals = true;
  }
  return true;
}

}  // namespace

clsString clsEngineCorvela::SanToMove(const clsString& san, bool regenerate) {
  if (regenerate) Perft(1, /*divide=*/false);
  const std::string pattern = SanPattern(san);
  if (pattern.empty() || node_ != root_) return clsString();
  // A fresh list is counted too, so that its illegal moves carry their flag.
  if (root_->End() == root_->begin) Perft(1, /*divide=*/false);
  for (const clsMove* m = root_->begin; m != root_->End(); ++m) {
    // A move flagged illegal (a pinned piece's) must not answer.
    if (m->flags & mfIllegal) continue;
    const clsString entry = MoveToText(m, /*longForm=*/true);
    if (!Matches(pattern, entry)) continue;
    clsString result = entry.BeforeFirst('=');
    result.KeepChars(clsString("abcdefgh12345678"));
    if (entry.Find('=') >= 0) result.Append(entry.AfterFirst('='));
    return result;
  }
  return clsString();
}

}  // namespace qrnChess
