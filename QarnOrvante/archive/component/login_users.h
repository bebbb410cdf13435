// The users that an archive accepts for remote login.
//
// They live inside the archive, in the system table ZSYSUSERS (fields Name
// and Hash, text), which is made by the first SetLoginPassword and then saved
// with the archive like every system table. A row holds a user name and a
// salted, slow password hash in the libsodium string form ("$argon2id$..."),
// never the password. Names compare without regard to letter case, like every
// name of the archive.
//
// The table is read from the base session, so a check works also when no
// session is current. Callers serialise access, as for the whole engine.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QarnBase/string.h"

namespace orvante {

class clsArchivio;

// The name of the table of login users.
inline constexpr const char* kLoginUsersTable = "ZSYSUSERS";

// The number of users (deleted rows aside); 0 without the table.
int CountLoginUsers(clsArchivio& archive);
// Whether user exists and password matches its hash. The password is
// compared through the hash in constant time, and an unknown user costs one
// hash check too, so the time taken tells nothing about which users exist.
bool CheckLoginPassword(clsArchivio& archive, const qarnbase::clsString& user,
                        const qarnbase::clsString& password);
// CheckLoginPassword in two steps, so that a server can run the slow hash
// outside the lock that serialises its archive. LoginHash reads the hash a
// password for user is checked against (the user's, or the decoy's when the
// user is unknown; known tells which) and needs the archive; VerifyLoginHash
// needs no archive and may run on any thread, several at once.
std::string LoginHash(clsArchivio& archive, const qarnbase::clsString& user, bool& known);
// Whether password matches hash; false for an empty hash, and for one that
// would fill more than kMaxLoginHashMemory to check (the hash is read from
// the archive: a damaged or forged one must not size the server's memory).
bool VerifyLoginHash(const std::string& hash, const qarnbase::clsString& password);
// The cost of the hashes SetLoginPassword makes: Argon2id over 19 MiB in two
// passes, the least the usual recommendations for stored passwords accept,
// so that a server's cores check its users' logins as fast as they come
// within its memory bound. A hash keeps the parameters it was made with
// (they are part of its text), so hashes made with other costs, such as the
// 64 MiB of earlier archives, verify as they are.
inline constexpr unsigned long long kLoginHashPasses = 2;
inline constexpr long long kLoginHashMemory = 19LL << 20;
// The most memory a stored hash may ask for its check: the largest any
// archive's hashes were made with.
inline constexpr long long kMaxLoginHashMemory = 64LL << 20;
// The memory checking a password against hash fills, in bytes, read from
// the hash's parameters ("m=" in KiB); -1 when the hash names none.
long long LoginHashMemory(const std::string& hash);
// The passes over that memory a check makes ("t="); -1 when none is named.
long long LoginHashPasses(const std::string& hash);
// Whether hash was made the way SetLoginPassword makes one now (Argon2id,
// kLoginHashMemory, kLoginHashPasses). A login that passes against any
// other has its password hashed again and stored (TOrvanteArchive's login
// does), so that a known user's check soon costs what an unknown user's
// check against the decoy costs.
bool LoginHashCurrent(const std::string& hash);
// A new hash of password as SetLoginPassword stores it; empty when it cannot
// be made (an empty password, or no memory for it).
std::string MakeLoginHash(const qarnbase::clsString& password);
// Stores newHash for user when its hash is still oldHash (a login checked
// against oldHash found the password; a password set meanwhile stays);
// whether it was stored.
bool ReplaceLoginHash(clsArchivio& archive, const qarnbase::clsString& user, const std::string& oldHash,
                      const std::string& newHash);
// A seam for tests: observer sees every password hash this process works
// out, a check (the hash checked against) or a new one (the hash made), so
// that a test can count them and read their costs. None by default; set it
// while no login runs.
enum class LoginHashWork { kCheck, kMake };
void SetLoginHashObserver(std::function<void(LoginHashWork, const std::string& hash)> observer);
// The login users of an archive as they were when read: the hash a login
// is checked against can then be found without the archive (a server finds
// it without the lock that serialises its archive, and then compares it with
// what the archive holds when it opens the session).
class clsLoginUsers {
 public:
  clsLoginUsers() = default;
  // Reads them (callers serialise access, as for LoginHash).
  explicit clsLoginUsers(clsArchivio& archive);
  // As CountLoginUsers and LoginHash gave them when read.
  int Count() const { return static_cast<int>(users_.size()); }
  std::string Hash(const qarnbase::clsString& user, bool& known) const;

 private:
  std::vector<std::pair<qarnbase::clsString, std::string>> users_;  // name, hash
};
// Why user cannot be a login name, or empty when it can. A name is the
// archive's text (Windows-1252) and travels in the login request: it is not
// empty, holds no control character (a tab or a line break would split the
// server's tab-separated log lines, and none can be typed at a login) and
// takes at most kMaxLoginNameBytes, so that a login naming it fits the
// request a server takes before a login.
inline constexpr int kMaxLoginNameBytes = 1024;
std::string LoginNameFault(const qarnbase::clsString& user);
// Stores a new hash of password for user, adding the user (and the table)
// when missing. False for a name LoginNameFault refuses, an empty password,
// when the table cannot be made (no current session) or the hash cannot be
// computed.
bool SetLoginPassword(clsArchivio& archive, const qarnbase::clsString& user,
                      const qarnbase::clsString& password);
// Makes the hash an unknown user is checked against, once per process (a
// slow hash, as long as a login check, and kLoginHashMemory while it runs). A process
// that takes logins from others has it made before the first can come.
void PrepareLoginDecoy();
// Says that this process takes logins from others (a server): from now on an
// archive with users that opens, or a user stored, makes the decoy ready, and
// so does archive when it has users already (null: none). A process that
// takes no logins never pays for the decoy.
void ExpectLogins(clsArchivio* archive);
// Whether ExpectLogins was called; and the decoy made when so and archive
// has users.
bool LoginsExpected();
void PrepareLoginDecoyIfExpected(clsArchivio& archive);
// Whether that hash exists.
bool LoginDecoyReady();
// Deletes the user's row; whether there was one.
bool RemoveLoginUser(clsArchivio& archive, const qarnbase::clsString& user);

}  // namespace orvante
