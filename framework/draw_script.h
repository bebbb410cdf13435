// The drawing-script language: one comma-separated command a line (tokens
// read with the quote character '), numbers whole and decimal, lengths in
// dmm. This header is the reader alone, which knows nothing of canvases, so
// it can be checked on its own; DrawScript (utilitiesgrafiche.h) runs what
// it reads.
//
//   F,size,color,options,align,face...   font; options B U I S style,
//                                        W no syllable-free cut, C no first-
//                                        line-only, O first piece only
//   N,color,width,style,radius           pen (width in 1/100 mm)
//   T,x,y,w,h,text...                    text box
//   P                                    page break
//   I,x,y,w,h,file...                    picture
//   L,x1,y1,x2,y2                        line
//   B,x1,y1,x2,y2                        box with the current corner radius
//
// Any other command is ignored. Thread-safe: pure functions.
#pragma once

#include "QarnBase/string.h"

struct tagScriptCommand {
  enum Kind { kIgnored, kFont, kPen, kText, kPage, kPicture, kLine, kBox } kind = kIgnored;
  // F: size, color, align; N: color, width, radius; T, I, L, B: the four
  // coordinates.
  int n[4] = {0, 0, 0, 0};
  // F: the size token was empty (the size is then 10 points).
  bool defaultSize = false;
  // F: the options; N: the style.
  qarnbase::clsString word;
  // F: the face name; T: the text; I: the file name (the rest of the line).
  qarnbase::clsString rest;
};

// Largest magnitude of a number in a script; beyond it a line is refused,
// whatever the canvas.
constexpr int kScriptNumberLimit = 10000000;

// Reads one line. False with error set for a number that is not a whole
// decimal number or lies beyond kScriptNumberLimit.
bool ParseScriptLine(const qarnbase::clsString& line, tagScriptCommand& command, qarnbase::clsString& error);
