// The framework's transfers against a real web site on 127.0.0.1, through
// the real command library: downloads, uploads in chunks, the update from
// the release list, and the limits of what a transfer accepts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/tests/fixture.h"
#include "framework/tests/web_site.h"
#include "framework/vcl_application.h"
#include "platform/vcl/dialogs.h"

namespace {

using qarnapp::test::Pattern;
using qarnapp::test::WebSite;
using qarnbase::clsString;
using qarnbase::clsStrings;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::ScopedEnv;
using qarnbase::test::TempDir;

class TestApplication : public clsVCLApplication {
 public:
  explicit TestApplication(const std::string& site) : clsVCLApplication("Kestro", "KTRO", C(site)) {}
  void ShowProgress(const clsString& text) override { progress.push_back(S(text)); }
  std::vector<std::string> progress;
};

// The texts of the boxes shown so far.
std::vector<std::string> Boxes() {
  std::vector<std::string> texts;
  for (const vcl::TDialogRequest& r : vcl::ScriptedDialogs().asked) texts.push_back(r.text.str());
  return texts;
}

// The icons of those boxes: the error icon for each that tells a failure.
std::vector<unsigned> Icons() {
  std::vector<unsigned> icons;
  for (const vcl::TDialogRequest& r : vcl::ScriptedDialogs().asked) icons.push_back(r.flags & 0xF0u);
  return icons;
}

// The transfers' deadlines run on a clock that only the test moves: a
// deadline passes when the test says, however slowly the machine moves the
// bytes.
struct Transfers : qarnapp::test::PrivateFolders {
  Transfers() : PrivateFolders("qarn_transfer") {
    app.Call.Clock = [this] { return clockMs.load(); };
  }

  vcl::AnsiString Url(const std::string& path) const { return vcl::AnsiString(site.Address() + path); }
  vcl::AnsiString Target(const std::string& name) const { return vcl::AnsiString(dir.Path(name)); }

  // Once bytes of the next transfer have arrived (as OnProgress tells),
  // moves the clock to ms after the transfer's start, then puts the file
  // release on the site (a /held reply's second half waits for it).
  void MoveClockOnceArrived(long long bytes, long long ms, const std::string& release = "") {
    const long long start = clockMs;
    app.OnProgress = [this, bytes, ms, release, start, moved = false](long long done, long long) mutable {
      if (moved || done < bytes) return;
      moved = true;
      clockMs = start + ms;
      if (!release.empty()) site.Put("/" + release, "");
    };
  }

  std::atomic<long long> clockMs{0};
  WebSite site;
  TestApplication app{site.Address()};
};

TEST_F(Transfers, DownloadWithoutQueryIsAGetAndStoresTheReply) {
  site.Put("/h/x", "lesson bytes\r\n\x01\x02");
  ASSERT_TRUE(app.DownloadFile(Url("/h/x"), Target("x")));
  EXPECT_EQ(dir.Read("x"), "lesson bytes\r\n\x01\x02");
  EXPECT_EQ(site.Requests(), (std::vector<std::string>{"GET /h/x q= f="}));
}

TEST_F(Transfers, DownloadWithQueryPostsItsFieldsEncoded) {
  site.Put("/download-dat.php", "dat");
  // Decoded by the framework, encoded again on the wire: a blank, a slash,
  // an "&" and a byte of the program's code page arrive as they were meant.
  ASSERT_TRUE(app.DownloadFile(Url("/download-dat.php?a=1&b=x%20y&dat=Office/Lez%26%E8"), Target("d")));
  EXPECT_EQ(site.Requests(),
            (std::vector<std::string>{"POST /download-dat.php q=a=1&b=x%20y&dat=Office%2FLez%26%E8 f="}));
}

TEST_F(Transfers, ReplyInManyPiecesArrivesWhole) {
  // 150000 bytes travel as three pieces of the library; chunked encoding
  // gives no length in advance.
  for (const char* route : {"/big?n=150000", "/chunked?n=150000"}) {
    SCOPED_TRACE(route);
    ASSERT_TRUE(app.DownloadFile(Url(route), Target("big")));
    EXPECT_EQ(dir.Read("big"), Pattern(150000));
  }
}

TEST_F(Transfers, EmptyReplyIsNoDownloadAndLeavesTheTarget) {
  for (const char* route : {"/empty", "/no-content"}) {
    SCOPED_TRACE(route);
    dir.Write("e", "kept");
    EXPECT_FALSE(app.DownloadFile(Url(route), Target("e")));
    EXPECT_EQ(dir.Read("e"), "kept");
    EXPECT_EQ(S(app.LastTransferError()), site.Address() + route + ": risposta vuota");
    // Nothing is left beside the target either.
    EXPECT_FALSE(app.DownloadFile(Url(route), Target("new")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new")));
  }
  ASSERT_TRUE(app.DownloadFile(Url("/big?n=10"), Target("e")));
  EXPECT_EQ(S(app.LastTransferError()), "");
}

TEST_F(Transfers, AFailedTransferSaysWhatFailed) {
  // Any port the system gives and nobody listens on refuses.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
  close(probe);

  struct Case {
    std::string url;
    std::string error;  // the start of LastTransferError
  };
  const std::vector<Case> cases = {
      {site.Address() + "/missing", site.Address() + "/missing: HTTP 404"},
      {site.Address() + "/code/501/x", site.Address() + "/code/501/x: HTTP 501"},
      {site.Address() + "/code/302/x?a=1", site.Address() + "/code/302/x: HTTP 302"},
      {closed, closed + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_FALSE(app.DownloadFile(vcl::AnsiString(c.url), Target("t")));
    const std::string error = S(app.LastTransferError());
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_GT(error.size(), c.error.size() - (c.url == closed ? 0 : 1)) << error;
  }
  EXPECT_NE(S(app.LastTransferError()).find("onnect"), std::string::npos) << S(app.LastTransferError());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("t")));
}

// The deadlines are far beyond what any reply of the site takes on the
// real clock: only the test's clock can bring them.
TEST_F(Transfers, AReplyThatDripsIsGivenUpAtItsDeadline) {
  ScopedEnv deadline("QARN_CALL_DEADLINE", "100");
  // Two bytes a second for half a minute: never still for long enough for
  // the low-speed limit. The clock reaches the deadline once bytes came.
  dir.Write("d", "kept");
  MoveClockOnceArrived(1, 100000);
  EXPECT_FALSE(app.DownloadFile(Url("/drip?n=60&s=30&chunked=1"), Target("d")));
  EXPECT_EQ(dir.Read("d"), "kept");
  EXPECT_EQ(S(app.LastTransferError()), site.Address() + "/drip: no complete answer within 100 s");

  // A server that announces 512 MiB buys no time: the deadline grows with
  // the bytes received, not with the length announced.
  MoveClockOnceArrived(1, 100000);
  EXPECT_FALSE(app.DownloadFile(Url("/drip?n=60&s=30&announce=536870912"), Target("d")));
  EXPECT_EQ(S(app.LastTransferError()), site.Address() + "/drip: no complete answer within 100 s");

  // Bytes that arrive do: the first 48 KiB of 96 KiB earn a second for
  // every 16 KiB. A millisecond short of the 103 s then earned, the rest
  // comes and the reply completes, with a length or without one; at 103 s
  // it is given up. However fast it moves, a transfer ends at the overall
  // cap.
  struct Case {
    const char* url;
    const char* cap;      // the overall cap, in seconds
    long long ms;         // where the clock stands once 48 KiB came
    const char* release;  // the file that sends the rest
    const char* error;    // empty: the reply completes
  };
  const std::vector<Case> cases = {
      {"/held?n=98304&go=a", "1000", 102999, "a", ""},
      {"/held?n=98304&go=b&chunked=1", "1000", 102999, "b", ""},
      {"/held?n=98304", "1000", 103000, "", "/held: no complete answer within 103 s"},
      {"/held?n=98304", "101", 101000, "", "/held: no complete answer within 101 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + std::string(" cap ") + c.cap);
    ScopedEnv cap("QARN_CALL_MAX_SECONDS", c.cap);
    dir.Write("d", "kept");
    MoveClockOnceArrived(49152, c.ms, c.release);
    EXPECT_EQ(app.DownloadFile(Url(c.url), Target("d")), !*c.error);
    EXPECT_EQ(dir.Read("d"), *c.error ? "kept" : Pattern(98304));
    EXPECT_EQ(S(app.LastTransferError()), *c.error ? site.Address() + c.error : "");
  }
}

// The library's entry, held back until the binding has reported progress
// once: the report of a transfer the library has not yet taken up.
qarncall::CallExecuteFn heldExecute = nullptr;
std::mutex toldMutex;
std::condition_variable toldChanged;
bool progressTold = false;

void TellProgress() {
  const std::lock_guard<std::mutex> hold(toldMutex);
  progressTold = true;
  toldChanged.notify_all();
}

int ExecuteOnceProgressTold(int user, const char* request, int length) {
  {
    // The binding reports a tenth of a second after it started the
    // library's thread, however slowly: the minute is only against a stall.
    std::unique_lock<std::mutex> hold(toldMutex);
    EXPECT_TRUE(toldChanged.wait_for(hold, std::chrono::minutes(1), [] { return progressTold; }))
        << "the binding reported no progress while the library waited";
  }
  return heldExecute(user, request, length);
}

// A report made before the library took the transfer up tells of that
// transfer, never of the one before: otherwise the bytes of the last
// download read as bytes of the next (a deadline clock moved before it
// began, a bar at 100% from the start).
TEST_F(Transfers, ProgressIsNeverThePreviousTransfers) {
  ASSERT_TRUE(app.DownloadFile(Url("/big?n=5000"), Target("b")));
  heldExecute = app.Call.CallExecute;
  {
    const std::lock_guard<std::mutex> hold(toldMutex);
    progressTold = false;
  }
  app.Call.CallExecute = ExecuteOnceProgressTold;
  std::vector<std::pair<long long, long long>> told;
  app.OnProgress = [&](long long done, long long total) {
    told.emplace_back(done, total);
    TellProgress();
  };
  EXPECT_TRUE(app.DownloadFile(Url("/big?n=10"), Target("b")));
  app.Call.CallExecute = heldExecute;
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), std::make_pair(0LL, 0LL));
  EXPECT_EQ(dir.Read("b"), Pattern(10));
}

TEST_F(Transfers, TheUserCanStopATransferUnderWay) {
  dir.Write("c", "kept");
  int calls = 0;
  app.OnProgress = [&](long long, long long) {
    if (++calls == 2) app.CancelTransfer();
  };
  // The drip lasts half a minute: stopped, it fails at once.
  EXPECT_FALSE(app.DownloadFile(Url("/drip?n=1000&s=30"), Target("c")));
  EXPECT_EQ(dir.Read("c"), "kept");
  EXPECT_EQ(S(app.LastTransferError()), site.Address() + "/drip: cancelled");
  // The next transfer is not stopped by it.
  app.OnProgress = nullptr;
  EXPECT_TRUE(app.DownloadFile(Url("/big?n=10"), Target("c")));
}

TEST_F(Transfers, RefusedAnswersFailAndLeaveTheTargetAlone) {
  struct Case {
    const char* what;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"404", "/missing"},
      {"redirect to ftp", "/redirect?to=ftp://127.0.0.1/x"},
      {"redirect to a local file", "/redirect?to=file:///etc/hostname"},
      {"not the web", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("t", "before");
    vcl::AnsiString url = c.path.empty() ? vcl::AnsiString("file:///etc/hostname") : Url(c.path);
    EXPECT_FALSE(app.DownloadFile(url, Target("t")));
    EXPECT_EQ(dir.Read("t"), "before");
  }
  // Not even a connection is tried: a listener named by a redirect to ftp
  // is never called.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::string ftp = "ftp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
  EXPECT_FALSE(app.DownloadFile(Url("/redirect?to=" + ftp), Target("t")));
  EXPECT_LT(accept(listener, nullptr, nullptr), 0);
  close(listener);

  // A redirect within the web is followed.
  site.Put("/there", "arrived");
  EXPECT_TRUE(app.DownloadFile(Url("/redirect?to=" + site.Address() + "/there"), Target("t")));
  EXPECT_EQ(dir.Read("t"), "arrived");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Transfers, ReplyBeyondTheBoundFailsBeforeItIsHeld) {
  ScopedEnv bound("QARN_CALL_MAX_REPLY", "5000");
  EXPECT_TRUE(app.DownloadFile(Url("/big?n=5000"), Target("b")));
  for (const char* route : {"/big?n=5001", "/chunked?n=5001"}) {
    SCOPED_TRACE(route);
    dir.Write("b", "before");
    EXPECT_FALSE(app.DownloadFile(Url(route), Target("b")));
    EXPECT_EQ(dir.Read("b"), "before");
  }
}

TEST_F(Transfers, LongTransferReportsProgress) {
  // The site holds the second half back until the first has been reported.
  std::vector<std::pair<long long, long long>> seen;
  app.OnProgress = [&](long long done, long long total) {
    seen.emplace_back(done, total);
    if (done == 10000) site.Put("/go", "");
  };
  ASSERT_TRUE(app.DownloadFile(Url("/held?n=20000&go=go"), Target("s")));
  EXPECT_EQ(dir.Read("s"), Pattern(20000));
  EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<long long, long long>(10000, 20000)), seen.end());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].first, seen[i].first);
}

TEST_F(Transfers, MissingCommandLibraryIsToldOncePerAttempt) {
  ScopedEnv library("QARN_CALL_LIBRARY", dir.Path("no-such-library.so"));
  EXPECT_FALSE(app.DownloadFile(Url("/h/x"), Target("x")));
  EXPECT_FALSE(app.DownloadFile(Url("/h/x"), Target("x")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("x")));
  EXPECT_EQ(Boxes(), (std::vector<std::string>(2, "Non trovo QarnCall.DLL - contattare l'assistenza.")));
  EXPECT_TRUE(site.Requests().empty());
}

TEST_F(Transfers, UploadInChunksSendsEachWithItsProgress) {
  dir.Write("lesson.dat", Pattern(250));
  clsStrings extra;
  extra.AddValue("user", "anna");
  bool ok = false;
  clsString reply =
      app.UploadFile(C(site.Address() + "/upload"), dir.LibPath("lesson.dat"), "file", &ok, 100, extra);
  EXPECT_TRUE(ok);
  EXPECT_EQ(S(reply), "[OK]");
  EXPECT_EQ(app.progress, (std::vector<std::string>{"Invio 0%", "Invio 40%", "Invio 80%", "Invio 100%"}));
  EXPECT_EQ(site.Requests(), (std::vector<std::string>{
                                 "POST /upload q= f=user=anna&file=@lesson.dat:100",
                                 "POST /upload q= f=user=anna&file=@lesson.dat:100&append=true",
                                 "POST /upload q= f=user=anna&file=@lesson.dat:50&append=true",
                             }));
  EXPECT_EQ(site.Uploaded("lesson.dat"), Pattern(250));

  // Each chunk's share is rounded to the nearest whole percent.
  dir.Write("third.dat", Pattern(300));
  app.progress.clear();
  app.UploadFile(C(site.Address() + "/upload"), dir.LibPath("third.dat"), "file", &ok, 100, extra);
  EXPECT_EQ(app.progress, (std::vector<std::string>{"Invio 0%", "Invio 33%", "Invio 67%", "Invio 100%"}));
}

TEST_F(Transfers, UploadWholeSendsOneRequestWithoutProgress) {
  dir.Write("small.dat", "abc");
  bool ok = false;
  for (int chunk : {0, 100}) {
    app.UploadFile(C(site.Address() + "/upload"), dir.LibPath("small.dat"), "file", &ok, chunk, clsStrings());
    EXPECT_TRUE(ok);
  }
  EXPECT_TRUE(app.progress.empty());
  EXPECT_EQ(site.Requests(), (std::vector<std::string>(2, "POST /upload q= f=file=@small.dat:3")));
}

TEST_F(Transfers, UploadStopsAtTheFirstChunkNotAnsweredOk) {
  dir.Write("lesson.dat", Pattern(250));
  bool ok = true;
  clsString reply = app.UploadFile(C(site.Address() + "/upload-refuse"), dir.LibPath("lesson.dat"), "file",
                                   &ok, 100, clsStrings());
  EXPECT_FALSE(ok);
  EXPECT_EQ(S(reply), "refused");
  EXPECT_EQ(app.progress, (std::vector<std::string>{"Invio 0%", "Invio fallito!"}));
  EXPECT_EQ(site.Requests().size(), 1u);
  // A file that cannot be read sends nothing.
  app.UploadFile(C(site.Address() + "/upload"), dir.LibPath("missing.dat"), "file", &ok, 100, clsStrings());
  EXPECT_FALSE(ok);
  EXPECT_EQ(site.Requests().size(), 1u);
}

// ---- The update from the release list ----

std::vector<std::string> statusTexts;
void Status(vcl::AnsiString text) { statusTexts.push_back(text.str()); }

struct Update : Transfers {
  Update() {
    statusTexts.clear();
    std::filesystem::create_directories(dir.Path("setups"));
    site.Put("/setup.kestro.exe", setup);
  }
  void PutList(const std::string& section, const std::string& digest) {
    site.Put("/release/release.txt", "[Other]\r\nhttp://x/other.exe\t00\r\n" + section + "\r\n" +
                                         site.Address() + "/setup.kestro.exe\t" + digest + "\tignored\r\n");
  }
  std::string setup = "MZ setup program";
  std::string Digest() const { return S(C(setup).MD5()); }
};

TEST_F(Update, MatchingDigestLeavesTheCheckedSetupAndSaysWhere) {
  std::string lower = Digest();
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  PutList("[kestro]", lower);  // the section and the digest in another case
  ASSERT_TRUE(app.UpdateFromReleaseList("[Kestro]", dir.LibPath("setups"), Status));
  std::string file = dir.String() + "/setups/setup.kestro.exe";
  EXPECT_EQ(dir.Read("setups/setup.kestro.exe"), setup);
  EXPECT_EQ(statusTexts, (std::vector<std::string>{"download di release.txt...",
                                                   "download di setup.kestro.exe", "verifica file..."}));
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"Il download del file \r\r" + file + "\r\r \xE8 stato completato."}));
  EXPECT_EQ(Icons(), std::vector<unsigned>{vcl::MB_ICONINFORMATION});
  // The release list went to a temporary file that is gone again.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("qarn-" + std::to_string(getuid()))));
}

// The download worked: the box says the checksum is wrong, never that the
// download failed, and the reason names both digests.
TEST_F(Update, WrongDigestDeletesTheSetupAndSaysTheChecksumIsWrong) {
  PutList("[Kestro]", "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_FALSE(app.UpdateFromReleaseList("[Kestro]", dir.LibPath("setups"), Status));
  std::string file = dir.String() + "/setups/setup.kestro.exe";
  EXPECT_FALSE(std::filesystem::exists(dir.Path("setups/setup.kestro.exe")));
  EXPECT_EQ(statusTexts.back(), "verifica fallita!");
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"Errore: il file scaricato \r" + file +
                                      "\r non \xE8 quello pubblicato: il checksum non corrisponde ed "
                                      "\xE8 stato cancellato."}));
  EXPECT_EQ(Icons(), std::vector<unsigned>{vcl::MB_ICONERROR});
  EXPECT_EQ(S(app.LastTransferError()),
            "setup.kestro.exe: checksum errato (release.txt d\xE0 "
            "0123456789ABCDEF0123456789ABCDEF, il file scaricato ha " +
                Digest() + ")");
}

TEST_F(Update, MissingSectionOrListFails) {
  // No list: the status names the address and the answer.
  EXPECT_FALSE(app.UpdateFromReleaseList("[Kestro]", dir.LibPath("setups"), Status));
  // The status and the box in the program's language (the status is the
  // window's title in the lesson program).
  const std::string failed = site.Address() + "/release/release.txt: il server risponde 404 (non trovato)";
  EXPECT_EQ(statusTexts, (std::vector<std::string>{"download di release.txt...", failed}));
  PutList("[Other2]", Digest());
  EXPECT_FALSE(app.UpdateFromReleaseList("[Kestro]", dir.LibPath("setups"), nullptr));
  site.Put("/release/release.txt", "[Kestro]");  // the section on the last line
  EXPECT_FALSE(app.UpdateFromReleaseList("[Kestro]", dir.LibPath("setups"), nullptr));
  // The download that failed names its address and why; a list without
  // the program's entry says so, not that a download failed.
  const std::string program = "Non riesco ad aggiornare " + S(app.Name) + ": release.txt non ";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Non riesco a scaricare il file dal server:\n" + failed,
                                               program + "ha la voce [Kestro].",
                                               program + "d\xE0 un file per la voce [Kestro]."}));
  EXPECT_EQ(Icons(), std::vector<unsigned>(3, vcl::MB_ICONERROR));
  EXPECT_EQ(site.Requests().size(), 3u);
}

TEST_F(Update, UpdateProgramAsksFirstAndReportsThroughShowProgress) {
  PutList("[Kestro]", Digest());
  vcl::ScriptedDialogs().Answer(vcl::IDNO);
  EXPECT_FALSE(app.UpdateProgram(dir.LibPath("setups")));
  EXPECT_TRUE(site.Requests().empty());

  vcl::ScriptedDialogs().Clear();
  vcl::ScriptedDialogs().Answer(vcl::IDYES);
  ASSERT_TRUE(app.UpdateProgram(dir.LibPath("setups")));
  EXPECT_EQ(dir.Read("setups/setup.kestro.exe"), setup);
  EXPECT_EQ(app.progress, (std::vector<std::string>{"download di release.txt...",
                                                    "download di setup.kestro.exe", "verifica file..."}));
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{"Vuoi aggiornare Kestro?", "Ho scaricato il file\r\r" + dir.String() +
                                                                     "/setups\r\rsetup.kestro.exe"}));
}

}  // namespace
