// The chess program's window: the board, a clock for each side and the
// engine, which plays the side at the top of the board. Keys: N new game,
// T take back, F flip the board (the engine takes the other side), Esc
// quit.
//
// The engine thinks on its own thread; the form polls it with a timer and
// never touches the engine's position while it thinks. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chess/controls/chess_board.h"
#include "chess/controls/qarn_clock.h"
#include "chess/engine.h"
#include "platform/vcl/vcl.h"

namespace qrnChess {

struct TChessSettings {
  int minutes = 5;         // on each clock at the start
  int increment = 0;       // seconds added to a clock after its side moves
  int thinkMs = 3000;      // the engine's longest think for one move
  std::string piecesPath;  // the picture strip: 14 square tiles
};

class TChessForm : public vcl::TForm {
 public:
  // Throws vcl::Exception when the picture strip cannot be read.
  TChessForm(vcl::TComponent* owner, const TChessSettings& settings);
  ~TChessForm() override;

  // Clears the board, sets the clocks and starts White's; the engine moves
  // first when it plays White.
  void NewGame();
  // Takes back the last move of each side (only the user's when the engine
  // is still thinking about its reply).
  void TakeBack();
  // The user takes the other side; the board turns so that it is at the
  // bottom.
  void Flip();

  TChessBoard* Board() const { return board_; }
  TQarnClock* WhiteClock() const { return white_clock_; }
  TQarnClock* BlackClock() const { return black_clock_; }
  const vcl::AnsiString& Status() const { return status_->Caption(); }
  // The moves of the game in the engine's notation (e2e4, e7e8=q).
  const std::vector<std::string>& Played() const { return played_; }
  char UserSide() const { return user_side_; }
  bool Thinking() const { return thinking_; }
  bool GameOver() const { return game_over_; }

 private:
  void Layout();
  void ValidateMove(bool& legal);
  void UserMoved(const vcl::AnsiString& move);
  // After either side moved: the clocks change turns, the end of the game
  // is looked for, and the engine starts when it is its turn.
  void Moved(const std::string& move);
  // The legal moves of the engine's position (engine notation).
  std::vector<std::string> LegalMoves();
  // Ends the game when the side to move has no move or only kings are left.
  bool CheckEnd();
  void StartThinking();
  void PollEngine();
  // Stops a think under way and forgets its move.
  void StopThinking();
  void TimeUp(TQarnClock* clock);
  void EndGame(const char* text);
  void ShowTurn();
  void SetStatus(const vcl::AnsiString& text);
  void ShowRunningClock();
  void KeyPressed(vcl::Word& key);

  TChessSettings settings_;
  std::unique_ptr<clsEngineCorvela> engine_;
  vcl::TImageList* pieces_;
  TChessBoard* board_;
  TQarnClock* white_clock_;
  TQarnClock* black_clock_;
  vcl::TLabel* status_;
  vcl::TLabel* last_move_;
  std::vector<vcl::TLabel*> help_;
  vcl::TTimer* think_timer_;
  std::vector<std::string> played_;
  char user_side_ = 'W';
  bool thinking_ = false;
  bool engine_moving_ = false;
  bool game_over_ = false;
  long long think_started_ms_ = 0;
  int think_budget_ms_ = 0;
};

}  // namespace qrnChess
