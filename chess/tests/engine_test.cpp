// Positions, move texts, playing moves, outputs and the perft runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../../QarnBase/tests/test_support.h"
#include "chess/engine.h"
#include "test_output.h"

namespace qrnChess {
namespace {

using qarnbase::clsString;
using qrnChess::test::CapturedOutput;

std::string Fen(clsEngineCorvela& e) { return e.GetPosition().c_str(); }

TEST(ChessPosition, FenRoundTrips) {
  clsEngineCorvela e;
  for (const char* fen :
       {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b Kq d3", "4k3/8/8/8/8/8/8/4K3 w - -"}) {
    ASSERT_TRUE(e.SetPosition(fen)) << fen;
    EXPECT_EQ(Fen(e), fen);
  }
  ASSERT_TRUE(e.SetPosition(""));
  EXPECT_EQ(Fen(e), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // Bishops and queens also read as S and M; a '1' or '9' skips one square.
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/8/SM2K3 w - - 7 30"));
  // The text read back uses B and Q and ends after the en passant field; the two counters are kept
  // apart and read through their own methods.
  EXPECT_EQ(Fen(e), "4k3/8/8/8/8/8/8/BQ2K3 w - -");
  EXPECT_EQ(e.HalfmoveClock(), 7);
  EXPECT_EQ(e.FullmoveNumber(), 30);
  // Black to move keeps black's pieces in own.
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/8/3QK3 b - -"));
  // own holds the pieces of the side to move, so White's queen must not be in it.
  EXPECT_EQ(e.Board().own & e.Board().queens, 0u);
  EXPECT_FALSE(e.IsWhiteToMove());
}

TEST(ChessPosition, RefusesPositionsItCannotHoldAndKeepsTheOldOne) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/8/4K3 w - -"));
  for (const char* bad : {
           "8/8/8/8/8/8/8/8 w - -",                         // no kings
           "4k3/8/8/8/8/8/8/8 w - -",                       // no white king
           "4k3/8/8/8/8/8/8/3KK3 w - -",                    // two white kings
           "4k3/8/8/8/8/8/8/4K3 w - e3",                    // en passant on the mover's side
           "4k3/8/8/8/8/8/8/4K3 w - e6",                    // no pawn made that double step
           "4k3/8/4p3/4p3/8/8/8/4K3 w - e6",                // the passed square is taken
           "4k3/8/8/4p3/8/8/8/4K3 w - a8",                  // not a passed square at all
           "QQQQkQQQ/QQQQQQQQ/QQQQQQQQ/8/8/8/8/4K3 b - -",  // more than 16 pieces a side
       }) {
    EXPECT_FALSE(e.SetPosition(bad)) << bad;
    EXPECT_EQ(Fen(e), "4k3/8/8/8/8/8/8/4K3 w - -") << bad;
  }
  // The accepted counterpart: Black's pawn stands on e5 with e6 and e7 empty behind it, so the
  // double step was possible.
  EXPECT_TRUE(e.SetPosition("4k3/8/8/4pP2/8/8/8/4K3 w - e6"));
}

TEST(ChessPosition, EpdOperationsAreKept) {
  clsEngineCorvela e;
  // Operations follow the en passant field in place of the counters, each ended by a semicolon;
  // the first word is the name and the rest is the value, quotes included.
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/4P3/4K3 w - - bm e4; id \"test 1\";"));
  EXPECT_STREQ(e.EpdOperations().GetValue(clsString("bm")).c_str(), "e4");
  EXPECT_STREQ(e.EpdOperations().GetValue(clsString("id")).c_str(), "\"test 1\"");
}

TEST(ChessMoves, TextsInBothForms) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition("r2qk3/1P6/8/8/8/2p5/8/RN2K3 w - -"));
  // Perft of depth 1 is run for its side effect: it fills the root list that MoveListText reads.
  e.Perft(1, /*divide=*/false);
  const std::string shortList = e.MoveListText(false).c_str(), longList = e.MoveListText(true).c_str();
  for (const char* text : {"b7a8=q", "b7b8=n", "b1c3", "e1d1"})
    EXPECT_NE(shortList.find(text), std::string::npos) << text;
  // The long form adds the moving piece and, after an x, the captured one: the short b7a8=q is
  // Pb7xRa8=q here.
  for (const char* text : {"Pb7xRa8=q", "Pb7-b8=r", "Nb1xPc3", "Ke1-d2", "Ra1-a2"})
    EXPECT_NE(longList.find(text), std::string::npos) << text;
  EXPECT_STREQ(MoveToText(nullptr, true).c_str(), "------");
}

TEST(ChessMoves, PromotionsByCaptureCarryBothGains) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.SetPosition("r3k3/1P6/8/8/8/8/8/4K3 w - -"));
  e.PrepareRoot();
  e.GenerateStage(0);
  const clsMove* m = e.Root()->begin;
  // Each gain is the new piece less the pawn of 105, plus the captured rook of 500: a queen of 940
  // gives 835 + 500 = 1335. The rows follow the order in which the list holds the moves.
  const int expected[4][2] = {
      {ptQueen, 835 + 500}, {ptKnight, 198 + 500}, {ptBishop, 198 + 500}, {ptRook, 395 + 500}};
  for (const auto& x : expected) {
    EXPECT_EQ(m->Promoted(), x[0]);
    EXPECT_EQ(m->gain, x[1]);
    ++m;
  }
  // Playing it keeps the running material equal to the board's.
  ASSERT_TRUE(e.PlayMove("b7a8q"));
  EXPECT_EQ(e.Board().material, MaterialOf(e.Board()));
  // White stood at 105 - 500 = -395 and gained 1335, which makes 940. Black is now to move and the
  // balance is seen from that side, so the sign flips.
  EXPECT_EQ(e.Board().material, -940);
  EXPECT_EQ(e.GenerateStage(6), e.Root()->moveCount);
}

TEST(ChessMoves, PlayingMoves) {
  clsEngineCorvela e;
  ASSERT_TRUE(e.PlayMove("e2e4"));
  EXPECT_EQ(Fen(e), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  EXPECT_EQ(e.Board().material, 0);
  EXPECT_FALSE(e.PlayMove("e2e4"));
  EXPECT_FALSE(e.PlayMove("zz"));
  EXPECT_FALSE(e.PlayMove("e8e7"));  // the king's own pawn stands there
  for (const char* m : {"d7d5", "e4d5", "d8d5", "b1c3", "d5a5"}) ASSERT_TRUE(e.PlayMove(m)) << m;
  EXPECT_EQ(e.Board().material, 0);  // pawn for pawn
  // Promotion with and without '='.
  for (const char* text : {"e7e8=q", "e7e8q", "e7e8Q"}) {
    ASSERT_TRUE(e.SetPosition("7k/4P3/8/8/8/8/8/K7 w - -"));
    ASSERT_TRUE(e.PlayMove(text)) << text;
    EXPECT_EQ(Fen(e), "4Q2k/8/8/8/8/8/8/K7 b - -") << text;
  }
  // Castling moves the rook and ends both rights; a pinned piece cannot move.
  ASSERT_TRUE(e.SetPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
  ASSERT_TRUE(e.PlayMove("e1g1"));
  EXPECT_EQ(Fen(e), "r3k2r/8/8/8/8/8/8/R4RK1 b kq -");
  ASSERT_TRUE(e.PlayMove("e8c8"));
  EXPECT_EQ(Fen(e), "2kr3r/8/8/8/8/8/8/R4RK1 w - -");
  ASSERT_TRUE(e.SetPosition("4k3/4r3/8/8/8/8/4N3/4K3 w - -"));
  EXPECT_FALSE(e.PlayMove("e2f4"));
  // The king itself is never taken, even where the position allows it.
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/8/R3K3 w - -"));
  ASSERT_TRUE(e.PlayMove("a1a8"));
  ASSERT_TRUE(e.SetPosition("R3k3/8/8/8/8/8/8/4K3 w - -"));
  EXPECT_FALSE(e.PlayMove("a8e8"));
  EXPECT_EQ(Fen(e), "R3k3/8/8/8/8/8/8/4K3 w - -");
}

TEST(ChessMoves, FilterLegalEmptiesAListOfIllegalMoves) {
  clsEngineCorvela e;
  // Mated: every move of the root list leaves the king attacked.
  ASSERT_TRUE(e.SetPosition("R5k1/5ppp/8/8/8/8/8/4K3 b - -"));
  e.PrepareRoot();
  // GenerateAll lists moves without testing whether the king stays attacked, so even a mated side
  // has some; FilterLegal then drops them all, since none answers the check from a8.
  EXPECT_GT(e.GenerateAll(), 0);
  EXPECT_EQ(e.FilterLegal(), 0);
  // Undo after a capture restores pieces, counts and balance exactly.
  ASSERT_TRUE(e.SetPosition("4k3/8/8/3q4/8/4N3/8/4K3 w - -"));
  const clsBoard before = e.Board();
  e.PrepareRoot();
  e.GenerateAll();
  const clsMove* capture = e.Root()->begin;
  while (capture != e.Root()->End() && capture->Captured() != ptQueen) ++capture;
  ASSERT_NE(capture, e.Root()->End());
  e.MakeMove(*capture);
  EXPECT_EQ(e.Board().pieceCount[1], 1);
  // MakeMove does not turn the sides, unlike PlayMove: index 1 is still Black, left with the king
  // alone, and the balance is White's knight, +303.
  EXPECT_EQ(e.Board().material, 303);
  e.SetEnPassantFromMove(*capture);
  // The saved board is compared byte by byte, so it must hold every field as it was before the
  // capture, en passant state included.
  const clsBoard saved = e.Root()->saved;
  EXPECT_EQ(0, memcmp(&saved, &before, sizeof before));
}

TEST(ChessMoves, DivideLinesAtTheRoot) {
  clsEngineCorvela e;
  EXPECT_EQ(e.Perft(3, true), 8902u);
  int lines = 0;
  bool found = false;
  // Dividing leaves one line per root move for Pop, which hands out an empty string once none are
  // left; that ends the loop after 20 lines.
  for (clsString line = e.Pop(); line.Length() > 0; line = e.Pop()) {
    ++lines;
    found |= std::string(line.c_str()) == "Pe2-e4 600";
  }
  EXPECT_EQ(lines, 20);
  EXPECT_TRUE(found);
  // A position where the king can be taken counts nothing.
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/8/R3K3 b - -"));
  ASSERT_TRUE(e.SetPosition("4k3/8/8/8/8/8/8/4K2R w - -"));
  ASSERT_TRUE(e.SetPosition("4k2R/8/8/8/8/8/8/4K3 w - -"));
  // White is to move with the rook already attacking e8, a position that no legal move could lead
  // to, so its count is 0.
  EXPECT_EQ(e.Perft(2, false), 0u);
  EXPECT_EQ(e.Perft(0, false), 0u);
}

TEST(ChessOutput, PrintPositionAndDiagram) {
  CapturedOutput out;
  clsEngineCorvela e;
  e.SetOutput(&out.sink);
  e.PrintPosition();
  const std::vector<std::string> expected = {
      "# rnbqkbnr", "# pppppppp", "# --------",
      "# --------", "# --------", "# --------",
      "# PPPPPPPP", "# RNBQKBNR", "# white [rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -]",
      "# "};
  EXPECT_EQ(out.Lines(), expected);
  EXPECT_STREQ(e.GetDiagram().Mid(0, 20).c_str(), "rnbqkbnr\r\npppppppp\r\n");
  // Eight ranks of eight characters with CR LF between them but not after the last: 64 + 14 = 78.
  EXPECT_EQ(e.GetDiagram().Length(), 8 * 8 + 7 * 2);
  // Mode 1 uses the other prefix; any other mode is silent.
  e.SetProtocolMode(1);
  e.OutputInfo("x");
  e.SetProtocolMode(5);
  e.OutputInfo("y");
  EXPECT_EQ(out.Lines().back(), "info string x");
}

TEST(ChessOutput, PrintMovesMarksIllegalMoves) {
  CapturedOutput out;
  clsEngineCorvela e;
  e.SetOutput(&out.sink);
  e.SetDisplayName("corvela");
  ASSERT_TRUE(e.SetPosition("4k3/4r3/8/8/8/8/4N3/4K3 w - -"));
  e.Perft(1, /*divide=*/false);
  e.PrintMoves(0);
  const std::vector<std::string> lines = out.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "#  =====>\tcorvela:\t __moves__");
  EXPECT_EQ(lines.back(), "#  =====>\tcorvela:\t ^^^");
  const auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  // The knight shields its king from the rook on e7, so its moves stay in the printed list but
  // carry a star, while legal ones end without it.
  EXPECT_TRUE(has("#  =====>\tcorvela:\tNe2-f4 a(0) v(0) *"));  // pinned
  EXPECT_TRUE(has("#  =====>\tcorvela:\tKe1-d1 a(0) v(0)"));
}

TEST(ChessOutput, BestMoveIsReadOnceWhenConsumed) {
  clsEngineCorvela e;
  int score = 7;
  EXPECT_STREQ(e.GetBestMove(false, &score).c_str(), "");
  // With no best move stored, the score argument is left as it was.
  EXPECT_EQ(score, 7);
  clsMove m{};
  m.pieces = ptPawn;
  m.promotion = ptQueen;
  m.score = 210;
  m.from = ParseSquareText("e7", 2);
  m.to = ParseSquareText("e8", 2);
  ASSERT_TRUE(e.SetBestMove(&m));
  EXPECT_STREQ(e.GetBestMove(false, &score).c_str(), "e7e8=q");
  EXPECT_EQ(score, 210);
  // The score of 210 is shown as 200, in hundredths of a pawn worth 105: 210 * 100 / 105.
  EXPECT_NE(std::string(e.GetBestMoveInfo().c_str()).find(" 200  "), std::string::npos);
  EXPECT_STREQ(e.GetBestMove(true, nullptr).c_str(), "e7e8=q");
  EXPECT_STREQ(e.GetBestMove(true, nullptr).c_str(), "");
  EXPECT_STREQ(e.GetBestMoveInfo().c_str(), "");
}

TEST(ChessPerftRunner, WritesResultLinesAndResumes) {
  qarnbase::test::TempDir dir;
  const std::string path = dir.Path("suite.txt");
  // The temporary stream closes at the end of this statement, which writes the file out before the
  // runner opens it.
  std::ofstream(path) << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -,x,400\n"
                      << "4k3/8/8/8/8/8/8/4K3 w - -,999\n"
                      << "8/8/8/8/8/8/8/8 w - -,5\n"
                      << "4k3/8/8/8/8/8/8/4K3 w - -\n";
  CapturedOutput out;
  clsEngineCorvela e;
  e.SetOutput(&out.sink);
  // The result is 0 although lines fail: a wrong count and a position without kings are written as
  // ERROR and INVALID, and the run goes on to the next line.
  EXPECT_EQ(e.RunPerftFile(clsString(path.c_str()), 2, false), 0);
  std::ifstream in(dir.Path("suite.out.txt"));
  std::vector<std::string> results;
  for (std::string line; std::getline(in, line);) results.push_back(line);
  ASSERT_EQ(results.size(), 4u);
  // rfind with start 0 tests for a prefix; time and speed vary between runs, so only the fixed
  // parts around them are checked.
  EXPECT_EQ(results[0].rfind("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\t[TIME_MS=", 0), 0u);
  EXPECT_NE(results[0].find("]\t[NPS="), std::string::npos);
  EXPECT_NE(results[0].find("\t[STATUS=OK]\r"), std::string::npos);
  EXPECT_NE(results[1].find("[STATUS=ERROR]"), std::string::npos);
  EXPECT_NE(results[2].find("[STATUS=INVALID]"), std::string::npos);
  // No comma: no expected count, so the line passes.
  EXPECT_NE(results[3].find("[STATUS=OK]"), std::string::npos);
  EXPECT_EQ(out.Lines()[0], "1/4\trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -,x,400");

  // A second run resumes after the last finished line.
  std::ofstream(dir.Path("suite.out.txt"), std::ios::trunc) << "done\r\ndone\r\ndone\r\n";
  CapturedOutput again;
  e.SetOutput(&again.sink);
  e.RunPerftFile(clsString(path.c_str()), 1, /*divide=*/false);
  ASSERT_GE(again.Lines().size(), 2u);
  EXPECT_EQ(again.Lines()[0], "starting perft from perft line 3");
  EXPECT_EQ(again.Lines()[1].rfind("4/4\t", 0), 0u);
}

TEST(ChessOptions, OptionsAndSquareHelpers) {
  clsEngineCorvela e;
  EXPECT_TRUE(e.SetOption("-random", ""));
  EXPECT_TRUE(e.SetOption("soul", "a"));
  EXPECT_TRUE(e.SetOption("soul", "b"));
  EXPECT_STREQ(e.Options().GetValue(clsString("soul")).c_str(), "b");
  EXPECT_EQ(e.Options().Count(), 2);
  // Squares count from h1 = 0 towards the a-file and then up the ranks: e2 is 8 + 3 = 11 and a8 is
  // 56 + 7 = 63.
  EXPECT_EQ(e.ParseSquare("e2"), SquareBit(11));
  EXPECT_STREQ(e.SquareName(SquareBit(63)).c_str(), "a8");
  EXPECT_TRUE(e.IsWhiteToMove());
}

}  // namespace
}  // namespace qrnChess
