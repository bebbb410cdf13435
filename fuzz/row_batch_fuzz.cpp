// Feeds arbitrary bytes to the client's reading of a batch of a result's
// rows, as a hostile server would send them: the first three bytes choose
// the request (the result's columns, the rows asked, the start), the rest
// arrives on the connection. Every reply is refused with clsDamagedReply or
// read as a batch that keeps its word: the values handed on are whole rows,
// no more than were asked, and the next batch starts past them. Never a
// read outside the buffer, a hang or another exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "fuzz/fuzz_input_stream.h"
#include "remote/row_batch.h"
#include "remote/socket.h"
#include "remote/tcp_packet.h"

using namespace qsockets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 16)) return 0;
  const int columns = data[0] % 8 + 1;
  const int asked = data[1] + 1;
  const int start = data[2];
  data += 3;
  size -= 3;
  const int stream = qarnfuzz::InputStream(data, size);
  if (stream < 0) return 0;

  clsSocket socket(nullptr, stream);
  DefaultFilterContext.Attach(&socket, 1);
  clsTcpPacket packet;
  while (packet.Receive(&socket)) {
    try {
      if (packet.UnPack_int() != 0) continue;
    } catch (const std::exception&) {
      continue;
    }
    long long values = 0;
    int heads = 0, column = 0;
    clsRowBatch head;
    try {
      const clsRowBatch batch = ReadRowBatch(
          packet, start, asked, columns,
          [&](const clsRowBatch& h) {
            ++heads;
            head = h;
          },
          [&](int c, std::string_view) {
            // Values come row after row, column after column, and only once
            // the head has been judged.
            if (heads != 1 || c != column) std::abort();
            column = (column + 1) % columns;
            ++values;
          });
      if (heads != 1 || batch.next != head.next || batch.rows != head.rows) std::abort();
      if (values != static_cast<long long>(batch.rows) * columns || batch.rows > asked) std::abort();
      if (batch.rows > 0 && batch.next < start + batch.rows) std::abort();
      if (batch.next < 0 && batch.rows != 0) std::abort();
    } catch (const clsDamagedReply&) {
    }
  }
  return 0;
}
