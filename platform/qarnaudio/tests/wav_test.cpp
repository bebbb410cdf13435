/*
 * Builds small WAV files byte by byte and checks what the parser makes of them, then checks the
 * writer and the sound converter. Id, U16 and U32 append little-endian fields, FmtChunk and Chunk
 * wrap them as chunks, Riff joins the chunks under a file header, and Parse hands the bytes to
 * ParseWav. The helpers can be told to write wrong sizes, so a refusal test differs from a good
 * file in one chosen detail. The writer is checked by reading its bytes back with ParseWav and
 * also by asking sox.
 */
#include "platform/qarnaudio/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sound_fixture.h"

namespace qarnaudio {
namespace {

using Bytes = std::vector<uint8_t>;

void Id(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}
void U16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}

// What FmtChunk writes. The tests fill it by position (tag, channels, rate, bits, blockAlign), so
// the order of the fields matters; left alone it is 16-bit mono PCM at 8000 Hz.
struct Fmt {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  int blockAlign = -1;  // -1: the right one
};

// The size field counts the extra bytes, which are appended as zeros: 2 extra make an 18-byte
// chunk with an empty extension, 24 make the 40 bytes of the extensible form.
Bytes FmtChunk(const Fmt& f, int extra = 0) {
  Bytes b;
  Id(b, "fmt ");
  U32(b, 16 + extra);
  U16(b, f.tag);
  U16(b, f.channels);
  U32(b, f.rate);
  // The division drops a remainder, so a 12-bit mono format would get 1 here; cases with odd
  // widths or no channels pass a block size of their own.
  uint16_t align = f.blockAlign >= 0 ? f.blockAlign : f.channels * f.bits / 8;
  U32(b, f.rate * align);
  U16(b, align);
  U16(b, f.bits);
  b.resize(b.size() + extra);
  return b;
}

// Only the size field follows sizeDelta. The data and its pad byte stay as they are, and the pad
// byte is not counted, as RIFF has it.
Bytes Chunk(const char* id, const Bytes& data, int sizeDelta = 0) {
  Bytes b;
  Id(b, id);
  U32(b, static_cast<uint32_t>(data.size() + sizeDelta));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}

// RIFF header over the chunks; riffDelta makes the RIFF size lie.
Bytes Riff(const std::vector<Bytes>& chunks, int riffDelta = 0) {
  Bytes body;
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  Id(b, "RIFF");
  // The size leaves out the first 8 bytes, so it counts "WAVE" and the chunks. With no chunks and
  // a delta of -2 it says 2, which puts the end at byte 10, inside the header.
  U32(b, static_cast<uint32_t>(4 + body.size() + riffDelta));
  Id(b, "WAVE");
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

clsSound Parse(const Bytes& b) { return ParseWav(b.data(), b.size()); }

TEST(Wav, ReadsEverySampleWidthAsSixteenBits) {
  struct Case {
    const char* name;
    Fmt fmt;
    Bytes data;
    // The float row holds 0.5, infinity and -1.5: the first scales to 16384, the others stop at
    // the two ends of the 16-bit range. In the 8-bit row 0xFF gives (255 - 128) * 256 = 32512.
    std::vector<int16_t> expected;
  } cases[] = {
      {"8-bit is unsigned around 128", {1, 1, 8000, 8}, {0x80, 0xFF, 0x00}, {0, 127 * 256, -32768}},
      {"16-bit little-endian", {1, 2, 8000, 16}, {0x34, 0x12, 0xFF, 0xFF}, {0x1234, -1}},
      {"24-bit keeps the top bytes",
       {1, 1, 8000, 24},
       {0x99, 0x34, 0x12, 0x00, 0x00, 0x80},
       {0x1234, -32768}},
      {"32-bit keeps the top bytes", {1, 1, 8000, 32}, {0x99, 0x99, 0x34, 0x12}, {0x1234}},
      {"float, clipped",
       {3, 1, 8000, 32},
       {0, 0, 0, 0x3F, 0, 0, 0x80, 0x7F, 0, 0, 0xC0, 0xBF},
       {16384, 32767, -32768}},
      {"a partial last frame is dropped", {1, 2, 8000, 16}, {1, 0, 2, 0, 3, 0}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clsSound s = Parse(Riff({FmtChunk(c.fmt), Chunk("data", c.data)}));
    EXPECT_EQ(s.format.rate, c.fmt.rate);
    EXPECT_EQ(s.format.channels, c.fmt.channels);
    EXPECT_EQ(s.samples, c.expected);
  }
}

TEST(Wav, FindsChunksInAnyOrderAndSkipsOthers) {
  Bytes data = {1, 0, 2, 0};
  // Data first, an odd-sized unknown chunk (padded) between, a fact chunk
  // and an 18-byte fmt as older recorders write them.
  clsSound s = Parse(Riff({Chunk("data", data), Chunk("LIST", {1, 2, 3}), Chunk("fact", {2, 0, 0, 0}),
                           FmtChunk({1, 1, 11025, 16}, 2)}));
  EXPECT_EQ(s.format.rate, 11025u);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{1, 2}));

  // The extensible format carrying PCM.
  Fmt f{0xFFFE, 2, 48000, 16};
  Bytes fmt = FmtChunk(f, 24);
  uint8_t tail[] = {22, 0, 16,   0, 3,    0, 0, 0,    1, 0,    0,    0,
                    0,  0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  // The extension starts after 8 bytes of chunk header and 16 of plain fields. The tail holds its
  // size (22), 16 valid bits, channel mask 3 and the sub-format, whose first two bytes, 1 and 0,
  // name PCM.
  std::memcpy(&fmt[8 + 16], tail, sizeof tail);
  s = Parse(Riff({fmt, Chunk("data", {5, 0, 6, 0})}));
  EXPECT_EQ(s.format.channels, 2);
  EXPECT_EQ(s.samples, (std::vector<int16_t>{5, 6}));
}

TEST(Wav, AnEmptyDataChunkIsAnEmptySound) {
  // What a recorder is given to record into: a header and nothing else.
  Bytes header = Riff({FmtChunk({1, 1, 22050, 16}, 2), Chunk("fact", {0, 0, 0, 0}), Chunk("data", {})});
  // 12 for the RIFF header, 8 + 18 for the format, 8 + 4 for the fact chunk and 8 for the empty
  // data chunk make 58.
  ASSERT_EQ(header.size(), 58u);
  clsSound s = Parse(header);
  EXPECT_EQ(s.Frames(), 0u);
  EXPECT_EQ(s.format.rate, 22050u);
}

TEST(Wav, RefusesBadFilesWithAReason) {
  Bytes good = Riff({FmtChunk({}), Chunk("data", {1, 0})});
  // The RIFF size still says 46 bytes while 43 are left.
  Bytes truncated(good.begin(), good.end() - 3);
  Bytes noHeader(good.begin(), good.begin() + 10);
  // Seven bytes after the last whole chunk are one too few for another chunk header. Riff counts
  // them in its size, so the walk over the chunks reaches them.
  Bytes cutChunkHeader = Riff({FmtChunk({}), Chunk("data", {1, 0}), Bytes{'L', 'I', 'S', 'T', 0, 0, 0}});
  Bytes shortFmt = Riff({Chunk("fmt ", Bytes(14, 0)), Chunk("data", {})});
  Bytes compressed = Riff({FmtChunk({2, 1, 8000, 4, 1}), Chunk("data", {})});
  // The chunk is long enough for the extensible form, but its sub-format is all zeros and so fails
  // the comparison of the GUID's tail.
  Bytes badSubformat = Riff({FmtChunk({0xFFFE, 1, 8000, 16}, 24), Chunk("data", {})});
  struct Case {
    const char* name;
    Bytes bytes;
    // A piece of the expected message. It ties each case to the check it is meant for, so a file
    // refused for some other reason fails the test.
    const char* reason;
  } cases[] = {
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "RIFF....WAVE"},
      {"shorter than the header", noHeader, "12-byte"},
      {"cut off: the RIFF size runs past the end", truncated, "RIFF size"},
      {"RIFF size smaller than its header", Riff({}, -2), "smaller"},
      {"chunk size runs past the RIFF end", Riff({FmtChunk({}), Chunk("data", {1, 0}, 1000)}),
       "says 1002 bytes"},
      {"chunk size one past the end", Riff({FmtChunk({}), Chunk("data", {1, 0}, 1)}),
       "says 3 bytes but only 2"},
      {"chunk size near 4 GiB", Riff({FmtChunk({}), Chunk("data", {1, 0}, -3)}), "data"},
      {"cut chunk header", cutChunkHeader, "cut off"},
      {"no fmt", Riff({Chunk("data", {1, 0})}), "no \"fmt \""},
      {"no data", Riff({FmtChunk({})}), "no \"data\""},
      {"short fmt", shortFmt, "shorter than 16"},
      {"compressed", compressed, "compressed"},
      {"extensible, not PCM", badSubformat, "sub-format"},
      {"no channels", Riff({FmtChunk({1, 0, 8000, 16, 2}), Chunk("data", {})}), "0 channels"},
      {"too many channels", Riff({FmtChunk({1, 9, 8000, 16}), Chunk("data", {})}), "9 channels"},
      {"absurd rate", Riff({FmtChunk({1, 1, 999, 16}), Chunk("data", {})}), "999 Hz"},
      {"absurd rate, high", Riff({FmtChunk({1, 1, 384001, 16}), Chunk("data", {})}), "384001 Hz"},
      {"12-bit", Riff({FmtChunk({1, 1, 8000, 12, 2}), Chunk("data", {})}), "12-bit"},
      {"64-bit float", Riff({FmtChunk({3, 1, 8000, 64}), Chunk("data", {})}), "64-bit"},
      {"block size lies", Riff({FmtChunk({1, 2, 8000, 16, 2}), Chunk("data", {})}), "block size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Parse(c.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const clsAudioError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Not a valid WAV file: ", 0), 0u) << e.what();
    }
  }
  // The limits themselves are accepted.
  EXPECT_NO_THROW(Parse(Riff({FmtChunk({1, 8, 1000, 16}), Chunk("data", {})})));
  // One step beyond each of these limits (9 channels, 999 Hz, 384001 Hz) is refused in the table
  // above.
  EXPECT_NO_THROW(Parse(Riff({FmtChunk({1, 1, 384000, 16}), Chunk("data", {})})));
}

TEST(Wav, WritesWhatItReadsWithSizesFilledIn) {
  clsSound s = test::Ramp(1001, {44100, 2});
  Bytes wav = MakeWav(s);
  ASSERT_EQ(wav.size(), kWavHeaderSize + 1001 * 4);
  auto le32 = [&](size_t at) {
    return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24;
  };
  // Byte 4 holds the RIFF size, which leaves out the 8 bytes up to its own end; byte 40 holds the
  // size of the data, 4 bytes for each of the 1001 stereo frames.
  EXPECT_EQ(le32(4), wav.size() - 8);
  EXPECT_EQ(le32(40), 1001u * 4);
  clsSound back = ParseWav(wav.data(), wav.size());
  EXPECT_EQ(back.format, s.format);
  EXPECT_EQ(back.samples, s.samples);

  test::TempDir dir;
  std::string path = dir.Path("out.wav");
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(wav.data(), 1, wav.size(), f);
  // Closing flushes the buffered bytes, which sox needs to find in the file.
  fclose(f);
  EXPECT_EQ(test::SoxInfo("-s", path), "1001");
  EXPECT_EQ(test::SoxInfo("-r", path), "44100");
  EXPECT_EQ(test::SoxInfo("-c", path), "2");
}

TEST(Sound, ConvertsChannelsAndRate) {
  clsSound stereo;
  stereo.format = {8000, 2};
  stereo.samples = {100, 300, -100, -300};
  clsSound mono = ConvertSound(stereo, {8000, 1});
  // Each mono sample is the mean of its frame: (100 + 300) / 2 = 200.
  EXPECT_EQ(mono.samples, (std::vector<int16_t>{200, -200}));
  clsSound back = ConvertSound(mono, {8000, 2});
  EXPECT_EQ(back.samples, (std::vector<int16_t>{200, 200, -200, -200}));

  clsSound ramp = test::Ramp(8000, {8000, 1});
  clsSound doubled = ConvertSound(ramp, {16000, 1});
  ASSERT_EQ(doubled.Frames(), 16000u);
  // At twice the rate frame 200 falls on the same instant as frame 100 of the source, so the
  // sample comes through unchanged.
  EXPECT_EQ(doubled.samples[200], ramp.samples[100]);
  // The ramp climbs 7 a frame, from 700 to 707 here; the middle, 703.5, is expected as 703.
  EXPECT_EQ(doubled.samples[201], static_cast<int16_t>(ramp.samples[100] + 3));  // halfway
  clsSound halved = ConvertSound(ramp, {4000, 1});
  ASSERT_EQ(halved.Frames(), 4000u);
  EXPECT_EQ(halved.samples[100], ramp.samples[200]);
}

}  // namespace
}  // namespace qarnaudio
