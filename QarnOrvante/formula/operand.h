// clsOperando: one value of the formula language; clsStack: the operand
// stack of one evaluation.
//
// An operand is a text (tag 0), a number (1, a double), a 64-bit integer (2,
// unsigned wherever it meets a double or a comparison), a range reference
// (4, a name with a colon kept as text) or an error (5, carrying only the
// formula position where it arose). Two integers stay integers under + - *
// /; every other pair computes in doubles, texts read as numbers. Errors
// travel through arithmetic instead of stopping it.
//
// Plain values: copied freely, no sharing, not thread-safe.
#pragma once

#include <cstdint>

#include "QarnBase/string.h"

namespace orvante {

using qarnbase::clsString;

class clsOperando {
 public:
  enum : uint32_t { otText = 0, otNumber = 1, otInteger = 2, otReference = 4, otError = 5 };

  clsOperando() = default;
  clsOperando(const clsString& text) : Text(text) {}  // NOLINT: texts convert as in formulas
  clsOperando(const char* text) : Text(text) {}       // NOLINT
  explicit clsOperando(double value) { SetDouble(value); }
  clsOperando(const clsOperando& other) { *this = other; }
  // Copies the tag and what the tag uses; the other fields are emptied.
  clsOperando& operator=(const clsOperando& other);

  void SetText(const clsString& text);
  void SetDouble(double value);
  void SetInteger(uint64_t value);
  // A number (tag 1), not an integer.
  void SetInt(int32_t value);
  // Tag 4; the numeric fields stay as they are.
  void SetReference(const clsString& text);
  void SetError(int32_t position);

  uint32_t GetType() const { return Type; }
  bool IsError() const { return Type == otError; }
  int32_t GetErrorPos() const { return ErrorPos; }
  // The text form: numbers with up to ten decimals (trailing zeros cut),
  // integers as unsigned decimals, texts and references as they are, an
  // error as the empty text.
  clsString GetText() const;
  // Texts read by the library's decimal reader; integers as unsigned.
  double AsDouble() const;
  // Texts read as unsigned ("0x" hexadecimal, "0b" binary, a leading '-'
  // skipped); numbers truncated toward zero.
  uint64_t AsInt64() const;
  // AsDouble truncated toward zero, clamped to the int range (NaN gives 0).
  int32_t AsInt() const;
  int GetLength() const;

  clsOperando& operator+=(const clsOperando& right);
  clsOperando& operator-=(const clsOperando& right);
  clsOperando& operator*=(const clsOperando& right);
  // A zero divisor (integer 0, or a numeric 0 or NaN) makes this an error at
  // the divisor's ErrorPos.
  clsOperando& operator/=(const clsOperando& right);
  static clsOperando Difference(const clsOperando& left, const clsOperando& right);
  // Unless this is an error: the text forms of both, joined.
  // Appends right's text form to this one's (an error stays as it is).
  // Returns the length of the joined text, 0 for an error; -1, and nothing
  // changed, when it would be longer than limit or cannot be made.
  int64_t Concat(const clsOperando& right, int64_t limit);
  // Unless an error or an integer: the number rounded toward minus infinity.
  void Floor();

  // 1, 0 or -1, by this operand's kind: texts without regard to case against
  // the other's text form, integers as unsigned, numbers as doubles (NaN:
  // -1), errors -1.
  int Compare(const clsOperando& right) const;
  // False when either side is an error.
  bool Equal(const clsOperando& right) const;
  bool NotEqual(const clsOperando& right) const;
  bool Greater(const clsOperando& right) const;
  bool GreaterEqual(const clsOperando& right) const;
  bool Less(const clsOperando& right) const;
  bool LessEqual(const clsOperando& right) const;
  bool LogicalAnd(const clsOperando& right) const;
  bool LogicalOr(const clsOperando& right) const;

 private:
  // The shared head of the four arithmetic operators: true when an error on
  // either side decided the result.
  bool TakeError(const clsOperando& right);

  uint32_t Type = otText;
  clsString Text;
  double Number = 0.0;
  int64_t Integer = 0;
  int32_t ErrorPos = 0;
};

// The operand stack: 512 slots, at most 511 in use, so the slot above the top
// always exists (a call without arguments writes its result there).
class clsStack {
 public:
  static constexpr int kSlots = 512;
  static constexpr int kMaxCount = kSlots - 1;

  clsStack() = default;
  clsStack(const clsStack&) = delete;
  clsStack& operator=(const clsStack&) = delete;
  virtual ~clsStack() = default;

  // Copies the operand into the next slot; ignored when 511 are in use.
  void Push(const clsOperando& operand);
  // The operand of the freed slot (valid until the next push); a text "?"
  // operand on an empty stack.
  clsOperando& Pop();
  int GetCount() const { return Count; }
  void Clear() { Count = 0; }
  // The slot at index (0 to 511); the caller keeps index inside.
  clsOperando& operator[](int index) { return Items[index]; }
  const clsOperando& operator[](int index) const { return Items[index]; }

 private:
  int32_t Count = 0;
  clsOperando Items[kSlots];
  clsOperando empty_;
};

}  // namespace orvante
