// A batch of a result's rows as the reply to SqlGetRows carries it, read the
// way the client line reads a large result: each value handed on as it is
// read, no object made for it, and the batch checked against what was asked
// before any value is handed on. A reply that is no such batch (a damaged
// or hostile server's) is refused with what was wrong, never taken for a
// shorter result.
//
// Not thread-safe: it reads one packet, which one thread owns.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "QarnBase/string.h"

namespace qsockets {

class clsTcpPacket;

// A reply no honest server sends: "the server sent a damaged batch of rows:"
// and what was wrong with it.
class clsDamagedReply : public std::runtime_error {
 public:
  explicit clsDamagedReply(const std::string& what)
      : std::runtime_error("the server sent a damaged batch of rows: " + what) {}
};

struct clsRowBatch {
  // The row position the next batch starts from; -1 when the server could
  // not give this one.
  int next = -1;
  // The whole rows it holds; 0 once no row is left.
  int rows = 0;
  // The reason the server gave after the batch's items (the engine's log
  // line of a read that failed); empty for none.
  qarnbase::clsString failure;
};

// Reads the rest of reply, whose status (0) has been read: the answer to a
// request for up to asked rows from row position start of a result of
// columns columns. Once the batch's head is read and checked, head is called
// with its next position and rows (not the failure); then each value goes
// to value, with its column, as bytes valid only during the call, row after
// row. Throws clsDamagedReply, naming what was wrong, when the reply is no
// such batch: an item that cannot be read, values that are not whole rows,
// more rows than asked, a next position short of start and the rows given,
// or values beside a failure. The values handed on before a throw are no
// batch, and the caller drops them.
clsRowBatch ReadRowBatch(clsTcpPacket& reply, int start, int asked, int columns,
                         const std::function<void(const clsRowBatch&)>& head,
                         const std::function<void(int, std::string_view)>& value);

}  // namespace qsockets
