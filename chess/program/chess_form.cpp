// The chess program's window: board, clocks, the engine's turns, and the keys.
#include "chess/program/chess_form.h"

#include <algorithm>
#include <chrono>

namespace qrnChess {

using qarnbase::clsString;
using vcl::AnsiString;

namespace {

constexpr int kMargin = 16;
constexpr int kSideWidth = 240;
constexpr int kClockHeight = 56;
constexpr vcl::TColor kRunning = vcl::RGB(255, 236, 150);
constexpr vcl::TColor kIdle = vcl::RGB(210, 210, 210);
constexpr vcl::TColor kBackground = vcl::RGB(236, 233, 226);
// Transparent parts of the picture strip.
constexpr vcl::TColor kMaskColour = vcl::RGB(255, 0, 255);

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* SideName(char side) { return side == 'W' ? "White" : "Black"; }

}  // namespace

TChessForm::TChessForm(vcl::TComponent* owner, const TChessSettings& settings)
    : vcl::TForm(owner), settings_(settings), engine_(std::make_unique<clsEngineCorvela>()) {
  SetCaption("Chess");
  SetColor(kBackground);
  SetKeyPreview(true);

  pieces_ = new vcl::TImageList(this);
  vcl::TPngImage strip;
  try {
    strip.LoadFromFile(settings_.piecesPath.c_str());
  } catch (const std::exception& e) {
    throw vcl::Exception("The piece pictures cannot be read from " + AnsiString(settings_.piecesPath) + ": " +
                         e.what());
  }
  pieces_->SetWidth(strip.Height());
  pieces_->SetHeight(strip.Height());
  if (strip.Height() <= 0 || pieces_->AddMasked(&strip, kMaskColour) < 0 || pieces_->Count() != 14)
    throw vcl::Exception("The piece pictures in " + AnsiString(settings_.piecesPath) +
                         " are not a strip of 14 square tiles");

  board_ = new TChessBoard(this);
  board_->SetParent(this);
  board_->SetLeft(kMargin);
  board_->SetTop(kMargin);
  board_->SetPictures(pieces_);
  board_->OnValidateMove = [this](vcl::TObject*, bool& legal) { ValidateMove(legal); };
  board_->OnAfterUserMove = [this](vcl::TObject*, const AnsiString& move) { UserMoved(move); };

  auto makeClock = [this](const char* name) {
    auto* clock = new TQarnClock(this);
    clock->SetName(name);
    clock->SetParent(this);
    clock->SetAutoSize(false);
    clock->SetAlignment(vcl::taCenter);
    clock->SetColor(kIdle);
    clock->Font()->SetSize(28);
    clock->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
    clock->Font()->SetColor(vcl::clBlack);
    clock->OnStart = [clock](vcl::TObject*) { clock->SetColor(kRunning); };
    clock->OnStop = [clock](vcl::TObject*) { clock->SetColor(kIdle); };
    clock->OnTickToMin = [this](vcl::TObject* sender) { TimeUp(static_cast<TQarnClock*>(sender)); };
    // The head of the chain drives both: its ticks reach the running clock.
    clock->Timer()->SetEnabled(false);
    return clock;
  };
  white_clock_ = makeClock("WhiteClock");
  black_clock_ = makeClock("BlackClock");
  white_clock_->SetLinkedClock(black_clock_);
  white_clock_->Timer()->SetInterval(1000);
  white_clock_->Timer()->OnTimer = [this](vcl::TObject*) { white_clock_->Tick(); };

  auto makeLabel = [this](int size, bool bold) {
    auto* label = new vcl::TLabel(this);
    label->SetParent(this);
    label->SetTransparent(true);
    label->Font()->SetSize(size);
    if (bold) label->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
    return label;
  };
  status_ = makeLabel(11, /*bold=*/true);
  // The longest ends of a game ("Your time is up: the engine wins") are
  // wider than the side panel: they wrap onto a second line.
  status_->SetWordWrap(true);
  status_->SetAutoSize(false);
  last_move_ = makeLabel(10, /*bold=*/false);
  for (const char* line : {"N   new game", "T   take back", "F   flip: play the other side", "Esc quit"}) {
    help_.push_back(makeLabel(9, /*bold=*/false));
    help_.back()->SetCaption(line);
  }

  think_timer_ = new vcl::TTimer(this);
  think_timer_->SetEnabled(false);
  think_timer_->SetInterval(25);
  think_timer_->OnTimer = [this](vcl::TObject*) { PollEngine(); };

  OnKeyDown = [this](vcl::TObject*, vcl::Word& key, vcl::TShiftState) { KeyPressed(key); };
  OnClose = [this](vcl::TObject*, vcl::TCloseAction&) { StopThinking(); };

  SetBounds(80, 60, kMargin * 3 + board_->Width() + kSideWidth, kMargin * 2 + board_->Height());
  Layout();
  NewGame();
}

TChessForm::~TChessForm() {
  Destroying();
  // The engine's thread must be gone before the controls it never touches
  // and the engine itself.
  StopThinking();
}

void TChessForm::Layout() {
  const int x = kMargin * 2 + board_->Width();
  const int boardBottom = board_->Top() + board_->Height();
  // The user's clock stands beside the user's side of the board.
  TQarnClock* top = user_side_ == 'W' ? black_clock_ : white_clock_;
  TQarnClock* bottom = user_side_ == 'W' ? white_clock_ : black_clock_;
  top->SetBounds(x, board_->Top(), kSideWidth, kClockHeight);
  bottom->SetBounds(x, boardBottom - kClockHeight, kSideWidth, kClockHeight);
  int y = board_->Top() + kClockHeight + 24;
  status_->SetBounds(x, y, kSideWidth, 40);
  last_move_->SetBounds(x, y + 46, kSideWidth, 20);
  y = boardBottom - kClockHeight - 24 - 18 * static_cast<int>(help_.size());
  for (vcl::TLabel* line : help_) {
    line->SetBounds(x, y, kSideWidth, 18);
    y += 18;
  }
  Invalidate();
}

void TChessForm::SetStatus(const AnsiString& text) { status_->SetCaption(text); }

void TChessForm::NewGame() {
  StopThinking();
  game_over_ = false;
  played_.clear();
  engine_->SetPosition(clsString());
  board_->ResetGame();
  // The first move can be taken back too.
  board_->StorePosition();
  last_move_->SetCaption("");
  const int seconds = std::max(1, settings_.minutes) * 60;
  white_clock_->Set(seconds, /*linked=*/true, seconds, 0, -1);
  white_clock_->SetStarted(true);
  white_clock_->Timer()->SetEnabled(true);
  ShowTurn();
  if (user_side_ != 'W') StartThinking();
}

void TChessForm::Flip() {
  StopThinking();
  user_side_ = user_side_ == 'W' ? 'B' : 'W';
  board_->SetBlackAtBottom(user_side_ == 'B');
  Layout();
  ShowTurn();
  if (!game_over_ && board_->SideToMove() != user_side_) StartThinking();
}

void TChessForm::TakeBack() {
  const bool wasThinking = thinking_;
  StopThinking();
  // Back to the user's last turn: the engine's reply and the user's move,
  // or only the user's move when no reply came yet.
  int count = wasThinking || board_->SideToMove() != user_side_ ? 1 : 2;
  count = std::min<int>(count, static_cast<int>(played_.size()));
  if (count == 0) return;
  played_.resize(played_.size() - count);
  board_->MoveBack(count);
  engine_->SetPosition(clsString());
  for (const std::string& move : played_) engine_->PlayMove(clsString(move.c_str()));
  last_move_->SetCaption(played_.empty() ? AnsiString() : AnsiString("Last move: " + played_.back()));
  game_over_ = false;
  // The clock of the side to move runs again, unless its time is up.
  if (white_clock_->Value() > 0 && black_clock_->Value() > 0) {
    white_clock_->SetStarted(board_->SideToMove() == 'W');
    white_clock_->Timer()->SetEnabled(true);
  }
  ShowTurn();
  if (board_->SideToMove() != user_side_ && white_clock_->Value() > 0 && black_clock_->Value() > 0)
    StartThinking();
}

void TChessForm::KeyPressed(vcl::Word& key) {
  switch (key) {
    case 'N': NewGame(); break;
    case 'T':
    case vcl::VK_BACK: TakeBack(); break;
    case 'F': Flip(); break;
    case vcl::VK_ESCAPE: Close(); break;
    default: return;
  }
  key = 0;
}

std::vector<std::string> TChessForm::LegalMoves() {
  // The engine is idle here, its current frame the root of its position.
  engine_->PrepareRoot();
  std::vector<std::string> moves;
  if (engine_->GenerateAll() == 0 || engine_->FilterLegal() == 0) return moves;
  const clsEngineCorvela::clsSimpleNode* root = engine_->Root();
  for (const clsMove* m = root->begin; m != root->End(); ++m)
    moves.emplace_back(MoveToText(m, /*longForm=*/false).c_str());
  return moves;
}

void TChessForm::ValidateMove(bool& legal) {
  if (engine_moving_) return;
  legal = false;
  if (game_over_ || thinking_ || board_->SideToMove() != user_side_) return;
  // A drag names no promotion piece: e7e8 stands for each of e7e8=q ...
  const std::string move = board_->LastMove().c_str();
  for (const std::string& m : LegalMoves())
    if (m == move || m.rfind(move + "=", 0) == 0) legal = true;
}

void TChessForm::UserMoved(const AnsiString& text) {
  std::string move = text.c_str();
  // The board has asked for the promotion piece and put it on the square.
  const char piece = board_->Pezzo(TChessBoard::IndiceCasa(clsString(move.c_str() + 2)));
  for (const std::string& m : LegalMoves())
    if (m.rfind(move + "=", 0) == 0) {
      move += "=";
      move += static_cast<char>(piece >= 'A' && piece <= 'Z' ? piece - 'A' + 'a' : piece);
      break;
    }
  if (!engine_->PlayMove(clsString(move.c_str()))) {
    // Cannot happen for a move the validation let through; keep both
    // sides in step all the same.
    SetStatus("The engine refused " + AnsiString(move));
    return;
  }
  Moved(move);
}

void TChessForm::Moved(const std::string& move) {
  played_.push_back(move);
  last_move_->SetCaption("Last move: " + AnsiString(move));
  // The clock of the side that moved earns the increment and hands the
  // turn over. The chain runs from White to Black, so Black's switch stops
  // Black only and White's turn is started here.
  TQarnClock* mover = board_->SideToMove() == 'W' ? black_clock_ : white_clock_;
  if (mover->Started()) {
    mover->Switch(settings_.increment);
    if (mover == black_clock_) white_clock_->SetStarted(true);
  }
  if (CheckEnd()) return;
  ShowTurn();
  if (board_->SideToMove() != user_side_) StartThinking();
}

bool TChessForm::CheckEnd() {
  const clsBoard& b = engine_->Board();
  if (b.occupied == b.kings) {
    EndGame("Draw: only the kings are left");
    return true;
  }
  if (!LegalMoves().empty()) return false;
  if (engine_->IsAttacked(b.kings & b.own, /*bySideToMove=*/false)) {
    EndGame(board_->SideToMove() == user_side_ ? "Checkmate: the engine wins" : "Checkmate: you win");
  } else {
    EndGame("Stalemate: a draw");
  }
  return true;
}

void TChessForm::EndGame(const char* text) {
  StopThinking();
  game_over_ = true;
  white_clock_->Stop();
  white_clock_->Timer()->SetEnabled(false);
  SetStatus(text);
}

void TChessForm::TimeUp(TQarnClock* clock) {
  const char loser = clock == white_clock_ ? 'W' : 'B';
  EndGame(loser == user_side_ ? "Your time is up: the engine wins" : "The engine's time is up: you win");
}

void TChessForm::ShowTurn() {
  if (game_over_) return;
  const char side = board_->SideToMove();
  SetStatus(side == user_side_ ? AnsiString("Your move (") + SideName(side) + ")"
                               : AnsiString("The engine is thinking (") + SideName(side) + ")");
}

void TChessForm::StartThinking() {
  if (thinking_ || game_over_) return;
  // A share of the time left, and never more than the setting.
  const TQarnClock* clock = board_->SideToMove() == 'W' ? white_clock_ : black_clock_;
  think_budget_ms_ = std::clamp(clock->Value() * 1000 / 30 + settings_.increment * 500, 100,
                                std::max(100, settings_.thinkMs));
  thinking_ = true;
  think_started_ms_ = NowMs();
  engine_->Resume();
  think_timer_->SetEnabled(true);
}

void TChessForm::StopThinking() {
  think_timer_->SetEnabled(false);
  if (!thinking_) return;
  engine_->Stop();
  engine_->GetBestMove(/*consume=*/true, /*score=*/nullptr);
  thinking_ = false;
}

void TChessForm::PollEngine() {
  if (!thinking_) return;
  if (engine_->IsRunning() && NowMs() - think_started_ms_ < think_budget_ms_) return;
  think_timer_->SetEnabled(false);
  engine_->Stop();
  thinking_ = false;
  std::string move = engine_->GetBestMove(/*consume=*/true, /*score=*/nullptr).c_str();
  if (move.empty() || !engine_->PlayMove(clsString(move.c_str()))) {
    if (!CheckEnd()) EndGame("The engine found no move");
    return;
  }
  // The board writes promotions without the '='.
  std::string boardMove = move;
  boardMove.erase(std::remove(boardMove.begin(), boardMove.end(), '='), boardMove.end());
  engine_moving_ = true;
  board_->ExecMove(clsString(boardMove.c_str()));
  engine_moving_ = false;
  Moved(move);
}

}  // namespace qrnChess
