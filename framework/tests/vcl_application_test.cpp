// The application framework without the web: command line, site address,
// settings, boxes and the privacy notice, the web link, the data folder,
// the command document, the archive binding and orphan rows.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "QarnOrvante/archive/component/orvante_archive.h"
#include "framework/tests/fixture.h"
#include "framework/utilitiescomuni.h"
#include "framework/vcl_application.h"
#include "platform/vcl/dialogs.h"

namespace {

using qarnbase::clsString;
using qarnbase::clsStrings;
using qarnbase::clsXML;
using qarnbase::test::C;
using qarnbase::test::S;
using qarnbase::test::ScopedEnv;
using qarnbase::test::TempDir;

// Settings and folders of each test in a private folder.
struct Framework : qarnapp::test::PrivateFolders {
  Framework() : PrivateFolders("qarn_framework") {}
};

TEST_F(Framework, CommandLineBecomesNamedPairs) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  // Each argument splits at its first "=", so "y=1=2" keeps "1=2" as its value, and one without
  // "=" gets an empty value. A repeated name stays as a pair of its own, which makes four.
  app.ParseCommandLine({"-hide=true", "x", "y=1=2", "x=second"});
  ASSERT_EQ(app.Parameters.Count(), 4);
  const char* expected[][2] = {{"-hide", "true"}, {"x", ""}, {"y", "1=2"}, {"x", "second"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S(app.Parameters.GetKeyText(i)), expected[i][0]);
    EXPECT_EQ(S(app.Parameters.GetString(i)), expected[i][1]);
  }
  // Lookup ignores case, so "X" finds "x".
  EXPECT_EQ(S(app.Parameter("X")), "");  // the first pair of a name wins
  EXPECT_EQ(S(app.Parameter("y")), "1=2");

  struct Case {
    std::vector<std::string> arguments;
    bool hidden;
  };
  // Only the value "true", in whatever case, hides the program; a bare "-hide" or "-hide=1" does
  // not.
  const Case cases[] = {
      {{"-hide=true"}, true}, {{"-hide=TRUE"}, true},      {{"-hide"}, false},
      {{"-hide=1"}, false},   {{"a", "-hide=True"}, true}, {{}, false},
  };
  for (const Case& c : cases) {
    // Parsing again replaces the earlier pairs. If they piled up, the "-hide=true" of the first
    // case would win every later lookup and the third case would fail.
    app.ParseCommandLine(c.arguments);
    // back() on an empty vector is undefined, hence the separate branch for the case without
    // arguments.
    EXPECT_EQ(app.StartHidden(), c.hidden) << (c.arguments.empty() ? "" : c.arguments.back());
  }
}

TEST_F(Framework, SiteAddressComesFromCommandLineThenSettingThenProgram) {
  {
    // The inner scope ends this application before the next is built; the stored setting outlives
    // it, and the next one reads it while being constructed.
    clsVCLApplication app("Kestro", "KTRO", "https://example.org/");
    EXPECT_EQ(S(app.SiteAddress), "https://example.org");  // without its trailing "/"
    ASSERT_TRUE(app.WriteSetting("site", "http://127.0.0.1:8080"));
  }
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  EXPECT_EQ(S(app.SiteAddress), "http://127.0.0.1:8080");
  EXPECT_EQ(S(app.SiteRefused), "");
  // A host alone, or with its port, is a host of the web.
  const struct {
    const char* named;
    const char* taken;
  } taken[] = {{"127.0.0.1:18001", "http://127.0.0.1:18001"},
               {" localhost/ ", "http://localhost"},
               {"shop-2.example.org:443/", "http://shop-2.example.org:443"}};
  for (const auto& c : taken) {
    ASSERT_TRUE(app.WriteSetting("site", c.named));
    // The site is settled at construction, so every setting needs a new application. Both find the
    // same stored value because they carry the same name.
    clsVCLApplication other("Kestro", "KTRO", "https://example.org");
    EXPECT_EQ(S(other.SiteAddress), c.taken) << c.named;
    EXPECT_EQ(S(other.SiteRefused), "") << c.named;
  }
  // Only the web may stand in, and what cannot is never swapped for another
  // address: it is said, no site is reached, and a transfer to a path of the
  // site fails with that reason.
  for (const char* bad : {"file:///etc", "ftp://127.0.0.1:18001", "-x", "http://", "javascript:alert(1)",
                          "127.0.0.1:123456", "host:80x", ":80"}) {
    ASSERT_TRUE(app.WriteSetting("site", bad));
    clsVCLApplication other("Kestro", "KTRO", "https://example.org");
    EXPECT_EQ(S(other.SiteAddress), "") << bad;
    // The message is compared as single bytes, where E8 is the Latin-1 e with a grave accent. The
    // space after the escape matters, because a hex escape takes in every hex digit that follows
    // it.
    EXPECT_NE(S(other.SiteRefused).find(std::string("\"") + bad + "\" non \xE8 un indirizzo http://"),
              std::string::npos)
        << S(other.SiteRefused);
    EXPECT_FALSE(other.DownloadFile("/download/kestro/list.002.txt", vcl::AnsiString(dir.Path("list.txt"))));
    // The reason for the failure is the requested path, a colon and the same text that SiteRefused
    // holds.
    EXPECT_EQ(S(other.LastTransferError()), "/download/kestro/list.002.txt: " + S(other.SiteRefused));
  }
}

TEST_F(Framework, SiteOnTheProcessCommandLineWins) {
  // The pair is read from the process's own command line: run this test
  // binary again with it.
  std::string self(4096, '\0');
  // readlink returns the length and adds no terminator, so the buffer is cut down to what was
  // really written.
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size())));
  std::string out = dir.Path("out.txt");
  // The filter limits the second run to PrintsItsSite; without it the child would run this test
  // again and start another child in turn. Its output goes to a file that is read once the command
  // has finished.
  std::string command = "'" + self +
                        "' --gtest_filter=Framework.PrintsItsSite -site=http://127.0.0.1:9/ -hide=true > '" +
                        out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(dir.Read("out.txt").find("site=http://127.0.0.1:9 hidden=1"), std::string::npos);
}

// Serves as the child of the test above and checks nothing itself. The application gets no
// ParseCommandLine call here, so what it prints comes from the process's own arguments. The
// wording of the line must match what that test searches for.
TEST_F(Framework, PrintsItsSite) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  std::printf("site=%s hidden=%d\n", app.SiteAddress.c_str(), app.StartHidden() ? 1 : 0);
}

TEST_F(Framework, SettingsLiveUnderTheApplicationsKey) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  // Nothing is stored yet, so the caller's default comes back.
  EXPECT_EQ(S(app.ReadSetting("colour", "blue")), "blue");
  ASSERT_TRUE(app.WriteSetting("colour", "red"));
  EXPECT_EQ(S(app.ReadSetting("colour", "blue")), "red");
  // Reading the same value through the registry function fixes where it lives: a key under
  // \Software\Qarn named after the application.
  EXPECT_EQ(S(ReadRegistryString("\\Software\\Qarn\\Kestro", "colour", "")), "red");
  // The store cannot be written: false, nothing thrown.
  ScopedEnv nowhere("XDG_CONFIG_HOME", "/proc/no-such-folder");
  EXPECT_FALSE(app.WriteSetting("colour", "green"));
  // Reading follows the environment too: the "red" stored earlier is out of reach now, so the
  // default returns, which also shows that no value is remembered in between.
  EXPECT_EQ(S(app.ReadSetting("colour", "blue")), "blue");
}

TEST_F(Framework, AskYesNoShowsItsBoxAndOnlyYesProceeds) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  auto& dialogs = vcl::ScriptedDialogs();
  // Without a question the box has only an OK button, needs no scripted answer and returns false,
  // so false does not always mean that the user said no.
  EXPECT_FALSE(app.AskYesNo("Attenzione", /*warning=*/true, /*ask=*/false));
  // Answers are scripted before the call that shows the box, because AskYesNo returns only once it
  // has one.
  dialogs.Answer(vcl::IDYES);
  EXPECT_TRUE(app.AskYesNo("Procedo?", /*warning=*/false, /*ask=*/true));
  dialogs.Answer(vcl::IDNO);
  EXPECT_FALSE(app.AskYesNo("Procedo?", /*warning=*/false, /*ask=*/true));
  ASSERT_EQ(dialogs.asked.size(), 3u);
  // The two switches work independently: warning picks the icon and ask picks the buttons. The
  // application's name is the caption.
  EXPECT_EQ(dialogs.asked[0].flags, vcl::MB_ICONWARNING | vcl::MB_OK);
  EXPECT_EQ(dialogs.asked[0].caption.str(), "Kestro");
  EXPECT_EQ(dialogs.asked[0].text.str(), "Attenzione");
  EXPECT_EQ(dialogs.asked[1].flags, vcl::MB_ICONINFORMATION | vcl::MB_YESNO);
}

TEST_F(Framework, PrivacyAnswerIsStoredAndARefusalExplained) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  auto& dialogs = vcl::ScriptedDialogs();
  // One answer is enough for two boxes: the notice asks, and the explanation that follows a
  // refusal has only an OK button.
  dialogs.Answer(vcl::IDNO);
  EXPECT_FALSE(app.AcceptPrivacy());
  EXPECT_FALSE(app.PrivacyAccepted);
  // A refusal is stored as "0" and an acceptance as "2"; other code that reads the setting has to
  // know both.
  EXPECT_EQ(S(app.ReadSetting("privacy", "")), "0");
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0].text.str(), PrivacyNoticeText().str());
  EXPECT_EQ(dialogs.asked[0].flags, vcl::MB_ICONINFORMATION | vcl::MB_YESNO);
  EXPECT_EQ(dialogs.asked[1].flags, vcl::MB_ICONWARNING | vcl::MB_OK);
  EXPECT_EQ(dialogs.asked[1].text.str().substr(0, 40), "Se non accetti le norme sulla privacy e ");
  EXPECT_NE(dialogs.asked[1].text.str().find("\n\nGrazie."), std::string::npos);

  // Forgets the boxes seen so far, so the count at the end covers the second attempt alone. A
  // refusal is not final: the same application can ask again.
  dialogs.Clear();
  dialogs.Answer(vcl::IDYES);
  EXPECT_TRUE(app.AcceptPrivacy());
  EXPECT_TRUE(app.PrivacyAccepted);
  EXPECT_EQ(S(app.ReadSetting("privacy", "")), "2");
  EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(Framework, WebLinkOpensTheApplicationsPage) {
  // A stand-in for the desktop's opener writes down what it was given.
  std::filesystem::create_directories(dir.Path("bin"));
  std::string opener = dir.Path("bin/xdg-open");
  // The script writes to a temporary name and then renames it. A rename within one folder happens
  // in one step, so the loop that waits for "opened" cannot find it half written.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << dir.Path("opened.tmp") << "\"\nmv \""
                        << dir.Path("opened.tmp") << "\" \"" << dir.Path("opened") << "\"\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  // The private folder comes first so that its opener is the one found, but the old PATH stays
  // behind it because the script needs mv, which is a program of its own.
  ScopedEnv path("PATH", dir.Path("bin") + ":" + std::getenv("PATH"));

  clsVCLApplication app("Kestro Pro", "KTRO", "https://example.org");
  // The application's name is escaped for use in a query, so its space becomes %20.
  EXPECT_EQ(S(app.WebLinkAddress()), "https://example.org?application=Kestro%20Pro&k=0");
  app.OpenWebLink();
  for (int i = 0; i < 2000 && !std::filesystem::exists(dir.Path("opened")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(dir.Read("opened"), "https://example.org?application=Kestro%20Pro&k=0");
}

TEST_F(Framework, DataFolderIsAppDataElseTheXdgDataFolder) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  ScopedEnv appData("APPDATA", "C:\\Users\\anna\\AppData\\Roaming\\");
  // Backslashes turn into slashes, and the one already at the end is not doubled before the rest
  // is added.
  EXPECT_EQ(S(app.DataFolder()), "C:/Users/anna/AppData/Roaming/QARN/Kestro/");
  // APPDATA has priority, so it must be gone before the XDG folder is considered at all.
  appData.Unset();
  ScopedEnv xdg("XDG_DATA_HOME", "/home/anna/.local/share");
  EXPECT_EQ(S(app.DataFolder()), "/home/anna/.local/share/QARN/Kestro/");
}

TEST(WebCommand, DocumentHoldsOneCommandWithItsFieldsBeforeTheAddress) {
  clsXML document;
  // An empty address is refused and leaves the document without a single element, not with a
  // half-built command.
  EXPECT_FALSE(AddWebCommand(document, "", clsStrings(), 1));
  EXPECT_EQ(document.ChildCount(), 0);

  ASSERT_TRUE(AddWebCommand(document, "http://h/x", clsStrings(), 1));
  EXPECT_EQ(S(document.GetXML()),
            "<qarn>\r\n\t<commands>\r\n\t\t<command type=\"get\">\r\n\t\t\t<fields />\r\n"
            "\t\t\t<url>http://h/x</url>\r\n\t\t</command>\r\n\t</commands>\r\n</qarn>\r\n");

  struct Case {
    int type;
    const char* name;
  };
  // Type 1, used above, is "get"; 0 is "post" and 2 is "patch". A number without a meaning of its
  // own, such as 7, is sent as "post".
  for (Case c : {Case{0, "post"}, Case{2, "patch"}, Case{7, "post"}}) {
    clsXML posted;
    clsStrings fields;
    fields.AddValue("&a", "1");
    fields.AddValue("&b", "x <y>");
    ASSERT_TRUE(AddWebCommand(posted, "http://h/x", fields, c.type));
    // The markup characters in names and values must come out escaped: "&a" becomes "&amp;a" in
    // the attribute, and "x <y>" becomes "x &lt;y&gt;" in the text.
    EXPECT_EQ(S(posted.GetXML(clsString(), /*compact=*/true)),
              std::string("<qarn><commands><command type=\"") + c.name +
                  "\"><fields><field name=\"&amp;a\">1</field><field name=\"&amp;b\">x &lt;y&gt;</field>"
                  "</fields><url>http://h/x</url></command></commands></qarn>");
  }
}

TEST(SpeechText, TagsChooseVoicePitchAndVolume) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  // A new application asks for no particular gender, a pitch of -4 and a volume of 70. The word
  // "file" is respelled "fail" in either case so that it is pronounced properly.
  EXPECT_EQ(
      S(app.SpeechText("Apri il FILE e il file")),
      "<voice required='Language=410;'><pitch absmiddle='-4'><volume level='70'>Apri il fail e il fail");
  app.SpeechVoice = 2;
  // Pitch 0 and volume 100 need no tag, so both disappear from the text.
  app.SpeechPitch = 0;
  app.SpeechVolume = 100;
  // Only the whole word is respelled: "profile" ends in "file" and stays as it is.
  EXPECT_EQ(S(app.SpeechText("profile")), "<voice required='Language=410;Gender=Female'>profile");
  app.SpeechVoice = 1;
  EXPECT_EQ(S(app.SpeechText("")), "<voice required='Language=410;Gender=Male'>");
}

TEST(SpeechText, SilentWhileSpeechIsOff) {
  clsVCLApplication app("Kestro", "KTRO", "https://example.org");
  ScopedEnv library("QARN_CALL_LIBRARY", "/no-such-library.so");
  EXPECT_FALSE(app.Speak("Ciao", /*stop=*/false));
  EXPECT_TRUE(vcl::ScriptedDialogs().asked.empty());  // the library was not even looked for
}

// ---- The archive ----

// An archive component that writes down the statements it is given.
class RecordingArchive : public TOrvanteArchive {
 public:
  RecordingArchive() : TOrvanteArchive(nullptr) {}
  // Notes the statement before passing it on, so one that fails is recorded as well. Queries and
  // executed statements share one list, which therefore shows their order.
  int SqlQuery(const clsString& sql, const clsString& name) override {
    statements.push_back(S(sql));
    return TOrvanteArchive::SqlQuery(sql, name);
  }
  int SqlExecute(const clsString& sql) override {
    statements.push_back(S(sql));
    return TOrvanteArchive::SqlExecute(sql);
  }
  std::vector<std::string> statements;
};

struct Archive : Framework {
  // Lessons 1..5; attachments pointing at lessons 1, 3 (missing), 4, 9
  // (missing), 3 (missing).
  void Fill() {
    archive.SetArchive(vcl::AnsiString(dir.Path("school.qrn")));
    archive.SetConnected(true);
    // An ASSERT inside a helper leaves only the helper; the test that called Fill carries on, with
    // the failure recorded.
    ASSERT_TRUE(archive.Connected());
    ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Lesson", "idLesson,name", "LT")));
    ASSERT_TRUE(archive.CreateTable(orvante::clsTableInfo(nullptr, "Note", "idNote,idLesson,kind", "LLT")));
    for (int id : {1, 2, 4, 5})
      archive.SqlExecute(C("insert into Lesson (idLesson,name) values (" + std::to_string(id) + ",'l')"));
    int note = 0;
    for (int lesson : {1, 3, 4, 9, 3}) {
      ++note;
      // Note 1 belongs to lesson 1 and note 3 to lesson 4; notes 2, 4 and 5 have no lesson. Note 5
      // alone is of kind "keep", which lets a condition spare it.
      archive.SqlExecute(C("insert into Note (idNote,idLesson,kind) values (" + std::to_string(note) + "," +
                           std::to_string(lesson) + ",'" + (note == 5 ? "keep" : "x") + "')"));
    }
    // The statements that built the tables are dropped, so a test sees only those run after this
    // point.
    archive.statements.clear();
  }
  // Returns the ids of the remaining notes in ascending order. Its own select goes through the
  // recording archive and is added to the statements, so a test must compare those before calling
  // it or clear them afterwards.
  std::vector<int> Notes() {
    std::vector<int> ids;
    int q = archive.SqlQuery("select * from Note order by idNote", "");
    for (; !archive.SqlEof(q); archive.SqlNext(q))
      ids.push_back(archive.SqlGetIntFieldByName(q, "idNote", -1));
    archive.SqlClose(q);
    return ids;
  }
  // Declared before app and so destroyed after it: the archive an application is bound to outlives
  // the application.
  RecordingArchive archive;
  clsVCLApplication app{"Kestro", "KTRO", "https://example.org"};
};

TEST_F(Archive, DeleteOrphanRowsDeletesByKeyInOneStatement) {
  Fill();
  app.AttachArchive(&archive);
  app.DeleteOrphanRows("Note", "idNote", "Lesson", "idLesson", "Note.kind='x'");
  // In the joined row a missing lesson reads as id 0, which is how the select finds orphans. Notes
  // 2 and 4 match; note 5 is an orphan too, but the condition on kind excludes it. The keys found
  // go into a single delete, separated by ";".
  EXPECT_EQ(
      archive.statements,
      (std::vector<std::string>{
          "select * from Note left join Lesson on Note.idLesson=Lesson.idLesson where Lesson.idLesson=0 and "
          "Note.kind='x'",
          "delete from Note where idNote=2;4"}));
  EXPECT_EQ(Notes(), (std::vector<int>{1, 3, 5}));

  // Nothing left to delete: only the select runs.
  archive.statements.clear();
  // An empty condition places no limit on the orphans, so the spared note 5 goes now.
  app.DeleteOrphanRows("Note", "idNote", "Lesson", "idLesson", "");
  ASSERT_EQ(archive.statements.size(), 2u);
  EXPECT_EQ(archive.statements[1], "delete from Note where idNote=5");
  archive.statements.clear();
  app.DeleteOrphanRows("Note", "idNote", "Lesson", "idLesson", "");
  EXPECT_EQ(archive.statements.size(), 1u);
  EXPECT_EQ(Notes(), (std::vector<int>{1, 3}));
}

TEST_F(Archive, OpenSaveAndCloseFollowTheConnection) {
  app.CloseArchive();  // nothing bound: nothing happens
  app.AttachArchive(&archive);
  app.CloseArchive();  // bound but not connected: nothing happens
  EXPECT_FALSE(archive.Connected());

  Fill();
  // This row exists only in the open archive until CloseArchive saves it; finding it after the
  // file is opened again proves the save.
  archive.SqlExecute("insert into Lesson (idLesson,name) values (7,'new')");
  app.CloseArchive();  // saves, then disconnects
  EXPECT_FALSE(archive.Connected());

  app.OpenArchive(C(dir.Path("school.qrn")));
  ASSERT_TRUE(archive.Connected());
  // The -1 is the answer when no row is found, so 7 can only come from the saved row.
  EXPECT_EQ(archive.QueryInt("select * from Lesson where idLesson=7", -1, false), 7);

  // Opening a second path closes the first.
  app.OpenArchive(C(dir.Path("other.qrn")));
  EXPECT_EQ(archive.Archive().str(), dir.Path("other.qrn"));
  // Binding nullptr releases the archive from the application.
  app.AttachArchive(nullptr);
  EXPECT_EQ(app.Archive, nullptr);
}

}  // namespace
