// The diagnostic trace on its own: its number and string texts, the exact batch layout of a
// small fixture run, the buffers' limits, the debug-phone rule, the log hook with its masked
// tokens, the status line and the rule of which addresses may carry the token.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sensors/SensorService.h"
#include "platform/storage/MemoryCredentialStore.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/QorTraceLogFeed.h"
#include "system/ClassSystem/RunClock.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/GameData/RunRecordLink.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/Debug/DebugHud.h"
#include "system/Shared/PauseQuery.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"

using namespace qor;
using nlohmann::json;

namespace {

// Thirty-two hex characters, stored as the participant token by Join and passed straight to
// Redacted in the masking test, so both look for the same text.
constexpr const char* kToken = "5e5e5e5e0a0a0a0a5e5e5e5e0a0a0a0a";

// Sets just the fields the trace tests vary. With seconds at 1 the distance and speed columns of a
// sample hold the same number, which keeps the expected values easy to read.
TrackingData Interval(float metres, float seconds, float cruising, float challengeMetres) {
  TrackingData d;
  d.Distance = metres;
  d.TimeDuration = seconds;
  d.CruisingSpeed = cruising;
  d.ChallengeDistance = challengeMetres;
  return d;
}

// The trace is reached through static calls, so the fixture supplies the world those calls read: a
// credential store in memory, a stub API and a device with a known model.
class QorTraceTest : public testing::Test {
 protected:
  // The stub API keeps these tests off the network, and the device model set here comes back word
  // for word in the "device" member of the batch.
  QorTraceTest() {
    w->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
    ClassSession::SetApi(std::make_unique<StubQorApi>());
    auto& device = w->Service<platform::DeviceInfo>();
    device.deviceModel = "Pixel 7";
    DebugHud::Bootstrap();  // the app's log lines reach the trace through the overlay
  }
  // Writes the membership directly into the saved data, so no join request and no flush take
  // place. The code and username turn up in the batch; the token must not.
  static void Join() {
    auto& d = SaveGameManager::Instance().savedData.savedClassData;
    d.joined = true;
    d.code = "mp4r";
    d.username = "Ida";
    d.participantToken = kToken;
    d.className = "7.a";
  }
  // Takes everything held, with sequence number 1 and not final. json::parse throws on malformed
  // text, so each test that goes through here also checks that the batch is valid JSON.
  static json Batch() {
    return json::parse(QorTrace::BatchJson(1, false, QorTrace::SamplesHeld(), QorTrace::EventsHeld(),
                                           QorTrace::LogLinesHeld()));
  }

  // Must stay declared before w, which refers to a member of it; members are initialised in the
  // order of their declaration.
  test::RunWorld run;
  test::TestWorld& w = run.w;
};

}  // namespace

// Values such as 0.125 and 0.375 are exact in binary and therefore real ties: 12.5 hundredths goes
// to 12, 37.5 goes to 38. A negative value that rounds to nothing gives "0" without a sign, and
// 1e21 is written out in full, never with an exponent. NaN and the infinities become null because
// JSON has no number for them.
TEST(QorTraceText, NumbersAreRoundedToEvenWithoutTrailingZerosAndNullWhenNotFinite) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {12.5, 1, "12.5"},   {3.0, 2, "3"},         {0.25, 2, "0.25"},     {12.25, 1, "12.2"},  // a tie goes to even
      {12.35, 1, "12.3"},  // 12.35 is 12.3499... in binary: the exact value decides
      {0.125, 2, "0.12"},  {0.375, 2, "0.38"},    {2.5, 0, "2"},         {3.5, 0, "4"},
      {1234.56, 1, "1234.6"}, {-1.25, 1, "-1.2"}, {-0.001, 2, "0"},      {0.0, 1, "0"},
      {100.0, 1, "100"},   {7.0 / 3.0, 2, "2.33"}, {1e21, 1, "1000000000000000000000"},
      {std::nan(""), 2, "null"}, {std::numeric_limits<double>::infinity(), 1, "null"},
      {-std::numeric_limits<double>::infinity(), 1, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(QorTrace::F(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
}

TEST(QorTraceText, QuoteEscapesQuotesBackslashesLineBreaksAndOtherControls) {
  struct Case {
    // A std::string and not a char pointer, because one input holds a zero byte. That input is
    // built with its length, 5, or the text would end after "nul".
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\tb\nc\rd", R"("a\tb\nc\rd")"},
      {std::string("\x01", 1), R"("\u0001")"},
      {std::string("\x1f\x7f", 2), "\"\\u001f\x7f\""},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"Svær løbetur – æøå", "\"Svær løbetur – æøå\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(QorTrace::Quote(c.in), c.out) << c.in;
}

// Scheme, host and port must all agree, and the scheme must be https on both sides. Letter case
// does not matter, and an explicit :443 equals no port. The host is compared whole: a longer name
// that begins with the API's host is another origin, and in an address with an @ the host is what
// follows it.
TEST(QorTraceText, TheTokenGoesOnlyOverHttpsToTheApisOwnOrigin) {
  struct Case {
    const char* endpoint;
    const char* api;
    bool token;
  } cases[] = {
      {"https://konkurrence.qorvana.dk/api/v1/debug/trace", "https://konkurrence.qorvana.dk/api/v1", true},
      {"https://KONKURRENCE.qorvana.dk:443/api/v1/debug/trace", "HTTPS://konkurrence.qorvana.dk/api/v1", true},
      {"http://konkurrence.qorvana.dk/api/v1/debug/trace", "http://konkurrence.qorvana.dk/api/v1", false},
      {"http://konkurrence.qorvana.dk/api/v1/debug/trace", "https://konkurrence.qorvana.dk/api/v1", false},
      {"https://konkurrence.qorvana.dk/api/v1/debug/trace", "http://konkurrence.qorvana.dk/api/v1", false},
      {"https://diagnose.example.org/api/v1/debug/trace", "https://konkurrence.qorvana.dk/api/v1", false},
      {"https://konkurrence.qorvana.dk.example.org/x", "https://konkurrence.qorvana.dk/api/v1", false},
      {"https://konkurrence.qorvana.dk:8443/api/v1/debug/trace", "https://konkurrence.qorvana.dk/api/v1", false},
      {"https://konkurrence.qorvana.dk@evil.example/api", "https://konkurrence.qorvana.dk/api/v1", false},
      {"https://127.0.0.1:4443/api/v1/debug/trace", "https://127.0.0.1:4443/api/v1", true},
      {"https://[::1]:4443/api/v1/debug/trace", "https://[::1]:4443/api/v1", true},
      {"ftp://konkurrence.qorvana.dk/x", "ftp://konkurrence.qorvana.dk/x", false},
      {"", "https://konkurrence.qorvana.dk/api/v1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QorTrace::MayCarryToken(c.endpoint, c.api), c.token) << c.endpoint << " for " << c.api;
}

// One slash at the end of the base does not give a double slash, and a base without a path gets
// /api/v1 before /debug/trace.
TEST(QorTraceText, TheEndpointIsTheServersAddressWithTheTracePath) {
  EXPECT_EQ(QorTrace::EndpointFor("https://konkurrence.qorvana.dk/api/v1"),
            "https://konkurrence.qorvana.dk/api/v1/debug/trace");
  EXPECT_EQ(QorTrace::EndpointFor("http://127.0.0.1:8080/api/v1/"), "http://127.0.0.1:8080/api/v1/debug/trace");
  EXPECT_EQ(QorTrace::EndpointFor("http://127.0.0.1:8080"), "http://127.0.0.1:8080/api/v1/debug/trace");
}

// Two rules work side by side: the known token is replaced wherever it stands, even twice in a
// row, and whatever follows "Bearer " is replaced up to the next space, known or not. "Bearer "
// with nothing after it stays, and a line already masked does not change.
TEST(QorTraceText, TokensAreMaskedInForwardedLogLines) {
  struct Case {
    std::string line;
    std::string kept;
  } cases[] = {
      {std::string("joined with ") + kToken, "joined with [token]"},
      {std::string(kToken) + kToken, "[token][token]"},
      {"Authorization: Bearer abc.DEF-123_~+/= rest", "Authorization: Bearer [token] rest"},
      {"Bearer ", "Bearer "},
      {"Bearer [token] stays", "Bearer [token] stays"},
      {"no secret here", "no secret here"},
  };
  for (const auto& c : cases) EXPECT_EQ(QorTraceLogFeed::Redacted(c.line, kToken), c.kept) << c.line;
  // A token that the mask itself contains does not loop.
  EXPECT_EQ(QorTraceLogFeed::Redacted("token", "token"), "[token]");
}

// Compares the whole text and not parsed JSON, so member order, spacing and number format are all
// part of the check. A change to the batch layout has to be made here as well.
TEST_F(QorTraceTest, AFixtureRunGivesThisBatchByteForByte) {
  Join();
  QorRun::Begin("qor-1807", 2, 1);
  // Read back from the run and spliced into the expected text; the rest of that text is fixed.
  const std::string id = QorRun::SessionId();
  run.Wait(1.0);
  QorTrace::Sample(Interval(1.4f, 1.0f, 1.25f, 1.4f));
  run.Wait(1.0);
  // A distance that is not a number leaves m and speed null in its sample and adds nothing to
  // total_m, which stays 1.4. Its second still counts, so trace_s becomes 2.
  QorTrace::Sample(Interval(std::nanf(""), 1.0f, 1.25f, 0));
  QorTrace::Note("challenge", "KeepPace won -- \"so far\" 1\n\x01");
  // Has to come before the warning below, since log lines are dropped on a phone that is not
  // marked.
  QorTrace::MarkDebugDevice();
  w->log().Warning("[QOR] something odd");
  // These are the run's own totals, reported as run_m and run_s beside the trace_m and trace_s
  // that are summed from the samples.
  QorRun::SetTotals(1.4f, 2, 2);

  // The clock reads 08:15:02 at the start and moves two seconds, hence sent_at 08:15:04 and the
  // time 2 on the second sample, the note and the log line. Each sample row follows the order of
  // "fields".
  const std::string expected =
      R"({"session_id":")" + id + R"(","seq":3,"final":false,"sent_at":"2026-05-04T08:15:04Z",)"
      R"("started_at":"2026-05-04T08:15:02Z","story_id":"qor-1807","difficulty":"medium","class_code":"mp4r",)"
      R"("username":"Ida","app_version":"1.0","platform":"Android 14","device":"Pixel 7",)"
      R"("totals":{"trace_m":1.4,"trace_s":2,"run_m":1.4,"run_s":2},)"
      R"("fields":["t","dt","m","total_m","speed","cruising","challenge_speed","paused","s1","s2","s3","s4","s5"],)"
      R"("speedmode":4,"net":"wifi",)"
      R"("samples":[[1,1,1.4,1.4,1.4,1.25,1.4,0,0,0,0,0,0],[2,1,null,1.4,null,1.25,0,0,0,0,0,0,0]],)"
      R"("events":[[0,"begin","qor-1807 difficulty 1"],[2,"challenge","KeepPace won -- \"so far\" 1\n\u0001"]],)"
      R"("log":[[2,"[W] [QOR] something odd"]]})";
  // The arguments are the sequence number, the final flag, and how many samples, events and log
  // lines to take.
  EXPECT_EQ(QorTrace::BatchJson(3, false, 2, 2, 1), expected);
  // Checks the literal itself, so that a slip in the expected text is not taken for the right
  // layout.
  EXPECT_TRUE(json::accept(expected));
}

// Five samples are held but a count of 3 puts three in the batch. A count of 0 leaves the events
// empty even though the run's begin note is held.
TEST_F(QorTraceTest, OnlyTheFirstCountsOfEachBufferGoIntoABatch) {
  QorRun::Begin("qor-1943", 1, 0);
  for (int i = 0; i < 5; ++i) QorTrace::Sample(Interval(1, 1, 1, 1));
  const json batch = json::parse(QorTrace::BatchJson(1, true, 3, 0, 0));
  EXPECT_EQ(batch["samples"].size(), 3u);
  EXPECT_TRUE(batch["events"].empty());
  EXPECT_EQ(batch["final"], true);
  EXPECT_EQ(batch["class_code"], "") << "not joined";
  EXPECT_FALSE(batch.contains("sensor")) << "no step sensor here to tell its status";
}

// The mark is 0 while running, 1 when paused and 2 when paused by hand, and 2 wins when both are
// set. All four samples are kept, but the totals take only the first one: 2 m and 1 s, not 8 m and
// 4 s.
TEST_F(QorTraceTest, PausedIntervalsAreMarkedAndLeftOutOfTheTraceTotals) {
  bool paused = false, byHand = false;
  auto alive = std::make_shared<int>(0);
  // PauseQuery is given the addresses of two locals, so changing them in the loop changes what the
  // next sample sees.
  PauseQuery::Attach(&paused, &byHand, alive);
  QorRun::Begin("qor-1807", 1, 0);
  struct Case {
    bool paused, byHand;
    int mark;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 2}};
  for (const auto& c : cases) {
    paused = c.paused;
    byHand = c.byHand;
    QorTrace::Sample(Interval(2, 1, 1, 2));
  }
  const json b = Batch();
  ASSERT_EQ(b["samples"].size(), 4u);
  // Index 7 is the "paused" column in the order given by "fields".
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(b["samples"][i][7], cases[i].mark) << i;
  EXPECT_EQ(b["totals"]["trace_m"], 2) << "only the running interval counts";
  EXPECT_EQ(b["totals"]["trace_s"], 1);
  // Values that are not positive and finite do not count either.
  paused = byHand = false;
  QorTrace::Sample(Interval(-3, std::numeric_limits<float>::infinity(), 1, 0));
  EXPECT_EQ(Batch()["totals"]["trace_m"], 2);
  EXPECT_EQ(Batch()["totals"]["trace_s"], 1);
}

// The end of a run stops new entries but keeps those already held, so they can still go into a
// batch. It is the next begin that clears the buffers and sets the sequence number back to 0.
TEST_F(QorTraceTest, NothingIsBufferedOutsideARunAndANewRunStartsEmpty) {
  QorTrace::Sample(Interval(1, 1, 1, 1));
  QorTrace::Note("pause", "by hand");
  EXPECT_EQ(QorTrace::SamplesHeld() + QorTrace::EventsHeld(), 0u);

  QorRun::Begin("qor-1807", 1, 2);
  QorTrace::Sample(Interval(1, 1, 1, 1));
  QorRun::End(false);
  EXPECT_FALSE(QorTrace::Running());
  QorTrace::Sample(Interval(1, 1, 1, 1));
  EXPECT_EQ(QorTrace::SamplesHeld(), 1u) << "ended: no more samples";
  const json events = Batch()["events"];
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0][2], "qor-1807 difficulty 2");
  EXPECT_EQ(events[1][1], "end");
  // The distance is 0.0 although a 1 m sample was traced: the end note reads the run's own
  // package, not the trace totals.
  EXPECT_EQ(events[1][2], "completed=False base=0.00 factor=1.0 points=0 distance=0.0 duration=0");

  QorRun::Begin("qor-1943", 1, 0);
  EXPECT_EQ(QorTrace::SamplesHeld(), 0u);
  EXPECT_EQ(QorTrace::EventsHeld(), 1u) << "only the new run's begin";
  EXPECT_EQ(QorTrace::LastSeq(), 0);
}

// The base is written with two decimals, 317.206 as 317.21, and the factor and distance with one.
TEST_F(QorTraceTest, TheEndNoteSummarisesThePackage) {
  QorTrace::Begin("s", "qor-1807", 1);
  SessionPackage p;
  p.session.chapter_completed = true;
  p.score = {317.206f, 1.7f, 539};
  p.activity.distance_m = 1234.6f;
  p.activity.duration_s = 1402;
  QorTrace::End(p);
  EXPECT_EQ(Batch()["events"].back()[2],
            "completed=True base=317.21 factor=1.7 points=539 distance=1234.6 duration=1402");
  // Begun again because the first End closed the trace, and outside a run no event is taken.
  QorTrace::Begin("s", "qor-1807", 1);
  QorTrace::End(std::nullopt);
  EXPECT_EQ(Batch()["events"].back()[2], "no package");
}

// Begin writes one event of its own, so MaxBuffered + 6 events go in and six fall out: the begin
// note and "0" to "4". Five samples and seven log lines fall out in the same way, which makes "5"
// and "7" the first ones left.
TEST_F(QorTraceTest, TheBuffersKeepTheNewestEntriesUpToTheirLimits) {
  QorTrace::MarkDebugDevice();
  QorTrace::Begin("s", "qor-1807", 0);
  for (std::size_t i = 0; i < QorTrace::MaxBuffered + 5; ++i) {
    QorTrace::Sample(Interval(static_cast<float>(i), 1, 1, 0));
    QorTrace::Note("n", std::to_string(i));
  }
  for (std::size_t i = 0; i < QorTrace::MaxLogLines + 7; ++i) QorTrace::LogLine(std::to_string(i));
  EXPECT_EQ(QorTrace::SamplesHeld(), QorTrace::MaxBuffered);
  EXPECT_EQ(QorTrace::EventsHeld(), QorTrace::MaxBuffered);
  EXPECT_EQ(QorTrace::LogLinesHeld(), QorTrace::MaxLogLines);
  const json b = Batch();
  EXPECT_EQ(b["samples"][0][2], 5) << "the oldest went first";
  EXPECT_EQ(b["events"][0][2], "5");
  EXPECT_EQ(b["log"][0][1], "7");
  EXPECT_EQ(b["log"].back()[1], std::to_string(QorTrace::MaxLogLines + 6));
}

// Neither the log hook nor a direct LogLine call gets a line in before the mark, and asking does
// not write the setting. Afterwards an info line is kept as it is, while an error gets "[E] " in
// front.
TEST_F(QorTraceTest, LogLinesAreKeptOnlyOnAMarkedPhoneAndTheMarkIsStored) {
  QorRun::Begin("qor-1807", 1, 0);
  w->log().Info("before the mark");
  QorTrace::LogLine("direct, before the mark");
  EXPECT_EQ(QorTrace::LogLinesHeld(), 0u);
  EXPECT_FALSE(w.settings->HasKey(QorTrace::DebugDeviceKey));

  QorTrace::MarkDebugDevice();
  EXPECT_EQ(w.settings->GetInt(QorTrace::DebugDeviceKey), 1);
  w->log().Info("info line");
  w->log().Error("[Save] broke");
  const json log = Batch()["log"];
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0][1], "info line");
  EXPECT_EQ(log[1][1], "[E] [Save] broke");
}

// The setting has to be stored before the first question. Once the answer is cached, changing the
// stored value has no effect on it.
TEST_F(QorTraceTest, TheDebugMarkIsReadOnceFromTheStoredSettings) {
  w.settings->SetInt(QorTrace::DebugDeviceKey, 1);
  EXPECT_TRUE(QorTrace::IsDebugDevice());
  w.settings->SetInt(QorTrace::DebugDeviceKey, 0);
  EXPECT_TRUE(QorTrace::IsDebugDevice()) << "cached after the first read";
}

TEST_F(QorTraceTest, ForwardedLogLinesNeverCarryTheToken) {
  Join();
  QorTrace::MarkDebugDevice();
  QorRun::Begin("qor-1807", 1, 0);
  w->log().Info(std::string("[QOR] token is ") + kToken);
  // This value is not the joined token, so only the rule for "Bearer " can mask it.
  w->log().Warning("[QOR] sent Authorization: Bearer zz9-plural-z-alpha");
  const std::string batch = QorTrace::BatchJson(1, false, 0, 0, QorTrace::LogLinesHeld());
  EXPECT_EQ(batch.find(kToken), std::string::npos) << batch;
  EXPECT_EQ(batch.find("zz9-plural"), std::string::npos) << batch;
  EXPECT_NE(batch.find(R"("[QOR] token is [token]")"), std::string::npos) << batch;
  EXPECT_NE(batch.find(R"("[W] [QOR] sent Authorization: Bearer [token]")"), std::string::npos) << batch;
}

// Events are left out of the line: the begin note is held here too, yet only the two samples and
// the one log line are counted.
TEST_F(QorTraceTest, TheStatusLineCountsWhatWaits) {
  EXPECT_EQ(QorTrace::Status(), "log: 0 målinger, 0 linjer venter");
  QorTrace::MarkDebugDevice();
  QorRun::Begin("qor-1807", 1, 0);
  QorTrace::Sample(Interval(1, 1, 1, 1));
  QorTrace::Sample(Interval(1, 1, 1, 1));
  w->log().Info("one line");
  EXPECT_EQ(QorTrace::Status(), "log: 2 målinger, 1 linjer venter");
}

TEST_F(QorTraceTest, TheNetworkStateNamesTheKindOfNetwork) {
  auto& device = w->Service<platform::DeviceInfo>();
  EXPECT_EQ(QorTrace::Network(), "wifi");
  device.cellular = true;
  EXPECT_EQ(QorTrace::Network(), "mobil");
  EXPECT_EQ(QorRun::Build(false, "final").client.network, "mobil") << "the package takes the trace's word";
  // The cellular flag is still set, so this also shows that an unreachable network takes
  // precedence over its kind.
  device.networkReachable = false;
  EXPECT_EQ(QorTrace::Network(), "ingen");
  // Network takes no world as argument; once this new one is constructed, without any device set
  // up by the test, the answer is a question mark.
  platform::World bare;
  EXPECT_EQ(QorTrace::Network(), "?");
}

TEST_F(QorTraceTest, TheGameDataBridgeSamplesIntoTheTrace) {
  QorRun::Begin("qor-1807", 1, 0);
  RunRecordLink::QorTraceSample(Interval(3, 1, 1, 3));
  EXPECT_EQ(QorTrace::SamplesHeld(), 1u);
}

// A challenge without a name is written as "Challenge", and a lost one leaves the count of wins at
// 1. Twelve right answers out of ten are cut to "10 of 10".
TEST_F(QorTraceTest, TheRunRecordAndTheSpeedModesWriteTheirEvents) {
  QorRun::Begin("qor-1807", 1, 0);
  QorRun::NoteStop();
  QorRun::NoteChallenge("SpeedUp", true);
  QorRun::NoteChallenge("", false);
  QorRun::SetQuiz(12, 10);
  SpeedModes::Select(2);
  SpeedModes::Select(2);  // no change, no note
  const json events = Batch()["events"];
  const std::pair<const char*, const char*> expected[] = {
      {"begin", "qor-1807 difficulty 0"},
      {"stop", "stops=1"},
      {"challenge", "SpeedUp won -- won so far 1"},
      {"challenge", "Challenge lost -- won so far 1"},
      {"quiz", "10 of 10"},
      {"speedmode", "2"},
  };
  ASSERT_EQ(events.size(), std::size(expected)) << events.dump();
  // Index 1 is the kind and index 2 the text of an event. Index 0, its time, is not compared.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(events[i][1], expected[i].first) << i;
    EXPECT_EQ(events[i][2], expected[i].second) << i;
  }
  EXPECT_EQ(Batch()["speedmode"], 2);
}

// Builds its own world instead of using the fixture, because the detector and the sensor service
// must exist before the trace begins.
TEST(QorTraceSensor, WithAStepSensorHandlerTheRunNotesItsStatusAndEveryBatchCarriesIt) {
  test::TestWorld w(platform::PlatformKind::Android);
  w->services().Emplace<platform::SensorService>(nullptr, false, false);
  PedometerAndroidMotionDetector d;
  d.Instantiate(nullptr, nullptr);
  w->Frame(1 / 30.0f);
  const std::string status = PedometerAndroidMotionDetector::SensorStatus();
  // Without a handler the comparisons below would say nothing about a real sensor status.
  ASSERT_NE(status, "ingen handler");
  QorTrace::Begin("s", "qor-1807", 0);
  const json b = json::parse(QorTrace::BatchJson(1, false, 0, 2, 0));
  ASSERT_EQ(b["events"].size(), 2u);
  EXPECT_EQ(b["events"][1][1], "sensor");
  EXPECT_EQ(b["events"][1][2], status);
  EXPECT_EQ(b["sensor"], status);
  // Looks at the raw text because a parsed nlohmann::json object sorts its keys and would lose the
  // order checked here.
  const std::string text = QorTrace::BatchJson(1, false, 0, 0, 0);
  EXPECT_LT(text.find("\"net\":"), text.find("\"sensor\":"));
  EXPECT_LT(text.find("\"sensor\":"), text.find("\"samples\":")) << "between net and samples";
}
