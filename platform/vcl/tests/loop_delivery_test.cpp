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
  void Pump() override {}
  void Wait(int) override {
    std::deque<std::function<void()>> now;
    now.swap(arriving);
    for (auto& deliver : now) deliver();
  }
  void Wake() override {}
  TSize ScreenSize() const override { return TSize{1024, 768}; }

  std::deque<std::function<void()>> arriving;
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

}  // namespace
}  // namespace vcl
