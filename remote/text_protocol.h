// The text protocol of the file server and client: what the two ends share.
//
// On one TCP connection:
// - a command is a word, alone or followed by tab-separated fields and then
//   a zero byte ("PING", "LOGIN\tanna\tsecret\0"); a zero byte may also end
//   a word alone, except "UPLOAD", which is followed at once by its body.
//   The words are "WHO?", "LOGIN", "PING", "PONG", "LOGOUT", "DOWNLOAD"
//   and "UPLOAD", compared without regard to letter case.
// - a body is a 4-byte little-endian length (1 to the receiver's limit) and
//   that many bytes; "UPLOAD" is followed at once by one, and "DOWNLOAD" is
//   answered by one (or by nothing when there is none to give).
// - "PING" is answered by "PONG" and a zero byte.
// Words of a known length and the zero after fields let a receiver cut the
// byte stream into commands whatever the reads bring: a command split over
// two reads, or two commands in one read.
//
// clsTextStream is the receiving end of one connection: bytes in, commands
// and bodies out. Not thread-safe (one connection, one thread).
#pragma once

#include <cstdint>
#include <string>

#include "QarnBase/string.h"
#include "QarnBase/strings.h"

namespace qsockets {

// Texts of the protocol.
inline constexpr char kWho[] = "WHO?";
inline constexpr char kPong[] = "PONG";  // sent with its zero byte

class clsTextStream {
 public:
  enum enItem {
    itNone,     // nothing complete yet: more bytes are needed
    itCommand,  // Command() holds a command's fields
    itLength,   // a body's length was read (BodyLength); its bytes follow
    itBody,     // Body() holds a whole body
    itBad,      // no command of the protocol, or a refused length: close
  };

  // A body length above limit is refused (itBad).
  explicit clsTextStream(int limit) : limit_(limit) {}

  void Append(const char* bytes, int count) { in_.append(bytes, static_cast<size_t>(count)); }
  // The next complete item of what has arrived.
  enItem Next();
  // After itCommand: the fields (field 0 the command word).
  const qarnbase::clsStrings& Command() const { return fields_; }
  // Whether field 0 of the last command is word (letter case ignored).
  bool Is(const char* word) const;
  // The next bytes are a body: its length, then its bytes.
  void ExpectBody() { want_ = kWantLength; }
  bool InBody() const { return want_ != kWantCommand; }
  int BodyLength() const { return length_; }
  int BodyReceived() const { return want_ == kWantBytes ? static_cast<int>(body_.size()) : 0; }
  // After itBody: the body's bytes (the stream keeps them until the next
  // item, or until ReleaseBody).
  const std::string& Body() const { return body_; }
  // For a receiver that counts a body's memory as it arrives: the room the
  // body needs to take what has arrived of it (0 outside a body's bytes),
  // the room it holds, and a call that makes it hold capacity bytes (its
  // length at most) before Next takes them, so that it never grows by
  // itself.
  size_t BodyNeeded() const;
  size_t BodyHeld() const { return body_.capacity(); }
  void GrowBody(size_t capacity);
  // Gives back the memory of the last body.
  void ReleaseBody() { std::string().swap(body_); }
  // Bytes received and not used yet.
  size_t Buffered() const { return in_.size(); }
  // After itBad outside a body: drops the text that was refused, up to and
  // with its zero byte (all that is buffered when none came yet), so that a
  // receiver that ignores unknown text goes on with what follows.
  void SkipText();

  // Bytes of one command, with its zero byte.
  static std::string CommandBytes(const std::string& text) { return text + std::string(1, '\0'); }
  // Bytes of a body: its length and the bytes.
  static std::string BodyBytes(const char* data, int length);

  // The longest command taken (a longer one is refused).
  static constexpr size_t kMaxCommand = 4096;

 private:
  enum enWant { kWantCommand, kWantLength, kWantBytes };
  enItem TakeCommand(size_t end, size_t skip);

  int limit_;
  std::string in_;
  enWant want_ = kWantCommand;
  int length_ = 0;
  std::string body_;
  qarnbase::clsStrings fields_;
};

}  // namespace qsockets
