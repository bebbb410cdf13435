// TOrvanteArchive as a component: connection, notification, peers and
// logins, the TCP trace, and the operations that do more than forward.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/component/login_users.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"
#include "platform/vcl/controls.h"
#include "remote/qarn_tcp_client.h"
#include "remote/tests/loopback.h"

namespace {

using qarnbase::clsString;
using qarnbase::test::TempDir;

std::string S(const clsString& s) { return std::string(s.c_str(), s.Length()); }

// A control bound to the archive: records each notification it receives.
class Bound : public vcl::TWinControl {
 public:
  explicit Bound(const char* name) : vcl::TWinControl(nullptr) { SetName(name); }
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg != kNotifyMessage) return vcl::TWinControl::Dispatch(message);
    const auto* n = reinterpret_cast<const clsNotifyMessage*>(m->LParam);
    kinds.push_back(n->Kind);
    senders.push_back(n->Sender);
    if (OnNotify) OnNotify(*n);
  }
  std::vector<int> kinds;
  std::vector<vcl::TComponent*> senders;
  std::function<void(const clsNotifyMessage&)> OnNotify;
};

// An archive file in a private folder, a component on it and a bound control.
struct Component : testing::Test {
  Component() {
    archive.SetArchive(vcl::AnsiString(dir.LibPath("shop.qrn").c_str()));
    archive.SetBlobFolder(vcl::AnsiString(dir.LibPath("").c_str()));
    archive.Notifier()->AddClient(&control, 0xFFFF);
  }
  // A stored table T (id L, name T).
  void MakeTable() { ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT"))); }
  void Connect() {
    archive.SetConnected(true);
    ASSERT_TRUE(archive.Connected());
    control.kinds.clear();
    control.senders.clear();
  }
  TempDir dir;
  // Declared first so that it outlives the archive, which tells it when it goes.
  Bound control{"Grid"};
  TOrvanteArchive archive{nullptr};
};

TEST_F(Component, ConnectingNotifiesOnlyOnChange) {
  archive.SetConnected(false);
  EXPECT_TRUE(control.kinds.empty());
  archive.SetConnected(true);
  EXPECT_TRUE(archive.Connected());
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_CONNECTED}));
  EXPECT_EQ(control.senders.front(), &archive);
  archive.SetConnected(true);
  EXPECT_EQ(control.kinds.size(), 1u);
  // Already connected: no connection notice, but the reload ended every
  // query, which the bound controls hear.
  EXPECT_TRUE(archive.Reload(true));
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_CONNECTED, NM_RELOAD}));
  EXPECT_EQ(control.senders.back(), &archive);
  archive.SetConnected(false);
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_CONNECTED, NM_RELOAD, NM_DISCONNECTED}));
}

TEST_F(Component, FailedConnectionStaysDisconnectedAndSaysSo) {
  {
    std::ofstream junk(dir.Path("shop.qrn"));
    junk << "not an archive";
  }
  archive.SetConnected(true);
  EXPECT_FALSE(archive.Connected());
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_DISCONNECTED}));
  EXPECT_FALSE(archive.Reload(true));
  EXPECT_FALSE(archive.Connected());
}

TEST_F(Component, PropertiesReadNeutralWhileDisconnected) {
  EXPECT_EQ(archive.UserRelease(), -1);
  EXPECT_EQ(archive.OrvanteRelease(), -1);
  EXPECT_EQ(archive.IncrementalRelease(), 0);
  EXPECT_FALSE(archive.Modified());
  archive.SetModified(true);
  EXPECT_FALSE(archive.Modified());
  EXPECT_EQ(archive.Key(), 7958);
  Connect();
  EXPECT_EQ(archive.OrvanteRelease(), 37);
  archive.SetUserRelease(12);
  EXPECT_EQ(archive.UserRelease(), 12);
}

TEST_F(Component, ModifiedCanBeSetButNeverCleared) {
  Connect();
  ASSERT_TRUE(archive.Save(false));
  // A changes-only save goes to a file of its own, and clears the flag; over
  // the archive's own file it is refused, which leaves the flag.
  const std::string before = dir.Read("shop.qrn");
  archive.SetModified(true);
  EXPECT_FALSE(archive.Save(true));
  EXPECT_EQ(before, dir.Read("shop.qrn"));
  EXPECT_TRUE(archive.Modified());
  ASSERT_TRUE(archive.SaveAs(dir.LibPath("changes.qrn"), false, true));
  ASSERT_FALSE(archive.Modified());
  archive.SetModified(false);
  EXPECT_FALSE(archive.Modified());
  archive.SetModified(true);
  EXPECT_TRUE(archive.Modified());
  archive.SetModified(false);
  EXPECT_TRUE(archive.Modified());
}

TEST_F(Component, SetArchiveSavesWithAutoSaveThenDisconnectsWithoutOpening) {
  Connect();
  archive.SetAutoSave(true);
  archive.SetModified(true);
  std::string seen_path = "unset";
  control.OnNotify = [&](const clsNotifyMessage& m) {
    if (m.Kind == NM_DISCONNECTED) seen_path = archive.Archive().str();
  };
  archive.SetArchive(vcl::AnsiString(dir.LibPath("other.qrn").c_str()));
  EXPECT_FALSE(dir.Read("shop.qrn").empty());  // the old file was saved first
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_DISCONNECTED}));
  EXPECT_EQ(seen_path, "");
  EXPECT_EQ(archive.Archive().str(), S(dir.LibPath("other.qrn")));
  EXPECT_FALSE(archive.Connected());
  EXPECT_TRUE(dir.Read("other.qrn").empty());
}

TEST_F(Component, DestructionTellsBoundControlsAndSavesNothing) {
  Bound watcher("Watcher");
  {
    TOrvanteArchive doomed(nullptr);
    doomed.SetArchive(vcl::AnsiString(dir.LibPath("doomed.qrn").c_str()));
    doomed.SetConnected(true);
    doomed.SetAutoSave(true);
    doomed.SetModified(true);
    doomed.Notifier()->AddClient(&watcher, 0xFFFF);
  }
  EXPECT_EQ(watcher.kinds, (std::vector<int>{NM_SENDER_GONE}));
  EXPECT_TRUE(dir.Read("doomed.qrn").empty());
}

TEST_F(Component, NotifyMeReactsByKind) {
  vcl::TComponent other(nullptr);
  EXPECT_FALSE(archive.NotifyMe(nullptr));

  // Kind 2 connects; the message itself is not passed on.
  const clsNotifyMessage connect(&other, NM_CONNECTED, 0, 0);
  EXPECT_TRUE(archive.NotifyMe(&connect));
  EXPECT_TRUE(archive.Connected());
  EXPECT_EQ(control.senders, (std::vector<vcl::TComponent*>{&archive}));

  // Kind 4 on a connected archive reloads without a connection notice,
  // announces its own reload and passes the message on.
  ASSERT_TRUE(archive.Save(false));
  MakeTable();  // not saved: the reload drops it
  control.kinds.clear();
  control.senders.clear();
  const clsNotifyMessage reload(&other, NM_RELOAD, 0, 0);
  EXPECT_TRUE(archive.NotifyMe(&reload));
  EXPECT_EQ(archive.GetTableId("T"), 0);
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_RELOAD, NM_RELOAD}));
  EXPECT_EQ(control.senders, (std::vector<vcl::TComponent*>{&archive, &other}));

  // Kind 2048: the sender's subscription goes.
  const clsNotifyMessage unlink(&control, NM_UNLINK, 0, 0);
  EXPECT_TRUE(archive.NotifyMe(&unlink));
  control.kinds.clear();
  archive.SetConnected(false);
  EXPECT_TRUE(control.kinds.empty());
}

TEST_F(Component, AnUnlinkingComponentIsReachedThroughDispatch) {
  // A query holder subscribed to the archive and linked it: when the holder's
  // hub goes, the archive drops the holder's subscription.
  Connect();
  auto holder = std::make_unique<Bound>("Holder");
  archive.Notifier()->AddClient(holder.get(), 0xFFFF);
  {
    clsComponentNotify holders_hub(holder.get());
    holders_hub.Link("FOrvanteArchive", &archive);
  }
  holder.reset();
  archive.SetConnected(false);  // would reach the freed holder otherwise
  // The archive passes the unlink on to its own subscribers, as every kind
  // but 2.
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_UNLINK, NM_DISCONNECTED}));
}

TEST_F(Component, StructureAndDataChangesNotifyEvenWhenTheyFail) {
  archive.AddField("Nope", "F", 'T', "");
  EXPECT_TRUE(control.kinds.empty());  // not connected: nothing at all
  Connect();
  archive.AddField("Nope", "F", 'T', "");
  archive.RemoveField("Nope", "F");
  archive.RenameField("Nope", "F", "G");
  archive.MoveRow("Nope", 0, 1, "");
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_STRUCTURE_CHANGED, NM_STRUCTURE_CHANGED, NM_STRUCTURE_CHANGED,
                                             NM_DATA_CHANGED}));
}

TEST_F(Component, FormulasVariablesAndErrors) {
  Connect();
  EXPECT_EQ(S(archive.Compute("1+2")), "3");
  EXPECT_EQ(S(archive.Compute("1+")), "");
  clsString result;
  EXPECT_NE(archive.Solve("1+", result, false), 0);
  clsString message;
  EXPECT_NE(archive.GetError(message), 0);
  EXPECT_FALSE(message.Length() == 0);

  EXPECT_EQ(archive.AddVariable("x=5"), 1);
  EXPECT_EQ(archive.AddVariable2("y", "text"), 1);
  qarnbase::clsStrings list;
  list.AddValue("old", "1");
  // The session's built-in variables come too.
  const int count = archive.ListVariables(list);
  EXPECT_GE(count, 3);
  EXPECT_EQ(S(list.GetValue("old")), "1");
  EXPECT_EQ(S(list.GetValue("x")), "5");
  EXPECT_EQ(S(list.GetValue("y")), "text");

  // Disconnected: the count of what the list holds, nothing added.
  archive.SetConnected(false);
  EXPECT_EQ(archive.ListVariables(list), count);
  EXPECT_EQ(S(archive.QueryStr("select 1", "fallback", false)), "fallback");
  EXPECT_EQ(S(archive.UpdateSheetFormula("=A1+B2", "", 0, 0, 0, 0)), "=A1+B2");
}

TEST_F(Component, QueriesForwardToTheEngine) {
  Connect();
  MakeTable();
  EXPECT_EQ(archive.SqlExecute("insert into T (id,name) values (1,'anna')"), 1);
  const int q = archive.SqlQuery("select * from T", "");
  ASSERT_GE(q, 0);
  EXPECT_EQ(archive.SqlGetRowCount(q), 1);
  EXPECT_EQ(S(archive.SqlGetTextFieldByName(q, "name", -1)), "anna");
  EXPECT_EQ(archive.QueryInt("select id from T", -7, false), 1);
  // Records come over in the collection the remote protocol carries.
  TOrvanteArchive::clsStringsList records;
  EXPECT_EQ(archive.SqlGetRecords(q, "name", records), 1);
  ASSERT_EQ(records.Count(), 1);
  EXPECT_EQ(archive.SqlGetMaxColumnWidth(q, 1), 4);
  // A bad index gets the engine's neutral answer.
  EXPECT_EQ(archive.SqlGetMaxColumnWidth(q + 100, 1), 0);
  EXPECT_EQ(archive.SqlFilterRows(q, "0"), 0);
  EXPECT_EQ(archive.SqlClose(q), 1);
  EXPECT_EQ(archive.SqlClose(q), 0);
}

TEST_F(Component, TableOperationsAndMailForward) {
  Connect();
  MakeTable();
  EXPECT_EQ(archive.AddRecord("T", "id,name", "1,'anna'"), 1);
  EXPECT_GE(archive.AddField("T", "age", 'L', ""), 0);
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_STRUCTURE_CHANGED}));
  orvante::clsTableInfo info;
  ASSERT_TRUE(archive.GetTableInfo("T", info));
  EXPECT_EQ(S(info.GetFields()), "id,name,age");
  qarnbase::clsStrings names;
  EXPECT_GT(archive.ListTables(names, -1, false, false), 0);
  EXPECT_GE(names.FindIndex(qarnbase::clsVariantString(clsString("T"))), 0);
  EXPECT_GT(archive.StoreMail("a@b", "", "", "subject", "body", "", "", orvante::mtNone, 0), 0);
  EXPECT_EQ(archive.ImportArchive(nullptr, qarnbase::clsCStrings()), 0);
}

TEST_F(Component, BlobsRoundTrip) {
  Connect();
  clsString data;
  data.SetBytes("bytes\0of a blob", 15);
  const int id = archive.SetBlob(0, data, "note.bin", 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(S(archive.GetBlob(id)), S(data));
  EXPECT_EQ(S(archive.GetBlob(id + 100)), "");
  EXPECT_EQ(archive.DeleteBlob(id), 1);
}

TEST_F(Component, MergeArchiveRefusesTheVirtualForm) {
  try {
    archive.MergeArchive("x", "", /*isVirtual=*/true);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "TOrvanteArchive::MergeArchive called with bVirtual=true!");
  }
}

// CreateTablesFromStrings works through CreateTables, so a subclass that
// replaces CreateTables (the remote client) is used.
TEST(ComponentList, CreateTablesFromStringsGoesThroughTheOperationList) {
  struct Recording : TOrvanteArchive {
    Recording() : TOrvanteArchive(nullptr) {}
    bool CreateTables(const clsStrings& definitions) override {
      for (int i = 0; i < definitions.Count(); ++i) seen.push_back(S(definitions.GetString(i)));
      return false;
    }
    std::vector<std::string> seen;
  } archive;
  const char* definitions[] = {"A", "B", "C"};
  EXPECT_FALSE(archive.CreateTablesFromStrings(definitions, 2));
  EXPECT_EQ(archive.seen, (std::vector<std::string>{"A", "B"}));
}

// ----- Logins and the TCP trace -----

// The component with its TCP trace connected to a loopback listener.
struct Traced : Component {
  Traced() {
    client.SetHost("127.0.0.1");
    client.SetPort(listener.Port());
    client.SetConnected(true);
    far = listener.Accept();
    archive.SetTcpLog(&client);
  }
  ~Traced() override { ::close(far); }
  // Everything the trace received so far.
  std::string Trace() {
    std::string out;
    char buffer[4096];
    pollfd p{far, POLLIN, 0};
    while (::poll(&p, 1, 100) > 0) {
      const ssize_t got = ::recv(far, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      out.append(buffer, static_cast<size_t>(got));
    }
    return out;
  }
  qsockets::test::Listener listener;
  qsockets::TQarnTcpClient client{nullptr};
  int far = -1;
};

TEST_F(Traced, ArchiveWithoutUsersRefusesLogins) {
  Connect();
  const int sessions = archive.Engine()->GetUserCount();
  EXPECT_EQ(archive.Login("10.0.0.7:5000", "anyone", "anything"), -1);
  EXPECT_EQ(Trace(), "can't login 10.0.0.7:5000");
  EXPECT_EQ(archive.UserId(), 0);
  EXPECT_EQ(archive.GetPeerUserID("10.0.0.7:5000"), -1);
  EXPECT_EQ(archive.Engine()->GetUserCount(), sessions);

  archive.SetAllowLoginWithoutUsers(true);
  const int id = archive.Login("10.0.0.7:5000", "anyone", "anything");
  EXPECT_GE(id, 0);
  EXPECT_EQ(Trace(), "login 10.0.0.7:5000");
}

TEST_F(Traced, LoginChecksStoredHashes) {
  Connect();
  ASSERT_TRUE(archive.SetLoginPassword("anna", "s3cret"));
  const int sessions = archive.Engine()->GetUserCount();
  EXPECT_EQ(archive.Login("peer1", "anna", "wrong"), -1);
  EXPECT_EQ(archive.Login("peer1", "bruno", "s3cret"), -1);
  EXPECT_EQ(archive.Login("peer1", "anna", ""), -1);
  EXPECT_EQ(archive.Engine()->GetUserCount(), sessions);
  EXPECT_EQ(archive.GetPeerUserID("peer1"), -1);

  const int id = archive.Login("peer1", "ANNA", "s3cret");
  ASSERT_GE(id, 0);
  EXPECT_EQ(archive.UserId(), id);
  EXPECT_EQ(archive.Engine()->GetCurrentUser(), archive.Engine()->GetUser(id));
  EXPECT_TRUE(archive.IsLogged("peer1", id));
  EXPECT_FALSE(archive.IsLogged("peer2", id));
  EXPECT_FALSE(archive.IsLogged("peer1", -1));
  const std::string trace = Trace();
  EXPECT_EQ(trace, "can't login peer1can't login peer1can't login peer1login peer1");

  // The archive keeps a hash, never the password, and keeps it over a save.
  const orvante::clsRowSet* users = archive.Engine()->GetBaseUser()->FindRowSet(orvante::kLoginUsersTable);
  ASSERT_NE(users, nullptr);
  const std::string hash = S(users->GetTextField("Hash", 0));
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  ASSERT_TRUE(archive.Save(false));
  EXPECT_EQ(dir.Read("shop.qrn").find("s3cret"), std::string::npos);
  archive.SetConnected(false);
  archive.SetConnected(true);
  EXPECT_GE(archive.Login("peer2", "anna", "s3cret"), 0);
  EXPECT_TRUE(archive.RemoveLoginUser("anna"));
  EXPECT_EQ(archive.Login("peer3", "anna", "s3cret"), -1);
}

// New hashes cost at least what the usual recommendations for stored
// passwords ask (Argon2id, 19 MiB, two passes); a hash stored with another
// cost (the 64 MiB of earlier archives) verifies with its own parameters;
// one that would take more memory than any archive's hashes were made with
// is refused rather than let size the checking server's memory.
TEST_F(Component, StoredHashesVerifyWithTheirOwnCost) {
  Connect();
  ASSERT_TRUE(archive.SetLoginPassword("anna", "s3cret"));
  orvante::clsRowSet* users = archive.Engine()->GetBaseUser()->FindRowSet(orvante::kLoginUsersTable);
  ASSERT_NE(users, nullptr);
  const std::string made = S(users->GetTextField("Hash", 0));
  EXPECT_GE(orvante::LoginHashMemory(made), 19LL << 20) << made;
  const size_t passes = made.find(",t=");
  ASSERT_NE(passes, std::string::npos) << made;
  EXPECT_GE(std::stoi(made.substr(passes + 3)), 2) << made;

  struct Stored {
    unsigned long long passes;
    size_t memory;
    bool logsIn;
  };
  for (const Stored& stored :
       {Stored{2, 64u << 20, true}, Stored{3, 8u << 20, true}, Stored{1, 128u << 20, false}}) {
    char hash[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(hash, "s3cret", 6, stored.passes, stored.memory), 0);
    EXPECT_EQ(orvante::LoginHashMemory(hash), static_cast<long long>(stored.memory));
    users->SetTextField("Hash", hash, 0);
    EXPECT_EQ(archive.Login("peer", "anna", "s3cret") >= 0, stored.logsIn) << hash;
    EXPECT_EQ(archive.Login("peer", "anna", "wrong"), -1) << hash;
  }
  for (const char* damaged : {"", "$argon2id$v=19$m=,t=2,p=1$c2FsdA$aGFzaA", "plain text"})
    EXPECT_EQ(orvante::LoginHashMemory(damaged), -1) << damaged;
}

// One piece of hashing work a login asked for: a check or a new hash, and
// its cost.
struct HashWork {
  orvante::LoginHashWork work;
  long long mib, passes;
  bool operator==(const HashWork&) const = default;
};
std::ostream& operator<<(std::ostream& out, const HashWork& w) {
  return out << (w.work == orvante::LoginHashWork::kCheck ? "check " : "make ") << w.mib
             << " MiB t=" << w.passes;
}

// Every login costs one check of the shipped hash's cost, whoever logs in:
// a known user, a wrong password and an unknown name (checked against the
// decoy) alike, so that neither the time nor the memory of a login tells
// which names exist. A user whose hash an earlier archive stored with
// other costs pays them until its first good login, which hashes the
// password anew and stores it (a wrong one cannot); the archive keeps it.
// (A suite of its own, so a process of its own: it makes the decoy, which
// OpeningAnArchiveWithUsersPreparesTheDecoyHash must find unmade.)
using LoginCost = Component;
TEST_F(LoginCost, EveryLoginCostsOneCheckOfTheShippedHash) {
  Connect();
  orvante::PrepareLoginDecoy();
  ASSERT_TRUE(archive.SetLoginPassword("anna", "s3cret"));
  ASSERT_TRUE(archive.SetLoginPassword("bruno", "placeholder"));
  orvante::clsRowSet* users = archive.Engine()->GetBaseUser()->FindRowSet(orvante::kLoginUsersTable);
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(S(users->GetTextField("Name", 1)), "bruno");
  char earlierHash[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(earlierHash, "b4sso", 5, 2, 64u << 20), 0);
  users->SetTextField("Hash", earlierHash, 1);

  std::vector<HashWork> seen;
  orvante::SetLoginHashObserver([&](orvante::LoginHashWork work, const std::string& hash) {
    seen.push_back({work, orvante::LoginHashMemory(hash) >> 20, orvante::LoginHashPasses(hash)});
  });
  const HashWork shipped{orvante::LoginHashWork::kCheck, 19, 2},
      earlier{orvante::LoginHashWork::kCheck, 64, 2}, made{orvante::LoginHashWork::kMake, 19, 2};
  struct Case {
    const char* user;
    const char* password;
    bool logsIn;
    std::vector<HashWork> work;
  };
  for (const Case& c :
       {Case{"bruno", "wrong", false, {earlier}}, Case{"bruno", "b4sso", true, {earlier, made}},
        Case{"bruno", "b4sso", true, {shipped}}, Case{"BRUNO", "wrong", false, {shipped}},
        Case{"anna", "s3cret", true, {shipped}}, Case{"anna", "wrong", false, {shipped}},
        Case{"carla", "s3cret", false, {shipped}}}) {
    seen.clear();
    EXPECT_EQ(archive.Login("peer", c.user, c.password) >= 0, c.logsIn) << c.user << " " << c.password;
    EXPECT_EQ(seen, c.work) << c.user << " " << c.password;
  }
  orvante::SetLoginHashObserver(nullptr);

  ASSERT_TRUE(archive.Save(false));
  archive.SetConnected(false);
  archive.SetConnected(true);
  users = archive.Engine()->GetBaseUser()->FindRowSet(orvante::kLoginUsersTable);
  ASSERT_NE(users, nullptr);
  EXPECT_TRUE(orvante::LoginHashCurrent(S(users->GetTextField("Hash", 1))));
  EXPECT_GE(archive.Login("peer", "bruno", "b4sso"), 0);
}

// Two logins of a user whose hash an earlier archive made, checked at
// once: the first stores the password hashed anew, and the second's check,
// made against the hash it replaced, still lets it in, once, with nothing
// stored again. A password set since a check refuses it all the same.
TEST_F(LoginCost, ALoginCheckedBeforeTheHashWasMadeAnewStillHolds) {
  Connect();
  ASSERT_TRUE(archive.SetLoginPassword("bruno", "placeholder"));
  orvante::clsRowSet* users = archive.Engine()->GetBaseUser()->FindRowSet(orvante::kLoginUsersTable);
  ASSERT_NE(users, nullptr);
  char earlierHash[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str(earlierHash, "b4sso", 5, 2, 8u << 20), 0);
  users->SetTextField("Hash", earlierHash, 0);
  auto checked = [&](const char* password) {
    TOrvanteArchive::clsLoginCheck check = archive.PrepareLogin("bruno");
    TOrvanteArchive::RunLoginCheck(check, password);
    return check;
  };
  const TOrvanteArchive::clsLoginCheck first = checked("b4sso"), second = checked("b4sso");
  ASSERT_GE(archive.FinishLogin("p1", "bruno", first), 0);
  const std::string made = S(users->GetTextField("Hash", 0));
  EXPECT_TRUE(orvante::LoginHashCurrent(made));
  EXPECT_TRUE(archive.LoginCheckCurrent("bruno", second));
  EXPECT_GE(archive.FinishLogin("p2", "bruno", second), 0);
  EXPECT_EQ(S(users->GetTextField("Hash", 0)), made);

  users->SetTextField("Hash", earlierHash, 0);
  const TOrvanteArchive::clsLoginCheck third = checked("b4sso");
  ASSERT_TRUE(archive.SetLoginPassword("bruno", "n3w"));
  EXPECT_FALSE(archive.LoginCheckCurrent("bruno", third));
  EXPECT_EQ(archive.FinishLogin("p3", "bruno", third), -1);
}

// The hash an unknown user is checked against is made when an archive with
// users opens in a process that takes logins, so the first login of an
// unknown name costs what later ones do; a process that takes none (a
// program that only edits the archive) never makes it. (Each test runs in
// a process of its own, where nothing made it yet.)
TEST_F(Component, OpeningAnArchiveWithUsersPreparesTheDecoyHash) {
  Connect();
  orvante::clsArchivio& engine = *archive.Engine();
  engine.CreateTable(orvante::clsTableInfo(/*owner=*/nullptr, orvante::kLoginUsersTable, "Name,Hash", "TT"));
  orvante::clsRowSet* users = engine.GetBaseUser()->FindRowSet(orvante::kLoginUsersTable);
  ASSERT_NE(users, nullptr);
  users->SetTextField("Name", "anna", users->NewDataRow());
  ASSERT_TRUE(archive.Save(false));
  ASSERT_FALSE(orvante::LoginDecoyReady());
  archive.SetConnected(false);
  archive.SetConnected(true);
  EXPECT_TRUE(archive.SetLoginPassword("bruno", "s3cret"));
  EXPECT_FALSE(orvante::LoginDecoyReady());
  orvante::ExpectLogins(nullptr);
  archive.SetConnected(false);
  archive.SetConnected(true);
  EXPECT_TRUE(orvante::LoginDecoyReady());
}

// The login hashes and the ODBC passwords: an untrusted session (a remote
// one here) neither reads nor writes their tables through statements or
// formulas, while the login operations still reach the users.
TEST_F(Component, SecretTablesStayHiddenFromAnUntrustedSession) {
  Connect();
  ASSERT_TRUE(archive.SetLoginPassword("anna", "s3cret"));
  orvante::clsArchivio& engine = *archive.Engine();
  auto solve = [&](const char* formula) {
    return S(engine.SolveText(formula, /*substitute=*/false, /*newState=*/false));
  };
  ASSERT_TRUE(engine.SqlExecute("insert into ZSYSODBC(Name,Password) values('dsn','pw')", 0));
  const std::string hash = solve("FGET('select Hash from ZSYSUSERS')");
  ASSERT_EQ(hash.rfind("$argon2id$", 0), 0u);
  // Formulas that read the two tables, or tell what they hold: each gives
  // something to a trusted session, nothing to an untrusted one.
  const char* const formulas[] = {
      "FGET('select Password from ZSYSODBC')", "FSEARCH('value', 'Password', 'pw')",
      "FSEARCH('tables formula', 'Hash # \"argon\"')", "FRCOUNT('ZSYSUSERS', \"Name='anna'\")",
      "FGETX('ZSYSODBC', 'Password', 'Name=', 'dsn')"};
  for (const char* formula : formulas) EXPECT_NE(solve(formula), "") << formula;

  const int session = engine.Login();
  ASSERT_TRUE(engine.SetRemoteSession(session));
  ASSERT_TRUE(engine.SetUserId(session));
  for (const char* sql : {"select Hash from ZSYSUSERS", "select * from zsysusers", "select * from ZSYSODBC",
                          "select * from ZSYSOPTIONS left join ZSYSODBC on Name=Name",
                          "delete from ZSYSUSERS", "insert into ZSYSUSERS(Name,Hash) values('eve','x')",
                          "insert into ZSYSODBC(Name,Password) values('x','y')",
                          "update ZSYSODBC set Password='x'", "update ZSYSUSERS set Hash='x'"}) {
    const int q = engine.SqlQuery(sql, 0, clsString());
    EXPECT_LT(q, 0) << sql;
    if (q >= 0) engine.SqlClose(q);
  }
  EXPECT_EQ(solve("FGET('select Hash from ZSYSUSERS')"), "");
  for (const char* formula : formulas) EXPECT_EQ(solve(formula), "") << formula;
  EXPECT_GE(engine.SqlQuery("select * from ZSYSOPTIONS", 0, clsString()), 0);  // other system tables stay
  // Operations that name a table and never travel to a server (the remote
  // ones are driven through a real server in the server's tests).
  engine.SetLogFolder(dir.LibPath(""));
  qarnbase::clsCStrings entries;
  entries.AddCopy(clsString("ZSYSODBC,idODBC,"));
  EXPECT_EQ(archive.FindRowSet("zsysodbc"), nullptr);
  EXPECT_EQ(archive.AddRow("ZSYSUSERS", "x", 1), 0);
  EXPECT_EQ(archive.ImportArchive(&archive, entries), 0);
  EXPECT_EQ(S(engine.GetLogLines().GetValue(engine.GetLogLines().Count() - 1)),
            "TOrvanteArchive::ImportArchive: ZSYSODBC is not open to this session");

  // Nothing changed, and logging in still works.
  engine.SetUserId(0);
  EXPECT_EQ(solve("FGET('select Hash from ZSYSUSERS')"), hash);
  EXPECT_EQ(solve("FGET('select Password from ZSYSODBC')"), "pw");
  EXPECT_EQ(engine.SqlQuery("select * from ZSYSODBC", 0, clsString()) >= 0, true);
  EXPECT_NE(archive.FindRowSet("zsysodbc"), nullptr);
  EXPECT_TRUE(orvante::CheckLoginPassword(engine, "anna", "s3cret"));
}

TEST_F(Traced, RemovingPeers) {
  Connect();
  archive.SetAllowLoginWithoutUsers(true);
  const int first = archive.Login("p1", "", "");
  const int again = archive.Login("p1", "", "");
  const int other = archive.Login("p2", "", "");
  EXPECT_EQ(archive.GetPeerUserID("p1"), first);
  EXPECT_FALSE(archive.RemovePeerUser("never logged in"));
  // Every session the peer opened ends with it.
  EXPECT_TRUE(archive.RemovePeerUser("p1"));
  EXPECT_EQ(archive.Engine()->GetUser(first), nullptr);
  EXPECT_EQ(archive.Engine()->GetUser(again), nullptr);
  EXPECT_NE(archive.Engine()->GetUser(other), nullptr);
  EXPECT_EQ(archive.GetPeerUserID("p1"), -1);
  // "*" ends every session but the base one.
  EXPECT_TRUE(archive.RemovePeerUser("*"));
  EXPECT_EQ(archive.Engine()->GetUser(other), nullptr);
  EXPECT_NE(archive.Engine()->GetBaseUser(), nullptr);
  EXPECT_FALSE(archive.RemoveUser(-1));
}

TEST_F(Traced, TraceLines) {
  Connect();
  MakeTable();
  archive.SqlExecute("delete from T");
  EXPECT_EQ(Trace(), "delete from T");
  struct Case {
    std::function<void()> call;
    std::string line;
  };
  const Case cases[] = {
      {[&] { archive.SqlQuery("select * from T", ""); }, "select * from T"},
      {[&] { archive.QueryStr("select id from T", "", /*store=*/false); }, "select id from T"},
      {[&] {
         clsString r;
         archive.Solve("2*3", r, /*substitute=*/false);
       },
       "2*3"},
      {[&] { archive.AddFolder("Reports", -1, 1); }, "add folder Reports"},
      {[&] { archive.SetOption("COLOUR", "red", /*parserOnly=*/false); }, "set option COLOUR=red"},
      {[&] { archive.SetOption("DB_PASSWORD", "hunter2", /*parserOnly=*/false); },
       "set option DB_PASSWORD=***"},
      {[&] { archive.SplitColumn("T", "id", ';', /*allRows=*/true, qarnbase::clsCInts()); },
       "split column id by 59"},
      {[&] {
         archive.MergeColumn("T", "id", static_cast<char>(0xE9), /*allRows=*/true, qarnbase::clsCInts());
       },
       "merge column id by -23"},
      {[&] {
         archive.UpdateField("T", "id", "7", /*allRows=*/true, /*formula=*/false, /*rowNumber=*/false,
                             qarnbase::clsCInts());
       },
       "update field id=7"},
      {[&] { archive.SqlJoin("J", 0, "*", "a", "b", "T"); }, "SqlJoin J a T.b"},
      {[&] {
         qarnbase::clsStrings list;
         archive.ListVariables(list);
       },
       "list variables"},
      {[&] { archive.CopyToQrn(S(dir.LibPath("copy.qrn")).c_str(), /*changesOnly=*/false); },
       "copy to " + S(dir.LibPath("copy.qrn"))},
      {[&] { archive.Save(false); }, "savesave as " + S(dir.LibPath("shop.qrn"))},
      {[&] { archive.ExportArchive(S(dir.LibPath("part.qrn")).c_str(), "T"); }, "export"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(Trace(), c.line);
  }
  // Nothing is traced for a disconnected archive.
  archive.SetConnected(false);
  archive.SqlExecute("select 1");
  EXPECT_EQ(Trace(), "");
}

TEST_F(Traced, ClientThatIsNotConnectedReceivesNothing) {
  Connect();
  client.SetConnected(false);
  MakeTable();
  EXPECT_EQ(archive.SqlExecute("delete from T"), 1);
  EXPECT_EQ(archive.Login("p", "u", "pw"), -1);
  EXPECT_EQ(Trace(), "");
}

TEST(TraceAddress, OnlyLoopbackAddressesReceiveTheTrace) {
  struct Case {
    const char* address;
    bool local;
  };
  for (const Case& c : {Case{"127.0.0.1", true}, Case{"127.9.8.7", true}, Case{"10.0.0.1", false},
                        Case{"0.0.0.0", false}, Case{"128.0.0.1", false}, Case{"192.168.1.127", false}}) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, c.address, &a.sin_addr), 1);
    EXPECT_EQ(IsLocalLogAddress(a), c.local) << c.address;
  }
}

}  // namespace
