// Reads arbitrary bytes as a binary file and as an in-memory buffer: the
// readers must fail cleanly on damage, never read outside what they were
// given, crash or allocate what a length field claims.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QarnBase/datetime.h"
#include "QarnBase/exception.h"
#include "QarnBase/file.h"
#include "fuzz/fuzz_input_file.h"
#include "QarnBase/variant.h"

using namespace qarnbase;

namespace {

std::unique_ptr<clsVariant> MakeVariant(int kind) {
  switch (kind % 8) {
    case 0: return std::make_unique<clsVariantString>();
    case 1: return std::make_unique<clsVariantInt>();
    case 2: return std::make_unique<clsVariantBool>();
    case 3: return std::make_unique<clsVariantInt64>();
    case 4: return std::make_unique<clsVariantUInt64>();
    case 5: return std::make_unique<clsVariantDouble>();
    case 6: return std::make_unique<clsVariantCurrency>();
    default: return std::make_unique<clsVariantDateTime>();
  }
}

// Each step reads one selector byte, then one value of the kind it selects.
void ReadFile(clsFile& file) {
  clsString text, work;
  clsDateTime date;
  for (int steps = 0; steps < 256; ++steps) {
    const int op = file.GetByte();
    if (op < 0) return;
    try {
      switch (op % 9) {
        case 0: file.ReadVarInt(); break;
        case 1: text.Read(file); break;
        case 2: file.ReadString(0x5A5A1234, text); break;
        case 3: file.ReadDateTime(op, date); break;
        case 4: {
          char b[4];
          file.ReadInt32(op & 1 ? 77 : 0, b);
          break;
        }
        case 5: text.Read(file, op); break;
        case 6: MakeVariant(op / 9)->LoadFromFile(file, work); break;
        case 7: file.SetOldDateFormat(!file.OldDateFormat()); break;
        default: file.Seek(op * 3); break;
      }
    } catch (const clsException&) {
      // clsFile::kTextTooLong is the documented answer to a huge length.
    }
  }
}

// Walks the buffer as a sequence of encoded variants and 64-bit fields.
void ReadBuffer(const uint8_t* data, size_t size) {
  clsString buffer;
  buffer.SetBytes(data, static_cast<int>(size));
  int pos = 0;
  for (int steps = 0; steps < 256 && pos >= 0 && pos < buffer.Length(); ++steps) {
    const int before = pos;
    long long value;
    if (static_cast<unsigned char>(buffer[pos]) < 'B') {
      if (!buffer.ReadInt64Field(value, pos)) ++pos;
    } else {
      MakeVariant(static_cast<unsigned char>(buffer[pos]))->Read(buffer, pos);
    }
    if (pos <= before) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  FILE* out = std::fopen(qarnfuzz::InputPath().c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size) std::fwrite(data, 1, size, out);
  std::fclose(out);

  clsFile file;
  if (!file.Open(qarnfuzz::InputPath(), "rb")) std::abort();
  ReadFile(file);
  ReadBuffer(data, size);
  return 0;
}
