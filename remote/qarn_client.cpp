// The text-protocol file client: the login answered to the server's prompt,
// downloads and uploads.
#include <unistd.h>

#include <exception>

#include "remote/qarn_server.h"

namespace qsockets {

TQarnClient::TQarnClient(vcl::TComponent* owner)
    : vcl::TClientSocket(owner), stream_(std::make_unique<clsTextStream>(maxBody_)) {
  OnRead = [this](vcl::TObject* sender, vcl::TCustomWinSocket* socket) { CallOnClientRead(sender, socket); };
}

// The handler captures this, and the base class outlives stream_ during destruction, so it is
// cleared first: a late read event would otherwise reach a freed stream.
TQarnClient::~TQarnClient() { OnRead = nullptr; }

void TQarnClient::Send(const std::string& bytes) {
  Socket()->SendBuf(bytes.data(), static_cast<int>(bytes.size()));
}

void TQarnClient::CallOnClientRead(vcl::TObject*, vcl::TCustomWinSocket* socket) {
  if (!socket) return;
  // A piece at a time, each acted on before the next is read.
  char piece[16384];
  // The budget is checked before each read: four full pieces of 16384 bytes reach 65536 and end
  // the loop.
  for (int taken = 0, n; taken < TQarnServer::kReadPerEvent && socket->Connected() &&
                         (n = socket->ReceiveBuf(piece, sizeof piece)) > 0;
       taken += n) {
    stream_->Append(piece, n);
    Serve(socket);
  }
}

// Runs until the stream has no complete item left, since one piece may carry several, such as a
// length and its whole body.
void TQarnClient::Serve(vcl::TCustomWinSocket* socket) {
  for (;;) {
    switch (stream_->Next()) {
      case clsTextStream::itNone:
        if (state_ == SCK_DOWNLOAD && OnProgress)
          OnProgress(this, stream_->BodyReceived(), stream_->BodyLength());
        return;
      case clsTextStream::itBad:
        // Text the client does not know is ignored; a refused body length
        // leaves nothing to go on with.
        if (!stream_->InBody()) {
          stream_->SkipText();
          break;
        }
        socket->Close();
        state_ = SCK_WAIT;
        return;
      case clsTextStream::itCommand:
        // The server's prompt: the login answers it.
        if (stream_->Is(kWho)) {
          // User "ann" with password "x" gives LOGIN, tab, ann, tab, x, which the server reads as
          // fields 1 and 2.
          std::string login = "LOGIN\t";
          login.append(user_.c_str(), static_cast<size_t>(user_.Length()));
          login += '\t';
          login.append(password_.c_str(), static_cast<size_t>(password_.Length()));
          Send(clsTextStream::CommandBytes(login));
        }
        break;
      case clsTextStream::itLength:
        state_ = SCK_DOWNLOAD;
        if (OnProgress) OnProgress(this, 0, stream_->BodyLength());
        break;
      case clsTextStream::itBody: {
        // Set before the events, so handlers already see the transfer as over. Download, UpLoad
        // and Ping then do nothing until LogIn sets SCK_LOGIN again.
        state_ = SCK_WAIT;
        const std::string& body = stream_->Body();
        if (OnProgress) OnProgress(this, static_cast<int>(body.size()), static_cast<int>(body.size()));
        const std::string file = temporary_.Write(body);
        clsString fileName(file.c_str());
        if (OnDownLoad)
          OnDownLoad(this, clsString(user_.c_str()), body.data(), static_cast<int>(body.size()), fileName);
        // Uses the local path, so a handler that changes fileName does not change which file is
        // removed.
        if (temporaryClear_ && !file.empty()) ::unlink(file.c_str());
        break;
      }
    }
  }
}

bool TQarnClient::LogIn(const vcl::AnsiString& user, const vcl::AnsiString& password,
                        const vcl::AnsiString& host, int port) {
  if (state_ != SCK_WAIT) return true;
  user_ = user;
  password_ = password;
  SetHost(host);
  SetPort(port);
  // A fresh stream drops bytes left from an earlier connection and takes up the current maxBody_.
  stream_ = std::make_unique<clsTextStream>(maxBody_);
  try {
    Open();
  } catch (const std::exception&) {
    return false;
  }
  // Means only that Open succeeded; the prompt is answered later, in Serve.
  state_ = SCK_LOGIN;
  return true;
}

void TQarnClient::LogOut() {
  state_ = SCK_WAIT;
  if (Socket()->Connected()) Send(clsTextStream::CommandBytes("LOGOUT"));
  Close();
}

void TQarnClient::Download() {
  if (state_ != SCK_LOGIN) return;
  state_ = SCK_START_DOWNLOAD;
  if (OnProgress) OnProgress(this, 0, 0);
  // Must precede the reply, which opens with a four-byte little-endian length instead of text: 300
  // arrives as 2C 01 00 00.
  stream_->ExpectBody();
  Send(clsTextStream::CommandBytes("DOWNLOAD"));
}

void TQarnClient::UpLoad() {
  if (state_ != SCK_LOGIN) return;
  if (OnProgress) OnProgress(this, 0, 0);
  char* file = nullptr;
  int length = 0;
  if (OnUpLoad) OnUpLoad(this, Socket(), file, length);
  if (!file || length <= 0) return;
  // The state stays SCK_LOGIN, so another transfer may follow on this connection.
  Send("UPLOAD" + clsTextStream::BodyBytes(file, length));
}

void TQarnClient::Ping() {
  if (state_ == SCK_LOGIN) Send(clsTextStream::CommandBytes("PING"));
}

void TQarnClient::ResetConnection() {
  try {
    Close();
  } catch (const std::exception&) {
  }
  // Reached even when Close throws; in any other state LogIn would return true without connecting.
  state_ = SCK_WAIT;
}

}  // namespace qsockets
