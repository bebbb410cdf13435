// clsVCLApplication's transfers: downloads, uploads whole or in chunks, and
// the program update from the release list.
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "QarnBase/file.h"
#include "framework/release_list.h"
#include "framework/utilitiescomuni.h"
#include "framework/vcl_application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/language.h"

using qarnbase::clsFile;
using qarnbase::clsString;
using qarnbase::clsStrings;

namespace {

constexpr int kPostType = 0;  // any type but 1 and 2 posts
constexpr int kGetType = 1;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// p% of the way, rounded to the nearest whole number.
int Percent(long long position, long long size) {
  return size > 0 ? static_cast<int>((position * 100 + size / 2) / size) : 100;
}

}  // namespace

bool clsVCLApplication::DownloadFile(AnsiString url, AnsiString target) {
  clsStrings fields;
  clsString base = fields.ParseUrl(AnsiToClsString(url), /*decode=*/true, /*keyPrefix=*/true);
  clsString reply;
  if (!SendWebCommand(base, reply, fields, fields.Count() == 0 ? kGetType : kPostType)) return false;
  // An empty reply is no download: it must not cost the file already there
  // (a list or a lesson kept from an earlier run).
  if (reply.IsEmpty()) {
    lastTransferError = base + ": risposta vuota";
    return false;
  }
  // Written to a temporary file beside the target and renamed over it, so a
  // failed write leaves the target whole too.
  errno = 0;
  if (!WriteBufferToFile(target, reply.Data(), reply.Length(), /*createFolders=*/false)) {
    // The system's reason says which: a folder that is not there, a full or
    // read-only disk.
    const int error = errno;
    lastTransferError = AnsiToClsString(target) + ": non riesco a scrivere il file";
    if (error != 0) lastTransferError = lastTransferError + ": " + vcl::SystemReason(error).c_str();
    return false;
  }
  return true;
}

clsString clsVCLApplication::UploadFile(const clsString& url, const clsString& file,
                                        const clsString& fieldName, bool* ok, int chunkSize,
                                        const clsStrings& extraFields) {
  auto send = [&](const clsString& path, bool append, clsString& reply) {
    clsStrings fields(extraFields);
    fields.AddValue("?" + fieldName, path);
    if (append) fields.AddValue("append", "true");
    return SendWebCommand(url, reply, fields, kPostType);
  };
  clsString reply;
  const long long size = clsFile::GetSize(file);
  if (chunkSize <= 0 || size <= chunkSize) {
    bool sent = send(file, /*append=*/false, reply);
    if (ok) *ok = sent;
    return reply;
  }

  clsFile in;
  if (!in.Open(file, "rb")) {
    if (ok) *ok = false;
    return clsString();
  }
  // Each chunk travels as a file of the uploaded file's name in a private
  // folder of its own, so the server sees the same name every time.
  clsString folder = TempPath(/*unique=*/true);
  clsString chunkPath =
      folder.IsEmpty() ? clsString()
                       : folder + "\\" + file.ExtractFileName(/*keepExtension=*/true, /*keepFolder=*/false);
  bool sent = false, anySent = false;
  std::vector<char> buffer(static_cast<size_t>(chunkSize));
  for (long long position = 0; !chunkPath.IsEmpty() && position < size; position += chunkSize) {
    if (in.Remaining() <= 0) break;
    ShowProgress(clsString("Invio ") + Percent(position, size) + "%");
    Pause(10);
    int n = in.Read(buffer.data(), chunkSize);
    if (n <= 0) continue;
    sent = WriteBufferToFile(ClsStringToAnsi(chunkPath), buffer.data(), n, /*createFolders=*/false) &&
           send(chunkPath, /*append=*/anySent, reply) && reply.Contains("[OK]");
    anySent = true;
    if (!sent) break;
  }
  ShowProgress(sent ? "Invio 100%" : "Invio fallito!");
  in.Close();
  if (!chunkPath.IsEmpty()) clsFile::Remove(chunkPath);
  if (ok) *ok = sent;
  return reply;
}

// ---- The program update ----

namespace {

enum class SetupFetch { Failed, Mismatch, Done };

// The two forms of the update differ in their texts and pauses only; this
// is their common road: the release list into a temporary file, the
// section's entry, the setup program into folder, its digest.
struct SetupRoad {
  clsVCLApplication& app;
  const char* listPrefix;                        // temporary name of the list
  std::function<void(const clsString&)> status;  // progress texts
  bool pauses;                                   // 100 ms before the check
  clsString setupFile;                           // set once it is known
  clsString why;                                 // a failure after the downloads

  // A failed download: the status says what failed, in the program's
  // language, before the box says that the update did.
  SetupFetch Failed() {
    if (!app.LastTransferError().IsEmpty())
      status(clsString(vcl::SaidText(app.LastTransferError().c_str()).c_str()));
    return SetupFetch::Failed;
  }

  SetupFetch Run(const clsString& section, const clsString& folder) {
    clsString listFile = TempFileName(listPrefix, "txt", /*unique=*/false);
    status("download di release.txt...");
    if (listFile.IsEmpty() || !app.DownloadFile(ClsStringToAnsi(app.SiteAddress + "/release/release.txt"),
                                                ClsStringToAnsi(listFile)))
      return Failed();
    clsStrings lines;
    lines.LoadFromFile(listFile);
    clsFile::Remove(listFile);
    tagReleaseEntry entry;
    if (!FindReleaseEntry(lines, section, entry)) {
      why = "release.txt non ha la voce " + section;
      return SetupFetch::Failed;
    }
    clsString name = SetupFileName(entry.address);
    if (name.IsEmpty()) {
      why = "release.txt non d\xE0 un file per la voce " + section;
      return SetupFetch::Failed;
    }
    setupFile = folder.IsEmpty() ? TempPath(/*unique=*/false) : folder;
    setupFile.AppendPath(name);
    status("download di " + name);
    clsFile::Remove(setupFile);
    if (!app.DownloadFile(ClsStringToAnsi(entry.address), ClsStringToAnsi(setupFile))) return Failed();
    if (pauses) Pause(100);
    status("verifica file...");
    clsString data;
    data.LoadFromFile(setupFile);
    if (!DigestMatches(data, entry.digest)) {
      why = name + ": checksum errato (release.txt d\xE0 " + entry.digest + ", il file scaricato ha " +
            data.MD5() + ")";
      status("verifica fallita!");
      clsFile::Remove(setupFile);
      return SetupFetch::Mismatch;
    }
    return SetupFetch::Done;
  }
};

}  // namespace

clsString clsVCLApplication::FailedUpdate(const clsString& why) {
  // A reason after the downloads (the list has no entry for the program) is
  // no failed download; a failed one names its address and the reason.
  if (!why.IsEmpty()) return "Non riesco ad aggiornare " + Name + ": " + why + ".";
  if (lastTransferError.IsEmpty()) return "Non riesco a scaricare il file dal server.";
  return "Non riesco a scaricare il file dal server:\n" + lastTransferError;
}

bool clsVCLApplication::UpdateFromReleaseList(const clsString& section, const clsString& folder,
                                              void (*status)(AnsiString text)) {
  SetupRoad road{*this,
                 "qrnrel",
                 [status](const clsString& text) {
                   if (status) status(ClsStringToAnsi(text));
                 },
                 /*pauses=*/false,
                 clsString(),
                 clsString()};
  SetupFetch fetched = road.Run(section, folder);
  if (!road.why.IsEmpty()) lastTransferError = road.why;
  // Paths are shown with the system's own separator.
  clsString shown = road.setupFile.ToSlash();
  // The download worked: what failed is the check, and the box says so.
  if (fetched == SetupFetch::Mismatch) {
    ErrorBox(ClsStringToAnsi("Errore: il file scaricato \r" + shown +
                             "\r non \xE8 quello pubblicato: il checksum non corrisponde ed \xE8 stato "
                             "cancellato."),
             "");
    return false;
  }
  if (fetched != SetupFetch::Done) {
    TellFailure(FailedUpdate(road.why));
    return false;
  }
  // The setup is not started: its address and digest come from a list that
  // nothing authenticates. The user learns where the checked file lies.
  InfoBox(ClsStringToAnsi("Il download del file \r\r" + shown + "\r\r \xE8 stato completato."), "");
  return true;
}

bool clsVCLApplication::UpdateProgram(const clsString& folder) {
  if (AppMessageBox(ClsStringToAnsi("Vuoi aggiornare " + Name + "?"), /*defaultSecond=*/false,
                    vcl::MB_ICONQUESTION | vcl::MB_YESNOCANCEL, "") != vcl::IDYES)
    return false;
  struct WaitCursor {
    WaitCursor() { PushMouseWait(); }
    ~WaitCursor() { PopMouseWait(); }
  } waiting;
  SetupRoad road{*this,           "qarn",      [this](const clsString& text) { ShowProgress(text); },
                 /*pauses=*/true, clsString(), clsString()};
  bool done = road.Run("[" + Name + "]", folder) == SetupFetch::Done;
  if (done)
    AskYesNo("Ho scaricato il file\r\r" + road.setupFile.ExtractFilePath('/') + "\r\r" +
                 road.setupFile.ExtractFileName(/*keepExtension=*/true, /*keepFolder=*/false),
             /*warning=*/false, /*ask=*/false);
  else
    TellFailure(FailedUpdate(road.why));
  return done;
}
