// TServerThread: accepts the connections of a TCP server and hands each to a client thread.
#include "remote/server_thread.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>

#include "QarnBase/variant.h"
#include "QarnBase/mutex.h"
#include "remote/qarn_tcp_base.h"
#include "remote/socket_server.h"
#include "remote/tcp_packet.h"

namespace qsockets {

TServerThread::TServerThread(bool createSuspended, clsSocket* server) : TBaseThread(createSuspended, server) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  if (!createSuspended) Start();
}

TServerThread::~TServerThread() {
  errorCount_ = -1;
  status_ = TH_CLOSING;
  StopAll();
  if (clsSocketServer* server = Server()) server->CloseAll();
  for (int fd : wake_)
    if (fd != -1) ::close(fd);
}

clsSocketServer* TServerThread::Server() const { return dynamic_cast<clsSocketServer*>(socket_.load()); }

void TServerThread::Wake() {
  if (wake_[1] == -1) return;
  const char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost when this fails.
  [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
}

void TServerThread::TerminatedSet() { Wake(); }

void TServerThread::StopAll() {
  Terminate();
  WaitFor();
  std::vector<TClientThread*> threads;
  {
    qarnbase::clsLock hold(threadsLock_);
    for (int i = 0; i < clients_.Count(); ++i)
      if (TClientThread* t = clients_.GetItem(i)) threads.push_back(t);
  }
  // Every wait is interrupted first, then each thread is joined: stopping
  // many clients takes as long as the slowest, not the sum of them.
  for (TClientThread* t : threads) t->StopWithServer();
  for (TClientThread* t : threads) t->WaitFor();
  ReapFinished();
}

int TServerThread::ClientThreadCount() {
  qarnbase::clsLock hold(threadsLock_);
  return clients_.Count();
}

void TServerThread::Execute() {
  if (errorCount_ != 0 || Terminated()) return;
  clsSocketServer* server = Server();
  if (!server) return;
  try {
    while (!Terminated() && server->IsConnected()) {
      status_ = TH_READ_WAIT;
      // Out of handles, the pending connection stays readable: rest a moment
      // (waking only for ended clients, which give handles back, or a stop).
      const bool rest = server->TakeAcceptStalled();
      pollfd waits[2] = {{wake_[0], POLLIN, 0}, {rest ? -1 : server->GetHandle(), POLLIN, 0}};
      // The slice only bounds the wait; accepts, ended clients and stop
      // requests all wake it at once, and it ends when the next client is
      // due to be dropped for overstaying.
      const int due = server->SweepOverdue();
      int waitMs = rest ? kAcceptRestMs : clsSocket::kWaitSliceMs;
      if (due >= 0 && due < waitMs) waitMs = due;
      if (const int giveBack = GiveBackFreed(); giveBack >= 0 && giveBack < waitMs) waitMs = giveBack;
      int ready = ::poll(waits, 2, waitMs);
      if (ready < 0 && errno != EINTR) break;
      if (waits[0].revents) {
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
      }
      if (Terminated()) break;
      ReapFinished();
      if (waits[1].revents) {
        status_ = TH_ACCEPT;
        if (clsSocketClient* client = server->Accept()) {
          auto thread = std::make_unique<TClientThread>(true, server, client);
          thread->SetBounds(server->Bounds());
          thread->OnTerminate = [this](vcl::TObject*) { Wake(); };
          const clsString peer = client->GetPeerText();
          // Started and listed under one hold of the list's lock: whoever
          // reads the list (a disconnect, a count) finds every thread that
          // may be serving a peer, and a reap, which may delete an ended
          // thread once listed, cannot run before it is; nothing here reads
          // the thread after that.
          bool unstarted;
          {
            qarnbase::clsLock hold(threadsLock_);
            thread->Start();
            unstarted = thread->Finished() && !thread->Began();
            if (!unstarted) clients_.Add(peer, thread.release());
          }
          // The system made no thread for it: its peer is told why rather
          // than left waiting, and the reap that follows at once closes it.
          if (unstarted) {
            server->Unserved(client);
            {
              qarnbase::clsLock hold(threadsLock_);
              clients_.Add(peer, thread.release());
            }
            Wake();
          }
        }
        ++actions_;
      }
      status_ = TH_IDLE;
    }
  } catch (const std::exception&) {
    status_ = TH_EXCEPTION;
    ++errorCount_;
  }
}

void TServerThread::ReapFinished() {
  std::vector<std::pair<clsString, TClientThread*>> ended;
  {
    qarnbase::clsLock hold(threadsLock_);
    for (int i = clients_.Count() - 1; i >= 0; --i) {
      TClientThread* t = clients_.GetItem(i);
      if (t && t->Started() && t->Finished()) {
        ended.emplace_back(clients_.GetKeyText(i), t);
        clients_.RemoveAt(i, /*shift=*/true, /*detach=*/true,
                          /*fillFromEnd=*/false);  // detached: deleted below
      }
    }
  }
  if (!ended.empty()) freedSince_ = true;
  clsSocketServer* server = Server();
  for (auto& [peer, thread] : ended) {
    clsSocket* client = thread->Socket();
    delete thread;  // joins
    if (!server) continue;
    // Only now, with nobody serving it, may the socket go, and once: a
    // server that took it off its list itself must not be asked again, as a
    // newer connection may already be filed under the same peer text.
    if (!client || !server->OnClientClosed(client)) server->RemoveClient(peer);
  }
}

int TServerThread::GiveBackFreed() {
  if (!freedSince_) return -1;
  constexpr auto kEvery = std::chrono::seconds(1);
  const auto now = std::chrono::steady_clock::now();
  if (now - lastGiveBack_ < kEvery)
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(lastGiveBack_ + kEvery - now).count());
  freedSince_ = false;
  lastGiveBack_ = now;
  ::malloc_trim(0);
  return -1;
}

int TServerThread::NotifyClients(int message, const clsString& text) {
  clsSocketServer* server = Server();
  if (!server) return 0;
  // Under the client lock: no client socket can be deleted while a
  // notification is queued for it. Nothing here waits on a connection: each
  // connection's own thread sends what is queued for it.
  if (!server->LockClients()) return 1;
  const int limit = server->Bounds()->notifyQueueLimit.load();
  try {
    for (int i = 0; i < server->GetClientCount(); ++i) {
      auto* client = dynamic_cast<clsSocketClient*>(server->GetClient(i));
      if (!client || !client->IsConnected()) continue;
      // A peer that lets its notifications pile up is not reading: drop it.
      if (!client->PostNotice(message, text, limit)) client->Interrupt();
    }
  } catch (const std::exception&) {
  }
  server->UnlockClients();
  return 1;
}

bool TServerThread::PopNewClients() {
  clsSocketServer* server = Server();
  if (!server) return false;
  ReapFinished();
  return server->TakeChanged();
}

int TServerThread::GetClientsList(qarnbase::clsStrings& list) {
  clsSocketServer* server = Server();
  if (!server) {
    list.Clear(true);
    return 0;
  }
  return server->GetClientsList(list);
}

bool TServerThread::Disconnect(const clsString& peer) {
  if (!Server()) return false;
  qarnbase::clsLock hold(threadsLock_);
  TClientThread* t = clients_.Find(qarnbase::clsVariantString(peer));
  if (!t) return false;
  t->Kick();
  t->Terminate();
  return true;
}

int TServerThread::DisconnectAll() {
  if (!Server()) return 0;
  qarnbase::clsLock hold(threadsLock_);
  int stopped = 0;
  for (int i = 0; i < clients_.Count(); ++i) {
    if (TClientThread* t = clients_.GetItem(i)) {
      // The stop request shuts the connection down: a send under way fails
      // at once and lets go of the connection's lock.
      t->Terminate();
      ++stopped;
    }
  }
  return stopped;
}

vcl::AnsiString TServerThread::GetStatusMessage(const clsString& peer) {
  qarnbase::clsLock hold(threadsLock_);
  TClientThread* t = clients_.Find(qarnbase::clsVariantString(peer));
  return t ? t->GetStatusMessage() : vcl::AnsiString();
}

}  // namespace qsockets
