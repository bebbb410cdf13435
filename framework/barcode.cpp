// Code 39 bar codes drawn for the drawing utilities.
#include "framework/barcode.h"

#include <cstring>

#include "framework/utilitiescomuni.h"
#include "platform/win/window.h"

using vcl::AnsiString;
using vcl::MulDiv;

namespace {

// The standard's patterns are usually written with the first element as the
// most significant of nine bits; the table keeps element k in bit k.
constexpr uint16_t E(uint16_t firstHigh) {
  uint16_t v = 0;
  // Bit 8 - k moves to bit k: 0x034 has bits 5, 4 and 2 set, which land in 3, 4 and 6 and give
  // 0x058.
  for (int k = 0; k < 9; ++k)
    if (firstHigh & (1 << (8 - k))) v = static_cast<uint16_t>(v | (1 << k));
  return v;
}

// Index 0 is '*'; 1-10 '0'-'9'; 11-36 'A'-'Z'; 37-43 '-', '.', ' ', '$',
// '/', '+', '%'.
constexpr uint16_t kCode39[44] = {
    E(0x094),  // *
    E(0x034), E(0x121), E(0x061), E(0x160), E(0x031), E(0x130), E(0x070),
    E(0x025), E(0x124), E(0x064),  // 0-9
    E(0x109), E(0x049), E(0x148), E(0x019), E(0x118), E(0x058), E(0x00D),
    E(0x10C), E(0x04C), E(0x01C),  // A-J
    E(0x103), E(0x043), E(0x142), E(0x013), E(0x112), E(0x052), E(0x007),
    E(0x106), E(0x046), E(0x016),                                          // K-T
    E(0x181), E(0x0C1), E(0x1C0), E(0x091), E(0x190), E(0x0D0),            // U-Z
    E(0x085), E(0x184), E(0x0C4), E(0x0A8), E(0x0A2), E(0x08A), E(0x02A),  // - . blank $ / + %
};
static_assert(E(0x034) == 0x058, "'0' is narrow bar, narrow space, narrow bar, wide space, wide bar, ...");

constexpr tagBarCodeTable kCode39Table = {44, kCode39, vcl::RGB(0, 0, 0), vcl::RGB(255, 255, 255)};

// The order has to match entries 37 to 43 of kCode39, since both ValueOf and Draw compute with
// positions in this string: '$' is at 3, so its value is 39 and its table index 40.
constexpr char kSymbols[] = "-. $/+%";

}  // namespace

clsBarCodeEAN39::clsBarCodeEAN39() : clsBarCode(&kCode39Table) {}

int clsBarCodeEAN39::ValueOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  // strchr also finds the terminating zero, which would otherwise give a zero character the value
  // 43.
  if (c == 0) return -1;
  const char* at = std::strchr(kSymbols, c);
  return at ? static_cast<int>(at - kSymbols) + 36 : -1;
}

qarnbase::clsString clsBarCodeEAN39::GetCode() {
  qarnbase::clsString code;
  code.Append('\xFF');
  for (int i = 0; i < Text.Length(); ++i) {
    int v = ValueOf(Text.c_str()[i]);
    // The shift by one keeps index 0 for the start/stop character: "A1" becomes 0xFF, 11, 2, 0xFF.
    if (v >= 0) code.Append(static_cast<char>(v + 1));
  }
  code.Append('\xFF');
  return code;
}

void clsBarCodeEAN39::Draw(vcl::TCanvas* canvas, const vcl::TRect& rect, bool pixelUnits, int marginY,
                           int marginX, int charFontSize, int captionFontSize) {
  // The factors stay 1 for pixels; for mm, 96 dpi gives 9600 / 2540 = 3.78, rounded to 4 pixels
  // per mm.
  int sx = 1, sy = 1;
  if (!pixelUnits) {
    // Whole device pixels per mm.
    sx = MulDiv(canvas->DpiX(), 100, 2540);
    sy = MulDiv(canvas->DpiY(), 100, 2540);
  }
  const int x0 = sx * (rect.Left + marginX);
  const int y0 = sy * (rect.Top + marginY);
  const int w = sx * (rect.Width() - 2 * marginX);
  const int h = sy * (rect.Height() - 2 * marginY);
  const qarnbase::clsString code = GetCode();
  // At least 2 even for an empty Text, because GetCode adds both end marks; the division below
  // therefore never meets a zero count.
  const int n = code.Length();
  // A character is three wide and seven narrow elements: 15.1 narrow units.
  const int narrow = MulDiv(w, 10, 151 * n);
  // A wide element is 2.7 narrow ones. With w = 604 and n = 4, narrow is 10 and wide 27, so a
  // character takes 3 * 27 + 7 * 10 = 151 pixels and four of them fill the width.
  const int wide = MulDiv(narrow, 27, 10);

  vcl::TFont* font = canvas->Font();
  font->SetSize(captionFontSize);
  // The caption is measured first so that the font is left at charFontSize, which the TextOut
  // calls in the loop rely on.
  const int hCap = canvas->TextHeight("X");
  font->SetSize(charFontSize);
  const int hChar = canvas->TextHeight("X");
  // The height is shared by three strips, from the top: bars, characters, caption.
  const int barHeight = h - hChar - hCap;

  vcl::TBrush* brush = canvas->Brush();
  const tagBarCodeTable* table = Table();
  int x = x0;
  for (int i = 0; i < n; ++i) {
    const unsigned char byte = static_cast<unsigned char>(code.c_str()[i]);
    // The end mark 0xFF stands for '*', whose pattern is at index 0.
    const int index = byte == 0xFF ? 0 : byte;
    const uint16_t pattern = index < table->count ? table->patterns[index] : 0;
    int middle = x;
    // The pattern has nine elements; the tenth finds bit 9 clear and is odd, so it comes out as
    // the narrow space that separates two characters.
    for (int e = 0; e < 10; ++e) {
      const int width = (pattern >> e) & 1 ? wide : narrow;
      // Element 4 is the middle one of the nine, and the printed character starts at its left
      // edge.
      if (e == 4) middle = x;
      brush->SetColor(e % 2 == 0 ? table->bar : table->space);
      brush->SetStyle(vcl::bsSolid);
      canvas->FillRect(vcl::TRect(x, y0, x + width, y0 + barHeight));
      x += width;
    }
    // The first and last characters are the start/stop marks, which get no text below them.
    if (i > 0 && i < n - 1) {
      brush->SetColor(vcl::clWhite);
      brush->SetStyle(vcl::bsSolid);
      // The character printed under its symbol: the text's i-th accepted one.
      canvas->TextOut(middle, y0 + barHeight,
                      AnsiString(static_cast<char>(index <= 10   ? '0' + index - 1
                                                   : index <= 36 ? 'A' + index - 11
                                                                 : kSymbols[index - 37])));
    }
  }
  // Back to the size hCap was measured with, and before TextWidth measures the last line for its
  // right alignment.
  font->SetSize(captionFontSize);
  AnsiString caption = ClsStringToAnsi(Caption);
  AnsiString first = TextBefore(caption, '\n');
  AnsiString last = TextAfterLast(caption, '\n');
  canvas->TextOut(x0, y0 + h - hCap, first);
  canvas->TextOut(x0 + w - canvas->TextWidth(last), y0 + h - hCap, last);
}
