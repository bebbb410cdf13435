// One writer per archive file: the owner lock, held across processes, and
// the check that a save replaces only the file it loaded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "QarnBase/tests/test_support.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/row_set.h"
#include "platform/text/file_replace.h"

using namespace orvante;
using qarnbase::clsString;
using qarnbase::test::S;
using qarnbase::test::TempDir;

namespace {

int LoadOwned(clsArchivio& archive, const clsString& path) {
  clsArchivio::clsLoadArchive options;
  options.CreateSystemTables = true;
  return archive.LoadArchive(path, &options);
}

// Adds a row named name to the table People, made when missing.
void AddOwnedPerson(clsArchivio& archive, const char* name) {
  if (!archive.FindRowSet("People"))
    archive.CreateTable(clsTableInfo(nullptr, "People", "Name", "T", "", "", clsString(), 0, nullptr, 2));
  clsRowSet* t = archive.FindRowSet("People");
  t->SetTextField(0, clsString(name), t->NewDataRow());
  archive.SetModified();
}

std::string People(const clsString& path) {
  clsArchivio archive;
  clsArchivio::clsLoadArchive options;
  options.ReadOnly = true;
  if (archive.LoadArchive(path, &options) != 1) return "unreadable";
  const clsRowSet* t = archive.FindRowSet("People");
  std::string names;
  for (int i = 0; t && i < t->GetRowCount(); ++i)
    if (t->GetRow(i)) names += S(t->GetTextField(0, i)) + ";";
  return names;
}

// A second process that loads path, says so on a pipe, and then does what
// its step says when the parent writes a byte (or is killed waiting).
class Peer {
 public:
  Peer(const clsString& path, bool (*step)(clsArchivio&)) {
    if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      clsArchivio archive;
      const bool loaded = LoadOwned(archive, path) == 1;
      char byte = loaded ? 'r' : 'x';
      if (::write(ready_[1], &byte, 1) != 1 || ::read(go_[0], &byte, 1) != 1) ::_exit(3);
      ::_exit(step(archive) ? 0 : 1);
    }
    char byte = 0;
    loaded_ = ::read(ready_[0], &byte, 1) == 1 && byte == 'r';
  }
  ~Peer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) ::close(fd);
  }
  bool Loaded() const { return loaded_; }
  pid_t Pid() const { return pid_; }
  // Runs the step; its exit status (0 when it succeeded).
  int Step() {
    const char byte = 'g';
    if (::write(go_[1], &byte, 1) != 1) return -1;
    return Wait();
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }

 private:
  int Wait() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool loaded_ = false;
};

}  // namespace

// Two programs on one file: the later one is told who holds it and cannot
// replace the first one's save; its edits stay for a save elsewhere. The
// lock goes with its process and stays with the file across saves.
TEST(ArchiveOwner, TheFirstProcessOwnsTheFileTheSecondIsReadOnly) {
  TempDir dir;
  const clsString path = dir.LibPath("people.qrn");
  {
    clsArchivio made;
    ASSERT_TRUE(made.New(path, clsString(), 0, false));
  }
  Peer first(path, [](clsArchivio& archive) {
    AddOwnedPerson(archive, "first");
    return archive.Save(false, false);
  });
  ASSERT_TRUE(first.Loaded());
  clsArchivio second;
  ASSERT_EQ(LoadOwned(second, path), 1);
  EXPECT_NE(S(second.GetHeldBy()).find("(process " + std::to_string(first.Pid()) + ")"), std::string::npos)
      << S(second.GetHeldBy());
  // Nor does an archive of another file save over it.
  clsArchivio other;
  ASSERT_TRUE(other.New(dir.LibPath("other.qrn"), clsString(), 0, false));
  EXPECT_FALSE(other.SaveAs(path, 0, 0, false, false, false, clsString()));
  EXPECT_NE(S(other.GetSaveFailure()).find("is open in"), std::string::npos) << S(other.GetSaveFailure());
  EXPECT_EQ(first.Step(), 0);
  AddOwnedPerson(second, "second");
  EXPECT_FALSE(second.Save(false, false));
  EXPECT_NE(S(second.GetSaveFailure()).find("is open in"), std::string::npos) << S(second.GetSaveFailure());
  EXPECT_EQ(People(path), "first;");
  EXPECT_TRUE(second.GetModified());
  const clsString elsewhere = dir.LibPath("people-mine.qrn");
  ASSERT_TRUE(second.SaveAs(elsewhere, 0, 0, false, false, false, clsString()));
  EXPECT_EQ(People(elsewhere), "second;");

  // A holder that dies frees the file; the next owner keeps it locked across
  // its own saves.
  Peer killed(path, [](clsArchivio&) { return true; });
  ASSERT_TRUE(killed.Loaded());
  killed.Kill();
  clsArchivio owner;
  ASSERT_EQ(LoadOwned(owner, path), 1);
  EXPECT_TRUE(owner.GetHeldBy().IsEmpty());
  AddOwnedPerson(owner, "owner");
  ASSERT_TRUE(owner.Save(false, false));
  Peer late(path, [](clsArchivio& archive) {
    return !archive.GetHeldBy().IsEmpty() && !archive.Save(false, false);
  });
  ASSERT_TRUE(late.Loaded());
  EXPECT_EQ(late.Step(), 0);
  EXPECT_EQ(People(path), "first;owner;");
}

// A program that takes no lock (a copy, an editor) changed the file after
// the archive loaded it: the save refuses to replace what it never read.
TEST(ArchiveOwner, ASaveReplacesOnlyTheFileItLoaded) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path, const std::string& other);
  } cases[] = {
      {"replaced",
       [](const std::string& path, const std::string& other) {
         std::ifstream in(other, std::ios::binary);
         const std::string bytes{std::istreambuf_iterator<char>(in), {}};
         ASSERT_TRUE(qarntext::WriteFileAtomic(path, bytes.data(), bytes.size()));
       }},
      {"written in place",
       [](const std::string& path, const std::string&) {
         std::ofstream(path, std::ios::binary | std::ios::app) << "tail";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const clsString path = dir.LibPath("a.qrn"), other = dir.LibPath("b.qrn");
    {
      clsArchivio made;
      ASSERT_TRUE(made.New(other, clsString(), 0, false));
      AddOwnedPerson(made, "theirs");
      ASSERT_TRUE(made.Save(false, false));
    }
    clsArchivio mine;
    ASSERT_TRUE(mine.New(path, clsString(), 0, false));
    // The owner's own saves keep the file its own.
    AddOwnedPerson(mine, "saved");
    ASSERT_TRUE(mine.Save(false, false));
    c.change(dir.Path("a.qrn"), dir.Path("b.qrn"));
    const std::string before = dir.Read("a.qrn");
    AddOwnedPerson(mine, "mine");
    EXPECT_FALSE(mine.Save(false, false));
    EXPECT_NE(S(mine.GetSaveFailure()).find("changed by another program"), std::string::npos)
        << S(mine.GetSaveFailure());
    EXPECT_EQ(dir.Read("a.qrn"), before);
    EXPECT_TRUE(mine.GetModified());
    ASSERT_TRUE(mine.SaveAs(dir.LibPath("c.qrn"), 0, 0, false, false, false, clsString()));
    EXPECT_EQ(People(dir.LibPath("c.qrn")), "saved;mine;");
  }
}

// A read-only load takes no lock; its save takes the lock first, so it never
// replaces a file another archive owns, and once saved it owns the file.
TEST(ArchiveOwner, AReadOnlyArchiveSavesOnlyWhenItCanTakeTheLock) {
  TempDir dir;
  const clsString path = dir.LibPath("people.qrn");
  {
    clsArchivio made;
    ASSERT_TRUE(made.New(path, clsString(), 0, false));
  }
  Peer owner(path, [](clsArchivio& archive) {
    AddOwnedPerson(archive, "owner");
    return archive.Save(false, false);
  });
  ASSERT_TRUE(owner.Loaded());
  clsArchivio reader;
  clsArchivio::clsLoadArchive options;
  options.ReadOnly = true;
  ASSERT_EQ(reader.LoadArchive(path, &options), 1);
  AddOwnedPerson(reader, "reader");
  EXPECT_FALSE(reader.Save(false, false));
  EXPECT_NE(S(reader.GetSaveFailure()).find("is open in"), std::string::npos) << S(reader.GetSaveFailure());
  EXPECT_EQ(owner.Step(), 0) << "the owner's save is not refused";
  EXPECT_EQ(People(path), "owner;");
  // The owner is gone: the save takes the lock, but the file changed since it
  // was read, so it is still not replaced.
  EXPECT_FALSE(reader.Save(false, false));
  EXPECT_NE(S(reader.GetSaveFailure()).find("changed by another program"), std::string::npos)
      << S(reader.GetSaveFailure());

  clsArchivio second;
  ASSERT_EQ(second.LoadArchive(path, &options), 1);
  AddOwnedPerson(second, "second");
  ASSERT_TRUE(second.Save(false, false)) << S(second.GetSaveFailure());
  // It now owns the file: another program is read-only on it.
  Peer later(path, [](clsArchivio& archive) { return !archive.GetHeldBy().IsEmpty(); });
  ASSERT_TRUE(later.Loaded());
  EXPECT_EQ(later.Step(), 0);
  EXPECT_EQ(People(path), "owner;second;");
}

// Two programs on a name that has no file yet: the first claims it (the
// lock of a claim file beside it), the second is read-only on it and its
// save is refused, before and after the first one's save makes the file.
// The claim goes with that save, or with its holder.
TEST(ArchiveOwner, ANameWithNoFileYetHasOneOwnerToo) {
  TempDir dir;
  const clsString path = dir.LibPath("people.qrn");
  Peer first(path, [](clsArchivio& archive) {
    AddOwnedPerson(archive, "first");
    return archive.Save(false, false);
  });
  ASSERT_TRUE(first.Loaded());
  EXPECT_TRUE(std::filesystem::exists(dir.Path("people.qrn.~claim")));
  clsArchivio second;
  ASSERT_EQ(LoadOwned(second, path), 1);
  EXPECT_NE(S(second.GetHeldBy()).find("(process " + std::to_string(first.Pid()) + ")"), std::string::npos)
      << S(second.GetHeldBy());
  AddOwnedPerson(second, "second");
  EXPECT_FALSE(second.Save(false, false));
  // Nor does another archive's save take the claimed name.
  clsArchivio other;
  AddOwnedPerson(other, "other");
  EXPECT_FALSE(other.SaveAs(path, 0, 0, false, false, false, clsString()));
  EXPECT_NE(S(other.GetSaveFailure()).find("is open in"), std::string::npos) << S(other.GetSaveFailure());
  EXPECT_EQ(first.Step(), 0);
  EXPECT_EQ(People(path), "first;");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("people.qrn.~claim")));
  EXPECT_FALSE(second.Save(false, false));
  EXPECT_EQ(People(path), "first;");

  // A claim whose holder died is taken by the next program.
  const clsString fresh = dir.LibPath("fresh.qrn");
  Peer killed(fresh, [](clsArchivio&) { return true; });
  ASSERT_TRUE(killed.Loaded());
  killed.Kill();
  // Or, made over a minute ago, it goes when any file beside it is opened,
  // as a dead save's temporary does; a claim held stays.
  Peer holding(dir.LibPath("held.qrn"), [](clsArchivio&) { return true; });
  ASSERT_TRUE(holding.Loaded());
  for (const char* claim : {"fresh.qrn.~claim", "held.qrn.~claim"})
    std::filesystem::last_write_time(dir.Path(claim),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  {
    clsArchivio beside;
    ASSERT_EQ(LoadOwned(beside, dir.LibPath("beside.qrn")), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("fresh.qrn.~claim")));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("held.qrn.~claim")));
  EXPECT_EQ(holding.Step(), 0);
  clsArchivio owner;
  ASSERT_EQ(LoadOwned(owner, fresh), 1);
  EXPECT_TRUE(owner.GetHeldBy().IsEmpty()) << S(owner.GetHeldBy());
  AddOwnedPerson(owner, "owner");
  ASSERT_TRUE(owner.Save(false, false)) << S(owner.GetSaveFailure());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("fresh.qrn.~claim")));
}

namespace {

// Runs step in a child process with 20 s to finish: a wait for ever ends as
// a failure, not as a test that never ends. Whether step returned true.
bool InAChild(const std::function<bool()>& step) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20);
    ::_exit(step() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// What lies beside a file as its claim or as its copies' ledger is never
// followed nor waited on: a FIFO in a claim's place leaves the load of a
// name without a file free to go on, and a ledger that is a link or a FIFO
// refuses a save with backup, the file a link names untouched.
TEST(ArchiveOwner, AClaimOrALedgerThatIsNoFileIsNeitherFollowedNorWaitedOn) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.Path("missing.qrn.~claim").c_str(), 0600));
  EXPECT_TRUE(InAChild([&] {
    clsArchivio archive;
    return LoadOwned(archive, dir.LibPath("missing.qrn")) == 1;
  }));
  const clsString path = dir.LibPath("kept.qrn");
  {
    clsArchivio made;
    ASSERT_TRUE(made.New(path, clsString(), 0, false));
  }
  dir.Write("victim", "not a ledger\n");
  ASSERT_EQ(0, ::symlink(dir.Path("victim").c_str(), dir.Path("kept.qrn.copies").c_str()));
  const std::string before = dir.Read("kept.qrn");
  {
    clsArchivio archive;
    ASSERT_EQ(LoadOwned(archive, path), 1);
    AddOwnedPerson(archive, "one");
    EXPECT_FALSE(archive.Save(/*backup=*/true, false));
  }
  EXPECT_EQ(dir.Read("victim"), "not a ledger\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("kept.qrn.copies")));
  EXPECT_EQ(dir.Read("kept.qrn"), before);
  std::filesystem::remove(dir.Path("kept.qrn.copies"));
  ASSERT_EQ(0, ::mkfifo(dir.Path("kept.qrn.copies").c_str(), 0600));
  EXPECT_TRUE(InAChild([&] {
    clsArchivio archive;
    if (LoadOwned(archive, path) != 1) return false;
    AddOwnedPerson(archive, "one");
    return !archive.Save(/*backup=*/true, false);
  }));
  EXPECT_EQ(dir.Read("kept.qrn"), before);
}

// A person's file that is a FIFO or a device is refused at once by every
// reader, with what it is, never waited on (the archive's load of a FIFO
// blocked in its open for ever); each case runs in a child with 20 s.
TEST(ArchiveOwner, AFifoOrADeviceAtAPersonsFileIsRefusedByEveryReaderAtOnce) {
  TempDir dir;
  ASSERT_EQ(0, ::mkfifo(dir.Path("pipe.qrn").c_str(), 0600));
  struct Reader {
    const char* name;
    std::function<bool(const clsString& path, const std::string& said)> refuses;
  };
  const Reader readers[] = {
      {"archive load",
       [](const clsString& path, const std::string& said) {
         clsArchivio archive;
         return LoadOwned(archive, path) == 0 && S(archive.GetLoadDamage().Reason()) == said;
       }},
      {"archive look",
       [](const clsString& path, const std::string& said) {
         clsArchivio archive;
         clsArchivio::clsLoadArchive options;
         options.ReadOnly = true;
         return archive.LoadArchive(path, &options) == 0 && S(archive.GetLoadDamage().Reason()) == said;
       }},
      {"file",
       [](const clsString& path, const std::string&) { return !qarnbase::clsFile().Open(path, "rb"); }},
      {"text", [](const clsString& path, const std::string&) { return clsString().LoadFromFile(path) == 0; }},
  };
  struct Name {
    std::string path;
    const char* said;
  };
  for (const Name& name : {Name{dir.Path("pipe.qrn"), "it is a FIFO, not a file"},
                           Name{"/dev/zero", "it is a character device, not a file"}})
    for (const Reader& reader : readers) {
      SCOPED_TRACE(name.path + " read by " + reader.name);
      EXPECT_TRUE(InAChild([&] { return reader.refuses(clsString(name.path.c_str()), name.said); }));
    }
  // The FIFO is left as it was.
  struct stat st {};
  ASSERT_EQ(0, ::lstat(dir.Path("pipe.qrn").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
