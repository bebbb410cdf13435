// The one reading of a text as the value of a field of a given type letter,
// for every place that stores a text someone gave (statements, field edits,
// grid cells): the text becomes the form the field's own reader takes
// exactly, or the reason it cannot be stored. The field's own readers skip
// what they do not understand ("abc" becomes 0, a decimal comma a thousands
// separator, a fraction in an unsigned field garbage), so nothing reaches
// them that they would turn into another value than the one given. The way
// back, a value to its text, is convert::TextOf.
#pragma once

#include <string>

#include "QarnBase/string.h"

namespace orvante {

struct clsFieldText {
  // What to give the field: it reads this as the value the text names.
  qarnbase::clsString text;
  // Why the text cannot be stored, e.g. "'2.5' is not a whole number":
  // the text quoted, then fault; empty when it can.
  std::string why;
  // The reason alone, e.g. "lies outside the range of its field (from
  // -32768 to 32767)", for those who name the text their own way.
  std::string fault;
};

// Reads given for a field of type letter type (upper case: 'L', 'I', 'U',
// 'S', 'F', 'C', 'D', 'B', 'H', 'T', '='; any other takes any text). A
// lower-case letter, an array, reads given as one element of its type.
// Blanks around a number, a date or a yes/no go, and the empty text
// empties such a field; a text or a character keeps its blanks.
// A date is read in its own text form ("dd/mm/yyyy hh:mm:ss.mmm", the
// time or its milliseconds left out where zero, a year below 100 included)
// exactly, any other text as clsDateTime::Parse reads it; the field is
// given its ISO form, which keeps every part.
// Numbers are a sign ('+' only in a whole field), digits, '.' and digits,
// and an exponent ("2.5e-3", "1e3"). A ',' is never a decimal separator
// here: those who type one read it first by their own settings. A text
// holding a NUL is refused for every field, since every way a text reaches
// a field would cut it there; so is a number outside its field's range
// (infinity and NaN included; the reason names the range), a time with
// more decimals of a second than milliseconds, and a text of more than one
// character for a character field.
// literal: the text is a value someone wrote. A whole field refuses a
// fraction, any number field one it cannot give back as given (more digits
// than a float, a double's text form or an amount's two decimals keep),
// a yes/no field a text that is neither ("1", "0", "true", "false", "yes",
// "no", "si", "s\xEC", "vero", "falso"). Not literal: a formula's result,
// which a whole field takes as its whole part, a float, a double or an
// amount as the nearest value it holds, and a yes/no field as yes for a
// number other than 0.
clsFieldText ReadFieldText(char type, const qarnbase::clsString& given, bool literal);

// Reads token, a field's value as a row's text line holds it, for a field
// of type letter type, literally: a text field's token (quoted, with its
// line breaks as lineBreak) is the field's own and passes as it is, an
// array's is its elements cut at lineBreak's first character as the array
// reads them, each read as its element type, and any other the value.
clsFieldText ReadFieldLine(char type, const qarnbase::clsString& token, const qarnbase::clsString& lineBreak);

}  // namespace orvante
