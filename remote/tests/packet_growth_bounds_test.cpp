// The payload area of a packet at the edges of its growth: it doubles when
// an item does not fit, takes exactly what an item needs past the double,
// never grows past the largest payload a packet may carry, and refuses the
// item that would take the message past it at once, whichever writer
// writes it. Every growth is first put to the packet's growth charge.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/table_info.h"
#include "remote/remote.h"

namespace qsockets {

using qarnbase::test::C;

TEST(PacketGrowthBounds, TheAreaDoublesTakesWhatAnItemNeedsAndStopsAtTheLargestPayload) {
  // A string item takes its text and six bytes (tag and length); an int five.
  constexpr int kString = 6;
  clsTcpPacket fits(/*keepOwnTag=*/false, 1000);
  fits.Pack_string(C(std::string(1000 - kString, 'a')));
  EXPECT_EQ(fits.GetCapacity(), 1000);
  fits.Pack_int(1);
  EXPECT_EQ(fits.GetCapacity(), 2000);

  clsTcpPacket past(/*keepOwnTag=*/false, 1000);
  past.Pack_string(C(std::string(3000, 'b')));
  EXPECT_EQ(past.GetCapacity(), 3000 + kString);

  // Twice 20 MiB would pass the largest payload: the area stops there.
  clsTcpPacket large(/*keepOwnTag=*/false, clsTcpPacket::kServerCapacity);
  large.Pack_string(C(std::string((20 << 20) - kString, 'c')));
  EXPECT_EQ(large.GetCapacity(), 20 << 20);
  large.Pack_int(1);
  EXPECT_EQ(large.GetCapacity(), clsTcpPacket::kMaxPlainLength);
}

// A message of many small items up to the largest payload is copied a few
// times in all (the area doubles), and the item that would pass it is
// refused before anything grows: a reply of millions of rows costs what
// its bytes do, never a copy of the whole per item.
TEST(PacketGrowthBounds, EveryWriterStopsAtTheLargestPayloadWithoutGrowingForIt) {
  qarnbase::clsStrings pairs;
  pairs.AddValue("key", "value");
  qarnbase::clsCStrings texts;
  texts.Add(new qarnbase::clsString("text"));
  qarnbase::clsIntegers keyed;
  keyed.AddValue("k", 1);
  qarnbase::clsPCollection<int> ints;
  ints.AddCopy(1);
  qarnbase::clsCollection<qarnbase::clsStrings> lists;
  lists.Add(new qarnbase::clsStrings(pairs));
  const std::vector<std::pair<const char*, std::function<void(clsTcpPacket&)>>> writers = {
      {"PushByte", [](clsTcpPacket& p) { p.PushByte(1); }},
      {"Pack_char", [](clsTcpPacket& p) { p.Pack_char('c'); }},
      {"Pack_int", [](clsTcpPacket& p) { p.Pack_int(1); }},
      {"Pack_uint", [](clsTcpPacket& p) { p.Pack_uint(1); }},
      {"Pack_string", [](clsTcpPacket& p) { p.Pack_string(C("some text")); }},
      {"Pack_strings", [&](clsTcpPacket& p) { p.Pack_strings(pairs); }},
      {"Pack_cstrings", [&](clsTcpPacket& p) { p.Pack_cstrings(texts); }},
      {"Pack_integers", [&](clsTcpPacket& p) { p.Pack_integers(keyed); }},
      {"Pack_ints", [&](clsTcpPacket& p) { p.Pack_ints(ints); }},
      {"Pack_bool", [](clsTcpPacket& p) { p.Pack_bool(true); }},
      {"Pack_currency", [](clsTcpPacket& p) { p.Pack_currency(qarnbase::clsCurrency()); }},
      {"Pack_enum", [](clsTcpPacket& p) { p.Pack_enum(2); }},
      {"Pack_double", [](clsTcpPacket& p) { p.Pack_double(1.5); }},
      {"Pack_datetime", [](clsTcpPacket& p) { p.Pack_datetime(qarnbase::clsDateTime::Now()); }},
      {"Pack_stringslist", [&](clsTcpPacket& p) { p.Pack_stringslist(lists); }},
      {"Pack_int64", [](clsTcpPacket& p) { p.Pack_int64(1); }},
      {"Pack_tableinfo",
       [](clsTcpPacket& p) { p.Pack_tableinfo(orvante::clsTableInfo(nullptr, "T", "a", "L")); }},
      {"Pack_master", [](clsTcpPacket& p) { p.Pack_master(orvante::clsMaster()); }},
  };
  // A message of items of 4 KB up to one byte short of the largest payload:
  // the area doubled its way there from 64 KB, each growth charged first.
  {
    constexpr int kItem = 4096 + 6;
    const qarnbase::clsString text = C(std::string(kItem - 6, 't'));
    clsTcpPacket p(/*keepOwnTag=*/true, clsTcpPacket::kServerCapacity);
    long long charged = 0, charges = 0;
    p.SetGrowthCharge([&](long long capacity, long long payload) {
      EXPECT_GT(capacity, p.GetCapacity());
      EXPECT_GE(capacity, payload);
      charged = capacity;
      ++charges;
    });
    while (p.GetCursor() + kItem < clsTcpPacket::kMaxPlainLength) p.Pack_string(text);
    EXPECT_LE(p.Growths(), 10);
    EXPECT_EQ(charges, p.Growths());
    EXPECT_EQ(charged, p.GetCapacity());
  }
  // Each writer one byte short of the largest payload (the items of one
  // byte, a byte and a boolean, fit there), then with none left.
  clsTcpPacket p(/*keepOwnTag=*/true, clsTcpPacket::kMaxPlainLength);
  p.Pack_string(C(std::string(size_t(clsTcpPacket::kMaxPlainLength - 1 - 6), 'f')));
  ASSERT_EQ(p.GetCursor(), clsTcpPacket::kMaxPlainLength - 1);
  const long long growths = p.Growths();
  for (const bool full : {false, true}) {
    if (full && p.GetCursor() < clsTcpPacket::kMaxPlainLength) p.PushByte(0);
    for (const auto& [name, write] : writers) {
      const std::string kind = name;
      if (!full && (kind == "PushByte" || kind == "Pack_bool")) continue;
      EXPECT_THROW(write(p), clsTcpPacket::clsTooLarge) << name << (full ? ", full" : "");
    }
  }
  EXPECT_EQ(p.GetCapacity(), clsTcpPacket::kMaxPlainLength);
  EXPECT_EQ(p.Growths(), growths);
}

// The growth charge may refuse: the area then stays as it was, and the
// refusal reaches the writer's caller.
TEST(PacketGrowthBounds, ARefusedGrowthChargeLeavesTheAreaAsItWas) {
  clsTcpPacket p(/*keepOwnTag=*/true, 1000);
  std::vector<std::pair<long long, long long>> asked;
  p.SetGrowthCharge([&](long long capacity, long long payload) {
    asked.emplace_back(capacity, payload);
    if (capacity > 4000) throw std::runtime_error("no room");
  });
  p.Pack_string(C(std::string(1500, 'a')));
  EXPECT_EQ(p.GetCapacity(), 2000);
  EXPECT_THROW(p.Pack_string(C(std::string(3000, 'b'))), std::runtime_error);
  EXPECT_EQ(p.GetCapacity(), 2000);
  EXPECT_EQ(asked, (std::vector<std::pair<long long, long long>>{{2000, 1506}, {4512, 4512}}));
  // Without a charge it grows as ever.
  p.SetGrowthCharge(nullptr);
  p.Pack_string(C(std::string(3000, 'b')));
  EXPECT_EQ(p.GetCapacity(), 4512);
}

}  // namespace qsockets
