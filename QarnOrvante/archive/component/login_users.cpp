// The login users of an archive: the table ZSYSUSERS and its password hashes.
#include "QarnOrvante/archive/component/login_users.h"

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "QarnOrvante/archive/user.h"

namespace orvante {

namespace {

// The base session's table: stored tables live there, and a login may come
// while no session is current.
clsRowSet* UsersTable(clsArchivio& archive) {
  clsUser* base = archive.GetBaseUser();
  return base ? base->FindRowSet(kLoginUsersTable) : nullptr;
}

// The row of user, or -1.
int FindUser(const clsRowSet& table, const qarnbase::clsString& user) {
  for (int row = 0; row < table.GetRowCount(); ++row)
    if (table.GetRow(row) && !table.GetDeleted(row) && table.GetTextField("Name", row).Compare(user) == 0)
      return row;
  return -1;
}

bool SodiumReady() { return sodium_init() >= 0; }

std::mutex observerMutex;
std::function<void(LoginHashWork, const std::string&)> observer;

void Observe(LoginHashWork work, const std::string& hash) {
  std::function<void(LoginHashWork, const std::string&)> seen;
  {
    std::lock_guard<std::mutex> hold(observerMutex);
    seen = observer;
  }
  if (seen) seen(work, hash);
}

// A hash of the shipped cost; empty when it cannot be made.
std::string MakeHash(const char* secret, unsigned long long length) {
  char out[crypto_pwhash_STRBYTES];
  if (!SodiumReady() || crypto_pwhash_str(out, secret, length, kLoginHashPasses, kLoginHashMemory) != 0)
    return std::string();
  std::string made(out);
  sodium_memzero(out, sizeof out);
  Observe(LoginHashWork::kMake, made);
  return made;
}

// A hash of nothing anyone knows, checked against when the user is unknown so
// that an unknown name takes as long as a wrong password. Made once per
// process, before the first login can come (see PrepareLoginDecoy): made on
// first use, it would make the first unknown name slower than a known one.
std::once_flag decoyOnce;
std::string decoyHash;
std::atomic<bool> decoyReady{false};

const std::string& DecoyHash() {
  std::call_once(decoyOnce, [] {
    if (!SodiumReady()) return;
    unsigned char secret[32];
    randombytes_buf(secret, sizeof secret);
    decoyHash = MakeHash(reinterpret_cast<const char*>(secret), sizeof secret);
    decoyReady = !decoyHash.empty();
  });
  return decoyHash;
}

bool Verify(const std::string& hash, const qarnbase::clsString& password) {
  Observe(LoginHashWork::kCheck, hash);
  return crypto_pwhash_str_verify(hash.c_str(), password.c_str(),
                                  static_cast<unsigned long long>(password.Length())) == 0;
}

}  // namespace

void PrepareLoginDecoy() { DecoyHash(); }

namespace {
std::atomic<bool> loginsExpected{false};
}  // namespace

void ExpectLogins(clsArchivio* archive) {
  loginsExpected = true;
  if (archive) PrepareLoginDecoyIfExpected(*archive);
}

bool LoginsExpected() { return loginsExpected; }

void PrepareLoginDecoyIfExpected(clsArchivio& archive) {
  if (loginsExpected && CountLoginUsers(archive) > 0) PrepareLoginDecoy();
}

bool LoginDecoyReady() { return decoyReady; }

int CountLoginUsers(clsArchivio& archive) {
  const clsRowSet* table = UsersTable(archive);
  if (!table) return 0;
  int count = 0;
  for (int row = 0; row < table->GetRowCount(); ++row)
    if (table->GetRow(row) && !table->GetDeleted(row)) ++count;
  return count;
}

std::string LoginHash(clsArchivio& archive, const qarnbase::clsString& user, bool& known) {
  return clsLoginUsers(archive).Hash(user, known);
}

clsLoginUsers::clsLoginUsers(clsArchivio& archive) {
  const clsRowSet* table = UsersTable(archive);
  for (int row = 0; table && row < table->GetRowCount(); ++row)
    if (table->GetRow(row) && !table->GetDeleted(row)) {
      const qarnbase::clsString hash = table->GetTextField("Hash", row);
      users_.emplace_back(table->GetTextField("Name", row),
                          std::string(hash.c_str(), static_cast<size_t>(hash.Length())));
    }
}

std::string clsLoginUsers::Hash(const qarnbase::clsString& user, bool& known) const {
  // The first of the name, as FindUser takes it.
  for (const auto& [name, hash] : users_)
    if (name.Compare(user) == 0) {
      known = true;
      return hash;
    }
  known = false;
  return SodiumReady() ? DecoyHash() : std::string();
}

namespace {

// The number after name ("$m=", ",t=") in a hash's parameters, -1 when
// there is none. "$argon2id$v=19$m=19456,t=2,p=1$salt$hash": the salt and
// hash are base64 without "$" or ",", so the first match is the parameters'.
long long HashParameter(const std::string& hash, const char* name) {
  const size_t at = hash.find(name);
  if (at == std::string::npos) return -1;
  const size_t first = at + std::char_traits<char>::length(name);
  long long value = 0;
  size_t i = first;
  for (; i < hash.size() && hash[i] >= '0' && hash[i] <= '9'; ++i) {
    value = value * 10 + (hash[i] - '0');
    if (value > (1LL << 40)) return -1;
  }
  return i == first ? -1 : value;
}

}  // namespace

long long LoginHashMemory(const std::string& hash) {
  const long long kib = HashParameter(hash, "$m=");
  return kib < 0 ? -1 : kib * 1024;
}

long long LoginHashPasses(const std::string& hash) { return HashParameter(hash, ",t="); }

bool LoginHashCurrent(const std::string& hash) {
  return SodiumReady() &&
         crypto_pwhash_str_needs_rehash(hash.c_str(), kLoginHashPasses, kLoginHashMemory) == 0;
}

std::string MakeLoginHash(const qarnbase::clsString& password) {
  if (password.Length() == 0) return std::string();
  return MakeHash(password.c_str(), static_cast<unsigned long long>(password.Length()));
}

void SetLoginHashObserver(std::function<void(LoginHashWork, const std::string& hash)> seen) {
  std::lock_guard<std::mutex> hold(observerMutex);
  observer = std::move(seen);
}

bool VerifyLoginHash(const std::string& hash, const qarnbase::clsString& password) {
  if (hash.empty() || !SodiumReady()) return false;
  const long long memory = LoginHashMemory(hash);
  if (memory < 0 || memory > kMaxLoginHashMemory) return false;
  return Verify(hash, password);
}

bool CheckLoginPassword(clsArchivio& archive, const qarnbase::clsString& user,
                        const qarnbase::clsString& password) {
  bool known = false;
  const std::string hash = LoginHash(archive, user, known);
  // An unknown user is checked against the decoy all the same.
  const bool match = VerifyLoginHash(hash, password);
  return known && match;
}

std::string LoginNameFault(const qarnbase::clsString& user) {
  if (user.Length() == 0) return "the user name is empty";
  if (user.Length() > kMaxLoginNameBytes)
    return "the user name takes " + std::to_string(user.Length()) + " bytes, more than the " +
           std::to_string(kMaxLoginNameBytes) + " a login carries";
  for (int i = 0; i < user.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(user.Data()[i]);
    if (c < 0x20 || c == 0x7F)
      return "the user name holds a control character (byte " + std::to_string(c) + ")";
  }
  return std::string();
}

bool SetLoginPassword(clsArchivio& archive, const qarnbase::clsString& user,
                      const qarnbase::clsString& password) {
  if (!LoginNameFault(user).empty()) return false;
  const std::string hash = MakeLoginHash(password);
  if (hash.empty()) return false;
  clsRowSet* table = UsersTable(archive);
  if (!table) {
    const clsTableInfo description(/*owner=*/nullptr, kLoginUsersTable, "Name,Hash", "TT", "Name", "Name",
                                   qarnbase::clsString(), 0, /*widths=*/nullptr, /*folder: System*/ 4, -1, -1,
                                   0, qarnbase::clsString(), 0, "", "");
    archive.CreateTable(description);
    table = UsersTable(archive);
    if (!table) return false;
  }
  int row = FindUser(*table, user);
  if (row < 0) {
    row = table->NewDataRow();
    if (row < 0) return false;
    table->SetTextField("Name", user, row);
  }
  table->SetTextField("Hash", hash.c_str(), row);
  archive.SetModified();
  PrepareLoginDecoyIfExpected(archive);
  return true;
}

bool ReplaceLoginHash(clsArchivio& archive, const qarnbase::clsString& user, const std::string& oldHash,
                      const std::string& newHash) {
  clsRowSet* table = UsersTable(archive);
  const int row = table && !newHash.empty() ? FindUser(*table, user) : -1;
  if (row < 0) return false;
  const qarnbase::clsString stored = table->GetTextField("Hash", row);
  if (std::string(stored.c_str(), static_cast<size_t>(stored.Length())) != oldHash) return false;
  table->SetTextField("Hash", newHash.c_str(), row);
  archive.SetModified();
  return true;
}

bool RemoveLoginUser(clsArchivio& archive, const qarnbase::clsString& user) {
  clsRowSet* table = UsersTable(archive);
  const int row = table ? FindUser(*table, user) : -1;
  if (row < 0) return false;
  table->DeleteRow(row);
  archive.SetModified();
  return true;
}

}  // namespace orvante
