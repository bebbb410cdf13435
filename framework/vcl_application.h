// clsVCLApplication: the application framework a desktop program of the
// library derives its one application object from.
//
// It carries the application's identity (name, four-letter product code,
// web site), reads the command line into name/value pairs, keeps the
// application's settings, asks for the privacy notice, shows the yes/no and
// message boxes (speaking their text when speech is on), opens the
// application's page of the web site, binds an archive component, deletes
// orphan rows, and reaches the web and the voice through the command
// library (clsQarnCall): downloads, uploads, the program update and speech.
//
// The web site's address is the constructor's, unless the setting "site"
// or the command-line pair "-site=<address>" names another http or https
// address (the command line wins), so that a local server can stand in.
//
// One instance lives for the whole run; it belongs to the GUI thread. Every
// operation blocks until done; during a transfer the window keeps handling
// its messages, OnProgress is told how far it got, and CancelTransfer stops
// it. A failed transfer leaves its reason in LastTransferError.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QarnBase/strings.h"
#include "QarnBase/xml.h"
#include "framework/audio.h"
#include "framework/qarn_call.h"
#include "platform/vcl/system.h"

class TOrvanteArchive;

class clsVCLApplication {
 public:
  using clsString = qarnbase::clsString;
  using clsStrings = qarnbase::clsStrings;
  using clsXML = qarnbase::clsXML;
  using AnsiString = vcl::AnsiString;

  // The identity; the audio library is loaded, the command library is not.
  // The first application object constructed becomes CurrentApplication.
  // Reads the process's command line (ParseCommandLine) and then the site
  // address (see above).
  clsVCLApplication(const clsString& name, const clsString& productCode, const clsString& siteAddress);
  // Clears CurrentApplication when it is this object; the audio and command
  // bindings unload their libraries. A bound archive is neither closed nor
  // freed.
  virtual ~clsVCLApplication();
  clsVCLApplication(const clsVCLApplication&) = delete;
  clsVCLApplication& operator=(const clsVCLApplication&) = delete;

  // ---- Virtual operations (a derived application may replace any; they
  // call one another through the virtual table) ----

  // Shows the privacy notice with Yes and No; stores the answer in
  // PrivacyAccepted and in the setting "privacy" ("2" accepted, "0"
  // refused); a refusal is followed by a box saying the program cannot be
  // used. Returns the answer.
  virtual bool AcceptPrivacy();
  // Stops any speech and speaks text (when speech is on), then shows text in
  // a box titled Name: warning or information icon, Yes/No with ask, else
  // one OK button. True only when Yes was pressed.
  virtual bool AskYesNo(const clsString& text, bool warning, bool ask);
  // As AskYesNo, for what failed: the error icon, one OK button.
  void TellFailure(const clsString& text);
  // A status text of the update and the upload; does nothing here.
  virtual void ShowProgress(const clsString& text);
  // Asks "Vuoi aggiornare <Name>?" and, on Yes, fetches this application's
  // setup program from the release list into folder (the temporary folder
  // when empty) and checks its digest; see UpdateFromReleaseList.
  virtual bool UpdateProgram(const clsString& folder);
  // Opens WebLinkAddress() with the desktop's opener.
  virtual void OpenWebLink();
  // Binds the archive component (null unbinds); not owned.
  virtual void AttachArchive(TOrvanteArchive* archive);
  // Closes the bound archive, then opens path in it (set, reload, connect).
  // Nothing without a bound archive; errors of the component pass on.
  virtual void OpenArchive(const clsString& path);
  // Saves the bound archive when it is connected.
  virtual void SaveArchive();
  // Saves and disconnects the bound archive when it is connected.
  virtual void CloseArchive();
  // Deletes the rows of table whose linkField matches no row of otherTable
  // (and that meet extraCondition, when not empty), by their keyField. Needs
  // a bound archive; a disconnected one deletes nothing.
  virtual void DeleteOrphanRows(const clsString& table, const clsString& keyField,
                                const clsString& otherTable, const clsString& linkField,
                                const clsString& extraCondition);
  // True when the command line gives "-hide" the value "true" (any case).
  virtual bool StartHidden();

  // ---- Settings, under "\Software\Qarn\" + Name of the current user ----

  // The stored value, or defaultValue when it or its key is missing or
  // anything fails.
  clsString ReadSetting(const clsString& name, const clsString& defaultValue);
  // Stores the value (making the key when missing); false when the store
  // cannot be written.
  bool WriteSetting(const clsString& name, const clsString& value);
  // "\Software\Qarn\" + Name.
  clsString SettingsKey() const;

  // ---- Command line ----

  // Replaces Parameters with the pairs of the arguments (the program's own
  // path not among them): the name before the first "=" (the whole argument
  // when there is none) and the value after it (empty when none).
  void ParseCommandLine(const std::vector<std::string>& arguments);
  // The value of the first pair of that name (letter case ignored); empty
  // when none.
  clsString Parameter(const clsString& name) const;

  // ---- Places ----

  // SiteAddress + "?application=" + the URL-encoded Name + "&k=0".
  clsString WebLinkAddress() const;
  // The application's data folder, where a program keeps what it downloads
  // (its lessons): the folder of the environment variable APPDATA, else the
  // XDG data folder ($XDG_DATA_HOME, else ~/.local/share), followed by
  // "/QARN/" + Name + "/", with '/' separators and the trailing '/'.
  clsString DataFolder() const;

  // ---- Transfers (one web command each, through the command library) ----

  // Fetches url into target: a "get" without query, else a "post" whose
  // fields are the query's pairs (values decoded). True when the reply was
  // whole and not empty: only then is it written, through a temporary file
  // renamed over the target. Any failure (an empty reply included) leaves
  // the target as it was and says why in LastTransferError.
  bool DownloadFile(AnsiString url, AnsiString target);
  // What made the last transfer fail: the address and the reason ("HTTP
  // 404", the network's error, "risposta vuota", ...); empty after a
  // success.
  const clsString& LastTransferError() const { return lastTransferError; }
  // Stops the transfer under way (from OnProgress, or a window's command
  // while a transfer lets the messages through): it fails as "cancelled".
  void CancelTransfer() { Call.Cancel(); }
  // Posts file as the form part fieldName with extraFields, whole (chunkSize
  // 0, or a file no larger than chunkSize) or in chunks of chunkSize bytes,
  // each from a private temporary copy, the later ones flagged
  // "append"="true", each to be answered with "[OK]"; progress goes to
  // ShowProgress ("Invio <p>%", then "Invio 100%" or "Invio fallito!").
  // *ok (when not null) tells whether it succeeded. Returns the reply of the
  // last request.
  clsString UploadFile(const clsString& url, const clsString& file, const clsString& fieldName, bool* ok,
                       int chunkSize, const clsStrings& extraFields);
  // Reads the release list at SiteAddress + "/release/release.txt", finds
  // section (letter case ignored), downloads the setup program named on the
  // next line into folder and checks it against the MD5 digest given there.
  // Progress texts go to status (when not null). The setup program is never
  // started: the list that names it and its digest comes from an
  // unauthenticated server, so the user is told where the checked file is
  // and installs it. True when the file was downloaded and matched; every
  // failure is told in a box and gives false.
  bool UpdateFromReleaseList(const clsString& section, const clsString& folder,
                             void (*status)(AnsiString text));

  // ---- Command library ----

  // Sends a command list; 0 on success (reply filled), 1 when the library
  // is missing (after the box "Non trovo QarnCall.DLL - contattare
  // l'assistenza.") or the command failed.
  int SendCommandList(const clsXML& commands, clsString& reply);
  // One web command of type (1 get, 2 patch, any other post) with fields;
  // false when url is empty or the command failed.
  bool SendWebCommand(const clsString& url, clsString& reply, const clsStrings& fields, int type);
  // Speaks text (stop: stops speaking instead) when SpeechEnabled; the same
  // text (any case) is not spoken again within SpeechRepeatMs. True when
  // the command was sent and carried out.
  bool Speak(const clsString& text, bool stop);
  // The text a spoken text travels as: voice, pitch and volume tags, then
  // text with every " file" (any case) written " fail".
  clsString SpeechText(const clsString& text) const;

  // ---- Fields ----

  TOrvanteArchive* Archive = nullptr;  // bound archive; not owned
  clsQarnCall Call;                    // loaded on the first command
  bool SpeechEnabled = false;
  int SpeechVoice = 0;  // 0 any, 1 male, 2 female
  int SpeechRepeatMs = 1000;
  int SpeechVolume = 70;  // sent unless 100
  int SpeechPitch = -4;   // sent unless 0
  clsString Name;
  clsString ProductCode;
  clsString SiteAddress;  // scheme and host, no trailing "/"
  // Why the site that the command line or the setting named was refused
  // (empty when none was, or it was taken). SiteAddress is then empty: the
  // program reaches no other site in its place, and every transfer to a
  // path of the site fails with this reason.
  clsString SiteRefused;
  clsStrings Parameters;  // key = name, item = value
  bool PrivacyAccepted = true;
  qarnaudio::clsAudio Audio;

  // Told about every 100 ms while the command library works, with the
  // bytes moved and expected (0 when not known).
  std::function<void(long long done, long long total)> OnProgress;

 private:
  // An http or https address without trailing "/"; "host" or "host:port"
  // alone is taken as "http://host:port". Empty for anything else, with the
  // reason in why.
  static clsString CheckedSite(const clsString& address, clsString* why = nullptr);
  // The box of an update that failed: why, when the downloads worked and
  // something after them did not, else the failed address and its reason.
  clsString FailedUpdate(const clsString& why);

  clsString lastTransferError;
};

// The application object; set by the first clsVCLApplication constructed.
extern clsVCLApplication* CurrentApplication;

// Adds one web command to document: "qarn(commands(command(fields)))" with
// the type attribute, a "field" per field (name attribute = key, text =
// value) and then the "url". False, nothing added, when url is empty.
bool AddWebCommand(qarnbase::clsXML& document, const qarnbase::clsString& url,
                   const qarnbase::clsStrings& fields, int type);
