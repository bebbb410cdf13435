// TChessBoard: a board control that shows a chess position drawn from an
// image list, lets the user drag pieces with the left mouse button, asks
// for the promotion piece, and keeps the moves played and the history of
// positions. It knows no chess rules beyond moving the castling rook,
// taking a pawn en passant and promoting: a form decides what is legal in
// OnValidateMove. It never calls an engine.
//
// The position is a text of 70 characters: squares 0..63 from a8 to h1
// (index = (8 - rank) * 8 + file), "-" for an empty square, white pieces in
// lower case and black in upper case (k q r b n p); character 64 the side
// to move ("W" or "B"); character 65 the file of a pawn that has just made
// a double step ("-" after any other move, "+" before the first); 66..69
// "+".
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "QarnBase/strings.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"

namespace qrnChess {

class TChessBoard : public vcl::TGraphicControl {
 public:
  using TValidateMoveEvent = std::function<void(vcl::TObject* sender, bool& moveIsLegal)>;
  using TMoveEvent = std::function<void(vcl::TObject* sender, const vcl::AnsiString& move)>;

  static constexpr const char* kDefaultPosition =
      "RNBQKBNRPPPPPPPP--------------------------------pppppppprnbqkbnrW+++++";

  explicit TChessBoard(vcl::TComponent* owner);
  ~TChessBoard() override;

  // --- Look ---
  vcl::TImageList* Pictures() const { return pictures_; }
  // Images 0 and 1 are the light and dark squares, 2..13 the pieces in the
  // order of EngineInitials. The control takes the size of eight pictures
  // a side. Not owned; the board forgets a list that is destroyed.
  void SetPictures(vcl::TImageList* pictures);
  vcl::TColor BackColor() const { return back_color_; }
  // Fills the control when there are no pictures.
  void SetBackColor(vcl::TColor color);
  bool BlackAtBottom() const { return black_at_bottom_; }
  // Draws the board turned by half a turn.
  void SetBlackAtBottom(bool value);
  vcl::TCursor CursorLocked() const { return cursor_locked_; }
  void SetCursorLocked(vcl::TCursor c) { cursor_locked_ = c; }
  vcl::TCursor CursorReady() const { return cursor_ready_; }
  void SetCursorReady(vcl::TCursor c) { cursor_ready_ = c; }
  // The piece letter at 1-based place p is drawn with image p + 1.
  const vcl::AnsiString& EngineInitials() const { return engine_initials_; }
  void SetEngineInitials(const vcl::AnsiString& initials);
  // Stored and returned; drawing does not use it.
  const vcl::AnsiString& StandardInitials() const { return standard_initials_; }
  void SetStandardInitials(const vcl::AnsiString& initials) { standard_initials_ = initials; }
  // Draws the squares that changed since the last drawing (all of them
  // after the painted text was emptied) into the board bitmap, then
  // repaints the control.
  void RePaint();

  // --- Position ---
  vcl::AnsiString GetPosition() const { return vcl::AnsiString(position_.c_str()); }
  vcl::AnsiString Position() const { return GetPosition(); }
  void SetPosition(const vcl::AnsiString& position);
  vcl::AnsiString GetStartingPosition() const { return vcl::AnsiString(starting_.c_str()); }
  vcl::AnsiString StartingPosition() const { return GetStartingPosition(); }
  // Only stored: ResetGame starts from it.
  void SetStartingPosition(const vcl::AnsiString& position) { starting_ = position.c_str(); }
  // Reads the board and the side to move of a FEN text (castling, en
  // passant and the counters are not read). 1 on success; 0, with the
  // position unchanged, when the board part overflows the 64 squares.
  int SetPositionFromFEN(const qarnbase::clsString& fen);
  char GetSideToMove() const { return Pezzo(64); }
  char SideToMove() const { return GetSideToMove(); }
  // Takes only 'W' or 'B'.
  void SetSideToMove(char side);
  void SwapSideToMove();
  // Appends a copy of the position to the history.
  void StorePosition();
  // Clears the moves and the history, takes the starting position and
  // raises OnGameRestarted.
  void ResetGame();
  // Drops count positions from the history (always keeping one) and shows
  // the last one left. The moves list is not changed.
  virtual void MoveBack(int count);
  // The positions stored so far, oldest first.
  const qarnbase::clsStrings& Positions() const { return positions_; }

  // --- Squares and pieces ---
  // The column and row under a pixel of the control.
  int Colonna(int x) const;
  int Riga(int y) const;
  // The pixel of a column or row's left or top edge.
  int CoordinataX(int column) const;
  int CoordinataY(int row) const;
  static int ColonnaCasa(int square) { return square % 8; }
  static int RigaCasa(int square) { return square / 8; }
  static int Casa(int column, int row) { return column + row * 8; }
  // The character of a square; the no-piece character (0) outside the text.
  char Pezzo(int square) const;
  char Pezzo(int column, int row) const { return Pezzo(Casa(column, row)); }
  // The image of a piece letter; 1 when the letter is not an engine initial.
  int IconaPezzo(char piece) const;
  // Writes a square (writes outside the text are ignored) and redraws it.
  void ImpostaPezzo(int square, char piece);
  void CancellaPezzo(int square) { ImpostaPezzo(square, '-'); }
  void CancellaPezzo(int column, int row) { CancellaPezzo(Casa(column, row)); }
  // Redraws one square: its tile when empty, else the piece image alone.
  void DisegnaPezzo(int square);
  void DisegnaPezzo(int column, int row) { DisegnaPezzo(Casa(column, row)); }
  // Draws an image at a pixel of the board. With drag the background saved
  // under the previous drag image is put back first, and the background
  // under the new one saved. A negative image draws nothing (so a drag
  // image is taken away).
  void DisegnaPezzo(int image, int x, bool drag, int y);
  // "a1" .. "h8"; "" for a square off the board.
  static qarnbase::clsString Coordinate(int square);
  // The square named by the first two characters; -1 when they name none.
  static int IndiceCasa(const qarnbase::clsString& name);

  // --- Moves ---
  // Asks OnValidateMove, then plays a move text such as e2e4 or e7e8q,
  // hands the turn over, stores the position and the move and raises
  // OnAfterMove. False, with LastMove emptied, when the move is refused.
  bool ExecMove(const qarnbase::clsString& move);
  // Moves a piece by a move text; no check, no turn change.
  void SpostaPezzo(const qarnbase::clsString& move);
  // Moves a piece between two squares: the castling rook goes with a king
  // that moves two columns, a pawn that takes an empty square takes en
  // passant, and a pawn reaching the last row becomes the promotion piece
  // (asked with an input box when promotion is 0).
  void SpostaPezzo(int from, int to, char promotion);
  void SpostaPezzoXY(int from, int x, int y) { SpostaPezzo(from, Casa(Colonna(x), Riga(y)), 0); }
  const vcl::AnsiString& GetLastMove() const { return last_move_; }
  const vcl::AnsiString& LastMove() const { return last_move_; }
  void SetLastMove(const vcl::AnsiString& move) { last_move_ = move; }
  // The n-th move played counting from 1; "" out of range.
  vcl::AnsiString GetMove(int n) const;
  vcl::TStringList* ListForMoves() const { return moves_.get(); }

  // --- Mouse ---
  // Selects the square under a pixel; true when it holds a piece.
  bool ScegliPezzo(int x, int y);
  // The selected piece belongs to the side to move.
  bool PezzoSceltoOk() const;
  // The square whose piece is held by the mouse, or -1.
  int SelectedSquare() const { return selected_square_; }

  vcl::TNotifyEvent OnGameRestarted;
  TValidateMoveEvent OnValidateMove;
  TMoveEvent OnAfterMove;
  TMoveEvent OnAfterUserMove;

 protected:
  // Stretches the board bitmap over the control (the back colour without
  // pictures).
  void Paint() override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseMove(vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  void FreeBitmaps();
  // Moves whatever stands on from to to (nothing when from is off the board
  // or empty).
  void ShiftPiece(int from, int to);
  // The piece letter for a promotion answer: its first character, upper
  // case, names the piece; any other answer gives a queen.
  static char PromotionPiece(char answer);
  // Takes the drag image away, puts the held piece back on its square and
  // forgets the selection.
  void PutHeldPieceBack();
  void ClearSelection();
  // Marks a rectangle of the board bitmap for showing.
  void ShowBoardRect(const vcl::TRect& r);

  qarnbase::clsString position_;
  qarnbase::clsString painted_;
  vcl::AnsiString engine_initials_ = "kqrbnpKQRBNP";
  vcl::AnsiString standard_initials_ = "kqrbnpKQRBNP";
  vcl::AnsiString last_move_;
  qarnbase::clsString starting_;
  qarnbase::clsStrings positions_;
  char no_piece_ = 0;
  vcl::TImageList* pictures_ = nullptr;
  vcl::TColor back_color_ = vcl::clWhite;
  vcl::TCursor cursor_locked_ = -18;
  vcl::TCursor cursor_ready_ = -21;
  bool black_at_bottom_ = false;
  std::unique_ptr<vcl::TBitmap> board_bitmap_;
  std::unique_ptr<vcl::TBitmap> tile_bitmap_;
  std::unique_ptr<vcl::TBitmap> save_bitmap_;
  vcl::TRect drag_rect_;
  vcl::TRect tile_rect_;
  int selected_square_ = -1;
  signed char selected_piece_ = -1;
  std::unique_ptr<vcl::TStringList> moves_;
};

}  // namespace qrnChess
