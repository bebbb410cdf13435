// The lexical rules of the archive's statements that both the archive and
// the formulas that build statements need: how a condition is cut into
// tokens, and how an outside value becomes one literal of it.
//
// Formulas come from archives and remote peers, so a value they splice into
// a statement is never spliced in unquoted: it goes in as one literal that
// cannot add to the condition.
#pragma once

#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"

namespace orvante {

// The size of the slices in which a long statement's text is read (cleaned,
// tokenized): the statement's budget is spent after each, as after a row,
// so that reading 32 MiB of text gives way to others (or stops) as its rows
// would.
constexpr int kStatementReadSlice = 1 << 20;

// Cuts a condition into tokens: each of the bytes " =#%<>!/:;^{}|" is a
// token of its own (the blank too), and a text quoted with ' or " (a quote
// doubled inside) is one token, quotes kept.
void TokenizeCondition(const qarnbase::clsString& condition,
                       qarnbase::clsPCollection<qarnbase::clsString>& tokens);
// The same tokens a part at a time (clsString::TokenizePart): those of the
// part from byte from that ends with the first token cut at or past byte
// until. Returns where the next part starts; -1 after the last.
int TokenizeConditionPart(const qarnbase::clsString& condition, int from, int until,
                          qarnbase::clsPCollection<qarnbase::clsString>& tokens);

// The text of a quoted token without its quotes, each doubled quote inside
// made single; a token left open at the end runs to its end.
qarnbase::clsString UnquoteToken(const qarnbase::clsString& token);

// The value as a quoted literal of the dialect ('it''s'), for operations
// that build statements from outside values.
qarnbase::clsString SqlQuote(const qarnbase::clsString& value);

// The value as one literal of a condition: a value that the condition's own
// tokenizer reads as one number or one whole quoted text goes in as that
// literal (a quoted text in the form SqlQuote gives); anything else is
// quoted with SqlQuote, so it can never add to the condition.
qarnbase::clsString SqlLiteral(const qarnbase::clsString& value);

}  // namespace orvante
