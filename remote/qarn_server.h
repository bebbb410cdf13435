// TQarnServer and TQarnClient: move one file at a time between a client and
// a server over the text protocol (text_protocol.h), with a login and a
// keep-alive, on the event-driven sockets of the platform layer.
//
// The server serves nothing before a LOGIN that OnIdentify accepts: any
// other command first, or a refused login, closes the connection, and so
// does a connection that has not logged in within LoginTimeout. At most
// MaxConnections are open at once (more wait in the system's queue), of
// which connections without a login take at most MaxStrangers, and
// MaxStrangersPerAddress from one address (stranger_limits.h). A
// peer whose send queue would pass SendQueueLimit (it asks and does not
// read) is closed, and commands it sent before it closed are dropped; its
// commands are not served while answers wait for it. A
// transfer (an upload's body arriving, an answer waiting to be read) that
// makes no progress for StallTimeout closes its connection. The bodies being
// received (what has arrived of them) and the answers waiting, of all
// connections together, stay under BufferLimit: a transfer that would pass
// it is refused (OnRefused says why) and its connection closed. Each
// connection has its own transfer state and its own byte stream, so one
// client's upload never changes another's. A body length outside 1 to
// MaxBodyLength closes the connection and raises no event. Received bodies
// are written to files in a private temporary folder of the component and,
// unless TemporaryClear is switched off, removed once their event returned.
//
// The connection is not encrypted: logins and files travel in the clear.
// GUI thread only (the socket events run there).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "QarnBase/string.h"
#include "platform/vcl/scktcomp.h"
#include "remote/stranger_limits.h"
#include "remote/text_protocol.h"
#include "remote/transfer_limit.h"

namespace qsockets {

using qarnbase::clsString;

// A private folder for received bodies, made on first use (0700) and
// removed, with what is left in it, when its owner goes.
class clsTemporaryFolder {
 public:
  clsTemporaryFolder() = default;
  ~clsTemporaryFolder();
  clsTemporaryFolder(const clsTemporaryFolder&) = delete;
  clsTemporaryFolder& operator=(const clsTemporaryFolder&) = delete;
  // Writes bytes to a new file "VT<unique>.dat" in the folder (0600); its
  // path, or empty when it cannot be written.
  std::string Write(const std::string& bytes);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class TQarnServer : public vcl::TServerSocket {
 public:
  enum States_tag { SCK_SERVER = 0, SCK_START_UPLOAD = 1, SCK_UPLOAD = 2, SCK_WAIT = 3 };
  static constexpr int kDefaultMaxBodyLength = 64 << 20;
  static constexpr int kDefaultMaxConnections = 256;
  static constexpr int kDefaultLoginTimeout = 10000;                  // ms
  static constexpr size_t kDefaultSendQueueLimit = size_t(16) << 20;  // bytes
  // The most bytes one read event takes from a connection: the others are
  // served in between, and a command's limit is checked as bytes arrive.
  static constexpr int kReadPerEvent = 64 << 10;
  // While answers wait in a connection's send queue, its next commands wait
  // too (a peer that asks and does not read makes no more answers); past
  // this many bytes of waiting commands the connection is closed.
  static constexpr size_t kMaxWaitingCommands = 256 << 10;

  using TIdentifyEvent =
      std::function<void(vcl::TObject*, const clsString& user, const clsString& password, bool& ok)>;
  using TUserLoginEvent = std::function<void(vcl::TObject*, const clsString& user, const clsString& password,
                                             const clsString& address)>;
  // The handler allocates file with new[]; the server sends from it as it
  // is (no copy) and delete[]s it once sent or dropped.
  using TDownloadEvent = std::function<void(vcl::TObject*, vcl::TCustomWinSocket*, const clsString& handle,
                                            char*& file, int& length)>;
  using TUploadEvent = std::function<void(vcl::TObject*, const char* file, int length, clsString& fileName)>;
  // Progress of the body being received: bytes so far and of how many.
  using TProgressEvent = std::function<void(vcl::TObject*, int position, int max)>;
  // A transfer refused, with the reason; the connection is closed after it.
  using TRefusedEvent = std::function<void(vcl::TObject*, vcl::TCustomWinSocket*, const clsString& reason)>;

  explicit TQarnServer(vcl::TComponent* owner);
  ~TQarnServer() override;

  TIdentifyEvent OnIdentify;
  TUserLoginEvent OnUserLogin;
  TDownloadEvent OnDownload;
  TUploadEvent OnUpLoad;
  TProgressEvent OnProgress;
  TRefusedEvent OnRefused;

  // Removes each received body's file after OnUpLoad returned (true at
  // construction).
  bool TemporaryClear() const { return temporaryClear_; }
  void SetTemporaryClear(bool value) { temporaryClear_ = value; }
  int MaxBodyLength() const { return maxBody_; }
  void SetMaxBodyLength(int bytes) { maxBody_ = bytes > 0 ? bytes : 1; }
  // The time a connection has to log in, in ms (0: no limit); applies to
  // connections made afterwards. MaxConnections and SendQueueLimit are the
  // listening socket's. The login and stall time-outs and the paces run on
  // the listening socket's clock (SetClock).
  int LoginTimeout() const { return loginTimeout_; }
  void SetLoginTimeout(int milliseconds) { loginTimeout_ = milliseconds > 0 ? milliseconds : 0; }
  // Connections without a login: at most MaxStrangersPerAddress from one
  // address (a further one is closed at once), and MaxStrangers from all
  // together (a quarter of the default MaxConnections; past it a newcomer
  // displaces the oldest). 0: no limit.
  static constexpr int kDefaultMaxStrangersPerAddress = clsStrangerLimits::kDefaultPerAddress;
  static constexpr int kDefaultMaxStrangers = clsStrangerLimits::ShareOf(kDefaultMaxConnections);
  int MaxStrangers() const { return strangers_.All(); }
  void SetMaxStrangers(int n) { strangers_.SetAll(n); }
  int MaxStrangersPerAddress() const { return strangers_.PerAddress(); }
  void SetMaxStrangersPerAddress(int n) { strangers_.SetPerAddress(n); }
  // A transfer that makes no progress for StallTimeout ms is closed (0:
  // never): an upload from its "UPLOAD" on, and any answer waiting in a
  // send queue. Applies to connections made afterwards.
  static constexpr int kDefaultStallTimeout = 30000;
  int StallTimeout() const { return stallTimeout_; }
  void SetStallTimeout(int milliseconds);
  // An answer waiting for its peer, and an upload's body arriving, make
  // progress only at SendMinRate bytes a second at least (SendMinRate times
  // StallTimeout must leave, or arrive, within each StallTimeout, unless the
  // transfer ends first): a peer that takes or sends a few KB now and then
  // is closed all the same. And before a transfer is refused for
  // BufferLimit, the connections whose answers or uploads have gone slower
  // than that for a second are closed to make room, so that peers which
  // sent part of a large upload and then trickle hold no room from the
  // others.
  // Applies to connections made afterwards (uploads: from their next
  // bytes); 0: any byte is progress, and no room is made.
  static constexpr int kDefaultSendMinRate = 64 << 10;
  static constexpr int kSlowGraceMs = 1000;
  int SendMinRate() const { return vcl::TServerSocket::SendMinRate(); }
  void SetSendMinRate(int bytesPerSecond) { vcl::TServerSocket::SetSendMinRate(bytesPerSecond); }
  // The most bytes all connections together may hold for transfers: the
  // bodies being received (each by the room it holds for what has arrived
  // of it, grown in powers of two up to its length, never by the length it
  // announced; as it grows its old and new room are both counted) and the
  // answers waiting to be sent. A connection holding more
  // than kSmallTransfer may fill it only up to seven eighths; the last eighth
  // is kept for small transfers (a PING's answer, a small upload), so that
  // a few large ones cannot refuse everyone else.
  static constexpr long long kDefaultBufferLimit = 256LL << 20;
  static constexpr long long kSmallTransfer = qsockets::kSmallTransfer;
  long long BufferLimit() const { return bufferLimit_; }
  void SetBufferLimit(long long bytes) { bufferLimit_ = bytes > 0 ? bytes : kDefaultBufferLimit; }
  // What the connections hold now for transfers, as counted against
  // BufferLimit.
  long long Buffered() const;
  // The state of the connection served last (SCK_SERVER before any).
  States_tag SocketState() const { return state_; }
  // The state of one connection; SCK_SERVER for one the server does not know.
  States_tag SocketState(vcl::TCustomWinSocket* socket) const;
  bool LoggedIn(vcl::TCustomWinSocket* socket) const;
  // "address_port" of a connection; "_0" when it is not connected.
  clsString GetHandle(vcl::TCustomWinSocket* socket) const;
  // Takes text as the next bytes from socket and acts on what they complete.
  // True.
  bool CallOnClientRead(vcl::TCustomWinSocket* socket, const clsString& text);
  // The folder where received bodies are written.
  const std::string& TemporaryPath() const { return temporary_.Path(); }

 private:
  struct clsPeer;
  clsPeer& Peer(vcl::TCustomWinSocket* socket);
  // Whether a new connection may stay, by the stranger limits; may close
  // the oldest stranger to make room.
  bool Admit(vcl::TCustomWinSocket* socket);
  void Serve(vcl::TCustomWinSocket* socket, clsPeer& peer);
  // Acts on one command; false when the connection was closed.
  bool Command(vcl::TCustomWinSocket* socket, clsPeer& peer);
  // Whether socket may take bytes more for a transfer under BufferLimit;
  // when not, OnRefused is told why (what, of whole bytes) and the
  // connection is closed.
  bool Room(vcl::TCustomWinSocket* socket, const clsPeer& peer, long long bytes, const char* what,
            long long whole);
  // Before the stream takes the bytes that arrived of a body: gives the
  // body the room they need and counts them toward its pace. False when the
  // room was refused (and the connection closed).
  bool BodyArrived(vcl::TCustomWinSocket* socket, clsPeer& peer);
  // Counts bytes of an upload's body that arrived: the upload makes
  // progress (its stall time-out starts again) once SendMinRate times
  // StallTimeout have arrived since it last did.
  void UploadArrived(vcl::TCustomWinSocket* socket, clsPeer& peer, long long bytes);
  // Whether peer's upload has gone slower than SendMinRate for a second.
  bool UploadSlow(const clsPeer& peer) const;

  std::unordered_map<vcl::TCustomWinSocket*, std::unique_ptr<clsPeer>> peers_;
  States_tag state_ = SCK_SERVER;
  bool temporaryClear_ = true;
  int maxBody_ = kDefaultMaxBodyLength;
  int loginTimeout_ = kDefaultLoginTimeout;
  int stallTimeout_ = kDefaultStallTimeout;
  long long bufferLimit_ = kDefaultBufferLimit;
  clsStrangerLimits strangers_{kDefaultMaxStrangersPerAddress, kDefaultMaxStrangers};
  // Numbers the connections in the order they came.
  unsigned long long arrivals_ = 0;
  clsTemporaryFolder temporary_;
};

class TQarnClient : public vcl::TClientSocket {
 public:
  enum States_tag { SCK_LOGIN = 0, SCK_START_DOWNLOAD = 1, SCK_DOWNLOAD = 2, SCK_WAIT = 3 };

  using TDownloadEvent = std::function<void(vcl::TObject*, const clsString& user, const char* file,
                                            int length, clsString& fileName)>;
  // The handler supplies the body; the buffer stays the handler's.
  using TUploadEvent = std::function<void(vcl::TObject*, vcl::TCustomWinSocket*, char*& file, int& length)>;
  using TProgressEvent = TQarnServer::TProgressEvent;

  explicit TQarnClient(vcl::TComponent* owner);
  ~TQarnClient() override;

  TDownloadEvent OnDownLoad;
  TUploadEvent OnUpLoad;
  TProgressEvent OnProgress;

  bool TemporaryClear() const { return temporaryClear_; }
  void SetTemporaryClear(bool value) { temporaryClear_ = value; }
  int MaxBodyLength() const { return maxBody_; }
  void SetMaxBodyLength(int bytes) { maxBody_ = bytes > 0 ? bytes : 1; }
  States_tag SocketState() const { return state_; }
  const vcl::AnsiString& UserName() const { return user_; }

  // The client's read event: answers the login prompt, takes a download.
  void CallOnClientRead(vcl::TObject* sender, vcl::TCustomWinSocket* socket);
  // In SCK_WAIT only: keeps the login, connects to host:port (the login
  // follows the server's prompt). False when connecting failed at once.
  bool LogIn(const vcl::AnsiString& user, const vcl::AnsiString& password, const vcl::AnsiString& host,
             int port);
  void LogOut();
  // In SCK_LOGIN only: asks for the file.
  void Download();
  // In SCK_LOGIN only: sends the file OnUpLoad supplies.
  void UpLoad();
  // Keeps the connection alive ("PING").
  void Ping();
  void ResetConnection();

 private:
  void Send(const std::string& bytes);
  // Acts on what the stream holds.
  void Serve(vcl::TCustomWinSocket* socket);

  States_tag state_ = SCK_WAIT;
  vcl::AnsiString user_, password_;
  bool temporaryClear_ = true;
  int maxBody_ = TQarnServer::kDefaultMaxBodyLength;
  std::unique_ptr<clsTextStream> stream_;
  clsTemporaryFolder temporary_;
};

}  // namespace qsockets
