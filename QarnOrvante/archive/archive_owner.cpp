// One writer per archive file: the owner lock an archive holds on its file,
// and the check a save makes that the file is still the one it loaded.
//
// Two programs that both loaded a file and both save it lose the first
// save's rows without a word; so the first one to load a file owns it
// (an OS lock the system drops if the process dies) and the others are
// read-only on it. A program that does not take the lock (a copy, an
// editor) may still change the file: a save then refuses to replace what
// it never read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "QarnOrvante/archive/archive.h"
#include "platform/text/file_lock.h"
#include "platform/text/file_replace.h"
#include "platform/text/text.h"

namespace orvante {

namespace {

std::string Os(const clsString& path) { return qarntext::OsPath(path.c_str()); }

// The name of the file whose lock claims path while path has no file.
constexpr const char* kClaimSuffix = ".~claim";
std::string ClaimOf(const std::string& path) { return path + kClaimSuffix; }

// Claims path, which has no file: the lock of its claim file, made when
// missing. -1 with holder set when another program claimed it; -1 with
// holder empty when the claim cannot be made or a file appeared at path
// meanwhile (its own lock then decides).
int ClaimName(const std::string& path, std::string& holder) {
  const std::string claim = ClaimOf(path);
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Made when missing; never a link followed nor a pipe waited on.
    const int lock = qarntext::OpenLocked(claim, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600, &holder);
    // Removed by the program that held it between the open and the lock.
    if (lock < 0 && errno == ESTALE) continue;
    if (lock < 0) return -1;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      ::unlink(claim.c_str());
      ::close(lock);
      return -1;
    }
    return lock;
  }
  return -1;
}

// Who claimed path when it has no file and another program holds its claim;
// empty otherwise.
std::string ClaimHolder(const std::string& path) {
  std::string holder;
  const int lock = qarntext::TakeOwnerLock(ClaimOf(path), &holder);
  if (lock >= 0) ::close(lock);
  return holder;
}

}  // namespace

clsArchivio::clsFileIdentity clsArchivio::IdentityOf(const std::string& path) {
  clsFileIdentity identity;
  identity.known = true;
  struct stat st {};
  // Something else in the file's place (a folder) makes the write fail
  // with the system's own reason.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return identity;
  identity.present = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return identity;
}

void clsArchivio::ReleaseOwnership() {
  // A claim goes while it is still held: a program that opened it meanwhile
  // then finds it nameless and claims anew.
  if (!claim_.empty()) ::unlink(claim_.c_str());
  claim_.clear();
  if (ownerLock_ >= 0) ::close(ownerLock_);
  ownerLock_ = -1;
  heldBy_ = clsString();
}

void clsArchivio::TakeOwnership(const std::string& given) {
  // A link is owned where it leads: the claim, the lock and the save all
  // name that file, so the link and the file's own name have one owner.
  const std::string path = qarntext::LinkTarget(given);
  // The claims of programs that died beside it would stay until their own
  // names were opened again: they go as the temporaries do.
  qarntext::RemoveStaleMarks(path, kClaimSuffix);
  // Loading the file it holds already (a reload): the lock stays.
  struct stat held {
  }, named{};
  if (ownerLock_ >= 0 && ::fstat(ownerLock_, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    identity_ = IdentityOf(path);
    return;
  }
  ReleaseOwnership();
  std::string holder;
  ownerLock_ = qarntext::TakeOwnerLock(path, &holder);
  if (ownerLock_ < 0 && holder.empty() && errno == ENOENT) {
    // No file yet: the name is claimed, or the file made meanwhile is taken.
    ownerLock_ = ClaimName(path, holder);
    if (ownerLock_ >= 0)
      claim_ = ClaimOf(path);
    else if (holder.empty())
      ownerLock_ = qarntext::TakeOwnerLock(path, &holder);
  }
  if (ownerLock_ < 0 && !holder.empty()) heldBy_ = clsString(holder.c_str());
  identity_ = IdentityOf(path);
}

bool clsArchivio::MayReplace(const clsString& target, bool own, bool lockHeld) {
  const std::string path = qarntext::LinkTarget(Os(target));
  if (own && !heldBy_.IsEmpty()) {
    const std::string why = "the file is open in " + std::string(heldBy_.c_str()) +
                            ", so it was opened read-only here; save the changes under another name";
    return SaveFailed(target, why.c_str());
  }
  int taken = -1;
  if (own && ownerLock_ < 0 && !lockHeld) {
    // Loaded read-only, no lock was taken: the save takes it first, so it
    // never replaces a file another archive owns (whose next save would
    // then be refused).
    std::string holder;
    taken = qarntext::TakeOwnerLock(path, &holder);
    if (taken < 0 && holder.empty() && errno == ENOENT) holder = ClaimHolder(path);
    if (taken < 0 && !holder.empty()) {
      const std::string why = "the file is open in " + holder +
                              ", so it was opened read-only here; save the changes under another name";
      return SaveFailed(target, why.c_str());
    }
  }
  if (own) {
    const clsFileIdentity now = IdentityOf(path);
    // A file gone since is no one's work lost: the save makes it again.
    const bool same = !identity_.known || !now.present ||
                      (identity_.present && now.device == identity_.device && now.inode == identity_.inode &&
                       now.size == identity_.size && now.modified == identity_.modified);
    if (!same) {
      if (taken >= 0) ::close(taken);
      return SaveFailed(target,
                        "the file was changed by another program since it was loaded here, and was not "
                        "replaced; save the changes under another name");
    }
    if (taken >= 0) ownerLock_ = taken;
    return true;
  }
  // Another file: only when no one owns it.
  std::string holder;
  const int lock = qarntext::TakeOwnerLock(path, &holder);
  if (lock >= 0) {
    ::close(lock);
    return true;
  }
  if (holder.empty() && errno == ENOENT) holder = ClaimHolder(path);
  if (holder.empty()) return true;  // not there, or nothing to say against it
  const std::string why = "the file is open in " + holder + "; it was not replaced";
  return SaveFailed(target, why.c_str());
}

void clsArchivio::OwnWritten(const std::string& path, int lock) {
  ReleaseOwnership();
  ownerLock_ = lock;
  heldBy_ = clsString();
  identity_ = IdentityOf(path);
  // A load of what was written numbers its tables as it meets them, not
  // as this archive did.
  fileTableIds_.clear();
  fileTableIdsKnown_ = false;
}

}  // namespace orvante
