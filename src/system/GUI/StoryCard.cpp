/*
 * Turns an instance of the card template into the card of one story. Bind comes first: it stores
 * pointers to the named elements, and SetupStoryCard then writes into whichever of them were
 * found. SetupStoryCard also creates the chapter bars, whose position in chapterBarImages serves
 * as the chapter number for later alpha changes. GetStoryObjects hands out the same pointers
 * without the null ones.
 */
#include "system/GUI/StoryCard.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/ContentCreation/StoryData.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/LowPolySystem.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor {

void StoryCardButton::OnPress() { GUIManager::TransitionMainMenuToChapterSelect(); }

using platform::GameObject;

void StoryCard::Bind() {
  auto& root = gameObject();
  storyCardButton = platform::FindByName(root, "StoryCard_Button");
  storyTitle = platform::FindByName(root, "StoryCard_Title");
  storyDescription = platform::FindByName(root, "StoryCard_Description");
  lowPolyModel = platform::FindByName(root, "StoryCard_Model");
  backgroundImage = platform::FindByName(root, "StoryCard_Background");
  // The check keeps a second Bind from putting two press handlers on one button.
  if (storyCardButton && !storyCardButton->GetComponent<StoryCardButton>()) storyCardButton->AddComponent<StoryCardButton>();
  if (lowPolyModel) {
    lowPolyAnimationEvents = lowPolyModel->GetComponent<LowPolyAnimationEvents>();
    if (!lowPolyAnimationEvents) lowPolyAnimationEvents = &lowPolyModel->AddComponent<LowPolyAnimationEvents>();
  }
}

void StoryCard::SetupStoryCard(const StoryData& story, platform::ViewLibrary& library, const std::string& barTemplate,
                               GameObject* barParent) {
  if (auto* t = storyTitle ? storyTitle->GetComponent<platform::Text>() : nullptr)
    t->text = story.storyName.empty() ? "Missing Story Title" : story.storyName;
  if (auto* t = storyDescription ? storyDescription->GetComponent<platform::Text>() : nullptr)
    t->text = story.storyDescription.empty() ? "Missing Story Description" : story.storyDescription;
  if (auto* raw = lowPolyModel ? lowPolyModel->GetComponent<platform::RawImage>() : nullptr) {
    if (!story.texture.empty()) {
      raw->texture = story.texture;
      raw->color = {1, 1, 1, raw->color.a};  // the model in its own colours, not tinted
      LowPolySystem::PrepareTexture(world(), story.texture);
      // The model takes the place of the stand-in emblem.
      if (GameObject* emblem = platform::FindByName(*lowPolyModel, "StoryCard_Emblem")) emblem->SetActive(false);
    } else {
      // Unlike the textured case, this takes over the story colour's alpha as well, replacing the
      // alpha the picture had.
      raw->color = story.storyColor;
      world().log().Warning("RenderTexture is missing in StoryCard " + std::to_string(storyID));
    }
  }
  for (int i = 0; barParent && i < story.chapterCount; ++i) {
    GameObject* bar = library.Instantiate(barTemplate, *barParent);
    if (!bar) break;
    // Chapter 0 sits at x = 0 and chapter 3 at 3 * 50 = 150; the template's y is kept.
    if (auto* rt = bar->GetComponent<platform::RectTransform>()) rt->anchoredPosition.x = 50.0f * static_cast<float>(i);
    // The bar's first child is kept, not the bar itself, so alpha changes leave the bar's own
    // image alone.
    if (!bar->children().empty()) chapterBarImages.push_back(bar->children().front().get());
  }
  // Runs after the bars exist, because SetBarAlpha ignores a chapter without a bar. Unfinished
  // chapters keep the template's alpha.
  for (int i = 0; i < static_cast<int>(chapterBarImages.size()); ++i)
    if (SaveGameManager::CheckIfChapterIsFinished(story.cueID, i)) SetBarAlpha(i, 1);
  if (auto* img = backgroundImage ? backgroundImage->GetComponent<platform::Image>() : nullptr) img->color = story.storyColor;
}

std::vector<GameObject*> StoryCard::GetStoryObjects(bool withoutButton) const {
  std::vector<GameObject*> out;
  if (!withoutButton) out.push_back(storyCardButton);
  out.insert(out.end(), {storyTitle, storyDescription, lowPolyModel, backgroundImage});
  out.insert(out.end(), chapterBarImages.begin(), chapterBarImages.end());
  // Missing elements went in as null and are taken out here in one pass, which keeps the order of
  // the rest.
  std::erase(out, nullptr);
  return out;
}

void StoryCard::SetBarAlpha(int chapterID, float alpha) {
  // A chapter number outside the bars is ignored: with three bars only 0 to 2 have an effect.
  if (chapterID < 0 || chapterID >= static_cast<int>(chapterBarImages.size())) return;
  if (auto* img = chapterBarImages[static_cast<std::size_t>(chapterID)]->GetComponent<platform::Image>()) img->color.a = alpha;
}

void StoryCard::ActivateChapterBar(int chapterID) { SetBarAlpha(chapterID, 1); }
void StoryCard::DeactivateChapterBar(int chapterID) { SetBarAlpha(chapterID, 0.5f); }
void StoryCard::DeactivateChapterBars() {
  for (int i = 0; i < static_cast<int>(chapterBarImages.size()); ++i) SetBarAlpha(i, 0.5f);
}

}  // namespace qor
