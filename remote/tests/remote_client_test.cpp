// The remote archive client: one body of behaviour run on a local archive
// and on a remote one gives the same transcript; then what only a client
// connected to a server does (connecting, refusals, failures, notifications,
// the stress test).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "platform/vcl/controls.h"
#include "QarnOrvante/archive/user.h"
#include "remote/tests/archive_fixture.h"
#include "remote/server_limits.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using qarnbase::clsCInts;
using qarnbase::clsCStrings;
using qarnbase::clsStrings;
using qarnbase::test::C;
using qarnbase::test::S;
using test::ArchiveFile;
using test::RemoteClient;
using test::ServedArchive;

// Writes the entries in list order as key=value; between brackets, so an empty list gives [] and a
// remote list with the same entries in another order gives a different transcript.
std::string Text(const clsStrings& list) {
  std::string out = "[";
  for (int i = 0; i < list.Count(); ++i) out += S(list.GetKeyText(i)) + "=" + S(list.GetString(i)) + ";";
  return out + "]";
}
// A null item is written as "-" and an empty string as nothing, so a remote list that turned one
// into the other would show.
std::string Text(const clsCStrings& list) {
  std::string out = "[";
  for (int i = 0; i < list.Count(); ++i) out += (list.GetItem(i) ? S(*list.GetItem(i)) : "-") + ";";
  return out + "]";
}
std::string Text(const clsCInts& list) {
  std::string out = "[";
  for (int i = 0; i < list.Count(); ++i) out += std::to_string(list.GetValue(i)) + ";";
  return out + "]";
}
// Of the display widths only their count goes into the text: two descriptions that differ just in
// a width's value read the same here.
std::string Text(const orvante::clsTableInfo& info) {
  return S(info.TableName) + "|" + S(info.GetFields()) + "|" + S(info.FieldTypes) + "|" + S(info.PrimaryKey) +
         "|" + std::to_string(info.AutoIncIndex) + "|" + std::to_string(info.DisplayWidths.Count());
}
// Results that are booleans come through here too and read as 1 or 0, which is why the transcripts
// are mostly runs of digits.
std::string N(long long v) { return std::to_string(v); }

// A list that already holds something: every operation that fills a list
// must give the same list remotely as locally.
clsStrings Filled() {
  // An operation that clears its list first loses this entry and one that appends keeps it. Text
  // shows which of the two happened.
  clsStrings list;
  list.AddValue("before", C("x"));
  return list;
}
clsCInts FilledInts() {
  clsCInts list;
  list.AddCopy(99);
  return list;
}

// The body takes the base type, so the same function runs on a local archive and on a client. It
// must put into its string whatever is to be compared, since nothing else leaves it.
struct Case {
  const char* name;
  std::function<std::string(TOrvanteArchive&)> run;
};

// The behaviour, in order: each case builds on the ones before it.
const std::vector<Case>& Behaviour() {
  // Built once and returned by reference. The functions capture nothing, so what one case leaves
  // to the next lives in the archive alone, and moving, adding or removing a case can change the
  // results of those after it.
  static const std::vector<Case> cases = {
      {"create and list tables",
       [](TOrvanteArchive& a) {
         // One type letter per field, in the same order. The cases below address the columns by
         // number from 0: id 0, name 1, price 2, when 3, amount 4, big 5.
         const orvante::clsTableInfo goods(/*owner=*/nullptr, "Goods", "id,name,price,when,amount,big",
                                           "LTFDCU", "id", "name", qarnbase::clsString(), 0,
                                           /*widths=*/nullptr, 0, 0, 0);
         clsStrings names = Filled();
         // The same table is created twice so that the answer to a name already taken is compared
         // as well as the success.
         const std::string created = N(a.CreateTable(goods)) + N(a.CreateTable(goods));
         const int count = a.ListTables(names, -1, /*skipCorrupted=*/false, /*subfolders=*/false);
         return created + " " + N(count) + " " +
                std::to_string(names.FindIndex(qarnbase::clsVariantString(C("Goods"))) >= 0) + " " +
                S(names.GetKeyText(0));
       }},
      {"insert and walk",
       [](TOrvanteArchive& a) {
         std::string out;
         // The results are not checked against fixed values anywhere in these cases. They only
         // have to be the same in both transcripts, which also holds for the statement below that
         // names a table that does not exist.
         out += N(a.SqlExecute("insert into Goods (name,price) values ('pear',2.5)"));
         out += N(a.SqlExecute("insert into Goods (name,price) values ('apple',1.25)"));
         out += N(a.AddRecord("Goods", "name,price", "'fig',7"));
         clsCStrings values;
         values.AddCopy(C("'kiwi',3"));
         out += N(a.AddRecords("Goods", "name,price", values));
         out += N(a.SqlExecute("select nonsense from nowhere"));
         // Only whether the query number is valid is written, not the number itself, so the two
         // archives need not number their queries alike.
         const int q = a.SqlQuery("select * from Goods order by name", "");
         out +=
             " q" + N(q >= 0) + " rows " + N(a.SqlGetRowCount(q)) + " cols " + N(a.SqlGetColCount(q)) + ":";
         for (a.SqlFirst(q); !a.SqlEof(q); a.SqlNext(q))
           out += S(a.SqlGetTextFieldByName(q, "name", -1)) + "/" + S(a.SqlGetTextFieldByColumn(q, 2, -1)) +
                  "/" + N(a.SqlGetIntFieldByName(q, "id", -1)) + "/" +
                  std::to_string(a.SqlGetDoubleFieldByColumn(q, 2, -1)) + ";";
         out += " bof " + N(a.SqlBof(q)) + " last " + N(a.SqlLast(q)) + " prev " + N(a.SqlPrevious(q));
         out += " cur " + N(a.SqlSetCurrentRow(q, 1)) + "/" + N(a.SqlGetCurrentRow(q));
         out += " row2 " + S(a.SqlGetTextFieldByColumnRow(q, 2, 1, -1)) + "/" +
                S(a.SqlGetTextFieldByNameRow(q, 3, "name", -1)) + "/" +
                N(a.SqlGetIntFieldByNameRow(q, 0, "id", -1));
         out += " close " + N(a.SqlClose(q)) + N(a.SqlClose(q));
         // The second arguments (-7, -1, "none") are values that the table does not hold, so a
         // fallback cannot pass for a result read from a row. The last query fails on purpose to
         // bring its fallback out.
         out +=
             " int " + N(a.QueryInt("select id from Goods where name='fig'", -7, /*store=*/false)) + " dbl " +
             std::to_string(a.QueryDouble("select price from Goods where name='pear'", -1, /*store=*/false)) +
             " str " + S(a.QueryStr("select name from Goods where id=4", "none", /*store=*/false)) + " bad " +
             S(a.QueryStr("select x from nowhere", "none", /*store=*/false));
         return out;
       }},
      {"typed values",
       [](TOrvanteArchive& a) {
         const int q = a.SqlQuery("select * from Goods where name='pear'", "");
         a.SqlFirst(q);
         // The amount is written further down as its mantissa and number of decimals, not as a
         // rounded number, so a decimal lost on the way to the server or back would show.
         a.SqlSetCurrFieldByName(q, "amount", qarnbase::clsCurrency(-1234.5678, 4), -1);
         // A leap day with a time of day. It is compared through ToBytes, the value's own bytes,
         // so no date format can hide a difference.
         a.SqlSetDateFieldByName(q, "when", qarnbase::clsDateTime(2024, 2, 29, 13, 45, 1500), -1);
         // This value has its top bit set and needs 64 bits, so passing through a signed or a
         // floating type could spoil it. The cast below writes it as -81985529216486896, the same
         // 64 bits read as signed.
         a.SqlSetU64FieldByName(q, "big", 0xFEDCBA9876543210ULL, -1);
         a.SqlSetDoubleFieldByColumn(q, 2, 0.1, -1);
         // Six bytes with a zero in the middle and one above 127. The explicit length is needed
         // because a plain literal would end at the zero, and the test would then miss a writer or
         // reader that stops there.
         a.SqlSetTextFieldByName(q, "name", C(std::string("pe\0ar\xE8", 6)), -1);
         a.SqlSetIntFieldByName(q, "id", 1, -1);
         const qarnbase::clsCurrency c = a.SqlGetCurrFieldByName(q, "amount", -1);
         const qarnbase::clsDateTime d = a.SqlGetDateFieldByColumn(q, 3, -1);
         std::string out = N(c.GetMantissa()) + "e-" + N(c.GetDecimals()) + " " + S(d.ToBytes()) + " " +
                           N(static_cast<long long>(a.SqlGetU64FieldByName(q, "big", -1))) + " " +
                           std::to_string(a.SqlGetDoubleFieldByName(q, "price", -1)) + " " +
                           S(a.SqlGetTextFieldByName(q, "name", -1));
         // The field type is a single character. Building a string of length one from it keeps it
         // a letter, where N would write its character code.
         out += " type " + std::string(1, a.SqlGetFieldTypeByColumn(q, 4)) + " " +
                S(a.SqlGetFieldName(q, 4)) + " " + N(a.SqlGetFieldColumn(q, "big")) + " width " +
                N(a.SqlGetMaxColumnWidth(q, 1));
         a.SqlClose(q);
         return out;
       }},
      {"table descriptions",
       [](TOrvanteArchive& a) {
         // The description starts out filled with another table's data, so a field that the call
         // fails to overwrite would stay behind and show in the transcript.
         orvante::clsTableInfo info(/*owner=*/nullptr, "Old", "x,y,z", "LLL", "", "", qarnbase::clsString(),
                                    0,
                                    /*widths=*/nullptr);
         // Gives the list of widths one entry beforehand: if GetTableInfo added to the list
         // instead of replacing it, the count written by Text would tell.
         info.DisplayWidths.AddCopy(5);
         const std::string got = N(a.GetTableInfo("Goods", info));
         const std::string first = Text(info);
         const int q = a.SqlQuery("select name,price from Goods", "");
         // The same object is filled again, now from a query with two of the six fields and then
         // from the query's source. What an earlier call left in it must not differ between local
         // and remote.
         a.SqlGetTableInfo(q, info);
         const std::string second = Text(info);
         a.SqlGetSourceTableInfo(q, info);
         clsStrings fields = Filled();
         qarnbase::clsString types("old");
         const int n = a.SqlGetFields(q, fields, types);
         a.SqlClose(q);
         return got + " " + first + " " + second + " " + Text(info) + " " + N(n) + Text(fields) + S(types);
       }},
      {"records and field values",
       [](TOrvanteArchive& a) {
         const int q = a.SqlQuery("select * from Goods order by name", "");
         TOrvanteArchive::clsStringsList records;
         records.Add(new clsStrings(Filled()));
         // The returned count and the records themselves are written separately. The loop runs
         // over the list's own count, so the record put in beforehand shows too if the call keeps
         // it.
         const int n = a.SqlGetRecords(q, "name,price", records);
         std::string out = N(n) + ":";
         for (int i = 0; i < records.Count(); ++i) out += Text(*records.GetItem(i));
         a.SqlFirst(q);
         clsStrings values = Filled();
         out += " " + N(a.SqlGetFieldValues(q, "name,id", values)) + Text(values);
         clsCStrings all;
         all.AddCopy(C("stale"));
         a.SqlGetAllFieldValues(q, all);
         out += " " + Text(all);
         clsStrings lines = Filled();
         clsCInts none;
         out +=
             " " + N(a.SqlSaveToList(q, lines, /*a=*/false, 0, /*c=*/false, none, /*d=*/true)) + Text(lines);
         a.SqlClose(q);
         return out;
       }},
      {"finding rows",
       [](TOrvanteArchive& a) {
         const int q = a.SqlQuery("select * from Goods order by name", "");
         // The two lists run in parallel: column 0 is to hold the value 3, which asks for the row
         // whose id is 3.
         clsCInts columns, values;
         columns.AddCopy(0);
         values.AddCopy(3);
         std::string out =
             N(a.SqlFindRowByStrName(q, "name", "pear", /*fromNext=*/false, /*move=*/true)) + " " +
             N(a.SqlFindRowByIntColumn(q, 0, 2, /*fromNext=*/false, /*move=*/false)) + " " +
             N(a.SqlFindRowByStrColumn(q, 1, "nothing", /*fromNext=*/false, /*move=*/true)) + " " +
             N(a.SqlFindRowByIntName(q, "id", 4, /*fromNext=*/false, /*move=*/true)) + " " +
             N(a.SqlFindRowByColumns(q, columns, values, /*fromNext=*/false, /*move=*/true));
         // The id of row 0 is looked up and at once searched for again. Only the outcome of the
         // search is written, so the ids themselves may differ between the archives.
         const unsigned id = a.SqlGetRowIdObj(q, 0);
         out += " " + N(a.SqlFindRowByIdObj(q, id));
         clsCInts found = FilledInts();
         out += " list " + N(a.ListRecords("Goods", "id", 0, "", found, "")) + Text(found);
         a.SqlClose(q);
         return out;
       }},
      {"rows",
       [](TOrvanteArchive& a) {
         const int q = a.SqlQuery("select * from Goods", "");
         std::string out = N(a.SqlNewDataRow(q, /*transient=*/false));
         a.SqlSetTextFieldByColumn(q, 1, "new", -1);
         out += " " + N(a.SqlGetRowCount(q)) + " copy " + N(a.SqlCopyRow(q, 0, 4)) + " dup " +
                N(a.SqlDuplicateRow(q, 0, /*transient=*/false)) + " del " + N(a.SqlDeleteRow(q, 1)) +
                N(a.SqlGetDeleted(q, 1));
         clsCInts rows;
         rows.AddCopy(2);
         out += N(a.SqlDeleteRows(q, rows)) + " filter " + N(a.SqlFilterRows(q, "1")) + " distinct " +
                N(a.SqlDistinctRows(q, "name", /*allRows=*/false, rows));
         a.SqlClose(q);
         return out;
       }},
      {"structure",
       [](TOrvanteArchive& a) {
         std::string out = N(a.AddField("Goods", "note", 'T', "-")) +
                           N(a.RenameField("Goods", "note", "memo")) + S(a.GetLinkedFields("Goods")) +
                           N(a.ExchangeFields("Goods", 1, 2));
         // Read in a statement of its own, so the list of fields is taken before RemoveField below
         // drops memo. The case also asks to exchange columns 1 and 2: a case placed after it
         // should reach name and price by name, not by number.
         orvante::clsTableInfo info;
         a.GetTableInfo("Goods", info);
         out += " " + S(info.GetFields()) + " " + N(a.RemoveField("Goods", "memo"));
         out += " dup " + N(a.DuplicateTable("Goods", "Copy", /*structure=*/true)) + " rename " +
                N(a.RenameTable("Copy", "Other")) + " id " + N(a.GetTableId("Other") > 0) + " remove " +
                N(a.RemoveTable("Other", /*currentSessionOnly=*/false)) + " auto " +
                N(a.NewAutoincValue("Goods")) + N(a.SetAutoIncValue("Goods", 50)) +
                N(a.NewAutoincValue("Goods"));
         a.SetOrderBy("Goods", "price");
         out += " folder " + N(a.AddFolder("Stock", -1, 0)) + N(a.GetFolderId("Stock"));
         return out;
       }},
      {"formulas and variables",
       [](TOrvanteArchive& a) {
         qarnbase::clsString result("old");
         std::string out = S(a.Compute("1+2")) + " " + N(a.Solve("2*3", result, /*substitute=*/false)) +
                           S(result) + " " + N(a.Solve("2*", result, /*substitute=*/false));
         // Of the error only its presence is written, neither its code nor its wording, so the two
         // sides are not compared on those.
         qarnbase::clsString error("old");
         out += " " + N(a.GetError(error) != 0) + std::to_string(!error.IsEmpty());
         out +=
             " " + N(a.AddVariable2("colour", "red")) + N(a.AddVariable("size=5")) + S(a.Compute("colour"));
         out += N(a.PushVariables()) + N(a.AddVariable2("colour", "blue")) + S(a.Compute("colour")) +
                N(a.PopVariables()) + S(a.Compute("colour"));
         clsStrings vars = Filled();
         // The list already has one entry. If the call returns the number of variables it added
         // and keeps that entry, the comparison below gives 0; if it clears the list first, it
         // gives 1. Either is fine as long as both archives agree.
         const int n = a.ListVariables(vars);
         out += " " + N(n == vars.Count()) + N(vars.FindIndex(qarnbase::clsVariantString(C("colour"))) >= 0);
         a.ClearVariables();
         clsStrings script, output = Filled();
         script.Add(C("x := 4"));
         out += " script " + N(a.ExecuteScript(script, output)) + Text(output);
         out += " option " + S(a.GetOption("FT_FIELD"));
         a.SetOption("mine", "1", /*parserOnly=*/true);
         out += S(a.GetOption("mine"));
         return out;
       }},
      {"search and lists",
       [](TOrvanteArchive& a) {
         // Both output lists start with an entry, while the search values hold just the one name
         // to look for.
         clsStrings values, tables = Filled();
         values.Add(C("pear"));
         clsCInts counts = FilledInts();
         const int n = a.SearchTablesByValues("name", values, tables, counts, qarnbase::scEqual);
         const int q = a.SqlQuery("select * from Goods", "");
         clsStrings linked = Filled();
         std::string out = N(n) + Text(tables) + Text(counts) + " linked " +
                           N(a.SqlGetLinkedFields(q, linked)) + Text(linked) + S(a.SqlGetLinkedFields(q)) +
                           " master " + N(a.SqlAddMasterSource(q, orvante::clsMaster(q, "id", "id")));
         // Filled in a statement before SqlClearMasterSources, so the destination fields are read
         // while the master source added above is still in place.
         clsCInts dest = FilledInts();
         out += N(a.SqlGetMasterDestFields(q, dest)) + Text(dest);
         a.SqlClearMasterSources(q);
         out += " query " + S(a.SqlGetQuery(q)) + "|" + S(a.SqlGetQueryWhere(q));
         a.SqlClose(q);
         return out;
       }},
      {"blobs",
       [](TOrvanteArchive& a) {
         // Five bytes with a zero in the middle, so a blob cut at the zero would come back
         // shorter. Of its id only the sign is written, not the number.
         const int id = a.SetBlob(0, C(std::string("bl\0ob", 5)), "b.bin", 0);
         const std::string out =
             N(id > 0) + " " + S(a.GetBlob(id)) + " " + S(a.GetBlobFileName(id)) + " " + N(a.DeleteBlob(id));
         // A separate statement, so this read comes after the delete and records what the id of a
         // deleted blob gives.
         return out + " " + S(a.GetBlob(id));
       }},
      {"saving",
       [](TOrvanteArchive& a) {
         return N(a.TestForSave()) + N(a.IsCorrupted()) + N(a.Save(false)) + N(a.TrimAll());
       }},
  };
  return cases;
}

// Gives exactly one line per case. An exception becomes that case's line and the following cases
// still run, so an operation that throws must throw with the same text on both sides. Something
// thrown that is not a std::exception is not caught here.
std::vector<std::string> Transcript(TOrvanteArchive& archive) {
  std::vector<std::string> lines;
  for (const Case& c : Behaviour()) {
    try {
      lines.push_back(c.run(archive));
    } catch (const std::exception& e) {
      lines.push_back(std::string("exception: ") + e.what());
    }
  }
  return lines;
}

TEST(RemoteClient, BehavesAsALocalArchive) {
  ArchiveFile local("local.qrn");
  // A remote session is an untrusted one: the local archive runs as one too.
  orvante::clsArchivio& engine = *local.archive.Engine();
  // Clears the bits of pcUntrusted and leaves the other capabilities alone. It has to happen
  // before the transcript is taken, or formulas could do more locally than in a remote session and
  // the lines would differ for that reason alone.
  engine.SetFormulaCapabilities(engine.GetFormulaCapabilities() & ~orvante::clsParser::pcUntrusted);
  const std::vector<std::string> expected = Transcript(local.archive);
  ServedArchive served(/*open=*/true);
  RemoteClient remote(served);
  ASSERT_TRUE(remote.ok);
  const std::vector<std::string> got = Transcript(remote.client);
  // Stops the test here if the sizes differ, because the loop below indexes both transcripts and
  // the cases with the same number.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << Behaviour()[i].name;
  // The work was done on the server's archive, not on the client's own.
  EXPECT_NE(served.archive.Engine()->GetBaseUser()->FindRowSet("Goods"), nullptr);
  // The counterpart of the check above: had the client run the operations on its own engine, the
  // transcripts could still agree, but Goods would be found here.
  EXPECT_FALSE(remote.client.Engine()->FindRowSet("Goods"));
}

// A control bound to an archive: the kinds it was told.
class Bound : public vcl::TWinControl {
 public:
  explicit Bound(const char* name) : vcl::TWinControl(nullptr) { SetName(name); }
  // A notification is a window message whose LParam holds a pointer to the notify message. Only
  // its kind is copied out, so nothing here depends on how long that message lives. Other messages
  // go on to the base class.
  void Dispatch(void* message) override {
    auto* m = static_cast<vcl::TMessage*>(message);
    if (m->Msg != kNotifyMessage) return vcl::TWinControl::Dispatch(message);
    kinds.push_back(reinterpret_cast<const clsNotifyMessage*>(m->LParam)->Kind);
  }
  // In order of arrival and with repeats, so the tests compare the whole list and notice a
  // notification that came twice or not at all.
  std::vector<int> kinds;
};

using test::Thrown;

// A loopback port the system handed out and that is closed again.
int ClosedPort() {
  // The address is zeroed, so bind is asked for port 0 and the system picks a free one, which
  // getsockname then reads back. The socket never listens. The result is -1 if a step fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

TEST(RemoteClient, ConnectingReadsTheAddressAndRefusesBadPortsAndLogins) {
  ServedArchive served;
  {
    RemoteClient c(served);
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.client.Connected());
    // The client's TcpConnected is a state of its own: it stays false after a login, although the
    // TCP client below does hold a connection. SetTcpConnected is what turns it on.
    EXPECT_FALSE(c.client.TcpConnected());
    EXPECT_TRUE(c.tcp.Connected());
    // Every request after the login carries the session the server gave.
    EXPECT_GE(c.tcp.Packet.UserId, 1);
  }
  {
    RemoteClient wrong(served, "anna", "wrong");
    EXPECT_FALSE(wrong.ok);
    EXPECT_FALSE(wrong.client.Connected());
  }
  // A port that was free a moment ago and is closed now: nothing answers.
  const int closed = ClosedPort();
  // ClosedPort gives -1 on failure, and that would go into the address below as if it were a port.
  ASSERT_GT(closed, 0);
  struct Case {
    std::string address;
    int port;  // 0: refused before connecting
  } cases[] = {{"127.0.0.1", 8000},
               {"127.0.0.1:", 8000},
               {"127.0.0.1:x", 0},
               {"127.0.0.1:70000", 0},
               {"127.0.0.1:0", 0},
               {"127.0.0.1:" + std::to_string(closed), closed},
               {"127.0.0.1:" + std::to_string(served.port), served.port}};
  // The port in each case is the one the TCP client should end up with. No port, or nothing after
  // the colon, gives 8000; text, 70000 (past 65535) and 0 give port 0 and an empty host. Only the
  // last address should log in.
  for (const Case& c : cases) {
    TQarnTcpClient tcp(nullptr);
    TOrvanteClient client(nullptr);
    // The default port may be anyone's (a local web server): whatever
    // answers there is no archive server, and the login gives up soon. The
    // served archive keeps the default wait: its login checks a password,
    // which takes a busy machine seconds.
    if (c.port != served.port) client.SetReplyTimeout(2000);
    bool ok = false;
    // A failed login may return false or throw "no connection". Both leave ok false, and an
    // exception with another text fails the test.
    try {
      ok = client.ImpostaClient(&tcp, C(c.address), "anna", "s3cret");
    } catch (const std::exception& e) {
      EXPECT_STREQ("no connection", e.what()) << c.address;  // a login nobody answered
    }
    EXPECT_EQ(tcp.Port(), c.port) << c.address;
    EXPECT_EQ(S(qsockets::ToClsString(tcp.Host())), c.port ? "127.0.0.1" : "") << c.address;
    EXPECT_EQ(ok, c.port == served.port) << c.address;
  }
}

TEST(RemoteClient, RefusedLocalAndFailingOperations) {
  ServedArchive served(/*open=*/true);
  RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  // Taken after the login, so the login's packets are not counted. The three refused functions and
  // EnableDebugLog must send nothing: the count may rise by one, for CreateTablesFromStrings.
  const long long before = served.server.PacketsRead();
  EXPECT_EQ(Thrown([&] { c.client.New("x.qrn", ""); }), "Function New is not available in TCP mode!");
  EXPECT_EQ(Thrown([&] { c.client.AddRow("T", "", 0); }), "Function AddRow is not available in TCP mode!");
  EXPECT_EQ(Thrown([&] { c.client.ImportArchive(nullptr, clsCStrings()); }),
            "Function ImportArchive is not available in TCP mode!");
  c.client.EnableDebugLog(0);
  // Through CreateTables: one request.
  const char* definitions[] = {"A=x,y;LL"};
  c.client.CreateTablesFromStrings(definitions, 1);
  EXPECT_EQ(served.server.PacketsRead(), before + 1);
  // Reload asks the server and touches nothing here.
  EXPECT_TRUE(c.client.Reload(true));

  // A refused request says so, with the server's reason, and the
  // connection stays.
  EXPECT_EQ(Thrown([&] { c.client.LinkODBC(); }), "refused: remote sessions may not link ODBC sources");
  EXPECT_EQ(S(c.client.LastFailure()), "remote sessions may not link ODBC sources");
  EXPECT_TRUE(c.tcp.Connected());
  // By default a client waits out what a server with its default limits
  // lets a request take: another's statement, then its own.
  EXPECT_GT(c.client.ReplyTimeout(), 2 * clsServerLimits().StatementMilliseconds);
  // A code the server does not serve is refused with the reason too.
  c.client.BeginRequest(7);
  EXPECT_EQ(Thrown([&] { c.client.Exchange(); }),
            "refused: the request names no operation the server offers");
  EXPECT_TRUE(c.tcp.Connected());
  // A request left unanswered (the archive held past the client's wait)
  // ends with "no connection" after the time-out, and the connection goes
  // with it: what may still arrive answers a request given up on.
  c.client.SetReplyTimeout(200);
  // The test holds the archive's lock while its own request waits for it, so the short time-out
  // must be set first; with the default the test would sit here far longer. The lock is released
  // only after the client has given up.
  served.server.Lock();
  EXPECT_EQ(Thrown([&] { c.client.SqlGetRowCount(0); }), "no connection");
  served.server.UnLock();
  EXPECT_FALSE(c.tcp.Connected());
  // The archive is free again by now, so this failure comes from the closed connection: the client
  // does not reopen it by itself for the next request.
  EXPECT_EQ(Thrown([&] { c.client.SqlGetRowCount(0); }), "no connection");

  // Without a TCP client every operation is the local one.
  c.client.SetQarnTcpClient(nullptr);
  // The same call that threw just above now returns -1, the local archive's answer for a query
  // number that is not open, and needs no connection.
  EXPECT_EQ(c.client.SqlGetRowCount(0), -1);
  EXPECT_EQ(Thrown([&] { TOrvanteClient::TestError(5); }), "5");
  EXPECT_EQ(Thrown([&] { TOrvanteClient::TestError(0); }), "");
}

TEST(RemoteClient, AFailedStatementBringsTheEnginesReason) {
  ServedArchive served(/*open=*/true);
  RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  // A statement the engine rejects does not throw, unlike a refused request: the call returns -1
  // or false and the reason is left in LastFailure. The checks look for a part of the text, so the
  // rest of the wording may change.
  EXPECT_EQ(c.client.SqlQuery("select * from Nope", ""), -1);
  EXPECT_NE(std::string(c.client.LastFailure().c_str()).find("the archive has no table Nope"),
            std::string::npos)
      << c.client.LastFailure().c_str();
  EXPECT_FALSE(c.client.SqlExecute("create table T (a)"));
  EXPECT_NE(std::string(c.client.LastFailure().c_str()).find("select, insert, update and delete"),
            std::string::npos);
  // The next operation that does not fail forgets the reason.
  const int q = c.client.SqlQuery("select * from ZSYSFOLDERS", "");
  EXPECT_GE(q, 0);
  EXPECT_TRUE(c.client.LastFailure().IsEmpty());
  c.client.SqlClose(q);
}

TEST(RemoteClient, NotificationsReachTheControlsOfEveryClient) {
  ServedArchive served(/*open=*/true);
  // Declared first so that they outlive the clients, which tell them when
  // they go.
  Bound onA("OnA"), onB("OnB");
  RemoteClient a(served), b(served);
  ASSERT_TRUE(a.ok && b.ok);
  a.client.Notifier()->AddClient(&onA, 0xFFFF);
  b.client.Notifier()->AddClient(&onB, 0xFFFF);
  ASSERT_TRUE(a.client.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name", "LT")));
  // Forgets what creating the table may have told this control, so that the check below sees the
  // notification of AddField alone.
  onA.kinds.clear();
  EXPECT_GE(a.client.AddField("T", "age", 'L', ""), 0);
  // The requester learns it with its reply, the other client when it looks.
  EXPECT_EQ(onA.kinds, std::vector<int>{NM_STRUCTURE_CHANGED});
  // The other client has to look for itself, so the wait calls ProcessNotifications on each try.
  // The second condition covers a notification that has already reached the control.
  ASSERT_TRUE(test::WaitUntil([&] { return b.client.ProcessNotifications() > 0 || !onB.kinds.empty(); }));
  EXPECT_EQ(onB.kinds, std::vector<int>{NM_STRUCTURE_CHANGED});

  // A notification read where a reply is awaited does not answer the request.
  served.server.NotifyClients(NM_DATA_CHANGED, "moved");
  EXPECT_EQ(b.client.SqlExecute("insert into T (id,name) values (1,'x')"), 1);
  EXPECT_EQ(b.client.QueryInt("select id from T", -5, false), 1);
  EXPECT_EQ(onB.kinds, (std::vector<int>{NM_STRUCTURE_CHANGED, NM_DATA_CHANGED}));
}

TEST(RemoteClient, TcpConnectedReopensTheConnectionAndTellsTheControls) {
  ServedArchive served(/*open=*/true);
  Bound control("Grid");
  RemoteClient c(served);
  ASSERT_TRUE(c.ok);
  c.client.Notifier()->AddClient(&control, 0xFFFF);
  // The second call is made with the connection already on and still opens it anew, which is why
  // the control is told to reload twice.
  c.client.SetTcpConnected(true);
  c.client.SetTcpConnected(true);
  EXPECT_TRUE(c.client.TcpConnected());
  EXPECT_TRUE(c.tcp.Connected());
  EXPECT_EQ(control.kinds, (std::vector<int>{NM_RELOAD, NM_RELOAD}));
  // A new connection has no session: nothing is served until a login.
  EXPECT_EQ(Thrown([&] { c.client.SqlGetRowCount(0); }),
            "refused: the connection has not logged in: only Login is answered");
  c.client.SetTcpConnected(false);
  EXPECT_FALSE(c.tcp.Connected());
}

TEST(RemoteClient, StressWithEightClientsLeavesNoTablesBehind) {
  ServedArchive served(/*open=*/true);
  // A table that the stress test did not make: its cleanup must leave this one alone, which the
  // last check confirms.
  ASSERT_TRUE(served.archive.CreateTable(orvante::clsTableInfo(nullptr, "Kept", "id,name", "LT")));
  served.archive.SqlExecute("insert into Kept (id,name) values (1,'x')");
  constexpr int kClients = 8;
  // One element per thread, sized before the threads start, so they write without a lock. A client
  // that could not log in leaves -1 and 0 behind and fails the checks below under its number.
  std::vector<int> results(kClients, -1), progress(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and stays alive until the threads are joined.
    threads.emplace_back([&, i] {
      RemoteClient c(served);
      if (!c.ok) return;
      c.client.OnStress = [&, i](vcl::TObject*, int, int, int, int) { ++progress[i]; };
      results[i] = c.client.Stress(12, 0, 6);
    });
  }
  // The results may be read only after this, when no thread writes them any more.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(results[i], 1) << i;
    EXPECT_GT(progress[i], 0) << i;
  }
  // The server may still be ending the clients' sessions: look under its lock.
  served.Locked([&] {
    clsStrings tables;
    served.archive.ListTables(tables, -1, /*skipCorrupted=*/false, /*subfolders=*/true);
    for (int i = 0; i < tables.Count(); ++i)
      EXPECT_EQ(S(tables.GetString(i)).find("_DUMMY_STRESS_"), std::string::npos) << S(tables.GetString(i));
    EXPECT_NE(served.archive.Engine()->GetBaseUser()->FindRowSet("Kept"), nullptr);
  });
}

TEST(RemoteClient, StressWithoutAServerLoadsTheLocalArchive) {
  ArchiveFile local;
  TOrvanteClient client(nullptr);
  // The client works on the engine of the local archive file, with no TCP client set, so Stress
  // runs without a server.
  client.SetArchive(local.archive.Archive());
  client.SetConnected(true);
  ASSERT_TRUE(client.Connected());
  int calls = 0;
  client.OnStress = [&](vcl::TObject* sender, int, int, int, int) {
    EXPECT_EQ(sender, &client);
    ++calls;
  };
  // With 0 as the first or as the last argument Stress still reports success. The calls of both
  // runs are counted together, so the check after them only needs one of them to have reported
  // progress.
  EXPECT_TRUE(client.Stress(0, 0, 2));
  EXPECT_TRUE(client.Stress(5, 0, 0));
  EXPECT_GT(calls, 0);
  // Without a connection the first request fails, and Stress says so.
  TQarnTcpClient tcp(nullptr);
  // A TCP client that was never connected: requests now go to it instead of the local archive, and
  // Stress must turn their failure into false rather than let an exception out.
  client.SetQarnTcpClient(&tcp);
  EXPECT_FALSE(client.Stress(1, 0, 1));
}

}  // namespace
}  // namespace qsockets
