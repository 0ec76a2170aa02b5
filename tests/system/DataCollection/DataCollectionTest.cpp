// The research record: its exact text, the files in QOR-resultater (a new one after every
// challenge, the typed id kept out of the path), the lists' limit, the mailto link, and what
// the app's parts feed into it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/Files.h"
#include "platform/services/UrlOpener.h"
#include "platform/services/XdgOpenUrlOpener.h"
#include "support/TestWorld.h"
#include "system/DataCollection/DataCollection.h"
#include "system/DataCollection/SendEmailGUI.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

// Drives the research record through its static calls and compares what leaves it: files on disk
// and mailto links. The fixture holds one DataCollection and one SendEmailGUI in a test world;
// values go in through the static Add and Set calls, and SaveRunToDisk or PrepareMailto turns the
// collected record into text. The mail link tests replace the UrlOpener service with this
// recorder, so no mail program starts. The XdgOpen tests stand apart from the record and run the
// real opener against small shell scripts that leave a file as proof.
class RecordingOpener : public platform::UrlOpener {
 public:
  // The list belongs to the test and is only borrowed. With works false, Open answers as if
  // nothing took the link.
  explicit RecordingOpener(std::vector<std::string>* opened, bool works = true) : opened_(opened), works_(works) {}
  bool Open(const std::string& url) override {
    // Recorded before the answer, so a refused link is in the list as well.
    opened_->push_back(url);
    return works_;
  }

 private:
  std::vector<std::string>* opened_;
  bool works_;
};

class DataCollectionTest : public testing::Test {
 protected:
  DataCollectionTest() {
    // The static calls need an instance in the scene, so it is made before any test body runs.
    data = &w->scene().CreateObject("DataCollection").AddComponent<DataCollection>();
    form = &w->scene().CreateObject("SendEmailGUI").AddComponent<SendEmailGUI>();
  }
  fs::path Folder() const { return w.dataDir / DataCollection::Folder; }
  std::vector<std::string> Files() const { return platform::Files::List(Folder()); }
  // Dereferenced without a check, so the name must come from Files().
  std::string Read(const std::string& name) const { return *platform::Files::Read(Folder() / name); }
  // A challenge as the app reports it: its start, its samples, its end.
  static void Challenge(float cruising, float at, std::vector<float> speeds, std::vector<float> times) {
    DataCollection::AddCHChruisingSpeed(cruising);
    DataCollection::AddCHCruisingSpeedStamp(at);
    DataCollection::AddCHSpeed(speeds);
    DataCollection::AddCHSpeedStamps(times);
    // Saving comes last, so the file already holds this challenge's speed and samples.
    DataCollection::SaveRunToDisk();
  }

  test::TestWorld w;
  DataCollection* data = nullptr;
  SendEmailGUI* form = nullptr;
};

}  // namespace

TEST_F(DataCollectionTest, EachChallengeWritesANewFileWithTheWholeRecordSoFar) {
  // SaveID moves the typed text into the record, where it shows up both in the first line and in
  // the file name.
  form->inputField = "P-07";
  form->SaveID();
  DataCollection::SetMobileModel("Pixel 7");
  DataCollection::SetMobileOS("Android 14");
  DataCollection::SetBatteryLevelStart(0.85f);
  DataCollection::AddCruisingSpeed(1.25f);
  DataCollection::AddCruisingSpeedStamp(31.5f);
  DataCollection::AddTimeSpeedOnHV(4);
  Challenge(1.25f, 40, {1.5f, 1.75f}, {1, 2});
  w->Frame(1.0f);  // the next file has a later time stamp
  Challenge(1.3f, 95.25f, {0.5f}, {1});

  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  // The text is compared byte for byte, spelling of the labels included. A comma follows each
  // value, the last one too, and a list without values ends after its colon and space. The samples
  // of both challenges stand in one row: 1.5 and 1.75 from the first, then 0.5.
  EXPECT_EQ(Read(files[1]),
            "Participant ID: P-07\n"
            "MobileDevice: Pixel 7\n"
            " /MobileOS: Android 14\n"
            " /BatteryStart: 0.85\n"
            " /BatteryEnd: 0\n"
            " /Stops: 0\n"
            " /CrusingSpeeds: 1.25,\n"
            " /CruisingSpeedStamps: 31.5,\n"
            " /TimeSpeendOnHV: 4,\n"
            " /StoryPath: \n"
            " /CHCrusingSpeeds: 1.25,1.3,\n"
            " /CHCrusingSpeedStamps: 40,95.25,\n"
            " /CHSpeeds: 1.5,1.75,0.5,\n"
            " /CHSpeedStamps: 1,2,1,\n");
  EXPECT_NE(Read(files[0]).find(" /CHSpeeds: 1.5,1.75,\n"), std::string::npos) << "the first file has the first only";
  // The id stands at the end of the name, after the prefix and whatever marks the time.
  for (const auto& f : files) EXPECT_TRUE(f.starts_with("loeb_") && f.ends_with("_P-07.txt")) << f;
  EXPECT_EQ(w.CountLogsStartingWith("[DataCollection] Løb gemt lokalt: " + Folder().string() + "/loeb_"), 2);
}

TEST_F(DataCollectionTest, WithoutAParticipantTheFileIsUnknownAndTheFirstLineEmpty) {
  DataCollection::SaveRunToDisk();
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].ends_with("_ukendt.txt")) << files[0];
  const std::string text = Read(files[0]);
  EXPECT_TRUE(text.starts_with("Participant ID: \nMobileDevice: \n")) << text;
  // No comma follows the label, since commas come only with values.
  EXPECT_NE(text.find("\n /CrusingSpeeds: \n"), std::string::npos) << "an empty list is empty";
}

TEST_F(DataCollectionTest, ASecondSaveInTheSameSecondDoesNotOverwriteTheFirst) {
  DataCollection::SaveRunToDisk();
  // No frame runs between the two saves. The extra value makes the texts differ, so the comparison
  // below can tell the two files apart.
  DataCollection::AddCruisingSpeed(2);
  DataCollection::SaveRunToDisk();
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(Read(files[0]), Read(files[1]));
}

// The id has two forms: IdForFileName replaces characters for the path, while the record's first
// line keeps what was typed. Replacement goes byte by byte, so the ø in "Søren", two bytes in
// UTF-8, gives two underscores. An empty id becomes "ukendt", and a long one is cut at
// MaxIdInFileName.
TEST_F(DataCollectionTest, ATypedIdNeverLeadsOutOfTheFolderAndStaysWholeInTheContent) {
  struct Case {
    std::string id;
    std::string inName;
  } cases[] = {
      {"P-07_b", "P-07_b"},
      {"../../etc/passwd", "______etc_passwd"},
      {"/tmp/x", "_tmp_x"},
      {"a\\b:c*?\"<>|", "a_b_c______"},
      {"Søren", "S__ren"},
      {"line\nbreak", "line_break"},
      {"..", "__"},
      {"", "ukendt"},
      {std::string(100, 'x'), std::string(DataCollection::MaxIdInFileName, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(DataCollection::IdForFileName(c.id), c.inName) << c.id;

  // Set directly and not through the form, so the file name has to be made harmless at the time of
  // saving.
  DataCollection::SetParticpantID("../../escape");
  DataCollection::SaveRunToDisk();
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].ends_with("______escape.txt")) << files[0];
  EXPECT_TRUE(Read(files[0]).starts_with("Participant ID: ../../escape\n"));
  // The list counts files and leaves folders out, as the results folder itself lies here.
  EXPECT_EQ(platform::Files::List(w.dataDir).size(), 0u) << "nothing beside the folder";
}

TEST_F(DataCollectionTest, AFolderThatCannotBeMadeIsAWarningNotAFailure) {
  // A plain file already has the folder's name, so the folder cannot be created. The save must end
  // in one warning and must not throw.
  platform::Files::WriteAtomic(Folder(), "a file where the folder should be");
  DataCollection::SaveRunToDisk();
  EXPECT_EQ(w.CountLogsStartingWith("[DataCollection] Kunne ikke gemme løb lokalt: "), 1);
}

TEST_F(DataCollectionTest, WithoutAnInstanceSavingAndTheLinkSaySoOnce) {
  // data points to the destroyed component from here on and must not be used. A frame follows, so
  // the static calls below meet a scene without the record.
  w->scene().Destroy(&data->gameObject());
  w->Frame(0.1f);
  DataCollection::AddCruisingSpeed(1);
  DataCollection::SaveRunToDisk();
  // Both calls are made twice and each may log its message once, so a repeated call does not fill
  // the log.
  DataCollection::SaveRunToDisk();
  EXPECT_EQ(DataCollection::PrepareMailto(), "");
  DataCollection::PrepareMailto();
  EXPECT_EQ(w.CountLogsStartingWith("[DataCollection] SaveRunToDisk: ingen DataCollection-instans i scenen."), 1);
  EXPECT_EQ(w.CountLogsStartingWith("[DataCollection] PrepareMailto: ingen DataCollection-instans i scenen."), 1);
  EXPECT_TRUE(Files().empty());
}

TEST_F(DataCollectionTest, EachListKeepsItsNewestValues) {
  // Values 0 to MaxListValues + 9 go in, ten more than fit. The ten oldest, 0 to 9, fall out,
  // which leaves 10 in front and MaxListValues + 9 at the back.
  for (std::size_t i = 0; i < DataCollection::MaxListValues + 10; ++i) {
    DataCollection::AddCruisingSpeed(static_cast<float>(i));
    DataCollection::AddStoryPath("p" + std::to_string(i));
  }
  // A single batch of three times the limit has to be cut as well, not just values added one by
  // one.
  DataCollection::AddCHSpeed(std::vector<float>(DataCollection::MaxListValues * 3, 2.5f));
  ASSERT_EQ(data->CruisingSpeeds.size(), DataCollection::MaxListValues);
  EXPECT_EQ(data->CruisingSpeeds.front(), 10.0f);
  EXPECT_EQ(data->CruisingSpeeds.back(), static_cast<float>(DataCollection::MaxListValues + 9));
  EXPECT_EQ(data->storyPath.front(), "p10");
  EXPECT_EQ(data->CHSpeeds.size(), DataCollection::MaxListValues);
}

// The form first stores the typed id and then opens the link. The id goes into the subject, and
// the body starts at MobileDevice without the participant line that the file has.
TEST_F(DataCollectionTest, TheMailLinkIsPrefilledAndEscapedAsUriData) {
  std::vector<std::string> opened;
  w->services().Set<platform::UrlOpener>(std::make_unique<RecordingOpener>(&opened));
  data->mail.RecipientAddress = "forsker+qor@example.org";
  DataCollection::SetMobileModel("Pixel 7");
  DataCollection::AddCruisingSpeed(1.5f);
  form->inputField = "Ida & Bo";
  form->PrepareMailto();
  ASSERT_EQ(opened.size(), 1u);
  // Characters outside the unreserved set are escaped: the plus becomes %2B, the dash its three
  // UTF-8 bytes and the ampersand %26, which would otherwise start a new field. Only the @ of the
  // address stays. Line breaks, a bare \n in the record, go out as %0D%0A.
  EXPECT_EQ(opened[0],
            "mailto:forsker%2Bqor@example.org?subject=QOR-data%20%E2%80%93%20Participant%20Ida%20%26%20Bo&body="
            "MobileDevice%3A%20Pixel%207%0D%0A%20%2FMobileOS%3A%20%0D%0A%20%2FBatteryStart%3A%200%0D%0A%20%2F"
            "BatteryEnd%3A%200%0D%0A%20%2FStops%3A%200%0D%0A%20%2FCrusingSpeeds%3A%201.5%2C%0D%0A%20%2F"
            "CruisingSpeedStamps%3A%20%0D%0A%20%2FTimeSpeendOnHV%3A%20%0D%0A%20%2FStoryPath%3A%20%0D%0A%20%2F"
            "CHCrusingSpeeds%3A%20%0D%0A%20%2FCHCrusingSpeedStamps%3A%20%0D%0A%20%2FCHSpeeds%3A%20%0D%0A%20%2F"
            "CHSpeedStamps%3A%20%0D%0A");
  // The logged count is the body's size before escaping, not the length of the link.
  EXPECT_TRUE(w.Logged("[DataCollection] Mail klargjort til forsker+qor@example.org (" +
                       std::to_string(data->BuildBody().size()) + " tegn)"));
  EXPECT_EQ(data->participantsID, "Ida & Bo") << "the form keeps the id too";

  // An empty field gives "ukendt" in the subject, the same word the file name uses.
  form->inputField.clear();
  form->PrepareMailto();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[1].find("subject=QOR-data%20%E2%80%93%20Participant%20ukendt&"), std::string::npos) << opened[1];
}

TEST_F(DataCollectionTest, AFullRecordStillFitsTheMailLink) {
  std::vector<std::string> opened;
  w->services().Set<platform::UrlOpener>(std::make_unique<RecordingOpener>(&opened));
  data->mail.RecipientAddress = "forsker@example.org";
  DataCollection::SetMobileModel("Samsung Galaxy A54 5G");
  DataCollection::SetMobileOS("Android OS 14 / API-34 (UP1A.231005.007/A546BXXU7CWK3)");
  std::vector<float> values;
  // Dividing by 7 gives values with long fractions, so the numbers take up much room when written
  // as text. Every number list is then filled to its limit.
  for (std::size_t i = 0; i < DataCollection::MaxListValues; ++i) values.push_back(1234.5678f + static_cast<float>(i) / 7);
  for (float v : values) {
    DataCollection::AddCruisingSpeed(v / 1000);
    DataCollection::AddCruisingSpeedStamp(v);
    DataCollection::AddTimeSpeedOnHV(v / 100);
    DataCollection::AddCHChruisingSpeed(v / 1000);
    DataCollection::AddCHCruisingSpeedStamp(v);
  }
  DataCollection::AddCHSpeed(values);
  DataCollection::AddCHSpeedStamps(values);
  const std::string link = DataCollection::PrepareMailto();
  ASSERT_EQ(opened.size(), 1u);
  // The link is measured after escaping, where a comma takes three characters.
  EXPECT_LE(link.size(), DataCollection::MaxMailtoLength);
}

TEST_F(DataCollectionTest, ALinkNoMailProgramTakesIsSaidInTheLog) {
  std::vector<std::string> opened;
  // The opener refuses, so PrepareMailto must return an empty link and may not log that the mail
  // is ready.
  w->services().Set<platform::UrlOpener>(std::make_unique<RecordingOpener>(&opened, false));
  EXPECT_EQ(DataCollection::PrepareMailto(), "");
  EXPECT_EQ(w.CountLogsStartingWith("[DataCollection] No mail program took the link"), 1);
  EXPECT_EQ(w.CountLogsStartingWith("[DataCollection] Mail klargjort"), 0);
}

TEST(XdgOpen, TheLinkGoesToTheOpenerAsOneArgumentWithoutAShell) {
  const fs::path dir = test::MakeTempFolder("xdg-open");
  const fs::path seen = dir / "seen";
  const fs::path fake = dir / "fake-xdg-open";
  // The script writes the number of arguments and the first argument, as in "1|mailto:...". It
  // writes to a .tmp file and renames it, so the waiting loop cannot find a half-written file.
  platform::Files::WriteAtomic(fake, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " + seen.string() + ".tmp && mv " +
                                         seen.string() + ".tmp " + seen.string() + "\n");
  fs::permissions(fake, fs::perms::owner_all);
  // A shell would run the $() and the backquotes. The text must arrive unchanged, as one argument.
  const std::string link = "mailto:a@example.org?subject=x%20y&body=$(touch%20pwned);`id`";
  {
    platform::XdgOpenUrlOpener opener(fake.string());
    ASSERT_TRUE(opener.Open(link));
    // The script may still be running when Open returns, so the test waits up to 500 times 10 ms,
    // or 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(opener.Open("-h")) << "an option is never handed over";
  }
  ASSERT_TRUE(fs::exists(seen));
  EXPECT_EQ(*platform::Files::Read(seen), "1|" + link);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  // A program that does not exist must make Open return false.
  EXPECT_FALSE(platform::XdgOpenUrlOpener((dir / "missing").string()).Open(link));
  fs::remove_all(dir);
}

TEST(XdgOpen, OnlyMailAndSecurePagesAreHandedOver) {
  struct Case {
    const char* link;
    bool handed;
  };
  // The scheme is compared without regard to case. A scheme alone is not enough, so "mailto:" is
  // refused, and so are links with a control character such as a line break or \x7f, even when
  // they begin with an accepted scheme.
  for (const Case& c : {Case{"mailto:a@example.org?subject=x", true}, Case{"MAILTO:a@example.org", true},
                        Case{"https://example.org/privatliv", true}, Case{"http://example.org/", false},
                        Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                        Case{"-h", false}, Case{"mailto:", false}, Case{"", false},
                        Case{"mailto:a@example.org\nfile:///etc/passwd", false},
                        Case{"https://example.org/\x7f", false}, Case{"/usr/bin/xterm", false}}) {
    const std::string link = c.link;
    EXPECT_EQ(platform::XdgOpenUrlOpener::Handed(link), c.handed) << c.link;
  }
  // Refused before anything starts; a link it takes runs the opener.
  const fs::path dir = test::MakeTempFolder("xdg-refused");
  const fs::path fake = dir / "fake-xdg-open";
  // The script leaves the file "ran" behind, which shows that the opener started a program.
  platform::Files::WriteAtomic(fake, "#!/bin/sh\ntouch " + (dir / "ran").string() + "\n");
  fs::permissions(fake, fs::perms::owner_all);
  {
    platform::XdgOpenUrlOpener opener(fake.string());
    EXPECT_FALSE(opener.Open("file:///etc/passwd"));
    EXPECT_TRUE(opener.Open("https://example.org/"));
    // Waits up to 5 seconds, as the script may finish after Open has returned.
    for (int i = 0; i < 500 && !fs::exists(dir / "ran"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(dir / "ran")) << "the fake opener runs for a link it takes";
  fs::remove_all(dir);
}
