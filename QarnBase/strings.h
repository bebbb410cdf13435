// The library's lists of texts and integers.
//
// Two families:
// - keyed lists on clsCollection<T>: clsStrings (clsString items, each
//   optionally under a key; the name/value lists of the whole system) and
//   clsIntegers (int items under text keys);
// - plain arrays on clsPCollection<T> that parse themselves from delimited
//   text and join themselves back: clsC<T> with its interface
//   clsC_GetSet_Interface, clsCStrings, clsCInts, and clsConfig, a
//   clsCStrings that extracts nested "{" ... "}" blocks of lines.
//
// Every list here owns its items. Keys are compared as the collection does
// (text keys ignore letter case). Out-of-range indexes never fault: they give
// an empty text, 0, false or -1.
//
// Not thread-safe: callers that share a list serialise access.
#pragma once

#include <memory>

#include "QarnBase/collection.h"
#include "QarnBase/pcollection.h"
#include "QarnBase/string.h"

namespace qarnbase {

// An ordered list of owned clsString items, each optionally under a key.
class clsStrings : public clsCollection<clsString> {
 public:
  using clsCollection<clsString>::Add;
  using clsCollection<clsString>::Find;

  // An empty owning list.
  clsStrings();
  // One item per piece of text cut at every separator: empty pieces between
  // separators and before a leading one are items; a trailing separator adds
  // no empty item; an empty text gives no item. No unquoting, no trimming.
  clsStrings(const clsString& text, char separator);
  // One item per C string, in order (a null entry gives an empty item).
  clsStrings(const char** texts, int n);
  // A copy of every item with its key.
  clsStrings(const clsCollection<clsString>& other);
  clsStrings(const clsStrings& other);
  ~clsStrings() override;

  // Clears, then AddFrom(other, true). Assigning a list to itself does nothing.
  clsStrings& Assign(const clsCollection<clsString>& other);
  clsStrings& operator=(const clsCollection<clsString>& other) { return Assign(other); }
  clsStrings& operator=(const clsStrings& other) { return Assign(other); }
  // For each item of other, in order: appends a copy under a copy of its key
  // when addAll is set, the item has no key, or its key is not in this list.
  clsStrings& AddFrom(const clsCollection<clsString>& other, bool addAll);

  // Appends a new item of n bytes of text (n < 0: up to the first NUL), owned,
  // without key. The index, or -1.
  int Add(const char* text, int n = -1);
  // Appends a copy of text, owned, without key. The index, or -1.
  int Add(const clsString& text);

  // Stores a copy of text under key. With unique an existing key keeps its
  // item (the copy is not stored) and its index is returned; else with set
  // the existing key's item is replaced; else a new entry is always appended
  // (duplicate keys allowed). The index, or -1.
  int AddValue(const clsString& key, const clsString& text, bool set = false, bool unique = false);
  int AddValue(const char* key, const clsString& text, bool set = false, bool unique = false);

  // A copy of the item at index; empty out of range or for an empty slot.
  clsString GetString(int index) const;
  // Replaces the text of the item at index; false when there is no item.
  bool SetString(int index, const clsString& text);
  // A copy of the item that finding by key gives; empty when absent.
  clsString GetValue(const clsString& key) const;
  // As GetValue, then that node is deleted and its slot left empty (the count
  // is unchanged); empty when absent.
  clsString ExtractValue(const clsString& key);
  // The first index whose item passes clsString::Match(text, mode) (a
  // non-zero result); empty slots are skipped; -1 when none.
  int Find(const clsString& text, tagStringCompare mode) const;
  // Removes every item equal to text (scEqual); shift closes the gaps,
  // otherwise the slots stay empty. How many were removed.
  int RemoveAll(const clsString& text, bool shift);
  // Removes (closing the gaps) every missing or empty item and, with
  // blanksToo, every item of blanks only.
  void RemoveEmpty(bool blanksToo);

  // Clears on an empty text (0). Otherwise CR LF becomes LF and the text is
  // split at LF: SetDelimitedText(text, '\n', mode, false, false, unquote, 0,
  // false). The count.
  int SetText(const clsString& text, int mode = 0, bool unquote = false);
  // Clears, then AddDelimitedText with the same arguments, no URL decoding.
  int SetDelimitedText(const clsString& text, char separator, int mode = 0, bool trim = false,
                       bool respectQuotes = false, bool unquote = false, char quote = 0,
                       bool keyPrefix = false);
  // Cuts text at every separator (not inside quotes when respectQuotes is
  // set; the quote is ' when quote is 0) and appends each piece; empty pieces
  // between separators count, a trailing separator adds none. Each piece is
  // unquoted (unquote) and trimmed of blanks (trim). mode 0 appends the piece;
  // 1 the piece under itself as key; 2 the text after the first "=" under the
  // text before it (unquoted, URL-decoded with urlDecode, trimmed, the
  // separator put in front of the key with keyPrefix); 3 the whole piece under
  // its text before the first "=". Other modes add nothing. The count.
  int AddDelimitedText(const clsString& text, char separator, int mode = 0, bool trim = false,
                       bool respectQuotes = false, bool unquote = false, char quote = 0,
                       bool keyPrefix = false, bool urlDecode = false);
  // Returns the part of url before the first "?"; the parameters after it are
  // appended as name/value pairs (mode 2 at '&'), percent-decoded with
  // decode, keys prefixed with '&' with keyPrefix.
  clsString ParseUrl(const clsString& url, bool decode, bool keyPrefix);
  // Joins the items from index from to index to (negative or beyond the
  // count: the last), skipping empty slots. The separator goes before every
  // item after index from when useSeparator is set; withKeys writes the key
  // (when the node has one) and the key separator before each item; a quote
  // char other than 0 quotes keys and items.
  clsString Join(const clsString& separator, bool useSeparator = true, bool withKeys = false,
                 const clsString& keySeparator = clsString("="), int from = 0, int to = -1,
                 char quote = 0) const;

  // Clears and loads the whole file: n <= 0 splits it into lines (SetText);
  // n > 0 appends consecutive pieces of n bytes. Always true.
  bool LoadFromFile(const clsString& path, int n = 0);
  // One line per item, ended by CR LF: with withKeys first the key text and
  // the key separator (when not 0); with escape key and item are quoted with
  // '"' and their backslashes doubled. overwrite replaces the file, otherwise
  // the lines are appended. False when the file cannot be opened or written.
  bool SaveToFile(const clsString& path, bool withKeys = false, bool escape = false, bool overwrite = true,
                  char keySeparator = '=') const;

 private:
  // Appends an owned item under a copy of key (null: no key); the index, or
  // -1 when it cannot be stored (the item is then freed).
  int AppendOwned(const clsVariant* key, std::unique_ptr<clsString> item);
  int AppendCopy(const clsVariant* key, const clsString& text) {
    return AppendOwned(key, std::make_unique<clsString>(text));
  }
  // Unquotes, trims and stores one piece of AddDelimitedText by mode.
  void AddPiece(clsString piece, char separator, int mode, bool trim, bool unquote, char quote,
                bool keyPrefix, bool urlDecode);
};

// Int items under text keys; owns its items.
class clsIntegers : public clsCollection<int> {
 public:
  clsIntegers();
  ~clsIntegers() override;

  // Appends a new int under key (duplicates allowed). The index, or -1.
  int AddValue(const clsString& key, int value);
  // The value at index; 0 out of range or for an empty slot.
  int GetInt(int index) const;
  // The value that finding by key gives; 0 when absent.
  int GetValue(const clsString& key) const;
  // The key's text at index; empty when none.
  clsString GetKey(int index) const;
};

// What the delimited-text arrays offer: parsing from and joining to text.
class clsC_GetSet_Interface {
 public:
  // Clears the list, then appends one item per piece of text cut at every
  // separator (quotes do not protect separators; empty pieces between
  // separators count; a trailing separator adds none; an empty text none).
  // A non-zero quote char unquotes each piece; trim removes its blanks. The
  // count, or -1 when an item cannot be added (items added so far stay).
  virtual int SetText(const clsString& text, char separator, bool trim = false, char quote = 0) = 0;
  // The items from index from to index to (negative or beyond the count: the
  // last), empty slots skipped, the separator before every item after from.
  virtual clsString GetText(const clsString& separator, char quote = 0, int from = 0, int to = -1) const = 0;

 protected:
  ~clsC_GetSet_Interface() = default;
};

// A plain owning array that parses itself from delimited text; abstract.
template <class T>
class clsC : public clsPCollection<T>, public clsC_GetSet_Interface {
 public:
  clsC() : clsPCollection<T>(1) {}
  clsC(const clsC&) = default;
  clsC& operator=(const clsC&) = default;
  ~clsC() override = default;
};

// An owning array of texts.
class clsCStrings : public clsC<clsString> {
 public:
  // An empty owning list.
  clsCStrings();
  // Reads the pieces of text with GetToken(separator) until its cursor ends;
  // each is unquoted (quote not 0) and trimmed (trim). Unlike SetText, an
  // empty text yields one empty item. Throws clsException("memory error")
  // when an item cannot be added.
  clsCStrings(const clsString& text, char separator, bool trim = false, char quote = 0);
  clsCStrings(const clsCStrings&) = default;
  clsCStrings& operator=(const clsCStrings&) = default;
  ~clsCStrings() override;

  int SetText(const clsString& text, char separator, bool trim = false, char quote = 0) override;
  // Writes the items unchanged; the quote char is not used for texts.
  clsString GetText(const clsString& separator, char quote = 0, int from = 0, int to = -1) const override;

  // Clears (keeping the array), then AppendFromFile.
  bool LoadFromFile(const clsString& path);
  // Appends the lines of a text file. CR LF and LF both end a line; a line
  // longer than 65,534 bytes is appended in pieces of at most that many. False
  // when the file cannot be opened or an item cannot be added.
  bool AppendFromFile(const clsString& path);
  // Clears (keeping the array), then appends the lines of a text file each
  // whole, however long: for readers whose lines are records or structure,
  // where the rest of a cut line would be read as a line of its own. False
  // when the file cannot be opened or an item cannot be added.
  bool LoadWholeLines(const clsString& path);
  // Writes every item followed by lineEnd (no length prefix): overwrite
  // replaces the file, otherwise appends. False when the file cannot be
  // opened or written.
  bool SaveToFile(const clsString& path, const clsString& lineEnd = clsString("\r\n"),
                  bool overwrite = true) const;
  // Deletes (closing the gaps) every missing, empty or blank-only item.
  void RemoveEmpty();

 private:
  bool AppendLines(const clsString& path, int pieceLimit);
};

// An owning array of ints.
class clsCInts : public clsC<int> {
 public:
  clsCInts();
  clsCInts(const clsCInts&) = default;
  clsCInts& operator=(const clsCInts&) = default;
  ~clsCInts() override;

  // Each piece is read as a decimal int (atol; 0 for an empty piece).
  int SetText(const clsString& text, char separator, bool trim = false, char quote = 0) override;
  // Each value in decimal, quoted when quote is not 0.
  clsString GetText(const clsString& separator, char quote = 0, int from = 0, int to = -1) const override;
};

// Lines of a configuration text with nested blocks between a block-open and a
// block-close line ("{" and "}").
class clsConfig : public clsCStrings {
 public:
  clsConfig();
  clsConfig(const clsConfig&) = default;
  clsConfig& operator=(const clsConfig&) = default;
  ~clsConfig() override;

  // A new list of the lines from index start: a block-open line brings the
  // lines through its matching block-close line (nested blocks included,
  // letter case ignored); any other line comes alone. Stops early at a
  // missing line or the end. Callers advance their index by its count.
  std::unique_ptr<clsConfig> GetBlock(int start) const;
  // Append a block-open / block-close line; return this.
  clsConfig& OpenBlock();
  clsConfig& CloseBlock();

  const clsString& BlockOpenText() const { return blockOpen_; }
  const clsString& BlockCloseText() const { return blockClose_; }

 private:
  clsString blockOpen_;
  clsString blockClose_;
};

}  // namespace qarnbase
