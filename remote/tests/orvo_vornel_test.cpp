// The database server component: its settings file, its log lines, backups
// at their ticks, the swap copy of a lost archive with the clients told, and
// the settings written to the registry stand-in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "platform/text/file_replace.h"
#include "platform/text/tests/fixture.h"
#include "platform/vcl/controls.h"
#include "platform/win/registry.h"
#include "remote/data_folder.h"
#include "remote/orvo_vornel.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::TempDir;

std::string A(const vcl::AnsiString& s) { return std::string(s.c_str(), size_t(s.Length())); }

// The answer of a logged-in connection's check that the archive is
// connected, notices passed over: 1 or 0, -1 when none came.
int ConnectedCheck(test::RawClient& raw) {
  raw.request.Clear();
  raw.request.Pack_int(kCommandConnected);
  if (!raw.Send()) return -1;
  while (raw.Reply()) {
    const int status = raw.reply.UnPack_int();
    if (status == kReplyNotice) continue;
    return status == kReplyDone && raw.reply.UnPack_bool() ? 1 : 0;
  }
  return -1;
}

// A private configuration folder for the test, and an archive file in it.
struct Vornel : testing::Test {
  Vornel() {
    setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
    // A fresh archive file with one table.
    TOrvanteArchive made(nullptr);
    made.SetArchive(vcl::AnsiString(dir.LibPath("data.qrn").c_str()));
    made.SetConnected(true);
    made.SetAllowLoginWithoutUsers(true);
    made.CreateTable(orvante::clsTableInfo(/*owner=*/nullptr, "T", "id", "L"));
    made.Save(false);
  }
  // Writes the settings file (0600) and points the server at it.
  void Settings(const std::string& text, mode_t mode = 0600) {
    const std::string path = dir.Path("vornel.ini");
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    server.SetIniFile(path);
  }
  // A server of its own reads text as its settings file (0600) in section.
  bool ReadSettings(TOrvoVornel& fresh, const std::string& text, const char* section) {
    if (!fresh.Init()) return false;
    const std::string path = dir.Path("case.ini");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), 0600);
    fresh.SetIniFile(path);
    fresh.SetIniSection(section);
    return fresh.GetSetting();
  }
  std::string Standard() const {
    return ":main\nIP=127.0.0.1\nPort=0\nArchive=" + dir.Path("data.qrn") +
           "\nCode=7958\nBackupFile=" + dir.Path("backup.qrn") + "\nSwapFile=" + dir.Path("swap.qrn") +
           "\nLogFile=" + dir.Path("server.log") + "\n";
  }
  // The log's messages, without their date and time.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::ifstream in(dir.Path("server.log"), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line.substr(line.find('\t') + 1));
    }
    return lines;
  }
  TempDir dir;
  TOrvoVornel server{nullptr};
};

TEST_F(Vornel, SettingsAsTheFileGivesThem) {
  struct Case {
    const char* name;
    std::string text;
    std::string section;
    bool found;
    std::string host;
    int port;
    std::string archive;
    int key;
  } cases[] = {
      {"all keys", ":s\nIP=10.1.2.3\nPort=9100\nArchive=a.qrn\nCode=1234\n", "s", true, "10.1.2.3", 9100,
       "a.qrn", 1234},
      {"defaults", ":s\nIP=\nPort=\n", "s", true, "", 8000, "", TOrvanteArchive::DefaultKey()},
      {"digits then letters", ":s\nPort=12ab\nCode=7x\n", "s", true, "", 12, "", 7},
      {"a letter first", ":s\nPort=ab\n", "s", true, "", 0, "", TOrvanteArchive::DefaultKey()},
      {"second equals cuts", ":s\nArchive=x.qrn=y\n", "s", true, "", 8000, "x.qrn",
       TOrvanteArchive::DefaultKey()},
      {"items before a section", "Port=1\n:s\n", "s", true, "", 8000, "", TOrvanteArchive::DefaultKey()},
      {"first section wins", ":s\nPort=1\n:s\nPort=2\n", "s", true, "", 1, "", TOrvanteArchive::DefaultKey()},
      {"first key wins", ":s\nPort=1\nPort=2\n", "s", true, "", 1, "", TOrvanteArchive::DefaultKey()},
      {"empty section name", ":\r\nPort=5\r\n", "", true, "", 5, "", TOrvanteArchive::DefaultKey()},
      {"no such section", ":s\nPort=5\n", "t", false, "", 0, "", 0},
  };
  for (const Case& c : cases) {
    TOrvoVornel fresh(nullptr);
    EXPECT_EQ(ReadSettings(fresh, c.text, c.section.c_str()), c.found) << c.name;
    if (!c.found) continue;
    EXPECT_EQ(A(fresh.Host()), c.host) << c.name;
    EXPECT_EQ(fresh.Port(), c.port) << c.name;
    EXPECT_EQ(A(fresh.GetOrvanteArchive()->Archive()), c.archive) << c.name;
    EXPECT_EQ(fresh.GetOrvanteArchive()->Key(), c.key) << c.name;
  }
}

TEST_F(Vornel, BoundsFromTheSettingsOrTheirDefaults) {
  const struct {
    const char* text;
    long long rows, bytes;
    double seconds;
  } cases[] = {
      {":s\nStatementRows=5000\nStatementBytes=1048576\nStatementSeconds=2.5\n", 5000, 1048576, 2.5},
      {":s\nStatementRows=0\n", 0, TOrvanteServer::kDefaultStatementBytes,
       TOrvanteServer::kDefaultStatementSeconds},
      {":s\n", 10000000, 1LL << 30, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TOrvoVornel fresh(nullptr);
    ASSERT_TRUE(ReadSettings(fresh, c.text, "s"));
    EXPECT_EQ(fresh.StatementRows(), c.rows);
    EXPECT_EQ(fresh.StatementBytes(), c.bytes);
    EXPECT_EQ(fresh.StatementSeconds(), c.seconds);
  }
  // Every other bound, each under its own key, and read by the server from
  // the one structure.
  TOrvoVornel fresh(nullptr);
  ASSERT_TRUE(
      ReadSettings(fresh,
                   ":s\nRequestMemoryMB=8\nPacketDeadline=700\nMaxOpenQueries=7\nNotifyQueueLimit=9\n"
                   "IdleTimeout=1200\nMaxClients=40\nLoginTimeout=900\nMaxStrangersPerAddress=3\n"
                   "MaxStrangers=10\nLoginCheckLimit=4\nLoginFailureDelay=250\nLogLimitMB=2\n"
                   "BlobQuotaMB=5\nMaxOpenQueriesTotal=11\nReplyBufferMB=6\nStatementYieldSeconds=0.25\n"
                   "QueryMemoryMB=12\nSaveInterval=300\nDataFolderQuotaMB=3\nDataFolderFiles=13\n",
                   "s"));
  const clsServerLimits l = fresh.Limits();
  EXPECT_EQ(l.RequestMemory, 8 << 20);
  EXPECT_EQ(l.PacketDeadline, 700);
  EXPECT_EQ(l.MaxOpenQueries, 7);
  EXPECT_EQ(l.MaxOpenQueriesTotal, 11);
  EXPECT_EQ(l.QueryMemory, 12 << 20);
  EXPECT_EQ(l.SaveInterval, 300);
  EXPECT_EQ(l.DataFolderQuota, 3 << 20);
  EXPECT_EQ(l.DataFolderFiles, 13);
  EXPECT_EQ(l.NotifyQueueLimit, 9);
  EXPECT_EQ(l.IdleTimeout, 1200);
  EXPECT_EQ(l.MaxClients, 40);
  EXPECT_EQ(l.LoginTimeout, 900);
  EXPECT_EQ(l.MaxStrangersPerAddress, 3);
  EXPECT_EQ(l.MaxStrangers, 10);
  EXPECT_EQ(l.ReplyBuffer, 6 << 20);
  EXPECT_EQ(l.StatementYieldMilliseconds, 250);
  EXPECT_EQ(fresh.LoginCheckLimit(), 4);
  EXPECT_EQ(fresh.LoginFailureDelay(), 250);
  EXPECT_EQ(fresh.LogLimit(), 2 << 20);
  EXPECT_EQ(fresh.GetOrvanteArchive()->Engine()->GetBlobQuota(), 5 << 20);
  // Left out: the defaults.
  TOrvoVornel plain(nullptr);
  ASSERT_TRUE(ReadSettings(plain, ":s\n", "s"));
  const clsServerLimits d = plain.Limits(), defaults;
  EXPECT_EQ(d.RequestMemory, defaults.RequestMemory);
  EXPECT_EQ(d.MaxStrangers, defaults.MaxStrangers);
  EXPECT_EQ(d.LogLimit, defaults.LogLimit);
  EXPECT_EQ(d.ReplyBuffer, 112LL << 20);
  EXPECT_EQ(d.QueryMemory, 32LL << 20);
  EXPECT_EQ(d.StatementYieldMilliseconds, 800);
  EXPECT_EQ(plain.GetOrvanteArchive()->Engine()->GetBlobQuota(), defaults.BlobQuota);
}

// Every bound is a row of the one table of limits: the settings key sets it
// in the key's unit, a value out of range is taken as the row says, and the
// README's table of limits is the table's own text.
TEST(OrvoVornel, EveryBoundIsARowOfTheTableOfLimitsThatTheReadmeShows) {
  TOrvanteServer server(nullptr);
  for (const clsLimitSpec& spec : kServerLimits) {
    SCOPED_TRACE(spec.name);
    if (spec.key) {
      qarnbase::clsStrings settings;
      settings.AddValue(spec.key, clsString("7"));
      EXPECT_EQ(spec.Get(TOrvoVornel::ReadLimits(settings)), 7 * spec.keyUnit);
    }
    if (spec.floor == enLimitFloor::kOwn) continue;
    clsServerLimits limits;
    spec.Set(limits, -1);
    server.SetLimits(limits);
    EXPECT_EQ(spec.Get(server.Limits()), spec.floor == enLimitFloor::kZero ? 0 : spec.Default());
  }
  // The test data folder is remote/tests/data (which need not exist).
  std::ifstream file(std::filesystem::path(QARN_TEST_DATA).parent_path().parent_path().parent_path() /
                     "README.md");
  ASSERT_TRUE(file.good());
  const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(readme.find(LimitsTableText()), std::string::npos)
      << "the README's table of limits should read:\n"
      << LimitsTableText();
}

// What the served archive writes stays in the server's places and bounds:
// its failed statements go to the server's log (never a file in the
// current folder), and its blobs beside the archive, within their quota.
TEST_F(Vornel, TheArchivesLogAndBlobsKeepToTheServersPlacesAndBounds) {
  struct InEmptyCurrentFolder {
    InEmptyCurrentFolder() { std::filesystem::current_path(dir.Dir()); }
    ~InEmptyCurrentFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before = std::filesystem::current_path();
    TempDir dir;
  } current;
  Settings(Standard() + "LogLimitMB=1\nBlobQuotaMB=1\n");
  server.SetIniSection("main");
  server.Start();
  server.SetConnected(true);
  ASSERT_TRUE(server.Connected());
  EXPECT_EQ(server.LogLimit(), 1 << 20);
  TOrvanteArchive& archive = *server.GetOrvanteArchive();
  EXPECT_EQ(archive.SqlQuery("select * from Missing", ""), -1);
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "The statement failed (the archive has no table Missing): "
                      "select * from Missing"),
            lines.end());
  EXPECT_GT(archive.SetBlob(0, C(std::string(600 << 10, 'b')), "half.bin", 0), 0);
  EXPECT_EQ(archive.SetBlob(0, C(std::string(600 << 10, 'c')), "more.bin", 0), 0);
  EXPECT_NE(S(archive.Engine()->GetLastFailure()).find("BlobQuotaMB"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("data.qrn.blobs")), {}), 1);
  // The log rotates at its bound: a megabyte of failing lines moves it once.
  const std::string where = " where Name='" + std::string(300, 'x') + "'";
  for (int i = 0; i < 4000; ++i) archive.SqlQuery(C("select * from Missing" + std::to_string(i) + where), "");
  EXPECT_LE(std::filesystem::file_size(dir.Path("server.log")), 1u << 20);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("server.log.1")));
  server.Stop();
  EXPECT_TRUE(std::filesystem::is_empty(current.dir.Dir()));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("orvante_log.txt")));
}

TEST_F(Vornel, SettingsFileMustBeAbsoluteAndIsWarnedAboutWhenOthersMayReadIt) {
  ASSERT_TRUE(server.Init());
  server.SetIniSection("main");
  server.SetIniFile("vornel.ini");
  EXPECT_FALSE(server.GetSetting());
  EXPECT_NE(server.SettingsWarning().find("absolute"), std::string::npos);
  Settings(Standard(), 0644);
  EXPECT_TRUE(server.GetSetting());
  EXPECT_NE(server.SettingsWarning().find("0600"), std::string::npos);
  Settings(Standard(), 0600);
  EXPECT_TRUE(server.GetSetting());
  EXPECT_EQ(server.SettingsWarning(), "");
  EXPECT_EQ(TOrvoVornel::DefaultIniFile(), dir.Path("config") + "/qarn/vornel.ini");
}

TEST_F(Vornel, StartTicksBackupsAndStopWithTheirLogLines) {
  Settings(Standard() + "BackupTimer=3\n");
  server.SetIniSection("main");
  EXPECT_FALSE(server.Start());
  ASSERT_TRUE(server.GetOrvanteArchive()->Connected());
  // Ticks before serving are not counted.
  server.Tick();
  EXPECT_EQ(server.TickCount(), 0);
  server.SetConnected(true);
  ASSERT_TRUE(server.Connected());
  for (int i = 0; i < 7; ++i) server.Tick();
  EXPECT_TRUE(std::filesystem::exists(dir.Path("backup.qrn")));
  server.Stop();
  EXPECT_FALSE(server.GetOrvanteArchive()->Connected());
  const std::string archive = dir.Path("data.qrn"), backup = dir.Path("backup.qrn");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "START",
                            "socket\t127.0.0.1:0",
                            "archive\t<---\tloaded\t" + archive,
                            "timers\tswap=0\tbackup=3 seconds",
                            "backup\t--->\t" + backup,
                            "backup\t--->\t" + backup,
                            "STOP",
                            "save\t->\t" + archive,
                        }));
  // The key is never logged.
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find("7958"), std::string::npos);
}

// A stop while a peer's statement runs ends the statement (as a budget
// passed does) and saves at once, without waiting for it: what was stored
// before is in the file, and the statement changed nothing.
TEST_F(Vornel, AStopEndsTheRunningStatementAndSaves) {
  constexpr int kRows = 20000;
  // No time budget: only the stop can end the statement.
  Settings(Standard() + "StatementSeconds=0\n");
  server.SetIniSection("main");
  server.Start();
  TOrvanteArchive& archive = *server.GetOrvanteArchive();
  ASSERT_TRUE(archive.Connected());
  archive.SetAllowLoginWithoutUsers(true);
  archive.CreateTable(orvante::clsTableInfo(nullptr, "Acks", "id,name", "LT"));
  test::AddNumberedRows(archive, "Acks", kRows);
  server.SetConnected(true);
  ASSERT_TRUE(server.Connected());
  test::RawClient peer(server.ListeningPort());
  ASSERT_GE(peer.Login(), 0);
  const std::string statement = "delete" + test::ManyTermSelect("Acks", 20000).substr(8);
  ASSERT_TRUE(peer.AskQueryStr(statement.c_str()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server.GetLocked() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(server.Stop());
  // About a second unloaded, under the sanitizers; the statement alone runs
  // more than a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  TOrvanteArchive reread(nullptr);
  reread.SetArchive(vcl::AnsiString(dir.LibPath("data.qrn").c_str()));
  reread.SetKey(7958);
  reread.SetConnected(true);
  ASSERT_TRUE(reread.Connected());
  const int q = reread.SqlQuery("select * from Acks", "");
  EXPECT_EQ(reread.SqlGetRowCount(q), kRows);
}

TEST_F(Vornel, BackupsKeepOnlyTheNewestEarlierCopies) {
  Settings(Standard() + "BackupTimer=1\nBackupKeep=3\n");
  dir.Write("backup.~1_9", "an operator's copy");
  server.SetIniSection("main");
  server.Start();
  EXPECT_EQ(server.BackupKeep(), 3);
  server.SetConnected(true);
  // Every backup holds one row more than the one before: its size tells it.
  std::vector<uintmax_t> sizes;
  for (int i = 1; i <= 8; ++i) {
    ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute(
                  ("insert into T (id) values (" + std::to_string(i) + ")").c_str()),
              1);
    server.Tick();
    sizes.push_back(std::filesystem::file_size(dir.Path("backup.qrn")));
  }
  server.Stop();
  // The three before the last are kept, whatever numbers they took; the
  // operator's copy, named like one, was not made by a backup and stays.
  std::vector<uintmax_t> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir.Dir()))
    if (e.path().filename().string().rfind("backup.~", 0) == 0 && e.path().filename() != "backup.~1_9")
      kept.push_back(std::filesystem::file_size(e.path()));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<uintmax_t>{sizes[4], sizes[5], sizes[6]}));
  EXPECT_LT(sizes[4], sizes[5]);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("backup.~1_9")));

  // Without the key the default bound holds.
  TOrvoVornel fresh(nullptr);
  ASSERT_TRUE(fresh.Init());
  Settings(Standard());
  fresh.SetIniFile(dir.Path("vornel.ini"));
  fresh.SetIniSection("main");
  EXPECT_TRUE(fresh.GetSetting());
  EXPECT_EQ(fresh.BackupKeep(), TOrvoVornel::kDefaultBackupKeep);
  EXPECT_EQ(TOrvoVornel::kDefaultBackupKeep, 10);
}

// Thirty saves of a changing archive (each stop saves) leave at most
// BackupKeep copies beside it; saves that change nothing leave none.
TEST_F(Vornel, SavesLeaveAtMostBackupKeepCopies) {
  Settings(Standard());
  server.SetIniSection("main");
  server.Start();
  auto copies = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Dir()))
      n += e.path().filename().string().rfind("data.~", 0) == 0;
    return n;
  };
  for (int i = 1; i <= 30; ++i) {
    ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute(
                  ("insert into T (id) values (" + std::to_string(i) + ")").c_str()),
              1);
    ASSERT_TRUE(server.Save());
  }
  EXPECT_EQ(copies(), TOrvoVornel::kDefaultBackupKeep);
  server.SetBackupKeep(2);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(server.Save());
  EXPECT_EQ(copies(), TOrvoVornel::kDefaultBackupKeep) << "nothing changed: no copy, nothing pruned";
  ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute("insert into T (id) values (31)"), 1);
  ASSERT_TRUE(server.Save());
  EXPECT_EQ(copies(), 2);
}

// An acknowledged write is in the server's memory until a save; a client's
// Save puts it on disk, where another reader finds it.
TEST_F(Vornel, AClientsSaveMakesItsWritesDurable) {
  Settings(Standard());
  server.SetIniSection("main");
  server.Start();
  server.GetOrvanteArchive()->SetAllowLoginWithoutUsers(true);
  server.SetConnected(true);
  TQarnTcpClient tcp(nullptr);
  TOrvanteClient client(nullptr);
  ASSERT_TRUE(client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(server.ListeningPort())), "u", "p"));
  ASSERT_EQ(client.SqlExecute("insert into T (id) values (42)"), 1);
  auto rowsOnDisk = [&] {
    orvante::clsArchivio reader;
    orvante::clsArchivio::clsLoadArchive options;
    options.Key = 7958;
    options.ReadOnly = true;
    if (reader.LoadArchive(C(dir.Path("data.qrn")), &options) != 1) return -1;
    return reader.FindRowSet("T") ? reader.FindRowSet("T")->GetRowCount() : -1;
  };
  EXPECT_EQ(rowsOnDisk(), 0);
  EXPECT_TRUE(client.Save(false));
  EXPECT_EQ(rowsOnDisk(), 1);
  server.Stop();
}

// A control bound to a remote client: the kinds it was told.
class Bound : public vcl::TWinControl {
 public:
  Bound() : vcl::TWinControl(nullptr) { SetName("Grid"); }
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg != kNotifyMessage) return vcl::TWinControl::Dispatch(message);
    kinds.push_back(reinterpret_cast<const clsNotifyMessage*>(m->LParam)->Kind);
  }
  std::vector<int> kinds;
};

TEST_F(Vornel, LostArchiveGoesToTheSwapFileWithTheClientsToldAndComesBack) {
  Settings(Standard() + "SwapTimer=2\n");
  server.SetIniSection("main");
  server.Start();
  server.GetOrvanteArchive()->SetAllowLoginWithoutUsers(true);
  server.SetConnected(true);
  // Declared first so that it outlives the client, which tells it when it goes.
  Bound control;
  TQarnTcpClient tcp(nullptr);
  TOrvanteClient client(nullptr);
  ASSERT_TRUE(client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(server.ListeningPort())), "u", "p"));
  client.Notifier()->AddClient(&control, 0xFFFF);
  test::RawClient raw(server.ListeningPort());
  ASSERT_GE(raw.Login(), 0);
  ASSERT_TRUE(client.CreateTable(orvante::clsTableInfo(nullptr, "Added", "id", "L")));

  std::filesystem::remove(dir.Path("data.qrn"));
  EXPECT_FALSE(server.GetSwapOk());
  server.Tick();  // tick 1: not a swap tick
  EXPECT_TRUE(server.GetOrvanteArchive()->Connected());
  server.Tick();
  EXPECT_FALSE(server.GetOrvanteArchive()->Connected());
  ASSERT_TRUE(std::filesystem::exists(dir.Path("swap.qrn")));
  ASSERT_TRUE(test::WaitUntil([&] { return client.ProcessNotifications() > 0 || !control.kinds.empty(); }));
  EXPECT_EQ(control.kinds, std::vector<int>{NM_DISCONNECTED});
  // On the wire: integer 2, the kind, the text.
  ASSERT_TRUE(raw.Reply());
  EXPECT_EQ(raw.reply.UnPack_int(), 2);
  EXPECT_EQ(raw.reply.UnPack_int(), NM_DISCONNECTED);
  clsString text;
  raw.reply.UnPack_string(text);
  EXPECT_EQ(S(text), "Connection lost! Please, close this program and retry.");
  // The check that the archive is connected, answered without the lock,
  // follows the swap at once: no request had to pass the lock first.
  EXPECT_EQ(ConnectedCheck(raw), 0);

  // The file is back (an empty stand-in): the swap copy goes over it.
  std::ofstream(dir.Path("data.qrn")) << "";
  server.Tick();
  server.Tick();
  EXPECT_TRUE(server.GetOrvanteArchive()->Connected());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("swap.qrn")));
  EXPECT_NE(server.GetOrvanteArchive()->Engine()->FindRowSet("Added"), nullptr);
  EXPECT_EQ(ConnectedCheck(raw), 1);
  // A new client, whose login checks it, is served at once.
  TQarnTcpClient laterTcp(nullptr);
  TOrvanteClient later(nullptr);
  EXPECT_TRUE(
      later.ImpostaClient(&laterTcp, C("127.0.0.1:" + std::to_string(server.ListeningPort())), "u", "p"));
  const std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "swap\t--->\t" + dir.Path("swap.qrn")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "swap\t<---\t" + dir.Path("swap.qrn")), lines.end());
  server.Stop();
}

// A server that cannot read its settings, finds no section, or cannot read
// or make its archive does not start, and says why.
TEST_F(Vornel, StartRefusesWhatItCannotServeAndSaysWhy) {
  dir.Write("text.qrn", "not an archive");
  const struct {
    std::string settings, section, why;
  } cases[] = {
      {Standard(), "nessuna", "has no section \"nessuna\""},
      {":main\nLogFile=" + dir.Path("server.log") + "\n", "main", "names no archive"},
      {":main\nArchive=" + dir.Path("missing/data.qrn") + "\n", "main",
       dir.Path("missing/data.qrn") + " cannot be made: " + dir.Path("missing/data.qrn") +
           ": No such file or directory"},
      {":main\nArchive=" + dir.Path("text.qrn") + "\n", "main", dir.Path("text.qrn") + " cannot be opened"},
      {Standard() + "DataFolder=" + dir.Path("nowhere") + "\n", "main",
       "the data folder " + dir.Path("nowhere") + " (DataFolder=) is not a folder"},
      // A data folder that holds the server's own files, or a folder of
      // theirs below it, would offer them to every remote export.
      {Standard() + "DataFolder=" + dir.String() + "\n", "main",
       "the data folder " + dir.String() + " (DataFolder=) holds files of the server's own, in "},
      {Standard() + "DataFolder=" + dir.Dir().parent_path().string() + "\n", "main",
       " (DataFolder=) holds files of the server's own, in " + dir.String()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    TOrvoVornel fresh(nullptr);
    Settings(c.settings);
    fresh.SetIniFile(dir.Path("vornel.ini"));
    fresh.SetIniSection(c.section.c_str());
    fresh.Start();
    EXPECT_FALSE(fresh.GetOrvanteArchive()->Connected());
    EXPECT_NE(fresh.LastFailure().find(c.why), std::string::npos) << fresh.LastFailure();
  }
  TOrvoVornel fresh(nullptr);
  fresh.SetIniFile(dir.Path("none.ini"));
  fresh.Start();
  EXPECT_NE(fresh.LastFailure().find("none.ini cannot be read: No such file or directory"), std::string::npos)
      << fresh.LastFailure();
  // A missing archive in a folder that is there is made at the start.
  Settings(":main\nArchive=" + dir.Path("new.qrn") + "\n");
  server.SetIniSection("main");
  server.Start();
  EXPECT_TRUE(server.GetOrvanteArchive()->Connected());
  EXPECT_TRUE(std::filesystem::exists(dir.Path("new.qrn")));
  EXPECT_EQ(server.LastFailure(), "");
}

// The program names its data folder in its settings: remote sessions name
// files inside it and nowhere else. Without one they name none, not even in
// the archive's own folder, and the refusal says that none is set.
TEST_F(Vornel, RemotePathsKeepToTheDataFolderTheSettingsName) {
  std::filesystem::create_directory(dir.Path("exports"));
  const std::string folder = "DataFolder=" + dir.Path("exports") + "\n";
  const struct {
    const char* what;
    std::string setting, path;
    const char* refusal;  // nullptr: exported
  } cases[] = {
      {"inside", folder, dir.Path("exports/copy.qrn"), nullptr},
      {"outside", folder, dir.Path("copy.qrn"), "the path lies outside the server's data folder"},
      {"no data folder", "", dir.Path("copy.qrn"),
       "the server has no data folder (DataFolder in its settings): remote sessions may name no server "
       "files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TOrvoVornel fresh(nullptr);
    Settings(Standard() + c.setting);
    fresh.SetIniFile(dir.Path("vornel.ini"));
    fresh.SetIniSection("main");
    fresh.Start();
    ASSERT_TRUE(fresh.GetOrvanteArchive()->Connected()) << fresh.LastFailure();
    fresh.GetOrvanteArchive()->SetAllowLoginWithoutUsers(true);
    fresh.SetConnected(true);
    ASSERT_TRUE(fresh.Connected());
    TQarnTcpClient tcp(nullptr);
    TOrvanteClient client(nullptr);
    ASSERT_TRUE(
        client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(fresh.ListeningPort())), "u", "p"));
    std::string refusal;
    try {
      client.ExportArchive(C(c.path), "");
    } catch (const clsRefusedRequest& refused) {
      refusal = refused.Reason();
    }
    EXPECT_EQ(refusal, c.refusal ? c.refusal : "");
    EXPECT_EQ(std::filesystem::exists(c.path), c.refusal == nullptr);
    // An export leaves the archive its own file's owner: the stop still
    // saves over it.
    EXPECT_TRUE(fresh.Stop()) << fresh.LastFailure();
  }
}

// No request of a remote session reaches a file of the server's own:
// every operation that names a file, by every name of each such file a
// data folder could offer (the path itself, climbing out of the folder, a
// link to it, a chain of links, a link to the folder that holds it, a hard
// link), is refused with its reason, and no file of the server's changes.
// A dangling link leads nowhere, and a data folder named afterwards over
// the server's own folder refuses every file in it. Plain files of the data
// folder stay served.
TEST_F(Vornel, NoRemoteFileOperationReachesTheServersOwnFiles) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.Path("exports"));
  fs::create_directory(dir.Path("outside"));
  Settings(Standard() + "DataFolder=" + dir.Path("exports") + "\n");
  server.SetIniSection("main");
  ASSERT_FALSE(server.Start());
  ASSERT_TRUE(server.GetOrvanteArchive()->Connected()) << server.LastFailure();
  TOrvanteArchive& archive = *server.GetOrvanteArchive();
  archive.SetAllowLoginWithoutUsers(true);
  // What a server leaves beside its archive: a copy and its ledger, the
  // backup, a swap copy, a temporary, a claim, a copy a stop could not save.
  ASSERT_EQ(archive.SqlExecute("insert into T (id) values (1)"), 1);
  ASSERT_TRUE(server.Save());
  ASSERT_TRUE(server.Backup());
  dir.Write("swap.qrn", "swap");
  dir.Write("data.qrn.~tmp-abc123", "temporary");
  dir.Write("data.qrn.~claim", "");
  dir.Write("data (not saved).qrn", "unsaved");
  server.SetConnected(true);
  ASSERT_TRUE(server.Connected());
  const std::vector<std::string> copies = orvante::BackupCopies(C(dir.Path("data.qrn")));
  ASSERT_EQ(copies.size(), 1u);
  const std::vector<std::string> own = {"data.qrn",        copies[0],
                                        "data.qrn.copies", "backup.qrn",
                                        "swap.qrn",        "data.qrn.~tmp-abc123",
                                        "data.qrn.~claim", "data (not saved).qrn",
                                        "server.log",      "vornel.ini"};
  const auto inode = [&](const std::string& name) {
    struct stat st {};
    ::lstat(dir.Path(name).c_str(), &st);
    return st.st_ino;
  };
  // Every file below the server's folder, by its size and a hash of its
  // bytes; the log by its identity and the bytes it had (the refusals are
  // appended to it).
  const auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Dir())) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino == inode("server.log"))
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      files[entry.path().string()] =
          std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
  };
  // The names a data folder could offer for each own file.
  const std::string kOutside = clsDataFolderFile::kOutside, kLink = clsDataFolderFile::kLink,
                    kOwn = clsDataFolderFile::kOwnFile;
  fs::create_directory_symlink(dir.Dir(), dir.Path("exports/folder"));
  fs::create_symlink("../outside/dang.txt", dir.Path("exports/dang"));
  struct Name {
    std::string path, refusal;
  };
  std::vector<Name> names = {{dir.Path("exports/dang"), kLink}, {dir.Path("exports/folder"), kLink}};
  for (size_t i = 0; i < own.size(); ++i) {
    const std::string n = std::to_string(i);
    fs::create_symlink(dir.Path(own[i]), dir.Path("exports/link" + n));
    fs::create_symlink(dir.Path("exports/link" + n), dir.Path("exports/chain" + n));
    fs::create_hard_link(dir.Path(own[i]), dir.Path("exports/hard" + n));
    names.push_back({dir.Path(own[i]), kOutside});
    names.push_back({dir.Path("exports/../" + own[i]), kOutside});
    names.push_back({dir.Path("exports/link" + n), kLink});
    names.push_back({dir.Path("exports/chain" + n), kLink});
    names.push_back({dir.Path("exports/folder/" + own[i]), kLink});
    names.push_back({dir.Path("exports/hard" + n), kOwn});
  }
  TQarnTcpClient tcp(nullptr);
  TOrvanteClient client(nullptr);
  ASSERT_TRUE(client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(server.ListeningPort())), "u", "p"));
  const int q = client.SqlQuery("select * from T", "");
  ASSERT_GE(q, 0);
  using Operation = std::function<bool(const clsString&)>;
  const std::pair<const char*, Operation> operations[] = {
      {"ExportArchive", [&](const clsString& path) { return client.ExportArchive(path, ""); }},
      {"SqlSaveToTxt",
       [&](const clsString& path) {
         return client.SqlSaveToTxt(q, path, false, 0, false, qarnbase::clsCInts(), true);
       }},
      {"SqlMergeFromTxt",
       [&](const clsString& path) { return client.SqlMergeFromTxt(q, path, false, true, false, false); }},
      {"SheetImportXML", [&](const clsString& path) { return client.SheetImportXML(path); }},
  };
  // The refusal of one request; "answered" when it was not refused.
  const auto refusal = [](const Operation& operation, const std::string& path) -> std::string {
    try {
      operation(C(path));
      return "answered";
    } catch (const clsRefusedRequest& refused) {
      return refused.Reason();
    }
  };
  const auto before = snapshot();
  const std::string logBefore = dir.Read("server.log");
  const ino_t logInode = inode("server.log");
  for (const auto& [operation, call] : operations)
    for (const Name& name : names)
      EXPECT_EQ(refusal(call, name.path), name.refusal) << operation << " " << name.path;
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(inode("server.log"), logInode);
  EXPECT_EQ(dir.Read("server.log").compare(0, logBefore.size(), logBefore), 0);
  EXPECT_FALSE(fs::exists(dir.Path("outside/dang.txt")));
  EXPECT_EQ(fs::read_symlink(dir.Path("exports/dang")), "../outside/dang.txt");
  // Plain files of the data folder: written, read back, replaced.
  EXPECT_EQ(refusal(operations[0].second, dir.Path("exports/whole.qrn")), "answered");
  EXPECT_TRUE(
      client.SqlSaveToTxt(q, C(dir.Path("exports/rows.txt")), false, 0, false, qarnbase::clsCInts(), true));
  EXPECT_NE(dir.Read("exports/rows.txt").find("\"id\""), std::string::npos);
  EXPECT_TRUE(client.SqlMergeFromTxt(q, C(dir.Path("exports/rows.txt")), false, true, false, false));
  EXPECT_TRUE(client.SqlSaveToTxt(q, C(dir.Path("exports/sub/../rows.txt")), false, 0, false,
                                  qarnbase::clsCInts(), false));
  EXPECT_EQ(dir.Read("exports/rows.txt").find("\"id\""), std::string::npos);
  // Only what was asked for is left in the data folder.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.Path("exports")))
    if (!entry.is_symlink() && entry.path().filename().string().rfind("hard", 0) != 0)
      left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"rows.txt", "whole.qrn"}));
  // A host that names the server's own folder as the data folder after the
  // start: every file in it is refused, its own and any other.
  server.SetDataFolder(vcl::AnsiString(dir.Path("").c_str()));
  for (const auto& [operation, call] : operations)
    for (const char* name : {"data.qrn", "vornel.ini", "new.txt"})
      EXPECT_EQ(refusal(call, dir.Path(name)), kOwn) << operation << " " << name;
  EXPECT_EQ(snapshot().size(), before.size() + 2);
  EXPECT_TRUE(server.Stop()) << server.LastFailure();
}

// Two servers on one archive would each save over the other's rows: the
// second is refused and says who holds it; once the first stops, it starts.
TEST_F(Vornel, ASecondServerOnOneArchiveIsRefused) {
  Settings(Standard());
  server.SetIniSection("main");
  server.Start();
  server.SetConnected(true);
  ASSERT_TRUE(server.GetOrvanteArchive()->Connected());
  TOrvoVornel second(nullptr);
  second.SetIniFile(dir.Path("vornel.ini"));
  second.SetIniSection("main");
  second.Start();
  EXPECT_FALSE(second.GetOrvanteArchive()->Connected());
  EXPECT_NE(second.LastFailure().find("data.qrn is open in this program (process "), std::string::npos)
      << second.LastFailure();
  EXPECT_TRUE(server.Stop());
  second.Start();
  EXPECT_TRUE(second.GetOrvanteArchive()->Connected()) << second.LastFailure();
  EXPECT_TRUE(second.Stop());
}

// A swap copy that cannot be written leaves the archive open, with the
// clients served and the failure logged.
TEST_F(Vornel, AFailedSwapCopyKeepsTheArchiveOpen) {
  std::string text = Standard() + "SwapTimer=1\n";
  text.replace(text.find(dir.Path("swap.qrn")), dir.Path("swap.qrn").size(), dir.Path("gone/swap.qrn"));
  Settings(text);
  server.SetIniSection("main");
  server.Start();
  server.SetConnected(true);
  std::filesystem::remove(dir.Path("data.qrn"));
  server.Tick();
  EXPECT_TRUE(server.GetOrvanteArchive()->Connected());
  EXPECT_NE(server.LastFailure().find("gone/swap.qrn: No such file or directory"), std::string::npos)
      << server.LastFailure();
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(lines.back().rfind("#error\tthe swap copy ", 0), 0u) << lines.back();
  // Stopping cannot save to a file that is not there, and says so.
  EXPECT_FALSE(server.Stop());
  EXPECT_TRUE(server.GetOrvanteArchive()->Connected());
}

// The server's writes through links its settings name (the archive, the
// backup): the link stays a link, the file it leads to is replaced, with
// its copies beside it, and the file has one owner. Links to a file and
// dangling, direct and chained, into a folder whose name a library path
// can hold and one it cannot.
TEST_F(Vornel, ItsArchiveAndBackupThroughALinkReplaceTheFilesTheLinksName) {
  namespace fs = std::filesystem;
  const std::string made = dir.Read("data.qrn");
  int cases = 0;
  for (const std::string folder : {"real", "\xe6\x97\xa5\xe6\x9c\xac"})
    for (const bool chained : {false, true})
      for (const bool present : {true, false}) {
        SCOPED_TRACE(folder + (chained ? " chained" : " direct") + (present ? " to a file" : " dangling"));
        const std::string top = "case-" + std::to_string(++cases) + "/";
        fs::create_directories(dir.Path(top + folder));
        fs::create_directories(dir.Path(top + "lnk"));
        for (const std::string name : {"data.qrn", "backup.qrn"}) {
          const std::string real = folder + "/" + name;
          if (present) dir.Write(top + real, made);
          if (chained) {
            fs::create_symlink("hop-" + name, dir.Path(top + "lnk/" + name));
            fs::create_symlink("../" + real, dir.Path(top + "lnk/hop-" + name));
          } else {
            fs::create_symlink("../" + real, dir.Path(top + "lnk/" + name));
          }
        }
        // A second way to each file, by a name a library path can hold
        // whatever the folder's name.
        const std::string realData = dir.Path(top + "other-data.qrn");
        const std::string realBackup = dir.Path(top + "other-backup.qrn");
        fs::create_symlink(dir.Path(top + folder + "/data.qrn"), realData);
        fs::create_symlink(dir.Path(top + folder + "/backup.qrn"), realBackup);
        TOrvoVornel running(nullptr);
        {
          const std::string path = dir.Path(top + "vornel.ini");
          std::ofstream(path, std::ios::binary)
              << ":main\nIP=127.0.0.1\nPort=0\nArchive=" << dir.Path(top + "lnk/data.qrn")
              << "\nCode=7958\nBackupFile=" << dir.Path(top + "lnk/backup.qrn")
              << "\nSwapFile=" << dir.Path(top + "swap.qrn") << "\nLogFile=" << dir.Path(top + "server.log")
              << "\n";
          ::chmod(path.c_str(), 0600);
          running.SetIniFile(path);
          running.SetIniSection("main");
        }
        running.Start();
        TOrvanteArchive& archive = *running.GetOrvanteArchive();
        ASSERT_TRUE(archive.Connected()) << running.LastFailure();
        running.SetConnected(true);
        if (!present) archive.CreateTable(orvante::clsTableInfo(/*owner=*/nullptr, "T", "id", "L"));
        ASSERT_EQ(archive.SqlExecute("insert into T (id) values (42)"), 1);
        // The file the links lead to is owned: another way to it is refused.
        {
          orvante::clsArchivio second;
          orvante::clsArchivio::clsLoadArchive options;
          options.Key = 7958;
          ASSERT_EQ(second.LoadArchive(C(realData), &options), 1);
          EXPECT_FALSE(S(second.GetHeldBy()).empty()) << "two owners";
        }
        EXPECT_TRUE(running.Backup()) << running.LastFailure();
        EXPECT_TRUE(running.Stop()) << running.LastFailure();
        running.SetConnected(false);
        for (const std::string name : {"data.qrn", "backup.qrn"}) {
          EXPECT_TRUE(fs::is_symlink(dir.Path(top + "lnk/" + name))) << name;
          EXPECT_TRUE(!chained || fs::is_symlink(dir.Path(top + "lnk/hop-" + name))) << name;
        }
        for (const std::string& real : {realData, realBackup}) {
          orvante::clsArchivio reread;
          orvante::clsArchivio::clsLoadArchive options;
          options.Key = 7958;
          options.ReadOnly = true;
          ASSERT_EQ(reread.LoadArchive(C(real), &options), 1) << real;
          ASSERT_NE(reread.FindRowSet("T"), nullptr) << real;
          EXPECT_EQ(reread.FindRowSet("T")->GetRowCount(), 1) << real;
        }
        // The backup's previous file is kept beside it, not beside the link.
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(dir.Path(top + folder)))
          copies += entry.path().filename().string().rfind("backup.~", 0) == 0;
        EXPECT_EQ(copies, present ? 1 : 0) << "the previous backup's copy, beside it";
        for (const auto& entry : fs::directory_iterator(dir.Path(top + "lnk")))
          EXPECT_TRUE(entry.is_symlink()) << entry.path() << ": only the links";
      }
}

// A stop whose save fails and is tried again: each failed attempt is logged
// once with its reason, then the outcome (a save that worked at the second
// attempt left no trace before).
TEST_F(Vornel, AStopsSaveRetriedLogsEachFailedAttemptAndTheOutcome) {
  Settings(Standard());
  server.SetIniSection("main");
  server.Start();
  static int failures = 0;
  static qarntext::clsFileCalls fullDisk = qarntext::SystemFileCalls();
  fullDisk.MakeTemporary = [](char* name, int flags) {
    if (failures-- > 0) {
      errno = ENOSPC;
      return -1;
    }
    return qarntext::SystemFileCalls().MakeTemporary(name, flags);
  };
  const std::string save = "save\t->\t" + dir.Path("data.qrn");
  const std::string attempt = "#save\tattempt ";
  const std::string full = std::strerror(ENOSPC);
  // The lines the stop's save logs: each failed attempt (its number and
  // whether it names the reason), then the outcome.
  struct Case {
    int failures;
    bool saved;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{0, true, {}}, Case{1, true, {"1 of 3 failed", "save\tdone at attempt 2"}},
                        Case{2, true, {"1 of 3 failed", "2 of 3 failed", "save\tdone at attempt 3"}},
                        Case{3, false, {"1 of 3 failed", "2 of 3 failed", "3 of 3 failed", "#error"}}}) {
    SCOPED_TRACE(std::to_string(c.failures) + " failed attempts");
    // A stop that saved closed the archive: it is opened again.
    if (!server.GetOrvanteArchive()->Connected()) server.GetOrvanteArchive()->SetConnected(true);
    server.SetConnected(true);
    ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute("insert into T (id) values (42)"), 1);
    const size_t before = LogLines().size();
    failures = c.failures;
    const qarntext::clsFileCalls* previous = qarntext::SetFileCalls(&fullDisk);
    EXPECT_EQ(server.Stop(), c.saved) << server.LastFailure();
    qarntext::SetFileCalls(previous);
    failures = 0;
    const std::vector<std::string> all = LogLines();
    std::vector<std::string> said;
    bool afterSave = false;
    for (size_t i = before; i < all.size(); ++i) {
      if (all[i] == save) {
        afterSave = true;
        continue;
      }
      if (!afterSave) continue;
      if (all[i].rfind(attempt, 0) == 0) {
        EXPECT_NE(all[i].find(full), std::string::npos) << "the reason is said: " << all[i];
        said.push_back(all[i].substr(attempt.size(), all[i].find(':') - attempt.size()));
      } else if (all[i].rfind("#error", 0) == 0) {
        said.push_back("#error");
        break;
      } else {
        said.push_back(all[i]);
      }
    }
    EXPECT_TRUE(afterSave);
    EXPECT_EQ(said, c.lines);
  }
}

// A stop whose save fails (another file was put in the archive's place)
// never ends with the acknowledged writes only in memory: they go beside the
// archive under a name that says so; when even that cannot be written, the
// server serves on until a stop can write them.
TEST_F(Vornel, AStopThatCannotSaveKeepsWhatItHeldBesideTheArchive) {
  Settings(Standard());
  server.SetIniSection("main");
  server.Start();
  server.SetConnected(true);
  ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute("insert into T (id) values (42)"), 1);
  const std::string other = dir.Read("data.qrn");
  std::filesystem::remove(dir.Path("data.qrn"));
  dir.Write("data.qrn", other);
  const auto rowsIn = [&](const std::string& name) {
    orvante::clsArchivio reader;
    orvante::clsArchivio::clsLoadArchive options;
    options.Key = 7958;
    options.ReadOnly = true;
    if (reader.LoadArchive(C(dir.Path(name)), &options) != 1) return -1;
    return reader.FindRowSet("T") ? reader.FindRowSet("T")->GetRowCount() : -1;
  };
  {
    // Nothing can be written anywhere: the server goes on serving.
    static qarntext::clsFileCalls noFiles = qarntext::SystemFileCalls();
    noFiles.MakeTemporary = [](char*, int) {
      errno = ENOSPC;
      return -1;
    };
    const qarntext::clsFileCalls* before = qarntext::SetFileCalls(&noFiles);
    EXPECT_FALSE(server.Stop());
    qarntext::SetFileCalls(before);
    EXPECT_EQ(server.KeptAs(), "");
    EXPECT_TRUE(server.Connected());
    EXPECT_NE(server.LastFailure().find("it goes on serving"), std::string::npos) << server.LastFailure();
    TQarnTcpClient tcp(nullptr);
    TOrvanteClient client(nullptr);
    server.GetOrvanteArchive()->SetAllowLoginWithoutUsers(true);
    EXPECT_TRUE(
        client.ImpostaClient(&tcp, C("127.0.0.1:" + std::to_string(server.ListeningPort())), "u", "p"));
  }
  EXPECT_FALSE(server.Stop());
  EXPECT_EQ(server.KeptAs(), dir.Path("data (not saved).qrn"));
  EXPECT_EQ(rowsIn("data (not saved).qrn"), 1);
  EXPECT_EQ(dir.Read("data.qrn"), other) << "the file another program put there stays";
  EXPECT_NE(server.LastFailure().find("what the server held is in " + dir.Path("data (not saved).qrn")),
            std::string::npos)
      << server.LastFailure();
  // Served again and stopped again, still unable to save: the second copy
  // takes a name of its own, and the first keeps what it held.
  server.SetConnected(true);
  ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute("insert into T (id) values (43)"), 1);
  EXPECT_FALSE(server.Stop());
  EXPECT_EQ(server.KeptAs(), dir.Path("data (not saved 2).qrn"));
  EXPECT_EQ(rowsIn("data (not saved 2).qrn"), 2);
  EXPECT_EQ(rowsIn("data (not saved).qrn"), 1);
}

// A start that finds its archive missing while what its saves left is
// beside it (the ledger, a copy, a temporary that reads back whole) makes
// no empty archive over them: it refuses, names them and says how to put
// one back, and they stay. A temporary cut short is no archive: the start
// then makes a new one as for a missing file.
TEST_F(Vornel, AMissingArchiveWithItsCopiesBesideItIsNotMadeAnew) {
  namespace fs = std::filesystem;
  const std::string whole = dir.Read("data.qrn");
  const struct {
    const char* what;
    std::string name, bytes;
    bool refused;
  } cases[] = {
      {"a copy", "data.~3_1", whole, true},
      {"the ledger", "data.qrn.copies", "data.~3_1\n", true},
      {"a whole temporary", "data.qrn.~tmp-Ab12Cd", whole, true},
      {"a temporary cut short", "data.qrn.~tmp-Ab12Cd", whole.substr(0, whole.size() / 2), false},
  };
  Settings(Standard());
  fs::remove(dir.Path("data.qrn"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write(c.name, c.bytes);
    TOrvoVornel fresh(nullptr);
    fresh.SetIniFile(dir.Path("vornel.ini"));
    fresh.SetIniSection("main");
    fresh.Start();
    EXPECT_EQ(fresh.GetOrvanteArchive()->Connected(), !c.refused) << fresh.LastFailure();
    EXPECT_EQ(fs::exists(dir.Path("data.qrn")), !c.refused);
    EXPECT_EQ(dir.Read(c.name), c.bytes) << "what the saves left stays";
    if (c.refused) {
      EXPECT_NE(
          fresh.LastFailure().find("the archive " + dir.Path("data.qrn") +
                                   " is missing, but what its saves left is beside it: " + dir.Path(c.name) +
                                   "; no new archive was made over them. Put the copy to serve back"),
          std::string::npos)
          << fresh.LastFailure();
    }
    EXPECT_TRUE(fresh.Stop());
    fs::remove(dir.Path(c.name));
    fs::remove(dir.Path("data.qrn"));
  }
}

// A stop killed at any system call of its save, on a file system that
// makes no hard links, leaves the archive at its name, whole, holding what
// it held before the stop or what the stop saved; the server starts again
// on it. The kill is made through the file seam: from the Nth call of the
// stop on, no call changes the disk any more (the process is as good as
// dead: files are still closed and locks let go, as a dying process's
// are), for every N until a stop ends before its Nth call.
TEST_F(Vornel, AStopKilledAtAnyStepOfItsSaveLeavesTheArchiveAtItsName) {
  Settings(Standard());
  static int killAt = 0;
  static int calls = 0;
  // Whether the call, numbered in turn, is made: none from killAt on.
  static const auto alive = [] { return ++calls < killAt; };
  static const auto dead = []() {
    errno = EIO;
    return -1;
  };
  static qarntext::clsFileCalls seam = qarntext::SystemFileCalls();
  seam.MakeTemporary = [](char* pattern, int flags) {
    return alive() ? qarntext::SystemFileCalls().MakeTemporary(pattern, flags) : dead();
  };
  seam.Open = [](const char* path, int flags) {
    // An open that makes or cuts no file changes nothing on the disk.
    return alive() || (flags & (O_CREAT | O_TRUNC)) == 0 ? qarntext::SystemFileCalls().Open(path, flags)
                                                         : dead();
  };
  seam.Write = [](int fd, const void* data, size_t size) -> ssize_t {
    return alive() ? qarntext::SystemFileCalls().Write(fd, data, size) : dead();
  };
  seam.Chmod = [](int fd, unsigned mode) {
    return alive() ? qarntext::SystemFileCalls().Chmod(fd, mode) : dead();
  };
  seam.Sync = [](int fd) { return alive() ? qarntext::SystemFileCalls().Sync(fd) : dead(); };
  seam.Close = [](int fd) {
    alive();
    return qarntext::SystemFileCalls().Close(fd);
  };
  seam.Rename = [](const char* from, const char* to) {
    return alive() ? qarntext::SystemFileCalls().Rename(from, to) : dead();
  };
  seam.Unlink = [](const char* path) { return alive() ? qarntext::SystemFileCalls().Unlink(path) : dead(); };
  seam.Lock = [](int fd, int operation) {
    alive();
    return qarntext::SystemFileCalls().Lock(fd, operation);
  };
  // No hard links on this file system.
  seam.Link = [](const char*, const char*) {
    alive();
    errno = EPERM;
    return -1;
  };
  const auto rows = [&]() {
    orvante::clsArchivio reader;
    orvante::clsArchivio::clsLoadArchive options;
    options.Key = 7958;
    options.ReadOnly = true;
    if (reader.LoadArchive(C(dir.Path("data.qrn")), &options) != 1 || reader.IsCorrupted()) return -1;
    return reader.FindRowSet("T") ? reader.FindRowSet("T")->GetRowCount() : -1;
  };
  // Each stop starts from the same folder, so that its Nth call is the
  // same step each time.
  const std::string pristine = dir.Read("data.qrn");
  bool finished = false;
  for (killAt = 1; killAt < 1000 && !finished; ++killAt) {
    SCOPED_TRACE("killed at call " + std::to_string(killAt));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Dir()))
      if (entry.path().filename() != "vornel.ini" && entry.path().filename() != "config")
        std::filesystem::remove_all(entry.path());
    dir.Write("data.qrn", pristine);
    const int before = rows();
    ASSERT_GE(before, 0);
    {
      // A change to save, then the stop, with every file call counted.
      TOrvoVornel running(nullptr);
      running.SetIniFile(dir.Path("vornel.ini"));
      running.SetIniSection("main");
      running.Start();
      running.SetConnected(true);
      ASSERT_EQ(running.GetOrvanteArchive()->SqlExecute("insert into T (id) values (1)"), 1);
      calls = 0;
      const qarntext::clsFileCalls* previous = qarntext::SetFileCalls(&seam);
      finished = running.Stop() && calls < killAt;
      running.SetConnected(false);
      // The process ends here, its files closed.
      qarntext::SetFileCalls(previous);
    }
    // The archive at its name, with the rows from before the stop or with
    // the one the stop saved.
    const int after = rows();
    EXPECT_TRUE(after == before || after == before + 1) << before << " rows before, " << after << " after";
  }
  EXPECT_TRUE(finished) << "the stop's save ends within 1000 calls";
  EXPECT_GT(killAt, 20) << "the save makes its calls through the seam";
  // A start finds the archive there and serves it, with what the stops
  // saved.
  TOrvoVornel again(nullptr);
  again.SetIniFile(dir.Path("vornel.ini"));
  again.SetIniSection("main");
  again.Start();
  EXPECT_TRUE(again.GetOrvanteArchive()->Connected()) << again.LastFailure();
  EXPECT_GT(rows(), 0);
}

// The archive's file is back on a full disk: copying the swap file over it
// fails each swap tick, said once with the reason; with room it is done.
TEST_F(Vornel, ASwapCopyBackOnAFullDiskSaysWhyOnce) {
  qarntext::test::SmallDisk disk(512);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  std::filesystem::copy_file(dir.Path("data.qrn"), disk.Path("data.qrn"));
  Settings(":main\nIP=127.0.0.1\nPort=0\nArchive=" + disk.Path("data.qrn") +
           "\nSwapTimer=1\nSwapFile=" + dir.Path("swap.qrn") + "\nLogFile=" + dir.Path("server.log") + "\n");
  server.SetIniSection("main");
  server.Start();
  server.SetConnected(true);
  ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute("insert into T (id) values (1)"), 1);
  std::filesystem::remove(disk.Path("data.qrn"));
  server.Tick();
  ASSERT_FALSE(server.GetOrvanteArchive()->Connected());
  disk.Dir().Write("data.qrn", "");
  disk.Fill();
  for (int i = 0; i < 3; ++i) server.Tick();
  EXPECT_FALSE(server.GetOrvanteArchive()->Connected());
  EXPECT_NE(server.LastFailure().find(disk.Path("data.qrn") + ": No space left on device"), std::string::npos)
      << server.LastFailure();
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& line) { return line.rfind("#error\tthe swap copy ", 0) == 0; }),
      1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "swap\t<---\t" + dir.Path("swap.qrn")), 1);
  disk.Free();
  server.Tick();
  EXPECT_TRUE(server.GetOrvanteArchive()->Connected());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("swap.qrn")));
  EXPECT_EQ(server.GetOrvanteArchive()->Engine()->FindRowSet("T")->GetRowCount(), 1);
  server.Stop();
}

// On a full disk (a small tmpfs of its own) the backup and the final save
// fail with the system's reason, and the archive's file stays as it was.
TEST_F(Vornel, AFullDiskFailsTheBackupAndTheFinalSaveWithTheReason) {
  qarntext::test::SmallDisk disk(512);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  std::filesystem::copy_file(dir.Path("data.qrn"), disk.Path("data.qrn"));
  Settings(":main\nIP=127.0.0.1\nPort=0\nArchive=" + disk.Path("data.qrn") + "\nBackupTimer=1\nBackupFile=" +
           disk.Path("backup.qrn") + "\nLogFile=" + dir.Path("server.log") + "\n");
  server.SetIniSection("main");
  server.Start();
  server.SetConnected(true);
  const std::string before = disk.Dir().Read("data.qrn");
  ASSERT_EQ(server.GetOrvanteArchive()->SqlExecute("insert into T (id) values (1)"), 1);
  disk.Fill();
  EXPECT_FALSE(server.Backup());
  EXPECT_EQ(server.LastFailure(), "the backup " + disk.Path("backup.qrn") + " could not be written: " +
                                      disk.Path("backup.qrn") + ": No space left on device");
  // Tried again at every tick, it is said once, not at every tick.
  for (int tick = 0; tick < 3; ++tick) server.Tick();
  std::vector<std::string> said = LogLines();
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& line) { return line.rfind("#error\tthe backup ", 0) == 0; }),
            1);
  EXPECT_EQ(std::count(said.begin(), said.end(), "backup\t--->\t" + disk.Path("backup.qrn")), 1);
  // Nothing can be written beside the archive either: the server serves on.
  EXPECT_FALSE(server.Stop());
  EXPECT_EQ(server.LastFailure().rfind("the archive " + disk.Path("data.qrn") + " could not be saved: " +
                                           disk.Path("data.qrn") + ": No space left on device; ",
                                       0),
            0u)
      << server.LastFailure();
  EXPECT_NE(server.LastFailure().find("it goes on serving"), std::string::npos) << server.LastFailure();
  EXPECT_TRUE(server.Connected());
  EXPECT_EQ(server.KeptAs(), "");
  EXPECT_EQ(before, disk.Dir().Read("data.qrn"));
  EXPECT_TRUE(server.GetOrvanteArchive()->Connected());
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(lines.back(), "#error\t" + server.LastFailure());
  // With room again the same archive saves, row and all.
  disk.Free();
  EXPECT_TRUE(server.Save());
  orvante::clsArchivio reread;
  orvante::clsArchivio::clsLoadArchive options;
  options.Key = 7958;
  ASSERT_EQ(1, reread.LoadArchive(C(disk.Path("data.qrn")), &options));
  EXPECT_EQ(1, reread.FindRowSet("T")->GetRowCount());
}

TEST_F(Vornel, SavedSettingsHoldTheKeyOnlyEncrypted) {
  std::string text = Standard();
  text.replace(text.find("Code=7958"), 9, "Code=424242");
  Settings(text);
  server.SetIniSection("main");
  ASSERT_TRUE(server.Init());
  ASSERT_TRUE(server.GetSetting());
  server.SaveSetting();
  const std::string store = win::TRegistry::StorePath(win::HKEY_CURRENT_USER);
  std::ifstream in(store, std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(stored.find("424242"), std::string::npos);
  win::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Qarn\\Vornel\\Server\\main", false));
  EXPECT_EQ(registry.ReadString("Port"), "0");
  EXPECT_EQ(UnprotectForUser(registry.ReadString("Code")), "424242");
  // A value changed in its first byte no longer opens. The byte is changed,
  // not set: a nonce is random, and one in 256 already starts with any value.
  std::string changed = registry.ReadString("Code");
  changed[0] = changed[0] == '0' ? '1' : '0';
  EXPECT_EQ(UnprotectForUser(changed), "");
}

}  // namespace
}  // namespace qsockets
