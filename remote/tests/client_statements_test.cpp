// The client line's selects: a result read in batches comes out whole, once,
// in order and byte for byte as a local select writes it, in a handful of
// requests; a batch counts against the request's budget; a server that goes
// midway is said, with a failing status.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/tests/field_values.h"
#include "remote/tests/archive_fixture.h"
#include "remote/tests/tcp_fixture.h"

namespace qsockets {
namespace {

using test::RemoteClient;
using test::ServedArchive;

// A stream into a string; each write may call back first.
struct clsCapture {
  std::string text;
  int writes = 0;
  std::function<void(int)> onWrite;
  FILE* file = nullptr;

  clsCapture() {
    cookie_io_functions_t io{};
    io.write = [](void* self, const char* data, size_t size) -> ssize_t {
      auto* capture = static_cast<clsCapture*>(self);
      if (capture->onWrite) capture->onWrite(++capture->writes);
      capture->text.append(data, size);
      return static_cast<ssize_t>(size);
    };
    file = ::fopencookie(this, "w", io);
  }
  ~clsCapture() {
    if (file) std::fclose(file);
  }
  clsCapture(const clsCapture&) = delete;
  clsCapture& operator=(const clsCapture&) = delete;
};

// Table T of rows (id, name, price): names hold 8-bit characters, a tab
// inside a text and an empty one.
void FillTable(TOrvanteArchive& archive, int rows) {
  ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "T", "id,name,price", "LTF")));
  for (int i = 1; i <= rows; ++i) {
    const std::string name = i % 7 == 0 ? "" : "citt\xE0 \xEB\xFC\xFF " + std::to_string(i);
    ASSERT_EQ(archive.SqlExecute(("insert into T (id,name,price) values (" + std::to_string(i) + ",'" + name +
                                  "'," + std::to_string(i) + ".5)")
                                     .c_str()),
              1)
        << i;
  }
}

// The select as the client wrote it before it read in batches: a cell at a
// time, on the server's own archive.
std::string CellByCell(TOrvanteArchive& archive, const char* statement) {
  const int q = archive.SqlQuery(statement, "");
  std::string out;
  const int columns = archive.SqlGetColCount(q);
  for (int c = 0; c < columns; ++c) out += std::string(c ? "\t" : "") + archive.SqlGetFieldName(q, c).c_str();
  out += "\n";
  for (archive.SqlFirst(q); !archive.SqlEof(q); archive.SqlNext(q)) {
    for (int c = 0; c < columns; ++c) {
      const qarnbase::clsString value = archive.SqlGetTextFieldByColumn(q, c, -1);
      out +=
          std::string(c ? "\t" : "") + std::string(value.Data() ? value.Data() : "", size_t(value.Length()));
    }
    out += "\n";
  }
  archive.SqlClose(q);
  return out;
}

// Table T of rows served, and a client logged in to it.
struct clsLine {
  explicit clsLine(int rows) {
    FillTable(served.archive, rows);
    if (!remote.ok) throw std::runtime_error("no login");
  }
  // What running statement wrote, on the server's own archive (local) or
  // through the client; its status in status.
  std::string Run(bool local, const char* statement, int& status) {
    clsCapture out;
    output.Out = out.file;
    status = local ? served.Locked([&] { return RunStatements(served.archive, {statement}, output); })
                   : RunStatements(remote.client, {statement}, output);
    std::fflush(out.file);
    return out.text;
  }
  ServedArchive served{/*open=*/true};
  RemoteClient remote{served};
  clsStatementOutput output;
};

TEST(ClientStatements, ASelectComesOutWholeOnceInOrderAndAsTheLocalOneInAFewRequests) {
  constexpr int kBatch = 4;
  struct Case {
    const char* what;
    int rows, batch;
  } cases[] = {{"empty", 0, kBatch},
               {"one batch", kBatch, kBatch},
               {"one batch and one row", kBatch + 1, kBatch},
               {"many", 1000, clsStatementOutput::kDefaultBatchRows}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clsLine line(c.rows);
    const char* select = "select * from T order by id desc";
    const std::string expected = line.served.Locked([&] { return CellByCell(line.served.archive, select); });
    line.output.BatchRows = c.batch;
    int status = -1;
    EXPECT_EQ(line.Run(/*local=*/true, select, status), expected);
    EXPECT_EQ(status, 0);
    const long long before = line.served.server.PacketsRead();
    const std::string far = line.Run(/*local=*/false, select, status);
    const long long requests = line.served.server.PacketsRead() - before;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(far, expected);
    // Ids from the highest down, each once.
    size_t at = far.find('\n') + 1;
    for (int id = c.rows; id >= 1; --id) {
      ASSERT_EQ(far.compare(at, std::to_string(id).size() + 1, std::to_string(id) + "\t"), 0) << id;
      at = far.find('\n', at) + 1;
    }
    EXPECT_EQ(at, far.size());
    // The query, its width, three names, the batches and one that finds no
    // more, the close: not five per row.
    const int batches = (c.rows + c.batch - 1) / c.batch;
    EXPECT_EQ(requests, 3 + 3 + batches + 1);
  }
}

// A file of statements gives each the line break or blanks before it: they
// are no part of the statement, on the archive itself and through the client
// alike. A line break inside a statement stays a blank of it.
TEST(ClientStatements, BlanksAndLineBreaksBetweenStatementsAreNoPartOfThem) {
  const struct {
    const char* what;
    const char* line;
  } cases[] = {
      {"one a line",
       "update T set price=7 where id=1;\nupdate T set price=8 where id=2;\nselect id,price from T "
       "where price>6;\n"},
      {"line ends of two bytes and blank lines",
       "update T set price=7 where id=1;\r\n\r\n  update T set price=8 where id=2 ;\r\n\tselect id,price "
       "from T where price>6\r\n"},
      {"a statement over two lines",
       "update T set price=7 where id=1; update T set price=8\nwhere id=2;"
       "\nselect id,price\nfrom T where price>6"},
  };
  for (const auto& c : cases) {
    for (const bool local : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (local ? ", local" : ", remote"));
      clsLine line(3);
      const std::vector<std::string> statements = SplitStatements(c.line);
      ASSERT_EQ(statements.size(), 3u);
      for (const std::string& statement : statements) {
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(statement.front()))) << statement;
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(statement.back()))) << statement;
      }
      clsCapture out, err;
      line.output.Out = out.file;
      line.output.Err = err.file;
      const int status = local ? line.served.Locked([&] {
        return RunStatements(line.served.archive, statements, line.output);
      })
                               : RunStatements(line.remote.client, statements, line.output);
      std::fflush(out.file);
      std::fflush(err.file);
      EXPECT_EQ(status, 0) << err.text;
      EXPECT_EQ(out.text, "1 row changed\n1 row changed\nid\tprice\n1\t7\n2\t8\n");
    }
  }
}

// A file of one statement a line without ';' is one statement to the
// archive, which fails on the second: the person is told on which line of
// the file another statement begins. A line inside a text or brackets, or
// a word that only begins like a statement's, begins none.
TEST(ClientStatements, AStatementThatHoldsTheStartOfAnotherSaysOnWhichLine) {
  const struct {
    const char* statement;
    int line;
  } cases[] = {
      {"insert into T (id) values (4)\ninsert into T (id) values (5)", 1},
      {"update T set price=1\n\n  \tDELETE from T", 2},
      {"select id\nfrom T\nwhere id=1\norder by id", -1},
      {"update T set name='a\nselect'", -1},
      {"select id from T where id in (1,\n select)\nupdate T set id=1", 2},
      {"select id\n,updated from T", -1},
      {"select id,\nupdate_at from T", -1},
      {"select id from T\nselect", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(LineOfAnotherStatement(c.statement), c.line) << c.statement;

  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "local" : "remote");
    clsLine line(3);
    std::vector<int> firstLines;
    const std::vector<std::string> statements = SplitStatements(
        "update T set price=7 where id=1;\n\ninsert into T (id) values (4)\ninsert into T (id) values (5)\n",
        &firstLines);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(firstLines, (std::vector<int>{1, 3}));
    clsCapture out, err;
    line.output.Out = out.file;
    line.output.Err = err.file;
    const int status = local ? line.served.Locked([&] {
      return RunStatements(line.served.archive, statements, line.output, firstLines);
    })
                             : RunStatements(line.remote.client, statements, line.output, firstLines);
    std::fflush(out.file);
    std::fflush(err.file);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.text, "1 row changed\n");
    EXPECT_NE(err.text.find("orvante-server: line 4 begins another statement: end each statement with ;\n"),
              std::string::npos)
        << err.text;
    EXPECT_EQ(
        line.served.Locked([&] { return CellByCell(line.served.archive, "select id from T where id>3"); }),
        "id\n");
  }
}

TEST(ClientStatements, EightBitTextReachesAUtf8TerminalAsTheLocalSelectWritesIt) {
  clsLine line(9);
  line.output.Utf8 = true;
  line.output.BatchRows = 2;
  const char* select = "select name,id from T where name<>'città ëüÿ 1'";
  int status = -1;
  const std::string local = line.Run(/*local=*/true, select, status);
  EXPECT_EQ(status, 0);
  const std::string far = line.Run(/*local=*/false, select, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(far, local);
  EXPECT_NE(far.find("citt\xC3\xA0 \xC3\xAB\xC3\xBC\xC3\xBF 2\t2\n"), std::string::npos) << far;
  // The statement's own UTF-8 was converted on its way in: row 1 is left out.
  EXPECT_EQ(far.find("\t1\n"), std::string::npos) << far;
}

// An update or a delete says how many rows it changed, not which; a value
// its field cannot take, a character the archive's text cannot hold and a
// function over rows are refused with the reason, and nothing changes. On
// the archive itself and through the client alike.
TEST(ClientStatements, ChangesAreCountedAndWhatCannotBeStoredIsRefused) {
  const struct {
    const char* statement;
    const char* out;
    const char* err;  // a part of it
  } cases[] = {
      {"update T set price=1 where id<=3", "3 rows changed\n", nullptr},
      {"delete from T where id=5", "1 row changed\n", nullptr},
      {"delete from T where id<0", "0 rows changed\n", nullptr},
      {"insert into People (Name,Born) values ('D1','31/02/2003')", "",
       "'31/02/2003' is not a valid date for the field Born"},
      {"insert into People (Name,Qty) values ('Q1','abc')", "",
       "'abc' is not a whole number for the field Qty"},
      {"insert into People (Name,Qty) values ('Q1',5),('Q2','7x')", "",
       "for the field Qty in the insert's row 2"},
      {"insert into People (Name) values ('\xE4\xB8\xAD\xE6\x96\x87')", "",
       "holds \"\xE4\xB8\xAD\", a character the archive's text (Windows-1252) cannot hold"},
      {"update People set Born='31/02/2003'", "", "'31/02/2003' is not a valid date for the field Born"},
      {"update People set Qty=Name", "", "'Ann' is not a whole number for the field Qty"},
      {"select count(*) from T", "", "count(*) is not supported"},
  };
  for (const auto& c : cases) {
    for (const bool local : {true, false}) {
      SCOPED_TRACE(std::string(c.statement) + (local ? ", local" : ", remote"));
      clsLine line(5);
      line.served.Locked([&] {
        ASSERT_TRUE(line.served.archive.CreateTable(
            orvante::clsTableInfo(nullptr, "People", "Name,Born,Qty", "TDL")));
        ASSERT_EQ(line.served.archive.SqlExecute(
                      "insert into People (Name,Born,Qty) values ('Ann','01/02/2003',4)"),
                  1);
      });
      line.output.Utf8 = true;
      clsCapture err;
      line.output.Err = err.file;
      int status = -1;
      EXPECT_EQ(line.Run(local, c.statement, status), c.out);
      std::fflush(err.file);
      EXPECT_EQ(status, c.err ? 1 : 0);
      if (c.err) EXPECT_NE(err.text.find(c.err), std::string::npos) << err.text;
      const std::string people =
          line.served.Locked([&] { return CellByCell(line.served.archive, "select * from People"); });
      EXPECT_EQ(people, "Name\tBorn\tQty\nAnn\t01/02/2003\t4\n");
    }
  }
}

TEST(ClientStatements, AServerThatGoesMidwayIsSaidWithAFailingStatus) {
  clsLine line(10);
  clsCapture out, err;
  // The names are the first write, the first batch the second: the server
  // drops every connection as it arrives. The second batch was asked for
  // before the first was written, and may have come before the drop.
  out.onWrite = [&](int write) {
    if (write == 2) line.served.server.Disconnect("*");
  };
  line.output.BatchRows = 4;
  line.output.Out = out.file;
  line.output.Err = err.file;
  EXPECT_EQ(RunStatements(line.remote.client, {"select id from T", "select id from T"}, line.output), 1);
  std::fflush(out.file);
  std::fflush(err.file);
  const std::string four = "id\n1\n2\n3\n4\n", eight = four + "5\n6\n7\n8\n";
  const std::string said = "orvante-server: the connection to the server was lost after ";
  if (out.text == four)
    EXPECT_EQ(err.text, said + "4 rows of the result\n");
  else
    EXPECT_TRUE(out.text == eight && err.text == said + "8 rows of the result\n") << out.text << err.text;
}

// Every field type, scalar and array, reaches the client line as the local
// select writes it, batch by batch; and the server makes each next batch
// while the client still takes the one before: when batch k is written, the
// server has already answered the request for batch k+1.
TEST(ClientStatements, EveryFieldTypeComesAsLocallyWhileTheServerMakesTheNextBatch) {
  clsLine line(0);
  std::string fields = "id", types = "L";
  for (const char* t = field_values::kTypes; *t; ++t) {
    (fields += ",") += *t;
    types += *t;
    (fields += ",a") += *t;
    types += static_cast<char>(std::tolower(static_cast<unsigned char>(*t)));
  }
  constexpr int kRows = 10;
  line.served.Locked([&] {
    TOrvanteArchive& a = line.served.archive;
    ASSERT_TRUE(a.CreateTable(orvante::clsTableInfo(nullptr, "V", fields.c_str(), types.c_str())));
    for (int id = 1; id <= kRows; ++id)
      ASSERT_EQ(a.SqlExecute(("insert into V (id) values (" + std::to_string(id) + ")").c_str()), 1);
    const int q = a.SqlQuery("select * from V", "");
    ASSERT_GE(q, 0);
    int row = 0;
    for (a.SqlFirst(q); !a.SqlEof(q); a.SqlNext(q), ++row)
      for (int c = 1; c < a.SqlGetColCount(q); ++c) {
        const std::vector<std::string> must =
            field_values::MustTake(static_cast<char>(std::toupper(static_cast<unsigned char>(types[c]))));
        // A tab and a line break inside a text too, and an empty array.
        std::string value = must[(row + c) % must.size()];
        if (types[c] == 'T' && row % 3 == 0) value = "a\tb\xE0\nc";
        if (types[c] >= 'a' && row % 4 == 3) continue;
        for (int element = 0; element < (types[c] >= 'a' ? 1 + row % 3 : 1); ++element)
          a.SqlSetTextFieldByColumn(q, c, field_values::Text(value), types[c] >= 'a' ? element : -1);
      }
    a.SqlClose(q);
  });
  const char* select = "select * from V order by id";
  int status = -1;
  const std::string local = line.Run(/*local=*/true, select, status);
  ASSERT_EQ(status, 0);

  line.output.BatchRows = 3;
  long long atNames = 0;
  int late = 0;
  clsCapture out;
  out.onWrite = [&](int write) {
    if (write == 1) {
      atNames = line.served.server.PacketsWrite();
      return;
    }
    // Batch write - 1 is being written: the reply to the request for the
    // batch after it (or for none, after the last) has been made.
    if (!test::WaitUntil([&] { return line.served.server.PacketsWrite() >= atNames + write; })) ++late;
  };
  line.output.Out = out.file;
  EXPECT_EQ(RunStatements(line.remote.client, {select}, line.output), 0);
  std::fflush(out.file);
  EXPECT_EQ(out.text, local);
  EXPECT_EQ(out.writes, 1 + (kRows + 2) / 3);
  EXPECT_EQ(late, 0) << "batches written before the next one was made";

  // The same as the client reads it: when the first value of batch k is
  // handed on, the server has made batch k+1.
  const int q = line.remote.client.SqlQuery(select, "");
  ASSERT_GE(q, 0);
  const long long before = line.served.server.PacketsWrite();
  int batches = 0, values = 0, early = 0;
  EXPECT_TRUE(line.remote.client.SqlReadRows(
      q, static_cast<int>(types.size()), 3,
      [&](int, std::string_view) {
        if (values++ % static_cast<int>(types.size() * 3) == 0 &&
            !test::WaitUntil([&] { return line.served.server.PacketsWrite() >= before + batches + 2; }))
          ++early;
      },
      [&](int rows) { EXPECT_EQ(rows, ++batches < 4 ? 3 : 1); }));
  EXPECT_EQ(batches, 4);
  EXPECT_EQ(values, kRows * static_cast<int>(types.size()));
  EXPECT_EQ(early, 0) << "batches read before the next one was made";
  line.remote.client.SqlClose(q);
}

// A go-between for one client and a served archive: each request goes on
// to the server as it came, and each reply back, but the reply to the second
// batch of rows, which change rewrites (its next row and its values, and the
// count of values it claims); cut sends only half of that reply before the
// connection closes, refused a refusal in its place.
enum class enSecondBatch { Changed, Cut, Refused };
struct clsGoBetween {
  using Change = std::function<void(int& next, std::vector<std::string>& values, int& claimed)>;
  clsGoBetween(int serverPort, Change change, enSecondBatch how) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no go-between");
    port = ntohs(address.sin_port);
    thread_ = std::thread([this, serverPort, change, how] { Serve(serverPort, change, how); });
  }
  ~clsGoBetween() {
    thread_.join();
    ::close(listener_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
  int port = 0;

 private:
  static std::string Payload(const clsTcpPacket& p) {
    return std::string(p.Buffer() + clsTcpPacket::kHeaderSize,
                       static_cast<size_t>(p.GetWireSize() - clsTcpPacket::kHeaderSize));
  }
  // A packet as it travels, unpacked: magic, plain and wire length, tag, and
  // a send time of zeros.
  static std::string Framed(const std::string& payload, uint32_t tag) {
    std::string bytes(clsTcpPacket::kHeaderSize, '\0');
    const uint32_t words[] = {clsTcpPacket::kMagic, static_cast<uint32_t>(payload.size()),
                              static_cast<uint32_t>(payload.size()), tag};
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b) bytes[4 * w + b] = static_cast<char>(words[w] >> (8 * b));
    return bytes + payload;
  }
  void Serve(int serverPort, const Change& change, enSecondBatch how) {
    const bool cut = how == enSecondBatch::Cut;
    const int handle = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (handle < 0) return;
    clsSocket client(nullptr, handle);
    DefaultFilterContext.Attach(&client, 0);
    test::RawClient server(serverPort);
    clsTcpPacket request(/*keepOwnTag=*/true);
    static const int kGetRows = test::CodeOf("SqlGetRows");
    int batches = 0;
    while (client.WaitReadableFor(30000) && request.Receive(&client)) {
      const std::string asked = Payload(request);
      const int code = request.UnPack_int();
      server.request.Clear();
      for (char c : asked) server.request.PushByte(static_cast<unsigned char>(c));
      if (!server.Send() || !server.Reply()) break;
      uint32_t tag = 0;
      for (int b = 3; b >= 0; --b) tag = tag << 8 | static_cast<unsigned char>(server.reply.Buffer()[12 + b]);
      std::string reply = Payload(server.reply);
      const bool changed = code == kGetRows && ++batches == 2;
      if (changed) {
        clsTcpPacket& r = server.reply;
        r.UnPack_int();
        int next = r.UnPack_int();
        qarnbase::clsCStrings list;
        r.UnPack_cstrings(list);
        std::vector<std::string> values;
        for (int i = 0; i < list.Count(); ++i) values.emplace_back(list.GetItem(i)->c_str());
        int claimed = static_cast<int>(values.size());
        change(next, values, claimed);
        clsTcpPacket out;
        if (how == enSecondBatch::Refused) {
          out.Pack_int(kReplyRefused);
          out.Pack_string("the replies being written are past their bound");
        } else {
          out.Pack_int(0);
          out.Pack_int(next);
          out.PushByte(clsTcpPacket::TAG_CSTRINGS);
          out.Pack_int(claimed);
          for (const std::string& v : values) out.Pack_string(v.c_str());
        }
        reply.assign(out.Buffer() + clsTcpPacket::kHeaderSize, static_cast<size_t>(out.GetCursor()));
      }
      std::string bytes = Framed(reply, tag);
      if (changed && cut) bytes.resize(clsTcpPacket::kHeaderSize + reply.size() / 2);
      if (::send(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()) ||
          (changed && cut))
        break;
    }
  }
  int listener_ = -1;
  std::thread thread_;
};

// A batch of rows that a damaged or hostile server sends is said with what
// was wrong, and nothing of it is written: the rows before it stand, the
// status fails, and no batch is taken for a shorter or repeated result.
TEST(ClientStatements, ADamagedBatchIsSaidAndNothingOfItIsWritten) {
  using Values = std::vector<std::string>;
  const struct Case {
    const char* what;
    clsGoBetween::Change change;
    enSecondBatch how;
    const char* said;
  } cases[] = {
      {"a value short of whole rows", [](int&, Values& v, int&) { v.pop_back(); }, enSecondBatch::Changed,
       "the server sent a damaged batch of rows: 7 values are no whole rows of 2 columns"},
      {"values claimed beyond the reply", [](int&, Values& v, int&) { v.resize(6); }, enSecondBatch::Changed,
       "the server sent a damaged batch of rows: clsTcpPacket: Read Buffer Overflow!"},
      {"more rows than asked", [](int&, Values& v, int&) { v.insert(v.end(), v.begin(), v.end()); },
       enSecondBatch::Changed, "the server sent a damaged batch of rows: 8 rows where at most 4 were asked"},
      {"a batch that does not move on", [](int& next, Values&, int&) { next = 4; }, enSecondBatch::Changed,
       "the server sent a damaged batch of rows: the next row 4 after 4 rows from 4"},
      {"the reply cut midway", [](int&, Values&, int&) {}, enSecondBatch::Cut,
       "the connection to the server was lost after 4 rows of the result"},
      // No damage: the batch asked for was answered, and the connection
      // serves the next statement.
      {"a batch refused", [](int&, Values&, int&) {}, enSecondBatch::Refused,
       "refused: the replies being written are past their bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServedArchive served{/*open=*/true};
    FillTable(served.archive, 10);
    // The values are changed before they are counted, but for the count
    // claimed beyond the reply.
    clsGoBetween between(
        served.port,
        [&](int& next, Values& values, int& claimed) {
          c.change(next, values, claimed);
          if (std::string(c.what) != "values claimed beyond the reply")
            claimed = static_cast<int>(values.size());
        },
        c.how);
    TQarnTcpClient tcp(nullptr);
    TOrvanteClient client(nullptr);
    ASSERT_TRUE(client.ImpostaClient(&tcp, clsString(between.Address().c_str()), "anna", "s3cret"));
    clsCapture out, err;
    clsStatementOutput output;
    output.BatchRows = 4;
    output.Out = out.file;
    output.Err = err.file;
    EXPECT_EQ(RunStatements(client, {"select id,name from T"}, output), 1);
    std::fflush(out.file);
    std::fflush(err.file);
    const std::string rows =
        served.Locked([&] { return CellByCell(served.archive, "select id,name from T"); });
    size_t fifth = 0;
    for (int line = 0; line < 5; ++line) fifth = rows.find('\n', fifth) + 1;
    EXPECT_EQ(out.text, rows.substr(0, fifth));
    EXPECT_EQ(err.text.rfind(std::string("orvante-server: ") + c.said, 0), 0u) << err.text;
    if (c.how == enSecondBatch::Refused) {
      clsCapture next;
      output.Out = next.file;
      EXPECT_EQ(RunStatements(client, {"select id from T where id=3"}, output), 0);
      std::fflush(next.file);
      EXPECT_EQ(next.text, "id\n3\n");
    }
    tcp.SetConnected(false);
  }
}

// A reply to a peer on this machine goes unpacked: packing it would cost
// both sides more than the bytes it saves. Peers elsewhere still get packed
// replies.
TEST(ClientStatements, RepliesToAPeerOnThisMachineGoUnpacked) {
  const struct {
    const char* address;
    bool here;
  } addresses[] = {{"127.0.0.1", true},  {"127.255.255.254", true}, {"126.255.255.255", false},
                   {"128.0.0.1", false}, {"10.0.0.1", false},       {"0.0.0.0", false}};
  for (const auto& a : addresses) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::inet_pton(AF_INET, a.address, &address.sin_addr), 1);
    EXPECT_EQ(clsSocket::IsLoopback(address), a.here) << a.address;
  }

  clsLine line(1000);
  test::RawClient raw(line.served.port, "127.0.0.9");
  ASSERT_GE(raw.Login(), 0);
  raw.request.Clear();
  raw.request.Pack_int(test::CodeOf("SqlQuery"));
  raw.request.Pack_string("select * from T");
  raw.request.Pack_string("");
  ASSERT_TRUE(raw.Send() && raw.Reply());
  ASSERT_EQ(raw.reply.UnPack_int(), 0);
  const int q = raw.reply.UnPack_int();
  raw.request.Clear();
  raw.request.Pack_int(test::CodeOf("SqlGetRows"));
  raw.request.Pack_int(q);
  raw.request.Pack_int(0);
  raw.request.Pack_int(1000);
  raw.request.Pack_cstrings(qarnbase::clsCStrings());
  ASSERT_TRUE(raw.Send() && raw.Reply());
  auto word = [&](int at) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) value = value << 8 | static_cast<unsigned char>(raw.reply.Buffer()[at + b]);
    return value;
  };
  // Plain length at 4, wire length at 8: the same, some 30 KB of rows.
  EXPECT_GT(word(4), 30000u);
  EXPECT_EQ(word(8), word(4));
  EXPECT_EQ(raw.reply.UnPack_int(), 0);
  EXPECT_EQ(raw.reply.UnPack_int(), 1000);
}

TEST(ClientStatements, EachBatchCountsAgainstTheRequestsBudget) {
  clsLine line(10);
  ServedArchive& served = line.served;
  RemoteClient& remote = line.remote;
  const int q = remote.client.SqlQuery("select id,name from T", "");
  ASSERT_GE(q, 0);
  served.server.SetStatementRows(3);
  qarnbase::clsCStrings values;
  EXPECT_EQ(remote.client.SqlGetRows(q, 0, 3, values), 3);
  EXPECT_EQ(values.Count(), 6);
  EXPECT_EQ(remote.client.SqlGetRows(q, 3, 4, values), -1);
  EXPECT_EQ(values.Count(), 0);
  EXPECT_NE(std::string(remote.client.LastFailure().c_str()).find("more than 3 rows"), std::string::npos)
      << remote.client.LastFailure().c_str();
}

}  // namespace
}  // namespace qsockets

namespace qsockets {
namespace {

// Every scalar field type, every value, through the client line: what an
// insert stores reads back as the value given, or the statement fails with
// its reason and the table stays as it was.
TEST(ClientStatements, AValueReadsBackAsGivenOrIsRefused) {
  clsLine line(0);
  std::string fields = "id", types = "L";
  for (const char* t = field_values::kTypes; *t; ++t) (fields += ",") += *t, types += *t;
  line.served.Locked([&] {
    ASSERT_TRUE(
        line.served.archive.CreateTable(orvante::clsTableInfo(nullptr, "V", fields.c_str(), types.c_str())));
  });
  int id = 0;
  for (const char* t = field_values::kTypes; *t; ++t) {
    const std::string field(1, *t);
    const std::vector<std::string> must = field_values::MustTake(*t);
    std::vector<std::string> values = field_values::Given();
    values.insert(values.end(), must.begin(), must.end());
    for (const std::string& given : values) {
      // A statement line is a C text: no NUL is in it.
      if (given.find('\0') != std::string::npos) continue;
      SCOPED_TRACE(field + " '" + given + "'");
      const std::string insert =
          "insert into V (id," + field + ") values (" + std::to_string(++id) + ",'" + given + "')";
      clsCapture err;
      line.output.Err = err.file;
      int status = -1;
      line.Run(/*local=*/false, insert.c_str(), status);
      std::fflush(err.file);
      line.output.Err = stderr;
      auto query = [&](const std::string& what) {
        return line.served.Locked([&] {
          const qarnbase::clsString text = line.served.archive.QueryStr(
              qarnbase::clsString(("select " + what + " from V where id=" + std::to_string(id)).c_str()),
              qarnbase::clsString(), /*store=*/false);
          return std::string(text.c_str(), static_cast<size_t>(text.Length()));
        });
      };
      const std::string stored = query(field);
      if (status != 0) {
        EXPECT_NE(err.text.find(" for the field " + field), std::string::npos) << err.text;
        EXPECT_EQ(query("id"), "");
        EXPECT_EQ(std::find(must.begin(), must.end(), given), must.end()) << "refused: " << err.text;
        continue;
      }
      EXPECT_TRUE(field_values::ReadsBackAsGiven(*t, given, stored)) << "read back '" << stored << "'";
    }
  }
}

// An update through the client: a result outside its field's range is
// refused with the range and changes nothing, an exponent is read whole.
TEST(ClientStatements, AnUpdateOutsideItsFieldIsRefusedWithTheRange) {
  clsLine line(0);
  line.served.Locked([&] {
    ASSERT_TRUE(line.served.archive.CreateTable(orvante::clsTableInfo(nullptr, "V", "id,I,U,S,F", "LIUSF")));
    ASSERT_EQ(line.served.archive.SqlExecute("insert into V (id) values (1)"), 1);
  });
  struct Case {
    const char* update;
    const char* said;  // nullptr: it runs
    const char* stored;
  } cases[] = {
      {"update V set I=99999",
       "'99999' lies outside the range of its field (from -32768 to 32767) for the field I", "0\t0\t0\t0"},
      {"update V set U=0-1",
       "'-1' lies outside the range of its field (from 0 to 18446744073709551615) for the field U",
       "0\t0\t0\t0"},
      {"update V set S=1000000*1000000*1000000*1000000*1000000*1000000*1000000",
       "lies outside the range of its field (from -3.4028235e38 to 3.4028235e38) for the field S",
       "0\t0\t0\t0"},
      {"update V set F=1e3, S=2.5e-3", nullptr, "0\t0\t0.0024999999\t1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    clsCapture err;
    line.output.Err = err.file;
    int status = -1;
    line.Run(/*local=*/false, c.update, status);
    std::fflush(err.file);
    line.output.Err = stderr;
    EXPECT_EQ(status != 0, c.said != nullptr) << err.text;
    if (c.said) EXPECT_NE(err.text.find(c.said), std::string::npos) << err.text;
    std::string stored;
    for (const char* field : {"I", "U", "S", "F"}) {
      line.served.Locked([&] {
        const qarnbase::clsString text = line.served.archive.QueryStr(
            qarnbase::clsString((std::string("select ") + field + " from V").c_str()), qarnbase::clsString(),
            /*store=*/false);
        stored +=
            (stored.empty() ? "" : "\t") + std::string(text.c_str(), static_cast<size_t>(text.Length()));
      });
    }
    EXPECT_EQ(stored, c.stored);
  }
}

}  // namespace
}  // namespace qsockets
