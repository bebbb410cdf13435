// Utilitiescomuni: conversions, message boxes, the wait cursor, shell and
// window helpers, text helpers, dates, settings, version and the notice.
#include "framework/utilitiescomuni.h"

#include <cxxabi.h>

#include <cstdio>
#include <vector>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/shell.h"
#include "platform/win/version.h"

using namespace vcl;

// ---- clsString <-> AnsiString ----

clsString AnsiToClsString(const AnsiString& text) {
  clsString result;
  result.Assign(-1, text.c_str());
  return result;
}

AnsiString ClsStringToAnsi(const clsString& text) { return AnsiString(text.Length() ? text.c_str() : ""); }

// ---- Message boxes ----

int AppMessageBox(const AnsiString& text, bool defaultSecond, int flags, const AnsiString& title) {
  AnsiString caption = title.IsEmpty() && Application ? Application->Title() : title;
  unsigned style = static_cast<unsigned>(flags) | (defaultSecond ? MB_DEFBUTTON2 : 0u);
  return vcl::MessageBox(text, caption, style);
}

int WarningBox(const AnsiString& text, const AnsiString& title) {
  return AppMessageBox(text, /*defaultSecond=*/false, MB_ICONWARNING, title);
}

int InfoBox(const AnsiString& text, const AnsiString& title) {
  return AppMessageBox(text, /*defaultSecond=*/false, MB_ICONINFORMATION, title);
}

int ErrorBox(const AnsiString& text, const AnsiString& title) {
  return AppMessageBox(text, /*defaultSecond=*/false, MB_ICONERROR, title);
}

// ---- The wait cursor ----

namespace {

// Cursors saved by PushMouseWait, the last one on top.
std::vector<TCursor>& MouseWaitStack() {
  static std::vector<TCursor> stack;
  return stack;
}

// Runs a cursor change; a failure shows the default cursor instead, since a
// long operation must never fail because of its hourglass. With show, the
// waiting events are handled so that the screen shows the change before the
// work starts. Only the wait that begins needs it: handling them at every
// nested wait and at its end painted windows half way through the work (a
// reload of a grid painted it twice before its last paint) and ran input in
// the middle of it; the event loop shows the cursor put back.
template <class F>
void GuardCursor(F change, bool show) {
  try {
    change();
    if (show && Application) Application->ProcessMessages();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    try {
      if (Screen) Screen->SetCursor(crDefault);
    } catch (const abi::__forced_unwind&) {
      throw;
    } catch (...) {
    }
  }
}

}  // namespace

void PushMouseWait() {
  GuardCursor(
      [] {
        MouseWaitStack().push_back(Screen->Cursor());
        Screen->SetCursor(crHourGlass);
      },
      /*show=*/MouseWaitStack().empty());
}

void PopMouseWait() {
  GuardCursor(
      [] {
        auto& stack = MouseWaitStack();
        TCursor previous = crDefault;
        if (!stack.empty()) {
          previous = stack.back();
          stack.pop_back();
        }
        Screen->SetCursor(previous);
      },
      /*show=*/false);
}

void ClearMouseWait() {
  GuardCursor(
      [] {
        std::vector<TCursor>().swap(MouseWaitStack());
        Screen->SetCursor(crDefault);
      },
      /*show=*/false);
}

int MouseWaitDepth() { return static_cast<int>(MouseWaitStack().size()); }

// ---- Shell and windows ----

void ShellOpen(const AnsiString& file, const AnsiString& parameters) { win::ShellExecute(file, parameters); }

bool IsKindOfClass(const AnsiString& className, const TObject* object) {
  if (!object) return false;
  for (const AnsiString& name : object->ClassChain())
    if (name == className) return true;
  return false;
}

void EnableChildControls(TWinControl* parent, bool enabled) {
  if (!parent) return;
  for (int i = 0; i < parent->ControlCount(); ++i) parent->Controls(i)->SetEnabled(enabled);
}

void SetRightAligned(win::HWND window, bool right) {
  int32_t style = win::GetWindowLong(window, win::GWL_EXSTYLE);
  style = right ? (style | win::WS_EX_RIGHT) : (style & ~win::WS_EX_RIGHT);
  win::SetWindowLong(window, win::GWL_EXSTYLE, style);
}

// ---- Text helpers ----

AnsiString ReplaceAll(const AnsiString& text, const AnsiString& pattern, const AnsiString& replacement) {
  const std::string& s = text.str();
  const std::string& p = pattern.str();
  if (p.empty()) return text;
  std::string out;
  size_t from = 0;
  for (size_t at = s.find(p); at != std::string::npos; at = s.find(p, from)) {
    out.append(s, from, at - from);
    out += replacement.str();
    from = at + p.size();
  }
  out.append(s, from, std::string::npos);
  return AnsiString(std::move(out));
}

AnsiString LeftText(const AnsiString& text, int n) { return n <= 0 ? AnsiString() : text.SubString(1, n); }

AnsiString TextFrom(const AnsiString& text, int from) {
  if (from <= 0 || from > text.Length()) return AnsiString();
  return text.SubString(from, text.Length() - from + 1);
}

AnsiString NextToken(const AnsiString& text, const AnsiString& separator, int& position) {
  if (position <= 0) return AnsiString();
  AnsiString rest = TextFrom(text, position);
  int b = rest.Pos(separator);
  if (b > 0) {
    position += b - 1 + separator.Length();
    return LeftText(rest, b - 1);
  }
  position = 0;
  return rest;
}

AnsiString TextBefore(const AnsiString& text, char ch) {
  int position = 1;
  return NextToken(text, AnsiString(ch), position);
}

AnsiString TextAfterLast(const AnsiString& text, char ch) {
  size_t at = text.str().rfind(ch);
  if (at == std::string::npos) return text;
  return AnsiString(text.str().substr(at + 1));
}

// ---- Dates ----

double DateFloor() {
  static const double floor = EncodeDate(1901, 1, 1);
  return floor;
}

AnsiString DateToText(const double& date, bool checkFloor) {
  if (date == 0 || (checkFloor && date < DateFloor())) return AnsiString();
  return FormatDateTime("dd/mm/yyyy", date);
}

AnsiString DateTimeToStamp(const double& date) {
  if (date == 0) return AnsiString();
  return FormatDateTime("yyyymmddhhnnss", date);
}

namespace {

// The C runtime's decimal reading: blanks, a sign, the leading digits; no
// digits give 0. Values beyond int are held at its limits, not wrapped.
int LeadingInt(const clsString& token) {
  const char* p = token.Length() ? token.c_str() : "";
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < 0x80000000LL) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  return static_cast<int>(v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFFLL - 1 ? -0x7FFFFFFFLL - 1 : v));
}

// A part of a date or time as the encoders take it; a value that does not
// fit raises the encoding error instead of wrapping into a valid one.
Word Part(int value, const char* error) {
  if (value < 0 || value > 0xFFFF) throw EConvertError(error);
  return static_cast<Word>(value);
}

}  // namespace

double TextToDateTime(const clsString& text) {
  clsString work = text.Replace(".", ":").Replace("-", "/");
  work.Trim(' ', /*alsoRight=*/true);
  if (work.Length() == 0) return 0;
  int pos = 0;
  int day = LeadingInt(work.GetToken('/', pos));
  int month = LeadingInt(work.GetToken('/', pos));
  int year = LeadingInt(work.GetToken(' ', pos));
  int hour = LeadingInt(work.GetToken(':', pos));
  int minute = LeadingInt(work.GetToken(':', pos));
  int second = LeadingInt(work.GetToken(':', pos));
  int ms = LeadingInt(work.GetToken(':', pos));
  if (year > 0 && year < 100) year += 2000;  // a missing year stays missing
  if (day == 0 || month == 0 || year == 0) return 0;
  const char* dateError = "Invalid argument to date encode";
  const char* timeError = "Invalid argument to time encode";
  return EncodeDate(Part(year, dateError), Part(month, dateError), Part(day, dateError)) +
         EncodeTime(Part(hour, timeError), Part(minute, timeError), Part(second, timeError),
                    Part(ms, timeError));
}

// ---- Settings ----

clsString ReadRegistryString(const char* key, const char* name, const char* defaultValue, win::HKEY root) {
  try {
    win::TRegistry registry(root);
    if (registry.OpenKey(key ? key : "", /*canCreate=*/false) && registry.ValueExists(name ? name : "")) {
      std::string value = registry.ReadString(name ? name : "");
      clsString result;
      result.SetBytes(value.data(), static_cast<int>(value.size()));
      return result;
    }
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
  }
  return clsString(defaultValue ? defaultValue : "");
}

void WriteRegistryString(const char* key, const char* name, const clsString& value, win::HKEY root) {
  win::TRegistry registry(root);
  if (!registry.OpenKey(key ? key : "", /*canCreate=*/true)) return;
  registry.WriteString(name ? name : "",
                       std::string_view(value.Length() ? value.c_str() : "", value.Length()));
  registry.CloseKey();
}

// ---- Version ----

AnsiString GetVersionValue(const char* name) {
  unsigned language = 0, codePage = 0;
  if (!win::VerQueryTranslation(language, codePage)) return "__uncknown__";
  char path[64];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\", language & 0xFFFF, codePage & 0xFFFF);
  std::string value;
  win::VerQueryString(std::string(path) + (name ? name : ""), value);
  return AnsiString(std::move(value));
}

AnsiString ShortVersionText(const AnsiString& version) {
  return TextBefore(version, '.') + "." + TextAfterLast(version, '.');
}

AnsiString GetVersionText(bool full) {
  AnsiString version = GetVersionValue("FileVersion");
  return full ? version : ShortVersionText(version);
}

// ---- The privacy notice ----

AnsiString PrivacyNoticeText() {
  return "Informativa privacy:\n"
         "\n"
         "Il software non trasmette alcuna informazione personale senza il consenso esplicito "
         "dell'utente.\n"
         "Gli archivi che il cliente invia per l'assistenza sono trattati nel rispetto della "
         "riservatezza del cliente e degli eventuali terzi interessati.\n"
         "Gli archivi sono inviati solo se e quando l'utente lo richiede esplicitamente.\n"
         "Prima dell'invio l'utente deve verificare che non contengano dati sensibili (stato di "
         "salute, orientamento politico e simili).\n"
         "Gli archivi sono cancellati senza preavviso al termine dell'assistenza per la quale sono "
         "stati inviati.\n"
         "\n"
         "Limitazione di responsabilit\xE0:\n"
         "\n"
         "L'autore e l'editore non garantiscono che il software soddisfi ogni esigenza dell'utente e "
         "non si assumono alcuna responsabilit\xE0 per danni diretti o indiretti derivanti "
         "dall'installazione, dall'uso improprio, da risultati errati causati da modifiche delle "
         "normative, da manipolazioni dell'utente o da qualsiasi altro errore o malfunzionamento "
         "della procedura o del sistema dell'utente; l'utente resta responsabile della scelta di "
         "usare il software e dei risultati ottenuti.\n"
         "\n"
         "Premere s\xEC o conferma per accettare.\n"
         "Premere no o annulla per rifiutare.\n";
}
