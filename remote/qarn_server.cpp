// The text-protocol file server: logins, keep-alive, downloads and uploads,
// each connection with its own state; and the private folder of received
// bodies.
#include "remote/qarn_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <exception>
#include <filesystem>
#include <vector>

#include "platform/win/files.h"
#include "remote/byte_order.h"

namespace qsockets {

// ----- the private folder -----

clsTemporaryFolder::~clsTemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string clsTemporaryFolder::Write(const std::string& bytes) {
  if (path_.empty()) {
    std::string pattern = win::GetTempPath();
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "qarn-files-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::string();
    path_ = pattern;
  }
  std::string name = path_ + "/VTXXXXXX.dat";
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return std::string();
  bool ok = true;
  for (size_t done = 0; done < bytes.size() && ok;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    done += ok ? static_cast<size_t>(n) : 0;
  }
  ::close(fd);
  if (!ok) {
    ::unlink(name.c_str());
    return std::string();
  }
  return name;
}

// ----- the server -----

// One connection: its stream, its transfer state, and whether it logged in.
struct TQarnServer::clsPeer {
  explicit clsPeer(int limit) : stream(limit) {}
  clsTextStream stream;
  States_tag state = SCK_SERVER;
  bool loggedIn = false;
  unsigned long long arrival = 0;
  uint32_t address = 0;  // network order
  // The room the body arriving holds: what has arrived of it, rounded up
  // to a power of two (its length at most); never its announced length.
  long long reserved = 0;
  // The pace of the body arriving: when it last made progress, and the
  // bytes that arrived since.
  std::chrono::steady_clock::time_point progressAt{};
  long long sinceProgress = 0;
};

TQarnServer::TQarnServer(vcl::TComponent* owner) : vcl::TServerSocket(owner) {
  SetMaxConnections(kDefaultMaxConnections);
  SetSendQueueLimit(kDefaultSendQueueLimit);
  SetSendStallTimeout(stallTimeout_);
  SetSendMinRate(kDefaultSendMinRate);
  OnClientConnect = [this](vcl::TObject*, vcl::TCustomWinSocket* socket) {
    if (!Admit(socket)) {
      socket->Close();
      return;
    }
    if (loginTimeout_ > 0) socket->SetDeadline(loginTimeout_);
    // The login prompt.
    const std::string prompt = clsTextStream::CommandBytes(kWho);
    socket->SendBuf(prompt.data(), static_cast<int>(prompt.size()));
  };
  OnClientRead = [this](vcl::TObject*, vcl::TCustomWinSocket* socket) {
    // A piece at a time, each acted on before the next is read: a command
    // without end is refused at its limit, not after all that came.
    char piece[16384];
    for (int taken = 0, n;
         taken < kReadPerEvent && socket->Connected() && (n = socket->ReceiveBuf(piece, sizeof piece)) > 0;
         taken += n) {
      clsString bytes;
      bytes.SetBytes(piece, n);
      CallOnClientRead(socket, bytes);
    }
  };
  OnClientDisconnect = [this](vcl::TObject*, vcl::TCustomWinSocket* socket) { peers_.erase(socket); };
  // The peer took its answers: the commands that waited are served.
  OnClientWrite = [this](vcl::TObject*, vcl::TCustomWinSocket* socket) {
    if (peers_.count(socket)) CallOnClientRead(socket, clsString());
  };
}

TQarnServer::~TQarnServer() {
  OnClientConnect = nullptr;
  OnClientRead = nullptr;
  OnClientDisconnect = nullptr;
  OnClientWrite = nullptr;
}

TQarnServer::clsPeer& TQarnServer::Peer(vcl::TCustomWinSocket* socket) {
  auto& peer = peers_[socket];
  if (!peer) peer = std::make_unique<clsPeer>(maxBody_);
  return *peer;
}

void TQarnServer::SetStallTimeout(int milliseconds) {
  stallTimeout_ = milliseconds > 0 ? milliseconds : 0;
  SetSendStallTimeout(stallTimeout_);
}

long long TQarnServer::Buffered() const {
  long long bytes = 0;
  for (const auto& [socket, peer] : peers_)
    bytes += peer->reserved + static_cast<long long>(socket->Queued());
  return bytes;
}

bool TQarnServer::Room(vcl::TCustomWinSocket* socket, const clsPeer& peer, long long bytes, const char* what,
                       long long whole) {
  const long long own = peer.reserved + static_cast<long long>(socket->Queued()) + bytes;
  // Small transfers of every connection together fit in the share kept for
  // them: no need to count.
  if (own <= kSmallTransfer && MaxConnections() > 0 &&
      static_cast<long long>(MaxConnections()) * kSmallTransfer <= bufferLimit_ / 8)
    return true;
  long long held = Buffered();
  if (qsockets::FitsTransferLimit(held, own, bytes, bufferLimit_)) return true;
  // Room is made before anyone is refused: the answers of peers that take
  // them slower than SendMinRate give way (their time-out would close them
  // anyway). A closed connection's queue goes at once.
  bool closed = false;
  for (const auto& entry : peers_) {
    vcl::TCustomWinSocket* other = entry.first;
    if (other != socket &&
        (other->SendingSlowerThan(SendMinRate(), kSlowGraceMs) || UploadSlow(*entry.second))) {
      other->Close();  // its disconnect event follows with the reap
      // Its upload's room goes at once, as its queue does.
      entry.second->stream.ReleaseBody();
      entry.second->reserved = 0;
      closed = true;
    }
  }
  if (closed) {
    held = Buffered();
    if (qsockets::FitsTransferLimit(held, own, bytes, bufferLimit_)) return true;
  }
  if (OnRefused)
    OnRefused(this, socket,
              clsString(what) + " of " + std::to_string(whole).c_str() +
                  " bytes refused: the connections hold " + std::to_string(held).c_str() +
                  " bytes of the BufferLimit of " + std::to_string(bufferLimit_).c_str());
  socket->Close();
  return false;
}

bool TQarnServer::BodyArrived(vcl::TCustomWinSocket* socket, clsPeer& peer) {
  const size_t needed = peer.stream.BodyNeeded();
  const size_t received = static_cast<size_t>(peer.stream.BodyReceived());
  if (needed <= received) return true;
  if (needed > peer.stream.BodyHeld()) {
    // In powers of two, so that a body arriving a little at a time moves
    // only a few times. Its old room is held until the move is done: both
    // are counted.
    const long long room = std::min(static_cast<long long>(std::bit_ceil(needed)),
                                    static_cast<long long>(peer.stream.BodyLength()));
    if (!Room(socket, peer, room, "an upload", peer.stream.BodyLength())) return false;
    peer.stream.GrowBody(static_cast<size_t>(room));
    peer.reserved = static_cast<long long>(peer.stream.BodyHeld());
  }
  UploadArrived(socket, peer, static_cast<long long>(needed - received));
  return true;
}

void TQarnServer::UploadArrived(vcl::TCustomWinSocket* socket, clsPeer& peer, long long bytes) {
  peer.sinceProgress += bytes;
  const long long due = SendMinRate() > 0 ? static_cast<long long>(SendMinRate()) * stallTimeout_ / 1000 : 1;
  if (peer.sinceProgress < due) return;
  peer.sinceProgress = 0;
  peer.progressAt = Now();
  if (stallTimeout_ > 0) socket->SetDeadline(stallTimeout_);
}

bool TQarnServer::UploadSlow(const clsPeer& peer) const {
  if (peer.reserved == 0 || SendMinRate() <= 0) return false;
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - peer.progressAt).count();
  return ms >= kSlowGraceMs && peer.sinceProgress * 1000 < static_cast<long long>(SendMinRate()) * ms;
}

bool TQarnServer::Admit(vcl::TCustomWinSocket* socket) {
  in_addr address{};
  ::inet_pton(AF_INET, socket->RemoteAddress().c_str(), &address);
  // The strangers whose waiting bytes were served here, each once.
  std::vector<vcl::TCustomWinSocket*> served;
  while (strangers_.Any()) {
    struct clsHeld {
      unsigned long long arrival;
      vcl::TCustomWinSocket* socket;
      uint32_t address;
    };
    std::vector<clsHeld> held;
    for (const auto& [other, peer] : peers_)
      if (!peer->loggedIn && other->Connected()) held.push_back({peer->arrival, other, peer->address});
    std::sort(held.begin(), held.end(),
              [](const clsHeld& a, const clsHeld& b) { return a.arrival < b.arrival; });
    // A login is checked within the read event that brings it: no stranger
    // is ever in the middle of one here.
    std::vector<clsStrangerLimits::clsStranger> strangers;
    for (const clsHeld& h : held) strangers.push_back({h.address, false});
    size_t displaced = 0;
    switch (strangers_.Judge(strangers, address.s_addr, displaced)) {
      case clsStrangerLimits::kAdmit: break;
      case clsStrangerLimits::kRefuse: return false;
      case clsStrangerLimits::kDisplace: {
        vcl::TCustomWinSocket* oldest = held[displaced].socket;
        // What the oldest stranger sent may be its login, not yet read
        // because the newcomer's accept came first in the same round: it is
        // served now, and the strangers judged again. A peer that has
        // logged in is no stranger; one that sent anything else is idle
        // once it was read.
        if (oldest->ReceiveLength() > 0 && std::find(served.begin(), served.end(), oldest) == served.end() &&
            OnClientRead) {
          served.push_back(oldest);
          OnClientRead(this, oldest);
          continue;
        }
        oldest->Close();  // its disconnect event follows with the reap
        break;
      }
    }
    break;
  }
  clsPeer& peer = Peer(socket);
  peer.arrival = ++arrivals_;
  peer.address = address.s_addr;
  return true;
}

TQarnServer::States_tag TQarnServer::SocketState(vcl::TCustomWinSocket* socket) const {
  auto it = peers_.find(socket);
  return it == peers_.end() ? SCK_SERVER : it->second->state;
}

bool TQarnServer::LoggedIn(vcl::TCustomWinSocket* socket) const {
  auto it = peers_.find(socket);
  return it != peers_.end() && it->second->loggedIn;
}

clsString TQarnServer::GetHandle(vcl::TCustomWinSocket* socket) const {
  if (!socket || !socket->Connected()) return clsString("_0");
  const vcl::AnsiString address = socket->RemoteAddress();
  return clsString(address.c_str()) + "_" + socket->RemotePort();
}

bool TQarnServer::CallOnClientRead(vcl::TCustomWinSocket* socket, const clsString& text) {
  if (!socket) return true;
  socket->Lock();
  try {
    clsPeer& peer = Peer(socket);
    peer.stream.Append(text.c_str(), text.Length());
    if (!peer.stream.InBody() && peer.stream.Buffered() > kMaxWaitingCommands)
      socket->Close();
    else
      Serve(socket, peer);
  } catch (const std::exception&) {
    socket->Close();
  }
  socket->Unlock();
  return true;
}

void TQarnServer::Serve(vcl::TCustomWinSocket* socket, clsPeer& peer) {
  for (;;) {
    // A command may have closed the connection (its peer did not read).
    if (!socket->Connected()) return;
    // Answers wait for the peer: so do its next commands, until it has
    // taken them.
    if (socket->Queued() > 0 && !peer.stream.InBody()) return;
    state_ = peer.state;
    // The body's bytes are taken only into room counted under BufferLimit.
    if (!BodyArrived(socket, peer)) return;
    switch (peer.stream.Next()) {
      case clsTextStream::itNone:
        if (peer.state == SCK_UPLOAD && OnProgress)
          OnProgress(this, peer.stream.BodyReceived(), peer.stream.BodyLength());
        return;
      case clsTextStream::itBad:
        // A refused length or no command of the protocol: the connection
        // goes, and no event tells of it.
        socket->Close();
        return;
      case clsTextStream::itCommand:
        // What a peer that has gone still had buffered is not served.
        if (socket->PeerClosed()) {
          socket->Close();
          return;
        }
        if (!Command(socket, peer)) return;
        break;
      case clsTextStream::itLength:
        // It holds no room until its bytes come.
        peer.progressAt = Now();
        peer.sinceProgress = 0;
        peer.state = state_ = SCK_UPLOAD;
        if (OnProgress) OnProgress(this, 0, peer.stream.BodyLength());
        break;
      case clsTextStream::itBody: {
        peer.state = state_ = SCK_WAIT;
        const std::string& body = peer.stream.Body();
        if (OnProgress) OnProgress(this, static_cast<int>(body.size()), static_cast<int>(body.size()));
        const std::string file = temporary_.Write(body);
        clsString fileName(file.c_str());
        if (OnUpLoad) OnUpLoad(this, body.data(), static_cast<int>(body.size()), fileName);
        if (temporaryClear_ && !file.empty()) ::unlink(file.c_str());
        peer.stream.ReleaseBody();
        peer.reserved = 0;
        socket->ClearDeadline();
        peer.state = state_ = SCK_SERVER;
        break;
      }
    }
  }
}

bool TQarnServer::Command(vcl::TCustomWinSocket* socket, clsPeer& peer) {
  const clsTextStream& in = peer.stream;
  auto field = [&](int i) { return i < in.Command().Count() ? in.Command().GetString(i) : clsString(); };
  if (in.Is("LOGIN")) {
    bool ok = false;
    if (OnIdentify) OnIdentify(this, field(1), field(2), ok);
    if (!ok) {
      socket->Close();
      return false;
    }
    peer.loggedIn = true;
    socket->ClearDeadline();
    if (OnUserLogin) OnUserLogin(this, field(1), field(2), GetHandle(socket));
    return true;
  }
  // Nothing else is served before a login.
  if (!peer.loggedIn) {
    socket->Close();
    return false;
  }
  if (in.Is("PING")) {
    if (!Room(socket, peer, sizeof kPong, "an answer", sizeof kPong)) return false;
    socket->SendBuf(kPong, sizeof kPong);  // the letters and the zero byte
    return socket->Connected();
  }
  if (in.Is("DOWNLOAD")) {
    char* file = nullptr;
    int length = 0;
    try {
      if (OnDownload) OnDownload(this, socket, GetHandle(socket), file, length);
    } catch (...) {
      delete[] file;
      throw;
    }
    std::unique_ptr<char[]> body(file);
    if (body && length > 0) {
      if (!Room(socket, peer, length + 4LL, "a download", length + 4LL)) return false;
      // The length, then the handler's buffer itself: what the peer does
      // not take at once waits in the send queue uncopied.
      char lengthBytes[4];
      StoreLE32(lengthBytes, static_cast<uint32_t>(length));
      socket->SendBuf(lengthBytes, 4);
      socket->SendBuf(std::move(body), length);
    }
    return socket->Connected();
  }
  if (in.Is("UPLOAD")) {
    if (stallTimeout_ > 0) socket->SetDeadline(stallTimeout_);
    peer.state = state_ = SCK_START_UPLOAD;
    peer.stream.ExpectBody();
    return true;
  }
  // "LOGOUT", and anything else.
  socket->Close();
  return false;
}

}  // namespace qsockets
