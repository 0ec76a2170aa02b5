// The choice challenge: its pace checks over the last three samples (FAST, SLOW or no change),
// the line and the music each change brings, the opening line, the turn through the line
// lists, and the outcome from all samples against the challenge's type, alone and as a step
// of a chapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/RuntimeChallenges/ChoiceChallenge.h"
#include "system/DataCollection/DataCollection.h"
#include "system/EventSystem/ChapterFixture.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/SystemManager.h"

using namespace qor;
using namespace qor::test;
using Outcome = ChoiceChallenge::ChallengeOutcome;
using Track = ChoiceChallenge::MusicTrack;

namespace {

// The end report of a challenge, kept outside it: the challenge removes itself at its end.
struct Report {
  int reports = 0;
  bool won = false;
  std::string type;
};

// A choice challenge judged against a given cruising speed and difficulty; its end report
// is captured instead of going to the event controller.
class TestedChoice : public ChoiceChallenge {
 public:
  float cruising = 2.0f;
  int difficulty = 1;
  Report* report = nullptr;

 protected:
  float LatestCruisingSpeed() const override { return cruising; }
  int Difficulty() const override { return difficulty; }
  void ReportEnd(bool won, const char* type) override {
    if (!report) return;
    ++report->reports;
    report->won = won;
    report->type = type;
  }
};

struct ChoiceFixture {
  ChapterFixture f;
  TestedChoice* c = nullptr;
  Report report;

  explicit ChoiceFixture(ChallengeData data) {
    c = &f.w->scene().CreateObject("Valg").AddComponent<TestedChoice>();
    c->report = &report;
    c->Setup(data);
    f.w->RunFrames(1);  // the challenge's start
  }
  void Samples(float speed, int n) {
    for (int i = 0; i < n; ++i) c->AddSample(speed, f.w->clock().time);
  }
};

ChallengeData Lines(std::vector<std::string> fast, std::vector<std::string> slow, std::vector<std::string> keep = {}) {
  ChallengeData d;
  d.type = ChallengeType::SpeedUp;
  d.choiceChallenge = true;
  d.duration = 600;
  d.SpeedUpFeedback = std::move(fast);
  d.SlowDownFeedback = std::move(slow);
  d.KeepPaceFeedback = std::move(keep);
  return d;
}

// Names of the clips the music track is playing now.
std::vector<std::string> MusicPlaying() {
  std::vector<std::string> out;
  for (auto* s : AudioSystem::Instance()->musicTrackSources)
    if (s->isPlaying() && s->clip() && s->volume() > 0.01f) out.push_back(s->clip()->name());
  return out;
}

TEST(ChoiceChallenge, ThreeClearlyFastSamplesSwitchToFastWithOneLineAndTheFastMusic) {
  ChoiceFixture t(Lines({"Audio/hurtig1", "Audio/hurtig2"}, {"Audio/langsom1"}));
  const auto fastMusic = t.f.Narration("fast-music", 30);
  t.c->challengeData.SpeedUpMusic = fastMusic;
  ASSERT_FLOAT_EQ(t.c->challengeBaseLine, 2.0f);
  // Medium difficulty: fast from 2.0 × 1.2 = 2.4 m/s, slow up to 2.0 × 0.85 = 1.7 m/s.
  EXPECT_TRUE(t.c->IsFast(2.4f));
  EXPECT_FALSE(t.c->IsFast(2.39f));
  EXPECT_TRUE(t.c->IsSlow(1.7f));
  EXPECT_FALSE(t.c->IsSlow(1.71f));

  t.Samples(2.0f, 1);
  t.Samples(2.45f, 2);
  EXPECT_EQ(t.c->currentChallengeOutcome, Outcome::KEEP);
  t.Samples(2.45f, 1);  // the third fast one in a row
  EXPECT_EQ(t.c->currentChallengeOutcome, Outcome::FAST);
  EXPECT_EQ(t.c->currentTrack, Track::FAST);
  EXPECT_EQ(t.c->linesPlayed(), std::vector<std::string>{"Audio/hurtig1"});
  EXPECT_EQ(t.c->runtimeFeedbackThreshHold, 4 + ChoiceChallenge::ThresholdStep);
  t.f.w->RunSeconds(1.5);  // past the cross-fade
  EXPECT_EQ(MusicPlaying(), std::vector<std::string>{AudioSystem::LoadClip(fastMusic)->name()});

  // Staying fast is no change: no further line however long it lasts.
  t.Samples(2.6f, 12);
  EXPECT_EQ(t.c->linesPlayed().size(), 1u);
  EXPECT_EQ(t.c->feedbackChecks, 1);
}

TEST(ChoiceChallenge, SamplesInsideTheBandLeaveThePaceAsItWasAndSlowSamplesSwitchToSlow) {
  ChoiceFixture t(Lines({"Audio/hurtig1"}, {"Audio/langsom1"}));
  t.Samples(2.5f, 4);
  ASSERT_EQ(t.c->currentChallengeOutcome, Outcome::FAST);
  t.Samples(2.0f, 8);  // in the band, past the next threshold
  EXPECT_EQ(t.c->currentChallengeOutcome, Outcome::FAST);
  EXPECT_EQ(t.c->currentTrack, Track::FAST);
  t.Samples(1.2f, 3);
  EXPECT_EQ(t.c->currentChallengeOutcome, Outcome::SLOW);
  EXPECT_EQ(t.c->currentTrack, Track::SLOW);
  EXPECT_EQ(t.c->linesPlayed(), (std::vector<std::string>{"Audio/hurtig1", "Audio/langsom1"}));
  // Two fast samples among slow ones are no change.
  t.Samples(2.5f, 2);
  t.Samples(1.2f, 6);
  EXPECT_EQ(t.c->currentChallengeOutcome, Outcome::SLOW);
  EXPECT_EQ(t.c->linesPlayed().size(), 2u);
}

TEST(ChoiceChallenge, BeforeAnyCruisingSpeedNoSampleIsJudgedAndTheFirstOneThatComesIsUsed) {
  ChapterFixture f;
  auto& c = f.w->scene().CreateObject("Valg").AddComponent<TestedChoice>();
  Report report;
  c.report = &report;
  c.cruising = 0;  // the estimator has no cruising speed yet
  c.Setup(Lines({"Audio/hurtig1"}, {"Audio/langsom1"}));
  f.w->RunFrames(1);
  for (int i = 0; i < 6; ++i) c.AddSample(1.5f, f.w->clock().time);
  EXPECT_EQ(c.currentChallengeOutcome, Outcome::KEEP) << "a walking pupil is not fast against no reference";
  EXPECT_TRUE(c.linesPlayed().empty());
  EXPECT_EQ(c.OverallEvaluation(), Outcome::SLOW) << "no judged sample counts as slow, as no samples do";

  c.cruising = 1.2f;  // the first cruising speed arrives
  for (int i = 0; i < 3; ++i) c.AddSample(1.5f, f.w->clock().time);
  EXPECT_FLOAT_EQ(c.challengeBaseLine, 1.2f);
  EXPECT_TRUE(f.w.Logged("Challenge baseline: 1.2"));
  EXPECT_EQ(c.currentChallengeOutcome, Outcome::FAST) << "1.5 m/s is clearly faster than 1.2 m/s";
}

TEST(ChoiceChallenge, TheLineTurnWrapsToTheFirstLineOfTheListItReadsAndAnEmptyListIsSilent) {
  struct Case {
    std::vector<std::string> fast, slow;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {{"f0", "f1"}, {"s0"}, {"f0", "s0", "f1", "s0"}},
      {{"f0"}, {"s0", "s1", "s2"}, {"f0", "s1", "f0", "s1"}},
      {{}, {}, {}},              // nothing to say: the pace still changes
      {{"f0"}, {}, {"f0", "f0"}},  // a silent slow change does not move the turn
  };
  for (const Case& k : cases) {
    ChoiceFixture t(Lines(k.fast, k.slow));
    std::vector<Outcome> states;
    for (int change = 0; change < 4; ++change) {
      t.Samples(change % 2 == 0 ? 2.5f : 1.2f, 6);
      states.push_back(t.c->currentChallengeOutcome);
    }
    EXPECT_EQ(states, (std::vector<Outcome>{Outcome::FAST, Outcome::SLOW, Outcome::FAST, Outcome::SLOW}));
    EXPECT_EQ(t.c->linesPlayed(), k.heard) << k.fast.size() << " fast and " << k.slow.size() << " slow lines";
  }
}

TEST(ChoiceChallenge, TheOutcomeIsWhetherThePaceChosenOverAllSamplesIsTheOneTheTypeAsksFor) {
  struct Case {
    ChallengeType type;
    int fast, slow;
    bool won;
  };
  const Case cases[] = {{ChallengeType::SpeedUp, 40, 30, true},   {ChallengeType::SlowDown, 40, 30, false},
                        {ChallengeType::SlowDown, 30, 40, true},  {ChallengeType::SpeedUp, 30, 30, false},
                        {ChallengeType::SlowDown, 0, 0, true},    {ChallengeType::KeepPace, 40, 30, false}};
  for (const Case& k : cases) {
    ChallengeData d = Lines({}, {});
    d.type = k.type;
    d.duration = 2;
    ChoiceFixture t(d);
    t.c->speedSamples.assign(static_cast<std::size_t>(k.fast), 2.6f);
    t.c->speedSamples.insert(t.c->speedSamples.end(), static_cast<std::size_t>(k.slow), 1.0f);
    t.c->speedSamples.insert(t.c->speedSamples.end(), 20, 2.0f);  // in the band: counted for neither
    t.f.w->RunSeconds(2.5);
    ASSERT_EQ(t.report.reports, 1) << ChallengeTypeName(k.type);
    EXPECT_EQ(t.report.won, k.won) << ChallengeTypeName(k.type) << " " << k.fast << " fast, " << k.slow << " slow";
    EXPECT_EQ(t.report.type, "Choice");
  }
}

TEST(ChoiceChallenge, TheOpeningLineFollowsTheGracePeriodAndNamesThePaceSoFar) {
  ChallengeData d = Lines({"Audio/hurtig1"}, {"Audio/langsom1"}, {"Audio/hold1"});
  d.duration = 120;
  ChapterFixture f;
  auto& c = f.w->scene().CreateObject("Valg").AddComponent<TestedChoice>();
  c.Setup(d);
  // The pupil keeps their own pace (inside the band); samples come once a second from 7 s.
  auto setter = EventSystem::EventDataSetter();
  EventDataEventArgs e;
  e.EventData.CurrentSpeed = 2.0f;
  setter(nullptr, e);
  f.w->RunFrames(1);  // the start reads the grace period
  ASSERT_GT(c.feedbackGracePeriode, 0);
  f.w->RunSeconds(7 + c.feedbackGracePeriode - 0.5);
  EXPECT_FALSE(c._feedbackInitiated);
  EXPECT_TRUE(c.linesPlayed().empty()) << "no change of pace, no line";
  f.w->RunSeconds(1);
  EXPECT_TRUE(c._feedbackInitiated);
  // Neither more fast nor more slow samples: the evaluation names SLOW, and its line plays.
  EXPECT_EQ(c.linesPlayed(), std::vector<std::string>{"Audio/langsom1"});
  EXPECT_EQ(c.currentChallengeOutcome, Outcome::SLOW);
  EXPECT_GE(c.speedSamples.size(), 10u);
  EXPECT_EQ(c.runtimeFeedbackThreshHold, static_cast<int>(c.speedSamples.size()) + ChoiceChallenge::ThresholdStep);
}

// As a step of a chapter on the simulated detector: a first part at 7.2 km/h (2.0 m/s) gives
// the cruising speed; the initializer makes the choice challenge, and the pace the pupil
// takes in it picks the branch.
TEST(ChoiceChallenge, AsAChapterStepItsOutcomeSelectsTheNextPart) {
  const struct {
    float kmh;
    const char* branch;
  } rows[] = {{10.0f, "Won"}, {4.5f, "Lost"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.kmh) + " km/t");
    ChapterFixture f;
    f.Media("Start", 0, "Part", {{"narrativeTrackPath", f.Narration("start", 30)}});
    f.Media("Valg", 1, "Challenge",
            {{"challengeData", {{"type", "SpeedUp"}, {"choiceChallenge", true}, {"duration", 40},
                                {"SpeedUpFeedback", {f.Narration("hurtig", 2)}},
                                {"SlowDownFeedback", {f.Narration("langsom", 2)}}}}});
    f.Media("Lost", 2, "Part", {{"challengeOutcome", false}, {"narrativeTrackPath", f.Narration("lost", 30)}});
    f.Media("Won", 2, "Part", {{"challengeOutcome", true}, {"narrativeTrackPath", f.Narration("won", 30)}});
    std::vector<ChallengeEndedEventArgs> ended;
    auto sub = StoryEvents::ChallengeEnded().Subscribe(
        [&](const void*, const ChallengeEndedEventArgs& a) { ended.push_back(a); });
    f.Controller();
    SystemManager::SetUseDebugSpeed(true);
    EventSystem::StartGameplay();
    auto* pupil = f.w->scene().FindObjectOfType<EditorSpeedObject>();
    ASSERT_NE(pupil, nullptr);
    pupil->Speed = 7.2f;
    ASSERT_TRUE(f.w->RunUntil([&] { return !f.w->scene().FindObjectsOfType<ChoiceChallenge>().empty(); }, 40))
        << "the initializer makes a choice challenge";
    pupil->Speed = r.kmh;
    auto* research = DataCollection::Instance();
    ASSERT_NE(research, nullptr);
    const std::size_t speedsBefore = research->CHSpeeds.size();
    ASSERT_TRUE(f.w->RunUntil([&] { return !ended.empty(); }, 45)) << "the challenge ends";
    // One sample a second from 7 s to the end of the 40 s go to the research record.
    EXPECT_NEAR(static_cast<double>(research->CHSpeeds.size() - speedsBefore), 33, 1.5);
    EXPECT_EQ(research->CHSpeedStamps.size(), research->CHSpeeds.size());
    EXPECT_EQ(ended[0].challengeType, "Choice");
    EXPECT_EQ(f.Steps().back(), r.branch);
    EXPECT_TRUE(f.w->scene().FindObjectsOfType<ChoiceChallenge>().empty()) << "it removes itself";
  }
}

}  // namespace
