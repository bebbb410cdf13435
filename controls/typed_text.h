// What a person types into a field edit or a grid cell, read once by the
// format settings (vcl::DateSeparator, ShortDateFormat, TimeSeparator,
// DecimalSeparator, ThousandSeparator) before it reaches the engine. The
// engine's own text readers skip what they do not understand (a decimal
// comma becomes a thousands separator, an impossible date the empty date),
// so a typed value goes to them only in a form that they read exactly.
// Pure functions; GUI thread (the settings are process-wide).
#pragma once

#include "QarnBase/string.h"

// The text to give the engine for typed in a field of type letter type
// (an array's lower-case letter stands for its element type): a date as
// "yyyy-mm-dd hh:mm:ss", a number with '.' and no thousands separators, a
// yes/no as "1" or "0"; a text, a formula or an unknown type as typed.
// Blanks around are dropped, and an empty text empties the field. A text
// that does not read whole as such a value throws vcl::EConvertError whose
// message says so, e.g. "'99/99/2020' is not a valid date."
qarnbase::clsString ReadTypedText(char type, const qarnbase::clsString& typed);
