// TOrvanteClient: an archive component that works on an archive held by a
// remote archive server. It keeps the whole interface of TOrvanteArchive, so
// application code, data sources and controls use it as they use a local
// archive.
//
// Each operation chooses its body afresh: without a TCP client (QarnTcpClient
// null) it is the inherited local one; with one it is one request and its
// reply (the command codes and their encoding: archive_commands.h), except
// the eight operations on a file of its own, which are refused in TCP mode,
// and EnableDebugLog, which stays local.
//
// Failures: a request that cannot be sent, or whose reply does not come
// within ReplyTimeout, throws vcl::Exception "no connection" and drops the
// connection (a late reply could otherwise answer the next request); a
// refusal throws clsRefusedRequest with the server's reason (kept as
// LastFailure too); any other non-zero status throws clsThrowString with its
// decimal text. A
// notification of the server read while a reply is awaited is kept and then
// passed to the bound controls (GetNotify); ProcessNotifications collects
// those that arrived between requests.
//
// Durability: a write the server acknowledged lives in the server's memory
// until the server saves the whole archive: when it stops, and when a client
// calls Save(false), which answers true only once the new file is wholly on
// disk (synced and renamed over the old one). A server killed before then
// loses the writes since its last save, so a client that needs a write to
// last calls Save after it and checks the answer.
//
// Not thread-safe: the operations share the TCP client's one packet, so one
// thread at a time.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QarnOrvante/archive/component/orvante_archive.h"
#include "remote/qarn_tcp_client.h"
#include "remote/row_batch.h"

namespace qsockets {

// A server-side error: the reply's status as decimal text.
class clsThrowString : public std::runtime_error {
 public:
  explicit clsThrowString(const std::string& text) : std::runtime_error(text) {}
};

// A request the server refused: "refused: " and the server's reason.
class clsRefusedRequest : public clsThrowString {
 public:
  explicit clsRefusedRequest(const std::string& reason)
      : clsThrowString("refused: " + reason), reason_(reason) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

class TOrvanteClient : public TOrvanteArchive {
 public:
  // Progress of Stress: (sender, value, max, sub-value, sub-max).
  using TStressEvent = std::function<void(vcl::TObject*, int, int, int, int)>;

  explicit TOrvanteClient(vcl::TComponent* owner);
  // Leaves the TCP client alone: neither disconnects nor frees it.
  ~TOrvanteClient() override;

  TQarnTcpClient* QarnTcpClient() const { return tcpClient_; }
  // When client differs: SetTcpConnected(false) on the current one, then
  // keeps client (not owned).
  void SetQarnTcpClient(TQarnTcpClient* client);
  bool TcpConnected() const { return tcpConnected_; }
  // Drops the TCP client's connection; with true (outside design mode)
  // connects it again and tells the bound controls to reload. Never throws.
  void SetTcpConnected(bool value);
  // How long an operation waits for its reply, in milliseconds (30 s).
  int ReplyTimeout() const { return replyTimeoutMs_; }
  void SetReplyTimeout(int milliseconds) { replyTimeoutMs_ = milliseconds > 0 ? milliseconds : 1; }

  TStressEvent OnStress;

  // Throws clsThrowString holding status in decimal unless it is 0.
  static void TestError(int status);
  // Connects client to address ("host:port", port 8000 when none is given),
  // logs user in and connects the archive. False without a connection, for
  // a port outside 1 to 65535 (nothing is connected then), and when the
  // server refuses the login (the archive then stays disconnected).
  bool ImpostaClient(TQarnTcpClient* client, const clsString& address, const clsString& user,
                     const clsString& password);
  // A notification of the server (integer 2, kind, text) in packet, read
  // where a reply was awaited: kept, and passed to the bound controls once
  // the operation under way has ended.
  void GetNotify(clsTcpPacket* packet) const;
  // Reads the notifications that have arrived since the last request and
  // passes them (and any kept) to the bound controls; the number passed.
  // Never waits and never throws.
  int ProcessNotifications();
  // The load test: scratch tables, random rows, reads and deletes, then
  // every table read. False after a failure (nothing is thrown).
  bool Stress(int cycles, int unused, int rows);

  // ----- The ordered operations -----
#define QARN_CLIENT_DECLARE(no, name, ret, params, cq, ...) ret name params cq override;
  QARN_ARCHIVE_OPERATIONS(QARN_CLIENT_DECLARE)
#undef QARN_CLIENT_DECLARE

  // The rows of query q, a result of columns columns, from the first to the
  // last, asked for batchRows at a time (SqlGetRows, as an older server
  // answers it too): each batch read as ReadRowBatch reads it, its values
  // handed to value, then batch called with its rows. The request for the
  // next batch leaves as soon as a batch's head has arrived, before any of
  // its values is handed on, so that the server makes that batch while the
  // caller takes this one. True once no row is left; false when the server
  // could not give a batch (LastFailure says why). Throws as an operation
  // does; a damaged batch throws clsDamagedReply and drops the connection,
  // on which the batch already asked for would otherwise answer the next
  // request.
  bool SqlReadRows(int q, int columns, int batchRows, const std::function<void(int, std::string_view)>& value,
                   const std::function<void(int)>& batch);

  // Used by the generated remote operations.
  // The request packet, cleared, with code packed.
  clsTcpPacket& BeginRequest(int code) const;
  // Sends the request and leaves the reply, its status read and accepted, in
  // the packet (see the class comment for the failures).
  void Exchange() const;
  // The two halves of Exchange, for a request sent while the reply to the
  // one before is still being read: Send sends request (which is cleared),
  // AwaitReply leaves the next reply in reply.
  void Send(clsTcpPacket& request) const;
  void AwaitReply(clsTcpPacket& reply) const;
  // Passes the kept notifications to the bound controls.
  void DeliverNotifications() const;
  // Keeps the reason the server gave after a reply's items (the engine's
  // log line of a statement that failed), or forgets the last one.
  void TakeFailure(clsTcpPacket& reply) const;
  // Why the last operation sent failed on the server, in the engine's own
  // words; empty when it did not fail or the server gave no reason.
  const clsString& LastFailure() const { return lastFailure_; }

 private:
  // Whether operation number goes to the server now.
  bool UsesServer(int number) const;
  [[noreturn]] void NoConnection() const;

  TQarnTcpClient* tcpClient_ = nullptr;
  bool tcpConnected_ = false;
  // Past what a server with its default limits lets a request take: a
  // write may wait for another session's statement to end, then run its
  // own, each up to the statement limit (60 s). A client that gave up
  // sooner called lost a statement that went on to change the archive.
  int replyTimeoutMs_ = 150000;
  mutable std::vector<int> pending_;
  mutable bool delivering_ = false;
  mutable clsString lastFailure_;
};

}  // namespace qsockets
