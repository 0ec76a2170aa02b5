/*
 * Drives a FeedbackSpeaker through Praise and Correct and judges it by the return value, the last
 * path and the log. A test first writes its clips and fills the pools in ChallengeData, then
 * builds the speaker from a number or from a scripted draw function. A line that is still playing
 * blocks the next call, so tests stop feedback between calls unless the blocking is what they
 * check. Challenges without lines of their own fall back on the library record, which must be in
 * place before the first look-up because that answer is kept.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/Feedback/FeedbackLibrary.h"
#include "system/ChallengeSystem/Feedback/FeedbackSpeaker.h"
#include "system/ChallengeSystem/FeedbackClips.h"

using namespace qor;
using namespace qor::test;

namespace {

// The order of the members matters: the clips and the audio system are both built on the world, so
// the world is declared first and destroyed last.
class FeedbackSpeakerTest : public ::testing::Test {
 protected:
  TestWorld w;
  ClipRoot clips{w};
  AudioSystem& audio = AudioSystem::CreateInScene(*w);

  ChallengeData Data(ChallengeType type = ChallengeType::SpeedUp) {
    ChallengeData d;
    d.type = type;
    d.duration = 60;
    return d;
  }
  // The file name the speaker logged for its last line, or "" when none played.
  std::string Spoken(const std::string& label) const {
    // The colon directly after the label keeps "positive" from matching the lines of "positive
    // opener".
    const std::string prefix = "[Feedback] " + label + ": ";
    // Searched from the newest entry back, so the latest line for the label decides, even when an
    // older one did play.
    for (auto it = w.logs.rbegin(); it != w.logs.rend(); ++it)
      if (it->text.rfind(prefix, 0) == 0) {
        const auto rest = it->text.substr(prefix.size());
        const auto paren = rest.find(" (");
        // A played line reads "short (3.4s)" and gives "short". A skipped line, such as "skipped,
        // a line is still playing", has no " (" and gives "".
        return paren == std::string::npos ? "" : rest.substr(0, paren);
      }
    return "";
  }
};

TEST_F(FeedbackSpeakerTest, ALineIsNotDrawnTwiceInARowUnlessEightDrawsHitIt) {
  auto d = Data();
  d.positiveFeedback = {clips.Clip("Lines/a", 1), clips.Clip("Lines/b", 1)};
  FeedbackSpeaker speaker(d, 12345);
  std::string previous;
  int repeats = 0;
  std::map<std::string, int> used;
  for (int i = 0; i < 512; ++i) {
    ASSERT_TRUE(speaker.Praise(30));
    const std::string now = *speaker.lastPath();
    // The first pass compares with an empty string, so it cannot count as a repeat. With two
    // lines, a repeat needs eight draws in a row to hit the old one, which is about 2 in 512
    // praises; the limit of 8 leaves room for chance.
    repeats += now == previous;
    ++used[now];
    previous = now;
    AudioSystem::StopFeedback();
  }
  // Without the rule about half the lines would repeat; with it one in 2^8.
  EXPECT_LE(repeats, 8);
  EXPECT_EQ(used.size(), 2u);
}

// Line indices from a script; records the pool size of every draw asked for.
struct ScriptedDraws {
  std::vector<int> script;
  std::vector<int> sizes;

  FeedbackSpeaker::Draw Draw() {
    // The function captures this object by address, so the ScriptedDraws must outlive the speaker
    // and stay where it is. Entries added to the script later are seen too.
    return [this](int n) {
      // Recorded before the script is checked, so the size of the list is the number of the
      // current draw and the script index is one less.
      sizes.push_back(n);
      if (sizes.size() > script.size()) {
        ADD_FAILURE() << "draw " << sizes.size() << " was not scripted";
        // Index 0 is valid in a pool that is not empty, so the test can run on and report its
        // other results.
        return 0;
      }
      return script[sizes.size() - 1];
    };
  }
};

TEST_F(FeedbackSpeakerTest, ARepeatOfTheLastLineIsDrawnAgainAtMostSevenTimesAndTheLastDrawIsUsed) {
  // Draws are indices into the pool a, b, c. In the row {0, 0, 2} the first two hit line a again
  // and are thrown away, and the third gives c.
  const struct {
    const char* what;
    std::vector<int> draws;  // after the first praise, which drew line a
    const char* line;
  } rows[] = {
      {"a new line at once", {1}, "b"},
      {"two repeats, then a new line", {0, 0, 2}, "c"},
      {"seven repeats, then a new line on the eighth draw", {0, 0, 0, 0, 0, 0, 0, 1}, "b"},
      {"eight repeats: the eighth draw is used", {0, 0, 0, 0, 0, 0, 0, 0}, "a"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto d = Data();
    d.positiveFeedback = {clips.Clip("Lines/a", 1), clips.Clip("Lines/b", 1), clips.Clip("Lines/c", 1)};
    ScriptedDraws draws;
    // The first praise takes index 0, so line a is the one to avoid in the second.
    draws.script = {0};
    FeedbackSpeaker speaker(d, draws.Draw());
    ASSERT_TRUE(speaker.Praise(30));
    ASSERT_EQ(*speaker.lastPath(), "Lines/a");
    ASSERT_EQ(draws.sizes.size(), 1u) << "nothing to avoid yet: one draw";
    AudioSystem::StopFeedback();

    draws.script.insert(draws.script.end(), r.draws.begin(), r.draws.end());
    // A spare ninth draw that must not be asked for.
    draws.script.push_back(2);
    ASSERT_TRUE(speaker.Praise(30));
    EXPECT_EQ(*speaker.lastPath(), std::string("Lines/") + r.line);
    // One draw for the first praise plus those of the row: with eight repeats that makes 9, and
    // the spare entry stays unused.
    EXPECT_EQ(draws.sizes.size(), 1 + r.draws.size());
    EXPECT_EQ(draws.sizes, std::vector<int>(draws.sizes.size(), 3)) << "each draw is over the whole pool";
    AudioSystem::StopFeedback();
  }
}

TEST_F(FeedbackSpeakerTest, APoolOfOneGivesItsLineWithoutADraw) {
  auto d = Data();
  d.negativeFeedback = {clips.Clip("Lines/only", 1)};
  // The script is empty, so a single draw would already fail the test inside the draw function.
  ScriptedDraws draws;
  FeedbackSpeaker speaker(d, draws.Draw());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(speaker.Correct(FeedbackKind::TooSlow, 30));
    EXPECT_EQ(*speaker.lastPath(), "Lines/only") << "also when it is the line just spoken";
    AudioSystem::StopFeedback();
  }
  EXPECT_TRUE(draws.sizes.empty());
}

TEST_F(FeedbackSpeakerTest, APoolOfOneGivesItsLineEveryTime) {
  auto d = Data();
  d.negativeFeedback = {clips.Clip("Lines/only", 1)};
  // The same rule through the constructor that takes a number: avoiding the last line must not
  // leave a pool of one silent.
  FeedbackSpeaker speaker(d, 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(speaker.Correct(FeedbackKind::TooSlow, 30));
    EXPECT_EQ(*speaker.lastPath(), "Lines/only");
    AudioSystem::StopFeedback();
  }
}

TEST_F(FeedbackSpeakerTest, ALineMustEndHalfASecondBeforeTheChallenge) {
  auto d = Data();
  // With 4.0 s left, 3.6 + 0.5 = 4.1 s is too long, while 3.4 + 0.5 = 3.9 s fits.
  d.positiveFeedback = {clips.Clip("Lines/long", 3.6)};
  d.negativeFeedback = {clips.Clip("Lines/short", 3.4)};
  FeedbackSpeaker speaker(d, 1);
  EXPECT_FALSE(speaker.Praise(4.0f));
  EXPECT_TRUE(w.Logged("[Feedback] positive: skipped, 3.6s line does not fit in the 4.0s left"));
  EXPECT_FALSE(AudioSystem::IsFeedbackPlaying());
  // The skipped praise left nothing playing, so this correction is judged on its length alone.
  EXPECT_TRUE(speaker.Correct(FeedbackKind::TooSlow, 4.0f));
  EXPECT_TRUE(w.Logged("[Feedback] TooSlow: short (3.4s)"));
  EXPECT_TRUE(AudioSystem::IsFeedbackPlaying());
}

TEST_F(FeedbackSpeakerTest, NothingStartsWhileALineIsStillPlaying) {
  auto d = Data();
  d.positiveFeedback = {clips.Clip("Lines/a", 2)};
  FeedbackSpeaker speaker(d, 1);
  ASSERT_TRUE(speaker.Praise(30));
  // The clip lasts 2 s: after 1 s it still blocks, and after 2.5 s in all it has ended.
  w->RunSeconds(1);
  EXPECT_FALSE(speaker.Praise(30));
  EXPECT_TRUE(w.Logged("[Feedback] positive: skipped, a line is still playing"));
  w->RunSeconds(1.5);
  EXPECT_TRUE(speaker.Praise(30)) << "the line has ended";
}

TEST_F(FeedbackSpeakerTest, AMissingOpenerIsGivenUpOnceAndThePraiseSpokenInTheSameCall) {
  auto d = Data();
  // No clip is written for this path, so the look-up fails.
  d.positiveOpener = "Lines/missing";
  d.positiveFeedback = {clips.Clip("Lines/a", 1)};
  FeedbackSpeaker speaker(d, 1);
  EXPECT_TRUE(speaker.Praise(30));
  EXPECT_TRUE(w.Logged("[Feedback] clip not found: Lines/missing"));
  EXPECT_EQ(Spoken("positive"), "a");
  // True although no opener was heard: the flag means that the opener is done with.
  EXPECT_TRUE(speaker.positiveOpenerSpoken());
  AudioSystem::StopFeedback();
  const int warnings = w.CountLogsStartingWith("[Feedback] clip not found");
  EXPECT_TRUE(speaker.Praise(30));
  EXPECT_EQ(w.CountLogsStartingWith("[Feedback] clip not found"), warnings) << "not tried again";
}

TEST_F(FeedbackSpeakerTest, AnOpenerSkippedBecauseALineIsPlayingIsTriedAtTheNextPraise) {
  auto d = Data();
  d.positiveOpener = clips.Clip("Lines/opener", 1);
  d.positiveFeedback = {clips.Clip("Lines/a", 1)};
  d.negativeFeedback = {clips.Clip("Lines/no", 1)};
  FeedbackSpeaker speaker(d, 1);
  // The correction keeps the speaker busy, so the opener is put off without being used up.
  ASSERT_TRUE(speaker.Correct(FeedbackKind::TooSlow, 30));
  EXPECT_FALSE(speaker.Praise(30));
  EXPECT_TRUE(w.Logged("[Feedback] positive opener: skipped, a line is still playing"));
  EXPECT_FALSE(speaker.positiveOpenerSpoken());
  AudioSystem::StopFeedback();
  EXPECT_TRUE(speaker.Praise(30));
  EXPECT_EQ(Spoken("positive opener"), "opener");
  EXPECT_EQ(Spoken("positive"), "") << "the opener takes the place of the praise";
  AudioSystem::StopFeedback();
  EXPECT_TRUE(speaker.Praise(30));
  EXPECT_EQ(Spoken("positive"), "a");
}

TEST_F(FeedbackSpeakerTest, AnOpenerThatDoesNotFitIsGivenUp) {
  auto d = Data();
  // The opener would need 5.5 s of the 4 s left. Unlike an opener blocked by a playing line, it is
  // dropped, and the correction is spoken in the same call.
  d.negativeOpener = clips.Clip("Lines/opener", 5);
  d.negativeFeedback = {clips.Clip("Lines/no", 1)};
  FeedbackSpeaker speaker(d, 1);
  EXPECT_TRUE(speaker.Correct(FeedbackKind::TooFast, 4));
  EXPECT_TRUE(speaker.negativeOpenerSpoken());
  EXPECT_EQ(Spoken("TooFast"), "no");
}

class FeedbackLibraryPools : public FeedbackSpeakerTest {
 protected:
  // The record is written before a speaker asks for the library. Its "tooFast" list is empty so
  // that the fallback to "offPace" can be seen.
  void SetUp() override {
    for (const char* name : {"pos", "up", "down", "keep", "slow", "off"}) clips.Clip(std::string("Feedback/") + name, 1);
    clips.Record("Feedback/FeedbackLibrary", R"({"kind": "FeedbackLibrary",
      "positive": ["Feedback/pos"], "positiveSpeedUp": ["Feedback/up"],
      "positiveSlowDown": ["Feedback/down"], "positiveKeepPace": ["Feedback/keep"],
      "tooSlow": ["Feedback/slow"], "tooFast": [], "offPace": ["Feedback/off"]})");
  }
};

TEST_F(FeedbackLibraryPools, ChallengesWithoutOwnLinesUseTheLibrary) {
  const struct {
    ChallengeType type;
    FeedbackKind kind;
    std::vector<std::string> praise;  // possible lines
    std::string correction;
  } rows[] = {
      {ChallengeType::SpeedUp, FeedbackKind::TooSlow, {"pos", "up"}, "slow"},
      {ChallengeType::SlowDown, FeedbackKind::TooFast, {"pos", "down"}, "off"},  // empty tooFast: offPace
      {ChallengeType::KeepPace, FeedbackKind::OffPace, {"pos", "keep"}, "off"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(ChallengeTypeName(r.type));
    FeedbackSpeaker speaker(Data(r.type), 3);
    std::map<std::string, int> heard;
    // Forty praises from a pool of two make it practically certain that both lines are heard.
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(speaker.Praise(30));
      ++heard[Spoken("positive")];
      AudioSystem::StopFeedback();
    }
    // Checked before the loop below, because heard[p] adds an entry for a line that was not heard.
    EXPECT_EQ(heard.size(), r.praise.size());
    for (const auto& p : r.praise) EXPECT_GT(heard[p], 0) << p;
    ASSERT_TRUE(speaker.Correct(r.kind, 30));
    EXPECT_EQ(Spoken(FeedbackKindName(r.kind)), r.correction);
    AudioSystem::StopFeedback();
  }
}

TEST_F(FeedbackLibraryPools, OwnLinesComeFirst) {
  auto d = Data(ChallengeType::SpeedUp);
  // The library holds lines for this type as well; none of them may be mixed in with the
  // challenge's own.
  d.positiveFeedback = {clips.Clip("Lines/mine", 1)};
  d.negativeFeedback = {clips.Clip("Lines/mine-no", 1)};
  FeedbackSpeaker speaker(d, 3);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(speaker.Praise(30));
    EXPECT_EQ(Spoken("positive"), "mine");
    AudioSystem::StopFeedback();
  }
  ASSERT_TRUE(speaker.Correct(FeedbackKind::TooSlow, 30));
  EXPECT_EQ(Spoken("TooSlow"), "mine-no");
}

TEST(FeedbackLibrary, AMissingLibraryIsReportedOnceAndLeavesChallengesSilent) {
  TestWorld w;
  ClipRoot clips(w);
  ChallengeData d;
  d.type = ChallengeType::KeepPace;
  FeedbackSpeaker speaker(d, 1);
  EXPECT_FALSE(speaker.Praise(30));
  EXPECT_FALSE(speaker.Correct(FeedbackKind::TooFast, 30));
  EXPECT_TRUE(w.Logged("[Feedback] positive: no line available"));
  EXPECT_TRUE(w.Logged("[Feedback] TooFast: no line available"));
  // Authored later in the same run: the first look-up's answer stands.
  clips.Record("Feedback/FeedbackLibrary", R"({"kind": "FeedbackLibrary", "positive": ["x"]})");
  // Praise, Correct and this call all find no library, yet the warning is logged once.
  EXPECT_EQ(FeedbackLibrary::Get(), nullptr);
  EXPECT_EQ(w.CountLogsStartingWith("[Feedback] no FeedbackLibrary at Resources/Feedback/FeedbackLibrary; "
                                    "challenges without own lines stay silent."),
            1);
}

TEST(FeedbackLibrary, PraiseForPutsTheGeneralLinesBeforeTheTypesOwn) {
  FeedbackLibrary lib;
  lib.positive = {"p1", "p2"};
  lib.positiveSpeedUp = {"u"};
  lib.positiveSlowDown = {"d"};
  EXPECT_EQ(lib.PraiseFor(ChallengeType::SpeedUp), (std::vector<std::string>{"p1", "p2", "u"}));
  EXPECT_EQ(lib.PraiseFor(ChallengeType::SlowDown), (std::vector<std::string>{"p1", "p2", "d"}));
  // The list for keeping pace was left empty, so the general lines stand alone.
  EXPECT_EQ(lib.PraiseFor(ChallengeType::KeepPace), (std::vector<std::string>{"p1", "p2"}));
}

}  // namespace
