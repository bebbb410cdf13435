// The command library's reading of a request: the XML command list of web
// commands, or the speech command, as a program writes them (the format is
// described in qarncall_dll.h). Texts stay the program's single bytes
// (Windows-1252): the reader takes every byte of the document as one
// character and gives the same bytes back.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qarncall {

enum class WebMethod { Get, Post, Patch };

struct WebCommand {
  WebMethod method = WebMethod::Post;
  std::string url;
  // Name and value, in the order of the request.
  std::vector<std::pair<std::string, std::string>> fields;
};

// What the leading speech tags of a spoken text choose, and the words.
struct SpeechText {
  std::string language = "it";  // an espeak-ng language name
  int gender = 0;               // 0 any, 1 male, 2 female
  int pitch = 0;                // -10..10, 0 the voice's own
  int volume = 100;             // 0..100
  std::string words;            // Windows-1252
};

struct Request {
  enum class Kind { Web, Speak, StopSpeaking } kind = Kind::Web;
  std::vector<WebCommand> commands;  // Kind::Web, in document order
  SpeechText speech;                 // Kind::Speak
};

// Reads an unscrambled request. False with a reason in error for text that
// is not well-formed XML, holds a document type, or is neither a command
// list with at least one command nor a speech command; a command without an
// address is refused as well.
bool ReadRequest(std::string_view text, Request& request, std::string& error);

// Splits a spoken text into the choices of its leading tags and the words
// after them. Tags it does not know are dropped; values out of range are
// held at the range's ends.
SpeechText ReadSpeechText(std::string_view text);

}  // namespace qarncall
