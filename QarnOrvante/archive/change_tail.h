// Telling a change block that a crash cut short from one that was damaged.
//
// A block a crash cut short is the last thing in its file: nothing written
// whole comes after its start. So when a block's checks run into the end of
// the file, the bytes after its opening are searched for what only a whole
// block leaves: an opening byte, then later a checksum section and close
// whose checksum is the CRC-32 of the bytes from that opening up to the
// section. Any pair of an opening and a section may be such a block; the
// search takes each byte once, whatever the bytes (a tail of checksum-like
// filler costs what random bytes cost).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvante {

// What a search of the bytes after a block's opening found, and its cost.
struct clsWholeBlockSearch {
  // A block written whole lies in the bytes, or their end is a checksum
  // section and close; also true when the search gave up (too many openings
  // to remember), so that the doubt keeps the file as damaged.
  bool found = false;
  // The work done: openings remembered, and places in the table of openings
  // looked at for every checksum section. Grows with the bytes, never with
  // the pairs of openings and sections they hold.
  long long examined = 0;
};

// The most openings a search remembers before it gives up and reports a
// whole block: a bound on its memory (8 bytes an opening at most).
inline constexpr long long kMaxTailOpenings = 1LL << 21;

// Searches bytes[0..size), bytes[0] being the opening of the block whose
// checks failed (its own opening is not a candidate). Keeps no state
// between calls, so threads may search at once.
clsWholeBlockSearch FindWholeBlockAfter(const unsigned char* bytes, size_t size);

// The CRC-32 (zlib's) of the bytes of the file open as fd from from up to
// to, read with pread (the descriptor's position is untouched), the one sum
// that writers and readers of checksums take. False when they cannot all
// be read.
bool ChecksumOfBytes(int fd, long long from, long long to, uint32_t& crc);

}  // namespace orvante
