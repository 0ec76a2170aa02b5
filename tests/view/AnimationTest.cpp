// Animation controllers (triggers, flags, clip ends, speed, state length), tweens, templates
// and lookup by name.
#include <gtest/gtest.h>

#include "platform/ui/Animator.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/Tween.h"
#include "view/ViewFixture.h"

namespace qor::test {
namespace {

using namespace platform;

// A panel that is hidden, slides in on "in", fades out on "out", and pulses while "focus" holds.
constexpr const char* kAnimated = R"({
  "clips": {
    "hidden": {"tracks": {"alpha": [[0, 0]]}},
    "slideIn": {"tracks": {"alpha": [[0, 0], [0.5, 1]], "y": [[0, 200], [0.5, 0]]}},
    "fadeOut": {"tracks": {"alpha": [[0, 1], [0.25, 0]]}},
    "pulse": {"loop": true, "tracks": {"scale": [[0, 1], [0.5, 1.2], [1, 1]]}},
    "settle": {"tracks": {"r": [[0, 1], [1, 0]]}}
  },
  "templates": {
    "Card": {"name": "Card", "size": [300, 200], "image": {"color": "#ffffff"}, "children": [
      {"name": "Label", "text": {"text": "A"}}],
      "animator": {"states": {"Idle": null, "Chosen": "pulse"}, "on": {"chosenAnswer": "Chosen"}}}
  },
  "canvases": [{"name": "C", "children": [
    {"name": "Panel", "size": [400, 400], "pos": [0, 100], "image": {"color": "#ffffff"},
     "animator": {"states": {"Hidden": "hidden", "Shown": "slideIn", "Gone": "fadeOut", "Focus": "pulse", "Settled": "settle"},
                  "entry": "Hidden", "on": {"in": "Shown", "out": "Gone"},
                  "flags": {"focus": ["Shown", "Focus"]}, "then": {"Gone": "Settled"}}},
    {"name": "Holder", "anchor": [0, 0, 1, 1], "active": false, "children": [{"name": "Deep", "size": [10, 10]}]}
  ]}]})";

// Loads the animated screen and keeps borrowed pointers to two components of Panel. They die with
// that object, so a test that destroys Panel must not use them afterwards.
struct AnimFixture : ViewFixture {
  Animator* a = nullptr;
  RectTransform* rt = nullptr;
  AnimFixture() {
    Load(kAnimated);
    a = &Comp<Animator>("Panel");
    rt = &Comp<RectTransform>("Panel");
  }
};

TEST(AnimatorTest, ATriggerMovesToItsStateWhoseClipRunsOnTheFrameClock) {
  AnimFixture f;
  // The entry state is Hidden, and its one-key clip writes alpha 0. The flag "focus" is false from
  // the start, yet that does not pull the panel out of Hidden into Shown.
  f.a->Tick(0.1f);
  EXPECT_EQ(f.a->CurrentStateName(), "Hidden");
  EXPECT_FLOAT_EQ(f.rt->alpha, 0);
  f.a->SetTrigger("in");
  // One tick both takes the trigger and plays the new clip for its full 0.25 s. That is halfway
  // through the 0.5 s slide: alpha is 0.5 and the y track, falling from 200 to 0, stands at 100.
  f.a->Tick(0.25f);
  EXPECT_EQ(f.a->CurrentStateName(), "Shown");
  EXPECT_NEAR(f.rt->alpha, 0.5f, 1e-5f);
  EXPECT_NEAR(f.rt->anchoredPosition.y, 100 + 100, 1e-3f);  // an offset from where it was authored
  f.a->Tick(1.0f);
  EXPECT_FLOAT_EQ(f.rt->alpha, 1);  // a clip that is not looped holds its last value
  EXPECT_FLOAT_EQ(f.rt->anchoredPosition.y, 100);
}

TEST(AnimatorTest, ATriggerWaitsUntilATransitionTakesItAndUnknownOnesAreIgnored) {
  AnimFixture f;
  f.a->SetTrigger("transitionNobodyKnows");
  EXPECT_FALSE(f.a->TriggerPending("transitionNobodyKnows"));
  // The trigger names no source state, so "out" leads from Hidden straight to Gone. Setting it
  // only marks it pending; the state changes in the next Tick.
  f.a->SetTrigger("out");
  EXPECT_TRUE(f.a->TriggerPending("out"));
  f.a->Tick(0.01f);
  EXPECT_EQ(f.a->CurrentStateName(), "Gone");
  EXPECT_FALSE(f.a->TriggerPending("out"));  // taken
}

TEST(AnimatorTest, AFlagHoldsItsStateUntilItChanges) {
  AnimFixture f;
  f.a->SetTrigger("in");
  // Runs past the 0.5 s slide. Shown has no entry under "then", so it stays current after its clip
  // has ended, ready for the flag.
  f.a->Tick(0.6f);
  f.a->SetBool("focus", true);
  // The pulse starts from zero here: 0.25 s lies halfway between the keys 1 and 1.2, hence a scale
  // of 1.1.
  f.a->Tick(0.25f);
  EXPECT_EQ(f.a->CurrentStateName(), "Focus");
  EXPECT_NEAR(f.rt->scale.x, 1.1f, 1e-4f);
  f.a->Tick(1.0f);  // a looping clip wraps: 1.25 s is 0.25 s into the loop
  EXPECT_EQ(f.a->CurrentStateName(), "Focus");
  EXPECT_NEAR(f.rt->scale.x, 1.1f, 1e-4f);
  // The pair authored for the flag is ordered false, then true, so clearing it leads from Focus
  // back to Shown.
  f.a->SetBool("focus", false);
  f.a->Tick(0.01f);
  EXPECT_EQ(f.a->CurrentStateName(), "Shown");
}

TEST(AnimatorTest, SpeedScalesPlaybackButNotTheStateLength) {
  AnimFixture f;
  f.a->SetTrigger("in");
  f.a->speed = 2;
  // At speed 2, 0.125 s of frame time plays 0.25 s of the clip, half of the slide. The reported
  // length stays at the authored 0.5 s.
  f.a->Tick(0.125f);
  EXPECT_NEAR(f.rt->alpha, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(f.a->CurrentStateLength(), 0.5f);
  f.a->SetTrigger("out");
  // A tick of zero still takes the pending trigger, so the length of the new state can be read
  // before its clip has advanced.
  f.a->Tick(0);
  EXPECT_FLOAT_EQ(f.a->CurrentStateLength(), 0.25f);
}

TEST(AnimatorTest, AStateWithAnEndGoesOnWhenItsClipHasPlayed) {
  AnimFixture f;
  f.a->SetTrigger("out");
  f.a->Tick(0.2f);
  EXPECT_EQ(f.a->CurrentStateName(), "Gone");
  f.a->Tick(0.1f);  // 0.3 s: past the 0.25 s clip; the next update leaves it
  // The 0.05 s overshoot is not carried over. Settled starts at zero and gets the whole 0.5 s, so
  // red falls from 1 to 0.5; a carried remainder would give 0.45.
  f.a->Tick(0.5f);
  EXPECT_EQ(f.a->CurrentStateName(), "Settled");
  EXPECT_NEAR(f.Comp<Image>("Panel").color.r, 0.5f, 1e-5f);
}

// Nothing calls Tick directly here: the world's own frames must drive the animator.
TEST(AnimatorTest, AnimatorsRunWithTheFramesOfTheWorld) {
  AnimFixture f;
  f.a->SetTrigger("in");
  f.world->RunFrames(30);  // one second at 30 frames per second
  EXPECT_EQ(f.a->CurrentStateName(), "Shown");
  EXPECT_FLOAT_EQ(f.rt->alpha, 1);
}

struct TweenCase {
  // Selects the clock that keeps running when timeScale is 0. The last two rows differ in this
  // field alone, and only the realtime tween finishes.
  bool realtime;
  float timeScale;
  bool reachesEnd;  // after two seconds of frames
};

class TweenEnds : public ::testing::TestWithParam<TweenCase> {};

TEST_P(TweenEnds, ATweenEndsOnExactlyItsTargetOnItsClock) {
  const TweenCase c = GetParam();
  AnimFixture f;
  std::vector<float> values;
  TweenValue(*f.a, 0.2f, 0.9f, 1.0f, [&](float v) { values.push_back(v); }, c.realtime, Ease::Linear);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_FLOAT_EQ(values.front(), 0.2f);  // the start value at once
  // Set after the tween has started, so the start value has already been delivered even in the row
  // where time stands still.
  f.world->clock().timeScale = c.timeScale;
  f.world->RunSeconds(2);
  // Compared with == on purpose: the last call must pass the target itself, not an interpolated
  // value a rounding step away from it.
  EXPECT_EQ(values.back() == 0.9f, c.reachesEnd);
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
}

INSTANTIATE_TEST_SUITE_P(Clocks, TweenEnds,
                         ::testing::Values(TweenCase{false, 1, true}, TweenCase{false, 0, false},
                                           TweenCase{true, 0, true}));

TEST(TweenTest, ATweenEndsWithItsOwner) {
  AnimFixture f;
  int calls = 0;
  // The animator on Panel is the owner. Thirteen frames are well short of the tween's one second,
  // so a tween that outlived its owner would go on counting and fail the bound below, which leaves
  // room for one late call.
  TweenValue(*f.a, 0, 1, 1.0f, [&](float) { ++calls; });
  f.world->RunFrames(3);
  const int before = calls;
  f.world->scene().Destroy(&f.Get("Panel"));
  f.world->RunFrames(10);
  EXPECT_LE(calls, before + 1);
}

TEST(TemplateTest, EachInstanceIsAnIndependentCopyUnderItsParent) {
  AnimFixture f;
  auto& parent = f.Get("C");
  auto* one = f.library->Instantiate("Card", parent);
  auto* two = f.library->Instantiate("Card", parent);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one, two);
  EXPECT_EQ(one->parent(), &parent);
  // A new instance is appended as the last child. The parent's list holds the owning pointers;
  // Instantiate hands back a plain one.
  EXPECT_EQ(parent.children().back().get(), two);
  FindByName(*one, "Label")->GetComponent<Text>()->text = "B";
  EXPECT_EQ(FindByName(*two, "Label")->GetComponent<Text>()->text, "A");
  // They share the authored controller but not its state.
  one->GetComponent<Animator>()->SetTrigger("chosenAnswer");
  one->GetComponent<Animator>()->Tick(0.1f);
  // Both copies get the same tick, so the trigger set on the first is the only thing that can make
  // their states differ.
  two->GetComponent<Animator>()->Tick(0.1f);
  EXPECT_EQ(one->GetComponent<Animator>()->CurrentStateName(), "Chosen");
  EXPECT_EQ(two->GetComponent<Animator>()->CurrentStateName(), "Idle");
  EXPECT_EQ(f.library->Instantiate("NoSuchTemplate", parent), nullptr);
}

TEST(FindByNameTest, FindsInactiveObjectsInTheSubtreeOrTheScene) {
  AnimFixture f;
  EXPECT_EQ(f.world->scene().Find("Deep"), nullptr);  // the scene's own lookup skips inactive ones
  auto* deep = FindInScene(*f.world, "Deep");
  ASSERT_TRUE(deep);
  // Deep is inactive through its parent Holder, not by a flag of its own. The search covers just
  // the subtree it is given, so starting from the sibling Panel finds nothing.
  EXPECT_EQ(FindByName(f.Get("Holder"), "Deep"), deep);
  EXPECT_EQ(FindByName(f.Get("Panel"), "Deep"), nullptr);
}

struct FaultCase {
  // A whole screen file as text, paired with a fragment that the error message must contain.
  const char* json;
  const char* mentions;
};

class RefusedFiles : public ::testing::TestWithParam<FaultCase> {};

// A fault may surface while parsing or while building, and either passes. If parsing succeeds, the
// build must fail and leave no object in the scene.
TEST_P(RefusedFiles, AFaultyFileIsRefusedWholeWithItsFaultNamed) {
  TestWorld world;
  std::string error;
  auto lib = ViewLibrary::Parse(GetParam().json, error);
  if (lib) {
    EXPECT_FALSE(lib->BuildCanvases(*world, error));
    int objects = 0;
    world->scene().ForEachObject([&](GameObject&) { ++objects; });
    EXPECT_EQ(objects, 0);
  }
  EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// The second case puts a valid canvas before the faulty one, so a build that kept what it had made
// before the fault would fail the object count.
INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedFiles,
    ::testing::Values(
        FaultCase{"[1, 2]", "not a JSON object"},
        FaultCase{R"({"canvases": [{"name": "Ok"}, {"name": "C", "children": [{"name": "Bad", "image": {"color": "nope"}}]}]})", "Bad"},
        FaultCase{R"({"canvases": [{"name": "C", "children": [{"name": "Odd", "text": {"align": "sideways"}}]}]})", "sideways"},
        FaultCase{R"({"canvases": [{"name": "C", "children": [{"name": "A", "animator": {"states": {"S": "missing"}}}]}]})", "missing"},
        FaultCase{R"({"clips": {"c": {"tracks": {"wobble": [[0, 1]]}}}, "canvases": []})", "wobble"}));

}  // namespace
}  // namespace qor::test
