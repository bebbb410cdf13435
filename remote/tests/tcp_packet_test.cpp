/*
 * Checks a packet from the items packed into it, through the bytes on a loopback connection, to
 * the values read back, and what is refused on the way. Expected payloads are written out in hex;
 * most tests send a packet p through Exchange and read q in the order in which p was packed, since
 * an item carries a tag but no name. ReceiveRaw feeds handmade bytes to the receiver, and
 * ReceiveUnder receives through a socket with its own decode limit. A bad header closes the
 * connection, while damage inside a received payload throws from the reader and stays on record in
 * the packet until Rewind.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "QarnBase/file.h"
#include "QarnBase/tests/heap_bytes.h"
#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/table_info.h"
#include "remote/remote.h"
#include "remote/tests/loopback.h"

namespace qsockets {
namespace {

using qarnbase::clsCStrings;
using qarnbase::clsCurrency;
using qarnbase::clsDateTime;
using qarnbase::clsIntegers;
using qarnbase::clsStrings;
using qarnbase::test::C;
using qarnbase::test::S;
using test::Hex;
using test::Pair;
using test::RawRead;
using test::RawWrite;

// While a packet is being written the cursor counts the payload bytes without the 24-byte header,
// so this gives just what the Pack calls have added.
std::string PayloadOf(const clsTcpPacket& p) {
  return std::string(p.Buffer() + clsTcpPacket::kHeaderSize, size_t(p.GetCursor()));
}

struct ItemCase {
  const char* name;
  std::function<void(clsTcpPacket&)> pack;
  const char* hex;
};

TEST(TcpPacket, ItemBytes) {
  clsStrings keyed;
  keyed.AddValue("k", "v");
  clsCStrings texts;
  texts.Add(new clsString("a"));
  texts.Add(new clsString(""));
  clsIntegers keyedInts;
  keyedInts.AddValue("x", 5);
  qarnbase::clsPCollection<int> ints;
  ints.AddCopy(1);
  ints.AddCopy(2);
  qarnbase::clsCollection<clsStrings> lists;
  lists.Add(new clsStrings());
  // A length or count is itself a packed int: "ab" is tag 03, then 01 02000000 for the length 2,
  // then the letters, while an empty text is the single byte 05. Currency 123.45 is the mantissa
  // 12345, hex 3039, in eight bytes and then its 2 decimals, low byte first. The date is a text of
  // eight bytes with the high byte first: 07e8 is 2024 and 1777 is 6007.
  const std::vector<ItemCase> cases = {
      {"int", [](clsTcpPacket& p) { p.Pack_int(7); }, "01 07000000"},
      {"negative int", [](clsTcpPacket& p) { p.Pack_int(-2); }, "01 feffffff"},
      {"uint", [](clsTcpPacket& p) { p.Pack_uint(0x80000001u); }, "02 01000080"},
      {"char", [](clsTcpPacket& p) { p.Pack_char('A'); }, "00 41"},
      {"text", [](clsTcpPacket& p) { p.Pack_string("ab"); }, "03 01 02000000 6162"},
      {"empty text", [](clsTcpPacket& p) { p.Pack_string(""); }, "05"},
      {"true", [](clsTcpPacket& p) { p.Pack_bool(true); }, "0e"},
      {"false", [](clsTcpPacket& p) { p.Pack_bool(false); }, "0d"},
      {"currency 123.45", [](clsTcpPacket& p) { p.Pack_currency(clsCurrency::FromMantissa(12345, 2)); },
       "0f 3930000000000000 02000000"},
      {"enum", [](clsTcpPacket& p) { p.Pack_enum(3); }, "10 01 03000000"},
      {"double", [](clsTcpPacket& p) { p.Pack_double(1.0); }, "11 000000000000f03f"},
      {"int64", [](clsTcpPacket& p) { p.Pack_int64(-2); }, "14 feffffffffffffff"},
      {"empty date", [](clsTcpPacket& p) { p.Pack_datetime(clsDateTime()); }, "12 05"},
      {"date", [](clsTcpPacket& p) { p.Pack_datetime(clsDateTime(2024, 2, 3, 4, 5, 6007)); },
       "12 03 01 08000000 07e8 02 03 04 05 1777"},
      {"keyed texts", [&](clsTcpPacket& p) { p.Pack_strings(keyed); },
       "06 01 01000000 03 01 01000000 6b 03 01 01000000 76"},
      {"texts", [&](clsTcpPacket& p) { p.Pack_cstrings(texts); }, "07 01 02000000 03 01 01000000 61 05"},
      {"master", [](clsTcpPacket& p) { p.Pack_master(orvante::clsMaster(3, "m", "d")); },
       "08 01 03000000 03 01 01000000 6d 03 01 01000000 64"},
      {"keyed ints", [&](clsTcpPacket& p) { p.Pack_integers(keyedInts); },
       "0a 01 01000000 03 01 01000000 78 01 05000000"},
      {"ints", [&](clsTcpPacket& p) { p.Pack_ints(ints); }, "0b 01 02000000 01 01000000 01 02000000"},
      {"list of lists", [&](clsTcpPacket& p) { p.Pack_stringslist(lists); }, "13 01 01000000 06 01 00000000"},
  };
  for (const auto& c : cases) {
    clsTcpPacket p;
    c.pack(p);
    EXPECT_EQ(PayloadOf(p), Hex(c.hex)) << c.name;
  }
}

TEST(TcpPacket, TableInfoBytesInOrder) {
  const int widths[] = {80, 80};
  orvante::clsTableInfo info(/*owner=*/nullptr, "T", "id,Name", "LT", "", "", clsString(), 0, widths);
  // The values 2, 3 and 9 differ from each other, so two of these fields swapped in the packet
  // would change the bytes compared below.
  info.RowCount = 2;
  info.FolderId = 3;
  info.AutoIncIndex = 0;
  info.AutoIncValue = 9;
  info.Transient = 1;
  clsTcpPacket p;
  p.Pack_tableinfo(info);
  // The texts that are empty still take their byte 05, so the fields keep their places. The widths
  // stand as a count of 2 and twice 80, hex 50, without the tag 0b that Pack_ints would put before
  // them.
  std::string expected = Hex("09 01 02000000 01 03000000 01 00000000 01 09000000 01 00000000") +
                         Hex("03 01 01000000") + "T" + Hex("03 01 07000000") + "id,Name" + Hex("05") +
                         Hex("03 01 02000000") + "LT" + Hex("05 05 05 01 00000000") +
                         Hex("01 02000000 01 50000000 01 50000000") + Hex("0e 05 0d 05 05 05");
  EXPECT_EQ(PayloadOf(p), expected);
}

// Sends p from one end of a pair and receives it into q at the other.
bool Exchange(Pair& pair, clsTcpPacket& p, clsTcpPacket& q) {
  // The receiver needs its own thread: a large payload fills the socket buffers, and a send on
  // this thread would then wait for a reader that has not started.
  auto received = std::async(std::launch::async, [&] { return q.Receive(pair.server.get()); });
  // The payload stays in p, so callers can look at its cursor and size after the exchange.
  bool sent = p.Send(&pair.client, /*clear=*/false);
  // The result of the receiver is fetched first, so its thread has finished with q even when the
  // send failed.
  return received.get() && sent;
}

TEST(TcpPacket, EveryKindRoundTrips) {
  Pair pair;
  clsTcpPacket p, q;
  clsStrings keyed;
  keyed.AddValue("a", "1");
  keyed.AddValue("a", "2");  // duplicates are kept
  clsCStrings texts;
  texts.Add(new clsString("x"));
  clsIntegers keyedInts;
  keyedInts.AddValue("n", -4);
  qarnbase::clsPCollection<int> ints;
  ints.AddCopy(42);
  qarnbase::clsCollection<clsStrings> lists;
  lists.Add(new clsStrings(keyed));
  const int widths[] = {40, 120};
  orvante::clsTableInfo info(/*owner=*/nullptr, "Frames", "idFrame,Text", "LT", "idFrame", "idFrame",
                             clsString(), 0, widths);
  info.AutoIncIndex = 0;
  info.SetFormulas(C("Text=1+1"));
  info.SetLinkFields(C("idFrame=L.id:Name"));
  info.FastGet = "fg";
  info.OriginalQuery = 1;
  // The length is given because the constructor would otherwise stop at the zero byte in the
  // middle. Together with the byte ff it shows that a text is carried by its length and not as
  // printable characters.
  const std::string binary("a\0b\xff", 4);

  p.Pack_char('z');
  p.Pack_int(-7);
  p.Pack_uint(4000000000u);
  p.Pack_string(C(binary));
  p.Pack_strings(keyed);
  p.Pack_cstrings(texts);
  p.Pack_master(orvante::clsMaster(5, "mf", "df"));
  p.Pack_tableinfo(info);
  p.Pack_integers(keyedInts);
  p.Pack_ints(ints);
  p.Pack_bool(true);
  p.Pack_currency(clsCurrency::FromMantissa(-12345, 2));
  p.Pack_enum(6);
  p.Pack_double(-0.125);
  p.Pack_datetime(clsDateTime(2026, 12, 14, 18, 59, 1234));
  p.Pack_stringslist(lists);
  // A value of this size does not fit in 32 bits, so an item cut to an int would come back
  // changed.
  p.Pack_int64(-(1LL << 40));
  ASSERT_TRUE(Exchange(pair, p, q));

  // The reads follow the order of the Pack calls exactly; one out of turn would meet another
  // item's tag and throw.
  EXPECT_EQ(q.UnPack_char(), 'z');
  EXPECT_EQ(q.UnPack_int(), -7);
  EXPECT_EQ(q.UnPack_uint(), 4000000000u);
  clsString text;
  q.UnPack_string(text);
  EXPECT_EQ(S(text), binary);
  clsStrings keyedBack;
  q.UnPack_strings(keyedBack);
  ASSERT_EQ(keyedBack.Count(), 2);
  // Entry 1 is the second "a". It is read by position, because the key alone cannot tell the two
  // entries apart.
  EXPECT_EQ(S(keyedBack.GetKeyText(1)), "a");
  EXPECT_EQ(S(keyedBack.GetString(1)), "2");
  clsCStrings textsBack;
  q.UnPack_cstrings(textsBack);
  ASSERT_EQ(textsBack.Count(), 1);
  EXPECT_EQ(S(*textsBack.GetItem(0)), "x");
  orvante::clsMaster master;
  q.UnPack_master(master);
  EXPECT_EQ(master.MasterQuery, 5);
  EXPECT_EQ(S(master.MasterField), "mf");
  EXPECT_EQ(S(master.DetailField), "df");
  orvante::clsTableInfo infoBack;
  // Emptied first, so the two widths counted below can only have come from the packet.
  infoBack.DisplayWidths.Clear();
  q.UnPack_tableinfo(infoBack);
  EXPECT_EQ(S(infoBack.TableName), "Frames");
  EXPECT_EQ(S(infoBack.GetFields()), S(info.GetFields()));
  EXPECT_EQ(S(infoBack.FieldTypes), "LT");
  EXPECT_EQ(infoBack.AutoIncIndex, info.AutoIncIndex);
  EXPECT_EQ(S(infoBack.PrimaryKey), "idFrame");
  EXPECT_EQ(S(infoBack.OrderBy), "idFrame");
  EXPECT_EQ(S(infoBack.GetFormulas()), "Text=1+1");
  EXPECT_EQ(S(infoBack.GetLinkFields()), "idFrame=L.id:Name");
  EXPECT_EQ(S(infoBack.FastGet), "fg");
  EXPECT_EQ(infoBack.OriginalQuery, 1);
  ASSERT_EQ(infoBack.DisplayWidths.Count(), 2);
  EXPECT_EQ(infoBack.DisplayWidths.GetValue(1), 120);
  clsIntegers keyedIntsBack;
  q.UnPack_integers(keyedIntsBack);
  EXPECT_EQ(keyedIntsBack.GetValue("n"), -4);
  qarnbase::clsPCollection<int> intsBack;
  q.UnPack_ints(intsBack);
  ASSERT_EQ(intsBack.Count(), 1);
  EXPECT_EQ(intsBack.GetValue(0), 42);
  EXPECT_TRUE(q.UnPack_bool());
  clsCurrency amount;
  q.UnPack_currency(amount);
  EXPECT_EQ(amount.GetMantissa(), -12345);
  EXPECT_EQ(amount.GetDecimals(), 2);
  EXPECT_EQ(q.UnPack_enum(), 6);
  EXPECT_EQ(q.UnPack_double(), -0.125);
  clsDateTime when;
  q.UnPack_datetime(when);
  EXPECT_TRUE(when == clsDateTime(2026, 12, 14, 18, 59, 1234));
  qarnbase::clsCollection<clsStrings> listsBack;
  q.UnPack_stringslist(listsBack);
  ASSERT_EQ(listsBack.Count(), 1);
  EXPECT_EQ(listsBack.GetItem(0)->Count(), 2);
  EXPECT_EQ(q.UnPack_int64(), -(1LL << 40));
  // After the last read the cursor plus the header equals the packet's size, so the readers
  // together took as many bytes as the packers wrote.
  EXPECT_EQ(q.GetCursor() + clsTcpPacket::kHeaderSize, q.GetWireSize());
}

TEST(TcpPacket, PacksOnlyAboveThirtyTwoBytesAndOnlyWhenSmaller) {
  struct Case {
    int zeros;
    int wire;  // payload bytes on the connection
  } cases[] = {{0, 0}, {32, 32}, {33, 27}};
  // Each case gets a fresh pair, so the header read below is the first thing on its connection.
  for (const auto& c : cases) {
    Pair pair;
    clsTcpPacket p;
    p.UserId = 7;
    for (int i = 0; i < c.zeros; ++i) p.PushByte(0);
    ASSERT_TRUE(p.Send(&pair.client, false));
    // After Send the cursor counts the payload as it went out: 32 zeros stay 32, while 33 leave as
    // 27, which makes 24 + 27 = 51 bytes with the header.
    EXPECT_EQ(p.GetCursor(), c.wire) << c.zeros;
    EXPECT_EQ(p.GetWireSize(), 24 + c.wire) << c.zeros;
    const std::string header = RawRead(pair.server->GetHandle(), 24);
    ASSERT_EQ(header.size(), 24u);
    // The four words compared are the mark 5f, the plain length, the wire length and the tag, low
    // byte first; for 33 zeros that is 5f, 33, 27 and 7. One char is enough for each length as
    // both are small. The last eight header bytes are not compared.
    EXPECT_EQ(header.substr(0, 16), Hex("5f000000") + std::string(1, char(c.zeros)) + Hex("000000") +
                                        std::string(1, char(c.wire)) + Hex("000000 07000000"));
  }
  // Bytes that do not pack smaller travel as they are.
  Pair pair;
  clsTcpPacket p, q;
  std::string noise;
  // The factor 97 is odd, so the 40 bytes all differ modulo 256 and leave the packer no repeats to
  // shorten.
  for (int i = 0; i < 40; ++i) noise += char(i * 97 + 13);
  for (char ch : noise) p.PushByte(static_cast<unsigned char>(ch));
  ASSERT_TRUE(Exchange(pair, p, q));
  EXPECT_EQ(p.GetCursor(), 40);
  EXPECT_EQ(std::string(q.Buffer() + 24, 40), noise);
}

TEST(TcpPacket, EmptyPayloadTravelsAndReadingItThrowsOverflow) {
  Pair pair;
  clsTcpPacket p, q;
  // A header with no payload is a complete packet, so the receipt succeeds and only the first read
  // fails, for want of a tag byte.
  ASSERT_TRUE(Exchange(pair, p, q));
  EXPECT_EQ(q.GetWireSize(), 24);
  try {
    q.UnPack_int();
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "clsTcpPacket: Read Buffer Overflow!");
  }
}

// Writes raw header + payload bytes to the receiving side and tries a receipt.
bool ReceiveRaw(const std::string& bytes, bool* stillConnected) {
  Pair pair;
  // The client's sending side is shut right after this write. A receiver that wants more than was
  // sent then meets the end of the stream instead of waiting for more.
  RawWrite(pair.client.GetHandle(), bytes);
  ::shutdown(pair.client.GetHandle(), SHUT_WR);
  clsTcpPacket q;
  bool ok = q.Receive(pair.server.get());
  *stillConnected = pair.server->IsConnected();
  return ok;
}

// The arguments are the first three header words in hex, low byte first, so "0a000000" claims 10
// bytes. The tag and the last eight bytes are zero.
std::string Header(const std::string& magic, const std::string& plain, const std::string& wire) {
  return Hex(magic + plain + wire + "00000000 0000000000000000");
}

// Each case breaks one rule. The length 01000002 reads as hex 02000001, one byte above 32 MB, and
// ffffffff is -1. In "wire above plain" the five claimed bytes are really sent, so the refusal
// comes from the lengths and not from missing data.
TEST(TcpPacket, MalformedHeadersCloseTheConnection) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"magic", Header("5e000000", "00000000", "00000000")},
      {"negative plain", Header("5f000000", "ffffffff", "00000000")},
      {"plain above 32 MB", Header("5f000000", "01000002", "00000000")},
      {"negative wire", Header("5f000000", "04000000", "ffffffff")},
      {"wire above plain", Header("5f000000", "04000000", "05000000") + "abcde"},
      {"kick zeros", std::string(512, '\0')},
  };
  for (const auto& c : cases) {
    // Set to the opposite of what is expected, so the check below depends on what ReceiveRaw
    // stores.
    bool connected = true;
    EXPECT_FALSE(ReceiveRaw(c.bytes, &connected)) << c.name;
    EXPECT_FALSE(connected) << c.name;
  }
  // The limits themselves are accepted.
  bool connected = false;
  // Equal plain and wire lengths stand for a payload that was not packed, so "abcd" is taken as it
  // is.
  EXPECT_TRUE(ReceiveRaw(Header("5f000000", "04000000", "04000000") + "abcd", &connected));
  EXPECT_TRUE(connected);
}

TEST(TcpPacket, PeerThatStopsAfterTheHeaderIsDroppedAfterOneSlice) {
  Pair pair;
  pair.server->SetWaitSlice(50);
  // The header promises 10 bytes and 3 arrive. The client stays open, so no end of stream tells
  // the receiver; the wait running out without a further byte is what ends the receipt.
  RawWrite(pair.client.GetHandle(), Header("5f000000", "0a000000", "0a000000") + "abc");
  clsTcpPacket q;
  EXPECT_FALSE(q.Receive(pair.server.get()));
  EXPECT_FALSE(pair.server->IsConnected());
}

TEST(TcpPacket, BlockThatUnpacksToAnotherLengthClosesTheConnection) {
  qarnbase::clsCompressLZ lz;
  const std::string plain(100, 'x');
  ASSERT_TRUE(lz.Compress({plain.data(), int(plain.size())}));
  const std::string block(lz.Output(), size_t(lz.OutputSize()));
  auto header = [&](int plainLength) {
    std::string h = Hex("5f000000");
    // The claimed plain length, the true length of the block and a zero tag go out low byte first,
    // so 100 becomes 64 00 00 00. Only the first of them is ever false.
    for (int v : {plainLength, int(block.size()), 0}) {
      for (int i = 0; i < 4; ++i) h += char(v >> (8 * i));
    }
    return h + std::string(8, '\0');
  };
  bool connected = true;
  // The block holds 100 bytes. A claim of 99 leaves no room for the last one and a claim of 101
  // leaves a byte unfilled; both must be refused.
  EXPECT_FALSE(ReceiveRaw(header(99) + block, &connected));
  EXPECT_FALSE(connected);
  EXPECT_FALSE(ReceiveRaw(header(101) + block, &connected));
  EXPECT_FALSE(connected);
  EXPECT_TRUE(ReceiveRaw(header(100) + block, &connected));
}

TEST(TcpPacket, ReadErrorsThrowTheirTexts) {
  struct Case {
    const char* name;
    std::string payload;
    std::function<void(clsTcpPacket&)> read;
    const char* text;
    // The offset is where the cursor stood. A wrong tag has already been passed, which gives 1, or
    // 2 for the tag of a length inside a text. A bad length or count is reported behind itself, at
    // 1 + 5 = 6. The table's count follows the tag, five ints, seven empty texts and one more int:
    // 1 + 25 + 7 + 5 + 5 = 43. Currency needs its 12 bytes at once, so with 10 left the report
    // stays at 1.
    int at;  // the payload offset the damage is reported at
  } cases[] = {
      {"bool byte", Hex("01"), [](clsTcpPacket& p) { p.UnPack_bool(); }, "UnPack_bool failed!", 1},
      {"int tag", Hex("05"), [](clsTcpPacket& p) { p.UnPack_int(); }, "clsTcpPacket::CheckCode failed!", 1},
      {"text length tag", Hex("03 02 01000000 61"), [](clsTcpPacket& p) { p.UnPack_uint(); },
       "clsTcpPacket::CheckCode failed!", 1},
      {"nested int tag", Hex("03 02 01000000 61"),
       [](clsTcpPacket& p) {
         clsString s;
         p.UnPack_string(s);
       },
       "clsTcpPacket::CheckCode failed!", 2},
      {"text tag", Hex("01 00000000"),
       [](clsTcpPacket& p) {
         clsString s;
         p.UnPack_string(s);
       },
       "Invalid string in packet", 1},
      {"truncated int", Hex("01 0700"), [](clsTcpPacket& p) { p.UnPack_int(); },
       "clsTcpPacket: Read Buffer Overflow!", 1},
      {"text longer than the rest", Hex("03 01 05000000 6162"),
       [](clsTcpPacket& p) {
         clsString s;
         p.UnPack_string(s);
       },
       "clsTcpPacket: Read Buffer Overflow!", 6},
      {"negative text length", Hex("03 01 ffffffff"),
       [](clsTcpPacket& p) {
         clsString s;
         p.UnPack_string(s);
       },
       "clsTcpPacket: Read Buffer Overflow!", 6},
      {"list count beyond the rest", Hex("07 01 ffffff7f 05"),
       [](clsTcpPacket& p) {
         clsCStrings l;
         p.UnPack_cstrings(l);
       },
       "clsTcpPacket: Read Buffer Overflow!", 6},
      {"list of lists count", Hex("13 01 00000001"),
       [](clsTcpPacket& p) {
         qarnbase::clsCollection<clsStrings> l;
         p.UnPack_stringslist(l);
       },
       "clsTcpPacket: Read Buffer Overflow!", 6},
      {"table widths count",
       Hex("09 01000000000100000000010000000001000000000100000000 05 05 05 05 05 05 05") +
           Hex("01 00000000 01 ffffff00"),
       [](clsTcpPacket& p) {
         orvante::clsTableInfo t;
         p.UnPack_tableinfo(t);
       },
       "clsTcpPacket: Read Buffer Overflow!", 43},
      {"packed text that does not unpack", Hex("04 01 03000000 000000"),
       [](clsTcpPacket& p) {
         clsString s;
         p.UnPack_string(s);
       },
       "Invalid string in packet", 9},
      {"currency cut short", Hex("0f 0100000000000000 0200"),
       [](clsTcpPacket& p) {
         clsCurrency c;
         p.UnPack_currency(c);
       },
       "clsTcpPacket: Read Buffer Overflow!", 1},
  };
  for (const auto& c : cases) {
    Pair pair;
    clsTcpPacket p, q;
    // The payload is pushed byte by byte because the Pack methods would write well-formed items.
    // The packet around it is sound, so the receipt succeeds and the damage shows only on reading.
    for (char ch : c.payload) p.PushByte(static_cast<unsigned char>(ch));
    ASSERT_TRUE(Exchange(pair, p, q)) << c.name;
    try {
      c.read(q);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const qarnbase::clsCorruptData& e) {
      EXPECT_STREQ(e.what(), c.text) << c.name;
      EXPECT_EQ(e.Damage().Offset(), c.at) << c.name;
    }
    // The packet keeps the report until it is read again from the start.
    EXPECT_EQ(S(q.Damage().Reason()), c.text) << c.name;
    EXPECT_EQ(q.Damage().Offset(), c.at) << c.name;
    // Reading from the start begins with a clear record, so an old report cannot be taken for
    // damage found by the new read.
    q.Rewind();
    EXPECT_FALSE(q.Damage().Found()) << c.name;
  }
}

TEST(TcpPacket, ListCountBeyondTheRestIsRefusedBeforeAnyEntry) {
  // One int entry follows; a count of two is already one past the payload.
  for (const char* count : {"03000000", "02000000"}) {
    Pair pair;
    clsTcpPacket p, q;
    for (char ch : Hex(std::string("0b 01 ") + count + " 01 07000000"))
      p.PushByte(static_cast<unsigned char>(ch));
    ASSERT_TRUE(Exchange(pair, p, q));
    qarnbase::clsPCollection<int> ints;
    // An entry takes five bytes, so a count of 2 needs ten where five are left. The count is
    // refused as a whole: the 7 that could have been read is not added either.
    EXPECT_THROW(q.UnPack_ints(ints), std::exception) << count;
    EXPECT_EQ(ints.Count(), 0) << count;
  }
}

TEST(TcpPacket, PackedTextIsAcceptedWhenReading) {
  qarnbase::clsCompressLZ lz;
  const std::string text = "hello hello hello";
  ASSERT_TRUE(lz.Compress({text.data(), int(text.size())}));
  Pair pair;
  clsTcpPacket p, q;
  // The item is built by hand as tag 4, a packed int and the LZ block. The int gives the length of
  // the block, not of the text it unpacks to.
  p.PushByte(4);
  p.Pack_int(lz.OutputSize());
  for (int i = 0; i < lz.OutputSize(); ++i) p.PushByte(static_cast<unsigned char>(lz.Output()[i]));
  ASSERT_TRUE(Exchange(pair, p, q));
  clsString out;
  q.UnPack_string(out);
  EXPECT_EQ(S(out), text);
}

// A text list of count packed texts, each an LZ block of zeros bytes.
void PackZeroTexts(clsTcpPacket& p, int count, int zeros) {
  // One block is made here and written count times, so a long list costs a single compression.
  qarnbase::clsCompressLZ lz(/*level=*/1);
  const std::string plain(size_t(zeros), '\0');
  ASSERT_TRUE(lz.Compress({plain.data(), zeros}));
  p.PushByte(clsTcpPacket::TAG_CSTRINGS);
  p.Pack_int(count);
  for (int i = 0; i < count; ++i) {
    p.PushByte(clsTcpPacket::TAG_PACKED_STRING);
    p.Pack_int(lz.OutputSize());
    for (int b = 0; b < lz.OutputSize(); ++b) p.PushByte(static_cast<unsigned char>(lz.Output()[b]));
  }
}

// A reading of the heap in bytes. The difference between two readings is what the objects made
// between them still hold.
long long Allocated() { return qarnbase::test::HeapBytes(); }

// Receives what p holds on a connection whose socket allows limit bytes of
// decoded objects per packet (0: the codec's own).
bool ReceiveUnder(long long limit, clsTcpPacket& p, clsTcpPacket& q) {
  // The limit is asked of the receiving socket through this override, so the test needs its own
  // socket class and cannot use a Pair.
  class Limited : public clsSocket {
   public:
    Limited(int handle, long long limit) : clsSocket(/*owner=*/nullptr, handle), limit_(limit) {}
    long long DecodeLimit() override { return limit_; }

   private:
    long long limit_;
  };
  // These sockets end with the function, yet callers read q afterwards. The limit therefore has to
  // be taken into q at receipt and not asked of the socket during a read.
  test::Listener listener;
  clsSocket client(/*owner=*/nullptr, -1);
  if (!client.Connect("127.0.0.1", listener.Port(), true, "", nullptr)) return false;
  Limited server(listener.Accept(), limit);
  DefaultFilterContext.Attach(&server, 1);
  // Received on a second thread for the same reason as in Exchange: the send must not wait for a
  // reader that has not started.
  auto received = std::async(std::launch::async, [&] { return q.Receive(&server); });
  const bool sent = p.Send(&client, /*clear=*/false);
  return received.get() && sent;
}

// Every object a reader makes counts at its in-memory cost against the
// packet's decode limit, before it is made: a list whose entries would pass
// it is refused with no entry made, one that fits exactly is read.
TEST(TcpPacket, DecodedObjectsCountAgainstTheLimitBeforeTheyAreMade) {
  constexpr long long kEntry = clsTcpPacket::kEntryCost, kText = clsTcpPacket::kTextCost;
  struct Case {
    const char* name;
    long long each;  // what one entry counts
    std::function<void(clsTcpPacket&, int)> pack;
    // The entries made; held gets the bytes they take while they exist.
    std::function<int(clsTcpPacket&, long long& held)> read;
  };
  // The cost of an entry follows from what it makes: a text list makes an entry and a text, a
  // keyed list an entry with a key and a text, an int list the entry alone, and a list of lists an
  // entry and a list object.
  const Case cases[] = {
      {"empty texts", kEntry + kText,
       [](clsTcpPacket& p, int n) {
         p.PushByte(clsTcpPacket::TAG_CSTRINGS);
         p.Pack_int(n);
         for (int i = 0; i < n; ++i) p.PushByte(clsTcpPacket::TAG_EMPTY_STRING);
       },
       [](clsTcpPacket& q, long long& held) {
         // Read before the list exists, so its own storage is counted along with the entries.
         const long long before = Allocated();
         clsCStrings out;
         // The exception is swallowed here so that the list can still be looked at after a
         // refusal. The caller learns of the refusal from the packet's damage record.
         try {
           q.UnPack_cstrings(out);
         } catch (const qarnbase::clsCorruptData&) {
         }
         // Measured while the list is still alive; once it is destroyed there would be nothing
         // left to see.
         held = Allocated() - before;
         return out.Count();
       }},
      {"keyed texts", kEntry + 2 * kText,
       [](clsTcpPacket& p, int n) {
         p.PushByte(clsTcpPacket::TAG_STRINGS);
         p.Pack_int(n);
         // An entry is a key and a text, so n entries take 2 x n empty texts, one byte each.
         for (int i = 0; i < 2 * n; ++i) p.PushByte(clsTcpPacket::TAG_EMPTY_STRING);
       },
       [](clsTcpPacket& q, long long& held) {
         const long long before = Allocated();
         clsStrings out;
         try {
           q.UnPack_strings(out);
         } catch (const qarnbase::clsCorruptData&) {
         }
         held = Allocated() - before;
         return out.Count();
       }},
      {"integers", kEntry,
       [](clsTcpPacket& p, int n) {
         qarnbase::clsPCollection<int> ints;
         for (int i = 0; i < n; ++i) ints.AddCopy(i);
         p.Pack_ints(ints);
       },
       [](clsTcpPacket& q, long long& held) {
         const long long before = Allocated();
         qarnbase::clsPCollection<int> out;
         try {
           q.UnPack_ints(out);
         } catch (const qarnbase::clsCorruptData&) {
         }
         held = Allocated() - before;
         return out.Count();
       }},
      {"lists of lists", kEntry + static_cast<long long>(sizeof(clsStrings)),
       [](clsTcpPacket& p, int n) {
         qarnbase::clsCollection<clsStrings> lists;
         for (int i = 0; i < n; ++i) lists.Add(new clsStrings());
         p.Pack_stringslist(lists);
       },
       [](clsTcpPacket& q, long long& held) {
         const long long before = Allocated();
         qarnbase::clsCollection<clsStrings> out;
         try {
           q.UnPack_stringslist(out);
         } catch (const qarnbase::clsCorruptData&) {
         }
         held = Allocated() - before;
         return out.Count();
       }},
  };
  constexpr int kFits = 100;
  for (const Case& c : cases) {
    for (int n : {kFits, kFits + 1}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
      clsTcpPacket p, q;
      c.pack(p, n);
      // The limit is the cost of exactly 100 entries. A hundred fill it to the last byte and are
      // read; 101 would pass it by one entry.
      ASSERT_TRUE(ReceiveUnder(kFits * c.each, p, q));
      long long held = 0;
      // The refused list must be empty and not hold 100 entries, which shows that the cost is
      // checked for the whole count before the first entry is made.
      EXPECT_EQ(c.read(q, held), n == kFits ? n : 0);
      // What was counted covers what the entries really take (known where
      // the allocator reports it).
      EXPECT_LE(held, q.Decoded());
      EXPECT_EQ(q.Damage().Found(), n != kFits);
      if (n != kFits) EXPECT_EQ(S(q.Damage().Reason()), "clsTcpPacket: Decode Limit Exceeded!");
    }
  }
}

// Packed texts are a few bytes each however much they unpack to: each
// unpacks within what is left of the decode limit, and one past it is
// refused before it is allocated.
TEST(TcpPacket, PackedTextsUnpackWithinTheDecodeLimit) {
  constexpr long long kLimit = 1 << 20;
  // The list's entry and the text object count too.
  constexpr int kFits = int(kLimit - clsTcpPacket::kEntryCost - 2 * clsTcpPacket::kTextCost);
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    clsTcpPacket p, q;
    // With extra at 0 the text and its objects fill the limit exactly; with 1 the text is a single
    // byte too long.
    PackZeroTexts(p, 1, kFits + extra);
    ASSERT_TRUE(ReceiveUnder(kLimit, p, q));
    clsCStrings texts;
    if (extra == 0) {
      q.UnPack_cstrings(texts);
      ASSERT_EQ(texts.Count(), 1);
      EXPECT_EQ(texts.GetItem(0)->Length(), kFits);
    } else {
      EXPECT_THROW(q.UnPack_cstrings(texts), qarnbase::clsCorruptData);
    }
  }
  // Many texts that each fit alone: the one that passes the limit is
  // refused, whatever the ones before it took; reading again counts again.
  clsTcpPacket p, q;
  // Four such texts already make up the whole limit before their entries and objects are counted,
  // so the reader has to stop at the fourth at the latest, far short of the 40.
  PackZeroTexts(p, 40, int(kLimit / 4));
  ASSERT_TRUE(ReceiveUnder(kLimit, p, q));
  clsCStrings texts;
  EXPECT_THROW(q.UnPack_cstrings(texts), qarnbase::clsCorruptData);
  q.Rewind();
  EXPECT_THROW(q.UnPack_cstrings(texts), qarnbase::clsCorruptData);
}

// The list bomb: a small packet on the wire whose list claims one empty
// entry per payload byte is refused under the codec's own limit at once,
// before its entries take their memory.
TEST(TcpPacket, ListBombIsRefusedUnderTheDefaultLimit) {
  constexpr int kEntries = 1 << 20;
  clsTcpPacket p, q;
  p.PushByte(clsTcpPacket::TAG_CSTRINGS);
  p.Pack_int(kEntries);
  // One byte repeated packs to very little: the payload of 1 + 5 + 1,048,576 bytes has to cross in
  // fewer than 65,536, header included.
  for (int i = 0; i < kEntries; ++i) p.PushByte(clsTcpPacket::TAG_EMPTY_STRING);
  ASSERT_TRUE(ReceiveUnder(0, p, q));
  EXPECT_LT(p.GetWireSize(), 64 * 1024);
  EXPECT_EQ(q.DecodeLimit(),
            clsTcpPacket::kDecodeFactor * static_cast<long long>(clsTcpPacket::kMaxPlainLength));
  clsCStrings texts;
  // As many bytes follow as the count claims, so the check against the rest of the payload lets it
  // pass. The decode limit is what refuses it, since an empty text costs far more in memory than
  // its one byte.
  EXPECT_THROW(q.UnPack_cstrings(texts), qarnbase::clsCorruptData);
  EXPECT_EQ(texts.Count(), 0);
}

TEST(TcpPacket, ReceiptAdoptsTheTagUnlessItKeepsItsOwn) {
  for (bool keep : {false, true}) {
    Pair pair;
    // The constructor's argument decides whose tag counts: with false the 41 from the received
    // header replaces the 3, with true the 3 stays.
    clsTcpPacket p, q(keep);
    p.UserId = 41;
    q.UserId = 3;
    ASSERT_TRUE(Exchange(pair, p, q));
    EXPECT_EQ(q.UserId, keep ? 3 : 41);
  }
}

TEST(TcpPacket, SendFailsWithoutConnectionAndKeepsThePayload) {
  clsTcpPacket p;
  p.Pack_int(5);
  clsSocket closed(/*owner=*/nullptr, -1);
  // Clearing is asked for in both calls but must not happen when the send fails, so the caller
  // still holds the payload and can send it again.
  EXPECT_FALSE(p.Send(nullptr, true));
  EXPECT_FALSE(p.Send(&closed, true));
  EXPECT_EQ(PayloadOf(p), Hex("01 05000000"));
}

TEST(TcpPacket, SendRefusesWhatNoReceiverTakes) {
  Pair pair;
  clsTcpPacket p;
  qarnbase::clsString big;
  // The letters alone fill the largest payload. The tag and the length add 1 + 5 bytes, so the
  // item is six bytes too long.
  big.SetBytes(std::string(clsTcpPacket::kMaxPlainLength, 'q').data(), clsTcpPacket::kMaxPlainLength);
  // The item that takes the message past the largest payload is refused
  // as it is written; what was written before it may still go.
  EXPECT_THROW(p.Pack_string(big), clsTcpPacket::clsTooLarge);
  // The refused item leaves nothing behind, not even its tag, so the int packed next starts a
  // well-formed payload.
  EXPECT_EQ(p.GetCursor(), 0);
  p.Pack_int(1);
  EXPECT_TRUE(p.Send(&pair.client, false));
}

TEST(TcpPacket, LargePacketsRoundTripOverLoopback) {
  Pair pair;
  clsTcpPacket p, q;
  // Text that packs, and bytes that do not: both directions of the packing.
  std::string text;
  while (text.size() < 3000000) text += "row " + std::to_string(text.size()) + ";";
  std::string noise(5000000, '\0');
  uint32_t x = 12345;
  for (char& ch : noise) {
    // The unsigned product wraps modulo 2^32, and the fixed seed gives the same bytes on each run.
    // The top eight bits are taken because the low bits of such a generator repeat after a short
    // period and might pack.
    x = x * 1103515245u + 12345u;
    ch = char(x >> 24);
  }
  for (const std::string* data : {&text, &noise}) {
    // Exchange leaves the payload in p, so without this the second message would begin with the
    // first one's text.
    p.Clear();
    p.Pack_string(C(*data));
    // The int behind the text shows that the reader stopped exactly at the text's end.
    p.Pack_int(99);
    ASSERT_TRUE(Exchange(pair, p, q));
    clsString back;
    q.UnPack_string(back);
    EXPECT_TRUE(S(back) == *data);
    EXPECT_EQ(q.UnPack_int(), 99);
  }
}

// A header that claims 32 MB costs the receiver what arrived, not what was
// claimed; a whole large packet still arrives, and ReleaseLarge gives its
// memory back.
TEST(TcpPacket, BufferGrowsWithWhatArrivesAndShrinksAfterUse) {
  Pair pair;
  pair.server->SetWaitSlice(50);
  // The words 00000002 read as hex 02000000, which is 32 MB exactly, so the header is accepted.
  // Only 100,000 bytes follow, and the receipt fails when no more come within the wait slice.
  RawWrite(pair.client.GetHandle(), Header("5f000000", "00000002", "00000002") + std::string(100000, 'x'));
  clsTcpPacket q(/*keepOwnTag=*/false, clsTcpPacket::kServerCapacity);
  EXPECT_FALSE(q.Receive(pair.server.get()));
  // The buffer may run ahead of the data, but by no more than four times: 400,000 bytes here
  // against the 33,554,432 claimed.
  EXPECT_LE(q.GetCapacity(), 4 * 100000);

  Pair whole;
  clsTcpPacket p;
  std::string big(5000000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 2654435761u >> 24);
  p.Pack_string(C(big));
  clsTcpPacket r(/*keepOwnTag=*/false, clsTcpPacket::kServerCapacity);
  ASSERT_TRUE(Exchange(whole, p, r));
  clsString back;
  r.UnPack_string(back);
  EXPECT_TRUE(S(back) == big);
  EXPECT_GE(r.GetCapacity(), 5000000);
  // The release comes after the text has been read, since the capacity it goes back to is too
  // small for a payload of 5,000,000 bytes.
  r.ReleaseLarge(clsTcpPacket::kServerCapacity);
  EXPECT_EQ(r.GetCapacity(), clsTcpPacket::kServerCapacity);
  // Still a working packet afterwards, in both directions.
  r.Clear();
  r.Pack_int(7);
  // The roles are turned round: the packet that was shrunk now sends, and the one that sent before
  // receives.
  ASSERT_TRUE(Exchange(whole, r, p));
  EXPECT_EQ(p.UnPack_int(), 7);
}

// Packing many small items grows the payload area by doubling (a result
// batch of 40,000 short texts is copied a few times, not once per item or
// per 4 KB), and the whole of it stays readable.
TEST(TcpPacket, PackingManySmallItemsGrowsTheAreaByDoubling) {
  clsTcpPacket p(/*keepOwnTag=*/false, clsTcpPacket::kServerCapacity);
  int capacity = p.GetCapacity(), grown = 0;
  for (int i = 0; i < 40000; ++i) {
    p.Pack_string(C("name " + std::to_string(i)));
    if (p.GetCapacity() == capacity) continue;
    EXPECT_GE(p.GetCapacity(), 2 * capacity);
    capacity = p.GetCapacity();
    ++grown;
  }
  // Each growth at least doubles the area, so five of them multiply it by 32 or more.
  EXPECT_LE(grown, 5);
  Pair pair;
  clsTcpPacket r(/*keepOwnTag=*/false, clsTcpPacket::kServerCapacity);
  ASSERT_TRUE(Exchange(pair, p, r));
  clsString text;
  // The texts are read in turn and the last must be the last one packed. A piece lost or shifted
  // while the area was moved would break the reading before that.
  for (int i = 0; i < 40000; ++i) r.UnPack_string(text);
  EXPECT_EQ(S(text), "name 39999");
}

// A socket's own limit stands below the codec's: one byte above it closes the
// connection, the limit itself is read.
TEST(TcpPacket, SocketLimitRefusesLargerPackets) {
  class Limited : public clsSocket {
   public:
    Limited(int handle) : clsSocket(/*owner=*/nullptr, handle) {}
    int PacketLimit() override { return 8; }
  };
  for (int plain : {8, 9}) {
    // Each length gets a connection of its own, because the refusal of the longer one closes it.
    test::Listener listener;
    clsSocket client(/*owner=*/nullptr, -1);
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port(), true, "", nullptr));
    Limited server(listener.Accept());
    DefaultFilterContext.Attach(&server, 1);
    clsTcpPacket p;
    p.SetPacking(false);
    // The tag and the length take six bytes, so 2 letters make a payload of 8 and 3 letters one of
    // 9.
    p.Pack_string(C(std::string(size_t(plain) - 6, 'a')));
    ASSERT_EQ(p.GetCursor(), plain);
    // A packet this small fits in the socket's buffer, so it can be sent before anyone reads and
    // needs no second thread.
    ASSERT_TRUE(p.Send(&client, false));
    clsTcpPacket q;
    EXPECT_EQ(q.Receive(&server), plain == 8) << plain;
    EXPECT_EQ(server.IsConnected(), plain == 8) << plain;
  }
}

// Once a packet has begun it must be whole within the deadline: a byte now
// and then, each well within one wait slice, does not keep it going.
TEST(TcpPacket, TricklingPeerMissesThePacketDeadline) {
  Pair pair;
  // The 34 bytes, 24 of header and 10 of payload, go out 30 ms apart and take about a second, so
  // the deadline passes while the header is still arriving.
  pair.server->SetPacketDeadline(200);
  const std::string bytes = Header("5f000000", "0a000000", "0a000000") + "0123456789";
  auto trickle = std::async(std::launch::async, [&] {
    for (char c : bytes) {
      // Once the receiver has closed the connection a plain send would raise SIGPIPE and end the
      // test program. With this flag it returns -1 and the thread stops.
      if (::send(pair.client.GetHandle(), &c, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });
  clsTcpPacket q;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(q.Receive(pair.server.get()));
  EXPECT_TRUE(pair.server->MissedDeadline());
  EXPECT_FALSE(pair.server->IsConnected());
  // The bound is loose on purpose of a slow machine; what it rules out is a receipt that goes on
  // waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The thread still uses the pair and the bytes, so it is waited for before the test goes on.
  trickle.get();

  // The same bytes in time are a packet; the wait before its first byte
  // does not count.
  Pair slow;
  slow.server->SetPacketDeadline(200);
  auto late = std::async(std::launch::async, [&] {
    // The pause is longer than the deadline, so the receipt would fail if the time ran from the
    // call instead of the first byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RawWrite(slow.client.GetHandle(), bytes);
  });
  EXPECT_TRUE(q.Receive(slow.server.get()));
  late.get();
}

// The listening side whose connections record the packets they receive.
class RecordingOwner : public clsSocket {
 public:
  RecordingOwner() : clsSocket(/*owner=*/nullptr, -1) {}
  bool OnPacket(clsTcpPacket* packet) override {
    // The request is overwritten here. The log shows the request's own bytes, so its record cannot
    // be made from the packet after this call.
    ++evaluated;
    packet->Clear();
    packet->Pack_int(0);
    return true;
  }
  int evaluated = 0;
};

TEST(TcpPacket, ReceivedPacketsAreLoggedWithoutLoginArguments) {
  qarnbase::test::TempDir dir;
  RecordingOwner owner;
  ASSERT_TRUE(owner.Open(true, dir.LibPath("packets.log")));
  struct stat info {};
  ASSERT_EQ(::stat(dir.Path("packets.log").c_str(), &info), 0);
  // Only the owner may read or write the log, as it holds payloads.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Pair pair(&owner);
  clsTcpPacket p, q(/*keepOwnTag=*/true);
  p.UserId = 7;
  // The three texts add 10, 10 and 12 bytes to the five of the int, which gives the plain length
  // 37 expected in the record.
  p.Pack_int(25);
  p.Pack_string("peer");
  p.Pack_string("user");
  p.Pack_string("secret");
  // Sending with clear empties p, so the next message starts from nothing and can be built in the
  // same packet.
  ASSERT_TRUE(p.Send(&pair.client, true));
  EXPECT_TRUE(pair.server->ReceivePacket(&q));
  EXPECT_EQ(owner.evaluated, 1);
  p.Pack_int(30);
  p.Pack_string("T");
  ASSERT_TRUE(p.Send(&pair.client, true));
  EXPECT_TRUE(pair.server->ReceivePacket(&q));
  owner.Close();

  const std::string log = dir.Read("packets.log");
  EXPECT_EQ(log.find("secret"), std::string::npos);
  // A record: 1, counter, first header word (0 after a whole receipt), plain
  // length, tag, the 8 time bytes, the payload, 2 (every int a 1 + varint).
  auto record = [&](size_t at, int counter, int plain, const std::string& payload) {
    // The time cannot be known beforehand, so it is copied from the log itself. It starts at byte
    // 13: five ints of two bytes each, then the three bytes 06 04 08.
    const std::string time = log.substr(at + 13, 8);
    // The counter, the plain length and the payload size each go in as one byte, which holds only
    // for values small enough for a one-byte varint, as they are here.
    return Hex("0101 01") + char(counter) + Hex("0100 01") + char(plain) + Hex("0107 060408") + time +
           Hex("0604") + char(payload.size()) + payload + Hex("0102");
  };
  // For code 25, hex 19, the record keeps the true length 37 but only the five bytes of the code
  // as payload; the texts after it are left out.
  const std::string first = record(0, 1, 37, Hex("0119000000"));
  ASSERT_GE(log.size(), first.size());
  EXPECT_EQ(log.substr(0, first.size()), first);
  // The remainder of the log is compared whole, so nothing may follow the second record. Code 30,
  // hex 1e, is logged with its text: 5 + 7 = 12 bytes.
  EXPECT_EQ(log.substr(first.size()), record(first.size(), 2, 12, Hex("011e000000 03 01 01000000") + "T"));
}

}  // namespace
}  // namespace qsockets
