// Bar codes for the drawing utilities: the abstract clsBarCode and its one
// kind, clsBarCodeEAN39, which draws Code 39 (43 data characters and the
// start/stop character '*'; nine elements per character, three of them wide;
// no check character).
//
// A bar code draws on a canvas it does not own. GUI thread only.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"
#include "platform/vcl/graphics.h"

// A symbology's constant table: one 9-bit element pattern per symbol
// character (bit k set = element k is wide; elements alternate bar, space,
// bar, ... starting with a bar), then the bar and space colours.
struct tagBarCodeTable {
  int count;
  const uint16_t* patterns;
  vcl::TColor bar;
  vcl::TColor space;
};

class clsBarCode {
 public:
  explicit clsBarCode(const tagBarCodeTable* table) : table_(table) {}
  virtual ~clsBarCode() = default;
  clsBarCode(const clsBarCode&) = delete;
  clsBarCode& operator=(const clsBarCode&) = delete;

  // Draws the symbol into rect less the margins: bars over the full width,
  // each data character written under its symbol character in a font of
  // charFontSize points, and the caption's first line at the left and last
  // line at the right in captionFontSize points. Without pixelUnits, rect
  // and margins are in mm. The canvas font keeps captionFontSize afterwards.
  virtual void Draw(vcl::TCanvas* canvas, const vcl::TRect& rect, bool pixelUnits, int marginY, int marginX,
                    int charFontSize, int captionFontSize) = 0;
  // One byte per symbol character (see the derived class).
  virtual qarnbase::clsString GetCode() = 0;

  const tagBarCodeTable* Table() const { return table_; }

  // The data to encode; also printed under the symbol.
  qarnbase::clsString Text;
  // Printed under the symbol: first line at the left, last at the right.
  qarnbase::clsString Caption;

 private:
  const tagBarCodeTable* table_;
};

class clsBarCodeEAN39 : public clsBarCode {
 public:
  clsBarCodeEAN39();
  ~clsBarCodeEAN39() override = default;

  void Draw(vcl::TCanvas* canvas, const vcl::TRect& rect, bool pixelUnits, int marginY, int marginX,
            int charFontSize, int captionFontSize) override;
  // 0xFF, then the Code 39 value + 1 of each character of Text ("0"-"9" are
  // 0-9, "A"-"Z" 10-35, then "-", ".", blank, "$", "/", "+", "%"), then 0xFF.
  // A lower-case letter counts as its capital; any other character that Code
  // 39 cannot hold is left out, so the symbol never encodes something else.
  qarnbase::clsString GetCode() override;

  // The Code 39 value of a character, -1 when it has none.
  static int ValueOf(char c);
};
