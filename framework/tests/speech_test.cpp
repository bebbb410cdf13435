// Speech through the real command library and espeak-ng, heard on the
// file-backed sound device: what is spoken, what is not repeated, and stop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "QarnBase/tests/test_support.h"
#include "framework/vcl_application.h"
#include "platform/vcl/dialogs.h"

namespace {

using qarnbase::test::ScopedEnv;
using qarnbase::test::TempDir;

struct Speech : testing::Test {
  // How often the device's timeline shows event.
  int Count(const std::string& event) const {
    std::string log = dir.Read("voice.wav.log");
    int n = 0;
    for (size_t at = 0; (at = log.find("\t" + event + "\t", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // Waits (at most 20 s) until the device was closed n times in all.
  bool WaitForClose(int n) const {
    for (int i = 0; i < 2000 && Count("close") < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Count("close") >= n;
  }
  // The largest sample of the WAV the device wrote.
  int Loudest() const {
    std::string wav = dir.Read("voice.wav");
    int loudest = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
      int v = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | (static_cast<uint8_t>(wav[i + 1]) << 8));
      loudest = std::max(loudest, std::abs(v));
    }
    return loudest;
  }

  TempDir dir{"qarn_speech"};
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path("config")};
  ScopedEnv output{"QARN_AUDIO_OUTPUT", dir.Path("voice.wav")};
  clsVCLApplication app{"Kestro", "KTRO", "https://example.org"};
};

TEST_F(Speech, SpokenTextIsHeardOnTheSoundDevice) {
  app.SpeechEnabled = true;
  ASSERT_TRUE(app.Speak("Apri il file", /*stop=*/false));
  ASSERT_TRUE(WaitForClose(1));
  EXPECT_EQ(dir.Read("voice.wav").substr(0, 4), "RIFF");
  EXPECT_GT(dir.Read("voice.wav").size(), 44u + 22050u);  // half a second and more
  EXPECT_GT(Loudest(), 1000);
  EXPECT_TRUE(vcl::ScriptedDialogs().asked.empty());
}

TEST_F(Speech, SameTextIsNotRepeatedWithinTheInterval) {
  app.SpeechEnabled = true;
  // The interval is set around the calls rather than waited for, so a slow
  // machine cannot make the test wrong.
  app.SpeechRepeatMs = 60000;
  ASSERT_TRUE(app.Speak("Ciao", /*stop=*/false));
  EXPECT_FALSE(app.Speak("CIAO", /*stop=*/false));  // letter case does not matter
  ASSERT_TRUE(WaitForClose(1));
  app.SpeechRepeatMs = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(app.Speak("Ciao", /*stop=*/false));  // the interval has passed
  app.SpeechRepeatMs = 60000;
  EXPECT_TRUE(app.Speak("Arrivederci", /*stop=*/false));  // another text at once
  ASSERT_TRUE(WaitForClose(3));
  EXPECT_EQ(Count("open"), 3);
}

TEST_F(Speech, StopEndsTheTextBeingSpoken) {
  app.SpeechEnabled = true;
  // Half a minute of speech and more.
  std::string sentence =
      "Questo testo \xE8 lungo abbastanza da durare parecchi secondi, se nessuno lo ferma. ";
  ASSERT_TRUE(
      app.Speak(qarnbase::test::C(sentence + sentence + sentence + sentence + sentence), /*stop=*/false));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(app.Speak("", /*stop=*/true));
  // Stopping waits until the voice has stopped: the device is closed by then,
  // long before the text's end.
  EXPECT_EQ(Count("close"), 1);
  EXPECT_LT(dir.Read("voice.wav").size(), 44u + 22050u * 2 * 10);
}

}  // namespace
