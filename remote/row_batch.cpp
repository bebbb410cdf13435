// The reading of a batch of a result's rows from its reply.
#include "remote/row_batch.h"

#include "QarnBase/exception.h"
#include "remote/tcp_packet.h"

namespace qsockets {

// The list of values is opened by hand, tag and count first, so that each value can go straight to
// the caller without a list being built; the checks on position and count all come before head.
clsRowBatch ReadRowBatch(clsTcpPacket& reply, int start, int asked, int columns,
                         const std::function<void(const clsRowBatch&)>& head,
                         const std::function<void(int, std::string_view)>& value) {
  clsRowBatch batch;
  try {
    batch.next = reply.UnPack_int();
    reply.CheckCode(clsTcpPacket::TAG_CSTRINGS);
    const int values = reply.UnPack_int();
    // Each value takes a byte at least: a count that what is left cannot
    // hold is refused before anything is handed on.
    if (values < 0 || values > reply.Remaining())
      throw clsDamagedReply(std::to_string(values) + " values in " + std::to_string(reply.Remaining()) +
                            " bytes");
    if (values > 0) {
      if (batch.next < 0) throw clsDamagedReply("values beside a failure");
      // Testing columns first keeps the remainder from dividing by zero. With 3 columns, 6 values
      // make 2 rows and 7 are refused.
      if (columns <= 0 || values % columns != 0)
        throw clsDamagedReply(std::to_string(values) + " values are no whole rows of " +
                              std::to_string(columns) + " columns");
      batch.rows = values / columns;
      if (batch.rows > asked)
        throw clsDamagedReply(std::to_string(batch.rows) + " rows where at most " + std::to_string(asked) +
                              " were asked");
      // Summed as long long, so a large start cannot overflow. From start 100 with 50 rows, 150
      // passes and 149 is refused.
      if (static_cast<long long>(batch.next) < static_cast<long long>(start) + batch.rows)
        throw clsDamagedReply("the next row " + std::to_string(batch.next) + " after " +
                              std::to_string(batch.rows) + " rows from " + std::to_string(start));
    } else if (batch.next < -1) {
      // Without values, -1 is a valid answer, and the position is not compared with start.
      throw clsDamagedReply("the next row " + std::to_string(batch.next));
    }
    if (head) head(batch);
    for (int i = 0; i < values; ++i) value(i % columns, reply.UnPack_text());
    // The reason is optional, present only if bytes remain after the last value.
    if (reply.Remaining() > 0) reply.UnPack_string(batch.failure);
  } catch (const qarnbase::clsException& e) {
    // Codec errors take the same type as the refusals above, which are no clsException and pass
    // this handler by.
    throw clsDamagedReply(e.what());
  }
  return batch;
}

}  // namespace qsockets
