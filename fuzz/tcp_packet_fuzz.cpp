// Feeds arbitrary bytes to a packet receipt and then reads every item the
// payload claims to hold: a hostile peer must get a refusal or an exception,
// never a read outside the buffer, a hang or an allocation beyond the limit.
// The texts read from one packet are counted as a server holds them, all at
// once: they never come to more than the packet's decode limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "QarnOrvante/record/row_reference.h"
#include "QarnOrvante/record/table_info.h"
#include "fuzz/fuzz_input_stream.h"
#include "remote/socket.h"
#include "remote/tcp_packet.h"

using namespace qsockets;

namespace {

long long Bytes(const qarnbase::clsString& s) { return s.Length(); }
long long Bytes(const qarnbase::clsStrings& l) {
  long long n = 0;
  for (int i = 0; i < l.Count(); ++i) n += l.GetKeyText(i).Length() + l.GetString(i).Length();
  return n;
}
long long Bytes(const qarnbase::clsCStrings& l) {
  long long n = 0;
  for (int i = 0; i < l.Count(); ++i)
    if (const qarnbase::clsString* s = l.GetItem(i)) n += s->Length();
  return n;
}

// Reads the item at the cursor by its tag, adding the bytes of the texts it
// held to texts; false at the end of the payload.
bool ReadOne(clsTcpPacket& p, long long& texts) {
  if (p.GetCursor() + clsTcpPacket::kHeaderSize >= p.GetWireSize()) return false;
  const unsigned char tag = static_cast<unsigned char>(p.Buffer()[clsTcpPacket::kHeaderSize + p.GetCursor()]);
  switch (tag) {
    case 0: p.UnPack_char(); break;
    case 1: p.UnPack_int(); break;
    case 2: p.UnPack_uint(); break;
    case 3:
    case 4:
    case 5: {
      qarnbase::clsString s;
      p.UnPack_string(s);
      texts += Bytes(s);
      break;
    }
    case 6: {
      qarnbase::clsStrings l;
      p.UnPack_strings(l);
      texts += Bytes(l);
      break;
    }
    case 7: {
      qarnbase::clsCStrings l;
      p.UnPack_cstrings(l);
      texts += Bytes(l);
      break;
    }
    case 8: {
      orvante::clsMaster m;
      p.UnPack_master(m);
      break;
    }
    case 9: {
      orvante::clsTableInfo t;
      p.UnPack_tableinfo(t);
      break;
    }
    case 10: {
      qarnbase::clsIntegers l;
      p.UnPack_integers(l);
      break;
    }
    case 11: {
      qarnbase::clsPCollection<int> l;
      p.UnPack_ints(l);
      break;
    }
    case 13:
    case 14: p.UnPack_bool(); break;
    case 15: {
      qarnbase::clsCurrency c;
      p.UnPack_currency(c);
      break;
    }
    case 16: p.UnPack_enum(); break;
    case 17: p.UnPack_double(); break;
    case 18: {
      qarnbase::clsDateTime d;
      p.UnPack_datetime(d);
      break;
    }
    case 19: {
      qarnbase::clsCollection<qarnbase::clsStrings> l;
      p.UnPack_stringslist(l);
      for (int i = 0; i < l.Count(); ++i)
        if (const qarnbase::clsStrings* list = l.GetItem(i)) texts += Bytes(*list);
      break;
    }
    case 20: p.UnPack_int64(); break;
    default: p.PopByte(); break;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const int stream = qarnfuzz::InputStream(data, size);
  if (stream < 0) return 0;

  clsSocket socket(nullptr, stream);
  DefaultFilterContext.Attach(&socket, 1);
  clsTcpPacket packet;
  while (packet.Receive(&socket)) {
    long long texts = 0;
    try {
      while (ReadOne(packet, texts)) {
        // Every object read is counted before it is made, and what was
        // counted stays within the decode limit; the texts are among it.
        if (packet.Decoded() > packet.DecodeLimit() || texts > packet.DecodeLimit()) std::abort();
      }
    } catch (const qarnbase::clsCorruptData&) {
      // Every refusal is reported once, where the reader stood, inside what
      // arrived.
      const qarnbase::clsDamage& damage = packet.Damage();
      if (!damage.Found() || damage.Offset() < 0 ||
          damage.Offset() + clsTcpPacket::kHeaderSize > packet.GetWireSize())
        std::abort();
    } catch (const std::exception&) {
    }
  }
  return 0;
}
