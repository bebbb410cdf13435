// The archive component's state: properties, connection, peers,
// notification and the TCP trace.
#include "QarnOrvante/archive/component/orvante_archive.h"

#include <arpa/inet.h>

#include <atomic>
#include <exception>

#include "QarnOrvante/archive/component/login_users.h"

using qarnbase::clsString;

namespace {

std::atomic<int> default_key{7958};

}  // namespace

clsString TOrvanteArchive::ToCls(const vcl::AnsiString& text) {
  clsString s;
  s.SetBytes(text.c_str(), text.Length());
  return s;
}

int TOrvanteArchive::DefaultKey() { return default_key.load(); }

void TOrvanteArchive::SetDefaultKey(int key) { default_key.store(key); }

clsString TOrvanteArchive::ArchivePath() const { return ToCls(archivePath_); }

// ----- Properties -----

void TOrvanteArchive::SetArchive(const vcl::AnsiString& path) {
  TestForSave();
  archivePath_ = vcl::AnsiString();
  SetConnected(false);
  archivePath_ = path;
}

bool TOrvanteArchive::Modified() const { return Ready(kNeedConnected) && archive_->GetModified(); }

void TOrvanteArchive::SetModified(bool value) {
  if (value && Ready(kNeedConnected) && !archive_->GetModified()) archive_->SetModified();
}

int TOrvanteArchive::UserRelease() const {
  if (!Ready(kNeedConnected)) return -1;
  clsString built;
  return archive_->GetUserRelease(built);
}

void TOrvanteArchive::SetUserRelease(int release) {
  if (Ready(kNeedConnected)) archive_->SetUserRelease(release);
}

int TOrvanteArchive::OrvanteRelease() const {
  return Ready(kNeedConnected) ? archive_->GetOrvanteRelease() : -1;
}

void TOrvanteArchive::SetUserId(int id) {
  userId_ = id;
  if (archive_) archive_->SetUserId(id);
}

int TOrvanteArchive::IncrementalRelease() const {
  return Ready(kNeedConnected) ? archive_->GetIncrementalRelease() : 0;
}

void TOrvanteArchive::SetIncrementalRelease(int release) {
  if (Ready(kNeedConnected)) archive_->SetIncrementalRelease(release);
}

orvante::clsArchiveSaver& TOrvanteArchive::Saver() {
  saver_.Archive = ArchivePath();
  saver_.Key = key_;
  saver_.UserRelease = UserRelease();
  saver_.BackupOnSaving = backupOnSaving_;
  saver_.AutoSave = autoSave_;
  saver_.VerifyOnSave = verifyOnSave_;
  saver_.NotifyBadArchive = options_.Contains(otNotifyBadArchive);
  saver_.NotifyMail = ToCls(notifyMail_);
  saver_.NotifySubject = ToCls(notifySubject_);
  saver_.NotifyCC = ToCls(notifyCC_);
  saver_.NotifyHiddenCC = ToCls(notifyHiddenCC_);
  saver_.NotifyBody = ToCls(notifyBody_);
  saver_.SendMail = SendMail;
  saver_.OnAttemptFailed = OnSaveAttemptFailed;
  return saver_;
}

// ----- Connection -----

void TOrvanteArchive::SetConnected(bool value) {
  if (value == connected_) return;
  // Closed, the archive is no longer its file's owner: another program may
  // open it.
  if (!value && archive_) archive_->ReleaseOwnership();
  bool state = false;
  if (value) {
    try {
      state = Reload(false);
    } catch (const std::exception&) {
      state = false;
    }
  }
  MarkConnected(state);
}

void TOrvanteArchive::MarkConnected(bool state) {
  connected_.store(state, std::memory_order_release);
  if (!IsDestroying() && notifier_) notifier_->Notify(connected_ ? NM_CONNECTED : NM_DISCONNECTED);
}

bool TOrvanteArchive::OwnReload(bool setConnected) {
  if (IsDestroying()) return false;
  try {
    TestForSave();
    const bool wasConnected = connected_;
    const bool loaded = LoadArchive();
    // The file is loaded already: connecting must not load it a second time.
    if (setConnected && loaded != connected_) {
      MarkConnected(loaded);
    } else if (wasConnected && connected_ && !IsDestroying() && notifier_) {
      // Loading ended every open query while the connection stayed: holders
      // must drop their query ids and run their queries again.
      notifier_->Notify(NM_RELOAD);
    }
    return loaded;
  } catch (const std::exception&) {
    SetConnected(false);
    return false;
  }
}

bool TOrvanteArchive::LoadArchive() {
  if (!archive_) return true;
  orvante::clsArchivio::clsLoadArchive options;
  options.BlobFolder = ToCls(blobFolder_);
  options.Key = key_;
  options.Recover = recover_;
  options.CreateSystemTables = true;
  options.UseTrash = useSysTrash_;
  const bool loaded = archive_->LoadArchive(ArchivePath(), &options) == 1;
  // In a process that takes logins, an archive with users has the decoy
  // hash ready before the first.
  if (loaded) orvante::PrepareLoginDecoyIfExpected(*archive_);
  return loaded;
}

bool TOrvanteArchive::Ready(Need need) const {
  switch (need) {
    case kNeedAlways: return true;
    case kNeedEngine: return archive_ != nullptr;
    case kNeedConnected: return archive_ && connected_;
    case kNeedSession: return archive_ && connected_ && archive_->GetCurrentUser();
  }
  return false;
}

// ----- Sessions and peers -----

int TOrvanteArchive::GetPeerUserID(const clsString& peer) const {
  const int index = peers_->FindIndex(qarnbase::clsVariantString(peer));
  return index < 0 ? -1 : peers_->GetInt(index);
}

bool TOrvanteArchive::IsLogged(const clsString& peer, int userId) const {
  if (userId < 0) return false;
  for (int i = 0; i < peers_->Count(); ++i)
    if (peers_->GetItem(i) && peers_->GetInt(i) == userId && peers_->GetKey(i).Compare(peer) == 0)
      return true;
  return false;
}

int TOrvanteArchive::OwnLogin(const clsString& peer, const clsString& user, const clsString& password) {
  clsLoginCheck check = PrepareLogin(user);
  RunLoginCheck(check, password);
  return FinishLogin(peer, user, check);
}

TOrvanteArchive::clsLoginCheck TOrvanteArchive::PrepareLogin(const clsString& user) const {
  if (!archive_) return clsLoginCheck();
  return PrepareLogin(LoginUsers(), user);
}

TOrvanteArchive::clsLoginCheck TOrvanteArchive::PrepareLogin(const orvante::clsLoginUsers& users,
                                                             const clsString& user) {
  clsLoginCheck check;
  check.open = users.Count() == 0;
  if (!check.open) check.hash = users.Hash(user, check.known);
  return check;
}

orvante::clsLoginUsers TOrvanteArchive::LoginUsers() const {
  return archive_ ? orvante::clsLoginUsers(*archive_) : orvante::clsLoginUsers();
}

bool TOrvanteArchive::LoginCheckCurrent(const clsString& user, const clsLoginCheck& check) const {
  if (!archive_) return true;  // FinishLogin refuses it as it is
  const clsLoginCheck now = PrepareLogin(user);
  return now.open == check.open && now.known == check.known && CheckHolds(now.hash, check.hash);
}

bool TOrvanteArchive::CheckHolds(const std::string& stored, const std::string& checked) const {
  if (stored == checked) return true;
  const auto replaced = rehashed_.find(checked);
  return replaced != rehashed_.end() && replaced->second == stored;
}

void TOrvanteArchive::RunLoginCheck(clsLoginCheck& check, const clsString& password) {
  // An unknown user costs a check against the decoy all the same.
  if (check.open) return;
  check.passed = orvante::VerifyLoginHash(check.hash, password) && check.known;
  // The password is in hand only here: a hash of other costs (the 64 MiB of
  // earlier archives) is made again with today's, so that from the next
  // login on this user's check costs what an unknown name's does.
  if (check.passed && !orvante::LoginHashCurrent(check.hash)) check.rehash = orvante::MakeLoginHash(password);
}

int TOrvanteArchive::FinishLogin(const clsString& peer, const clsString& user, const clsLoginCheck& check) {
  if (!archive_) return -1;
  // An archive without users accepts nobody unless the owner allowed it; the
  // password itself is never logged or kept. A password changed (or a first
  // user added) since the check refuses the login.
  bool accepted = false;
  if (orvante::CountLoginUsers(*archive_) == 0) {
    accepted = check.open && allowLoginWithoutUsers_;
  } else if (!check.open && check.passed) {
    bool known = false;
    accepted = CheckHolds(orvante::LoginHash(*archive_, user, known), check.hash) && known;
  }
  if (!accepted) {
    Log2Tcp("can't login " + peer);
    return -1;
  }
  SetUserId(archive_->Login());
  if (userId_ >= 0) {
    if (!check.rehash.empty() && orvante::ReplaceLoginHash(*archive_, user, check.hash, check.rehash))
      rehashed_[check.hash] = check.rehash;
    peers_->AddValue(peer, userId_);
    Log2Tcp("login " + peer);
  } else {
    Log2Tcp("can't login " + peer);
  }
  return userId_;
}

bool TOrvanteArchive::OwnRemoveUser(int userId) { return userId != -1 && archive_->RemoveUser(userId); }

bool TOrvanteArchive::OwnRemovePeerUser(const clsString& peer) {
  if (peer.Compare("*") == 0) {
    const bool removed = RemoveUser(-2);
    if (removed) peers_->Clear(true);
    return removed;
  }
  // A peer that logged in more than once holds one entry per session: end
  // them all, so that no session outlives the connection that opened it.
  if (GetPeerUserID(peer) < 0) return RemoveUser(-1);
  bool removed = false;
  for (int i = 0; i < peers_->Count(); ++i) {
    if (!peers_->GetItem(i) || peers_->GetKey(i).Compare(peer) != 0) continue;
    if (RemoveUser(peers_->GetInt(i))) {
      removed = true;
      peers_->RemoveAt(i, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
    }
  }
  return removed;
}

bool TOrvanteArchive::SetLoginPassword(const clsString& user, const clsString& password) {
  return Ready(kNeedConnected) && orvante::SetLoginPassword(*archive_, user, password);
}

bool TOrvanteArchive::RemoveLoginUser(const clsString& user) {
  return Ready(kNeedConnected) && orvante::RemoveLoginUser(*archive_, user);
}

// ----- Notification -----

bool TOrvanteArchive::NotifyMe(const clsNotifyMessage* message) {
  if (!message) return false;
  try {
    switch (message->Kind) {
      case NM_DISCONNECTED: SetConnected(false); break;
      case NM_CONNECTED: SetConnected(true); return true;
      case NM_RELOAD:
      case NM_STRUCTURE_CHANGED:
      case NM_REFRESH: Reload(true); break;
      case NM_SENDER_GONE: {
        SetConnected(false);
        auto& linked = notifier_->LinkedComponents();
        for (int i = 0; i < linked.Count(); ++i)
          if (linked.GetItem(i) == message->Sender)
            linked.RemoveAt(i, /*shift=*/false, /*detach=*/false, /*fillFromEnd=*/false);
        break;
      }
      case NM_UNLINK: notifier_->RemoveClient(message->Sender); break;
      default: break;
    }
    notifier_->Broadcast(message);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TOrvanteArchive::Dispatch(void* message) {
  auto* record = static_cast<vcl::TMessage*>(message);
  if (record && record->Msg == kNotifyMessage) {
    // A notification that comes back while this archive's own hub delivers
    // is dropped, so that a chain of components cannot loop.
    if (!IsDestroying() && notifier_ && notifier_->IsIdle()) {
      try {
        NotifyMe(reinterpret_cast<const clsNotifyMessage*>(record->LParam));
      } catch (const std::exception&) {
      }
    }
    return;
  }
  vcl::TComponent::Dispatch(message);
}

// ----- TCP trace -----

bool IsLocalLogAddress(const sockaddr_in& address) {
  return address.sin_family == AF_INET && (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

void TOrvanteArchive::Log2Tcp(const clsString& line) const {
  if (!tcpLog_ || !tcpLog_->TraceConnected()) return;
  sockaddr_in peer{};
  if (!tcpLog_->TracePeer(peer) || !IsLocalLogAddress(peer)) return;
  tcpLog_->SendTrace(orvante::RedactLogLine(line));
}
