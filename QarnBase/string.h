// clsString: the library's own byte string.
//
// A small value type holding a byte count of its own, so it may contain NUL
// bytes (compressed blocks, scrambled fields and packet payloads travel in it).
// The text is single bytes in Windows-1252; letter case and letter classes are
// ASCII only. After every public operation the byte at index Length() is NUL.
//
// Not thread-safe: callers that share a string lock it themselves.
//
// The class is declared here whole; its members are defined by topic in
// string.cpp, string_search.cpp, string_convert.cpp and the files named in the
// section headings below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "QarnBase/check.h"

namespace qarnbase {

template <class T>
class clsPCollection;

// What clsString::Match tests. The flags combine with |. Except for scExact,
// every test compares letters without regard to case.
enum tagStringCompare : uint16_t {
  scNone = 0x0000,
  scCompare = 0x0001,               // three-way result: negative, 0, positive
  scEqual = 0x0002,                 // equality, 1 or 0
  scContains = 0x0010,              // the subject contains the other
  scStartsWith = 0x0020,            // the subject starts with the other
  scEndsWith = 0x0040,              // the subject ends with the other
  scLike = 0x0080,                  // the other is a pattern with '%' wild cards
  scIgnoreTrailingBlanks = 0x0100,  // drop trailing blanks of both first
  scExact = 0x0200,                 // byte-exact, case-sensitive equality
  scContainedIn = 0x0400,           // the other contains the subject
};

constexpr tagStringCompare operator|(tagStringCompare a, tagStringCompare b) {
  return static_cast<tagStringCompare>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
constexpr tagStringCompare operator&(tagStringCompare a, tagStringCompare b) {
  return static_cast<tagStringCompare>(static_cast<uint16_t>(a) & static_cast<uint16_t>(b));
}
constexpr tagStringCompare operator~(tagStringCompare a) {
  return static_cast<tagStringCompare>(static_cast<uint16_t>(~static_cast<uint16_t>(a)));
}

// Memory a string's text can be placed in instead of the heap (a table's
// arena, where a million short texts would otherwise cost a million heap
// blocks and a page fault for every few dozen). The store outlives every
// string that borrows from it and takes nothing back one by one: a string
// that outgrows a borrowed buffer moves its text to the heap.
class clsStringStore {
 public:
  // A buffer of at least bytes bytes, or null for a text the store does not
  // hold (the string then takes the heap); throws std::bad_alloc when there
  // is no memory.
  virtual char* TakeText(size_t bytes) = 0;

 protected:
  ~clsStringStore() = default;
};

class clsString {
 public:
  // ===== Storage and editing (string.cpp) =====
  //
  // Capacity is exact and observable: it is always the amount last asked of
  // Reserve (see there). Positions run from 0; out-of-range positions and
  // counts are clipped or ignored, never read or written outside the text.

  // No buffer, length 0, capacity 0.
  clsString() noexcept : data_(nullptr), length_(0), capacity_(0), allocated_(0), borrowed_(false) {}
  // Copies the other's bytes (Assign(other.Length(), other.Data())).
  clsString(const clsString& other);
  // Takes the other's buffer (copies its bytes when the buffer is borrowed
  // from a store); the other is left without buffer.
  clsString(clsString&& other) noexcept;
  // Assign(-1, text): the bytes up to the first NUL; null gives an empty string.
  clsString(const char* text);
  // n copies of c; empty when n <= 0.
  clsString(char c, int n);
  // A copy of the string at a position of the array; empty when the position
  // is outside the array or the slot is empty.
  clsString(const clsPCollection<clsString>& items, int index);
  // Frees the buffer.
  virtual ~clsString();

  clsString& operator=(const clsString& other);
  clsString& operator=(clsString&& other) noexcept;
  clsString& operator=(const char* text);
  // A one-byte string; the byte 0 gives an empty string.
  clsString& operator=(char c);
  // The decimal text of the value.
  clsString& operator=(int value);

  // Replaces the content with n bytes of text (n < 0: up to the first NUL).
  // Empties first (the buffer is kept), then Reserve(n + 2, keep). A null text
  // or n = 0 leaves the string empty. Clean-up flags (0 = copy as is):
  //   1 line breaks outside single quotes become one blank;
  //   2 blanks at both ends are trimmed;
  //   4 blanks outside single quotes are kept only between two alphanumerics
  //     (with 1, a line break after a blank is dropped).
  // 7 normalises SQL and expression text.
  clsString& Assign(int n, const char* text, int flags = 0) {
    // The common case inline: plain bytes from outside this buffer into a
    // buffer that already holds them (where Reserve(n + 2) keeps the buffer).
    if (flags == 0 && n > 0 && n < capacity_ - 2 && text && !InBuffer(text)) {
      std::memcpy(data_, text, static_cast<size_t>(n));
      length_ = n;
      data_[n] = 0;
      CheckInvariants();
      return *this;
    }
    return AssignSlow(n, text, flags);
  }
  clsString& Assign(const clsString& other, int flags = 0);
  // Reserve(n, keep), copies n bytes (n < 0 counts as 0), length n.
  void SetBytes(const void* bytes, int n);
  // A copy; empty when this has no buffer.
  clsString Copy() const;
  // The growth rule. When n < Capacity() the buffer stays; otherwise (a
  // request equal to the capacity included) the buffer is replaced and the
  // capacity becomes exactly n. With zero, bytes from the old capacity up to
  // n - 1 are zeroed. With keep the text stays; without keep the string is
  // emptied (length 0) in every case. Returns whether a buffer exists. A failed
  // allocation leaves the string empty with capacity 0 and returns false.
  bool Reserve(int n, bool keep = false, bool zero = false);
  // Length n and a NUL at n; Reserve(n, keep) first when n exceeds the
  // capacity. Bytes between the old and the new length are not set. n < 0
  // counts as 0.
  void SetLength(int n, bool keep = true);
  // Empties the string. release frees the buffer (capacity 0); otherwise wipe
  // overwrites the whole buffer with zeros. Without release the buffer is kept.
  virtual void Clear(bool release = false, bool wipe = false);
  // Replaces the content with the whole file; returns the new length (0 when
  // the path is empty or the file cannot be read, leaving the string empty
  // without buffer).
  virtual int LoadFromFile(const clsString& path);
  // Writes the bytes: overwrite creates or truncates, otherwise appends. True
  // when all bytes were written; an empty text still opens (and with overwrite
  // truncates) the file and returns false.
  virtual bool SaveToFile(const clsString& path, bool overwrite = true);

  // The shared empty string: one instance, never changed.
  static const clsString& Empty();

  // Appends n bytes. On an empty string this is Assign(n, bytes) (so n < 0
  // means up to the first NUL); on a non-empty one a negative n or null bytes
  // append nothing. Reserve(length + n, keep) decides the capacity. The bytes
  // may lie inside this string.
  clsString& Append(const char* bytes, int n);
  clsString& Append(const clsString& other);
  // Appends one byte (the byte 0 too).
  clsString& Append(char c);
  // Appends the separator first when this, the separator and the other are all
  // non-empty; then the other.
  clsString& AppendSeparated(const clsString& other, const char* separator);
  // Appends one byte while building a long text: grows in steps of 16
  // (Reserve(capacity + 16, keep) once capacity - 4 falls below the length).
  void Push(char c);
  clsString operator+(const char* text) const;
  clsString operator+(const clsString& other) const;
  // This followed by the decimal text of the value.
  clsString operator+(int value) const;
  // text + suffix when the text is not empty and the suffix not null; else empty.
  static clsString SuffixNonEmpty(const clsString& text, const char* suffix);
  // prefix + text when both are non-empty; else empty.
  static clsString PrefixNonEmpty(const char* prefix, const clsString& text);

  // Inserts the other's bytes before pos; nothing when pos is outside
  // 0..Length(), the other is empty or is this very string.
  clsString& Insert(int pos, const clsString& other);
  // Inserts one byte before pos (0..Length()); returns c.
  char Insert(int pos, char c);
  // Removes count bytes from pos, cutting at pos when that reaches the end.
  clsString& Delete(int pos, int count);
  // Takes the byte at from out and puts it back at index to.
  clsString& MoveChar(int from, int to);
  // Writes a NUL at 0 <= index < Capacity(); the length is not changed.
  clsString& SetNullAt(int index);
  // Copies n bytes over the text at pos; false (nothing copied) when they do
  // not fit inside the current length.
  bool WriteAt(int pos, int n, const void* bytes);
  // Keeps the first n bytes (n < 0 counts as 0).
  clsString& Truncate(int n);
  // Removes the last n bytes.
  clsString& CutRight(int n);
  // Removes the first n bytes; n >= length empties (buffer kept); a negative
  // n empties and frees the buffer.
  clsString& CutLeft(int n);
  // Makes the length exactly n: filled with c on the right, or cut to n.
  clsString& PadRight(char c, int n);
  // Makes the length exactly n: filled with c on the left, or the last n kept.
  clsString& PadLeft(char c, int n);
  // Reverses the order of n-byte blocks (n = 1 reverses the text); nothing
  // when n <= 0 or the length is below 2n.
  clsString& ReverseBlocks(int n);

  // The first n bytes (clipped); a negative n gives the text up to its first NUL.
  clsString Left(int n) const;
  // The last n bytes up to the first NUL; EMPTY when n exceeds the length or
  // is negative.
  clsString Right(int n) const;
  // From pos to the end; empty when pos is outside the text.
  clsString Mid(int pos) const;
  // count bytes from pos (clipped; count < 0 means to the end).
  clsString Mid(int pos, int count) const;
  // From pos up to the first NUL; empty when pos is outside the text.
  clsString Substr(int pos) const;
  // The first byte; 0 for an empty text.
  char FirstChar() const;
  // The last byte as an unsigned value; 0 for an empty text.
  int LastChar() const;
  // Fills a fixed field of size bytes: min(length + terminate, size) bytes of
  // the text, zeros after. With terminate a NUL is also written at out[size],
  // so out must hold size + 1 bytes.
  void ToBuffer(char* out, int size, bool terminate) const;
  // Copies the bytes from pos through the terminating NUL; just a NUL when pos
  // is outside 0..Length().
  void ToBuffer(int pos, char* out) const;

  // Removes the leading run of c unless rightOnly, and the trailing run when
  // alsoRight or rightOnly.
  clsString& Trim(char c = ' ', bool alsoRight = true, bool rightOnly = false);
  clsString& TrimRight(char c = ' ');
  // Removes every c.
  clsString& RemoveChar(char c);
  // Replaces every byte not in set (up to set's first NUL) with replacement,
  // or removes it when replacement is 0.
  clsString& KeepChars(const clsString& set, char replacement = 0);
  // Same for bytes other than ASCII letters, digits and extra (when not 0).
  clsString& KeepAlnum(char replacement = 0, char extra = 0);
  // A copy with every from turned into to (with bothCases, from's other
  // letter case as well).
  clsString ReplaceChar(char from, char to, bool bothCases = false) const;
  // Copies in upper / lower case, up to the first NUL.
  clsString Upper() const;
  clsString Lower() const;
  // Lower case, then the first byte of every alphanumeric run upper case.
  clsString Capitalize() const;
  // The first byte upper case, the rest unchanged.
  clsString UpperFirst() const;
  // True when there is no buffer or every byte up to the first NUL is ' '.
  bool IsBlank() const;

  // A copy enclosed in q with every q inside doubled; q = 0: unchanged copy.
  clsString Quote(char q = '\'') const;
  // In place, up to the first NUL: doubled quotes become one; with strip the
  // enclosing quotes go. q = 0 treats both ' and " as quotes (with strip, only
  // the one that opened the text counts afterwards).
  clsString& Unquote(bool strip = true, char q = 0);

  // Three-way comparisons, letters folded to upper case, bytes unsigned.
  // Any negative / 0 / any positive.
  int Compare(const char* text) const;
  // This text from pos (up to its first NUL) against text; 1 when pos < 0.
  int Compare(int pos, const char* text) const;
  int Compare(const clsString& other) const;
  // When the common part is equal, a prefix sorts first.
  int Compare(int pos, const clsString& other) const;
  // The test chosen by flags (see tagStringCompare) against the first n bytes
  // of text (n < 0: up to its first NUL). A string without buffer and a null
  // text are "absent", unlike an empty one. Tests give 1 or 0; scCompare gives
  // a three-way result.
  int Match(const char* text, tagStringCompare flags, int n = -1) const;
  int Match(const clsString& other, tagStringCompare flags) const;
  bool Contains(const clsString& other) const;
  bool StartsWith(const clsString& other) const;
  bool EndsWith(const clsString& other) const;

  // ===== Search, tokens and paths (string_search.cpp) =====
  //
  // Positions are byte indexes from 0. A position passed by reference is the
  // reading cursor of a token loop: -1 in it means nothing more is to be read,
  // so `while (pos >= 0) token = s.GetToken(',', pos);` visits every token.
  // Letters compare without regard to case (ASCII upper-case folding).

  // Index of the first c at or after pos, scanning up to the first NUL; -1
  // when none, without buffer, or when pos is outside 0..Length()-1.
  int Find(char c, int pos = 0) const;
  // Index of the first occurrence of what at or after pos that does not start
  // inside a quoted stretch; -1 when none or pos < 0. A stretch runs from
  // quote1 or quote2 to the next byte equal to the one that opened it; the
  // closing byte is outside again and can begin a match. A quote byte 0 means
  // none. An empty what is found at pos when pos lies inside the text.
  int FindUnquoted(const clsString& what, int pos = 0, char quote1 = '\'', char quote2 = '"') const;
  // Counts c outside stretches between quote bytes (each quote byte switches
  // the state; quote 0 means none): mode 0 every c, mode 1 the leading run,
  // mode 2 the trailing run; any other mode gives 0.
  int CountChar(char c, int mode = 0, char quote = '\'') const;

  // The next token from pos up to the separator (or the first NUL or the end),
  // quote bytes kept. pos moves past the separator and becomes -1 once it
  // reaches the end, so a trailing separator gives no final empty token; a
  // separator right at pos gives an empty token (passed over with skipEmpty).
  // With honourQuotes a separator inside a quoted stretch does not end the
  // token; the quote tracked is '"' when the token begins with one, else
  // quote. A negative pos gives an empty token and stays as it is.
  clsString GetToken(char separator, int& pos, bool honourQuotes = false, bool skipEmpty = false,
                     char quote = '\'') const;
  // Reads n + 1 tokens (no quotes, empty ones kept); returns the last one.
  clsString NthToken(char separator, int& pos, int n) const;
  // The text after the next open at or after pos, up to the next close (or
  // the end); pos moves past close. No open: empty and pos -1.
  clsString Between(char open, char close, int& pos) const;
  // Between(c, c, pos): the text between two equal bytes.
  clsString Between(char c, int& pos) const;
  // The text before the first c; the whole text when c does not occur.
  clsString BeforeFirst(char c) const;
  // The text after the first c (up to the first NUL); when c does not occur,
  // empty with emptyIfAbsent, else the whole text.
  clsString AfterFirst(char c, bool emptyIfAbsent = false) const;
  // The text before the last c; when c does not occur, empty with
  // emptyIfAbsent, else the whole text. The search runs from the end and
  // stops early at a NUL inside the text (as do AfterLast and the in-place
  // forms).
  clsString BeforeLast(char c, bool emptyIfAbsent = false) const;
  // The text after the last c; the whole text when c does not occur; empty
  // when c is the last byte.
  clsString AfterLast(char c) const;
  // Removes everything up to and including the first c (unchanged when c
  // does not occur); returns the new length.
  int CutThroughFirst(char c);
  // In-place AfterLast; when c is the last byte the string becomes empty and
  // its buffer is freed.
  clsString& KeepAfterLast(char c);
  // In-place BeforeLast; with emptyIfAbsent an absent c empties the string
  // and frees its buffer.
  clsString& CutAtLast(char c, bool emptyIfAbsent = false);

  // Splits the text into tokens; tokens is emptied first and receives new
  // strings (pass an owning array). Returns the number of tokens.
  // - Text between separators is trimmed of blanks and added when it was not
  //   empty; every separator is then a one-byte token of its own; the end of
  //   the text counts as a separator whose token is empty, so the list ends
  //   with one empty token.
  // - quote1 / quote2 (0 = none) open stretches in which separators do not
  //   cut; the escape byte (0 = none) and a doubled quote take the next byte
  //   literally. With keepQuoted the closing quote ends a token that runs from
  //   the pending text through the closing quote; otherwise the stretch stays
  //   in the pending text. A stretch still open at the end adds nothing more.
  // - openText / closeText (empty = none): the text from after openText to the
  //   next closeText is one untrimmed token; pending text before openText is
  //   dropped.
  int Tokenize(const char* separators, clsPCollection<clsString>& tokens, bool keepQuoted = false,
               char quote1 = '\'', char quote2 = '"', char escape = 0,
               const clsString& openText = clsString(), const clsString& closeText = clsString()) const;
  // Tokenize over the text from byte from, one part of it at a time: stops
  // once it has added the token of the first separator cut at or past byte
  // until, and returns where the next part starts; -1 once the end of the
  // text was reached (its empty token added). The tokens of the parts, read
  // one after another, are Tokenize's: a long text is cut in parts, each
  // taking time and memory in proportion to its own length. tokens is
  // emptied first.
  int TokenizePart(int from, int until, const char* separators, clsPCollection<clsString>& tokens,
                   bool keepQuoted, char quote1, char quote2, char escape) const;

  // A copy with the replacements of ReplaceInPlace made.
  clsString Replace(const clsString& what, const clsString& with, bool firstOnly = false,
                    bool matchCase = false, bool wordStart = false) const;
  // Replaces the non-overlapping occurrences of what (case-insensitive unless
  // matchCase; with wordStart only where the byte before is not alphanumeric;
  // with firstOnly only the first). Nothing when this or what is empty. The
  // text is rebuilt in its own buffer when it does not grow; otherwise one new
  // buffer of capacity new length + 2 is made. Returns this.
  clsString& ReplaceInPlace(const clsString& what, const clsString& with, bool firstOnly = false,
                            bool matchCase = false, bool wordStart = false);
  // A copy in which each run of blanks, CR and LF outside ' or " quotes is
  // one blank and trailing blanks are gone; with afterPunctuation the blanks
  // after a punctuation byte other than '*' go as well. The result ends at the
  // first NUL.
  clsString CompactBlanks(bool afterPunctuation = false) const;

  // File paths. Folders are joined with '\'; the translation to the operating
  // system's form happens only where a path reaches the file system.
  //
  // Cuts the text at its last '.' (anywhere in it), then appends ext, with a
  // '.' first unless ext begins with one. An empty ext only cuts. Returns this.
  clsString& SetExtension(const clsString& ext);
  // The text after the last '.'; the whole text when there is none.
  clsString GetExtension() const;
  // this = folder + "\" + this: one trailing '\' or '/' of the folder and one
  // leading of this go, and every '/' becomes '\'. Then (also for an empty
  // folder) one trailing '\' or '/' of the result is removed. Returns this.
  clsString& PrependPath(const clsString& folder);
  // this = this + "\" + name, by the rules of PrependPath. Returns this.
  clsString& AppendPath(const clsString& name);
  // folder + "\" + name, by the rules of PrependPath.
  static clsString CombinePath(const clsString& folder, const clsString& name);
  // Copies with every '/' turned into '\', or every '\' into '/'.
  clsString ToBackslash() const;
  clsString ToSlash() const;
  // The text before the last separator ('\' or '/'; the other of the two is
  // first turned into it); empty when there is none.
  clsString ExtractFilePath(char separator = '\\') const;
  // The name after the last '/', '\' or ':'; without keepExtension it ends
  // before its last '.'; with keepFolder the folder is put back in front
  // (joined with '\').
  clsString ExtractFileName(bool keepExtension = true, bool keepFolder = false) const;

  // Appends to starts the start of every syllable of the word and, last, its
  // length; appends nothing when the word has one syllable. Every run of
  // non-alphanumeric bytes gives each of its bytes a position. Returns the
  // number of positions in starts.
  int SplitSyllables(clsPCollection<int>& starts) const;

  // ===== Conversions and encodings (string_convert.cpp) =====
  //
  // Number texts are part of what users see and what files store. Parsers
  // never fail: unreadable text gives 0, defaults or partial values. Digits
  // above 9 are upper-case letters. Letters mode is the bijective base-26
  // notation of spreadsheet columns ("A" = 1 ... "Z" = 26, "AA" = 27).

  // The value as text in base 2..36 (any other base counts as 10) with at
  // least minDigits digits (leading zeros, or 'A' in letters mode). Return this.
  clsString& SetInt(int value, int base = 10, int minDigits = 0, bool letters = false);
  clsString& SetInt64(long long value, int base = 10, int minDigits = 0, bool letters = false);
  // The value truncated toward zero to 64 bits (NaN and values out of range
  // give the 64-bit minimum, as the processor's conversion does).
  clsString& SetInt(double value, int base = 10, int minDigits = 0, bool letters = false);
  // '-' when negative, then the digits of magnitude (minDigits clamped to
  // 0..64). Returns this.
  clsString& FormatInteger(unsigned long long magnitude, bool negative, int base, int minDigits,
                           bool letters);
  // Exactly digits upper-case hexadecimal digits (0 or less means 8, more
  // than 64 counts as 64), leading zeros included, higher digits lost; with
  // dropZeros the leading '0's go, so 0 gives an empty text. Returns this.
  clsString& SetHex(unsigned value, bool dropZeros = false, int digits = 0);
  // The column letters of a column numbered from 1: 1 "A", 27 "AA".
  clsString& SetColumnName(int column);
  // '$' when flags has 2, the column letters, '$' when flags has 1, the row.
  static clsString CellAddress(int row, int column, char flags = 0);

  // Digit rule, no validation: every byte is a digit (byte - '0', or byte - 55
  // above '9'; byte - 'A' in letters mode) and a '-' anywhere negates. 32-bit
  // results wrap. 0 for an empty text.
  int ToInt(int base = 10, bool letters = false) const;
  unsigned ToUInt(int base = 10, bool letters = false) const;
  unsigned long long ToUInt64(int base, bool letters) const;
  long long ToInt64(int base, bool letters) const;
  // ParseUnsigned after one leading '-' (ignored) and any blanks; the default
  // without buffer or when nothing is left.
  unsigned long long ToUInt64(unsigned long long defaultValue) const;
  // The same, negated when the text begins with '-'.
  long long ToInt64(long long defaultValue) const;
  // Reads an unsigned number: base 16 after "0x", 2 after "0b" (at index 0 or
  // 1, so one byte before the prefix is ignored), else base 10. Bytes equal to
  // separator (0 = none) are skipped; reading stops at the first byte that is
  // not a digit of the base; overflow wraps. end receives where it stopped.
  static unsigned long long ParseUnsigned(const char* text, const char** end = nullptr,
                                          char separator = '\xFF');
  // Reads a cell reference such as "$B$12" into row and column (from 1) and
  // returns its flags (2 fixed column, 1 fixed row). Letters may be of either
  // case. An empty text gives 0, 0 and 0.
  int ParseCellAddress(int& row, int& column) const;

  // Skips leading blanks; the default without buffer or when nothing remains;
  // otherwise ParseDouble.
  double ToDouble(double defaultValue = 0.0, bool dotIsThousands = false) const;
  // The library's decimal reader: optional '-' (no '+'), integer part with
  // ',' (or '.' when dotIsThousands) skipped as thousands separator, then '.'
  // or ',' and a fraction; an exponent 'e'/'E' is read only after a fraction
  // ("1.5e3" is 1500, "2e5" is 2) and may itself be negative or fractional.
  // What follows the number is ignored; null or empty gives 0.
  static double ParseDouble(const char* text, bool dotIsThousands = false);
  // The value in fixed notation with precision decimals; precision -1 means
  // up to 10 with trailing zeros (and a bare decimal character) cut. Digits
  // are those of printf's "%.*f" as far as the 15th significant digit, zeros
  // after it (a double holds no more for certain). With
  // decimalComma the decimal character is ','; groupThousands puts ',' (or
  // '.' with a decimal comma) between groups of three integer digits. NaN and
  // infinities give "nan", "inf", "-inf". Returns this.
  clsString& SetDouble(double value, int precision = -1, bool decimalComma = false,
                       bool groupThousands = false);
  // SetDouble(value, -1, false, false).
  clsString& operator=(double value);
  // The default for an empty text; false when the first byte is one of
  // " 0FNfn"; true otherwise.
  bool ToBool(bool defaultValue = false) const;

  // One way for every field type to take its value from text.
  void GetValue(clsString& out) const;
  // Decimal reading as the C library's atol (blanks, sign, digits) with
  // 32-bit wrap-around, kept to the target width; 0 without buffer.
  void GetValue(short& out) const;
  void GetValue(int& out) const;
  // The first byte; 0 without buffer.
  void GetValue(char& out) const;
  void GetValue(bool& out) const;                // ToBool(false)
  void GetValue(unsigned long long& out) const;  // ToUInt64(10, false)
  void GetValue(float& out) const;               // ToDouble(0.0, false)
  void GetValue(double& out) const;              // ToDouble(0.0, false)

  // & ' " < > as entities; with numericReferences bytes from 128 as "&#n;";
  // with enclose the result is put between double quotes.
  clsString XmlEscape(bool enclose = false, bool numericReferences = false) const;
  // The five entities and "&#n;" (n decimal, modulo 256) back to bytes; a '&'
  // that begins none of them is dropped.
  clsString XmlUnescape() const;
  // Blank, controls, bytes from 128 and the reserved punctuation as "%XX".
  clsString UrlEncode() const;
  // "%XX" to one byte (digits not checked); a '%' with fewer than two bytes
  // after it ends the text.
  clsString UrlDecode() const;
  // Backslash escapes of C and JSON strings: \n \r \t \v \b \f, \0, \\ \' \",
  // three-digit octal \1.. \7..; a backslash before any other byte gives that
  // byte, and at the very end a NUL byte.
  clsString UnescapeC() const;
  // In place: CR, LF, '=', blank and TAB are dropped, then base64 is decoded;
  // characters outside the alphabet count as 0. Returns this.
  clsString& DecodeBase64();
  // UTF-8 to one byte per character: U+0001..U+00FF give their byte; higher
  // code points keep their low 8 bits (bits 8 and 9 ORed into bits 6 and 7);
  // undecodable bytes and U+0000 are dropped.
  clsString DecodeUTF8() const;
  // The code point of the UTF-8 sequence at pos; 0 outside the text and for a
  // continuation byte; a sequence cut short gives its partial value.
  int CodePointAt(int pos) const;
  // pos moved by n characters (n <= 0: back by one), skipping continuation
  // bytes; past the end one byte per character. A pos outside 0..Length()
  // (or no buffer) moves by one byte only: pos + 1, or pos - 1 for n <= 0.
  int NextCharPos(int pos, int n = 1) const;
  // CodePointAt(pos), moving pos to the next character.
  int NextCodePoint(int& pos) const;
  // In place: drops a leading UTF-8 byte-order mark (EF BB BF). Returns this.
  clsString& RemoveBOM();

  // ===== Random filling (random.cpp) =====

  // Draws from the process-wide clsRandom. When n > 0, Reserve(n) without
  // keep; then every byte of the buffer (Capacity() bytes) becomes a random
  // byte in low..high, both included; with setLength the length becomes n.
  // The byte at the length stays NUL.
  void FillRandom(int n, unsigned char low = 0, unsigned char high = 255, bool setLength = true);
  // Overwrites the whole buffer with random bytes, then frees it (length and
  // capacity 0): destroys a text's content before it is dropped.
  void Wipe();

  // ===== Digests and scrambling (digest.cpp) =====

  // The MD5 digest of the bytes (NUL bytes included) as 32 hexadecimal
  // digits, upper case unless lowerCase. Not a protection: see digest.h.
  clsString MD5(bool lowerCase = false) const;
  // Two hexadecimal digits and the separator for every byte (also after the
  // last); upper case unless lowerCase; with enclose the whole between '"'.
  clsString HexDump(const clsString& separator, bool lowerCase = false, bool enclose = false) const;
  // A 32-bit mask of the alphanumeric runs that follow a non-alphanumeric
  // byte (each sets the bit picked by its first two bytes; letters that
  // differ only in case pick the same bit); 0 for an empty text, and a run
  // at the very start counts for nothing. A text contained in another
  // sets only bits that the other's signature also has, so filters can skip
  // rows cheaply before comparing texts.
  unsigned TextSignature() const;
  // ScrambleBytes / UnscrambleBytes (scramble.h) over the bytes in place.
  // Obfuscation for the file format only, not encryption.
  clsString& Scramble(long long key);
  clsString& Unscramble(long long key);
  // A 32-bit key from the key text and the length of this text.
  int DeriveScrambleKey(const clsString& keyText) const;
  // In place: two scrambling passes under the key derived from keyText, then
  // two upper-case hexadecimal digits per byte. An empty text stays empty.
  clsString& ScrambleToHex(const clsString& keyText);
  // In place: the inverse of ScrambleToHex with the same key text (only
  // upper-case digits read right; an odd last digit is dropped).
  clsString& UnscrambleFromHex(const clsString& keyText);
  // "yyyymmddhhmmss_XXXXXXXX[.extension]": the local time and 8 hexadecimal
  // digits of a random digest. Guessable: a caller that creates a file under
  // this name must open it exclusively (O_CREAT|O_EXCL) and retry on EEXIST.
  static clsString UniqueFileName(const clsString& extension);

  // Amounts and dates as text (defined in currency.cpp and datetime.cpp).
  // The amount's GetDouble() written by SetDouble(value, -1, false, false),
  // so "12.5" for 1250 with 2 decimals (not clsCurrency::GetText).
  explicit clsString(const class clsCurrency& amount);
  // The date's standard text, clsDateTime::GetText().
  explicit clsString(const class clsDateTime& date);
  // An amount of 2 decimals read from the text (clsCurrency's text
  // constructor).
  void GetValue(class clsCurrency& out) const;
  // The date Parse reads from the text (the empty date when unreadable).
  void GetValue(class clsDateTime& out) const;

  // ===== Binary reads and writes of strings (file.cpp) =====

  // Empties the string (buffer freed), then reads up to n bytes from the file;
  // a short read gives a shorter string. False for n < 0 and when nothing
  // could be read (the string then has no buffer); otherwise file.IsOk().
  bool Read(class clsFile& file, int n);
  // Reads a varint length, then that many bytes. Throws clsException
  // clsFile::kTextTooLong for a length of 0xA00001 or more (above
  // 10 MiB), leaving the file after the length. A negative length, or one
  // larger than what the file still holds, is corruption: false, an empty
  // string, and the file's format error is set.
  // With a store the text is placed in a buffer borrowed from it when the
  // string has no buffer; one it has serves when the text fits, else the
  // text goes to the heap. So a string borrows once however often it is
  // read again. The store must outlive the string.
  bool Read(class clsFile& file, clsStringStore* store = nullptr);
  // With withLength first the length as a varint; then the bytes, when there
  // are any. Returns the number of bytes written.
  int Write(class clsFile& file, bool withLength) const;

  // In-memory binary fields: the string as a growable byte buffer, written
  // and read at a separate cursor; the length is the end of the data.
  // Appends the varint of the value at the end; returns this.
  clsString& AppendVarInt(unsigned value);
  // Copies n bytes at the cursor, growing the length when they pass it, and
  // moves the cursor by n. n = 0: true, nothing written; n < 0 or cursor < 0:
  // false; false when the buffer cannot be had.
  bool WriteBytesAt(const void* bytes, int n, int& cursor);
  // Copies n bytes from the cursor and moves it by n. n = 0: true; false
  // (nothing copied, cursor unchanged) when n < 0, cursor < 0 or the bytes do
  // not lie inside the length.
  bool ReadBytesAt(void* out, int n, int& cursor) const;
  // Writes the length-prefixed 64-bit field at the cursor and moves past it.
  bool AppendInt64Field(long long value, int& cursor);
  // Reads a length-prefixed 64-bit field at the cursor (value 0 first); false
  // when the count is above 8 or the field does not lie inside the length.
  bool ReadInt64Field(long long& value, int& cursor) const;

  // ===== Compressed blocks (compress.cpp) =====

  // Replaces the content by the compressor's block made from it, when the
  // compressor succeeds and (with onlyIfShorter) the block is shorter. An
  // empty text stays empty. Returns this.
  clsString& Compress(class clsCompress& compressor, bool onlyIfShorter = false);
  // The same with an LZ compressor at level 9.
  clsString& Compress(bool onlyIfShorter = false);
  // Replaces the content by the bytes restored from the block it holds;
  // false, and the string unchanged, when the compressor fails.
  bool Decompress(class clsCompress& compressor);
  // The same with an LZ compressor at level 9.
  bool Decompress();

  // ===== Clause splitting (strings_text.cpp) =====

  // Cuts this text into clauses at keywords searched in list order, each
  // after the previous one found (letter case ignored, not inside ' or "
  // quotes, and not right after a letter, digit or '_', where it would end
  // a name such as Nowhere; a keyword not found is skipped). The
  // text after each keyword found, up to the next one found or the end, is
  // appended to clauses under that keyword (untrimmed, duplicates allowed);
  // text before the first is dropped. Returns clauses' count.
  int SplitByKeywords(const class clsCStrings& keywords, class clsStrings& clauses) const;

  // Holds length bytes at text, which the caller keeps alive and which end
  // with a NUL, without copying them: the string's buffer is then borrowed
  // (as from a store), so the string never frees it, and any change that
  // needs more room moves the text to the heap. Capacity is the length. A
  // previous buffer of the string is freed first.
  void Borrow(char* text, int length) noexcept {
    FreeBuffer();
    data_ = text;
    length_ = capacity_ = length;
    allocated_ = length + kSlack;
    borrowed_ = text != nullptr;
    if (!text) length_ = capacity_ = allocated_ = 0;
  }
  // Whether the buffer is borrowed (from a store or by Borrow).
  bool IsBorrowed() const { return borrowed_; }
  // Bytes a buffer holds beyond the text's capacity: a store is asked for a
  // text of n bytes with n + kBufferSlack.
  static constexpr int kBufferSlack = 3;

  // ===== Invariants =====
  // What every public operation leaves true: without a buffer, length,
  // capacity and allocation are 0; with one, 0 <= length <= capacity, the
  // allocation holds capacity + 3 bytes, and the byte at the length is NUL.
  // Each mutating operation checks it on its way out when QARN_DCHECK is on.
  void CheckInvariants() const {
    QARN_DCHECK(length_ >= 0 && capacity_ >= 0 && allocated_ >= 0);
    QARN_DCHECK(data_ || (length_ == 0 && capacity_ == 0 && allocated_ == 0));
    QARN_DCHECK(!data_ || (length_ <= capacity_ && capacity_ <= allocated_ - 3 && data_[length_] == 0));
  }

  // ===== Plain accessors =====
  // Number of bytes in use.
  int Length() const { return length_; }
  // Largest length the current buffer holds without being replaced; 0 without buffer.
  int Capacity() const { return capacity_; }
  // True when the string has a buffer (an emptied string may keep one).
  bool HasBuffer() const { return data_ != nullptr; }
  bool IsEmpty() const { return length_ == 0; }
  // The bytes; null when there is no buffer.
  char* Data() { return data_; }
  const char* Data() const { return data_; }
  // The bytes as a NUL-terminated text; "" when there is no buffer. Never null.
  const char* c_str() const { return data_ ? data_ : ""; }
  // The byte at an index; the caller keeps 0 <= i <= Length().
  char& operator[](int i) { return data_[i]; }
  char operator[](int i) const { return data_[i]; }

 private:
  // Bytes allocated beyond the capacity: the terminating NUL, one further NUL
  // and one spare byte.
  static constexpr int kSlack = kBufferSlack;

  // Frees the buffer and leaves the string without one.
  void Release();
  // Frees the buffer unless it is borrowed; the members are left as they are.
  void FreeBuffer() {
    if (!borrowed_) std::free(data_);
  }
  // Read(file, n), into a buffer borrowed from store when there is one.
  bool ReadBody(class clsFile& file, int n, clsStringStore* store);
  // Takes the other's text for a move (a borrowed buffer's bytes are copied)
  // and leaves the other without buffer. This string holds no buffer.
  void TakeFrom(clsString& other) noexcept;
  // Copies text without the clean-up filter (the plain Assign path).
  void AssignPlain(int n, const char* text);
  // Assign for every case the inline path leaves.
  clsString& AssignSlow(int n, const char* text, int flags);
  // Whether p points into this string's allocation. Compared as integers:
  // p usually belongs to another object, where pointer order means nothing.
  bool InBuffer(const char* p) const {
    return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(data_) <
           static_cast<uintptr_t>(allocated_);
  }

  // No default member initializers: every constructor sets all five, which
  // lets clsString() serve as a default argument inside this class.
  char* data_;
  int32_t length_;
  int32_t capacity_;
  // Bytes actually allocated: at least capacity_ + 3. The headroom beyond is
  // hidden (Capacity() follows the exact rule) and lets appending byte by byte
  // reuse the allocation instead of copying the text every time.
  int32_t allocated_;
  // The buffer is a store's (clsStringStore), not the heap's: never freed
  // or reallocated, and never handed to another string by a move.
  bool borrowed_;
};

// The text (null counts as empty) followed by the string.
clsString operator+(const char* text, const clsString& s);

}  // namespace qarnbase
