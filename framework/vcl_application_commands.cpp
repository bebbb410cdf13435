// clsVCLApplication's command requests: the web command list, sending it
// through the command library, and speech.
#include "framework/utilitiescomuni.h"
#include "framework/vcl_application.h"
#include "QarnBase/timer.h"

using qarnbase::clsString;
using qarnbase::clsStrings;
using qarnbase::clsXML;

bool AddWebCommand(clsXML& document, const clsString& url, const clsStrings& fields, int type) {
  if (url.IsEmpty()) return false;
  document.AddTree("qarn(commands(command(fields)))");
  clsXML* command = document.FindNode("qarn/commands/command", clsString(), clsString());
  if (!command) return false;
  command->SetAttribute("type", type == 1 ? "get" : type == 2 ? "patch" : "post");
  command->AddValue("url", url);
  clsXML* fieldsNode = command->FindNode("fields");
  for (int i = 0; fieldsNode && i < fields.Count(); ++i) {
    clsXML* field = fieldsNode->AddValue("field", fields.GetString(i));
    if (field) field->SetAttribute("name", fields.GetKeyText(i));
  }
  return true;
}

int clsVCLApplication::SendCommandList(const clsXML& commands, clsString& reply) {
  lastTransferError.Clear();
  if (!Call.Load("QarnCall.dll")) {
    reply.Clear();
    lastTransferError = "Non trovo QarnCall.DLL";
    ErrorBox("Non trovo QarnCall.DLL - contattare l'assistenza.", "");
    return 1;
  }
  if (Call.Execute(commands, reply) == 0) return 0;
  lastTransferError = Call.LastError();
  return 1;
}

bool clsVCLApplication::SendWebCommand(const clsString& url, clsString& reply, const clsStrings& fields,
                                       int type) {
  // A path of a site that was refused goes nowhere, and says why.
  if (!SiteRefused.IsEmpty() && !url.StartsWith("http://") && !url.StartsWith("https://")) {
    lastTransferError = url + ": " + SiteRefused;
    return false;
  }
  clsXML document(clsXML::xkDocument, /*parent=*/nullptr, clsString());
  if (!AddWebCommand(document, url, fields, type)) {
    lastTransferError = "nessun indirizzo";
    return false;
  }
  if (SendCommandList(document, reply) == 0) return true;
  // The address first: the user must know which transfer failed.
  lastTransferError = url + ": " + lastTransferError;
  return false;
}

namespace {

// What the program last spoke, and since when; lives from the first Speak
// to the end of the program.
struct SpeechState {
  clsString last;
  qarnbase::clsTimer timer{clsString(), /*start=*/true};
};

SpeechState& TheSpeechState() {
  static SpeechState state;
  return state;
}

}  // namespace

clsString clsVCLApplication::SpeechText(const clsString& text) const {
  const char* voice = SpeechVoice == 1 ? "Gender=Male" : SpeechVoice == 2 ? "Gender=Female" : "";
  clsString tagged = clsString("<voice required='Language=410;") + voice + "'>";
  if (SpeechPitch != 0) tagged = tagged + "<pitch absmiddle='" + SpeechPitch + "'>";
  if (SpeechVolume != 100) tagged = tagged + "<volume level='" + SpeechVolume + "'>";
  // The voice reads the English word "file" into an Italian sentence; the
  // Italian spelling of its sound comes out right.
  return tagged +
         text.Replace(" file", " fail", /*firstOnly=*/false, /*matchCase=*/false, /*wordStart=*/false);
}

bool clsVCLApplication::Speak(const clsString& text, bool stop) {
  SpeechState& state = TheSpeechState();
  if (!SpeechEnabled) return false;
  if (text.Compare(state.last) == 0 && state.timer.GetElapsed() < SpeechRepeatMs) return false;
  state.timer.Restart();
  state.last = text;

  clsXML document(clsXML::xkDocument, /*parent=*/nullptr, clsString());
  clsXML* voice = document.AddChild("voice");
  voice->SetAttribute("engine", "VOICE");
  if (stop)
    voice->SetAttribute("command", "STOP");
  else
    voice->AddValue("text", SpeechText(text));
  clsString reply;
  return SendCommandList(document, reply) == 0;
}
