// Input that the window system delivers while the loop waits for work: an
// exception of its handler reaches the application's box like any other the
// loop runs, and the program goes on. A backend of this file's own hands the
// input over inside Wait, where a real display delivers what arrives while
// the program sits idle.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/backend.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/headless.h"
#include "platform/vcl/vcl.h"

namespace vcl {
namespace {

class TWaitingBackend : public TBackend {
 public:
  const char* Name() const override { return "waiting"; }
  std::unique_ptr<TWindowHost> CreateWindowHost(TWindowClient& client) override {
    clients.push_back(&client);
    return std::make_unique<headless::THeadlessHost>();
  }
  // What is queued by the time the loop looks: delivered by the Pump after
  // pumpsBeforeQueued more, without a wait.
  bool Pump() override {
    if (queued.empty() || pumpsBeforeQueued-- > 0) return false;
    std::deque<std::function<void()>> now;
    now.swap(queued);
    for (auto& deliver : now) deliver();
    return true;
  }
  void Wait(int timeoutMs) override {
    // Nothing arriving and no limit: a real display would wait for the
    // next event, which may never come.
    if (arriving.empty() && timeoutMs < 0 && waitedForNothing) waitedForNothing();
    std::deque<std::function<void()>> now;
    now.swap(arriving);
    for (auto& deliver : now) deliver();
  }
  void Wake() override {}
  TSize ScreenSize() const override { return TSize{1024, 768}; }

  std::deque<std::function<void()>> arriving;
  std::deque<std::function<void()>> queued;
  int pumpsBeforeQueued = 0;
  std::function<void()> waitedForNothing;
  std::vector<TWindowClient*> clients;
};

TWaitingBackend* g_waiting = nullptr;

// Before the first Backend(), which the first form makes.
const bool kRegistered = (RegisterBackendFactory([] {
                            auto b = std::make_unique<TWaitingBackend>();
                            g_waiting = b.get();
                            return b;
                          }),
                          true);

// Runs the loop as a program does until the backend has delivered what was
// arriving (the loop waits only once nothing else is pending).
void Deliver() {
  for (int i = 0; i < 100 && !g_waiting->arriving.empty(); ++i) Application->HandleMessage();
  EXPECT_TRUE(g_waiting->arriving.empty());
}

struct Case {
  const char* name;
  const char* message;  // as the box shows it
  // Sets a handler of form or edit that throws, and returns the input that
  // reaches it.
  std::function<std::function<void()>(TForm& form, TEdit& edit)> arm;
};

TEST(LoopDelivery, AHandlerRunDuringTheWaitShowsItsExceptionAndTheProgramGoesOn) {
  ASSERT_TRUE(kRegistered);
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(10, 10, 100, 21);
  form.Show();
  ASSERT_EQ(std::string(Backend().Name()), "waiting");
  TWindowClient* client = &form;
  edit->SetFocus();

  const Case cases[] = {
      {"key", "'99/99/2020' non \xE8 una data valida.",
       [client](TForm&, TEdit& e) -> std::function<void()> {
         e.OnKeyDown = [](TObject*, Word&, TShiftState) {
           throw EConvertError("'99/99/2020' is not a valid date");
         };
         return [client] { client->InputKeyDown(VK_UP, {}); };
       }},
      {"key preview", "'ieri' non \xE8 una data valida.",
       [client](TForm& f, TEdit&) -> std::function<void()> {
         f.SetKeyPreview(true);
         f.OnKeyDown = [](TObject*, Word&, TShiftState) {
           throw EConvertError("'ieri' is not a valid date");
         };
         return [client] { client->InputKeyDown(VK_RETURN, {}); };
       }},
      {"character", "Carattere non valido.",
       [client](TForm&, TEdit& e) -> std::function<void()> {
         e.OnKeyPress = [](TObject*, char&) { throw Exception("Carattere non valido"); };
         return [client] { client->InputChar('x'); };
       }},
      {"mouse", "Clic rifiutato.",
       [client](TForm&, TEdit& e) -> std::function<void()> {
         e.OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {
           throw Exception("Clic rifiutato");
         };
         return [client] { client->InputMouseDown(mbLeft, {}, 20, 15); };
       }},
      {"close", "La riga non si scrive.",
       [client](TForm& f, TEdit&) -> std::function<void()> {
         f.OnCloseQuery = [](TObject*, bool&) { throw Exception("La riga non si scrive"); };
         return [client] { client->WindowCloseRequested(); };
       }},
      {"paint", "Disegno fallito.",
       [client](TForm& f, TEdit&) -> std::function<void()> {
         f.OnPaint = [](TObject*) { throw Exception("Disegno fallito"); };
         return [client, &f] {
           f.Invalidate();
           client->PaintNow();
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs().Clear();
    Application->OnException = nullptr;
    std::string message;
    g_waiting->arriving.push_back(c.arm(form, *edit));
    EXPECT_NO_THROW(Deliver());
    // A paint that fails is asked for again by the loop's own repaint.
    ASSERT_GE(ScriptedDialogs().asked.size(), 1u);
    EXPECT_EQ(ScriptedDialogs().asked[0].text, AnsiString(c.message));
    EXPECT_EQ(ScriptedDialogs().asked[0].flags, MB_OK | MB_ICONSTOP);
    EXPECT_TRUE(form.IsShown());
    // Disarmed, the same form goes on taking input.
    form.SetKeyPreview(false);
    form.OnKeyDown = nullptr;
    form.OnCloseQuery = nullptr;
    form.OnPaint = nullptr;
    edit->OnKeyDown = nullptr;
    edit->OnKeyPress = nullptr;
    edit->OnMouseDown = nullptr;
    ScriptedDialogs().Clear();
    edit->SetText("");
    g_waiting->arriving.push_back([client] { client->InputChar('k'); });
    Deliver();
    EXPECT_TRUE(ScriptedDialogs().asked.empty());
    EXPECT_EQ(edit->Text(), "k");
  }
}

// Esc typed while the box was being drawn is already queued when the loop
// looks: the box's loop ends on it at once. It used to wait for one more
// event after handling it (the key seemed to do nothing until the pointer
// moved).
TEST(LoopDelivery, AKeyQueuedBeforeTheLoopLooksAnswersTheBoxAtOnce) {
  ASSERT_TRUE(kRegistered);
  TForm box(nullptr);
  box.SetBounds(0, 0, 200, 100);
  auto* cancel = new TButton(&box);
  cancel->SetParent(&box);
  cancel->SetBounds(10, 10, 80, 24);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  TWindowClient* client = &box;
  int waits = 0;
  g_waiting->waitedForNothing = [&] {
    ++waits;
    box.SetModalResult(mrAbort);  // what the next event would have done
  };
  // The box's first round draws it; the key comes with the second.
  g_waiting->pumpsBeforeQueued = 1;
  g_waiting->queued.push_back([client] { client->InputKeyDown(VK_ESCAPE, {}); });
  EXPECT_EQ(box.ShowModal(), mrCancel);
  EXPECT_EQ(waits, 0);
  g_waiting->waitedForNothing = nullptr;
}

}  // namespace
}  // namespace vcl
