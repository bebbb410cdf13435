// Reads arbitrary bytes as a request of the command library, as any program
// may hand one over: the reader accepts or refuses with a reason, never
// crashes or expands entities, and what it accepts can be carried out.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/qarncall/request.h"

using namespace qarncall;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (xmlInitParser(), true);
  (void)started;
  std::string text(reinterpret_cast<const char*>(data), size);
  Request request;
  std::string error;
  if (!ReadRequest(text, request, error)) {
    if (error.empty()) abort();  // a refusal always says why
  } else if (request.kind == Request::Kind::Web) {
    if (request.commands.empty()) abort();
    for (const WebCommand& c : request.commands)
      if (c.url.empty()) abort();
  }
  SpeechText speech = ReadSpeechText(text);
  if (speech.pitch < -10 || speech.pitch > 10 || speech.volume < 0 || speech.volume > 100) abort();
  if (speech.words.size() > text.size()) abort();
  return 0;
}
