// Tests of compressed blocks: round trips, headers and damaged blocks.
#include "QarnBase/compress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QarnBase/string.h"

namespace qarnbase {
namespace {

std::string Bytes(const clsCompress& c) { return std::string(c.Output(), size_t(c.OutputSize())); }

// Deterministic data: noise mixed with runs, so it compresses a little.
std::string Sample(size_t n, uint32_t seed = 1, bool noisy = true) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = noisy ? char(x) : char("lesson frame "[i % 13]);
  }
  return s;
}

std::string Header(uint8_t method, uint32_t length) {
  std::string h(16, '\0');
  h[0] = char(method);
  for (int i = 0; i < 4; ++i) h[8 + i] = char(length >> (8 * i));
  return h;
}

std::string Zlib(const std::string& data, int level = 9) {
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), level),
            Z_OK);
  out.resize(n);
  return out;
}

TEST(CompressLZ, EmptyInputAtLevel9IsExactly24Bytes) {
  clsCompressLZ lz(9);
  const char any = 0;
  ASSERT_TRUE(lz.Compress({&any, 0}));
  const std::string expected = Header(2, 0) + std::string("\x78\xDA\x03\x00\x00\x00\x00\x01", 8);
  EXPECT_EQ(Bytes(lz), expected);
  ASSERT_TRUE(lz.Decompress({expected.data(), int(expected.size())}));
  EXPECT_EQ(lz.OutputSize(), 0);
}

TEST(CompressLZ, BlocksRoundTripWithHeader) {
  for (size_t n : {size_t(1), size_t(100), size_t(70000)}) {
    for (bool noisy : {false, true}) {
      const std::string data = Sample(n, 7, noisy);
      clsCompressLZ lz(9);
      ASSERT_TRUE(lz.Compress({data.data(), int(n)}));
      const std::string block = Bytes(lz);
      EXPECT_EQ(block.substr(0, 16), Header(2, uint32_t(n)));
      EXPECT_EQ(block.substr(16), Zlib(data, 9)) << "the stream is compress2's own";
      clsCompressLZ back(9);
      ASSERT_TRUE(back.Decompress({block.data(), int(block.size())}));
      EXPECT_EQ(Bytes(back), data);
    }
  }
}

TEST(CompressLZ, LevelIsClampedWhenUsed) {
  const std::string data = Sample(5000, 3, false);
  struct Case {
    int level, zlibLevel;
  } cases[] = {{12, 9}, {-1, 0}, {5, 5}};
  for (auto c : cases) {
    clsCompressLZ lz(c.level);
    EXPECT_EQ(lz.Level(), c.level);
    ASSERT_TRUE(lz.Compress({data.data(), int(data.size())}));
    EXPECT_EQ(Bytes(lz).substr(16), Zlib(data, c.zlibLevel)) << c.level;
  }
}

TEST(CompressLZ, InputsAbove41MBCompress) {
  // The 32-bit capacity estimate wrapped for inputs above 40,904,290 bytes.
  const std::string data = Sample(41u * 1000 * 1000, 11, true);
  clsCompressLZ lz(1);
  ASSERT_TRUE(lz.Compress({data.data(), int(data.size())}));
  clsCompressLZ back;
  ASSERT_TRUE(back.Decompress({lz.Output(), lz.OutputSize()}));
  ASSERT_EQ(back.OutputSize(), int(data.size()));
  EXPECT_EQ(std::memcmp(back.Output(), data.data(), data.size()), 0);
}

TEST(CompressLZ, OutputBufferIsReused) {
  const std::string big = Sample(100000), small = Sample(1000);
  clsCompressLZ lz;
  ASSERT_TRUE(lz.Compress({big.data(), int(big.size())}));
  const char* buffer = lz.Output();
  ASSERT_TRUE(lz.Compress({small.data(), int(small.size())}));
  EXPECT_EQ(lz.Output(), buffer);
}

TEST(CompressLZ, OlderMethodOneFormIsRead) {
  const std::string data = "an older lesson frame, an older lesson frame";
  const std::string stream = Zlib(data);
  std::string old(8, '\0');
  old[0] = 1;
  old[1] = char(0xAA);  // any non-zero byte among 1..7 marks the older form
  for (int i = 0; i < 4; ++i) old[4 + i] = char(data.size() >> (8 * i));
  old += stream;
  clsCompressLZ lz;
  ASSERT_TRUE(lz.Decompress({old.data(), int(old.size())}));
  EXPECT_EQ(Bytes(lz), data);

  // Method 1 with bytes 1..7 zero is read as the current form.
  const std::string current = Header(1, uint32_t(data.size())) + stream;
  ASSERT_TRUE(lz.Decompress({current.data(), int(current.size())}));
  EXPECT_EQ(Bytes(lz), data);
}

TEST(CompressLZ, HeaderLengthOnlySizesTheBuffer) {
  const std::string data = Sample(1000, 5, false);
  const std::string stream = Zlib(data);
  struct Case {
    uint32_t claimed;
    bool ok;
  } cases[] = {{1000, true}, {990, true}, {900, false}};
  // A used compressor keeps a buffer from a larger block: its answer must
  // still be the fresh one's, decided by the block alone.
  const std::string big = Sample(100000);
  for (auto c : cases) {
    const std::string block = Header(2, c.claimed) + stream;
    clsCompressLZ fresh;
    clsCompressLZ used;
    ASSERT_TRUE(used.Compress({big.data(), int(big.size())}));
    for (clsCompressLZ* lz : {&fresh, &used}) {
      EXPECT_EQ(lz->Decompress({block.data(), int(block.size())}), c.ok) << c.claimed;
      if (c.ok) {
        EXPECT_EQ(Bytes(*lz), data);
      }
    }
  }
}

TEST(CompressLZ, BadBlocksFailWithOutputSizeZero) {
  const std::string data = Sample(3000, 9, false);
  const std::string good = Header(2, 3000) + Zlib(data);
  std::string damaged = good;
  damaged[30] ^= 0x55;
  const std::string cases[] = {
      Header(0, 3) + "abc",                 // stored method: not an LZ block
      Header(3, 3000) + Zlib(data),         // unknown method
      std::string("\x02", 1),               // shorter than its header
      good.substr(0, 15),                   // ditto
      std::string("\x01\x00\x00", 3),       // method 1 too short to tell its form
      good.substr(0, 40),                   // truncated stream
      damaged,                              // corrupt stream
      Header(2, 0xFFFFFFFFu) + Zlib(data),  // claims 4 GiB from a small stream
      Header(2, 3000) + "",                 // no stream at all
  };
  for (const auto& block : cases) {
    clsCompressLZ lz;
    ASSERT_TRUE(lz.Compress({data.data(), 10}));
    EXPECT_FALSE(lz.Decompress({block.data(), int(block.size())})) << block.size();
    EXPECT_EQ(lz.OutputSize(), 0);
  }
  clsCompressLZ lz;
  EXPECT_FALSE(lz.Decompress({nullptr, 24}));
  EXPECT_FALSE(lz.Compress({nullptr, 0}));
  EXPECT_FALSE(lz.Compress({data.data(), -1}));
  EXPECT_EQ(lz.OutputSize(), 0);
}

TEST(CompressLZ, ClaimsAboveTheDeflateLimitOrTheMaximumFail) {
  // 10 MB of zeros pack near deflate's limit and still restore.
  const std::string zeros(10u << 20, '\0');
  clsCompressLZ lz;
  ASSERT_TRUE(lz.Compress({zeros.data(), int(zeros.size())}));
  const std::string block = Bytes(lz);
  ASSERT_TRUE(lz.Decompress({block.data(), int(block.size())}));
  EXPECT_EQ(lz.OutputSize(), int(zeros.size()));

  clsCompressLZ limited;
  limited.SetMaxOutput(1u << 20);
  EXPECT_FALSE(limited.Decompress({block.data(), int(block.size())}));

  // A claim of more than 1032 bytes per stream byte cannot be honest.
  const std::string tiny = Zlib("x");
  const std::string liar = Header(2, uint32_t(tiny.size() * 1032 + 1)) + tiny;
  EXPECT_FALSE(lz.Decompress({liar.data(), int(liar.size())}));
}

TEST(CompressLZ, PiecesRestoreWhatDecompressDoesAndNothingElse) {
  // Every block gives the same answer whole and in pieces; the pieces are
  // at most kPieceSize each and join to the whole.
  const std::string data = Sample(300000, 3, false);
  const std::string stream = Zlib(data);
  std::string damaged = Header(2, uint32_t(data.size())) + stream;
  damaged[40] ^= 0x55;
  const std::string zeros(3u << 20, '\0');
  // The older form's 8-byte header: its stream starts inside the 16 bytes
  // a header may take.
  std::string older(8, '\0');
  older[0] = 1;
  older[1] = char(0xAA);
  for (int i = 0; i < 4; ++i) older[4 + i] = char(data.size() >> (8 * i));
  const std::string blocks[] = {
      older + stream,
      Header(2, uint32_t(data.size())) + stream,
      Header(2, uint32_t(data.size()) - 64) + stream,  // understated within the spare
      Header(2, uint32_t(data.size()) - 65) + stream,  // beyond it
      Header(2, 0) + Zlib(""),
      Header(2, uint32_t(zeros.size())) + Zlib(zeros),
      Header(2, uint32_t(data.size())) + stream.substr(0, stream.size() / 2),
      damaged,
      Header(2, 0xFFFFFFFFu) + stream,
      Header(0, 3) + "abc",
      std::string("\x02", 1),
  };
  for (const std::string& block : blocks) {
    clsCompressLZ whole;
    const bool ok = whole.Decompress({block.data(), int(block.size())});
    clsCompressLZ lz;
    std::string joined;
    size_t largest = 0;
    EXPECT_EQ(lz.DecompressPieces({block.data(), int(block.size())},
                                  [&](const char* bytes, int count) {
                                    joined.append(bytes, size_t(count));
                                    largest = std::max(largest, size_t(count));
                                    return true;
                                  }),
              ok)
        << block.size();
    if (ok) {
      EXPECT_EQ(joined, Bytes(whole));
    }
    EXPECT_LE(largest, size_t(clsCompressLZ::kPieceSize));
    // Cut into inputs, the header among them, with empty ones between: the
    // same answer as joined.
    for (size_t cut : {size_t(1), size_t(5), size_t(17), size_t(4096), block.size()}) {
      size_t at = 0;
      bool empty = false;
      std::string restored;
      const bool cutOk = lz.DecompressInputs(
          [&](tagCompressInput& input) {
            if (at >= block.size()) return false;
            empty = !empty;
            const size_t n = empty ? 0 : std::min(cut, block.size() - at);
            input = {block.data() + at, int(n)};
            at += n;
            return true;
          },
          [&](const char* bytes, int count) {
            restored.append(bytes, size_t(count));
            return true;
          });
      EXPECT_EQ(cutOk, ok) << block.size() << " cut " << cut;
      if (ok) {
        EXPECT_EQ(restored, Bytes(whole)) << " cut " << cut;
      }
    }
  }
  EXPECT_EQ(clsCompressLZ::ClaimedLength({blocks[1].data(), int(blocks[1].size())}), (long long)data.size());
  EXPECT_EQ(clsCompressLZ::ClaimedLength({blocks[8].data(), int(blocks[8].size())}), 0xFFFFFFFFLL);
  EXPECT_EQ(clsCompressLZ::ClaimedLength({blocks[9].data(), int(blocks[9].size())}), -1);
  // A sink that stops ends the restoring there.
  const std::string block = Header(2, uint32_t(zeros.size())) + Zlib(zeros);
  clsCompressLZ lz;
  int calls = 0;
  EXPECT_FALSE(
      lz.DecompressPieces({block.data(), int(block.size())}, [&](const char*, int) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  lz.SetMaxOutput(1u << 20);
  EXPECT_FALSE(lz.DecompressPieces({block.data(), int(block.size())}, [](const char*, int) { return true; }));
}

TEST(CompressStored, RoundTripAndBounds) {
  clsCompress stored;
  ASSERT_TRUE(stored.Compress({"abc", 3}));
  EXPECT_EQ(Bytes(stored), Header(0, 3) + "abc");
  const std::string block = Bytes(stored);
  ASSERT_TRUE(stored.Decompress({block.data(), int(block.size())}));
  EXPECT_EQ(Bytes(stored), "abc");

  // A stored length beyond the block must not copy bytes from past its end.
  const std::string lying = Header(0, 100) + "abc";
  EXPECT_FALSE(stored.Decompress({lying.data(), int(lying.size())}));
  const std::string lz = Header(2, 3) + Zlib("abc");
  EXPECT_FALSE(stored.Decompress({lz.data(), int(lz.size())}));
  EXPECT_EQ(stored.OutputSize(), 0);
}

TEST(CompressString, CompressAndDecompressInPlace) {
  clsString s("0123456789");
  s.Compress(true);
  EXPECT_EQ(std::string(s.Data(), s.Length()), "0123456789") << "the block is longer";
  s.Compress(false);
  EXPECT_EQ(s.Length(), 16 + int(Zlib("0123456789").size()));
  EXPECT_EQ(s[0], 2);
  ASSERT_TRUE(s.Decompress());
  EXPECT_EQ(std::string(s.Data(), s.Length()), "0123456789");

  clsString garbage("not a block at all");
  EXPECT_FALSE(garbage.Decompress());
  EXPECT_EQ(std::string(garbage.c_str()), "not a block at all");

  clsString empty;
  empty.Compress(false);
  EXPECT_TRUE(empty.IsEmpty());

  // With a stored compressor the block is the header and the bytes.
  clsCompress stored;
  clsString t("abc");
  t.Compress(stored, false);
  EXPECT_EQ(std::string(t.Data(), t.Length()), Header(0, 3) + "abc");
  ASSERT_TRUE(t.Decompress(stored));
  EXPECT_EQ(std::string(t.c_str()), "abc");
}

}  // namespace
}  // namespace qarnbase
