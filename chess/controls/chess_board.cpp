// The chess board control: drawing from the piece pictures, the position
// text and its history, moves by text and by dragging, promotion answers.
#include "chess/controls/chess_board.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "chess/board_text.h"
#include "platform/vcl/dialogs.h"

namespace qrnChess {

using qarnbase::clsString;
using vcl::AnsiString;
using vcl::TRect;

TChessBoard::TChessBoard(vcl::TComponent* owner)
    : vcl::TGraphicControl(owner), starting_(kDefaultPosition), moves_(new vcl::TStringList) {
  // The opening position goes into the history at once, so MoveBack has an entry to stop at.
  // ResetGame, by contrast, leaves the history empty.
  position_ = starting_;
  StorePosition();
}

TChessBoard::~TChessBoard() {
  Destroying();
  // A picture list may outlive the board, so the board takes itself off its notification list
  // before it goes.
  if (pictures_) pictures_->RemoveFreeNotification(this);
}

void TChessBoard::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TGraphicControl::Notification(component, operation);
  if (operation == vcl::opRemove && component == pictures_) {
    // The pointer is dropped first because the list is being destroyed. With the bitmaps gone too,
    // Paint falls back to the plain back colour.
    pictures_ = nullptr;
    FreeBitmaps();
    Invalidate();
  }
}

// ---- Look ----

void TChessBoard::FreeBitmaps() {
  board_bitmap_.reset();
  tile_bitmap_.reset();
  save_bitmap_.reset();
}

void TChessBoard::SetPictures(vcl::TImageList* pictures) {
  if (pictures_ && pictures_ != pictures) pictures_->RemoveFreeNotification(this);
  FreeBitmaps();
  pictures_ = pictures;
  if (pictures_) {
    pictures_->FreeNotification(this);
    const int w = pictures_->Width(), h = pictures_->Height();
    tile_bitmap_ = std::make_unique<vcl::TBitmap>();
    tile_bitmap_->SetSize(w, h);
    save_bitmap_ = std::make_unique<vcl::TBitmap>();
    save_bitmap_->SetSize(w, h);
    board_bitmap_ = std::make_unique<vcl::TBitmap>();
    board_bitmap_->SetSize(8 * w, 8 * h);
    // At this size one control pixel matches one board bitmap pixel.
    SetBounds(Left(), Top(), 8 * w, 8 * h);
    tile_rect_ = TRect(0, 0, w, h);
  }
  // RePaint skips squares whose letter equals the one in painted_. The new bitmap is blank, so the
  // record is emptied to get all 64 drawn.
  painted_.Clear();
  RePaint();
}

void TChessBoard::SetBackColor(vcl::TColor color) {
  back_color_ = color;
  RePaint();
}

void TChessBoard::SetBlackAtBottom(bool value) {
  black_at_bottom_ = value;
  // Turning the board changes no letter, only where each square lies, so the comparison in RePaint
  // would otherwise skip everything.
  painted_.Clear();
  RePaint();
}

void TChessBoard::SetEngineInitials(const AnsiString& initials) {
  engine_initials_ = initials;
  // A letter's place in the initials picks its image, so unchanged squares may need a new picture.
  painted_.Clear();
  RePaint();
}

void TChessBoard::RePaint() {
  if (pictures_ && board_bitmap_) {
    vcl::TCanvas* canvas = board_bitmap_->Canvas();
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const int square = Casa(column, row);
        const char piece = Pezzo(square);
        if (square < painted_.Length() && painted_[square] == piece) continue;
        const int x = CoordinataX(column), y = CoordinataY(row);
        // a8 is a light square; colours alternate along rows and columns.
        pictures_->Draw(canvas, x, y, (column ^ row) & 1);
        // The tile is drawn first and the piece over it. "-" is not among the default initials, so
        // an empty square keeps its bare tile.
        if (engine_initials_.Pos(AnsiString(piece)) > 0) pictures_->Draw(canvas, x, y, IconaPezzo(piece));
      }
    }
    painted_ = position_;
  }
  Invalidate();
}

void TChessBoard::Paint() {
  vcl::TCanvas* canvas = Canvas();
  if (board_bitmap_) {
    canvas->StretchDraw(ClientRect(), board_bitmap_.get());
  } else {
    canvas->Brush()->SetColor(back_color_);
    canvas->FillRect(ClientRect());
  }
}

void TChessBoard::ShowBoardRect(const TRect& r) {
  if (!board_bitmap_ || board_bitmap_->Width() <= 0 || board_bitmap_->Height() <= 0) return;
  // Board bitmap pixels to control pixels: the control may be stretched.
  const int bw = board_bitmap_->Width(), bh = board_bitmap_->Height();
  // Left and top round down, right and bottom round up, and one more pixel is added on each side
  // so that scaling leaves no stale edge. With an 80 pixel bitmap on a 100 pixel control, columns
  // 10 to 20 become 11 to 26.
  InvalidateRect(TRect(r.Left * Width() / bw - 1, r.Top * Height() / bh - 1,
                       (r.Right * Width() + bw - 1) / bw + 1, (r.Bottom * Height() + bh - 1) / bh + 1));
}

// ---- Position ----

void TChessBoard::SetPosition(const AnsiString& position) {
  // Only the shown position changes. The history and the moves list stay as they are, so a caller
  // who wants this position kept calls StorePosition.
  position_ = position.c_str();
  painted_.Clear();
  RePaint();
}

int TChessBoard::SetPositionFromFEN(const clsString& fen) {
  try {
    // The text is built in a local, so a failed or throwing read never touches position_.
    clsString text;
    if (!BoardTextFromFEN(fen, text)) return 0;
    SetPosition(AnsiString(text.c_str()));
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

void TChessBoard::SetSideToMove(char side) {
  if ((side == 'W' || side == 'B') && position_.Length() > 64) position_[64] = side;
}

void TChessBoard::SwapSideToMove() {
  // 0x15 is 'W' (0x57) xor 'B' (0x42), so the same operation turns either letter into the other.
  // It relies on the character being one of the two.
  if (position_.Length() > 64) position_[64] = char(position_[64] ^ 0x15);
}

void TChessBoard::StorePosition() { positions_.Add(position_); }

void TChessBoard::ResetGame() {
  moves_->Clear();
  positions_.Clear(/*deleteNodes=*/true);
  SetPosition(AnsiString(starting_.c_str()));
  // Raised last, so a handler sees the cleared lists and the starting position.
  if (OnGameRestarted) OnGameRestarted(this);
}

void TChessBoard::MoveBack(int count) {
  if (positions_.Count() <= 1) return;
  // The last entry is the position after the latest move, so dropping count entries leaves the
  // wanted one at the end. With four stored, MoveBack(2) leaves two and shows the second; a larger
  // count stops at one.
  for (int i = 0; i < count && positions_.Count() > 1; ++i)
    positions_.RemoveAt(positions_.Count() - 1, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
  SetPosition(AnsiString(positions_.GetString(positions_.Count() - 1).c_str()));
}

// ---- Squares and pieces ----

int TChessBoard::Colonna(int x) const {
  // Multiplying before dividing keeps the precision: on an 80 pixel board x = 35 gives column 3,
  // or 4 when turned. The result is not clamped, and x = 80 gives 8.
  const int column = Width() > 0 ? x * 8 / Width() : 0;
  return black_at_bottom_ ? 7 - column : column;
}

int TChessBoard::Riga(int y) const {
  const int row = Height() > 0 ? y * 8 / Height() : 0;
  return black_at_bottom_ ? 7 - row : row;
}

int TChessBoard::CoordinataX(int column) const {
  // When turned, a column's left edge is the far edge of its unturned place, hence column + 1. On
  // 80 pixels column 7 starts at 80 - 80 = 0.
  return black_at_bottom_ ? Width() - (column + 1) * Width() / 8 : column * Width() / 8;
}

int TChessBoard::CoordinataY(int row) const {
  return black_at_bottom_ ? Height() - (row + 1) * Height() / 8 : row * Height() / 8;
}

char TChessBoard::Pezzo(int square) const {
  if (square < 0 || square >= position_.Length()) return no_piece_;
  return position_[square];
}

// Pos counts from 1 and the pieces start at image 2, so 'k' in first place gives 2 and 'P' in
// twelfth gives 13.
int TChessBoard::IconaPezzo(char piece) const { return engine_initials_.Pos(AnsiString(piece)) + 1; }

void TChessBoard::ImpostaPezzo(int square, char piece) {
  // A zero character is refused because it would cut the text short wherever it is read through
  // c_str, as GetPosition does.
  if (square < 0 || square >= position_.Length() || piece == 0) return;
  position_[square] = piece;
  // Characters from 64 on hold game state and have no square to draw.
  if (square < 64) DisegnaPezzo(square);
}

void TChessBoard::DisegnaPezzo(int square) {
  if (square < 0 || square >= 64) return;
  const int column = ColonnaCasa(square), row = RigaCasa(square);
  const char piece = Pezzo(square);
  const int image = piece == '-' ? ((column ^ row) & 1) : IconaPezzo(piece);
  DisegnaPezzo(image, CoordinataX(column), /*drag=*/false, CoordinataY(row));
}

void TChessBoard::DisegnaPezzo(int image, int x, bool drag, int y) {
  // Without pictures there is nothing to draw with and nothing to draw on.
  if (!pictures_ || !board_bitmap_) return;
  const TRect r(x, y, x + tile_rect_.Width(), y + tile_rect_.Height());
  vcl::TCanvas* board = board_bitmap_->Canvas();
  if (drag) {
    // The order matters: the old background goes back before the new one is saved, and the image
    // is drawn last. Otherwise the saved tile would contain the drag image itself and leave a
    // trail.
    board->CopyRect(drag_rect_, save_bitmap_->Canvas(), tile_rect_);
    ShowBoardRect(drag_rect_);
    drag_rect_ = r;
    save_bitmap_->Canvas()->CopyRect(tile_rect_, board, r);
  }
  if (image >= 0) {
    pictures_->Draw(board, x, y, image);
    ShowBoardRect(r);
  }
}

clsString TChessBoard::Coordinate(int square) {
  if (square < 0 || square >= 64) return clsString();
  // Square 52 has column 4 and row 6, which gives 'e' and '8' - 6 = '2', so "e2". IndiceCasa
  // reverses this: 4 + 6 * 8 = 52.
  const char name[3] = {char('a' + ColonnaCasa(square)), char('8' - RigaCasa(square)), 0};
  return clsString(name);
}

int TChessBoard::IndiceCasa(const clsString& name) {
  if (name.Length() < 2) return -1;
  const char file = name[0], rank = name[1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
  return (file - 'a') + ('8' - rank) * 8;
}

// ---- Moves ----

bool TChessBoard::ExecMove(const clsString& move) {
  // The validate event carries no move, so its handler reads LastMove. The position is still the
  // one before the move at that point.
  last_move_ = move.c_str();
  bool legal = true;
  if (OnValidateMove) OnValidateMove(this, legal);
  if (!legal) {
    last_move_ = "";
    return false;
  }
  SpostaPezzo(move);
  // The turn changes before the position is stored, so each history entry names the side to move
  // next. The move is listed before OnAfterMove, whose handlers then see the finished state.
  SwapSideToMove();
  StorePosition();
  moves_->Add(last_move_);
  if (OnAfterMove) OnAfterMove(this, last_move_);
  return true;
}

void TChessBoard::SpostaPezzo(const clsString& move) {
  const int from = IndiceCasa(move.Left(2));
  const int to = IndiceCasa(move.Mid(2, 2));
  // The fifth character is the promotion answer, 'q' in e7e8q. Without it 0 is passed, and a
  // promoting pawn asks the user.
  SpostaPezzo(from, to, move.Length() > 4 ? move[4] : 0);
}

void TChessBoard::ShiftPiece(int from, int to) {
  const char piece = from >= 0 && from < 64 ? Pezzo(from) : no_piece_;
  if (piece == '-' || piece == no_piece_ || to < 0 || to >= 64) return;
  // The target is emptied first because drawing a piece does not draw its tile, and a captured
  // piece could show around the new one. The two squares must differ, since the last step empties
  // from.
  CancellaPezzo(to);
  ImpostaPezzo(to, piece);
  CancellaPezzo(from);
}

char TChessBoard::PromotionPiece(char answer) {
  // Besides the English letters, A, C and T answer for alfiere, cavallo and torre. Letters such as
  // K or P fall through to the queen, so a pawn cannot become a king.
  switch (answer >= 'a' && answer <= 'z' ? char(answer - 'a' + 'A') : answer) {
    case 'A':
    case 'B': return 'B';
    case 'C':
    case 'N': return 'N';
    case 'R':
    case 'T': return 'R';
    default: return 'Q';  // D, Q, and answers that name no piece
  }
}

void TChessBoard::SpostaPezzo(int from, int to, char promotion) {
  if (from < 0 || from >= 64 || to < 0 || to >= 64) return;
  const char piece = Pezzo(from);
  // Read before the move overwrites the square: the en passant test below needs to know whether it
  // was empty.
  const char target = Pezzo(to);
  // Cleared on every move and set again only by a double step, so the file lasts for just one
  // reply.
  if (position_.Length() > 65) position_[65] = '-';
  ShiftPiece(from, to);
  if (piece == 'K' || piece == 'k') {
    // The rook comes from two columns beyond the king's target and lands beside it: e1c1 is 60 to
    // 58, so the rook goes from 56 (a1) to 59 (d1). For e1g1 the next line takes it from 63 to 61.
    // An empty corner moves nothing.
    if (to - from == -2) ShiftPiece(to - 2, to + 1);
    if (to - from == 2) ShiftPiece(to + 1, from + 1);
  } else if (piece == 'P' || piece == 'p') {
    const int row = RigaCasa(to);
    if (ColonnaCasa(to) != ColonnaCasa(from) && target == '-') {
      // The captured pawn stands on the target's column but the mover's row: d5e6 empties e5.
      CancellaPezzo(ColonnaCasa(to), RigaCasa(from));
    } else if (row == 0 || row == 7) {
      char answer = promotion;
      if (answer == 0) {
        // The box opens in the middle of the move, with the pawn already on the last row and the
        // turn not yet passed.
        const AnsiString reply = vcl::InputBox("Promote to:", "Queen/Rook/Bishop/Nut", "Q");
        // AnsiString counts characters from 1, unlike clsString, which is indexed from 0 in this
        // class.
        answer = reply.IsEmpty() ? 'Q' : reply[1];
      }
      const char letter = PromotionPiece(answer);
      // The pawn's letter case gives the colour.
      ImpostaPezzo(to, piece == 'p' ? char(letter - 'A' + 'a') : letter);
    } else if (std::abs(RigaCasa(to) - RigaCasa(from)) > 1) {
      // For e2e4 the rows are 6 and 4, so character 65 becomes 'e'.
      if (position_.Length() > 65) position_[65] = char('a' + ColonnaCasa(to));
    }
  }
}

AnsiString TChessBoard::GetMove(int n) const {
  if (n < 1 || n > moves_->Count()) return "";
  return moves_->Strings(n - 1);
}

// ---- Mouse ----

bool TChessBoard::ScegliPezzo(int x, int y) {
  selected_square_ = Casa(Colonna(x), Riga(y));
  const char piece = Pezzo(selected_square_);
  selected_piece_ = static_cast<signed char>(piece);
  return piece != '-' && piece != no_piece_;
}

bool TChessBoard::PezzoSceltoOk() const {
  // Both -1 (nothing selected) and 0 (a square outside the text) mean there is no piece to judge.
  if (selected_piece_ <= 0) return false;
  const char piece = static_cast<char>(selected_piece_), side = GetSideToMove();
  return (side == 'W' && piece >= 'a' && piece <= 'z') || (side == 'B' && piece >= 'A' && piece <= 'Z');
}

void TChessBoard::ClearSelection() {
  selected_square_ = -1;
  selected_piece_ = -1;
}

void TChessBoard::PutHeldPieceBack() {
  // Drag mode with no image off the board puts the saved background back.
  DisegnaPezzo(-1, Width(), /*drag=*/true, Height());
  // The piece is written only after the background is restored; the other way round, a saved empty
  // tile could cover it. The selection is cleared last because this line still reads it.
  ImpostaPezzo(selected_square_, static_cast<char>(selected_piece_));
  ClearSelection();
}

void TChessBoard::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::TGraphicControl::MouseDown(button, shift, x, y);
  if (button != vcl::mbLeft) return;
  // Done before ScegliPezzo overwrites the selection, or the held piece would be lost from the
  // position.
  if (selected_piece_ > 0) PutHeldPieceBack();  // a drag whose release never came
  if (ScegliPezzo(x, y) && PezzoSceltoOk()) {
    last_move_ = Coordinate(selected_square_).c_str();
    // While a piece is held its square is empty in the position text too, so GetPosition during a
    // drag lacks that piece.
    CancellaPezzo(selected_square_);
  } else {
    // Nothing is held: a release must not write anything back.
    ClearSelection();
  }
}

void TChessBoard::MouseMove(vcl::TShiftState shift, int x, int y) {
  vcl::TGraphicControl::MouseMove(shift, x, y);
  const bool held = selected_square_ >= 0 && selected_piece_ > 0;
  if (held && shift.Contains(vcl::ssLeft)) {
    const int w = tile_rect_.Width(), h = tile_rect_.Height();
    // Half a tile is taken off each coordinate to centre the image on the pointer.
    DisegnaPezzo(IconaPezzo(static_cast<char>(selected_piece_)), x - w / 2, /*drag=*/true, y - h / 2);
    return;
  }
  // A drag abandoned without a release: the piece goes back where it was.
  if (held) PutHeldPieceBack();
  const int square = Casa(Colonna(x), Riga(y));
  // The bounds are tested because a column of 8 would not fail but name the first square of the
  // next row: Casa(8, 3) is 32, which is a4.
  const char piece = x >= 0 && y >= 0 && x < Width() && y < Height() ? Pezzo(square) : no_piece_;
  const char side = GetSideToMove();
  const bool ready =
      (side == 'W' && piece >= 'a' && piece <= 'z') || (side == 'B' && piece >= 'A' && piece <= 'Z');
  SetCursor(ready ? cursor_ready_ : cursor_locked_);
  ClearSelection();
}

void TChessBoard::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::TGraphicControl::MouseUp(button, shift, x, y);
  if (button != vcl::mbLeft || selected_square_ < 0 || selected_piece_ <= 0) return;
  // Copied now because PutHeldPieceBack clears the selection.
  const int origin = selected_square_;
  // A release off the board abandons the move.
  const bool onBoard = x >= 0 && y >= 0 && x < Width() && y < Height();
  const int target = onBoard ? Casa(Colonna(x), Riga(y)) : origin;
  // The piece returns before ExecMove runs, so OnValidateMove sees the whole position and a
  // refused move needs no undoing.
  PutHeldPieceBack();
  if (target == origin) return;
  // The text has no promotion letter, so a dragged pawn reaching the last row opens the input box.
  // OnAfterUserMove follows OnAfterMove and is raised only for accepted drags.
  if (ExecMove(Coordinate(origin) + Coordinate(target)) && OnAfterUserMove) OnAfterUserMove(this, last_move_);
}

}  // namespace qrnChess
