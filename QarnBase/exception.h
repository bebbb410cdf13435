// clsException: the exception the base library and the engine throw.
//
// Thrown by value, caught as const std::exception&. It carries the message
// text only; what() returns it unchanged.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace qarnbase {

class clsException : public std::exception {
 public:
  explicit clsException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The check by which an operation refuses an argument it cannot take: raises
// "Assert failed" when condition is false. Callers that answer such an
// argument with a result of their own (no cell, an empty text) catch it.
inline void Assert(bool condition) {
  if (!condition) throw clsException("Assert failed");
}

}  // namespace qarnbase
