// TQarnPrinter: the style list and the text variables.
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>

#include "QarnBase/variant.h"
#include "framework/utilitiesgrafiche.h"
#include "print/qarn_printer.h"

namespace qarngrafica {

using namespace vcl;
using qarnbase::clsVariantString;

namespace {

// The value of a variable's text as the printer reads integers: an
// optional sign and the leading digits, 0 without any.
int LeadingInt(const clsString& text) {
  int value = 0;
  text.GetValue(value);
  return value;
}

// A style name as the list compares names: ASCII letters without case, up
// to the first NUL byte.
std::string StyleKey(const clsString& name) {
  // The length is passed so that bytes after a NUL are copied too, and the resize then cuts them
  // off: "Tit\0x" becomes "Tit". The string ends with its own NUL, so strlen stays inside it.
  std::string key(name.c_str(), static_cast<size_t>(name.Length()));
  key.resize(std::min(key.size(), std::strlen(key.c_str())));
  // Only A to Z are folded, byte by byte and without the locale, so accented letters keep their
  // case and differ.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

// ---- Styles ----

void TQarnPrinter::IndexStyles() const {
  // Fills the lookup table from lower-case name to list position. It is const because searches
  // call it, so the table is a cache and the list stays the authority.
  style_keys_.clear();
  for (int i = 0; i < styles_.Count(); ++i) {
    // Styles added without a name may have no key. The exact type test is what makes the cast
    // below valid; entries that fail it stay out of the table and are reached by index alone.
    const qarnbase::clsVariant* key = styles_.GetKey(i);
    // The first of equal names is the one a search finds.
    if (key && &typeid(*key) == &typeid(clsVariantString))
      style_keys_.emplace(StyleKey(static_cast<const clsVariantString*>(key)->Value()), i);
  }
  // The count is that of the whole list, not of the table, which may hold fewer entries. A later
  // difference from styles_.Count() tells a search that the table is out of date.
  style_keys_count_ = styles_.Count();
}

// Returns the position of the named style, or -1. The table proposes a position and the list's own
// key comparison confirms it, so a stale position is not returned.
int TQarnPrinter::FindStyleIndex(const clsString& name) const {
  const clsVariantString wanted(name);
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass indexes only when the counts differ. The second is reached when the proposed
    // entry did not match, which equal counts cannot reveal, so it indexes without asking.
    if (pass == 1 || style_keys_count_ != styles_.Count()) IndexStyles();
    auto found = style_keys_.find(StyleKey(name));
    if (found == style_keys_.end()) return -1;
    const auto* node = styles_.GetNode(found->second);
    // A list changed behind the table is indexed again, once.
    if (node && node->CompareKey(wanted) == 0) return found->second;
  }
  // Reached when even a fresh table disagrees with the list's comparison; the list's own search
  // then decides.
  return styles_.FindIndex(wanted);
}

// Hands the style to the list, in place of one with the same name or at the end, and returns its
// index. Callers release their unique_ptr into it and must not delete the style afterwards.
int TQarnPrinter::PutStyle(const clsString& name, TQarnStyle* style) {
  const int index = FindStyleIndex(name);
  if (index >= 0) {
    auto* node = styles_.GetNode(index);
    node->SetItem(style, styles_.OwnsItems());
    // The key takes the new spelling: "TITLE" put over "Title" is stored as "TITLE". The table
    // needs no change, since both fold to "title".
    node->SetKey(clsVariantString(name));
    return index;
  }
  // This must be read before Add changes the count. With three styles indexed, the new one gets
  // index 3 and the table is extended to a count of 4; a table already out of date is left so, for
  // the next search to rebuild.
  const bool current = style_keys_count_ == styles_.Count();
  const int added = styles_.Add(name, style);
  if (added >= 0 && current) {
    style_keys_.emplace(StyleKey(name), added);
    style_keys_count_ = styles_.Count();
  }
  return added;
}

int TQarnPrinter::CreateStyle(const clsString& name, const clsString& fontName, int fontSize, int frame,
                              TFontStyles fontStyles, TColor fontColor, int penWidthDmm, TColor penColor,
                              TColor brushColor, TBrushStyle brushStyle, int extraFrame) {
  auto style = std::make_unique<TQarnStyle>(clsString());
  // The frame flags serve twice: they add font styles to those asked for here, and they set the
  // border below.
  TFontStyles styles = fontStyles + FontStylesFromFlags(frame);
  style->Name = name;
  style->SetFont(fontName, fontSize, styles, fontColor);
  style->SetFrame(frame);
  style->SetExtraFrame(extraFrame);
  style->PenWidthDmm = penWidthDmm;
  style->SetPen(1, penColor, pmCopy, psSolid);
  style->SetBrush(brushColor, brushStyle);
  // A named style takes the place (and index) of one of the same name.
  if (name.Length() == 0) return styles_.Add(style.release());
  return PutStyle(name, style.release());
}

int TQarnPrinter::CreateStyle(const clsString& name, int frame, int extraFrame) {
  return CreateStyle(name, clsString("Verdana"), 10, frame, TFontStyles(), clBlack, 1, clBlack, clWhite,
                     bsSolid, extraFrame);
}

// Returns -1 for a null element or a style that comes out of the import without a name; in the
// second case the unique_ptr deletes it.
int TQarnPrinter::CreateStyle(clsXML* element) {
  if (!element) return -1;
  auto style = std::make_unique<TQarnStyle>(clsString());
  style->ImportXML(element);
  if (style->Name.Length() == 0) return -1;
  // The name is copied first. Passing style->Name beside style.release() would leave their order
  // open, and after the release the pointer is null.
  clsString name = style->Name;
  return PutStyle(name, style.release());
}

// An existing style is returned as it is, and the other arguments then have no effect.
// CreateStyle, by contrast, replaces it.
int TQarnPrinter::NeedStyle(const clsString& name, const clsString& fontName, int fontSize, int frame,
                            TFontStyles fontStyles, TColor fontColor, int penWidthDmm, TColor penColor,
                            TColor brushColor, TBrushStyle brushStyle, int extraFrame) {
  int index = GetStyle(name);
  if (index >= 0) return index;
  return CreateStyle(name, fontName, fontSize, frame, fontStyles, fontColor, penWidthDmm, penColor,
                     brushColor, brushStyle, extraFrame);
}

int TQarnPrinter::NeedStyle(const clsString& name, const int frame) {
  int index = GetStyle(name);
  return index >= 0 ? index : CreateStyle(name, frame, 0);
}

// The array must end with a null pointer; a null array does nothing. Names already present keep
// their styles.
void TQarnPrinter::NeedStyles(const char** names) {
  for (; names && *names; ++names) NeedStyle(clsString(*names), 1364);
}

// If the name exists, its style is returned without being compared with the model. If the model is
// missing, the new style keeps the plain settings it was created with.
int TQarnPrinter::NeedStyleSimilarTo(const clsString& name, const clsString& model) {
  int index = GetStyle(name);
  if (index >= 0) return index;
  index = CreateStyle(name, 0, 0);
  TQarnStyle* created = GetStyleP(index);
  TQarnStyle* original = GetStyleP(model);
  if (created && original) {
    created->Assign(*original);
    // Set again after Assign, so that the style does not end up under the model's name while the
    // list holds it under this one.
    created->Name = name;
  }
  return index;
}

int TQarnPrinter::GetStyle(const char* name) const { return GetStyle(clsString(name ? name : "")); }

int TQarnPrinter::GetStyle(const clsString& name) const { return FindStyleIndex(name); }

TQarnStyle* TQarnPrinter::GetStyleP(const int index) const { return styles_.GetItem(index); }

TQarnStyle* TQarnPrinter::GetStyleP(const clsString& name) const {
  const int index = FindStyleIndex(name);
  return index >= 0 ? styles_.GetItem(index) : nullptr;
}

int TQarnPrinter::RemoveStyle(const clsString& name) {
  const int index = FindStyleIndex(name);
  // An unknown name is no error: the list stays as it is and its present count is returned.
  if (index < 0) return styles_.Count();
  // The later styles move down: the table is made again at the next search.
  style_keys_count_ = -1;
  return styles_.RemoveAt(index, /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
}

void TQarnPrinter::ClearStyles() {
  styles_.Clear(true);
  style_keys_.clear();
  // No list has a count of -1, so the next search indexes again whatever has been added by then.
  style_keys_count_ = -1;
}

// Copies the default of the same name into the style itself, so its index and pointers to it stay
// valid. Null means there was no style or no default for it, and nothing was changed.
TQarnStyle* TQarnPrinter::SetDefault(TQarnStyle* style) {
  if (!style) return nullptr;
  TQarnStyle* model = default_styles_.Find(clsVariantString(style->Name));
  if (!model) return nullptr;
  style->Assign(*model);
  return style;
}

void TQarnPrinter::SetDefaultStyles() {
  for (int i = 0; i < styles_.Count(); ++i) SetDefault(styles_.GetItem(i));
}

// ---- Variables ----

void TQarnPrinter::ClearParameters() { variables_.Clear(true); }

bool TQarnPrinter::VarExists(const clsString& name) const {
  return variables_.FindIndex(clsVariantString(name)) >= 0;
}

bool TQarnPrinter::SetVarStr(const clsString& name, const clsString& value) {
  try {
    return variables_.AddValue(name, value, /*set=*/true) >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool TQarnPrinter::SetVarInt(const clsString& name, const int value) {
  clsString text;
  text.SetInt(value);
  return SetVarStr(name, text);
}

// True is returned whether or not the variable existed.
bool TQarnPrinter::RemoveVar(const clsString& name) {
  variables_.Remove(clsVariantString(name), /*shift=*/true, /*detach=*/false, /*fillFromEnd=*/false);
  return true;
}

// In stored text the byte A7 stands for a line break and | for a tab, so "a|b" is returned with a
// tab between the letters. The numeric getters read the stored text without this step.
clsString TQarnPrinter::GetVarStr(const clsString& name) const {
  if (!VarExists(name)) return clsString();
  clsString value = variables_.GetValue(name);
  return value.ReplaceChar('\xA7', '\n').ReplaceChar('|', '\t');
}

// The default covers a missing or empty variable. Text without leading digits gives 0 instead, and
// "12 mm" gives 12.
int TQarnPrinter::GetVarInt(const clsString& name, const int defaultValue) const {
  if (!VarExists(name)) return defaultValue;
  clsString value = variables_.GetValue(name);
  return value.Length() == 0 ? defaultValue : LeadingInt(value);
}

double TQarnPrinter::GetVarDouble(const clsString& name, const double defaultValue) const {
  if (!VarExists(name)) return defaultValue;
  // A decimal comma is accepted as well as a point: "3,5" is read as 3.5.
  return variables_.GetValue(name).ReplaceChar(',', '.').ToDouble(defaultValue, /*dotIsThousands=*/false);
}

bool TQarnPrinter::GetVarBool(const clsString& name, const bool defaultValue) const {
  if (!VarExists(name)) return defaultValue;
  clsString value = variables_.GetValue(name);
  // The cast keeps bytes above 7F from reaching tolower as negative values, for which it is
  // undefined. Empty text yields a NUL, which is neither of the two false marks.
  char first =
      value.Length() ? static_cast<char>(std::tolower(static_cast<unsigned char>(value.c_str()[0]))) : 0;
  return first != '0' && first != 'n';
}

qarnbase::clsCurrency TQarnPrinter::GetVarCurr(const clsString& name,
                                               const qarnbase::clsCurrency& defaultValue) const {
  if (!VarExists(name)) return defaultValue;
  try {
    double value = variables_.GetValue(name).ReplaceChar(',', '.').ToDouble(0.0, /*dotIsThousands=*/false);
    // To the nearest ten-thousandth, ties to even.
    double scaled = std::nearbyint(value * 10000.0);
    // Converting a double outside the int64_t range, or a NaN, is undefined, so the limit sits
    // just below 2^63, about 9.22e18. Within it, "12,34567" scales to 123456.7, rounds to 123457
    // and becomes 12.3457.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return defaultValue;
    return qarnbase::clsCurrency::FromMantissa(static_cast<int64_t>(scaled), 4);
  } catch (const abi::__forced_unwind&) {
    // Thread cancellation unwinds the stack with this exception, and a handler that swallowed it
    // would end the process.
    throw;
  } catch (const std::exception&) {
    return defaultValue;
  }
}

// The text holds left, top, width and height, the first two relative to the origin's corner. With
// the origin at 100,200, "10,20,30,40" gives left 110, top 220, right 140 and bottom 260.
TRect TQarnPrinter::GetVarRect(const clsString& name, const TRect& origin) const {
  if (!VarExists(name)) return TRect();
  clsString value = variables_.GetValue(name);
  int numbers[4] = {0, 0, 0, 0};
  int pos = 0;
  for (int& n : numbers) {
    // GetToken moves pos forward; once it is negative the text is used up and the remaining
    // numbers stay 0.
    if (pos < 0) break;
    n = LeadingInt(value.GetToken(',', pos, /*honourQuotes=*/true, /*skipEmpty=*/false, '\''));
  }
  TRect r;
  r.Left = origin.Left + numbers[0];
  r.Top = origin.Top + numbers[1];
  r.Right = r.Left + numbers[2];
  r.Bottom = r.Top + numbers[3];
  return r;
}

bool TQarnPrinter::NeedVar(const clsString& name, const char* value) {
  if (VarExists(name) && GetVarStr(name).Compare("???") != 0) return true;
  SetVarStr(name, clsString(value ? value : ""));
  return false;
}

int TQarnPrinter::NeedVarInt(const clsString& name, int value) {
  clsString text;
  text.SetInt(value);
  NeedVar(name, text.c_str());
  // The value is passed again as the default, so it is still returned if storing it failed.
  return GetVarInt(name, value);
}

bool TQarnPrinter::NeedVarBool(const clsString& name, bool value) {
  // EC is the accented i of the Italian yes. GetVarBool looks at the first letter, so S reads back
  // as true and N as false.
  NeedVar(name, value ? "S\xEC" : "No");
  return GetVarBool(name, value);
}

clsString TQarnPrinter::NeedVarStr(const clsString& name, const clsString& value) {
  NeedVar(name, value.c_str());
  // Read back through GetVarStr, so even a value just stored returns with its A7 and | characters
  // replaced.
  return GetVarStr(name);
}

}  // namespace qarngrafica
