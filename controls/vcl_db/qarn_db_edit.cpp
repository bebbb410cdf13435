// The formatted field box: binding, formatting numbers and dates while typing, formulas, writing the field.
#include "controls/vcl_db/qarn_db_edit.h"

#include <string>

#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/sheets.h"
#include "framework/utilitiescomuni.h"
#include "platform/vcl/property.h"
#include "platform/vcl/sysutils.h"

using namespace vcl;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Computes expression in an empty archive of its own, with no capabilities:
// empty when it fails.
std::string Evaluate(const std::string& expression) {
  orvante::clsArchivio archive;
  orvante::clsUser* user = archive.GetCurrentUser();
  if (!user) return std::string();
  orvante::clsUntrustedScope untrusted(*user);
  clsString result;
  if (user->Compute(clsString(expression.c_str()), result, /*substitute=*/false) != 0) return std::string();
  return std::string(result.c_str());
}

}  // namespace

QarnDbEdit::QarnDbEdit(TComponent* owner) : TCustomMemo(owner) {}

QarnDbEdit::~QarnDbEdit() {
  // The hidden edit outlives this part of the box (its owner frees it
  // later) and may still report a change while it lets go of its field.
  if (hidden_) hidden_->OnChange = nullptr;
}

void QarnDbEdit::SetFormatted(bool value) {
  if (value == formatted_) return;
  formatted_ = value;
  if (value) {
    SetWantReturns(false);
    SetWantTabs(false);
    SetWordWrap(false);
  }
}

void QarnDbEdit::SetDataSource(TDataSource* source) {
  SetProperty(data_source_, source, [this] { LinkDataSource(); });
}

void QarnDbEdit::SetDataField(const AnsiString& name) {
  SetProperty(data_field_, name, [this] { LinkDataSource(); });
}

TField* QarnDbEdit::Field() const { return hidden_ ? hidden_->Field() : nullptr; }

void QarnDbEdit::LinkDataSource() {
  if (!hidden_) {
    hidden_ = new TDBEdit(this);
    hidden_->SetVisible(false);
    hidden_->OnChange = [this](TObject*) { DataChange(); };
  }
  changing_ = loading_ = false;
  hidden_->SetDataSource(data_source_);
  hidden_->SetDataField(data_field_);
}

void QarnDbEdit::DataChange() {
  if (!hidden_ || changing_) return;
  loading_ = true;
  try {
    SetText(hidden_->Text());
    if (select_all_on_enter_) SelectAll();
  } catch (const std::exception&) {
    // The box keeps its text.
  }
  loading_ = false;
}

QarnDbEdit::Kind QarnDbEdit::FieldKind() const {
  TField* field = Field();
  if (!field) return kText;
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftFMTBcd: return kNumeric;
    case ftAutoInc: return kAutoInc;
    case ftDate:
    case ftDateTime: return kDate;
    default: return kText;
  }
}

void QarnDbEdit::Change() {
  if (changing_) return;
  changing_ = true;
  int caret = SelStart();
  AnsiString text = Text();
  AnsiString display, plain;
  try {
    Kind kind = FieldKind();
    if (formatted_ && Field()) {
      if (kind == kNumeric || kind == kAutoInc) {
        FormatNumeric(text, display, plain, caret);
        if (plain == "-") plain = "0";
        if (kind != kAutoInc && !text.IsEmpty() && text[1] != '=') SaveField(plain);
      } else if (kind == kDate) {
        try {
          FormatDate(text, display, plain, caret);
          SaveField(display);
        } catch (const std::exception&) {
          display = text;
        }
      } else {
        display = plain = text;
        SaveField(plain);
      }
    } else {
      display = plain = text;
      SaveField(plain);
    }
    if (Text() != display) {
      SetText(display);
      SetSelStart(caret);
    }
  } catch (...) {
    changing_ = false;
    throw;
  }
  changing_ = false;
  // Programs that watch the box hear of each change once, after formatting.
  TCustomMemo::Change();
}

void QarnDbEdit::FormatNumeric(const AnsiString& text, AnsiString& display, AnsiString& plain, int& caret) {
  if (text.IsEmpty()) {
    display = plain = AnsiString();
    return;
  }
  if (text[1] == '=') {
    display = plain = text;
    return;
  }
  try {
    int d = 0;
    plain = DeleteFormat(text, d, caret);
    if (d == 0) d = plain.Length();
    std::string s = plain.str();
    for (int p = d - 3; p > 0 && s[p - 1] != '-'; p -= 3) {
      s.insert(s.begin() + p, ThousandSeparator);
      if (p <= caret) ++caret;
    }
    display = AnsiString(s);
  } catch (const std::exception&) {
    // The text stays as far as it was formatted.
  }
}

AnsiString QarnDbEdit::DeleteFormat(const AnsiString& text, int& decimalPos, int& caret) {
  Kind kind = FieldKind();
  if (!formatted_ || !Field() || text.IsEmpty() || kind != kNumeric) return text;
  std::string s = text.str();
  try {
    if (s[0] == '=') {
      s = Evaluate(s.substr(1));
      for (char& c : s)
        if (c == '.') c = DecimalSeparator;
    }
    // Only the first line counts; a memo's line break is CR LF.
    s = s.substr(0, s.find_first_of("\r\n"));
    auto countBefore = [&](char c) {
      int n = 0;
      for (int i = 0; i < caret && i < static_cast<int>(s.size()); ++i) n += s[i] == c;
      return n;
    };
    caret -= countBefore(ThousandSeparator);
    caret -= countBefore(' ');
    std::erase_if(s, [](char c) { return c == ThousandSeparator || c == ' '; });
    size_t decimal = s.find(DecimalSeparator);
    decimalPos = decimal == std::string::npos ? static_cast<int>(s.size()) : static_cast<int>(decimal);
  } catch (const std::exception&) {
    // The text stays as far as it was reduced.
  }
  return AnsiString(s);
}

void QarnDbEdit::FormatDate(const AnsiString& text, AnsiString& display, AnsiString&, int& caret) {
  try {
    std::string s = text.str();
    for (int i = static_cast<int>(s.size()) - 1; i >= 0; --i) {
      char c = s[i];
      if (IsDigit(c) || c == DateSeparator || c == ' ' || c == TimeSeparator) continue;
      s.erase(i, 1);
      if (i < caret) --caret;
    }
    // Day and month take two digits each; the year four, and what follows
    // it (a time) is dropped.
    size_t first = s.find(DateSeparator);
    if ((first == std::string::npos ? s.size() : first) > 2) {
      s.insert(2, 1, DateSeparator);
      if (caret > 2) ++caret;
      first = 2;
    }
    if (first != std::string::npos) {
      size_t start = first + 1;
      size_t second = s.find(DateSeparator, start);
      if ((second == std::string::npos ? s.size() : second) - start > 2) {
        s.insert(start + 2, 1, DateSeparator);
        if (caret >= static_cast<int>(start + 2)) ++caret;
        second = start + 2;
      }
      if (second != std::string::npos) {
        size_t year = second + 1;
        size_t third = s.find(DateSeparator, year);
        if ((third == std::string::npos ? s.size() : third) - year > 4) s.resize(year + 4);
      }
    }
    // Only the first two separators stay.
    int seen = 0;
    for (int i = 0; i < static_cast<int>(s.size());) {
      if (s[i] == DateSeparator && ++seen > 2) {
        s.erase(i, 1);
        if (i < caret) --caret;
      } else {
        ++i;
      }
    }
    caret = std::min(caret, static_cast<int>(s.size()));
    if (caret < static_cast<int>(s.size()) && s[caret] == DateSeparator) ++caret;
    display = AnsiString(s);
  } catch (const std::exception&) {
    display = text;
  }
}

void QarnDbEdit::SaveField(const AnsiString& text) {
  TDataSet* dataSet = data_source_ ? data_source_->DataSet() : nullptr;
  TField* field = Field();
  if (!dataSet || !dataSet->Active() || loading_ || !field) return;
  try {
    if (dataSet->State() == dsBrowse) dataSet->Edit();
    if (FieldKind() == kDate) {
      double value = TextToDateTime(AnsiToClsString(text));
      if (text.Length() > 3 && value != 0)
        field->SetAsDateTime(value);
      else
        field->Clear();
    } else {
      field->SetText(text);
    }
  } catch (const std::exception&) {
    // A refused edit or a text the field cannot take: the field keeps its
    // value and the box its text.
  }
}

void QarnDbEdit::DoEnter() {
  TCustomMemo::DoEnter();
  if (select_all_on_enter_) SelectAll();
}

void QarnDbEdit::DoExit() {
  TCustomMemo::DoExit();
  try {
    int decimal = 0, caret = 0;
    AnsiString text = Text();
    SaveField(DeleteFormat(text, decimal, caret));
    // A formula whose value the field held already changes no field, so
    // no change shows its value: show it here.
    if (!text.IsEmpty() && text[1] == '=' && !changing_) DataChange();
  } catch (const std::exception&) {
    // Nothing is stored.
  }
}

void QarnDbEdit::KeyPress(char& key) {
  TCustomMemo::KeyPress(key);
  if (key == '\r' && !multi_line_) key = 0;
  if (key == '.' && point_to_comma_ && !Text().IsEmpty() && Text()[1] != '=') key = ',';
}
