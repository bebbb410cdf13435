// clsVCLApplication: identity, command line, settings, the boxes, the
// privacy notice, the web link, the archive binding and orphan rows.
#include "framework/vcl_application.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "QarnOrvante/archive/component/orvante_archive.h"
#include "framework/utilitiescomuni.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/win/command_line.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"

using qarnbase::clsString;
using qarnbase::clsStrings;

clsVCLApplication* CurrentApplication = nullptr;

namespace {

// The command-line pair and the setting that name another web site.
constexpr const char* kSiteParameter = "-site";
constexpr const char* kSiteSetting = "site";

}  // namespace

clsVCLApplication::clsVCLApplication(const clsString& name, const clsString& productCode,
                                     const clsString& siteAddress)
    : Name(name), ProductCode(productCode), SiteAddress(CheckedSite(siteAddress)) {
  if (!CurrentApplication) CurrentApplication = this;
  ParseCommandLine(win::CommandLineArguments());
  // The command line's site wins over the setting's. One that cannot be
  // taken is never swapped for another address: it is said, and the program
  // then reaches no site at all.
  clsString named = Parameter(kSiteParameter);
  named.Trim(' ');
  if (named.IsEmpty()) {
    named = ReadSetting(kSiteSetting, "");
    named.Trim(' ');
  }
  if (!named.IsEmpty()) SiteAddress = CheckedSite(named, &SiteRefused);
  // While the command library works, report how far it got and keep the
  // windows answering (the user may ask to stop a download meanwhile).
  Call.OnProgress = [this](long long done, long long total) {
    if (OnProgress) OnProgress(done, total);
    if (vcl::Application) vcl::Application->ProcessMessages();
  };
}

clsVCLApplication::~clsVCLApplication() {
  if (CurrentApplication == this) CurrentApplication = nullptr;
}

namespace {

// Whether text, up to its first '/', is "host" or "host:port": a name or
// address of letters, digits, '.' and '-' that begins with neither of those
// two signs, and a port of 1 to 5 digits.
bool IsHostAndPort(const std::string& text) {
  const size_t end = std::min(text.find('/'), text.size());
  const size_t colon = std::min(text.find(':'), end);
  if (colon == 0 || text[0] == '-' || text[0] == '.') return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '.' && text[i] != '-') return false;
  if (colon == end) return true;
  const size_t digits = end - colon - 1;
  if (digits < 1 || digits > 5) return false;
  for (size_t i = colon + 1; i < end; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

clsString clsVCLApplication::CheckedSite(const clsString& address, clsString* why) {
  clsString site(address);
  site.Trim(' ');
  // Only the web: the address is handed to the desktop's opener and to the
  // command library, and must not name a file or a program there. An
  // address without a scheme is a host of the web, as a browser takes it.
  if (std::string(site.c_str()).find("://") == std::string::npos && IsHostAndPort(site.c_str()))
    site = "http://" + site;
  const bool web = site.StartsWith("http://") || site.StartsWith("https://");
  while (web && site.LastChar() == '/') site.CutRight(1);
  if (web && site.Length() > 8 && site.Find(' ') < 0 && site.Find('\t') < 0) return site;
  if (why)
    *why =
        "il sito \"" + address + "\" non \xE8 un indirizzo http:// o https:// (n\xE9 host:porta): non lo uso";
  return clsString();
}

// ---- Command line ----

void clsVCLApplication::ParseCommandLine(const std::vector<std::string>& arguments) {
  Parameters.Clear(true);
  for (const std::string& argument : arguments) {
    clsString text;
    text.SetBytes(argument.data(), static_cast<int>(argument.size()));
    int eq = text.Find('=');
    clsString key = eq < 0 ? text : text.Left(eq);
    clsString value = eq < 0 ? clsString() : text.Mid(eq + 1);
    Parameters.AddValue(key, value, /*set=*/false, /*unique=*/false);
  }
}

clsString clsVCLApplication::Parameter(const clsString& name) const { return Parameters.GetValue(name); }

bool clsVCLApplication::StartHidden() { return Parameter("-hide").Compare("true") == 0; }

// ---- Settings ----

clsString clsVCLApplication::SettingsKey() const { return clsString("\\Software\\Qarn\\") + Name; }

clsString clsVCLApplication::ReadSetting(const clsString& name, const clsString& defaultValue) {
  return ReadRegistryString(SettingsKey().c_str(), name.c_str(), defaultValue.c_str(),
                            win::HKEY_CURRENT_USER);
}

bool clsVCLApplication::WriteSetting(const clsString& name, const clsString& value) {
  // A key that cannot be opened or made stores nothing; that is a failure
  // too, not a silent success.
  try {
    win::TRegistry registry(win::HKEY_CURRENT_USER);
    if (!registry.OpenKey(SettingsKey().c_str(), /*canCreate=*/true)) return false;
    registry.WriteString(name.c_str(), std::string_view(value.c_str(), static_cast<size_t>(value.Length())));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// ---- Boxes and the privacy notice ----

namespace {

int SpeakAndShow(const clsString& text, const clsString& title, unsigned flags) {
  if (CurrentApplication) {
    CurrentApplication->Speak(clsString(), /*stop=*/true);
    CurrentApplication->Speak(text, /*stop=*/false);
  }
  return vcl::MessageBox(ClsStringToAnsi(text), ClsStringToAnsi(title), flags);
}

}  // namespace

bool clsVCLApplication::AskYesNo(const clsString& text, bool warning, bool ask) {
  unsigned flags =
      (warning ? vcl::MB_ICONWARNING : vcl::MB_ICONINFORMATION) | (ask ? vcl::MB_YESNO : vcl::MB_OK);
  return SpeakAndShow(text, Name, flags) == vcl::IDYES;
}

void clsVCLApplication::TellFailure(const clsString& text) {
  SpeakAndShow(text, Name, vcl::MB_ICONERROR | vcl::MB_OK);
}

void clsVCLApplication::ShowProgress(const clsString&) {}

bool clsVCLApplication::AcceptPrivacy() {
  bool accepted = AskYesNo(AnsiToClsString(PrivacyNoticeText()), /*warning=*/false, /*ask=*/true);
  PrivacyAccepted = accepted;
  WriteSetting("privacy", accepted ? "2" : "0");
  if (!accepted)
    AskYesNo(
        "Se non accetti le norme sulla privacy e limitazione di responsabilit\xE0 non puoi utilizzare il "
        "programma e devi chiuderlo.\n\nQuando lo riaprirai, ti verranno mostrate nuovamente le norme e "
        "potrai eventualmente accettarle.\n\nGrazie.",
        /*warning=*/true, /*ask=*/false);
  return accepted;
}

// ---- The web site ----

clsString clsVCLApplication::WebLinkAddress() const {
  return SiteAddress + "?application=" + Name.UrlEncode() + "&k=" + "0";
}

void clsVCLApplication::OpenWebLink() { ShellOpen(ClsStringToAnsi(WebLinkAddress()), AnsiString()); }

clsString clsVCLApplication::DataFolder() const {
  bool found = false;
  std::string base = win::GetEnvironmentVariable("APPDATA", found);
  if (!found || base.empty()) return clsString();
  clsString folder;
  folder.SetBytes(base.data(), static_cast<int>(base.size()));
  folder = folder.ReplaceChar('\\', '/');
  while (folder.LastChar() == '/') folder.CutRight(1);
  return folder + "/QARN/" + Name + "/";
}

// ---- The archive ----

void clsVCLApplication::AttachArchive(TOrvanteArchive* archive) { Archive = archive; }

void clsVCLApplication::OpenArchive(const clsString& path) {
  CloseArchive();
  if (!Archive) return;
  Archive->SetArchive(ClsStringToAnsi(path));
  Archive->Reload(/*setConnected=*/true);
  Archive->SetConnected(true);
}

void clsVCLApplication::SaveArchive() {
  if (Archive && Archive->Connected()) Archive->Save(/*changesOnly=*/false);
}

void clsVCLApplication::CloseArchive() {
  if (!Archive || !Archive->Connected()) return;
  SaveArchive();
  Archive->SetConnected(false);
}

void clsVCLApplication::DeleteOrphanRows(const clsString& table, const clsString& keyField,
                                         const clsString& otherTable, const clsString& linkField,
                                         const clsString& extraCondition) {
  if (!Archive) return;
  clsString select = "select * from " + table + " left join " + otherTable + " on " + table + "." +
                     linkField + "=" + otherTable + "." + linkField + " where " + otherTable + "." +
                     linkField + "=0";
  if (!extraCondition.IsEmpty()) select = select + " and " + extraCondition;
  int query = Archive->SqlQuery(select, clsString());
  clsString keys;
  while (!Archive->SqlEof(query)) {
    clsString key;
    key = Archive->SqlGetIntFieldByName(query, table + "." + keyField, -1);
    keys.AppendSeparated(key, ";");
    Archive->SqlNext(query);
  }
  if (query >= 0) Archive->SqlClose(query);
  if (!keys.IsEmpty()) Archive->SqlExecute("delete from " + table + " where " + keyField + "=" + keys);
}
