// The codes that frame an archive file and its table blocks. Each is written
// as a varint of the base library (the value taken as unsigned 32 bits).
#pragma once

namespace orvante {

// First integer of an archive file.
inline constexpr int kArchiveMagic = 0x11AA22BB;
// First integer of a table block; also the table reader's success result.
inline constexpr int kTableStart = 0x12435687;
// Last integer of a table block; the reader's result after it skipped a
// broken block.
inline constexpr int kTableEnd = static_cast<int>(0xBACDFE00u);
// Stands in place of a table that is not written.
inline constexpr int kTableSkip = 0x78685A4B;
// Closes the sequence of tables.
inline constexpr int kTablesEnd = 0x33774400;

// Plain bytes of the change blocks that may follow the tables.
inline constexpr int kChangeBlockOpen = 0x03;
inline constexpr int kChangeBlockClose = 0x04;
inline constexpr int kChangeTable = 0x05;
inline constexpr int kChangeRow = 0x06;
inline constexpr int kChangeRowsEnd = 0x07;
// A change block this engine writes ends with one more table section whose
// id has the top bit set (no table's id has it: ids are positive) and holds,
// in its other 31 bits, the CRC-32 of every byte of the block before that
// section. A reader that knows no checksum takes it for a table it does not
// have, which ends its reading of the block at the closing byte that follows:
// the block stays readable by it.
inline constexpr unsigned kChangeChecksumBit = 0x80000000u;

}  // namespace orvante
