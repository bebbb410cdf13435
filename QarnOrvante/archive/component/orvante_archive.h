// TOrvanteArchive: the component through which forms, the data-aware
// controls, the archive server and the remote client work on an archive.
//
// It owns one engine archive (orvante::clsArchivio) that it opens from the
// file named by Archive, keeps it connected or disconnected, tells the
// controls bound to it about connection and structure changes through its
// notification hub, writes a one-line trace of selected operations to an
// optional TCP log client, and offers the engine as the 208 ordered virtual
// operations of archive_operations.h. A subclass that overrides every
// operation (the remote client) works wherever this component does.
//
// Remote logins are checked against the archive's own users (login_users.h):
// salted password hashes in the table ZSYSUSERS; an archive without users
// refuses every login unless AllowLoginWithoutUsers is set.
//
// Ownership: the component owns its engine archive, its hub and its peer map;
// TcpLog and SyncArchive are the owner's. Not thread-safe: it runs on the
// caller's thread, and the archive server serialises requests under its own
// lock.
#pragma once

#include <atomic>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "QarnBase/currency.h"
#include "QarnBase/datetime.h"
#include "QarnBase/strings.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/save_retry.h"
#include "QarnOrvante/archive/component/login_users.h"
#include "QarnOrvante/archive/component/archive_operations.h"
#include "QarnOrvante/archive/component/trace_sink.h"
#include "QarnOrvante/formula/operand.h"
#include "QarnOrvante/record/table_info.h"
#include "QarnOrvante/archive/notify/component_notify.h"
#include "platform/vcl/classes.h"

struct sockaddr_in;

namespace orvante {
class clsMaster;
// The kind of a stored mail; the values are the mail store's.
enum archivio_mailtypes : int;
}  // namespace orvante

// Options of the component (published as Options). Only otNotifyBadArchive
// changes behaviour; the otLog values are kept and streamed.
enum TOrvanteArchiveOption {
  otLogExecute,
  otLogUpdate,
  otLogInsert,
  otLogDelete,
  otLogAlter,
  otLogSelect,
  otNotifyBadArchive,
};
using TOrvanteArchiveOptions = vcl::Set<TOrvanteArchiveOption>;

// Whether the TCP trace may go to address: only a listener on this machine
// (127.0.0.0/8) may receive it, since it carries statements and option values.
bool IsLocalLogAddress(const sockaddr_in& address);

class TOrvanteArchive : public vcl::TComponent {
 public:
  // What a text getter raises, and catches itself, when the component is
  // not connected: its caller gets the empty text.
  static constexpr const char* kNotConnected = "Archive's not connected";
  // Names used by the operation table.
  using clsString = qarnbase::clsString;
  using clsStrings = qarnbase::clsStrings;
  using clsCStrings = qarnbase::clsCStrings;
  using clsCInts = qarnbase::clsCInts;
  using clsCurrency = qarnbase::clsCurrency;
  using clsDateTime = qarnbase::clsDateTime;
  using clsStringsList = qarnbase::clsCollection<qarnbase::clsStrings>;
  using tagStringCompare = qarnbase::tagStringCompare;
  using clsTableInfo = orvante::clsTableInfo;
  using clsMaster = orvante::clsMaster;
  using clsRowSet = orvante::clsRowSet;
  using archivio_mailtypes = orvante::archivio_mailtypes;

  // Disconnected, with empty texts, false flags, no options, the default Key,
  // an engine archive and a hub. Construction and destruction live with the
  // operations (orvante_archive_operations.cpp), where the vtable is emitted.
  explicit TOrvanteArchive(vcl::TComponent* owner);
  // Disconnects without saving or notifying (unsaved changes are lost), then
  // destroys the hub (its subscribers learn that the archive goes) and the
  // engine archive.
  ~TOrvanteArchive() override;

  // The key a new component takes: 7958 unless the program configured
  // another one (the archive server's settings share it).
  static int DefaultKey();
  static void SetDefaultKey(int key);

  // ----- Published properties -----
  const vcl::AnsiString& Archive() const { return archivePath_; }
  // Runs TestForSave, disconnects (subscribers see an empty Archive), then
  // stores path without opening it.
  void SetArchive(const vcl::AnsiString& path);
  // The engine's modified flag when connected, else false.
  bool Modified() const;
  // Only sets the flag (connected, not yet modified, value true).
  void SetModified(bool value);
  bool AutoSave() const { return autoSave_; }
  void SetAutoSave(bool value) { autoSave_ = value; }
  bool BackupOnSaving() const { return backupOnSaving_; }
  void SetBackupOnSaving(bool value) { backupOnSaving_ = value; }
  // -1 while disconnected.
  int UserRelease() const;
  void SetUserRelease(int release);
  // The open archive's format version; -1 while disconnected.
  int OrvanteRelease() const;
  TOrvanteArchiveOptions Options() const { return options_; }
  void SetOptions(TOrvanteArchiveOptions options) { options_ = options; }
  int UserId() const { return userId_; }
  // Stores the id and makes that engine session current (connected or not).
  void SetUserId(int id);
  bool Recover() const { return recover_; }
  void SetRecover(bool value) { recover_ = value; }
  // 0 while disconnected.
  int IncrementalRelease() const;
  void SetIncrementalRelease(int release);
  // The trace's destination (the remote layer's TCP client); the owner's.
  orvante::clsTraceSink* TcpLog() const { return tcpLog_; }
  void SetTcpLog(orvante::clsTraceSink* client) { tcpLog_ = client; }
  // May be read from any thread without the lock its callers serialise the
  // component with (a server answers the check that its archive is
  // connected so): the state changes in one place (MarkConnected), as the
  // archive opens or closes, whoever opens or closes it.
  bool Connected() const { return connected_.load(std::memory_order_acquire); }
  // Connects (through Reload) or disconnects; notifies NM_CONNECTED or
  // NM_DISCONNECTED when the value changed. Never throws.
  void SetConnected(bool value);
  const vcl::AnsiString& BlobFolder() const { return blobFolder_; }
  void SetBlobFolder(const vcl::AnsiString& folder) { blobFolder_ = folder; }
  bool UseSysTrash() const { return useSysTrash_; }
  void SetUseSysTrash(bool value) { useSysTrash_ = value; }
  bool VerifyOnSave() const { return verifyOnSave_; }
  void SetVerifyOnSave(bool value) { verifyOnSave_ = value; }
  const vcl::AnsiString& NotifyMail() const { return notifyMail_; }
  void SetNotifyMail(const vcl::AnsiString& text) { notifyMail_ = text; }
  const vcl::AnsiString& NotifySubject() const { return notifySubject_; }
  void SetNotifySubject(const vcl::AnsiString& text) { notifySubject_ = text; }
  const vcl::AnsiString& NotifyCC() const { return notifyCC_; }
  void SetNotifyCC(const vcl::AnsiString& text) { notifyCC_ = text; }
  const vcl::AnsiString& NotifyHiddenCC() const { return notifyHiddenCC_; }
  void SetNotifyHiddenCC(const vcl::AnsiString& text) { notifyHiddenCC_ = text; }
  const vcl::AnsiString& NotifyBody() const { return notifyBody_; }
  void SetNotifyBody(const vcl::AnsiString& text) { notifyBody_ = text; }
  TOrvanteArchive* SyncArchive() const { return syncArchive_; }
  void SetSyncArchive(TOrvanteArchive* archive) { syncArchive_ = archive; }
  int Key() const { return key_; }
  void SetKey(int key) { key_ = key; }
  // Whether Login accepts any user name and password while the archive has
  // no users. Off: such an archive refuses every remote login.
  bool AllowLoginWithoutUsers() const { return allowLoginWithoutUsers_; }
  void SetAllowLoginWithoutUsers(bool value) { allowLoginWithoutUsers_ = value; }

  // The application's mail routine for the bad-archive notice of a failed
  // save (recipients, copy, hidden copy, subject, body). Unset: no mail.
  orvante::clsArchiveSaver::MailFunction SendMail;
  // Told of each failed attempt of a save (SaveAs, Save), retried or last.
  // Unset: nothing is told.
  orvante::clsArchiveSaver::AttemptFunction OnSaveAttemptFailed;

  // ----- Other public operations -----
  // The user id recorded for peer (the first entry of that name); -1 when
  // none.
  int GetPeerUserID(const clsString& peer) const;
  // False for a negative id; else whether the peer map holds peer with
  // exactly that id.
  bool IsLogged(const clsString& peer, int userId) const;
  // Loads the file named by Archive into the engine archive with the
  // component's key, recover, trash and blob folder settings and the system
  // tables; whether the engine reported success. True without an engine
  // archive. No connection test.
  bool LoadArchive();
  // Sends line to the TCP log when TcpLog is set, connected, and connected to
  // a loopback address; otherwise drops it. Secrets are redacted as in the
  // engine log. Never fails.
  void Log2Tcp(const clsString& line) const;
  // Entry of the notifications of other components (see the .cpp); false for
  // null or when handling raised an exception.
  bool NotifyMe(const clsNotifyMessage* message);
  // Hands kNotifyMessage to NotifyMe; every other message to the base.
  void Dispatch(void* message) override;

  clsComponentNotify* Notifier() const { return notifier_; }
  // The engine archive; null only while the component is destroyed.
  orvante::clsArchivio* Engine() const { return archive_; }

  // ----- Login users of the archive (login_users.h) -----
  // Adds user or replaces its password; false when not connected, for an
  // empty user name or password, or when the hash cannot be made.
  bool SetLoginPassword(const clsString& user, const clsString& password);
  // Removes user; whether it existed.
  bool RemoveLoginUser(const clsString& user);

  // Login in three steps, for a server that runs the slow password check
  // outside the lock that serialises the archive. PrepareLogin and
  // FinishLogin are serialised like every operation; RunLoginCheck touches
  // no archive and may run on any thread. Login is the three in a row.
  struct clsLoginCheck {
    bool open = false;    // the archive had no users: the owner's setting decides
    bool known = false;   // the user exists
    bool passed = false;  // the password matched the hash
    std::string hash;     // the hash the password was checked against
    // When the password passed against a hash of other costs than new
    // hashes get: the password hashed anew, which FinishLogin stores.
    std::string rehash;
  };
  clsLoginCheck PrepareLogin(const clsString& user) const;
  // The same from the login users read before (LoginUsers), without the
  // archive: a server prepares a login without its lock, and the session
  // is opened only when the check is still current.
  static clsLoginCheck PrepareLogin(const orvante::clsLoginUsers& users, const clsString& user);
  // The archive's login users as they are now (none when not connected).
  orvante::clsLoginUsers LoginUsers() const;
  // Whether check is what PrepareLogin(user) would give now: when not (a
  // user, password or the first user added since), FinishLogin refuses it,
  // and the login may be prepared again.
  bool LoginCheckCurrent(const clsString& user, const clsLoginCheck& check) const;
  static void RunLoginCheck(clsLoginCheck& check, const clsString& password);
  // Opens a session for peer as Login does, when the check passed and the
  // user's hash (or the archive's having no users) has not changed since
  // PrepareLogin, and then stores the check's rehash as the user's hash;
  // the session id, -1 when refused.
  int FinishLogin(const clsString& peer, const clsString& user, const clsLoginCheck& check);

  // ----- The ordered operations -----
#define QARN_DECLARE_OPERATION(no, name, ret, params, cq, ...) virtual ret name params cq;
  QARN_ARCHIVE_OPERATIONS(QARN_DECLARE_OPERATION)
#undef QARN_DECLARE_OPERATION

  // The name of operation number (1 to 208); null outside.
  static const char* OperationName(int number);

 protected:
  // What an operation needs before it does anything (archive_operations.h).
  enum Need { kNeedConnected, kNeedSession, kNeedEngine, kNeedAlways };
  bool Ready(Need need) const;
  // The engine's current session; only called when Ready(kNeedSession).
  orvante::clsUser* Session() const { return archive_->GetCurrentUser(); }
  // Archive as the library's text.
  clsString ArchivePath() const;
  // The bytes of a VCL text as the library's text.
  static clsString ToCls(const vcl::AnsiString& text);

 private:
  // Takes the new connection state and tells the subscribers, unless the
  // component is being destroyed.
  void MarkConnected(bool state);
  // The operations whose work goes beyond forwarding.
  bool OwnReload(bool setConnected);
  int OwnDiscardChanges();
  bool OwnNew(const clsString& path, const clsString& blobFolder);
  bool OwnSaveAs(const clsString& path, bool structureMode, bool changesOnly);
  int OwnMergeArchive(const clsString& path, const clsString& tables, bool isVirtual);
  int OwnLogin(const clsString& peer, const clsString& user, const clsString& password);
  bool OwnExportArchive(const clsString& path, const clsString& tables);
  bool OwnTestForSave();
  bool OwnRemoveUser(int userId);
  bool OwnRemovePeerUser(const clsString& peer);
  bool OwnCreateTablesFromStrings(const char** definitions, int count);
  clsString OwnCompute(const clsString& formula);
  int OwnListVariables(clsStrings& list) const;
  clsString OwnGetBlob(int id);
  int OwnSetBlob(int id, const clsString& data, const clsString& fileName, int cryptCode);

  // The common tail of every operation: the call, then the notification
  // (skipped when the call throws); with a catching rule, onError's value on
  // any exception.
  template <class R, class Call>
  R Finish(int notify, Call&& call) const {
    if constexpr (std::is_void_v<R>) {
      call();
      if (notify) notifier_->Notify(notify);
    } else {
      R result = call();
      if (notify) notifier_->Notify(notify);
      return result;
    }
  }
  struct Pass {};
  template <class R, class Call>
  R Run(int notify, Pass, Call&& call) const {
    return Finish<R>(notify, call);
  }
  template <class R, class Call, class OnError>
  R Run(int notify, OnError&& onError, Call&& call) const {
    try {
      return Finish<R>(notify, call);
    } catch (const std::exception&) {
      return onError();
    }
  }
  // The saving policy with the component's current settings.
  orvante::clsArchiveSaver& Saver();
  bool OwnSheetImportXML(const clsString& path);
  // The first line of a script for its trace line.
  static clsString FirstLine(const clsStrings& script);

  vcl::AnsiString archivePath_;
  bool autoSave_ = false;
  bool backupOnSaving_ = false;
  // Remote peer name to engine user id, one entry per successful login.
  qarnbase::clsIntegers* peers_ = nullptr;
  TOrvanteArchiveOptions options_;
  int userId_ = 0;
  bool recover_ = false;
  orvante::clsTraceSink* tcpLog_ = nullptr;
  std::atomic<bool> connected_{false};
  vcl::AnsiString blobFolder_;
  bool useSysTrash_ = false;
  bool verifyOnSave_ = false;
  vcl::AnsiString notifyMail_, notifySubject_, notifyCC_, notifyHiddenCC_, notifyBody_;
  TOrvanteArchive* syncArchive_ = nullptr;
  int key_;
  orvante::clsArchivio* archive_ = nullptr;
  clsComponentNotify* notifier_ = nullptr;
  bool allowLoginWithoutUsers_ = false;
  // The hashes that logins replaced with the same password hashed anew
  // (clsLoginCheck::rehash), each with what replaced it: a check that
  // passed against one is still a check of the user's password, so that a
  // second login of the user, checked meanwhile, is not refused for it. At
  // most one per user whose hash an earlier archive made.
  std::unordered_map<std::string, std::string> rehashed_;
  // Whether a check made against checked still holds for stored.
  bool CheckHolds(const std::string& stored, const std::string& checked) const;
  orvante::clsArchiveSaver saver_;
};
