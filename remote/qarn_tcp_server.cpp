// TQarnTcpServer: the accepting thread, the counters and the log of a TCP server.
#include "remote/qarn_tcp_server.h"

#include <malloc.h>

#include <ctime>
#include <exception>
#include <mutex>
#include <string>

#include "platform/text/log_file.h"
#include "platform/text/text.h"

namespace qsockets {

namespace {

// The log's date and time: the short date and long time of the system's
// locale (day/month/year, 24-hour clock).
vcl::AnsiString LogTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
  return vcl::AnsiString(text);
}

}  // namespace

TQarnTcpServer::TQarnTcpServer(vcl::TComponent* owner) : TQarnTcpBase(owner) {}

std::shared_ptr<clsLiveBounds> TQarnTcpServer::DefaultBounds() {
  auto bounds = std::make_shared<clsLiveBounds>();
  bounds->maxClients = kDefaultMaxClients;
  bounds->idleTimeoutMs = kDefaultIdleTimeout;
  bounds->packetDeadlineMs = kDefaultPacketDeadline;
  bounds->notifyQueueLimit = kDefaultNotifyQueueLimit;
  bounds->sendMinRate = kDefaultSendMinRate;
  return bounds;
}

TQarnTcpServer::~TQarnTcpServer() {
  delete serverThread_;
  serverThread_ = nullptr;
}

void TQarnTcpServer::SetConnected(bool value) {
  // The threads go before the socket: a client socket is deleted only once
  // the thread that serves it has ended.
  if (serverThread_ && serverThread_->Started()) StopThreads(/*destroy=*/false);
  if (auto* server = dynamic_cast<clsSocketServer*>(Socket())) {
    server->ShareBounds(bounds_);
    server->SetLoopbackOnly(loopbackOnly_);
  }
  TQarnTcpBase::SetConnected(value);
  if (!Connected() || !Socket()) return;
  // Each connection is served by a thread of its own, and the allocator
  // gives threads that meet one another arenas of their own (up to eight a
  // core), each keeping what was freed in it: after an attack of many
  // sessions the archive server stayed ~200 MB above its idle size, spread
  // over arenas that trimming cannot empty while a block in them lives.
  // Requests run one at a time under the server lock, so the threads hardly
  // contend for the allocator: two arenas serve them all. (The allocator
  // takes its bound until it has made nine arenas, so serving sets it.)
  // Blocks of 128 KB and more (a request of megabytes, its statement's
  // text, a reply's packed copies) come from the system and go back to it
  // when freed. Left to itself the allocator raises that threshold to the
  // largest such block freed (up to 32 MiB), and blocks of megabytes then
  // stay in the arenas: after attacks of 32 MB requests they held some
  // 120 MB free.
  static std::once_flag allocator;
  std::call_once(allocator, [] {
    ::mallopt(M_ARENA_MAX, 2);
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    KeepBatchMemory();
  });
  if (!serverThread_ || serverThread_->Started() || serverThread_->Terminated()) {
    // A thread runs once: listening again needs a new one.
    delete serverThread_;
    serverThread_ = new TServerThread(/*createSuspended=*/true, Socket());
  }
  serverThread_->Start();
}

void TQarnTcpServer::StopThreads(bool destroy) {
  if (!serverThread_) return;
  // The threads take the server lock on their way out, and callers (the
  // database server's operations) may hold it: let go of it meanwhile.
  const int held = ReleaseLock();
  if (destroy) {
    delete serverThread_;
    serverThread_ = nullptr;
  } else {
    serverThread_->StopAll();
  }
  RetakeLock(held);
}

bool TQarnTcpServer::CloseSocketServer() {
  StopThreads(/*destroy=*/true);
  SetSocket(nullptr);
  return true;
}

bool TQarnTcpServer::CreateSocketServer() {
  CloseSocketServer();
  return false;
}

bool TQarnTcpServer::MakeSocketServer(clsSocketServer* server) {
  CloseSocketServer();
  if (!server) return false;
  SetSocket(server);
  server->ShareBounds(bounds_);
  serverThread_ = new TServerThread(/*createSuspended=*/true, server);
  return true;
}

int TQarnTcpServer::ListeningPort() const {
  auto* server = dynamic_cast<clsSocketServer*>(Socket());
  return server && server->IsConnected() ? server->GetBoundPort() : 0;
}

void TQarnTcpServer::Log(vcl::AnsiString text) {
  if (logFile_.IsEmpty()) return;
  const vcl::AnsiString line = LogTimeText() + "\t" + text + "\r\n";
  Lock();
  try {
    WriteLaterLines();
    const std::string text(line.c_str(), static_cast<size_t>(line.Length()));
    qarntext::AppendLogLine(qarntext::OsPath(logFile_.c_str()), text, logLimit_);
  } catch (const std::exception&) {
    // A log that cannot be written loses the line, nothing else.
  }
  UnLock();
}

void TQarnTcpServer::LogLater(vcl::AnsiString text) {
  const vcl::AnsiString line = LogTimeText() + "\t" + text + "\r\n";
  std::lock_guard<std::mutex> hold(laterMutex_);
  if (static_cast<int>(later_.size()) < kLogLaterLimit)
    later_.emplace_back(line.c_str(), static_cast<size_t>(line.Length()));
  else
    ++laterDropped_;
  laterWaiting_ = true;
}

void TQarnTcpServer::FlushLog() {
  if (!laterWaiting_.load()) return;
  Lock();
  try {
    WriteLaterLines();
  } catch (const std::exception&) {
  }
  UnLock();
}

void TQarnTcpServer::WriteLaterLines() {
  if (!laterWaiting_.load()) return;
  std::vector<std::string> lines;
  long long dropped = 0;
  {
    std::lock_guard<std::mutex> hold(laterMutex_);
    lines.swap(later_);
    dropped = laterDropped_;
    laterDropped_ = 0;
    laterWaiting_ = false;
  }
  if (logFile_.IsEmpty()) return;
  if (dropped > 0)
    lines.push_back(std::string(LogTimeText().c_str()) + "\t" + std::to_string(dropped) +
                    " more lines were not kept for the log (more than " + std::to_string(kLogLaterLimit) +
                    " waited)\r\n");
  const std::string path = qarntext::OsPath(logFile_.c_str());
  for (const std::string& line : lines) qarntext::AppendLogLine(path, line, logLimit_);
}

int TQarnTcpServer::NotifyClients(int message, const clsString& text) {
  return serverThread_ ? serverThread_->NotifyClients(message, text) : 0;
}

bool TQarnTcpServer::PopNewClients() {
  if (!serverThread_) return false;
  Lock();
  bool changed = false;
  try {
    changed = serverThread_->PopNewClients();
  } catch (const std::exception&) {
  }
  UnLock();
  return changed;
}

int TQarnTcpServer::GetClientsList(qarnbase::clsStrings& list) {
  return serverThread_ ? serverThread_->GetClientsList(list) : 0;
}

bool TQarnTcpServer::Disconnect(const clsString& peer) {
  if (EveryPeer(peer)) {
    // All at once, and without the lock: kicking one after another would
    // wait on every peer that does not read, and the lock on every request
    // that asked for it before.
    if (serverThread_) serverThread_->DisconnectAll();
    return true;
  }
  Lock();
  try {
    if (serverThread_) serverThread_->Disconnect(peer);
  } catch (const std::exception&) {
  }
  UnLock();
  return true;
}

vcl::AnsiString TQarnTcpServer::StatusMessage(const clsString& peer) {
  return serverThread_ ? serverThread_->GetStatusMessage(peer) : vcl::AnsiString();
}

clsSocketClient* clsTcpServerSocket::CreateClient(int handle) {
  auto* client = new clsSocketClient(this, handle);
  client->SetServedByPacketThread(true);
  return client;
}

bool clsTcpServerSocket::OnPacket(clsTcpPacket* packet) {
  if (!component_) return false;
  component_->Lock();
  bool reply = false;
  try {
    reply = component_->EvaluatePacket(packet);
  } catch (const std::exception&) {
    reply = false;
  }
  component_->UnLock();
  return reply;
}

}  // namespace qsockets
