// The frosted backdrop: made from its template on fading in, its alpha eased to 0.3 in game
// time, taking the touches meant for the screens under it, and gone after fading out.
#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "support/ScreenWorld.h"
#include "system/GUI/BlurVolume.h"

namespace qor::test {
namespace {

TEST(BlurVolume, TheEasingStartsAndEndsGently) {
  EXPECT_FLOAT_EQ(BlurVolume::Eased(0, 1), 0);
  EXPECT_FLOAT_EQ(BlurVolume::Eased(0.25f, 1), 0.15625f);
  EXPECT_FLOAT_EQ(BlurVolume::Eased(0.5f, 2), 0.15625f);
  EXPECT_FLOAT_EQ(BlurVolume::Eased(0.5f, 1), 0.5f);
  EXPECT_FLOAT_EQ(BlurVolume::Eased(2, 1), 1);
  EXPECT_FLOAT_EQ(BlurVolume::Eased(0, 0), 1);  // no time: there at once
}

TEST(BlurVolume, FadingInMakesTheBlurOnTopAndFadingOutRemovesIt) {
  ScreenWorld w;
  w.Settle();
  w.ConfirmPrompts();
  w.Settle();
  BlurVolume* blur = w.gui->blurVolume;
  ASSERT_TRUE(blur);
  ASSERT_FALSE(blur->blurClone);
  auto& holder = blur->gameObject();
  const std::size_t before = holder.children().size();
  auto* group = holder.GetComponent<platform::FadeGroup>();
  ASSERT_TRUE(group);

  GUIManager::BlurVolumeFade(true);  // one second in
  ASSERT_TRUE(blur->blurClone && blur->img);
  EXPECT_EQ(holder.children().size(), before + 1);
  EXPECT_EQ(holder.children().back().get(), blur->blurClone);
  EXPECT_FLOAT_EQ(blur->img->color.a, 0);
  EXPECT_FLOAT_EQ(group->alpha, 1);
  EXPECT_GT(blur->img->blur, 0);
  const platform::Color authored = blur->img->color;
  w.world->RunFrames(15, 30);
  EXPECT_NEAR(blur->img->color.a, 0.3f * 0.5f, 0.01f);
  // Game time: while time stands still the fade does too.
  w.world->clock().timeScale = 0;
  w.world->RunFrames(10, 30);
  EXPECT_NEAR(blur->img->color.a, 0.15f, 0.01f);
  w.world->clock().timeScale = 1;
  w.world->RunFrames(20, 30);
  EXPECT_FLOAT_EQ(blur->img->color.a, 0.3f);
  EXPECT_EQ(blur->img->color.r, authored.r);
  EXPECT_EQ(blur->img->color.b, authored.b);
  // A touch in the middle of the screen lands on the blur, not on the menu under it.
  auto& view = w.world->Static<platform::View>();
  view.Build();
  const platform::HitTarget* hit = view.Pick({view.width() / 2.0f, view.height() / 2.0f});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, blur->blurClone);

  GUIManager::BlurVolumeFade(false);  // half a second out
  EXPECT_FLOAT_EQ(blur->img->color.a, 0.3f);
  // Fading out it no longer stands in the way of the screens under it.
  view.Build();
  hit = view.Pick({view.width() / 2.0f, view.height() / 2.0f});
  EXPECT_TRUE(!hit || hit->object != blur->blurClone);
  w.world->RunFrames(3, 30);
  EXPECT_LT(blur->img->color.a, 0.3f);
  EXPECT_GT(blur->img->color.a, 0.2f);
  w.world->RunFrames(13, 30);
  EXPECT_FALSE(blur->blurClone);
  w.world->RunFrames(1);
  EXPECT_EQ(holder.children().size(), before);
  EXPECT_FLOAT_EQ(group->alpha, 0);
  view.Build();
  hit = view.Pick({view.width() / 2.0f, view.height() / 2.0f});
  EXPECT_TRUE(!hit || hit->object->name() != "BlurVolume_Image");
}

}  // namespace
}  // namespace qor::test
