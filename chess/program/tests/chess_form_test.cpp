// The chess window without a display: the user's drags checked against the
// engine's legal moves, the engine's replies, taking back, turning the
// board, and a clock running out.
#include "chess/program/chess_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/vcl/headless.h"
#include "platform/vcl/tests/fixture.h"
#include "platform/vcl/tests/text_fit.h"

namespace qrnChess {
namespace {

using namespace vcl;

struct FormFixture : ::testing::Test {
  FormFixture() {
    TChessSettings settings;
    settings.thinkMs = 200;
    settings.increment = 2;
    settings.piecesPath = QARN_CHESS_PIECES;
    form = std::make_unique<TChessForm>(nullptr, settings);
    form->Show();
  }
  // A drag from one square to another, white at the bottom unless turned.
  void Drag(const char* from, const char* to) {
    TChessBoard* board = form->Board();
    auto centre = [&](const char* name) {
      const int s = TChessBoard::IndiceCasa(name), tile = board->Width() / 8;
      int column = TChessBoard::ColonnaCasa(s), row = TChessBoard::RigaCasa(s);
      if (board->BlackAtBottom()) column = 7 - column, row = 7 - row;
      return TPoint(board->Left() + column * tile + tile / 2, board->Top() + row * tile + tile / 2);
    };
    const TPoint a = centre(from), b = centre(to);
    headless::MouseDown(*form, a.x, a.y);
    headless::MouseMove(*form, b.x, b.y, TShiftState{ssLeft});
    headless::MouseUp(*form, b.x, b.y);
  }
  // Runs the loop until the engine has moved (at most ten seconds).
  void AwaitEngine() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (form->Thinking() && std::chrono::steady_clock::now() < end) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(form->Thinking());
  }
  std::string Status() const { return form->Status().str(); }

  std::unique_ptr<TChessForm> form;
};

TEST_F(FormFixture, TheEngineAnswersALegalMoveAndIllegalOnesAreRefused) {
  EXPECT_EQ(Status(), "Your move (White)");
  EXPECT_TRUE(form->WhiteClock()->Started());
  Drag("e2", "e5");
  Drag("e7", "e5");  // not the user's piece
  Drag("g1", "g3");
  EXPECT_EQ(form->Board()->Position(), TChessBoard::kDefaultPosition);
  EXPECT_TRUE(form->Played().empty());

  Drag("e2", "e4");
  ASSERT_EQ(form->Played().size(), 1u);
  EXPECT_TRUE(form->Thinking());
  EXPECT_TRUE(form->BlackClock()->Started());
  EXPECT_FALSE(form->WhiteClock()->Started());
  EXPECT_EQ(form->WhiteClock()->Value(), 302);  // the increment goes to the side that moved
  Drag("d2", "d4");                             // while the engine thinks the board takes nothing
  EXPECT_EQ(form->Played().size(), 1u);
  AwaitEngine();
  ASSERT_EQ(form->Played().size(), 2u);
  EXPECT_EQ(form->Board()->SideToMove(), 'W');
  EXPECT_EQ(Status(), "Your move (White)");
  EXPECT_TRUE(form->WhiteClock()->Started());
  EXPECT_FALSE(form->BlackClock()->Started());
  // A reply faster than the increment leaves more than the start.
  EXPECT_GT(form->BlackClock()->Value(), 300);
  // The board shows the engine's reply.
  const std::string reply = form->Played()[1];
  EXPECT_EQ(form->Board()->Pezzo(TChessBoard::IndiceCasa(reply.substr(0, 2).c_str())), '-');
  const char moved = form->Board()->Pezzo(TChessBoard::IndiceCasa(reply.substr(2, 2).c_str()));
  EXPECT_TRUE(moved >= 'A' && moved <= 'Z') << reply;
}

TEST_F(FormFixture, TakeBackReturnsToTheUsersLastTurn) {
  Drag("e2", "e4");
  AwaitEngine();
  Drag("d2", "d4");
  AwaitEngine();
  ASSERT_EQ(form->Played().size(), 4u);
  const std::string afterFirst = form->Board()->Positions().GetString(2).c_str();
  form->TakeBack();
  EXPECT_EQ(form->Played().size(), 2u);
  EXPECT_EQ(form->Board()->Position().str(), afterFirst);
  EXPECT_EQ(form->Board()->SideToMove(), 'W');
  form->TakeBack();
  EXPECT_TRUE(form->Played().empty());
  EXPECT_EQ(form->Board()->Position(), TChessBoard::kDefaultPosition);
  // The engine plays on from the position taken back to.
  Drag("c2", "c4");
  EXPECT_EQ(form->Played().size(), 1u);
  // Taken back while the engine thinks, only the user's move goes.
  form->TakeBack();
  EXPECT_FALSE(form->Thinking());
  EXPECT_TRUE(form->Played().empty());
  EXPECT_EQ(form->Board()->Position(), TChessBoard::kDefaultPosition);
  form->TakeBack();  // nothing left to take back
  EXPECT_EQ(form->Board()->Position(), TChessBoard::kDefaultPosition);
}

TEST_F(FormFixture, FlippingHandsWhiteToTheEngine) {
  form->Flip();
  EXPECT_EQ(form->UserSide(), 'B');
  EXPECT_TRUE(form->Board()->BlackAtBottom());
  EXPECT_TRUE(form->Thinking());
  AwaitEngine();
  ASSERT_EQ(form->Played().size(), 1u);
  EXPECT_EQ(Status(), "Your move (Black)");
  // The user's clock stands at the bottom.
  EXPECT_GT(form->BlackClock()->Top(), form->WhiteClock()->Top());
  form->NewGame();
  EXPECT_TRUE(form->Thinking());
  EXPECT_TRUE(form->Played().empty());
}

TEST_F(FormFixture, AClockRunningOutEndsTheGame) {
  form->WhiteClock()->Set(1, /*linked=*/true, 300, 0, -1);
  form->WhiteClock()->SetStarted(true);
  form->WhiteClock()->Tick();
  EXPECT_EQ(form->WhiteClock()->Value(), 0);
  EXPECT_TRUE(form->GameOver());
  EXPECT_EQ(Status(), "Your time is up: the engine wins");
  EXPECT_FALSE(form->WhiteClock()->Started());
  EXPECT_FALSE(form->BlackClock()->Started());
  Drag("e2", "e4");
  EXPECT_TRUE(form->Played().empty());
}

// Every line the status can say fits the side panel (at the label's width,
// its words wrapped, in as many lines as the label has room for), and no
// other text of the window is cut.
TEST_F(FormFixture, EveryStatusFitsItsLabel) {
  TLabel* label = nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* l = dynamic_cast<TLabel*>(form->Components(i)); l && l->Caption() == form->Status()) label = l;
  ASSERT_NE(label, nullptr);
  for (const char* text : {"Your time is up: the engine wins", "The engine's time is up: you win",
                           "Checkmate: the engine wins", "Draw: only the kings are left",
                           "The engine found no move", "Your move (White)", "The engine refused e7e8q"}) {
    SCOPED_TRACE(text);
    label->SetCaption(text);
    EXPECT_EQ(vcl::test::TextFit::CutTexts(*form), std::vector<std::string>{});
  }
}

TEST(ChessForm, AMissingPictureStripIsAClearError) {
  TChessSettings settings;
  settings.piecesPath = "/nonexistent/chess_pieces.png";
  try {
    TChessForm form(/*owner=*/nullptr, settings);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.Message.c_str()).find("/nonexistent/chess_pieces.png"), std::string::npos)
        << e.Message.c_str();
  }
}

}  // namespace
}  // namespace qrnChess
