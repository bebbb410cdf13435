// The board control without a display: the position text through moves,
// castling, en passant and promotion, the veto, taking moves back, FEN,
// dragging with the mouse and what is drawn from the pictures.
#include "chess/controls/chess_board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/vcl.h"

namespace qrnChess {
namespace {

using namespace vcl;

constexpr int kTile = 10;
constexpr TColor kLight = RGB(240, 220, 180), kDark = RGB(120, 80, 40), kMask = RGB(255, 0, 255);

// The colour of piece image i (2..13): each piece its own colour, drawn as
// a block in the middle of the tile with a transparent rim.
TColor PieceColour(int image) { return RGB(20 * image, 255 - 10 * image, 7 * image); }

// A strip of 14 tiles: light, dark, then the twelve pieces.
void FillPictures(TImageList& list) {
  list.SetWidth(kTile);
  list.SetHeight(kTile);
  TBitmap strip;
  strip.SetSize(14 * kTile, kTile);
  TCanvas* c = strip.Canvas();
  for (int i = 0; i < 14; ++i) {
    c->Brush()->SetColor(i == 0 ? kLight : i == 1 ? kDark : kMask);
    c->FillRect(TRect(i * kTile, 0, (i + 1) * kTile, kTile));
    if (i < 2) continue;
    c->Brush()->SetColor(PieceColour(i));
    c->FillRect(TRect(i * kTile + 3, 3, i * kTile + 7, 7));
  }
  list.AddMasked(&strip, kMask);
}

struct BoardFixture : ::testing::Test {
  BoardFixture() : form(nullptr), pictures(nullptr) {
    form.SetBounds(0, 0, 8 * kTile, 8 * kTile);
    board = new TChessBoard(&form);
    board->SetParent(&form);
    FillPictures(pictures);
    board->SetPictures(&pictures);
    board->OnValidateMove = [this](TObject*, bool& legal) {
      events.push_back("validate " + std::string(board->LastMove().c_str()));
      legal = veto.empty() || veto != board->LastMove().c_str();
    };
    board->OnAfterMove = [this](TObject*, const AnsiString& m) { events.push_back("after " + m.str()); };
    board->OnAfterUserMove = [this](TObject*, const AnsiString& m) { events.push_back("user " + m.str()); };
    ScriptedDialogs().Clear();
    form.Show();
  }
  ~BoardFixture() override { ScriptedDialogs().Clear(); }

  std::string Position() const { return board->Position().str(); }
  char At(const char* square) const { return board->Pezzo(TChessBoard::IndiceCasa(square)); }
  bool Play(const char* move) { return board->ExecMove(qarnbase::clsString(move)); }
  // The centre pixel of a square, as the board draws it now (white at the
  // bottom unless flipped).
  TPoint Centre(const char* square) const {
    int s = TChessBoard::IndiceCasa(square);
    int column = TChessBoard::ColonnaCasa(s), row = TChessBoard::RigaCasa(s);
    if (board->BlackAtBottom()) column = 7 - column, row = 7 - row;
    return TPoint(column * kTile + kTile / 2, row * kTile + kTile / 2);
  }
  TColor Shown(const char* square) {
    TPoint p = Centre(square);
    return headless::PixelAt(form, p.x, p.y);
  }
  TColor Image(char piece) const { return PieceColour(board->IconaPezzo(piece)); }
  void Drag(const char* from, const char* to) {
    TPoint a = Centre(from), b = Centre(to);
    headless::MouseDown(form, a.x, a.y);
    headless::MouseMove(form, (a.x + b.x) / 2, (a.y + b.y) / 2, TShiftState{ssLeft});
    headless::MouseMove(form, b.x, b.y, TShiftState{ssLeft});
    headless::MouseUp(form, b.x, b.y);
  }

  TForm form;
  TImageList pictures;
  TChessBoard* board;
  std::vector<std::string> events;
  std::string veto;
};

const std::string kStart = TChessBoard::kDefaultPosition;

TEST_F(BoardFixture, StartsWithWhiteInLowerCaseOnRanksOneAndTwo) {
  EXPECT_EQ(Position(), kStart);
  EXPECT_EQ(At("e1"), 'k');
  EXPECT_EQ(At("d8"), 'Q');
  EXPECT_EQ(At("a2"), 'p');
  EXPECT_EQ(At("h7"), 'P');
  EXPECT_EQ(board->SideToMove(), 'W');
  EXPECT_EQ(board->Positions().Count(), 1);
  EXPECT_EQ(TChessBoard::IndiceCasa("a8"), 0);
  EXPECT_EQ(TChessBoard::IndiceCasa("h1"), 63);
  EXPECT_EQ(TChessBoard::IndiceCasa("e2x"), 52);
  EXPECT_EQ(TChessBoard::IndiceCasa("i1"), -1);
  EXPECT_EQ(TChessBoard::IndiceCasa("a9"), -1);
  EXPECT_EQ(std::string(TChessBoard::Coordinate(52).c_str()), "e2");
  EXPECT_EQ(board->Pezzo(-1), 0);
  EXPECT_EQ(board->Pezzo(70), 0);
}

TEST_F(BoardFixture, MovesChangeThePositionTextAndTheTurn) {
  ASSERT_TRUE(Play("e2e4"));
  std::string after = kStart;
  after[52] = '-';
  after[36] = 'p';
  after[64] = 'B';
  after[65] = 'e';
  EXPECT_EQ(Position(), after);
  ASSERT_TRUE(Play("g8f6"));
  after[6] = '-';
  after[21] = 'N';
  after[64] = 'W';
  after[65] = '-';
  EXPECT_EQ(Position(), after);
  ASSERT_TRUE(Play("e4e5"));  // a single step leaves no en passant file
  EXPECT_EQ(Position()[65], '-');
  EXPECT_EQ(board->ListForMoves()->Count(), 3);
  EXPECT_EQ(board->GetMove(1), "e2e4");
  EXPECT_EQ(board->GetMove(3), "e4e5");
  EXPECT_EQ(board->GetMove(0), "");
  EXPECT_EQ(board->GetMove(4), "");
  EXPECT_EQ(board->Positions().Count(), 4);
  EXPECT_EQ(events, (std::vector<std::string>{"validate e2e4", "after e2e4", "validate g8f6", "after g8f6",
                                              "validate e4e5", "after e4e5"}));
}

TEST_F(BoardFixture, CastlingMovesTheRookAlong) {
  struct Case {
    const char* fen;
    const char* move;
    const char* rookFrom;
    const char* rookTo;
    char rook;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w", "e1g1", "h1", "f1", 'r'},
      {"r3k2r/8/8/8/8/8/8/R3K2R w", "e1c1", "a1", "d1", 'r'},
      {"r3k2r/8/8/8/8/8/8/R3K2R b", "e8g8", "h8", "f8", 'R'},
      {"r3k2r/8/8/8/8/8/8/R3K2R b", "e8c8", "a8", "d8", 'R'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    ASSERT_EQ(board->SetPositionFromFEN(c.fen), 1);
    ASSERT_TRUE(Play(c.move));
    EXPECT_EQ(At(c.rookFrom), '-');
    EXPECT_EQ(At(c.rookTo), c.rook);
    EXPECT_EQ(At(c.move + 2), c.rook == 'r' ? 'k' : 'K');
    EXPECT_EQ(At(c.move), '-');
    EXPECT_EQ(Shown(c.rookTo), Image(c.rook));
  }
  // A king that steps one square takes no rook with it.
  ASSERT_EQ(board->SetPositionFromFEN("r3k2r/8/8/8/8/8/8/R3K2R w"), 1);
  ASSERT_TRUE(Play("e1f1"));
  EXPECT_EQ(At("h1"), 'r');
}

TEST_F(BoardFixture, APawnTakingAnEmptySquareTakesEnPassant) {
  ASSERT_EQ(board->SetPositionFromFEN("4k3/8/8/3Pp3/8/8/8/4K3 w"), 1);
  ASSERT_TRUE(Play("d5e6"));
  EXPECT_EQ(At("e5"), '-');
  EXPECT_EQ(At("e6"), 'p');
  EXPECT_EQ(Shown("e5"), kDark);
  // A capture onto an occupied square leaves the neighbour alone.
  ASSERT_EQ(board->SetPositionFromFEN("4k3/8/4n3/3Pp3/8/8/8/4K3 w"), 1);
  ASSERT_TRUE(Play("d5e6"));
  EXPECT_EQ(At("e5"), 'P');
}

TEST_F(BoardFixture, PromotionAnswersNameThePiece) {
  struct Case {
    const char* answer;
    char white;
  } cases[] = {{"Q", 'q'}, {"d", 'q'},       {"R", 'r'}, {"torre", 'r'}, {"B", 'b'}, {"alfiere", 'b'},
               {"N", 'n'}, {"cavallo", 'n'}, {"x", 'q'}, {"", 'q'},      {"7", 'q'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ScriptedDialogs().Clear();
    ScriptedDialogs().AnswerInput(c.answer);
    ASSERT_EQ(board->SetPositionFromFEN("7k/4P3/8/8/8/8/4p3/K7 w"), 1);
    ASSERT_TRUE(Play("e7e8"));
    EXPECT_EQ(At("e8"), c.white);
    ASSERT_EQ(ScriptedDialogs().asked.size(), 1u);
    const TDialogRequest& asked = ScriptedDialogs().asked[0];
    EXPECT_EQ(asked.kind, TDialogRequest::kInputBox);
    EXPECT_EQ(asked.caption, "Promote to:");
    EXPECT_EQ(asked.text, "Queen/Rook/Bishop/Nut");
    EXPECT_EQ(asked.value, "Q");
    // Black's pawn gets the same answer in upper case.
    ScriptedDialogs().Clear();
    ScriptedDialogs().AnswerInput(c.answer);
    ASSERT_TRUE(Play("e2e1"));
    EXPECT_EQ(At("e1"), c.white - 'a' + 'A');
  }
  // A cancelled box keeps its offered queen; a letter in the move asks nothing.
  ScriptedDialogs().Clear();
  ASSERT_EQ(board->SetPositionFromFEN("7k/4P3/8/8/8/8/8/K7 w"), 1);
  ASSERT_TRUE(Play("e7e8"));
  EXPECT_EQ(At("e8"), 'q');
  ScriptedDialogs().Clear();
  ASSERT_EQ(board->SetPositionFromFEN("7k/4P3/8/8/8/8/8/K7 w"), 1);
  ASSERT_TRUE(Play("e7e8n"));
  EXPECT_EQ(At("e8"), 'n');
  EXPECT_EQ(Shown("e8"), Image('n'));
  EXPECT_TRUE(ScriptedDialogs().asked.empty());
}

TEST_F(BoardFixture, AVetoLeavesEverythingAsItWas) {
  veto = "e2e5";
  EXPECT_FALSE(Play("e2e5"));
  EXPECT_EQ(Position(), kStart);
  EXPECT_EQ(board->LastMove(), "");
  EXPECT_EQ(board->ListForMoves()->Count(), 0);
  EXPECT_EQ(board->Positions().Count(), 1);
  EXPECT_EQ(events, std::vector<std::string>{"validate e2e5"});
  EXPECT_EQ(Shown("e2"), Image('p'));
}

TEST_F(BoardFixture, MoveBackShowsAnEarlierPositionAndKeepsOne) {
  ASSERT_TRUE(Play("e2e4"));
  const std::string afterOne = Position();
  ASSERT_TRUE(Play("e7e5"));
  ASSERT_TRUE(Play("g1f3"));
  board->MoveBack(2);
  EXPECT_EQ(Position(), afterOne);
  EXPECT_EQ(board->Positions().Count(), 2);
  EXPECT_EQ(board->ListForMoves()->Count(), 3);  // the moves list is the caller's record
  EXPECT_EQ(Shown("e5"), kDark);
  EXPECT_EQ(Shown("e7"), Image('P'));
  board->MoveBack(10);
  EXPECT_EQ(Position(), kStart);
  EXPECT_EQ(board->Positions().Count(), 1);
  // After a restart the history is empty: the first move cannot be taken back.
  int restarted = 0;
  board->OnGameRestarted = [&](TObject*) { ++restarted; };
  board->ResetGame();
  EXPECT_EQ(restarted, 1);
  EXPECT_EQ(board->ListForMoves()->Count(), 0);
  ASSERT_TRUE(Play("d2d4"));
  const std::string afterD4 = Position();
  board->MoveBack(1);
  EXPECT_EQ(Position(), afterD4);
}

TEST_F(BoardFixture, FenGivesTheBoardAndTheSideToMove) {
  ASSERT_EQ(board->SetPositionFromFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 1);
  EXPECT_EQ(Position().substr(0, 65), kStart.substr(0, 65));
  ASSERT_EQ(board->SetPositionFromFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), 1);
  EXPECT_EQ(Position()[64], 'B');
  EXPECT_EQ(At("e4"), 'p');
  EXPECT_EQ(Position().substr(65), "+++++");
  // A short rank ends at the slash.
  ASSERT_EQ(board->SetPositionFromFEN("k/8/8/8/8/8/8/7K w"), 1);
  EXPECT_EQ(At("a8"), 'K');
  EXPECT_EQ(At("h1"), 'k');
  // A piece on the 65th square lands on the side character, which the
  // side field then sets again.
  ASSERT_EQ(board->SetPositionFromFEN("8/8/8/8/8/8/8/8k w"), 1);
  EXPECT_EQ(Position()[64], 'W');
  // Beyond it the call fails and the position stays.
  const std::string before = Position();
  EXPECT_EQ(board->SetPositionFromFEN("8/8/8/8/8/8/8/8/kk w"), 0);
  EXPECT_EQ(Position(), before);
}

TEST_F(BoardFixture, DraggingAPieceMakesTheMoveAndRaisesEventsInOrder) {
  const TPoint e2 = Centre("e2");
  headless::MouseDown(form, e2.x, e2.y);
  EXPECT_EQ(board->LastMove(), "e2");
  EXPECT_EQ(At("e2"), '-');  // held
  // While dragging, the piece follows the pointer and the square shows its tile.
  headless::MouseMove(form, e2.x + 3, e2.y - 12, TShiftState{ssLeft});
  EXPECT_EQ(headless::PixelAt(form, e2.x + 3, e2.y - 12), Image('p'));
  EXPECT_EQ(Shown("e2"), kLight);
  Drag("e2", "e4");  // the last step of this drag ends the one above
  EXPECT_EQ(events, (std::vector<std::string>{"validate e2e4", "after e2e4", "user e2e4"}));
  EXPECT_EQ(board->LastMove(), "e2e4");
  EXPECT_EQ(board->SideToMove(), 'B');
  EXPECT_EQ(Position()[65], 'e');
  EXPECT_EQ(board->ListForMoves()->Count(), 1);
  EXPECT_EQ(Shown("e4"), Image('p'));
  EXPECT_EQ(Shown("e2"), kLight);
  // The drag image left nothing behind on the squares it crossed.
  EXPECT_EQ(Shown("e3"), kDark);
  EXPECT_EQ(board->SelectedSquare(), -1);
}

TEST_F(BoardFixture, ClicksThatHoldNoPieceWriteNothing) {
  // An empty square, a piece of the side not to move, and the right button.
  for (const char* square : {"e4", "e7"}) {
    SCOPED_TRACE(square);
    Drag(square, "e5");
    EXPECT_EQ(Position(), kStart);
  }
  const TPoint e2 = Centre("e2"), e4 = Centre("e4");
  headless::MouseDown(form, e2.x, e2.y, mbRight);
  headless::MouseUp(form, e4.x, e4.y, mbRight);
  EXPECT_EQ(Position(), kStart);
  EXPECT_TRUE(events.empty());
  // Released on its own square, the piece stays and only the last move says so.
  Drag("e2", "e2");
  EXPECT_EQ(Position(), kStart);
  EXPECT_EQ(board->LastMove(), "e2");
  EXPECT_TRUE(events.empty());
  // Released off the board, the move is abandoned.
  headless::MouseDown(form, e2.x, e2.y);
  headless::MouseUp(form, e2.x, 8 * kTile + 5);
  EXPECT_EQ(Position(), kStart);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Shown("e2"), Image('p'));
}

TEST_F(BoardFixture, AnAbandonedDragPutsThePieceBack) {
  const TPoint g1 = Centre("g1");
  headless::MouseDown(form, g1.x, g1.y);
  headless::MouseMove(form, g1.x - 10, g1.y - 20, TShiftState{ssLeft});
  // The button came up somewhere no release reached the board.
  headless::MouseMove(form, g1.x - 10, g1.y - 20);
  EXPECT_EQ(Position(), kStart);
  EXPECT_EQ(Shown("g1"), Image('n'));
  EXPECT_EQ(headless::PixelAt(form, g1.x - 10, g1.y - 20), kLight);  // f3 is clean again
  EXPECT_EQ(board->Cursor(), board->CursorLocked());
  headless::MouseMove(form, g1.x, g1.y);
  EXPECT_EQ(board->Cursor(), board->CursorReady());
}

TEST_F(BoardFixture, BlackAtTheBottomTurnsSquaresAndDrawing) {
  board->SetBlackAtBottom(true);
  EXPECT_EQ(board->Colonna(0), 7);
  EXPECT_EQ(board->Riga(8 * kTile - 1), 0);
  EXPECT_EQ(board->CoordinataX(7), 0);
  EXPECT_EQ(board->CoordinataY(0), 7 * kTile);
  EXPECT_EQ(headless::PixelAt(form, kTile / 2, 8 * kTile - kTile / 2), Image('R'));  // h8 bottom left
  ASSERT_TRUE(Play("e2e4"));
  EXPECT_TRUE(board->ScegliPezzo(1, 8 * kTile - 1));
  EXPECT_EQ(board->SelectedSquare(), TChessBoard::IndiceCasa("h8"));
  Drag("g8", "f6");
  EXPECT_EQ(At("f6"), 'N');
  EXPECT_EQ(Shown("f6"), Image('N'));
}

TEST_F(BoardFixture, TilesAlternateFromALightA8) {
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) {
      const int square = TChessBoard::Casa(column, row);
      const char piece = board->Pezzo(square);
      const TColor expected = piece != '-' ? Image(piece) : ((column + row) % 2 ? kDark : kLight);
      EXPECT_EQ(headless::PixelAt(form, column * kTile + kTile / 2, row * kTile + kTile / 2), expected)
          << TChessBoard::Coordinate(square).c_str();
      // The rim of every tile is the square's own colour, under pieces too.
      EXPECT_EQ(headless::PixelAt(form, column * kTile, row * kTile), (column + row) % 2 ? kDark : kLight);
    }
  EXPECT_EQ(board->Width(), 8 * kTile);
  EXPECT_EQ(board->IconaPezzo('k'), 2);
  EXPECT_EQ(board->IconaPezzo('P'), 13);
  EXPECT_EQ(board->IconaPezzo('x'), 1);
}

TEST_F(BoardFixture, WithoutPicturesTheBoardFillsWithItsColourAndStillPlays) {
  board->SetPictures(nullptr);
  board->SetBackColor(clRed);
  EXPECT_EQ(headless::PixelAt(form, 5, 5), clRed);
  Drag("e2", "e4");
  EXPECT_EQ(At("e4"), 'p');
  EXPECT_EQ(headless::PixelAt(form, Centre("e4").x, Centre("e4").y), clRed);
  // A list that goes is forgotten by the board.
  auto* gone = new TImageList(nullptr);
  FillPictures(*gone);
  board->SetPictures(gone);
  EXPECT_EQ(Shown("e4"), Image('p'));
  delete gone;
  EXPECT_EQ(board->Pictures(), nullptr);
  EXPECT_EQ(headless::PixelAt(form, 5, 5), clRed);
}

}  // namespace
}  // namespace qrnChess
