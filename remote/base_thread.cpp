// What the accepting and the client threads of a TCP server share: status text and peer.
#include "remote/base_thread.h"

#include "remote/qarn_tcp_base.h"

namespace qsockets {

const char* StatusText(int status) {
  static const char* const kTexts[] = {"undefined",        "idle", "exception", "accept", "waiting for read",
                                       "waiting for write"};
  return status >= 0 && status < int(sizeof kTexts / sizeof kTexts[0]) ? kTexts[status] : "unknow";
}

TBaseThread::TBaseThread(bool createSuspended, clsSocket* socket) : vcl::TThread(true), socket_(socket) {
  SetPriority(vcl::tpNormal);
  // The most derived class starts the thread once all of it exists: started
  // here, Execute could run before the derived object is complete.
  (void)createSuspended;
}

TBaseThread::~TBaseThread() {
  status_ = TH_CLOSING;
  Terminate();
  WaitFor();
  socket_ = nullptr;
  status_ = TH_UNDEFINED;
}

vcl::AnsiString TBaseThread::GetStatusMessage() const {
  return vcl::AnsiString(StatusText(status_.load())) + " (" + vcl::IntToStr(actions_.load()) + ")";
}

vcl::AnsiString TBaseThread::GetPeerID() const {
  clsSocket* socket = socket_.load();
  return socket ? ToAnsi(socket->GetPeerText()) : vcl::AnsiString();
}

}  // namespace qsockets
